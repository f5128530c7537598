#pragma once

#include "app/page.h"

namespace admin {

// Page "Laboratoria, operatorzy": the laboratory list of the year and the
// operators; the control row's group "Pilot: " is placed on it.
class LabsPage : public app::Page {
    Q_OBJECT
public:
    explicit LabsPage(store::Session& session, QWidget* parent = nullptr);
    // Puts the group "Pilot: " (owned by the main window's code) on the page.
    void setPilotGroup(QWidget* group);
};

}  // namespace admin
