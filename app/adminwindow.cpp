#include "app/adminwindow.h"

namespace app {

Admin::Admin(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Admin"));
    setWindowTitle(QStringLiteral("Administrator"));
    resize(1280, 712);
}

}  // namespace app
