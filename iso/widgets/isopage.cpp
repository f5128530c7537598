/*
 * Builds the ISO 13528 page: a sample box with show and lab-report buttons above four tabs for
 * homogeneity and stability, the assigned value and its uncertainty scores, the estimator
 * comparison, and performance over time. Each show method reads the database afresh inside
 * guarded, which turns a DbError into an error dialog, and refills a read-only grid through fill.
 * The assigned tab keeps its last score table in m_scoreTable for exportScores, and the
 * performance grid's current row picks the group that drawChart plots. Numbers appear with a
 * decimal comma.
 */
#include "iso/widgets/isopage.h"

#include "iso/drawing/labreportwriters.h"

#include "calc/calculation.h"
#include "iso/texts.h"
#include "store/dberrors.h"
#include "store/sharedops.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QValueAxis>
#include <QVBoxLayout>

namespace iso {

namespace {

// Grids are read-only, have no row numbers, and carry an object name so they can be looked up by
// name.
QTableWidget* grid(QWidget* parent, const QString& name)
{
    auto* g = new QTableWidget(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setVisible(false);
    return g;
}

void fill(QTableWidget* g, const QStringList& header, const QVector<QStringList>& rows)
{
    // clear drops the old items and header labels; cells beyond the header's width are not set.
    g->clear();
    g->setColumnCount(int(header.size()));
    g->setHorizontalHeaderLabels(header);
    g->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < header.size(); ++c)
            g->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    g->resizeColumnsToContents();
}

// Numbers as the workstation shows them: general format, decimal comma.
QString num(double v, int digits = 6)
{
    // E.g. 0.123456789 with 6 significant digits becomes "0,123457".
    return QString::number(v, 'g', digits).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString num(const std::optional<double>& v)
{
    return v ? num(*v) : QString();
}

QString score(const std::optional<double>& v)
{
    // Scores always get two decimals, e.g. 1.5 becomes "1,50"; an empty score gives an empty cell.
    return v ? QString::number(*v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) : QString();
}

QPushButton* button(QBoxLayout* l, QWidget* parent, const QString& text, const QString& name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    l->addWidget(b);
    return b;
}

// A failing read or write is told in the common Polish sentence.
template <typename F>
void guarded(store::Dialogs& d, F f)
{
    // Only DbError is turned into a dialog; any other exception leaves this function.
    try {
        f();
    } catch (const store::DbError& e) {
        d.error(store::describeError(e));
    }
}

}  // namespace

IsoPage::IsoPage(store::Session& session, QWidget* parent)
    : ui::Page(session, parent),
      m_printFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Veltra")),
      m_open([](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); })
{
    auto* page = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    page->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("Próbka:"), this));
    m_sample = new QComboBox(this);
    m_sample->setObjectName(QStringLiteral("isoSampleBox"));
    m_sample->setEditable(true);
    m_sample->setMinimumWidth(140);
    top->addWidget(m_sample);
    connect(button(top, this, QStringLiteral("Pokaż"), QStringLiteral("isoShowButton")), &QPushButton::clicked, this,
            [this] { showAll(); });
    connect(button(top, this, QString::fromUtf8(text::LabReportsButton), QStringLiteral("isoLabReportsButton")),
            &QPushButton::clicked, this, [this] { makeLabReports(); });
    top->addStretch();
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("isoTabs"));
    page->addWidget(m_tabs, 1);
    // The build methods create the m_ widgets that the show methods, reloadLists and drawChart
    // use, so they must all run here before any of those is called.
    m_tabs->addTab(buildStudyTab(), QString::fromUtf8(text::HomogeneityTab));
    m_tabs->addTab(buildAssignedTab(), QString::fromUtf8(text::AssignedTab));
    m_tabs->addTab(buildEstimatorTab(), QString::fromUtf8(text::EstimatorsTab));
    m_tabs->addTab(buildPerformanceTab(), QString::fromUtf8(text::PerformanceTab));
}

