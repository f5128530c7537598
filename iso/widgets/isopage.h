#pragma once

#include "iso/homogeneity.h"
#include "iso/performance.h"
#include "iso/scores.h"
#include "ui/page.h"

#include <functional>

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace iso {

// Page "ISO 13528": the toolbox beside the scheme's own results, for the
// sample chosen at the top. Nothing it shows is written over the scheme's
// statistics or scores; only the homogeneity measurements are stored.
class IsoPage : public ui::Page {
    Q_OBJECT
public:
    explicit IsoPage(store::Session& session, QWidget* parent = nullptr);

    void reloadLists() override;
    void yearChanged(bool) override { reloadLists(); }

    void setSample(const QString& sample);
    QString sample() const;
    // Each tab's content for the current sample.
    void showStudies();
    void showAssigned();
    void showEstimators();
    void showPerformance();
    // Measurements of the entry grid saved for the component and study.
    void saveEntry();
    void importEntry(const QString& path);
    // The score table shown to an .xlsx in the print folder; returns its path.
    QString exportScores();
    // "Raporty laboratoriów": every laboratory's report of the current
    // sample's round into a folder the user chooses; the files written.
    QStringList makeLabReports();
    void setPrintFolder(const QString& folder) { m_printFolder = folder; }
    void setOpener(std::function<void(const QString&)> open) { m_open = std::move(open); }

    QTabWidget* tabs() const { return m_tabs; }
    QTableWidget* studyGrid() const { return m_studies; }
    QTableWidget* entryGrid() const { return m_entry; }
    QLineEdit* componentField() const { return m_component; }
    QComboBox* studyBox() const { return m_study; }
    QTableWidget* assignedGrid() const { return m_assigned; }
    QTableWidget* scoreGrid() const { return m_scores; }
    QComboBox* scoreBox() const { return m_scoreKind; }
    QTableWidget* estimatorGrid() const { return m_estimators; }
    QTableWidget* differingGrid() const { return m_differing; }
    QTableWidget* performanceGrid() const { return m_performance; }
    QLineEdit* labField() const { return m_lab; }
    QChartView* chart() const { return m_chart; }

private:
    QWidget* buildStudyTab();
    QWidget* buildAssignedTab();
    QWidget* buildEstimatorTab();
    QWidget* buildPerformanceTab();
    void showAll();
    void drawChart(const QString& group);

    QComboBox* m_sample = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableWidget* m_studies = nullptr;
    QTableWidget* m_entry = nullptr;
    QLineEdit* m_component = nullptr;
    QComboBox* m_study = nullptr;
    QTableWidget* m_assigned = nullptr;
    QTableWidget* m_scores = nullptr;
    QComboBox* m_scoreKind = nullptr;
    QTableWidget* m_estimators = nullptr;
    QTableWidget* m_differing = nullptr;
    QTableWidget* m_performance = nullptr;
    QLineEdit* m_lab = nullptr;
    QComboBox* m_grouping = nullptr;
    QChartView* m_chart = nullptr;
    results::PivotTable m_scoreTable;
    QString m_printFolder;
    std::function<void(const QString&)> m_open;
};

}  // namespace iso
