#pragma once

#include "report/report.h"
#include "ui/page.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QTableView;

namespace ui {
class ChartOptionsBox;
}
namespace admin {
class LaboratoryList;
}
namespace ui {
class SampleLists;
}
namespace store {
class DataSet;
}

namespace report {

// Page "Raportowanie": the report of the current sample (and the next one
// or two of the set) as a word-processor document made from the template,
// with the result tables and the charts; the report settings below.
class ReportPage : public ui::Page {
    Q_OBJECT
public:
    explicit ReportPage(store::Session& session, QWidget* parent = nullptr);
    ~ReportPage() override;

    void reloadLists() override;
    void yearChanged(bool assessmentChanged) override;
    bool leave() override;

    // "Wykonaj raport": the document written (and opened), empty when none.
    QString makeReportClicked();
    void loadSettings();  // "Ustawienia"
    void editSettings();  // "Edycja"
    bool saveSettings();  // "Zapisz"; false when the database refused it

    // How many samples the report treats: 1 unless "Kpl prób w serii:" is ticked.
    int setSize() const;
    store::DataSet& settings() { return *m_settings; }
    QProgressBar* progressBar() const { return m_progress; }

    // Where the report goes and what opens it (the desktop's application by
    // default); where the template is looked for; where charts come from
    // (the performance charts by default).
    void setOutputTarget(const QString& folder, std::function<void(const QString&)> open);
    void setTemplateFolders(const QStringList& folders) { m_templateFolders = folders; }
    void setCharts(ReportCharts charts) { m_charts = std::move(charts); }
    // The charts' options, as on the charts page.
    ui::ChartOptionsBox* chartOptions() const { return m_chartOptions; }

private:
    std::shared_ptr<ui::SampleLists> m_lists;
    std::shared_ptr<admin::LaboratoryList> m_labs;
    store::DataSet* m_settings = nullptr;
    QTableView* m_settingsGrid = nullptr;
    QTableView* m_labGrid = nullptr;
    QLabel* m_indicator = nullptr;
    QCheckBox* m_set = nullptr;
    QComboBox* m_setCount = nullptr;
    QCheckBox* m_tables = nullptr;
    QCheckBox* m_chartsBox = nullptr;
    ui::ChartOptionsBox* m_chartOptions = nullptr;
    QProgressBar* m_progress = nullptr;
    QString m_outputFolder;
    std::function<void(const QString&)> m_open;
    QStringList m_templateFolders;
    ReportCharts m_charts;
};

}  // namespace report
