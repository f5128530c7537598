/*
 * Builds the calculations page. The left column holds the sample and component lists, which come
 * from a SampleLists object shared for the session; the right column holds the calculation buttons
 * and a read-only grid of result rows. The shared lists drive the page: a new current component or
 * a switch of test mode reloads the results for the current sample and component. The results come
 * from the table calculationTable picks for the test flag. The calculation, format, delete and
 * copy actions take the current sample and the test flag from the shared lists. They run through
 * runOperation or guarded, so errors reach the session dialogs, and then reload the lists or the
 * results. Editing a result takes two steps: editResult lifts the read-only state and saveResult
 * posts and locks it again.
 */
#include "calc/widgets/calculationspage.h"

#include "calc/calculation.h"
#include "ui/samplelists.h"
#include "iso/evaluation.h"
#include "store/dataset.h"
#include "store/sharedops.h"
#include "ui/gridtools.h"
#include "ui/operationrunner.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace calc {

namespace {

// Id comes last so the grid can show the first 13 fields and leave it hidden. formatCurrentRow
// still reads Id from the current row.
const QStringList kResultFields{"Kod_lab", "Wynik_wej", "Wynik", "Niepewnosc", "Z_score", "Z_score2", "Obliczenia",
                                "Status", "Zn", "Dane", "zeta", "zeta2", "Blok", "Id"};

}  // namespace

