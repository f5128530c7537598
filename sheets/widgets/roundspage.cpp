/*
 * Lists the year's rounds, with a colour per status, beside the shared laboratory list, and runs
 * the round operations on the selected round: adding, editing its deadline, generating or deleting
 * sheets, and transferring to calculations. The rounds grid reads m_rounds, which reloadRounds
 * opens from roundsListSql. The selected row feeds the deadline field through showCurrentRound,
 * and the deadline field writes back only while in edit mode. Generation, deletion and transfer
 * each go through currentRoundCode first, so any pending edit is saved before they run; if the
 * save is refused, they do nothing. The transfer runs through ui::runOperation, using a session
 * whose dialogs also drive the page's progress bar.
 */
#include "sheets/widgets/roundspage.h"

#include "admin/widgets/labspage.h"
#include "calc/transfer.h"
#include "sheets/generation.h"
#include "sheets/rounds.h"
#include "sheets/sheettypes.h"
#include "store/dataset.h"
#include "store/sharedops.h"
#include "ui/datefield.h"
#include "ui/operationrunner.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace sheets {

namespace {

// A small fixed-size label filled with the given colour, used as one legend entry per status; the
// colour text is placed directly into the style sheet.
QLabel* swatch(QWidget* parent, const QString& colour)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(24, 14);
    l->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(colour));
    return l;
}

}  // namespace

