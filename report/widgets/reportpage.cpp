/*
 * Builds the report page and makes a report from it. The sample and component lists, the
 * laboratory grid, the set, table and chart options and the settings grid are laid out in one
 * column each. A click on "Wykonaj raport" first stores any pending settings edit, then collects a
 * ReportRequest from these widgets. It then runs makeReport on a worker through ui::runOperation.
 * The chart callbacks and the progress updates are passed back to the window thread. The settings
 * data set stays read-only except between "Edycja" and a successful save, and the indicator label
 * follows that state.
 */
#include "report/widgets/reportpage.h"

#include "report/drawing/reportcharts.h"

#include "admin/labs.h"
#include "ui/samplelists.h"
#include "store/dataset.h"
#include "store/sharedops.h"
#include "ui/chartoptionsbox.h"
#include "ui/gridtools.h"
#include "ui/operationrunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace report {

namespace {

constexpr const char* kReportWait = "Proszę czekać, trwa wykonywanie raportu...";

}  // namespace

// The chart lambda reads m_chartOptions when it is called, not when it is made. That pointer is
// only assigned further down in this body. The default output folder is a subfolder of the user's
// documents folder. The default opener hands the file to the desktop's associated application.
ReportPage::ReportPage(store::Session& session, QWidget* parent)
    : ui::Page(session, parent),
      m_lists(ui::SampleLists::shared(session)),
      m_labs(admin::LaboratoryList::shared(session)),
      m_outputFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Veltra")),
      m_open([](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); }),
      m_templateFolders(templateFolders()),
      m_charts(performanceCharts(session, [this] { return m_chartOptions->options(); }))
{
    store::Dialogs& dialogs = session.dialogs;
    auto* page = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;

    // The sample and its components.
    auto* lists = new QVBoxLayout;
    lists->addWidget(new QLabel("Raportowana runda:", this));
    auto* sampleGrid = new QTableView(this);
    sampleGrid->setObjectName("reportSampleGrid");
    m_lists->bindSampleView(sampleGrid);
    sampleGrid->horizontalHeader()->setStretchLastSection(true);
    sampleGrid->setMaximumWidth(180);
    lists->addWidget(sampleGrid, 2);
    // The report starts from the selected sample row (request.current below), so the first sample
    // of the round has to be the selected one.
    auto* hint = new QLabel("Ustaw się na pierwszej próbie z danej rundy.", this);
    hint->setObjectName("firstSampleHint");
    hint->setWordWrap(true);
    hint->setMaximumWidth(180);
    lists->addWidget(hint);
    auto* componentGrid = new QTableView(this);
    componentGrid->setObjectName("reportComponentGrid");
    m_lists->bindComponentView(componentGrid);
    componentGrid->horizontalHeader()->setStretchLastSection(true);
    componentGrid->setMaximumWidth(180);
    lists->addWidget(componentGrid, 3);
    columns->addLayout(lists);

    // The laboratories of the year, for reference.
    m_labGrid = new QTableView(this);
    m_labGrid->setObjectName("reportLabsGrid");
    m_labGrid->setModel(&m_labs->model());
    m_labGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_labGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_labGrid->verticalHeader()->hide();
    // Runs now and again after every reset of the shared model, so the choice of columns and their
    // widths is kept after each reload.
    auto showLabColumns = [this] {
        ui::showOnlyFields(m_labGrid, m_labs->model(), {"Nr", "Kod_lab", "Laboratorium"});
        ui::giveNamesRoom(m_labGrid, m_labs->model());
    };
    connect(&m_labs->model(), &QAbstractItemModel::modelReset, this, showLabColumns);
    showLabColumns();
    columns->addWidget(m_labGrid, 2);

    // What the report holds, and the settings.
    auto* right = new QVBoxLayout;
    auto* setRow = new QHBoxLayout;
    // setSize() reads this box together with m_setCount. While the box is unticked the count is
    // ignored.
    m_set = new QCheckBox("Kpl prób w serii:", this);
    m_set->setObjectName("setBox");
    setRow->addWidget(m_set);
    m_setCount = new QComboBox(this);
    m_setCount->setObjectName("setCountBox");
    m_setCount->addItems({"1", "2", "3"});
    m_setCount->setCurrentText("2");
    setRow->addWidget(m_setCount);
    setRow->addWidget(new QLabel("ilośc prób w serii", this));
    setRow->addStretch();
    right->addLayout(setRow);
    m_tables = new QCheckBox("Tabele", this);
    m_tables->setObjectName("tablesBox");
    m_tables->setChecked(true);
    right->addWidget(m_tables);
    m_chartsBox = new QCheckBox("Wykresy", this);
    m_chartsBox->setObjectName("chartsBox");
    m_chartsBox->setChecked(true);
    right->addWidget(m_chartsBox);
    // The charts of the report are drawn as the charts page draws them.
    m_chartOptions = new ui::ChartOptionsBox(this);
    // The chart options can only be changed while "Wykresy" is ticked, and the connection keeps
    // the two in step.
    m_chartOptions->setEnabled(m_chartsBox->isChecked());
    connect(m_chartsBox, &QCheckBox::toggled, m_chartOptions, &QWidget::setEnabled);
    right->addWidget(m_chartOptions);
    auto* run = new QHBoxLayout;
    connect(ui::addButton(run, this, "Wykonaj raport", "makeReportButton"), &QPushButton::clicked, this,
            &ReportPage::makeReportClicked);
    run->addStretch();
    right->addLayout(run);
    right->addSpacing(16);

    auto* settingsButtons = new QHBoxLayout;
    connect(ui::addButton(settingsButtons, this, "Ustawienia", "settingsButton"), &QPushButton::clicked, this,
            &ReportPage::loadSettings);
    connect(ui::addButton(settingsButtons, this, "Edycja", "settingsEditButton"), &QPushButton::clicked, this,
            &ReportPage::editSettings);
    connect(ui::addButton(settingsButtons, this, "Zapisz", "settingsSaveButton"), &QPushButton::clicked, this,
            &ReportPage::saveSettings);
    m_indicator = ui::makeIndicator(this, "settingsIndicator");
    settingsButtons->addWidget(m_indicator);
    settingsButtons->addStretch();
    right->addLayout(settingsButtons);
    // The settings stay closed until "Ustawienia", and read-only until "Edycja".
    m_settings = new store::DataSet(session.db, this);
    m_settings->setReadOnly(true);
    m_settingsGrid = new QTableView(this);
    m_settingsGrid->setObjectName("settingsGrid");
    m_settingsGrid->setModel(m_settings);
    ui::bindGrid(m_settingsGrid, *m_settings, dialogs);
    right->addWidget(m_settingsGrid, 1);
    columns->addLayout(right, 2);
    page->addLayout(columns, 1);

    // Reset to zero at the start of each report and driven by makeReport's progress callback.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("reportProgress");
    m_progress->setValue(0);
    page->addWidget(m_progress);
}