QWidget* IsoPage::buildStudyTab()
{
    auto* w = new QWidget(m_tabs);
    auto* l = new QVBoxLayout(w);
    m_studies = grid(w, QStringLiteral("isoStudyGrid"));
    l->addWidget(m_studies, 2);
    auto* entry = new QHBoxLayout;
    l->addLayout(entry);
    entry->addWidget(new QLabel(QStringLiteral("Składnik:"), w));
    m_component = new QLineEdit(w);
    m_component->setObjectName(QStringLiteral("isoComponentField"));
    entry->addWidget(m_component);
    m_study = new QComboBox(w);
    m_study->setObjectName(QStringLiteral("isoStudyBox"));
    m_study->addItems({QStringLiteral("Jednorodność"), QStringLiteral("Stabilność, termin 1"),
                       QStringLiteral("Stabilność, termin 2")});
    entry->addWidget(m_study);
    connect(button(entry, w, QStringLiteral("Wczytaj pomiary"), QStringLiteral("isoLoadButton")),
            &QPushButton::clicked, this, [this] {
                guarded(session().dialogs, [this] {
                    const auto items = readMeasurements(session(), sample(), m_component->text().trimmed(),
                                                        Study(m_study->currentIndex()));
                    // One spare row follows the loaded items; only the first two measurements of
                    // an item fit the two columns, shown with 10 significant digits.
                    m_entry->setRowCount(int(items.size()) + 1);
                    m_entry->clearContents();
                    for (int r = 0; r < int(items.size()); ++r)
                        for (int c = 0; c < int(items[r].values.size()) && c < 2; ++c)
                            m_entry->setItem(r, c, new QTableWidgetItem(num(items[r].values[c], 10)));
                });
            });
    connect(button(entry, w, QStringLiteral("Import z arkusza"), QStringLiteral("isoImportButton")),
            &QPushButton::clicked, this, [this] {
                const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Pomiary próbek"), QDir::homePath(),
                                                                  QStringLiteral("Skoroszyty (*.xlsx)"));
                // A cancelled dialog returns an empty name and nothing is imported.
                if (!file.isEmpty())
                    importEntry(file);
            });
    connect(button(entry, w, QStringLiteral("Zapisz"), QStringLiteral("isoSaveButton")), &QPushButton::clicked, this,
            [this] { saveEntry(); });
    entry->addStretch();
    // The entry grid starts with 20 rows and one column per measurement.
    m_entry = new QTableWidget(20, 2, w);
    m_entry->setObjectName(QStringLiteral("isoEntryGrid"));
    m_entry->setHorizontalHeaderLabels({QStringLiteral("Pomiar 1"), QStringLiteral("Pomiar 2")});
    l->addWidget(m_entry, 1);
    return w;
}

QWidget* IsoPage::buildAssignedTab()
{
    auto* w = new QWidget(m_tabs);
    auto* l = new QVBoxLayout(w);
    m_assigned = grid(w, QStringLiteral("isoAssignedGrid"));
    l->addWidget(m_assigned, 1);
    auto* bar = new QHBoxLayout;
    l->addLayout(bar);
    m_scoreKind = new QComboBox(w);
    m_scoreKind->setObjectName(QStringLiteral("isoScoreBox"));
    for (UncertaintyScore k : {UncertaintyScore::ZPrime, UncertaintyScore::Zeta, UncertaintyScore::En})
        m_scoreKind->addItem(uncertaintyScoreTitle(k));
    bar->addWidget(m_scoreKind);
    // Changing the score kind rebuilds the whole assigned tab, reading the sample again.
    connect(m_scoreKind, &QComboBox::currentIndexChanged, this, [this] { showAssigned(); });
    connect(button(bar, w, QStringLiteral("Wydruk"), QStringLiteral("isoPrintButton")), &QPushButton::clicked, this,
            [this] { exportScores(); });
    bar->addStretch();
    m_scores = grid(w, QStringLiteral("isoScoreGrid"));
    l->addWidget(m_scores, 3);
    return w;
}

QWidget* IsoPage::buildEstimatorTab()
{
    auto* w = new QWidget(m_tabs);
    auto* l = new QVBoxLayout(w);
    m_estimators = grid(w, QStringLiteral("isoEstimatorGrid"));
    l->addWidget(m_estimators, 1);
    l->addWidget(new QLabel(QStringLiteral("Laboratoria o różnej ocenie zależnie od estymatora:"), w));
    m_differing = grid(w, QStringLiteral("isoDifferingGrid"));
    l->addWidget(m_differing, 2);
    return w;
}

