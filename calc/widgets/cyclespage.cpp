/*
 * Shows and edits the calculation rows of the sample and component currently chosen in the shared
 * sample lists. Every change of component, test mode or year, and every step, ends in rebuild(),
 * which reopens the read-only dataset with the working-list SQL and the chosen sort. The step and
 * calculation buttons read the value fields into a ValueFields, let the calculation code update
 * it, then write it back into the fields before rebuilding. Correcting or removing a row needs the
 * correction password; a correction keeps the dataset writable, with the indicator lit, until
 * save() posts the row. Printing writes an .xlsx file into the print folder and hands its path to
 * the open callback.
 */
#include "calc/widgets/cyclespage.h"

#include "ui/samplelists.h"
#include "store/dataset.h"
#include "store/dberrors.h"
#include "store/passwords.h"
#include "store/sharedops.h"
#include "ui/gridtools.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSplitter>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace calc {

namespace {

// The columns the working SQL selects, in this order; rebuild() shows only the first 14, so Id is
// read but not displayed.
const QStringList kWorkingFields{"Kod_lab", "Probka", "Skladnik", "Wynik_wej", "Wynik", "Obliczenia", "Status",
                                 "Niepewnosc", "Z_score", "Z_score2", "zeta", "zeta2", "Dane", "Blok", "Id"};

// Value fields: key, caption.
const QList<QPair<QString, QString>> kFieldCaptions{
    {"p", "p ="},       {"xStar", "X* ="},      {"med", "Med. ="},      {"sStar", "S* ="}, {"b", "b -  "},
    {"lower", "X* -  b"}, {"upper", "X* + b"}, {"ux", "Ux ="},        {"sd", "SD ="},    {"krok", "Krok"}};

// Maps a field key to its member of ValueFields, so the fields can be read and written in one
// loop. Any key that is not listed falls through to krok; for example "ux" gives &f.ux.
std::string* fieldOf(ValueFields& f, const QString& key)
{
    if (key == "p") return &f.p;
    if (key == "xStar") return &f.xStar;
    if (key == "med") return &f.med;
    if (key == "sStar") return &f.sStar;
    if (key == "b") return &f.b;
    if (key == "lower") return &f.lower;
    if (key == "upper") return &f.upper;
    if (key == "ux") return &f.ux;
    if (key == "sd") return &f.sd;
    return &f.krok;
}

}  // namespace