ReportPage::~ReportPage() = default;

void ReportPage::reloadLists()
{
    // The laboratory list is shared with the pages that reload it; it is
    // read here only when none has yet.
    if (!m_labs->model().isOpen())
        store::guarded(session().dialogs, store::OnError::ServerText, [&] { m_labs->reload(); });
}

// The assessment flag is not used: any change of year only reloads the lists.
void ReportPage::yearChanged(bool)
{
    reloadLists();
}

// Passes on saveSettings' answer: false when the database refused a pending settings edit.
bool ReportPage::leave()
{
    return saveSettings();
}

// Ticked with "3" chosen gives 3. Unticked gives 1 whatever the combo box shows. A text that is
// not a number would give 0 through toInt.
int ReportPage::setSize() const
{
    return m_set->isChecked() ? m_setCount->currentText().toInt() : 1;
}

// Replaces both defaults. An empty function makes makeReportClicked write the document without
// opening it.
void ReportPage::setOutputTarget(const QString& folder, std::function<void(const QString&)> open)
{
    m_outputFolder = folder;
    m_open = std::move(open);
}

void ReportPage::loadSettings()
{
    // A change being typed is saved first; a refused one stays on screen.
    if (!saveSettings())
        return;
    // Reopens the table and makes its last row current, so the last row is the one "Edycja"
    // changes. On failure the error is shown through the session's dialogs.
    store::guarded(session().dialogs, store::OnError::ServerText, [&] {
        m_settings->open("TQ_Ustawienia", settingsSql());
        if (!m_settings->isEmpty())
            m_settings->setCurrent(m_settings->size() - 1);
    });
}

