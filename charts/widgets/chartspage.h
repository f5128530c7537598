#pragma once

#include "charts/chartdata.h"
#include "ui/page.h"

#include <functional>
#include <memory>

class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace ui {
class ChartOptionsBox;
}
namespace ui {
class SampleLists;
}

namespace charts {

class PerformanceChart;

// Page "Graficzna prezentacja osiągnięć": the performance chart of the
// current sample and component of the shared lists, its options, and the
// chart copied, printed and saved as a picture or a PDF page.
class ChartsPage : public ui::Page {
    Q_OBJECT
public:
    explicit ChartsPage(store::Session& session, QWidget* parent = nullptr);
    ~ChartsPage() override;

    void applyPermissions() override;
    void reloadLists() override;

    // The buttons' actions. draw() returns false when nothing was drawn.
    bool draw();   // "Wykres"
    bool copy();   // "Kopiuj"
    bool print();  // "  Wydruk  "
    // "Zapisz PNG" and "Zapisz PDF": the file written, empty when none.
    QString savePng();
    QString savePdf();

    ChartOptions options() const;
    PerformanceChart* chart() const { return m_chart; }
    // The number of laboratories on the chart.
    int laboratoriesDrawn() const;

    // Seams for the windows the page opens: the file name asked before
    // saving (empty: cancelled) and the print preview of the chart's page.
    using FileChooser = std::function<QString(const QString& caption, const QString& suggested, const QString& filter)>;
    using PrintPreview = std::function<void(const ChartData&)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void setPrintPreview(PrintPreview preview) { m_preview = std::move(preview); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrent();
    bool requireChart();
    QString suggestedName(const QString& suffix) const;
    QString save(const QString& suffix, const QString& filter,
                 bool (*write)(const ChartData&, const QString&, QString*));

    std::shared_ptr<ui::SampleLists> m_lists;
    PerformanceChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QLineEdit* m_sampleField = nullptr;
    QLineEdit* m_componentField = nullptr;
    ui::ChartOptionsBox* m_options = nullptr;
    QLabel* m_count = nullptr;
    QList<QPushButton*> m_buttons;
    QString m_folder;
    FileChooser m_chooseFile;
    PrintPreview m_preview;
};

}  // namespace charts