QWidget* IsoPage::buildPerformanceTab()
{
    auto* w = new QWidget(m_tabs);
    auto* l = new QVBoxLayout(w);
    auto* bar = new QHBoxLayout;
    l->addLayout(bar);
    bar->addWidget(new QLabel(QStringLiteral("Laboratorium:"), w));
    m_lab = new QLineEdit(w);
    m_lab->setObjectName(QStringLiteral("isoLabField"));
    bar->addWidget(m_lab);
    m_grouping = new QComboBox(w);
    m_grouping->setObjectName(QStringLiteral("isoGroupingBox"));
    m_grouping->addItems({QStringLiteral("wg składnika"), QStringLiteral("wg metody")});
    bar->addWidget(m_grouping);
    connect(button(bar, w, QStringLiteral("Pokaż"), QStringLiteral("isoPerformanceButton")), &QPushButton::clicked,
            this, [this] { showPerformance(); });
    bar->addStretch();
    m_performance = grid(w, QStringLiteral("isoPerformanceGrid"));
    m_performance->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->addWidget(m_performance, 1);
    connect(m_performance, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Column 1 of the performance grid holds the group; only the new row is used.
        if (row >= 0 && m_performance->item(row, 1))
            drawChart(m_performance->item(row, 1)->text());
    });
    m_chart = new QChartView(new QChart, w);
    m_chart->setObjectName(QStringLiteral("isoChart"));
    m_chart->setMinimumHeight(240);
    l->addWidget(m_chart, 2);
    return w;
}

void IsoPage::reloadLists()
{
    // The current text is kept because clear empties the editable box, and it is restored even if
    // the new list lacks it.
    const QString current = m_sample->currentText();
    m_sample->clear();
    guarded(session().dialogs, [this] { m_sample->addItems(calc::sampleList(session())); });
    if (!current.isEmpty())
        m_sample->setCurrentText(current);
    // The login's laboratory code is offered only when the field is empty and the code is not a
    // reserved one.
    if (m_lab->text().isEmpty() && !store::isReservedCode(session().login.labCode))
        m_lab->setText(session().login.labCode);
}

void IsoPage::setSample(const QString& s)
{
    m_sample->setCurrentText(s);
}

QString IsoPage::sample() const
{
    return m_sample->currentText().trimmed();
}

void IsoPage::showAll()
{
    // The performance tab is not refreshed here; it has its own button.
    showStudies();
    showAssigned();
    showEstimators();
}

void IsoPage::showStudies()
{
    guarded(session().dialogs, [this] {
        QVector<QStringList> rows;
        for (const ComponentStudy& c : sampleStudies(session(), sample())) {
            const auto& h = c.homogeneity;
            const auto& st = c.stability;
            // Homogeneity cells stay empty when the study is not valid, stability cells likewise;
            // 0,3σpt is shown beside σpt for comparison, and F1, F2 use 4 digits.
            rows.push_back({c.component, QString::number(h.g), h.valid() ? num(h.sx) : QString(),
                            h.valid() ? num(h.sw) : QString(), h.valid() ? num(h.ss) : QString(), num(c.sigmaPt),
                            c.sigmaPt ? num(0.3 * *c.sigmaPt) : QString(), h.valid() ? num(h.f1, 4) : QString(),
                            h.valid() ? num(h.f2, 4) : QString(), homogeneityVerdict(c),
                            st.valid() ? num(st.mean1) : QString(), st.valid() ? num(st.mean2) : QString(),
                            st.valid() ? num(st.difference) : QString(), stabilityVerdict(c)});
        }
        fill(m_studies,
             {QStringLiteral("Składnik"), QStringLiteral("g"), QStringLiteral("sx"), QStringLiteral("sw"),
              QStringLiteral("ss"), QString::fromUtf8("σpt"), QString::fromUtf8("0,3σpt"), QStringLiteral("F1"),
              QStringLiteral("F2"), QString::fromUtf8("Jednorodność"), QString::fromUtf8("ȳ1"),
              QString::fromUtf8("ȳ2"), QString::fromUtf8("|ȳ1 − ȳ2|"), QString::fromUtf8("Stabilność")},
             rows);
    });
}

