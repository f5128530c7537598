#include "admin/widgets/labspage.h"

#include <QVBoxLayout>

namespace admin {

LabsPage::LabsPage(store::Session& session, QWidget* parent) : app::Page(session, parent)
{
    new QVBoxLayout(this);
}

void LabsPage::setPilotGroup(QWidget* group)
{
    layout()->addWidget(group);
}

}  // namespace admin
