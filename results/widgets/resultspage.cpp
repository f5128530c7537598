/*
 * Builds four pivot tables for the sample chosen in the shared sample lists, each kept in a
 * PivotModel and shown in a FrozenTableView on its own tab, and writes a built table to a
 * workbook. kKinds gives the tabs' order, while table(), grid() and build() index m_models,
 * m_grids and m_notes by int(kind), so the PivotKind values must run 0 to 3 in that same order.
 * build() reads the RSD radio and the current sample, computes through pivotInput and buildPivot
 * inside store::guarded, and either installs the result or empties the tab. print() exports the
 * table as last built, named after its own sample.
 */
#include "results/widgets/resultspage.h"

#include "ui/samplelists.h"
#include "store/sharedops.h"
#include "ui/frozentableview.h"
#include "ui/gridtools.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDesktopServices>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace results {

// A built table as the grid shows it: texts, colours, alignment.
class PivotModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Read directly by ResultsPage, through table() and when a build sets the kind.
    PivotTable table;

    // Resetting makes every attached view, the frozen column included, query rows, columns and
    // headers afresh.
    void setTable(PivotTable t)
    {
        beginResetModel();
        table = std::move(t);
        endResetModel();
    }
    // A flat table: only the invisible root has children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(table.rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(table.columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return cellText(table, index.row(), index.column());
        case Qt::BackgroundRole:
            // Colours are optional; an unset one returns an empty value, so the view keeps its
            // palette colour.
            if (const auto c = cellColours(table, index.row(), index.column()).background)
                return QColor(QRgb(*c));
            return {};
        case Qt::ForegroundRole:
            if (const auto c = cellColours(table, index.row(), index.column()).text)
                return QColor(QRgb(*c));
            return {};
        case Qt::ToolTipRole:
            // A narrow column cuts a long text: the whole of it on hovering.
            return cellText(table, index.row(), index.column());
        case Qt::TextAlignmentRole:
            // In the mean table every column after the laboratory code is right-aligned; the other
            // tables keep the default alignment.
            if (table.kind == PivotKind::Mean && index.column() > 0)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // section is checked against columns, and headings may be shorter: a heading H for field F
        // gives the tooltip "H (F)", a column without a heading just "F".
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < table.columns.size())
            return table.columns[section];
        // The field name is cut by a narrow column: the component's name and
        // unit on hovering.
        if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section < table.columns.size())
            return section < table.headings.size() ? table.headings[section] + QStringLiteral(" (") + table.columns[section]
                    + QLatin1Char(')')
                                                   : table.columns[section];
        // Vertical headers and other roles fall back to the base class.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
};

namespace {

// Default width and fitting limit of the component columns, in pixels.
constexpr int kColumnMaxWidth = 50;
constexpr int kLabColumnMaxWidth = 160;  // a laboratory code of 12 characters

// Order of the tabs, the buttons and the per-kind arrays.
constexpr std::array<PivotKind, 4> kKinds{PivotKind::Mean, PivotKind::ZScore, PivotKind::Zeta, PivotKind::Methods};

QString waitTitle(PivotKind kind)
{
    switch (kind) {
    case PivotKind::Mean:
        return QStringLiteral("Proszę czekać, trwa obliczanie wyników...");
    case PivotKind::ZScore:
        return QStringLiteral("Proszę czekać, trwa obliczanie Z-score...");
    case PivotKind::Zeta:
        return QStringLiteral("Proszę czekać, trwa obliczanie Zeta...");
    case PivotKind::Methods:
        return QStringLiteral("Proszę czekać, trwa zestawianie metod badań...");
    }
    return {};
}

// Writes the colour as six lowercase hex digits, zero-padded: 0xFFCC gives "#00ffcc".
QString colourSheet(unsigned rgb)
{
    return QStringLiteral("QHeaderView::section { background-color: #%1; }").arg(rgb, 6, 16, QLatin1Char('0'));
}

}  // namespace

