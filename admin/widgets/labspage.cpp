/*
 * Builds the page that shows the session's shared laboratory list beside the operators of its
 * current laboratory, lets both be edited, and lets a new year's list be generated. The current
 * row of the laboratory list drives the rest: its row changes, value changes and resets call
 * showCurrentLaboratory. That method refills the detail fields and reloads the operators whenever
 * the shown code changes. Two flags record edit mode. m_labEditing gates writes from the detail
 * fields into the model. m_operatorsEditing stops the operator filter and sort from reloading over
 * an open edit. The target-year selector starts empty; picking a year enables its two buttons and
 * lists that year's laboratories in the shared list.
 */
#include "admin/widgets/labspage.h"

#include "admin/operations.h"
#include "ui/frozentableview.h"
#include "ui/operationrunner.h"
#include "store/dataset.h"
#include "store/dberrors.h"
#include "store/sharedops.h"

#include <algorithm>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace admin {




LabsPage::LabsPage(store::Session& session, QWidget* parent)
    : ui::Page(session, parent), m_labs(LaboratoryList::shared(session))
{
    store::Dialogs& dialogs = session.dialogs;
    store::DataSet& labs = m_labs->model();
    // The operators set is a child of the page, so Qt deletes it with the page.
    m_operators = new store::DataSet(session.db, this);
    auto* page = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    page->addLayout(left, 3);
    page->addLayout(right, 2);

    // Laboratory details, bound to the current row of the list.
    auto* details = new QGroupBox(this);
    auto* form = new QFormLayout(details);
    // Each pair is a TQ_Laboratoria column and its caption. The column name also looks up the
    // column's width and type, names the editor field_<column>, and reads and writes the model.
    const QList<QPair<QString, QString>> fields = {
        {"Kod_lab", "Kod laborat.:"}, {"Laboratorium", "Laboratorium"}, {"Kierownik", "Kierownik"},
        {"Miejscowosc", "Miejscowość"}, {"Ulica", "Ulica"},             {"Telefon", "Telefon"},
        {"Email", "Email"},             {"Nr", "Nr"}};
    for (const auto& [field, caption] : fields) {
        auto* edit = new QLineEdit(details);
        edit->setObjectName("field_" + field);
        edit->setReadOnly(true);
        // The field stops where its column does.
        if (const store::Column* c = store::findTable("TQ_Laboratoria")->column(field)) {
            if (c->type == store::ColumnType::Varchar)
                edit->setMaxLength(c->width);
            else
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(R"(-?\d{0,9})"), edit));
        }
        form->addRow(caption, edit);
        m_fields << qMakePair(field, edit);
        // textEdited fires only for typing, not for setText, so refilling the fields from the
        // model never writes back into it.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            // Outside edit mode the fields are read-only; this check also ignores any edit that
            // still arrives here.
            if (!m_labEditing)
                return;
            const store::CheckedValue checked =
                store::checkValue(*store::findTable("TQ_Laboratoria")->column(field), text);
            // A NotNull error alone is let through, so a field can be cleared while typing. Any
            // other error is shown, and the field is refilled from the model, which drops the
            // typed text.
            if (!checked.error.isEmpty() && checked.kind != store::DbErrorKind::NotNull) {
                this->session().dialogs.message(checked.error);
                showCurrentLaboratory();
                return;
            }
            m_labs->model().setValue(field, checked.value);
            // A new code differs from m_shownCode, so refilling the fields also reloads the
            // operators for it.
            if (field == "Kod_lab")
                showCurrentLaboratory();
        });
    }
    left->addWidget(details);

    // Laboratory list.
    auto* listBox = new QGroupBox(this);
    auto* listLayout = new QVBoxLayout(listBox);
    auto* buttons = new QHBoxLayout;
    connect(ui::addButton(buttons, listBox, "Lista", "labsListButton"), &QPushButton::clicked, this,
            &LabsPage::reloadLaboratories);
    connect(ui::addButton(buttons, listBox, "Edycja", "labsEditButton"), &QPushButton::clicked, this,
            &LabsPage::editLaboratories);
    connect(ui::addButton(buttons, listBox, "Zapisz", "labsSaveButton"), &QPushButton::clicked, this,
            &LabsPage::saveLaboratory);
    m_labIndicator = ui::makeIndicator(listBox, "labsIndicator");
    buttons->addWidget(m_labIndicator);
    buttons->addStretch();
    auto* sortBox = new QGroupBox("Sort ", listBox);
    auto* sortLayout = new QHBoxLayout(sortBox);
    m_sortByCode = new QRadioButton("Kod lab.", sortBox);
    m_sortByCode->setObjectName("sortByCode");
    m_sortByNr = new QRadioButton("Nr", sortBox);
    m_sortByNr->setObjectName("sortByNr");
    // Nr is the starting order. Clicking either radio button reloads the list in its order.
    m_sortByNr->setChecked(true);
    sortLayout->addWidget(m_sortByCode);
    sortLayout->addWidget(m_sortByNr);
    buttons->addWidget(sortBox);
    listLayout->addLayout(buttons);
    // New year: the laboratories of the year selector's year copied into
    // the target year.
    auto* newYear = new QHBoxLayout;
    m_targetYear = new QComboBox(listBox);
    m_targetYear->setObjectName("targetYear");
    // A list unreadable here still offers the years up to next year.
    store::HeldYears held;
    // If the read fails, held stays as declared and targetYears starts from EarliestTargetYear.
    store::guarded(session.dialogs, store::OnError::Ignore, [&] { held = store::heldYears(session.db); });
    m_targetYear->addItems(admin::targetYears(QDate::currentDate(), held));
    // With no year chosen, both new-year buttons stay disabled until the user picks one. Index -1
    // also makes currentText empty, which showNewYearList and generateNewYear check.
    m_targetYear->setCurrentIndex(-1);
    m_targetYear->installEventFilter(this);  // picked from the list only
    newYear->addWidget(m_targetYear);
    m_newListButton = ui::addButton(newYear, listBox, "Lista nowa", "newYearListButton");
    m_newListButton->setEnabled(false);
    connect(m_newListButton, &QPushButton::clicked, this, &LabsPage::showNewYearList);
    m_generateButton = ui::addButton(newYear, listBox, "Generuj nowy rok", "generateNewYearButton");
    m_generateButton->setEnabled(false);
    connect(m_generateButton, &QPushButton::clicked, this, &LabsPage::generateNewYear);
    newYear->addStretch();
    listLayout->addLayout(newYear);
    // Any choice of a year lists that year's laboratories at once; index -1 only disables the
    // buttons.
    connect(m_targetYear, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_newListButton->setEnabled(index >= 0);
        m_generateButton->setEnabled(index >= 0);
        if (index >= 0)
            showNewYearList();
    });
    m_labGrid = new QTableView(listBox);
    m_labGrid->setObjectName("labsGrid");
    m_labGrid->setModel(&labs);
    listLayout->addWidget(m_labGrid);
    // The navigator is shown only in edit mode, by setLabEditing.
    m_labNavigator = ui::makeNavigator(listBox, "labsNavigator", labs, dialogs);
    m_labNavigator->hide();
    listLayout->addWidget(m_labNavigator);
    left->addWidget(listBox, 1);
    // This slot stays empty until setPilotGroup puts the pilot group in it.
    m_pilotSlot = new QVBoxLayout;
    left->addLayout(m_pilotSlot);

    // Operators.
    auto* opsBox = new QGroupBox(this);
    auto* opsLayout = new QVBoxLayout(opsBox);
    auto* opsButtons = new QHBoxLayout;
    connect(ui::addButton(opsButtons, opsBox, "Lista", "operatorsListButton"), &QPushButton::clicked, this,
            &LabsPage::reloadOperators);
    m_operatorsEditButton = ui::addButton(opsButtons, opsBox, "Edycja", "operatorsEditButton");
    connect(m_operatorsEditButton, &QPushButton::clicked, this, &LabsPage::editOperators);
    m_operatorsSaveButton = ui::addButton(opsButtons, opsBox, "Zapisz", "operatorsSaveButton");
    connect(m_operatorsSaveButton, &QPushButton::clicked, this, &LabsPage::saveOperator);
    m_addOperatorButton = ui::addButton(opsButtons, opsBox, "Dodaj operatora", "addOperatorButton");
    connect(m_addOperatorButton, &QPushButton::clicked, this, &LabsPage::addOperatorClicked);
    opsLayout->addLayout(opsButtons);
    auto* opsOptions = new QHBoxLayout;
    m_operatorIndicator = ui::makeIndicator(opsBox, "operatorsIndicator");
    opsOptions->addWidget(m_operatorIndicator);
    opsOptions->addWidget(new QLabel(QString::fromUtf8(BlockedLegend), opsBox));
    m_allOperators = new QCheckBox("wszyscy", opsBox);
    m_allOperators->setObjectName("allOperatorsBox");
    opsOptions->addWidget(m_allOperators);
    opsOptions->addWidget(new QLabel("Sort.:", opsBox));
    m_operatorSort = new QComboBox(opsBox);
    m_operatorSort->setObjectName("operatorsSortBox");
    m_operatorSort->addItems(operatorSortOrders());
    opsOptions->addWidget(m_operatorSort);
    opsOptions->addStretch();
    opsLayout->addLayout(opsOptions);
    m_operatorGrid = new FrozenTableView(opsBox);
    m_operatorGrid->setObjectName("operatorsGrid");
    m_operatorGrid->setModel(m_operators);
    opsLayout->addWidget(m_operatorGrid, 1);
    m_operatorNavigator = ui::makeNavigator(opsBox, "operatorsNavigator", *m_operators, dialogs);
    m_operatorNavigator->hide();
    opsLayout->addWidget(m_operatorNavigator);
    right->addWidget(opsBox, 1);

    // Both sets start read-only. The edit methods lift this, and setLabEditing(false) and the
    // operator reloads restore it.
    labs.setReadOnly(true);
    m_operators->setReadOnly(true);
    guardOperatorsList(session, *m_operators);
    ui::bindGrid(m_labGrid, labs, dialogs);
    ui::bindGrid(m_operatorGrid, *m_operators, dialogs);
    // Moving the current row, editing a value or reloading the set each refreshes the detail
    // fields and, through them, the operators.
    connect(&labs, &store::DataSet::currentChanged, this, &LabsPage::showCurrentLaboratory);
    connect(&labs, &QAbstractItemModel::dataChanged, this, &LabsPage::showCurrentLaboratory);
    connect(&labs, &QAbstractItemModel::modelReset, this, [this] {
        // Only these four columns stay visible in the grid; the other columns are read through the
        // detail fields.
        ui::showOnlyFields(m_labGrid, m_labs->model(), {"Nr", "Kod_lab", "Laboratorium", "Rok"});
        showCurrentLaboratory();
    });
    connect(m_operators, &QAbstractItemModel::modelReset, this, [this] {
        // Short columns as wide as their texts, so that Status is in sight;
        // every new list starts at its first column, names not half hidden.
        m_operatorGrid->resizeColumnsToContents();
        ui::giveNamesRoom(m_operatorGrid, *m_operators);
        m_operatorGrid->horizontalScrollBar()->setValue(0);
    });
    connect(m_sortByCode, &QRadioButton::clicked, this, &LabsPage::reloadLaboratories);
    connect(m_sortByNr, &QRadioButton::clicked, this, &LabsPage::reloadLaboratories);
    // A filter or sort change reloads the list, except in edit mode. There, reloadOperators would
    // end the edit by reopening the set with the list query.
    connect(m_allOperators, &QCheckBox::toggled, this, [this] {
        if (!m_operatorsEditing)
            reloadOperators();
    });
    connect(m_operatorSort, &QComboBox::currentTextChanged, this, [this] {
        if (!m_operatorsEditing)
            reloadOperators();
    });
}