// By default prints go to a "Veltra" folder under the user's documents, and a printed file is
// opened with the desktop's associated application.
CyclesPage::CyclesPage(store::Session& session, QWidget* parent)
    : ui::Page(session, parent),
      m_lists(ui::SampleLists::shared(session)),
      m_printFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Veltra")),
      m_open([](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); })
{
    store::Dialogs& dialogs = session.dialogs;
    m_working = new store::DataSet(session.db, this);
    m_working->setReadOnly(true);
    m_working->setColumnTitle("zeta", "Zeta");
    m_working->setColumnTitle("zeta2", "Zeta2");
    // Reserved rows light yellow; a replaced result marks its row's cell in
    // position 7; the z-score and zeta columns on grey.
    m_working->setRoleHook([](const store::DataSet& d, int row, int column, int role) -> QVariant {
        // Only the background is set here, so every other role keeps the dataset's own data.
        if (role != Qt::BackgroundRole)
            return {};
        // The reserved-code check comes first, so a reserved row is yellow in every column,
        // including columns 8 and 10, which would otherwise be grey.
        if (store::isReservedCode(d.value(row, "Kod_lab").toString()))
            return QColor(255, 255, 170);
        if (column == 7 && d.value(row, "Status").toString() == QLatin1String("zm"))
            return QColor(255, 255, 170);
        if (column == 8 || column == 10)
            return QColor(226, 226, 226);
        return {};
    });

    // The lists and the working area share the width through a splitter; the
    // lists keep room for a whole sample code ("GM 2026.1.1").
    auto* page = new QHBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName("cyclesSplitter");
    split->setChildrenCollapsible(false);
    page->addWidget(split);
    auto* leftPane = new QWidget(split);
    auto* left = new QVBoxLayout(leftPane);
    left->setContentsMargins(0, 0, 0, 0);
    auto* sampleGrid = new QTableView(this);
    sampleGrid->setObjectName("cyclesSampleGrid");
    m_lists->bindSampleView(sampleGrid);
    sampleGrid->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(sampleGrid, 1);
    auto* componentGrid = new QTableView(this);
    componentGrid->setObjectName("cyclesComponentGrid");
    m_lists->bindComponentView(componentGrid);
    componentGrid->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(componentGrid, 2);
    // Twice the width of the sample code text, so the code is not cut off when the splitter is
    // dragged.
    leftPane->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("GM 2026.1.1")) * 2);
    split->addWidget(leftPane);

    auto* rightPane = new QWidget(split);
    auto* right = new QVBoxLayout(rightPane);
    right->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Próbka", this));
    m_sampleField = new QLineEdit(this);
    m_sampleField->setObjectName("cyclesSampleField");
    m_sampleField->setReadOnly(true);
    top->addWidget(m_sampleField);
    top->addWidget(new QLabel("Data", this));
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName("cyclesDate");
    m_date->setDisplayFormat("dd.MM.yyyy");
    top->addWidget(m_date);
    m_testMode = new QCheckBox("Test obliczeń", this);
    m_testMode->setObjectName("testModeBox");
    m_testMode->setChecked(m_lists->testMode());
    // Test mode is kept in step both ways with the shared lists. setChecked emits toggled only
    // when the state really changes, so this round trip ends after one pass.
    connect(m_testMode, &QCheckBox::toggled, m_lists.get(), &ui::SampleLists::setTestMode);
    connect(m_lists.get(), &ui::SampleLists::testModeChanged, m_testMode, &QCheckBox::setChecked);
    // The test mode chooses the table the list is read from, so the list is rebuilt whenever it
    // changes.
    connect(m_testMode, &QCheckBox::toggled, this, &CyclesPage::rebuild);
    top->addWidget(m_testMode);
    auto* noRounding = new QCheckBox("Bez zaokr.", this);
    noRounding->setObjectName("noRoundingBox");
    noRounding->setChecked(true);
    top->addWidget(noRounding);
    top->addWidget(new QLabel("Sort.", this));
    m_sort = new QComboBox(this);
    m_sort->setObjectName("workingSortBox");
    // Editable, because runStep() can set the text "Obliczenia", which is not one of the items;
    // rebuild() passes the current text on to the SQL.
    m_sort->setEditable(true);
    m_sort->addItems({"Wynik", "Wynik_wej"});
    top->addWidget(m_sort);
    m_rsdLabel = new QLabel("RSD = X", this);
    m_rsdLabel->setObjectName("rsdLabel");
    // The label follows the lists' rsd2Zero flag, whichever page changed it.
    connect(m_lists.get(), &ui::SampleLists::rsd2ZeroChanged, this,
            [this](bool zero) { m_rsdLabel->setText(zero ? "RSD = 0" : "RSD = X"); });
    top->addWidget(m_rsdLabel);
    top->addStretch();
    right->addLayout(top);

    auto* panel = new QGroupBox("Dane: ", this);
    auto* fields = new QGridLayout(panel);
    // Two bands of five fields: the working area fits a 1280-pixel screen.
    int index = 0;
    for (const auto& [key, caption] : kFieldCaptions) {
        // Each band uses two grid rows, captions above and edits below: for index 0–4 the captions
        // go in row 0 and the edits in row 1; for index 5–9 they go in rows 2 and 3. "upper" is
        // index 6, so it sits in row 3, column 1.
        const int band = index / 5 * 2;
        const int column = index % 5;
        ++index;
        fields->addWidget(new QLabel(caption, panel), band, column);
        auto* edit = new QLineEdit(kEmptyField, panel);
        edit->setObjectName(key + "Field");
        edit->setMinimumWidth(90);
        m_edits.insert(key, edit);
        if (key == "upper") {
            auto* withMarker = new QHBoxLayout;
            withMarker->setSpacing(2);
            withMarker->addWidget(edit, 1);
            // A one-character marker beside the "upper" field; fields() reads it as a single
            // Latin-1 byte.
            m_marker = new QLineEdit("m", panel);
            m_marker->setObjectName("markerField");
            m_marker->setMaxLength(1);
            m_marker->setMaximumWidth(24);
            withMarker->addWidget(m_marker);
            fields->addLayout(withMarker, band + 1, column);
        } else {
            fields->addWidget(edit, band + 1, column);
        }
    }
    right->addWidget(panel);

    auto* steps = new QHBoxLayout;
    connect(ui::addButton(steps, this, "Lista", "workingListButton"), &QPushButton::clicked, this, &CyclesPage::rebuild);
    const QList<std::tuple<const char*, const char*, Step>> stepButtons{
        {"Zeruj", "resetButton", Step::Reset},
        {"Obliczenia1", "startButton", Step::StartValues},
        {"Obliczenia2", "scratchButton", Step::CopyToScratch},
        {"Obliczanie3", "winsoriseButton", Step::Winsorise},
        {"Przepisz", "copyBackButton", Step::CopyBack},
        {"1 krok", "oneStepButton", Step::OneStep},
        {"Wyniki", "uncertaintyButton", Step::Uncertainty}};
    for (const auto& [text, name, step] : stepButtons) {
        // A structured binding cannot be captured by a lambda before C++20, so the step is first
        // copied into a local variable.
        const Step s = step;
        connect(ui::addButton(steps, this, text, name), &QPushButton::clicked, this, [this, s] { runStep(s); });
    }
    connect(ui::addButton(steps, this, "Obliczenia", "calculateButton"), &QPushButton::clicked, this,
            &CyclesPage::calculate);
    steps->addStretch();
    right->addLayout(steps);

    auto* edits = new QHBoxLayout;
    connect(ui::addButton(edits, this, "Popraw", "correctButton"), &QPushButton::clicked, this, &CyclesPage::correct);
    connect(ui::addButton(edits, this, "Usuń", "removeButton"), &QPushButton::clicked, this, &CyclesPage::removeRow);
    connect(ui::addButton(edits, this, "Zapisz", "cyclesSaveButton"), &QPushButton::clicked, this, &CyclesPage::save);
    m_indicator = ui::makeIndicator(this, "cyclesIndicator");
    edits->addWidget(m_indicator);
    connect(ui::addButton(edits, this, "Wydruk", "printButton"), &QPushButton::clicked, this, &CyclesPage::print);
    edits->addStretch();
    right->addLayout(edits);

    m_grid = new QTableView(this);
    m_grid->setObjectName("workingGrid");
    m_grid->setModel(m_working);
    m_grid->horizontalHeader()->setStyleSheet("QHeaderView::section { background-color: rgb(200, 249, 248); }");
    ui::bindGrid(m_grid, *m_working, dialogs);
    right->addWidget(m_grid, 1);
    split->addWidget(rightPane);
    // The working area gets four times the extra width that the lists get.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);

    // Choosing another component in the lists rebuilds the working list at once.
    connect(m_lists.get(), &ui::SampleLists::currentComponentChanged, this, &CyclesPage::rebuild);
}

