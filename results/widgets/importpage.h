#pragma once

#include "results/resultimport.h"
#include "ui/page.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;

namespace store {
class DataSet;
}

namespace results {

// Page "Import danych": a rectangle of a results workbook read into the
// grid ("Wczytaj arkusz"), then appended to TQ_Badania for the sample in one
// transaction; "Tabela SQL:" shows what the import appended.
class ImportPage : public ui::Page {
    Q_OBJECT
public:
    explicit ImportPage(store::Session& session, QWidget* parent = nullptr);

    void yearChanged(bool assessmentChanged) override;

    bool readSheet();    // "Wczytaj arkusz"
    void importRows();   // "Import danych " + year
    void askDelete();    // "Usuń": two questions, deletes nothing
    void applyPermissions() override;

    const ImportGrid& grid() const { return m_grid; }
    // What the last import appended ("Tabela SQL:").
    const store::DataSet& appended() const { return *m_appended; }

private:
    QString fileName() const;

    QLineEdit* m_name = nullptr;
    QRadioButton* m_xls = nullptr;
    QRadioButton* m_xlsx = nullptr;
    QLineEdit* m_rows = nullptr;
    QLineEdit* m_columns = nullptr;
    QLineEdit* m_rowOffset = nullptr;
    QLineEdit* m_columnOffset = nullptr;
    QLineEdit* m_sample = nullptr;
    // The component, laboratory and value the import is at.
    QLineEdit* m_walkComponent = nullptr;
    QLineEdit* m_walkLab = nullptr;
    QLineEdit* m_walkValue = nullptr;
    QCheckBox* m_uncertainty = nullptr;
    QTableWidget* m_sheet = nullptr;
    store::DataSet* m_appended = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_delete = nullptr;
    QProgressBar* m_progress = nullptr;
    ImportGrid m_grid;
};

}  // namespace results