LabsPage::~LabsPage() = default;

bool LabsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Every typed key is discarded: a year is only picked from the list.
    if (watched == m_targetYear && event->type() == QEvent::KeyPress)
        return true;
    return ui::Page::eventFilter(watched, event);
}

// Reloads the shared list for the chosen year, in the order of the radio buttons. With no year
// chosen it does nothing. laboratoriesChanged is emitted only when the read succeeds.
void LabsPage::showNewYearList()
{
    const QString year = m_targetYear->currentText();
    if (year.isEmpty())
        return;
    // The sort is set before the read, so the reload uses the page's current order.
    m_labs->setSort(m_sortByCode->isChecked() ? LabSort::ByCode : LabSort::ByNr);
    // The shared list: every page showing it sees the target year's rows
    // until the next "Lista" or year change.
    if (store::guarded(session().dialogs, store::OnError::ServerText, [&] { m_labs->reloadForYear(year); }))
        emit laboratoriesChanged();
}

void LabsPage::generateNewYear()
{
    // The target year's list is shown first, so the grid holds its rows when the generation's
    // questions come up. outcome stays Failed unless the operation sets it.
    const QString year = m_targetYear->currentText();
    if (!year.isEmpty())
        showNewYearList();
    admin::NewYearOutcome outcome = admin::NewYearOutcome::Failed;
    ui::runOperation(session(), [&](store::Session& s) { outcome = admin::generateNewYear(s, year).outcome; });
    // Only a generation that added rows relists the target year. Every other outcome leaves the
    // grid as it was.
    if (outcome == admin::NewYearOutcome::Generated)
        showNewYearList();
}

