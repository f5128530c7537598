#pragma once

#include "admin/labs.h"
#include "ui/gridtools.h"
#include "ui/page.h"

#include <memory>

class QCheckBox;
class QComboBox;
namespace ui {
class DateField;
}
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace store {
class DataSet;
}

namespace sheets {

// Page "Lista rund": rounds of the year, adding a round, generating and
// deleting sheets. Its laboratories grid shows admin::LaboratoryList::shared
// of the session, the same list as the laboratories page, so the laboratory
// selected on either page is the one a single-laboratory run uses.
class RoundsPage : public ui::Page {
    Q_OBJECT
public:
    explicit RoundsPage(store::Session& session, QWidget* parent = nullptr);
    ~RoundsPage() override;

    void applyPermissions() override;
    void reloadLists() override;
    void yearChanged(bool assessmentChanged) override;

    store::DataSet& rounds() { return *m_rounds; }

    // The buttons' actions, also for the window's menus and tests.
    void reloadRounds();  // "Lista rund"
    void addRoundClicked();
    void editRound();  // "Edycja"
    void saveRound();  // "Zapisz"
    void generateClicked();
    void deleteClicked();
    void transferClicked();  // "Przekazanie do obliczeń"

signals:
    // A round was saved: the registration page refreshes its list.
    void roundsChanged();
    // A round was handed over to calculation: the calculation pages come forward.
    void transferred();

private:
    void showCurrentRound();
    QString currentRoundCode();

    std::shared_ptr<admin::LaboratoryList> m_labs;
    store::DataSet* m_rounds = nullptr;
    QTableView* m_roundGrid = nullptr;
    QTableView* m_labGrid = nullptr;
    QComboBox* m_prefix = nullptr;
    QLineEdit* m_yearField = nullptr;
    QComboBox* m_number = nullptr;
    QLabel* m_indicator = nullptr;
    ui::DateField* m_deadline = nullptr;
    QCheckBox* m_allLabs = nullptr;
    QCheckBox* m_templateRound = nullptr;
    QProgressBar* m_transferProgress = nullptr;
    QLabel* m_transferLabel = nullptr;
    bool m_editing = false;
    bool m_filling = false;
};

}  // namespace sheets
