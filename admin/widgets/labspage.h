#pragma once

#include "admin/labs.h"
#include "ui/gridtools.h"
#include "ui/page.h"

#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;
class QVBoxLayout;

namespace store {
class DataSet;
}

class QPushButton;
class QBoxLayout;

namespace admin {



// Page "Laboratoria, operatorzy": the laboratory list of the year and the
// operators; the control row's group "Pilot: " is placed on it.
//
// The laboratory list is LaboratoryList::shared(session): the rounds page of
// the same session shows the same object, so the current laboratory chosen
// on either page is the current laboratory of both.
class LabsPage : public ui::Page {
    Q_OBJECT
public:
    explicit LabsPage(store::Session& session, QWidget* parent = nullptr);
    ~LabsPage() override;
    // Puts the group "Pilot: " (owned by the main window's code) on the page.
    void setPilotGroup(QWidget* group);

    void applyPermissions() override;
    void reloadLists() override;
    void yearChanged(bool assessmentChanged) override;

    LaboratoryList& laboratories() { return *m_labs; }
    store::DataSet& operators() { return *m_operators; }

    // The buttons' actions, also for the window's menus and tests.
    void reloadLaboratories();     // "Lista"
    void editLaboratories();       // "Edycja"
    void saveLaboratory();         // "Zapisz"
    void reloadOperators();        // operators "Lista"
    void editOperators();          // operators "Edycja"
    void saveOperator();           // operators "Zapisz"
    void addOperatorClicked();     // "Dodaj operatora"
    void showNewYearList();        // "Lista nowa"
    void generateNewYear();        // "Generuj nowy rok"
    QComboBox* targetYearSelector() const { return m_targetYear; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openOperatorsForEditing();
    void showCurrentLaboratory();
    void setLabEditing(bool editing);
    void setOperatorsEditing(bool editing);

    std::shared_ptr<LaboratoryList> m_labs;
    store::DataSet* m_operators = nullptr;
    QTableView* m_labGrid = nullptr;
    QTableView* m_operatorGrid = nullptr;
    QLabel* m_labIndicator = nullptr;
    QLabel* m_operatorIndicator = nullptr;
    QWidget* m_labNavigator = nullptr;
    QWidget* m_operatorNavigator = nullptr;
    QRadioButton* m_sortByCode = nullptr;
    QRadioButton* m_sortByNr = nullptr;
    QCheckBox* m_allOperators = nullptr;
    QComboBox* m_operatorSort = nullptr;
    QAbstractButton* m_operatorsEditButton = nullptr;
    QAbstractButton* m_addOperatorButton = nullptr;
    QAbstractButton* m_operatorsSaveButton = nullptr;
    QVBoxLayout* m_pilotSlot = nullptr;
    QComboBox* m_targetYear = nullptr;
    QPushButton* m_newListButton = nullptr;
    QPushButton* m_generateButton = nullptr;
    QList<QPair<QString, QLineEdit*>> m_fields;
    QString m_shownCode;
    bool m_labEditing = false;
    bool m_operatorsEditing = false;
    bool m_filling = false;
};

}  // namespace admin
