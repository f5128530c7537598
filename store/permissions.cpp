/*
 * Maps a permission class to rights: classes outside 0 to 4 keep every default false, class 0 gets
 * everything, and classes below 3 get most.
 */
#include "store/permissions.h"

namespace store {

Permissions permissionsForClass(int c)
{
    Permissions p;
    if (c < 0 || c > 4)
        return p;
    p.menuOther = c == 0;
    p.menuOperations = c < 3;
    p.allPages = c < 3;
    p.labSelectorEnabled = c < 3;
    p.importDeleteEnabled = c == 0;
    p.operatorEditingEnabled = c < 3;
    p.sheetTemplateSwitchEnabled = c < 3;
    p.roundEditing = c == 0;
    p.tablePreview = c <= 1;
    p.ownLabReport = true;
    p.everyLabReport = c < 3;
    return p;
}

}  // namespace store
