/*
 * Builds the charts page: a side column of action buttons, read-only fields naming the current
 * sample and component, the chart options, a count label and the two shared list grids, beside a
 * chart view that takes the rest of the width. The two fields follow the shared SampleLists
 * through showCurrent, but the chart changes only when draw() loads data for that sample and
 * component with the chosen options. Copy, print and both saves work on the data the chart last
 * received, and they refuse with a message until the chart reports itself drawn. File names and
 * the print preview go through two replaceable function members, which the constructor sets to the
 * real dialogs.
 */
#include "charts/widgets/chartspage.h"

#include "ui/samplelists.h"
#include "charts/drawing/performancechart.h"
#include "store/sharedops.h"
#include "ui/chartoptionsbox.h"
#include "ui/gridtools.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>

namespace charts {

namespace {

// Shown by requireChart whenever an action needs a chart and none is drawn; it is read with
// fromUtf8 because of the Polish letters.
const char* const kNoChart = "Najpierw narysuj wykres przyciskiem \"Wykres\".";

}  // namespace

ChartsPage::ChartsPage(store::Session& session, QWidget* parent)
    : ui::Page(session, parent),
      m_lists(ui::SampleLists::shared(session)),
      m_folder(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Veltra"))
{
    // The default chooser creates the suggested file's folder first, so the save dialog can open
    // inside it even on first use; an empty result means the user cancelled.
    m_chooseFile = [this](const QString& caption, const QString& suggested, const QString& filter) {
        QDir().mkpath(QFileInfo(suggested).absolutePath());
        return QFileDialog::getSaveFileName(this, caption, suggested, filter);
    };
    // The default preview lays the printer out as the chart's A4 landscape page and repaints the
    // chart on every paintRequested; data is captured by reference, and exec() keeps this call
    // running until the dialog closes, so the reference outlives every repaint.
    m_preview = [this](const ChartData& data) {
        QPrinter printer(QPrinter::HighResolution);
        setChartPageLayout(printer);
        printer.setCopyCount(1);
        printer.setDocName(data.title);
        QPrintPreviewDialog preview(&printer, this);
        preview.setWindowTitle(data.title);
        // With a top-level window present, the preview takes four fifths of its size.
        if (QWidget* w = window())
            preview.resize(w->size() * 0.8);
        connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                [&data](QPrinter* p) { paintChartPage(*p, data); });
        preview.exec();
    };

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    auto* left = new QVBoxLayout;
    auto* buttons = new QGridLayout;
    // Each button gets an object name to find it by and goes into m_buttons, so applyPermissions
    // can switch them all at once.
    auto button = [&](const QString& text, const QString& name, int row, int column) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        buttons->addWidget(b, row, column);
        m_buttons << b;
        return b;
    };
    connect(button(QStringLiteral("Wykres"), "drawButton", 0, 0), &QPushButton::clicked, this, [this] { draw(); });
    connect(button(QStringLiteral("Kopiuj"), "copyButton", 0, 1), &QPushButton::clicked, this, [this] { copy(); });
    connect(button(QStringLiteral("  Wydruk  "), "printButton", 1, 0), &QPushButton::clicked, this,
            [this] { print(); });
    connect(button(QStringLiteral("Zapisz PNG..."), "pngButton", 2, 0), &QPushButton::clicked, this,
            [this] { savePng(); });
    connect(button(QStringLiteral("Zapisz PDF..."), "pdfButton", 2, 1), &QPushButton::clicked, this,
            [this] { savePdf(); });
    left->addLayout(buttons);

    auto* fields = new QGridLayout;
    auto readOnly = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    m_sampleField = readOnly(QStringLiteral("sampleField"));
    m_componentField = readOnly(QStringLiteral("componentField"));
    fields->addWidget(new QLabel(QStringLiteral("Runda:"), this), 0, 0);
    fields->addWidget(m_sampleField, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Składnik: "), this), 1, 0);
    fields->addWidget(m_componentField, 1, 1);
    left->addLayout(fields);

    m_options = new ui::ChartOptionsBox(this);
    left->addWidget(m_options);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("countLabel"));
    left->addWidget(m_count);

    auto* samples = new QTableView(this);
    samples->setObjectName(QStringLiteral("sampleGrid"));
    // The grids are bound to the shared lists, whose current sample and component the fields and
    // draw() read.
    m_lists->bindSampleView(samples);
    samples->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(samples, 1);
    auto* components = new QTableView(this);
    components->setObjectName(QStringLiteral("componentGrid"));
    m_lists->bindComponentView(components);
    // The names are long, the numbers short.
    components->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    components->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The component grid gets twice the sample grid's share of the spare height (stretch 2 against
    // 1).
    left->addWidget(components, 2);

    auto* side = new QWidget(this);
    side->setLayout(left);
    side->setMaximumWidth(250);
    page->addWidget(side);

    // The chart is created without a parent; the view takes ownership of it.
    m_chart = new PerformanceChart;
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setBackgroundBrush(Qt::white);
    page->addWidget(m_view, 1);
    // Tooltip events reach the viewport, not the view, so the filter is installed there and
    // eventFilter answers them.
    m_view->viewport()->installEventFilter(this);

