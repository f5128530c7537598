#pragma once

#include "sheets/sheettypes.h"

#include <QCheckBox>
#include <QWidget>

class FrozenTableView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace store {
class DataSet;
}

namespace sheets {

// The approval box "Zatwierdź i wyślij": pressing it asks the page to run
// the approval; the box itself never changes its value by its own click.
class ApprovalBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

signals:
    void approvalPressed();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void nextCheckState() override {}
};

// One sheet page of "Rejestracja wyników", built from its row of the
// sheet-type table: form mark and heading, the four read-only fields, the
// approval box and time, the buttons, the validation bar, the grid over the
// section-1 data set and the method panel. It shows; the page acts.
class SheetView : public QWidget {
    Q_OBJECT
public:
    SheetView(const SheetType& type, store::DataSet& section1, QWidget* parent = nullptr);

    const SheetType& type() const { return m_type; }
    store::DataSet& data() { return m_data; }
    FrozenTableView* grid() const { return m_grid; }
    ApprovalBox* approvalBox() const { return m_approval; }
    QLineEdit* approvalTime() const { return m_approvalTime; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* methodsButton() const { return m_methods; }
    QLabel* validationBar() const { return m_validation; }
    QGroupBox* methodPanel() const { return m_panel; }
    // Beside the grid while shown.
    QScrollArea* methodPanelArea() const { return m_panelArea; }
    QCheckBox* blockBox() const { return m_blockBox; }
    QLineEdit* blockTime() const { return m_blockTime; }

    // Columns, titles, order and the fixed columns of a mode.
    void arrangeColumns(bool templateMode, bool showBlocks);
    // Shows the fields of the current row (Rok, Runda, Laboratorium, Kod,
    // approval flag and time, row block).
    void showCurrentRow();
    // The validation bar: grey at start, red while failing, green after a pass.
    void setValidation(const QString& colour);
    QString validationColour() const;
    // The user has entered a column of the grid (a click on a cell or a key
    // in the grid) since the program started.
    bool columnEntered() const { return m_columnEntered; }
    // Templates grow by moving down past their last row; sheets never do.
    void setAppendsAtEnd(bool on) { m_appendsAtEnd = on; }

signals:
    // A button of the method panel: code, OtherMethodCode, or empty for a clear bar.
    void methodPressed(sheets::MethodKind kind, const QString& code);
    void approvalTimeTyped(const QString& text);
    void blockToggled(bool blocked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildMethodPanel();
    void showMethodColumns();

    const SheetType& m_type;
    store::DataSet& m_data;
    FrozenTableView* m_grid = nullptr;
    QList<QLineEdit*> m_fields;
    ApprovalBox* m_approval = nullptr;
    QLineEdit* m_approvalTime = nullptr;
    QPushButton* m_methods = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_validation = nullptr;
    QGroupBox* m_panel = nullptr;
    QScrollArea* m_panelArea = nullptr;  // holds the panel beside the grid
    QCheckBox* m_blockBox = nullptr;
    QLineEdit* m_blockTime = nullptr;
    bool m_columnEntered = false;
    bool m_appendsAtEnd = false;
};

}  // namespace sheets
