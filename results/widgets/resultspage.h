#pragma once

#include "results/pivot.h"
#include "ui/page.h"

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace ui {
class SampleLists;
}

namespace results {

class PivotModel;

// Page "Rezultaty": the sample list, the RSD switch and the four result
// tables of the current sample, each on its sub-page with "Wydruk".
class ResultsPage : public ui::Page {
    Q_OBJECT
public:
    // `tabs` are the window's sub-pages "Średnia", "Z-score", "Zeta",
    // "Metody badań" (and others after them); the page takes them into its
    // layout and fills the first four.
    ResultsPage(store::Session& session, QTabWidget* tabs, QWidget* parent = nullptr);
    ~ResultsPage() override;

    void reloadLists() override;

    // The buttons' actions. build() returns false after a refusal.
    void calculateAll();  // "Oblicz"
    bool build(PivotKind kind);
    // "Wydruk" of a table: the file written (and opened), empty when none.
    QString print(PivotKind kind);

    const PivotTable& table(PivotKind kind) const;
    QTableView* grid(PivotKind kind) const;
    // The note under a table (hidden while it has none).
    QLabel* notesLabel(PivotKind kind) const { return m_notes[int(kind)]; }
    QProgressBar* progressBar() const { return m_progress; }
    void setRsd(RsdSwitch rsd);
    // Where "Wydruk" writes and what opens the file (the desktop's
    // application by default); tests write to a temporary folder.
    void setPrintTarget(const QString& folder, std::function<void(const QString&)> open);

signals:
    // A table is being built: `done` of `total` laboratories (starting at 1),
    // for the report page's progress bar, which follows this page's.
    void buildProgress(int done, int total);

private:
    std::shared_ptr<ui::SampleLists> m_lists;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_sampleLabel = nullptr;
    QTableView* m_sampleGrid = nullptr;
    QRadioButton* m_rsd = nullptr;
    QRadioButton* m_rsd2 = nullptr;
    QProgressBar* m_progress = nullptr;
    std::array<PivotModel*, 4> m_models{};
    std::array<QTableView*, 4> m_grids{};
    std::array<QLabel*, 4> m_notes{};
    QString m_printFolder;
    std::function<void(const QString&)> m_open;
};

}  // namespace results
