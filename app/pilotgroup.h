#pragma once

#include <QGroupBox>

class QLabel;
class QPushButton;

namespace store {
class Dialogs;
}

namespace ui {
class DateField;
}

namespace app {

class ControlRow;

// Group "Pilot: " of the page "Laboratoria, operatorzy": the organisers edit
// the scheme's test deadline in the control row here.
class PilotGroup : public QGroupBox {
    Q_OBJECT
public:
    PilotGroup(ControlRow& row, store::Dialogs& dialogs, QWidget* parent = nullptr);

    ui::DateField* dateField() const { return m_date; }
    QPushButton* readButton() const { return m_read; }
    QPushButton* saveButton() const { return m_save; }

private:
    void showRow();

    ControlRow& m_row;
    store::Dialogs& m_dialogs;
    QLabel* m_version;
    QPushButton* m_read;
    ui::DateField* m_date;
    QPushButton* m_save;
};

}  // namespace app
