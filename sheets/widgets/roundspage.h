#pragma once

#include "app/page.h"

namespace sheets {

// Page "Lista rund": rounds of the year, adding a round, generating and
// deleting sheets.
class RoundsPage : public app::Page {
    Q_OBJECT
public:
    explicit RoundsPage(store::Session& session, QWidget* parent = nullptr);
};

}  // namespace sheets