CalculationsPage::CalculationsPage(store::Session& session, QWidget* parent)
    : ui::Page(session, parent), m_lists(ui::SampleLists::shared(session))
{
    store::Dialogs& dialogs = session.dialogs;
    m_results = new store::DataSet(session.db, this);
    // Read-only until editResult lifts it; saveResult sets it back.
    m_results->setReadOnly(true);
    m_results->setColumnTitle("zeta", "Zeta");
    m_results->setColumnTitle("zeta2", "Zeta2");
    // Reserved rows maroon on light yellow, blocked rows maroon on light
    // peach (winning), in the first 12 columns.
    m_results->setRoleHook([](const store::DataSet& d, int row, int column, int role) -> QVariant {
        if (column >= 12 || (role != Qt::BackgroundRole && role != Qt::ForegroundRole))
            return {};
        const bool blocked = d.value(row, "Blok").toBool();
        const bool reserved = store::isReservedCode(d.value(row, "Kod_lab").toString());
        if (!blocked && !reserved)
            return {};
        if (role == Qt::ForegroundRole)
            return QColor(128, 0, 0);
        return blocked ? QColor(247, 220, 200) : QColor(255, 255, 170);
    });

    auto* page = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* listRow = new QHBoxLayout;
    connect(ui::addButton(listRow, this, "Lista", "samplesButton"), &QPushButton::clicked, this,
            &CalculationsPage::reloadSamples);
    listRow->addWidget(new QLabel("Sort.", this));
    m_sort = new QComboBox(this);
    m_sort->setObjectName("sortBox");
    m_sort->setEditable(true);
    m_sort->addItems({"Probka", "Data"});
    listRow->addWidget(m_sort);
    left->addLayout(listRow);
    auto* sampleRow = new QHBoxLayout;
    sampleRow->addWidget(new QLabel("Runda:", this));
    m_sampleField = new QLineEdit(this);
    m_sampleField->setObjectName("sampleField");
    m_sampleField->setReadOnly(true);
    sampleRow->addWidget(m_sampleField);
    left->addLayout(sampleRow);
    m_sampleGrid = new QTableView(this);
    m_sampleGrid->setObjectName("sampleGrid");
    m_lists->bindSampleView(m_sampleGrid);
    m_sampleGrid->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(m_sampleGrid, 1);
    auto* componentRow = new QHBoxLayout;
    componentRow->addWidget(new QLabel("Składnik", this));
    m_componentField = new QLineEdit(this);
    m_componentField->setObjectName("componentField");
    m_componentField->setReadOnly(true);
    componentRow->addWidget(m_componentField);
    left->addLayout(componentRow);
    m_componentGrid = new QTableView(this);
    m_componentGrid->setObjectName("componentGrid");
    m_lists->bindComponentView(m_componentGrid);
    m_componentGrid->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(m_componentGrid, 2);
    auto* correction = new QHBoxLayout;
    connect(ui::addButton(correction, this, "Edycja", "correctionButton"), &QPushButton::clicked, this,
            [this] {
                if (!m_lists->currentSample().isEmpty())
                    emit correctionRequested(m_lists->currentSample());
            });
    correction->addStretch();
    left->addLayout(correction);
    page->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* operations = new QHBoxLayout;
    connect(ui::addButton(operations, this, "Obliczenia seria", "seriesButton"), &QPushButton::clicked, this,
            &CalculationsPage::calculateSeries);
    m_rsd2Zero = new QCheckBox("RSD2 = 0", this);
    m_rsd2Zero->setObjectName("rsd2ZeroBox");
    // Two-way binding: ticking the box sets the shared flag, and a change of the flag made
    // elsewhere ticks the box. setChecked with an unchanged value does not emit toggled, so the
    // pair does not loop.
    connect(m_rsd2Zero, &QCheckBox::toggled, m_lists.get(), &ui::SampleLists::setRsd2Zero);
    connect(m_lists.get(), &ui::SampleLists::rsd2ZeroChanged, m_rsd2Zero, &QCheckBox::setChecked);
    operations->addWidget(m_rsd2Zero);
    connect(ui::addButton(operations, this, "Obliczenia pełne", "fullButton"), &QPushButton::clicked, this,
            &CalculationsPage::calculateAll);
    connect(ui::addButton(operations, this, "Formatowanie", "formatButton"), &QPushButton::clicked, this,
            &CalculationsPage::formatAll);
    connect(ui::addButton(operations, this, "Kasowanie rundy", "deleteSampleButton"), &QPushButton::clicked, this,
            &CalculationsPage::deleteSample);
    // The box of the cycles page, shown here too: every button of this page
    // works on the table it chooses.
    m_testMode = new QCheckBox("Test obliczeń", this);
    m_testMode->setObjectName("testModeBox");
    // The initial state is copied from the shared flag, because the connections below only carry
    // later changes.
    m_testMode->setChecked(m_lists->testMode());
    connect(m_testMode, &QCheckBox::toggled, m_lists.get(), &ui::SampleLists::setTestMode);
    connect(m_lists.get(), &ui::SampleLists::testModeChanged, m_testMode, &QCheckBox::setChecked);
    // A switch of test mode reloads the results, since reloadResults reads from the table chosen
    // by that flag.
    connect(m_lists.get(), &ui::SampleLists::testModeChanged, this, [this] { reloadResults(); });
    operations->addWidget(m_testMode);
    QPushButton* trial = ui::addButton(operations, this, TrialCopyCaption, "trialCopyButton");
    trial->setToolTip("Zastępuje wiersze bieżącej próbki w tabeli testowej (TQ_Badania_test) kopią jej wierszy "
                      "z tabeli wyników.");
    connect(trial, &QPushButton::clicked, this, &CalculationsPage::copyToTrial);
    operations->addStretch();
    right->addLayout(operations);

    auto* group = new QGroupBox("Wyniki badań ", this);
    auto* groupLayout = new QVBoxLayout(group);
    auto* resultButtons = new QHBoxLayout;
    connect(ui::addButton(resultButtons, group, "Edycja", "resultEditButton"), &QPushButton::clicked, this,
            &CalculationsPage::editResult);
    connect(ui::addButton(resultButtons, group, "Zapisz", "resultSaveButton"), &QPushButton::clicked, this,
            &CalculationsPage::saveResult);
    connect(ui::addButton(resultButtons, group, "S", "formatRowButton"), &QPushButton::clicked, this,
            &CalculationsPage::formatCurrentRow);
    connect(ui::addButton(resultButtons, group, "Wszystkie", "allResultsButton"), &QPushButton::clicked, this,
            &CalculationsPage::showAllResults);
    resultButtons->addStretch();
    groupLayout->addLayout(resultButtons);
    m_resultGrid = new QTableView(group);
    m_resultGrid->setObjectName("resultGrid");
    m_resultGrid->setModel(m_results);
    ui::bindGrid(m_resultGrid, *m_results, dialogs);
    groupLayout->addWidget(m_resultGrid, 1);
    right->addWidget(group, 1);
    page->addLayout(right, 3);

    connect(m_lists.get(), &ui::SampleLists::currentSampleChanged, this,
            [this] { m_sampleField->setText(m_lists->currentSample()); });
    // A new component updates its field, which is empty when there is none, and reloads the
    // results. A new sample alone only updates its field.
    connect(m_lists.get(), &ui::SampleLists::currentComponentChanged, this, [this] {
        const auto c = m_lists->currentComponent();
        m_componentField->setText(c ? c->skladnik.toString() : QString());
        reloadResults();
    });
}

CalculationsPage::~CalculationsPage() = default;

void CalculationsPage::reloadLists()
{
    reloadSamples();
}

void CalculationsPage::yearChanged(bool)
{
    // The bool argument is not used, so every year change reloads the sample list in the same way.
    reloadSamples();
}