void IsoPage::showAssigned()
{
    guarded(session().dialogs, [this] {
        QVector<QStringList> rows;
        for (const ComponentData& d : readSample(session(), sample())) {
            const AssignedValueCheck a = checkAssignedValue(d);
            // The ratio uses 3 digits, and both ratio and verdict stay empty when the check is not
            // known.
            rows.push_back({a.component, num(a.xpt), num(a.uxpt), num(a.sigmaPt), a.known ? num(a.ratio, 3) : QString(),
                            !a.known ? QString()
                                     : QString::fromUtf8(a.adequate ? text::UncertaintyOk : text::UncertaintyTooLarge)});
        }
        fill(m_assigned,
             {QStringLiteral("Składnik"), QStringLiteral("xpt"), QStringLiteral("u(xpt)"), QString::fromUtf8("σpt"),
              QString::fromUtf8("u(xpt)/σpt"), QStringLiteral("Ocena")},
             rows);
        // Every row has six cells after fill, so item(r, 5) is the verdict cell; a too-large
        // uncertainty colours the whole row.
        for (int r = 0; r < m_assigned->rowCount(); ++r)
            if (m_assigned->item(r, 5)->text() == QString::fromUtf8(text::UncertaintyTooLarge))
                for (int c = 0; c < m_assigned->columnCount(); ++c)
                    m_assigned->item(r, c)->setBackground(QColor(results::UnsatisfactoryColour));
        const auto kind = UncertaintyScore(m_scoreKind->currentIndex());
        // The table is kept in a member so that exportScores writes what is shown.
        m_scoreTable = uncertaintyScoreTable(session(), sample(), kind);
        QVector<QStringList> cells;
        for (int r = 0; r < m_scoreTable.rows.size(); ++r) {
            QStringList row;
            for (int c = 0; c < m_scoreTable.columns.size(); ++c)
                row << results::cellText(m_scoreTable, r, c);
            cells.push_back(row);
        }
        fill(m_scores, m_scoreTable.columns, cells);
        // E_n is judged against 1, the others as the z table is.
        for (int r = 0; r < m_scoreTable.rows.size(); ++r)
            for (int c = 1; c < m_scoreTable.columns.size(); ++c) {
                const QVariant v = m_scoreTable.rows[r][c];
                if (v.isNull())
                    continue;
                const double a = std::fabs(v.toDouble());
                // E.g. z' = 2.0 is questionable and 3.0 unsatisfactory; E_n = 1.0 stays uncoloured
                // while 1.01 is unsatisfactory, and E_n never gets the questionable colour.
                const bool bad = kind == UncertaintyScore::En ? a > 1 : a >= 3;
                const bool doubtful = kind != UncertaintyScore::En && a >= 2;
                if (bad || doubtful)
                    m_scores->item(r, c)->setBackground(
                        QColor(bad ? results::UnsatisfactoryColour : results::QuestionableColour));
            }
    });
}

void IsoPage::showEstimators()
{
    guarded(session().dialogs, [this] {
        const QVector<EstimatorComparison> list = compareEstimators(session(), sample());
        QStringList header{QStringLiteral("Składnik"), QStringLiteral("n")};
        for (int k = 0; k < EstimatorCount; ++k)
            header << estimatorName(Estimator(k)) + QStringLiteral(": xpt") << QStringLiteral("s");
        QVector<QStringList> rows, differing;
        for (const auto& e : list) {
            QStringList row{e.component, QString::number(e.n)};
            for (const auto& est : e.estimates)
                row << (est.available ? num(est.xpt) : QString()) << (est.available ? num(est.s) : QString());
            rows.push_back(row);
            for (const auto& d : e.differing) {
                // The result is shown with 10 significant digits, followed by one score per
                // estimator.
                QStringList diff{e.component, d.lab, num(d.x, 10)};
                for (const auto& z : d.z)
                    diff << score(z);
                differing.push_back(diff);
            }
        }
        fill(m_estimators, header, rows);
        fill(m_differing,
             {QStringLiteral("Składnik"), QStringLiteral("Kod_lab"), QStringLiteral("Wynik"),
              QStringLiteral("z (Algorytm A)"), QStringLiteral("z (nIQR)"), QStringLiteral("z (MADe)")},
             differing);
    });
}

