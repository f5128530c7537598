#pragma once

#include "calc/engine/worksheet.h"
#include "calc/calculation.h"
#include "ui/page.h"

#include <QMap>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;

namespace store {
class DataSet;
}

namespace ui {
class SampleLists;
}

namespace calc {

// Page "Cykle badań": the working list of the current sample and component,
// the value fields, the step buttons of the robust iteration and the full
// calculation, and the correction of single rows.
class CyclesPage : public ui::Page {
    Q_OBJECT
public:
    explicit CyclesPage(store::Session& session, QWidget* parent = nullptr);
    ~CyclesPage() override;

    void yearChanged(bool assessmentChanged) override;

    ui::SampleLists& lists() { return *m_lists; }
    store::DataSet& working() { return *m_working; }
    // The value fields as shown ("X" while empty).
    ValueFields fields() const;
    QLabel* rsdLabel() { return m_rsdLabel; }
    // Where "Wydruk" writes and how the file is opened (the desktop's
    // application; tests replace it).
    void setPrintTarget(const QString& folder, std::function<void(const QString&)> open);

    // The buttons' actions.
    void rebuild();                  // "Lista"
    void runStep(Step step);         // "Zeruj" ... "Wyniki"
    void calculate();                // "Obliczenia"
    void correct();                  // "Popraw"
    void removeRow();                // "Usuń"
    void save();                     // "Zapisz"
    QString print();                 // "Wydruk": the file written, empty when none
    // "Edycja" of the "Obliczenia" page: the sample, the list, then "Popraw".
    void startCorrection(const QString& sample);

private:
    void showFields(const ValueFields& f);
    bool askPassword();
    bool testMode() const;

    std::shared_ptr<ui::SampleLists> m_lists;
    store::DataSet* m_working = nullptr;
    QTableView* m_grid = nullptr;
    QComboBox* m_sort = nullptr;
    QCheckBox* m_testMode = nullptr;
    QLineEdit* m_sampleField = nullptr;
    QDateEdit* m_date = nullptr;
    QLabel* m_indicator = nullptr;
    QLabel* m_rsdLabel = nullptr;
    QMap<QString, QLineEdit*> m_edits;
    QLineEdit* m_marker = nullptr;
    QString m_printFolder;
    std::function<void(const QString&)> m_open;
};

}  // namespace calc