void CalculationsPage::reloadSamples()
{
    QString sort = m_sort->currentText();
    // The box is editable, so typed text arrives as it is. "Runda" in any letter case is taken as
    // the Probka sort, and any other text is passed on unchanged.
    if (sort.compare("runda", Qt::CaseInsensitive) == 0)
        sort = "Probka";
    m_lists->reloadSamples(sort);
}

// With no sample or no component, the result set is closed and the grid is left empty. withSigned
// is true only when called from showAllResults, so any later reload, such as after a component
// change, goes back to the default list.
void CalculationsPage::reloadResults(bool withSigned)
{
    const QString sample = m_lists->currentSample();
    const auto c = m_lists->currentComponent();
    if (sample.isEmpty() || !c) {
        m_results->close();
        return;
    }
    store::guarded(session().dialogs, store::OnError::ServerText, [&] {
        QVariantList params;
        const bool test = m_lists->testMode();
        // resultsListSql fills params with the query's values, and open binds them. The test flag
        // chooses both the table and the SQL.
        m_results->open(calculationTable(test),
                        resultsListSql(sample, *c, withSigned, params, kResultFields.join(", "), test), params);
    });
    ui::showOnlyFields(m_resultGrid, *m_results, kResultFields.mid(0, 13));
    // Results and scores read whole, whatever their number of digits.
    ui::fitColumnsToContents(m_resultGrid, 160);
}

void CalculationsPage::calculateSeries()
{
    const QString sample = m_lists->currentSample();
    if (sample.isEmpty())
        return;
    CalculationSettings settings;
    settings.rsd2Zero = m_lists->rsd2Zero();
    settings.testMode = m_lists->testMode();
    // The evaluation record goes with every series and full calculation.
    ui::runOperation(session(), [&](store::Session& s) { iso::calculateWithRecord(s, settings, sample); });
    // The component row is saved before reloadResults and set again after it, so the selection
    // comes back to the same component.
    const int row = m_lists->componentRow();
    reloadResults();
    m_lists->setComponentRow(row);
}

void CalculationsPage::calculateAll()
{
    CalculationSettings settings;
    settings.rsd2Zero = m_lists->rsd2Zero();
    settings.testMode = m_lists->testMode();
    // Unlike calculateSeries, no sample is passed. Afterwards the sample list is reloaded rather
    // than the results.
    ui::runOperation(session(), [&](store::Session& s) { iso::calculateWithRecord(s, settings); });
    reloadSamples();
}

void CalculationsPage::deleteSample()
{
    const QString sample = m_lists->currentSample();
    if (sample.isEmpty())
        return;
    // Qualified with calc:: because an unqualified deleteSample here would find this member
    // function and call it instead of the free function.
    calc::deleteSample(session(), sample, m_lists->testMode());
    reloadSamples();
}

void CalculationsPage::copyToTrial()
{
    const QString sample = m_lists->currentSample();
    if (sample.isEmpty())
        return;
    int rows = 0;
    // If the copy fails, guarded reports it and the method returns with no message and no reload.
    if (!store::guarded(session().dialogs, store::OnError::ServerText,
                        [&] { rows = copySampleToTrial(session(), sample); }))
        return;
    session().dialogs.message(
        QStringLiteral("Skopiowano do tabeli testowej wierszy próbki %1: %2.").arg(sample).arg(rows),
        QString::fromUtf8(TrialCopyCaption));
    reloadResults();
}

void CalculationsPage::formatAll()
{
    const bool test = m_lists->testMode();
    ui::runOperation(session(), [&](store::Session& s) {
        // The notice is held in the lambda's scope, which covers the formatYear call.
        store::WaitNotice wait(s.dialogs, QString::fromUtf8(CalculationWaitTitle));
        formatYear(s, test);
    });
    reloadResults();
}

void CalculationsPage::formatCurrentRow()
{
    // With no current row there is no Id to format.
    if (m_results->atEnd())
        return;
    const int id = m_results->value("Id").toInt();
    if (store::guarded(session().dialogs, store::OnError::ServerText, [&] { formatRow(session().db, id, m_lists->testMode()); }))
        m_results->reloadRow(m_results->current());
}

void CalculationsPage::showAllResults()
{
    reloadResults(true);
}

void CalculationsPage::editResult()
{
    if (m_results->atEnd())
        return;
    m_results->setReadOnly(false);
    m_results->edit();
}

void CalculationsPage::saveResult()
{
    // Posts only in edit state. If the post fails, the set stays editable so the value can be
    // corrected; in any other state the set is simply locked again.
    if (m_results->state() == store::DataSet::State::Edit && !m_results->postOrReport(session().dialogs))
        return;
    m_results->setReadOnly(true);
}

}  // namespace calc