void LabsPage::setPilotGroup(QWidget* group)
{
    m_pilotSlot->addWidget(group);
}

void LabsPage::applyPermissions()
{
    // Only the operator buttons follow this permission; the laboratory buttons are not touched
    // here.
    const bool editing = session().login.permissions().operatorEditingEnabled;
    m_operatorsEditButton->setEnabled(editing);
    m_operatorsSaveButton->setEnabled(editing);
    m_addOperatorButton->setEnabled(editing);
}

void LabsPage::reloadLists()
{
    reloadLaboratories();
}

// The flag is not used: any year change reloads the laboratories, replacing a list shown for a
// target year.
void LabsPage::yearChanged(bool)
{
    reloadLaboratories();
}

void LabsPage::reloadLaboratories()
{
    // The sort is taken from the radio buttons before every reload.
    m_labs->setSort(m_sortByCode->isChecked() ? LabSort::ByCode : LabSort::ByNr);
    if (store::guarded(session().dialogs, store::OnError::ServerText, [&] { m_labs->reload(); }))
        emit laboratoriesChanged();
}

void LabsPage::editLaboratories()
{
    // The warning comes first; then the current row enters edit mode and the fields are unlocked.
    session().dialogs.message(QString::fromUtf8(EditWarning));
    m_labs->model().edit();
    setLabEditing(true);
}