    connect(m_lists.get(), &ui::SampleLists::currentSampleChanged, this, &ChartsPage::showCurrent);
    connect(m_lists.get(), &ui::SampleLists::currentComponentChanged, this, &ChartsPage::showCurrent);
    // Fills the fields from the lists' state at construction.
    showCurrent();
}

ChartsPage::~ChartsPage() = default;

bool ChartsPage::eventFilter(QObject* watched, QEvent* event)
{
    // A laboratory's code and values under the pointer: with many
    // laboratories the codes on the axis are small.
    if (watched == m_view->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event's position is in viewport pixels; it goes through the scene into the chart's
        // own coordinates, the ones hintAt expects.
        const QPointF onChart = m_chart->mapFromScene(m_view->mapToScene(help->pos()));
        const QString hint = m_chart->hintAt(onChart);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, m_view);
        // Returning true marks every tooltip on the viewport as handled, whether or not a hint was
        // shown.
        return true;
    }
    return ui::Page::eventFilter(watched, event);
}

void ChartsPage::applyPermissions()
{
    // Every button, drawing included, depends on the allPages permission; the fields, options and
    // grids are not touched here.
    const bool allowed = session().login.permissions().allPages;
    for (QPushButton* b : m_buttons)
        b->setEnabled(allowed);
}

void ChartsPage::reloadLists()
{
    // Reloading only refreshes the two fields; the chart keeps the data it was drawn with.
    showCurrent();
}

void ChartsPage::showCurrent()
{
    m_sampleField->setText(m_lists->currentSample());
    const auto c = m_lists->currentComponent();
    // With no current component the field is cleared rather than left showing the previous name.
    m_componentField->setText(c ? c->skladnik.toString() : QString());
}

ChartOptions ChartsPage::options() const
{
    return m_options->options();
}

int ChartsPage::laboratoriesDrawn() const
{
    return int(m_chart->data().points.size());
}

bool ChartsPage::draw()
{
    store::Dialogs& d = session().dialogs;
    const QString sample = m_lists->currentSample();
    const auto component = m_lists->currentComponent();
    if (sample.isEmpty() || !component) {
        d.message(QStringLiteral("Nie wybrano próbki i składnika: najpierw zbuduj listę próbek przyciskiem \"Lista\" "
                                 "na stronie \"Obliczenia\"."));
        return false;
    }
    ChartData data;
    // guarded runs the load and reports a failure through the dialogs with the server's text; on
    // failure setData is not reached, so the chart and the count keep the previous drawing.
    const bool ok = store::guarded(d, store::OnError::ServerText, [&] {
        data = loadChart(session().db, session().year, sample, *component, options());
    });
    if (!ok)
        return false;
    m_chart->setData(data);
    QString count = QStringLiteral("Laboratoriów na wykresie: %1").arg(data.points.size());
    // The second line appears only when excludedCount is above zero.
    if (data.excludedCount() > 0)
        count += QStringLiteral("\n(ukryte błędy grube: %1)").arg(data.excludedCount());
    m_count->setText(count);
    return true;
}

bool ChartsPage::requireChart()
{
    if (m_chart->drawn())
        return true;
    session().dialogs.message(QString::fromUtf8(kNoChart));
    return false;
}

bool ChartsPage::copy()
{
    if (!requireChart())
        return false;
    // The clipboard gets a fresh rendering at renderChart's default size, so its size does not
    // depend on the window.
    QApplication::clipboard()->setImage(renderChart(m_chart->data()));
    return true;
}

bool ChartsPage::print()
{
    if (!requireChart())
        return false;
    // With no preview function set, printing does nothing and still reports success.
    if (m_preview)
        m_preview(m_chart->data());
    return true;
}

QString ChartsPage::suggestedName(const QString& suffix) const
{
    QString name = m_chart->data().sample + QLatin1Char(' ') + m_chart->data().component;
    // Characters that Windows forbids in file names become underscores; for sample "R1/A" and
    // component "Pb: total" the name is "R1_A Pb_ total" plus the suffix, inside m_folder.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    return QDir(m_folder).filePath(name.simplified() + suffix);
}

QString ChartsPage::save(const QString& suffix, const QString& filter,
                         bool (*write)(const ChartData&, const QString&, QString*))
{
    // An unset chooser makes saving return empty, the same as a cancel.
    if (!requireChart() || !m_chooseFile)
        return {};
    QString path = m_chooseFile(QStringLiteral("Zapisz wykres"), suggestedName(suffix), filter);
    if (path.isEmpty())
        return {};
    // The suffix is added when the chosen name lacks it in any letter case: "wykres" becomes
    // "wykres.png", while "WYKRES.PNG" is kept.
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    QString error;
    // The writer's error text goes to the user, and the empty result tells the caller that no file
    // is reported as written.
    if (!write(m_chart->data(), path, &error)) {
        session().dialogs.error(error);
        return {};
    }
    return path;
}

QString ChartsPage::savePng()
{
    // Both formats share save(); only the suffix, the dialog filter and the writer differ.
    return save(QStringLiteral(".png"), QStringLiteral("Obraz PNG (*.png)"), &saveChartPng);
}

QString ChartsPage::savePdf()
{
    return save(QStringLiteral(".pdf"), QStringLiteral("Dokument PDF (*.pdf)"), &saveChartPdf);
}

}  // namespace charts
