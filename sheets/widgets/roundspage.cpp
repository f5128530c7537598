#include "sheets/widgets/roundspage.h"

namespace sheets {

RoundsPage::RoundsPage(store::Session& session, QWidget* parent) : app::Page(session, parent) {}

}  // namespace sheets