void IsoPage::showPerformance()
{
    guarded(session().dialogs, [this] {
        PerformanceQuery q;
        q.lab = m_lab->text().trimmed();
        // Index 1 of the grouping box is the method grouping, index 0 the component one.
        q.grouping = m_grouping->currentIndex() == 1 ? Grouping::Method : Grouping::Component;
        QVector<QStringList> rows;
        for (const PerformanceSummary& p : performance(session().db, q))
            rows.push_back({p.lab, p.group, QString::number(p.n), num(p.meanZ, 3), num(p.rsz, 3), num(p.ssz, 4),
                            num(p.sszTail, 3), QString::number(p.above2), QString::number(p.above3)});
        fill(m_performance,
             {QStringLiteral("Kod_lab"), QStringLiteral("Grupa"), QStringLiteral("n"), QStringLiteral("średnie z"),
              QStringLiteral("RSZ"), QStringLiteral("SSZ"), QStringLiteral("P(χ² > SSZ)"), QStringLiteral("|z| > 2"),
              QStringLiteral("|z| > 3")},
             rows);
    });
}

void IsoPage::drawChart(const QString& group)
{
    QChart* chart = m_chart->chart();
    // Old series and axes are removed first, so moving through the rows does not stack charts.
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes())
        chart->removeAxis(a);
    PerformanceQuery q;
    q.lab = m_lab->text().trimmed();
    q.grouping = m_grouping->currentIndex() == 1 ? Grouping::Method : Grouping::Component;
    QVector<ScorePoint> points;
    // The points are read again for the whole query; after a DbError the list stays empty and only
    // the signal lines are drawn.
    guarded(session().dialogs, [&] { points = scorePoints(session().db, q); });
    auto* z = new QLineSeries;
    z->setName(QStringLiteral("z"));
    z->setPointsVisible(true);
    auto* axisX = new QCategoryAxis;
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    int i = 0;
    for (const ScorePoint& p : points) {
        // Groups are matched without regard to case.
        if (p.group.compare(group, Qt::CaseInsensitive) != 0)
            continue;
        // The x value is the running index, so points are evenly spaced in the order of year and
        // sample.
        z->append(i, p.z);
        // Labels of a category axis must differ: a round may score the
        // same method more than once.
        QString label = p.sample;
        if (axisX->categoriesLabels().contains(label))
            label += QStringLiteral(" (%1)").arg(i + 1);
        axisX->append(label, i);
        ++i;
    }
    chart->addSeries(z);
    // The lines of the warning and action signals.
    for (double level : {-3.0, -2.0, 2.0, 3.0}) {
        auto* line = new QLineSeries;
        line->append(-0.5, level);
        // Each signal line spans the same range as the x axis; with no points that is -0.5 to 0.5.
        line->append(std::max(0, i - 1) + 0.5, level);
        QPen pen(std::fabs(level) == 3 ? Qt::red : QColor(0xC0, 0x90, 0x00));
        pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        chart->addSeries(line);
    }
    auto* axisY = new QValueAxis;
    double top = 4;
    // The y range is symmetric, at least ±4, and widened to the largest |z| plus 0.5; e.g. z =
    // -5.2 gives ±5.7.
    for (const QPointF& pt : z->points())
        top = std::max(top, std::fabs(pt.y()) + 0.5);
    axisY->setRange(-top, top);
    axisY->setTitleText(QStringLiteral("z"));
    axisX->setRange(-0.5, std::max(0, i - 1) + 0.5);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    // Every series, the signal lines included, is attached to both axes.
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(axisX);
        s->attachAxis(axisY);
    }
    chart->legend()->hide();
    chart->setTitle(QStringLiteral("%1: %2").arg(q.lab, group));
}

