#pragma once

#include "ui/page.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;

namespace store {
class DataSet;
}

namespace ui {
class SampleLists;
}

namespace calc {

// Page "Obliczenia": the sample and component lists, the results list of
// the current component, the series and full calculations, formatting and
// the deletion of a sample's calculation rows.
class CalculationsPage : public ui::Page {
    Q_OBJECT
public:
    explicit CalculationsPage(store::Session& session, QWidget* parent = nullptr);
    ~CalculationsPage() override;

    void reloadLists() override;
    void yearChanged(bool assessmentChanged) override;

    ui::SampleLists& lists() { return *m_lists; }
    store::DataSet& results() { return *m_results; }

    // The buttons' actions.
    void reloadSamples();      // "Lista"
    void calculateSeries();    // "Obliczenia seria"
    void calculateAll();       // "Obliczenia pełne"
    void deleteSample();       // "Kasowanie rundy"
    void formatAll();          // "Formatowanie"
    void copyToTrial();        // "Do testu"
    void formatCurrentRow();   // "S"
    void showAllResults();     // "Wszystkie"
    void editResult();         // "Edycja" above the results
    void saveResult();         // "Zapisz"

signals:
    // "Edycja" beside the lists: correction of the current sample on the
    // cycles page.
    void correctionRequested(const QString& sample);

private:
    void reloadResults(bool withSigned = false);

    std::shared_ptr<ui::SampleLists> m_lists;
    store::DataSet* m_results = nullptr;
    QTableView* m_sampleGrid = nullptr;
    QTableView* m_componentGrid = nullptr;
    QTableView* m_resultGrid = nullptr;
    QComboBox* m_sort = nullptr;
    QLineEdit* m_sampleField = nullptr;
    QLineEdit* m_componentField = nullptr;
    QCheckBox* m_rsd2Zero = nullptr;
    QCheckBox* m_testMode = nullptr;
};

}  // namespace calc