void LabsPage::saveLaboratory()
{
    // A refusal is shown and the row stays in edit mode with what was typed.
    if (!m_labs->model().postOrReport(session().dialogs))
        return;
    // Edit mode ends only after a successful post, and the other pages are told that the list
    // changed.
    setLabEditing(false);
    emit laboratoriesChanged();
}

void LabsPage::setLabEditing(bool editing)
{
    // The set's read-only flag and each field's read-only flag follow the same state as
    // m_labEditing.
    m_labEditing = editing;
    ui::setIndicator(m_labIndicator, editing);
    m_labNavigator->setVisible(editing);
    m_labs->model().setReadOnly(!editing);
    for (const auto& f : m_fields)
        f.second->setReadOnly(!editing);
}

void LabsPage::showCurrentLaboratory()
{
    const store::DataSet& labs = m_labs->model();
    for (const auto& [field, edit] : m_fields) {
        const QString text = labs.value(field).toString();
        // Only changed texts are set. This runs again on each dataChanged that typing causes, and
        // setText would move the cursor to the end of the field being typed in.
        if (edit->text() != text)
            edit->setText(text);
    }
    // Every change of the code shown reloads the operators list.
    const QString code = labs.value("Kod_lab").toString();
    // The isOpen check also covers the first call, when m_shownCode is empty and the operators set
    // has never been opened.
    if (code != m_shownCode || !m_operators->isOpen()) {
        m_shownCode = code;
        reloadOperators();
    }
}

void LabsPage::reloadOperators()
{
    // Reloading always leaves operator edit mode first, so the list query opens a read-only set.
    setOperatorsEditing(false);
    QVariantList params;
    const QString sql = operatorsListSql(m_labs->currentCode(), m_allOperators->isChecked(),
                                         m_operatorSort->currentText(), params);
    // Without SQL, the grid is emptied by closing the set rather than left with the previous rows.
    if (sql.isEmpty()) {
        m_operators->close();
        return;
    }
    // A failed read is reported with the server text. params carries the values that the SQL
    // binds.
    store::guarded(session().dialogs, store::OnError::ServerText,
                   [&] { m_operators->open("TQ_Personel", sql, params); });
}

void LabsPage::editOperators()
{
    session().dialogs.message(QString::fromUtf8(EditWarning));
    openOperatorsForEditing();
}

void LabsPage::openOperatorsForEditing()
{
    // With no current laboratory there is nothing to edit, and nothing changes.
    const QString code = m_labs->currentCode();
    if (code.isEmpty())
        return;
    QVariantList params;
    const QString sql = operatorsEditSql(code, params);
    // If the edit query fails, edit mode is not entered and the indicator stays as it was.
    if (!store::guarded(session().dialogs, store::OnError::ServerText,
                        [&] { m_operators->open("TQ_Personel", sql, params); }))
        return;
    m_operators->edit();
    setOperatorsEditing(true);
    ui::setIndicator(m_operatorIndicator, true);
}

void LabsPage::saveOperator()
{
    // A refused post is shown, and the set stays in edit mode.
    if (!m_operators->postOrReport(session().dialogs))
        return;
    ui::setIndicator(m_operatorIndicator, false);
    // The reload leaves edit mode and shows the list again, including the saved row.
    reloadOperators();
}

void LabsPage::addOperatorClicked()
{
    // Any other outcome leaves the operators list as it was.
    const AddOperatorOutcome outcome = addOperator(session(), m_labs->currentCode());
    // Past the questions the list is left open for editing.
    if (outcome == AddOperatorOutcome::Added || outcome == AddOperatorOutcome::Failed)
        openOperatorsForEditing();
}

void LabsPage::setOperatorsEditing(bool editing)
{
    // m_operatorsEditing stops the all-operators box and the sort selector from reloading over an
    // open edit.
    m_operatorsEditing = editing;
    m_operatorNavigator->setVisible(editing);
    m_operators->setReadOnly(!editing);
}

}  // namespace admin