// The print folder defaults to a subfolder of the user's documents and files open with the
// desktop's default application; setPrintTarget can replace both.
ResultsPage::ResultsPage(store::Session& session, QTabWidget* tabs, QWidget* parent)
    : ui::Page(session, parent),
      m_lists(ui::SampleLists::shared(session)),
      m_tabs(tabs),
      m_printFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Veltra")),
      m_open([](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); })
{
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    connect(ui::addButton(left, this, "Oblicz", "calculateButton"), &QPushButton::clicked, this,
            &ResultsPage::calculateAll);
    m_rsd = new QRadioButton("RSD", this);
    m_rsd->setObjectName("rsdRadio");
    m_rsd2 = new QRadioButton("RSD2", this);
    m_rsd2->setObjectName("rsd2Radio");
    m_rsd2->setChecked(true);
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_rsd);
    radios->addWidget(m_rsd2);
    left->addLayout(radios);
    // Object names in kKinds order, one per pivot button.
    const std::array<const char*, 4> names{"meanButton", "zScoreButton", "zetaButton", "methodsButton"};
    for (int i = 0; i < 4; ++i) {
        const PivotKind kind = kKinds[i];
        connect(ui::addButton(left, this, pivotTitle(kind), names[i]), &QPushButton::clicked, this,
                [this, kind] { build(kind); });
    }
    m_sampleLabel = new QLabel(this);
    m_sampleLabel->setObjectName("sampleLabel");
    left->addWidget(m_sampleLabel);
    m_sampleGrid = new QTableView(this);
    m_sampleGrid->setObjectName("sampleGrid");
    m_lists->bindSampleView(m_sampleGrid);
    m_sampleGrid->horizontalHeader()->setStretchLastSection(true);
    m_sampleGrid->setMaximumWidth(160);
    left->addWidget(m_sampleGrid, 1);
    page->addLayout(left);

    auto* right = new QVBoxLayout;
    right->addWidget(m_tabs, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("resultsProgress");
    m_progress->setValue(0);
    right->addWidget(m_progress);
    page->addLayout(right, 1);

    const std::array<const char*, 4> grids{"meanGrid", "zScoreGrid", "zetaGrid", "methodsGrid"};
    const std::array<const char*, 4> prints{"meanPrint", "zScorePrint", "zetaPrint", "methodsPrint"};
    const std::array<const char*, 4> notes{"meanNotes", "zScoreNotes", "zetaNotes", "methodsNotes"};
    for (int i = 0; i < 4; ++i) {
        const PivotKind kind = kKinds[i];
        // Expects the passed tab widget to hold four pages already, in kKinds order; each page
        // gets its own layout here.
        QWidget* sub = m_tabs->widget(i);
        auto* layout = new QVBoxLayout(sub);
        auto* top = new QHBoxLayout;
        connect(ui::addButton(top, sub, "Wydruk", prints[i]), &QPushButton::clicked, this, [this, kind] { print(kind); });
        top->addStretch(1);
        layout->addLayout(top);
        m_models[i] = new PivotModel(this);
        m_models[i]->table.kind = kind;
        // One frozen column keeps the laboratory codes in view while the component columns scroll.
        auto* grid = new FrozenTableView(sub);
        grid->setObjectName(grids[i]);
        grid->setModel(m_models[i]);
        grid->setFrozenCount(1);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The cells' background takes the button colour of the application palette.
        QPalette pal = grid->palette();
        pal.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
        grid->setPalette(pal);
        // The zeta table has its own header colour; the other three share the mean table's.
        const unsigned header = kind == PivotKind::Zeta ? ZetaHeaderColour : MeanHeaderColour;
        grid->setStyleSheet(colourSheet(header));
        // The frozen view also paints its body in the header colour, so the fixed column has the
        // header's background.
        grid->frozenView()->setStyleSheet(colourSheet(header) + QStringLiteral(" QTableView { background-color: #%1; }")
                                                                    .arg(header, 6, 16, QLatin1Char('0')));
        if (kind == PivotKind::Mean) {
            QFont f = grid->horizontalHeader()->font();
            f.setFamily(QStringLiteral("Calibri Light"));
            grid->horizontalHeader()->setFont(f);
        }
        // The component columns at most 50 pixels wide; the laboratory
        // codes whole (fitted when a table is shown), since every row is
        // read by its code.
        grid->horizontalHeader()->setMaximumSectionSize(kLabColumnMaxWidth);
        grid->horizontalHeader()->setDefaultSectionSize(kColumnMaxWidth);
        m_grids[i] = grid;
        layout->addWidget(grid, 1);
        // Scores that say nothing are told under the table.
        m_notes[i] = new QLabel(sub);
        m_notes[i]->setObjectName(notes[i]);
        m_notes[i]->setWordWrap(true);
        m_notes[i]->hide();
        layout->addWidget(m_notes[i]);
    }

    // The label follows the shared list's current sample; called once for the sample already
    // chosen.
    auto showSample = [this] { m_sampleLabel->setText(m_lists->currentSample()); };
    connect(m_lists.get(), &ui::SampleLists::currentSampleChanged, this, showSample);
    showSample();
}

ResultsPage::~ResultsPage() = default;

void ResultsPage::reloadLists()
{
    m_sampleLabel->setText(m_lists->currentSample());
}

// Only the radio changes; the choice is read at the next build.
void ResultsPage::setRsd(RsdSwitch rsd)
{
    (rsd == RsdSwitch::Rsd ? m_rsd : m_rsd2)->setChecked(true);
}

void ResultsPage::setPrintTarget(const QString& folder, std::function<void(const QString&)> open)
{
    m_printFolder = folder;
    m_open = std::move(open);
}

// Indexed by int(kind), matching the constructor's kKinds order.
const PivotTable& ResultsPage::table(PivotKind kind) const
{
    return m_models[int(kind)]->table;
}

QTableView* ResultsPage::grid(PivotKind kind) const
{
    return m_grids[int(kind)];
}