RoundsPage::RoundsPage(store::Session& session, QWidget* parent)
    : ui::Page(session, parent), m_labs(admin::LaboratoryList::shared(session))
{
    store::Dialogs& dialogs = session.dialogs;
    m_rounds = new store::DataSet(session.db, this);
    m_rounds->setColumnTitle("Probka", "Runda");
    m_rounds->setReadOnly(true);
    // The Status column accepts only three values: empty, generated and transferred.
    m_rounds->setChoices("Status", {QString(), roundstatus::Generated, roundstatus::Transferred});
    // The background comes from rowColourForStatus, and an empty colour leaves the default
    // background. Every cell is centred. Any other role returns an empty variant, so the data
    // set's own value is used.
    m_rounds->setRoleHook([](const store::DataSet& d, int row, int, int role) -> QVariant {
        if (role == Qt::BackgroundRole) {
            const QString colour = rowColourForStatus(d.value(row, "Status").toString());
            return colour.isEmpty() ? QVariant() : QVariant(QColor(colour));
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    });

    auto* page = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    connect(ui::addButton(top, this, "Lista rund", "listRoundsButton"), &QPushButton::clicked, this,
            &RoundsPage::reloadRounds);
    top->addWidget(new QLabel("Runda:", this));
    m_prefix = new QComboBox(this);
    m_prefix->setObjectName("prefixBox");
    m_prefix->addItems(sheetPrefixes());
    // Index -1 leaves the prefix blank, so the user must pick one before adding a round.
    m_prefix->setCurrentIndex(-1);
    top->addWidget(m_prefix);
    m_yearField = new QLineEdit(session.year, this);
    m_yearField->setObjectName("yearField");
    m_yearField->setReadOnly(true);
    m_yearField->setMaximumWidth(60);
    top->addWidget(m_yearField);
    m_number = new QComboBox(this);
    m_number->setObjectName("numberBox");
    m_number->addItems(roundNumberItems());
    m_number->setCurrentText("1");
    top->addWidget(m_number);
    connect(ui::addButton(top, this, "Dodaj rundę", "addRoundButton"), &QPushButton::clicked, this,
            &RoundsPage::addRoundClicked);
    top->addStretch();
    page->addLayout(top);

    auto* generation = new QHBoxLayout;
    connect(ui::addButton(generation, this, "Generuj arkusze", "generateButton"), &QPushButton::clicked, this,
            &RoundsPage::generateClicked);
    connect(ui::addButton(generation, this, "Usuń arkusze", "deleteButton"), &QPushButton::clicked, this,
            &RoundsPage::deleteClicked);
    m_templateRound = new QCheckBox("kontroluj nr rundy szablonu", this);
    m_templateRound->setObjectName("templateRoundBox");
    m_templateRound->setChecked(true);
    // The box is checked and disabled, so on this page generation always receives
    // checkTemplateRound as true.
    m_templateRound->setEnabled(false);
    generation->addWidget(m_templateRound);
    m_allLabs = new QCheckBox("wszystkie Laboratoria", this);
    m_allLabs->setObjectName("allLabsBox");
    m_allLabs->setChecked(true);
    generation->addWidget(m_allLabs);
    generation->addStretch();
    connect(ui::addButton(generation, this, "Przekazanie do obliczeń", "transferButton"), &QPushButton::clicked,
            this, &RoundsPage::transferClicked);
    m_transferProgress = new QProgressBar(this);
    m_transferProgress->setObjectName("transferProgress");
    m_transferProgress->setValue(0);
    generation->addWidget(m_transferProgress);
    m_transferLabel = new QLabel("Zaczytano pozycji  0:", this);
    m_transferLabel->setObjectName("transferLabel");
    generation->addWidget(m_transferLabel);
    page->addLayout(generation);

    auto* grids = new QHBoxLayout;
    auto* roundsColumn = new QVBoxLayout;
    auto* edit = new QHBoxLayout;
    connect(ui::addButton(edit, this, "Edycja", "roundsEditButton"), &QPushButton::clicked, this,
            &RoundsPage::editRound);
    connect(ui::addButton(edit, this, "Zapisz", "roundsSaveButton"), &QPushButton::clicked, this,
            &RoundsPage::saveRound);
    m_indicator = ui::makeIndicator(this, "roundsIndicator");
    edit->addWidget(m_indicator);
    edit->addSpacing(20);
    edit->addWidget(new QLabel("Termin badań:", this));
    m_deadline = new ui::DateField(this);
    m_deadline->setObjectName("deadlineEdit");
    // The field is wide enough for a date written as 0000-00-00, plus 40 pixels.
    m_deadline->setMinimumWidth(m_deadline->fontMetrics().horizontalAdvance("0000-00-00") + 40);
    m_deadline->setReadOnly(true);
    edit->addWidget(m_deadline);
    edit->addStretch();
    roundsColumn->addLayout(edit);
    m_roundGrid = new QTableView(this);
    m_roundGrid->setObjectName("roundsGrid");
    m_roundGrid->setModel(m_rounds);
    roundsColumn->addWidget(m_roundGrid, 1);
    auto* legend = new QGridLayout;
    legend->addWidget(new QLabel("Statusy:", this), 0, 0);
    const QList<QPair<const char*, const char*>> statuses = {{DeclaredColour, DeclaredLegend},
                                                             {GeneratedColour, GeneratedLegend},
                                                             {TransferredColour, TransferredLegend}};
    int line = 1;
    // Row 0 holds the heading. Each status takes one row, and line++ runs only after the text
    // label, so the swatch and its text share a row.
    for (const auto& [colour, text] : statuses) {
        legend->addWidget(swatch(this, colour), line, 0);
        legend->addWidget(new QLabel(QString::fromUtf8(text), this), line++, 1);
    }
    roundsColumn->addLayout(legend);
    grids->addLayout(roundsColumn, 1);
    m_labGrid = new QTableView(this);
    m_labGrid->setObjectName("labsGrid");
    m_labGrid->setModel(&m_labs->model());
    grids->addWidget(m_labGrid, 1);
    page->addLayout(grids, 1);

    ui::bindGrid(m_roundGrid, *m_rounds, dialogs);
    ui::bindGrid(m_labGrid, m_labs->model(), dialogs);
    // Each model reset re-applies the visible field list, so reopening the list keeps only these
    // four columns visible.
    connect(&m_labs->model(), &QAbstractItemModel::modelReset, this, [this] {
        ui::showOnlyFields(m_labGrid, m_labs->model(), {"Nr", "Kod_lab", "Laboratorium", "Rok"});
    });
    connect(m_rounds, &QAbstractItemModel::modelReset, this, [this] {
        ui::showOnlyFields(m_roundGrid, *m_rounds, {"Probka", "Rok", "Status", "Termin_badan"});
    });
    connect(m_rounds, &store::DataSet::currentChanged, this, &RoundsPage::showCurrentRound);
    // This also follows changes to the current row's values, so the deadline field matches the row
    // after a refresh or an edit.
    connect(m_rounds, &QAbstractItemModel::dataChanged, this, &RoundsPage::showCurrentRound);
    // Changes are written only when the edit is typed by the user, while in edit mode, and with a
    // row selected. m_filling stops showCurrentRound's own setDate from writing back. An invalid
    // date is stored as null; a valid date is stored at midnight, for example 2024-05-10 becomes
    // 2024-05-10 00:00.
    connect(m_deadline, &ui::DateField::dateEdited, this, [this](const QDate& date) {
        if (m_filling || !m_editing || m_rounds->current() < 0)
            return;
        m_rounds->setValue("Termin_badan", date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant());
    });
    // A date the field refuses is reported to the user, and nothing is written.
    connect(m_deadline, &ui::DateField::refused, this, [this](const QString& m) { this->session().dialogs.message(m); });
}

RoundsPage::~RoundsPage() = default;

void RoundsPage::applyPermissions()
{
    m_yearField->setText(session().year);
}

void RoundsPage::reloadLists()
{
    reloadRounds();
    // Failures in both reloads are reported with the server's text. The round list is reloaded
    // before the laboratories.
    store::guarded(session().dialogs, store::OnError::ServerText, [&] { m_labs->reload(); });
}

// Whatever changed, both lists are reloaded for the new year.
void RoundsPage::yearChanged(bool)
{
    m_yearField->setText(session().year);
    reloadLists();
}

void RoundsPage::reloadRounds()
{
    QVariantList params;
    const QString sql = roundsListSql(session(), params);
    store::guarded(session().dialogs, store::OnError::ServerText,
                   [&] { m_rounds->open("TQ_Probki", sql, params); });
}

void RoundsPage::addRoundClicked()
{
    const AddRoundResult r = addRound(session(), m_prefix->currentText(), m_number->currentText());
    // On any outcome other than Added, the list is not reloaded; addRound has already handled that
    // case.
    if (r.outcome != AddRoundOutcome::Added)
        return;
    reloadRounds();
    // The new round becomes the current one, ready for "Generuj arkusze".
    for (int row = 0; row < m_rounds->size(); ++row)
        if (m_rounds->value(row, "Probka").toString() == r.code) {
            m_rounds->setCurrent(row);
            break;
        }
}

void RoundsPage::editRound()
{
    // Without the right to edit rounds, the click does nothing and shows no message.
    if (!canEditRounds(session().login))
        return;
    ui::setIndicator(m_indicator, true);
    m_editing = true;
    // Both the data set and the deadline field become writable together. saveRound sets both back
    // to read-only.
    m_rounds->setReadOnly(false);
    m_rounds->edit();
    m_deadline->setReadOnly(false);
}

void RoundsPage::saveRound()
{
    // A refusal is shown and the row stays in edit mode with what was typed.
    if (!m_rounds->postOrReport(session().dialogs))
        return;
    ui::setIndicator(m_indicator, false);
    m_editing = false;
    m_rounds->setReadOnly(true);
    m_deadline->setReadOnly(true);
    // Other pages are told only after the database has accepted the change.
    emit roundsChanged();
}

QString RoundsPage::currentRoundCode()
{
    // What the round shows is what the operations act on: a change being
    // edited is saved first, and a refused one stops the operation.
    if (!m_rounds->postOrReport(session().dialogs))
        return {};
    return m_rounds->value("Probka").toString();
}

void RoundsPage::generateClicked()
{
    // With no row selected, the operation does not run at all.
    if (m_rounds->current() < 0)
        return;
    GenerationRequest request;
    request.round = currentRoundCode();
    // An empty code means the pending edit was refused, or the row has no code, so nothing is
    // generated.
    if (request.round.isEmpty())
        return;
    request.allLaboratories = m_allLabs->isChecked();
    request.checkTemplateRound = m_templateRound->isChecked();
    request.labCode = m_labs->currentCode();
    request.labName = m_labs->currentName();
    request.order = m_labs->sort();
    const GenerationResult r = generateSheets(session(), request);
    // The laboratory list is reloaded only after a successful generation for all laboratories. The
    // rounds are refreshed whatever the outcome, so the status colours stay up to date.
    if (request.allLaboratories && r.outcome == GenerationOutcome::Generated)
        store::guarded(session().dialogs, store::OnError::ServerText, [&] { m_labs->reload(); });
    store::guarded(session().dialogs, store::OnError::ServerText, [&] { m_rounds->refresh(); });
}

void RoundsPage::deleteClicked()
{
    if (m_rounds->current() < 0)
        return;
    const QString round = currentRoundCode();
    if (round.isEmpty())
        return;
    const DeletionResult r = deleteSheets(session(), round);
    // The list is reloaded after a deletion, and also when the round no longer exists, so the
    // stale row disappears. Any other outcome leaves the list as it is.
    if (r.outcome == DeletionOutcome::Deleted || r.outcome == DeletionOutcome::NoRound)
        reloadRounds();
}

namespace {

// The session's dialogs, with the transfer's progress on the page's bar.
class TransferDialogs : public store::Dialogs {
public:
    // Every call is passed to the inner dialogs. The bar is not owned here and must outlive the
    // transfer.
    TransferDialogs(store::Dialogs& inner, QProgressBar* bar) : m_inner(inner), m_bar(bar) {}
    bool askYesNo(const QString& t, const QString& c) override { return m_inner.askYesNo(t, c); }
    std::optional<QString> askText(const QString& c, const QString& p, const QString& d, bool m) override
    {
        return m_inner.askText(c, p, d, m);
    }
    void message(const QString& t, const QString& c) override { m_inner.message(t, c); }
    void error(const QString& t) override { m_inner.error(t); }
    void showWait(const QString& t) override { m_inner.showWait(t); }
    void closeWait() override { m_inner.closeWait(); }
    // The bar is updated on the window thread because the transfer runs through runOperation. qMax
    // keeps the maximum at 1 or more: with a maximum of 0, Qt would show a busy indicator instead
    // of a bar. After the bar is set, the call still goes on to the inner dialogs.
    void progress(int value, int maximum) override
    {
        ui::onWindowThread([&] {
            m_bar->setMaximum(qMax(maximum, 1));
            m_bar->setValue(value);
        });
        m_inner.progress(value, maximum);
    }

private:
    store::Dialogs& m_inner;
    QProgressBar* m_bar;
};

}  // namespace

void RoundsPage::transferClicked()
{
    if (m_rounds->current() < 0)
        return;
    const QString round = currentRoundCode();
    if (round.isEmpty())
        return;
    calc::TransferResult r;
    // The transfer runs on a copy of the worker session with the same database, year and login,
    // but with the wrapped dialogs. This way the progress reaches both the bar and the worker's
    // own dialogs.
    ui::runOperation(session(), [&](store::Session& worker) {
        TransferDialogs dialogs(worker.dialogs, m_transferProgress);
        store::Session s(worker.db, dialogs, worker.year);
        s.login = worker.login;
        r = calc::transferRound(s, round);
    });
    // The count label, the refresh and the transferred signal all happen only after a successful
    // transfer.
    if (r.outcome != calc::TransferOutcome::Transferred)
        return;
    m_transferLabel->setText(calc::transferCountText(r.rows));
    store::guarded(session().dialogs, store::OnError::ServerText, [&] { m_rounds->refresh(); });
    emit transferred();
}

void RoundsPage::showCurrentRound()
{
    // While the date is being loaded, m_filling is set so that the dateEdited handler ignores it.
    // A null deadline leaves the field empty.
    m_filling = true;
    const QVariant deadline = m_rounds->value("Termin_badan");
    m_deadline->setDate(deadline.isNull() ? QDate() : deadline.toDateTime().date());
    m_filling = false;
}

}  // namespace sheets