void IsoPage::saveEntry()
{
    const QString component = m_component->text().trimmed();
    store::Dialogs& d = session().dialogs;
    // Both a sample and a component are needed before anything is read from the grid.
    if (sample().isEmpty() || component.isEmpty()) {
        d.message(QString::fromUtf8(text::SampleAndComponentNeeded));
        return;
    }
    std::vector<ItemMeasurements> items;
    // Blank cells are skipped and rows with no value dropped; the first cell that is not a number
    // stops the save, so nothing is written.
    for (int r = 0; r < m_entry->rowCount(); ++r) {
        ItemMeasurements item;
        for (int c = 0; c < 2; ++c) {
            const QTableWidgetItem* cell = m_entry->item(r, c);
            const QString typed = cell ? cell->text().trimmed() : QString();
            if (typed.isEmpty())
                continue;
            bool ok = false;
            // A decimal comma is accepted, e.g. "12,5" reads as 12.5.
            const double v = QString(typed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (!ok) {
                d.message(QString::fromUtf8(text::NotANumber).arg(r + 1).arg(typed));
                return;
            }
            item.values.push_back(v);
        }
        if (!item.values.empty())
            items.push_back(item);
    }
    guarded(d, [&] {
        saveMeasurements(session(), sample(), component, Study(m_study->currentIndex()), items);
        // The studies grid is refreshed only when the save did not throw.
        showStudies();
    });
}

void IsoPage::importEntry(const QString& path)
{
    std::vector<ItemMeasurements> items;
    QString error;
    // On failure the reader's error text is shown and the grid keeps its contents.
    if (!readMeasurementWorkbook(path, 1, items, &error)) {
        session().dialogs.error(error);
        return;
    }
    m_entry->clearContents();
    // At least 20 rows, and always one spare row after the items.
    m_entry->setRowCount(std::max(int(items.size()) + 1, 20));
    for (int r = 0; r < int(items.size()); ++r)
        for (int c = 0; c < int(items[r].values.size()) && c < 2; ++c)
            m_entry->setItem(r, c, new QTableWidgetItem(num(items[r].values[c], 10)));
}

QString IsoPage::exportScores()
{
    store::Dialogs& d = session().dialogs;
    // The table has columns only after showAssigned has built one, since a built table always
    // holds Kod_lab.
    if (m_scoreTable.columns.isEmpty()) {
        d.message(QString::fromUtf8(text::TableNotBuilt));
        return {};
    }
    QDir().mkpath(m_printFolder);
    QString name = QStringLiteral("%1 %2.xlsx").arg(m_scoreKind->currentText(), sample());
    // Characters not allowed in file names are replaced, e.g. a sample "A/B" gives "A_B".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = QDir(m_printFolder).filePath(name);
    QString error;
    if (!results::exportPivot(m_scoreTable, path, &error)) {
        d.error(QStringLiteral("Nie zapisano pliku %1: %2").arg(path, error));
        return {};
    }
    // The path is returned so that a caller can use the written file.
    if (m_open)
        m_open(path);
    return path;
}

QStringList IsoPage::makeLabReports()
{
    store::Dialogs& d = session().dialogs;
    const QString current = sample();
    // The round is the text before the last dot; a sample "R12.3" gives round "R12", while no dot
    // or a leading dot is refused.
    const qsizetype dot = current.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        d.message(QString::fromUtf8(text::NoRoundChosen));
        return {};
    }
    const std::optional<QString> folder = d.chooseFolder(QString::fromUtf8(text::LabReportFolder), m_printFolder);
    // A cancelled or blank folder choice ends quietly.
    if (!folder || folder->trimmed().isEmpty())
        return {};
    LabReportRequest request;
    request.round = current.left(dot);
    request.folder = folder->trimmed();
    LabReportOutcome out;
    guarded(d, [&] {
        // The wait notice lasts while the reports are written, and the callback reports progress
        // through the dialogs.
        store::WaitNotice wait(d, QString::fromUtf8(text::LabReportsButton));
        out = writeLabReports(session(), request, iso::labReportWriters(), [&d](int done, int total) { d.progress(done, total); });
    });
    if (!out.ok) {
        // A message is shown only when the outcome carries error text.
        if (!out.error.isEmpty())
            d.message(out.error);
        return {};
    }
    // On success the count and folder are reported and the written files returned.
    d.message(QString::fromUtf8(text::LabReportsDone).arg(out.reports).arg(request.folder));
    return out.files;
}

}  // namespace iso
