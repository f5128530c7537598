#pragma once

#include <QGroupBox>

class QDateEdit;
class QLabel;
class QPushButton;

namespace store {
class Dialogs;
}

namespace app {

class ControlRow;

// Group "Pilot: " of the page "Laboratoria, operatorzy": the organisers edit
// the scheme's test deadline in the control row here.
class PilotGroup : public QGroupBox {
    Q_OBJECT
public:
    PilotGroup(ControlRow& row, store::Dialogs& dialogs, QWidget* parent = nullptr);

    QDateEdit* dateField() const { return m_date; }
    QPushButton* readButton() const { return m_read; }
    QPushButton* saveButton() const { return m_save; }

private:
    void showRow();

    ControlRow& m_row;
    store::Dialogs& m_dialogs;
    QLabel* m_version;
    QPushButton* m_read;
    QDateEdit* m_date;
    QPushButton* m_save;
};

}  // namespace app