// When the settings are not yet open, they are loaded first. If they are still closed after that
// (the load failed, or a pending save was refused), nothing is unlocked.
void ReportPage::editSettings()
{
    if (!m_settings->isOpen())
        loadSettings();
    if (!m_settings->isOpen())
        return;
    // Unlocked before append or edit. The indicator then shows that an edit is pending until
    // saveSettings locks the set again.
    m_settings->setReadOnly(false);
    // With no row yet, "Edycja" starts the first one.
    if (m_settings->isEmpty())
        m_settings->append();
    else
        m_settings->edit();
    ui::setIndicator(m_indicator, true);
}

bool ReportPage::saveSettings()
{
    // Nothing to post: the set is closed or only browsing. After "Edycja" without a change the set
    // is still unlocked, so it is locked again and the indicator cleared.
    if (!m_settings->isOpen() || m_settings->state() == store::DataSet::State::Browse) {
        if (m_settings->isOpen() && !m_settings->readOnly()) {
            m_settings->setReadOnly(true);
            ui::setIndicator(m_indicator, false);
        }
        return true;
    }
    // A refused post is reported by postOrReport. The set stays unlocked and in edit, so the typed
    // values remain on screen.
    if (!m_settings->postOrReport(session().dialogs))
        return false;
    m_settings->setReadOnly(true);
    ui::setIndicator(m_indicator, false);
    return true;
}

namespace {

// The charts of the window's connection, asked for from a worker.
ReportCharts chartsOnWindow(const ReportCharts& charts)
{
    // Without charts the value is returned unchanged, and the worker sees that none are available.
    if (!charts.available())
        return charts;
    ReportCharts r;
    // Each wrapper holds its own copy of the window's callbacks. The result is read right after
    // onWindowThread returns, so that call has to wait until the window thread has run the
    // callback.
    r.laboratories = [charts](const QString& sample, const calc::Component& c) {
        int n = 0;
        ui::onWindowThread([&] { n = charts.laboratories(sample, c); });
        return n;
    };
    r.png = [charts](const QString& sample, const calc::Component& c) {
        QByteArray png;
        ui::onWindowThread([&] { png = charts.png(sample, c); });
        return png;
    };
    return r;
}

}  // namespace

QString ReportPage::makeReportClicked()
{
    store::Dialogs& d = session().dialogs;
    // The report reads the settings as stored: what is typed is saved first.
    loadSettings();
    if (m_settings->isOpen() && m_settings->state() != store::DataSet::State::Browse)
        return {};

    ReportRequest request;
    // Every sample text of the list is passed in list order. request.current is the selected row's
    // index into that list.
    for (int row = 0; row < m_lists->samples()->rowCount(); ++row)
        request.sampleList << m_lists->samples()->item(row)->text();
    request.current = m_lists->sampleRow();
    request.setSize = setSize();
    request.tables = m_tables->isChecked();
    request.charts = m_chartsBox->isChecked();
    request.outputFolder = m_outputFolder;
    request.templatePath = findTemplate(m_templateFolders);

    ReportOutcome outcome;
    m_progress->setValue(0);
    bool read = false;
    // The report is made on a worker; the charts are read and drawn by the
    // window (drawing belongs to its thread), and "Anuluj" stops the report
    // at its next table or chart, before the document is written.
    const ReportCharts charts = chartsOnWindow(m_charts);
    // read and outcome are captured by reference and read after this call, so runOperation has to
    // return only once the worker has finished.
    ui::runOperation(session(), [&](store::Session& s) {
        store::WaitNotice wait(s.dialogs, QString::fromUtf8(kReportWait));
        read = store::guarded(s.dialogs, store::OnError::ServerText, [&] {
            // Each step updates the bar on the window thread and also reports to the worker's
            // dialogs. For example, done 3 of total 8 gives range 0–8 and value 3. A total of 0
            // gives range 0–1 with value 1, which is a full bar.
            outcome = makeReport(s, request, charts, [&](int done, int total) {
                ui::onWindowThread([&] {
                    m_progress->setRange(0, std::max(1, total));
                    m_progress->setValue(total == 0 ? 1 : done);
                });
                s.dialogs.progress(done, total);
            });
        });
    });
    // False means store::guarded failed and has already shown the server's error.
    if (!read)
        return {};
    // The report ran but gave no document: its own error text is shown.
    if (!outcome.ok) {
        d.error(outcome.error);
        return {};
    }
    // The document is opened before the completion message appears, and its path is returned to
    // the caller.
    if (m_open)
        m_open(outcome.document);
    d.message(QString::fromUtf8(DoneMessage));
    return outcome.document;
}

}  // namespace report