// Builds in kKinds order and stops at the first failure, leaving the later tabs as they were;
// since each build switches to its own tab, the mean tab is brought back at the end.
void ResultsPage::calculateAll()
{
    for (const PivotKind kind : kKinds)
        if (!build(kind))
            return;
    m_tabs->setCurrentIndex(int(PivotKind::Mean));
}

bool ResultsPage::build(PivotKind kind)
{
    const int index = int(kind);
    // Switches first, so the tab being built is the one on show while waiting.
    m_tabs->setCurrentIndex(index);
    store::Dialogs& d = session().dialogs;
    const QString sample = m_lists->currentSample();
    if (sample.isEmpty()) {
        // Without a sample the tab is emptied, so no table of an earlier sample stays on show.
        m_models[index]->setTable(PivotTable{kind, {}, {}, {}, {}, {}});
        m_notes[index]->clear();
        m_notes[index]->hide();
        d.message(QStringLiteral("Nie wybrano próbki: najpierw zbuduj listę próbek przyciskiem \"Lista\" na stronie "
                                 "\"Obliczenia\"."));
        return false;
    }
    // Read once per build; the radio may change before the next.
    const RsdSwitch rsd = m_rsd->isChecked() ? RsdSwitch::Rsd : RsdSwitch::Rsd2;
    PivotTable built;
    d.showWait(waitTitle(kind));
    // Whether the second wait window was opened, so that it is closed as well.
    bool lastStretch = false;
    const bool ok = store::guarded(d, store::OnError::ServerText, [&] {
        const PivotInput in = pivotInput(session(), sample, rsd);
        // At least 1, so the bar's range never collapses to 0..0 when no laboratory is listed.
        const int labs = std::max<int>(1, int(in.laboratories.size()));
        m_progress->setRange(0, labs);
        m_progress->setValue(1);
        emit buildProgress(1, labs);
        // done is clamped so the bar and the signal stay in range; total is raised to at least 1
        // in the signal for the same reason.
        built = buildPivot(session().db, kind, in, [&](int done, int total) {
            m_progress->setValue(std::min(done, total));
            emit buildProgress(std::min(done, total), std::max(1, total));
            // Every laboratory is in: the mean table is put together.
            if (kind == PivotKind::Mean && done >= total && !lastStretch) {
                lastStretch = true;
                d.showWait(QStringLiteral("Proszę czekać, jeszcze chwila ..."));
            }
        });
    });
    // Each showWait is matched by a closeWait: two when the second wait window was shown.
    if (lastStretch)
        d.closeWait();
    d.closeWait();
    // On a database error the tab is emptied and its notes hidden.
    if (!ok) {
        m_models[index]->setTable(PivotTable{kind, {}, {}, {}, {}, {}});
        m_notes[index]->clear();
        m_notes[index]->hide();
        return false;
    }
    // Notes one per line; the label is hidden when there are none.
    m_notes[index]->setText(built.notes.join(QLatin1Char('\n')));
    m_notes[index]->setVisible(!built.notes.isEmpty());
    m_models[index]->setTable(std::move(built));
    // Numbers are read whole: each column as wide as its widest cell, up to
    // the limit; the laboratory codes always whole.
    ui::fitColumnsToContents(m_grids[index], kColumnMaxWidth);
    // Column 0 is fitted again on its own, so the laboratory codes are not held to the component
    // columns' limit.
    m_grids[index]->resizeColumnToContents(0);
    // An empty table still counts as built and returns true; only the message tells the user.
    if (m_models[index]->table.empty())
        d.message(emptyTableMessage(kind, sample));
    return true;
}

QString ResultsPage::print(PivotKind kind)
{
    const PivotTable& t = table(kind);
    store::Dialogs& d = session().dialogs;
    // No columns means the table was never built, or was emptied by a failed or sample-less build.
    if (t.columns.isEmpty()) {
        d.message(QStringLiteral("Tabela \"%1\" nie została jeszcze zbudowana.").arg(pivotTitle(kind)));
        return {};
    }
    QDir().mkpath(m_printFolder);
    // Named after the sample the table was built from: the list may have
    // moved on since.
    QString name = QStringLiteral("%1 %2.xlsx").arg(pivotTitle(kind), t.sample);
    // Characters Windows refuses in file names become "_": a sample "A/1" gives "… A_1.xlsx".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = QDir(m_printFolder).filePath(name);
    QString error;
    // On an export failure the path and reason are shown and an empty path is returned.
    if (!exportPivot(t, path, &error)) {
        d.error(QStringLiteral("Nie zapisano pliku %1: %2").arg(path, error));
        return {};
    }
    // The mean table also goes to the clipboard as plain text and HTML; the clipboard takes
    // ownership of the QMimeData.
    if (kind == PivotKind::Mean) {
        auto* mime = new QMimeData;
        mime->setText(pivotPlainText(t));
        mime->setHtml(pivotHtml(t));
        QApplication::clipboard()->setMimeData(mime);
    }
    // An empty m_open writes the file without opening it; the path is returned either way.
    if (m_open)
        m_open(path);
    return path;
}

}  // namespace results