CyclesPage::~CyclesPage() = default;

// The assessment flag is ignored; a change of year always rebuilds the list.
void CyclesPage::yearChanged(bool)
{
    rebuild();
}

void CyclesPage::setPrintTarget(const QString& folder, std::function<void(const QString&)> open)
{
    m_printFolder = folder;
    m_open = std::move(open);
}

bool CyclesPage::testMode() const
{
    return m_testMode->isChecked();
}

// The text of each field is trimmed before it is stored. An empty marker becomes a space, and a
// character outside Latin-1 becomes 0 through QChar::toLatin1.
ValueFields CyclesPage::fields() const
{
    ValueFields f;
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it)
        *fieldOf(f, it.key()) = it.value()->text().trimmed().toStdString();
    const QString marker = m_marker->text();
    f.marker = marker.isEmpty() ? ' ' : marker.at(0).toLatin1();
    return f;
}

void CyclesPage::showFields(const ValueFields& f)
{
    // fieldOf() needs a non-const ValueFields, so it works on a copy.
    ValueFields copy = f;
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it) {
        it.value()->setText(QString::fromStdString(*fieldOf(copy, it.key())));
        // A value longer than its field shows its leading digits.
        it.value()->setCursorPosition(0);
    }
    // A space marker is shown as " ", which fields() reads back as ' '.
    m_marker->setText(QString(QChar::fromLatin1(f.marker)));
}

void CyclesPage::rebuild()
{
    const QString sample = m_lists->currentSample();
    const auto c = m_lists->currentComponent();
    // With no sample or no component, the dataset is closed, so the grid shows nothing instead of
    // rows from the previous choice.
    if (sample.isEmpty() || !c) {
        m_working->close();
        return;
    }
    // workingListSql fills params with the values bound to the statement. If it fails, the error
    // is shown as server text, and the columns are still set up on whatever the dataset holds.
    store::guarded(session().dialogs, store::OnError::ServerText, [&] {
        QVariantList params;
        m_working->open(calculationTable(testMode()),
                        workingListSql(session(), sample, *c, testMode(), m_sort->currentText(), params,
                                       kWorkingFields.join(", ")),
                        params);
    });
    ui::showOnlyFields(m_grid, *m_working, kWorkingFields.mid(0, 14));
    // Results and scores read whole, whatever their number of digits.
    ui::fitColumnsToContents(m_grid, 160);
}

void CyclesPage::runStep(Step step)
{
    const QString sample = m_lists->currentSample();
    const auto c = m_lists->currentComponent();
    if (sample.isEmpty() || !c)
        return;
    // The step gets the fields by reference and may change them.
    ValueFields f = fields();
    // If the step fails, the fields and the list are left as they were.
    if (!store::guarded(session().dialogs, store::OnError::ServerText,
                        [&] { calc::runStep(session(), sample, *c, testMode(), f, step); }))
        return;
    showFields(f);
    // The steps leave the list ordered as they last rebuilt it.
    if (step == Step::Reset || step == Step::Winsorise || step == Step::OneStep)
        m_sort->setEditText("Wynik");
    else if (step == Step::StartValues)
        m_sort->setEditText(f.xStar == kEmptyField ? "Wynik" : "Obliczenia");
    rebuild();
}

void CyclesPage::calculate()
{
    const QString sample = m_lists->currentSample();
    const auto c = m_lists->currentComponent();
    if (sample.isEmpty() || !c)
        return;
    // rsd2Zero comes from the shared lists, while test mode comes from this page's check box.
    CalculationSettings settings;
    settings.rsd2Zero = m_lists->rsd2Zero();
    settings.testMode = testMode();
    ComponentResult r;
    if (!store::guarded(session().dialogs, store::OnError::ServerText,
                        [&] { r = calculateComponent(session(), sample, *c, settings); }))
        return;
    reportCalculation(session().dialogs, sample, *c, r);
    showFields(r.fields);
    // The step count is shown only for a completed calculation; for example, r.steps = 12 puts
    // "12" into "Krok". Otherwise "Krok" keeps the value that r.fields gave it.
    if (r.calculated)
        m_edits.value("krok")->setText(QString::number(r.steps));
    m_sort->setEditText("Wynik");
    rebuild();
}

bool CyclesPage::askPassword()
{
    return store::askBuiltInPassword(session().dialogs, store::BuiltInPassword::Correction, QStringLiteral("Hasło"),
                                     QStringLiteral("Hasło"));
}

void CyclesPage::correct()
{
    // A current row is required; a correction asks for the password each time, before the row is
    // checked.
    if (!askPassword() || m_working->atEnd())
        return;
    // The indicator stays lit, and the dataset stays writable, until save() succeeds.
    ui::setIndicator(m_indicator, true);
    m_working->setReadOnly(false);
    m_working->edit();
}

void CyclesPage::removeRow()
{
    // Like a correction, a removal asks for the password every time, and a failed removal is
    // reported as server text.
    if (!askPassword() || m_working->atEnd())
        return;
    store::guarded(session().dialogs, store::OnError::ServerText, [&] { m_working->remove(); });
}

void CyclesPage::save()
{
    // A refused row stays in edit with what was typed, and the user is told.
    if (m_working->state() == store::DataSet::State::Edit && !m_working->postOrReport(session().dialogs))
        return;
    // Also reached when no row is being edited, so "Zapisz" always ends correction mode.
    ui::setIndicator(m_indicator, false);
    m_working->setReadOnly(true);
}

QString CyclesPage::print()
{
    const QString sample = m_lists->currentSample();
    const auto c = m_lists->currentComponent();
    if (sample.isEmpty() || !c)
        return {};
    // The folder is created on demand.
    QDir().mkpath(m_printFolder);
    QString name = QStringLiteral("Lista robocza %1 %2.xlsx").arg(sample, c->skladnik.toString());
    // Characters that file names cannot contain are replaced: a component "Pb/Cd" of sample "GM
    // 2026.1.1" gives "Lista robocza GM 2026.1.1 Pb_Cd.xlsx".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = QDir(m_printFolder).filePath(name);
    QString error;
    // On failure the message is shown and nothing is opened.
    if (!printWorkingList(session(), sample, *c, testMode(), m_sort->currentText(), path, &error)) {
        session().dialogs.error(error);
        return {};
    }
    // An empty open callback only writes the file.
    if (m_open)
        m_open(path);
    return path;
}

void CyclesPage::startCorrection(const QString& sample)
{
    // The field only displays the sample; rebuild() reads the sample from the shared lists.
    m_sampleField->setText(sample);
    rebuild();
    correct();
}

}  // namespace calc
