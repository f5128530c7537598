/*
 * Runs the registration page for result sheets, with one tab per sheet type showing section 1 of
 * that type. The other sections load alongside into their own data sets, and every post passes
 * through guardWrite. The source, round and laboratory selectors feed selection(). refresh() saves
 * pending entries, reopens every section for that selection, rearranges the grids, rereads whether
 * each sheet may still change, and ends in deadlineCheck(), which enables registration from the
 * active round's deadline. startRegistration() lifts read-only and puts the sections into edit,
 * and save() posts them. updateSheetControls() derives each page's approval, clear and time
 * controls from the shared flags m_registering, m_approvalUnlocked, m_showBlocks, m_activeOpen and
 * m_sheetOpen.
 */
#include "sheets/widgets/registrationpage.h"

#include "iso/labreport.h"
#include "iso/texts.h"
#include "sheets/methodcodes.h"
#include "sheets/printing.h"
#include "sheets/rounds.h"
#include "sheets/sheetops.h"
#include "sheets/sheetpage.h"
#include "sheets/sheettest.h"
#include "sheets/widgets/sheetview.h"
#include "store/dataset.h"
#include "store/dberrors.h"
#include "store/sharedops.h"
#include "ui/frozentableview.h"
#include "ui/gridtools.h"
#include "iso/drawing/labreportwriters.h"

#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sheets {

// Prints go to a subfolder of the user's documents location, and templates come from
// templateFolder(). By default m_open hands a finished file to the desktop's default application.
RegistrationPage::RegistrationPage(store::Session& session, QWidget* parent)
    : ui::Page(session, parent),
      m_printFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Veltra")),
      m_templateFolder(templateFolder()),
      m_open([](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); })
{
    build();
}

RegistrationPage::~RegistrationPage() = default;

void RegistrationPage::build()
{
    store::Session& s = session();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    m_source = new QComboBox(this);
    m_source->setObjectName("sourceBox");
    m_source->addItems({sourceCaption(SheetSource::Sheets), sourceCaption(SheetSource::Templates)});
    top->addWidget(m_source);
    top->addWidget(new QLabel(QString::fromUtf8(page::SheetListLabel), this));
    m_sheetList = new QComboBox(this);
    m_sheetList->setObjectName("sheetListBox");
    m_sheetList->addItems(sheetSelectorItems());
    m_sheetList->setToolTip(QString::fromUtf8(page::SheetListHint));
    m_sheetList->setMinimumContentsLength(22);
    top->addWidget(m_sheetList);
    top->addWidget(new QLabel(QString::fromUtf8(page::RoundNumberLabel), this));
    m_round = new QComboBox(this);
    m_round->setObjectName("roundNumberBox");
    m_round->addItems(roundNumberItems());
    m_round->setCurrentText("1");
    m_round->setToolTip(QString::fromUtf8(page::RoundNumberHint));
    top->addWidget(m_round);
    m_register = ui::addButton(top, this, QString::fromUtf8(page::RegistrationButton), "registerButton");
    m_register->setToolTip(QString::fromUtf8(page::RegistrationHint));
    m_save = ui::addButton(top, this, QString::fromUtf8(page::SaveButton), "saveButton");
    // Save stays disabled until setMode(true) turns registration on.
    m_save->setEnabled(false);
    m_refresh = ui::addButton(top, this, QString::fromUtf8(page::RefreshButton), "refreshButton");
    m_labReport = ui::addButton(top, this, QString::fromUtf8(iso::text::LabReportButton), "labReportButton");
    // Holds one navigator per sheet type, added in tab order, so deadlineCheck can select it by
    // tab index.
    m_navigators = new QStackedWidget(this);
    m_navigators->setObjectName("navigators");
    top->addWidget(m_navigators);
    m_indicator = ui::makeIndicator(this, "modeIndicator");
    m_indicator->setToolTip(QString::fromUtf8(page::ModeIndicatorHint));
    // The indicator starts off, in reading mode, matching m_registering.
    ui::setIndicator(m_indicator, false);
    top->addWidget(m_indicator);
    top->addStretch();
    page->addLayout(top);

    // The fourteen sections; section 1 of each type is shown on its page.
    for (const Section& sec : sections()) {
        // Each section starts read-only until startRegistration lifts it. The write guard captures
        // the section's type number, so guardWrite knows which sheet a post belongs to.
        auto* data = new store::DataSet(s.db, this);
        data->setReadOnly(true);
        data->setWriteGuard(
            [this, data, nr = sec.nr](const std::function<void()>& write) { guardWrite(*data, nr, write); });
        m_sections.push_back({sec, data});
    }
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("sheetTabs");
    for (const SheetType& type : sheetTypes()) {
        // This needs sections() to hold section 1 of every sheet type, since the pointer is
        // dereferenced unchecked.
        SheetView* v = new SheetView(type, *section(type.nr, 1), m_tabs);
        m_views.push_back(v);
        m_tabs->addTab(v, ui::twoLineCaption(type.caption));
        ui::bindGrid(v->grid(), v->data(), s.dialogs, false);
        // The navigator is added in the same order as the tab, so its stack index equals the tab
        // index.
        QWidget* nav = ui::makeNavigator(m_navigators, QString("navigator%1").arg(type.nr), v->data(), s.dialogs);
        m_navigators->addWidget(nav);
        store::DataSet* data = &v->data();
        // A row move, a reload or an edited value each redisplay the controls that show the
        // current row.
        connect(data, &store::DataSet::currentChanged, v, &SheetView::showCurrentRow);
        connect(data, &QAbstractItemModel::modelReset, v, &SheetView::showCurrentRow);
        connect(data, &QAbstractItemModel::dataChanged, v, &SheetView::showCurrentRow);
        connect(v->approvalBox(), &ApprovalBox::approvalPressed, this, [this, v] { approve(v); });
        connect(v->clearButton(), &QPushButton::clicked, this, [this, v] { clearPage(v); });
        connect(v->printButton(), &QPushButton::clicked, this, [this, v] { printSheetPage(v); });
        connect(v->testButton(), &QPushButton::clicked, this, [this, v] { runTest(v); });
        connect(v, &SheetView::methodPressed, this,
                [this, v](MethodKind kind, const QString& code) { pressMethod(v, kind, code); });
        connect(v, &SheetView::approvalTimeTyped, this, [this, v](const QString& text) {
            // The typed text is checked against the Data_zatw column rules. A NotNull complaint
            // alone is let through, so an emptied field is stored as checked.value rather than
            // refused.
            const store::CheckedValue checked = store::checkValue(*store::findTable("TQ_Arkusze")->column("Data_zatw"), text);
            if (!checked.error.isEmpty() && checked.kind != store::DbErrorKind::NotNull) {
                session().dialogs.message(checked.error);
                // Any other error redisplays the stored row, which discards the typed text.
                v->showCurrentRow();
                return;
            }
            v->data().setValue("Data_zatw", checked.value);
        });
        connect(v, &SheetView::blockToggled, this, [v](bool blocked) { setRowBlock(v->data(), blocked); });
    }
    ui::compactTabs(m_tabs);
    page->addWidget(m_tabs, 1);
    m_navigators->hide();

    // A refused refresh (a failed save) puts the selector back on what is shown. Signals are
    // blocked so the reversal does not refresh again.
    connect(m_source, &QComboBox::currentTextChanged, this, [this] {
        if (!refresh()) {
            const QSignalBlocker block(m_source);
            m_source->setCurrentText(m_shownSource);
        }
    });
    connect(m_round, &QComboBox::currentTextChanged, this, [this] {
        if (!refresh()) {
            const QSignalBlocker block(m_round);
            m_round->setCurrentText(m_shownRound);
        }
    });
    // Item 0 is the empty entry, and item k opens tab k−1. The list then returns to its empty item
    // without re-firing, so it works as a jump menu.
    connect(m_sheetList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index <= 0)
            return;
        m_tabs->setCurrentIndex(index - 1);
        const QSignalBlocker block(m_sheetList);
        m_sheetList->setCurrentIndex(0);
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, &RegistrationPage::pageChanged);
    // A change of tab reaches deadlineCheck through pageChanged. Clicking the tab already shown
    // reruns the check directly.
    connect(m_tabs, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index == m_tabs->currentIndex())
            deadlineCheck();
    });
    connect(m_register, &QPushButton::clicked, this, &RegistrationPage::startRegistration);
    connect(m_save, &QPushButton::clicked, this, &RegistrationPage::save);
    connect(m_refresh, &QPushButton::clicked, this, &RegistrationPage::refresh);
    connect(m_labReport, &QPushButton::clicked, this, [this] { makeLabReport(); });
    // This is recorded before any refresh, so a refused first change of source has a value to
    // return to.
    m_shownSource = m_source->currentText();
    configureGrids();
}

SheetView* RegistrationPage::view(int nr) const
{
    // A linear search by Nr returns nullptr when no tab has that type.
    for (SheetView* v : m_views)
        if (v->type().nr == nr)
            return v;
    return nullptr;
}

SheetView* RegistrationPage::activeView() const
{
    return qobject_cast<SheetView*>(m_tabs->currentWidget());
}

store::DataSet* RegistrationPage::section(int nr, int sek) const
{
    // Returns nullptr when the pair of Nr and Sek was never loaded.
    for (const auto& o : m_sections)
        if (o.section.nr == nr && o.section.sek == sek)
            return o.data;
    return nullptr;
}

bool RegistrationPage::templateMode() const
{
    // Template mode is read from the selector's caption, not from the last refresh. It can differ
    // from m_shownSource while a refresh is being refused.
    return m_source->currentText() == sourceCaption(SheetSource::Templates);
}

SheetSelection RegistrationPage::selection() const
{
    SheetSelection sel;
    sel.source = templateMode() ? SheetSource::Templates : SheetSource::Sheets;
    // session() is not const, so the const selection needs a cast to read the year.
    sel.year = const_cast<RegistrationPage*>(this)->session().year;
    sel.labCode = m_labCode;
    sel.roundNumber = m_round->currentText();
    return sel;
}

void RegistrationPage::applyPermissions()
{
    const store::Permissions p = session().login.permissions();
    m_source->setEnabled(p.sheetTemplateSwitchEnabled);
    // The login puts the operator's own laboratory into the selector; a
    // laboratory's operator never works on another one.
    m_labCode = session().login.labCode;
    // Reloads everything for the login's laboratory; the result is ignored.
    refresh();
}

// Left empty: this page keeps no lists to reload.
void RegistrationPage::reloadLists() {}

void RegistrationPage::yearChanged(bool)
{
    refresh();
}

bool RegistrationPage::leave()
{
    // Returning false keeps the user on the page when pending entries cannot be saved.
    if (!save())
        return false;
    m_approvalUnlocked = false;
    updateSheetControls();
    return true;
}

bool RegistrationPage::setLaboratory(const QString& code)
{
    // The same code is a no-op that reports success. A login that does not see all laboratories
    // keeps its own code whatever is passed.
    if (code == m_labCode)
        return true;
    if (!save())
        return false;
    m_approvalUnlocked = false;
    m_labCode = seesAllLaboratories(session().login) ? code : session().login.labCode;
    return refresh();
}

void RegistrationPage::setMode(bool registering)
{
    // The approval boxes are not touched here; updateSheetControls disables them while
    // registering.
    m_registering = registering;
    ui::setIndicator(m_indicator, registering);
    m_save->setEnabled(registering);
    m_navigators->setEnabled(registering);
}

bool RegistrationPage::save()
{
    // Everything typed goes to the database; a refusal is listed by sheet,
    // component and column, and the page stays as it was.
    QStringList refused;
    for (const auto& o : m_sections) {
        store::DataSet& d = *o.data;
        // Only data sets in Edit or Insert hold unsaved entries; the rest are skipped.
        if (d.state() != store::DataSet::State::Edit && d.state() != store::DataSet::State::Insert)
            continue;
        // A refusal does not stop the loop, so every section is tried and each refusal is listed.
        // Example: „Arkusz „Name” (sekcja 2), składnik „Pb”: error”.
        try {
            d.post();
        } catch (const store::DbError& e) {
            const SheetType* type = sheetTypeByNr(o.section.nr);
            QString where = QString("Arkusz „%1”").arg(type ? type->caption : QString::number(o.section.nr));
            // Section 1 is the one shown on the page, so only other sections name their number.
            if (o.section.sek != 1)
                where += QString(" (sekcja %1)").arg(o.section.sek);
            const QString component = d.value("Skladnik").toString();
            if (!component.isEmpty())
                where += QString(", składnik „%1”").arg(component);
            refused << where + ": " + store::describeError(e);
        }
    }
    // The data sets stay editable and the mode stays on, so the user can correct the entries and
    // save again.
    if (!refused.isEmpty()) {
        // Still registering: the screen is put back before the message shows.
        updateSheetControls();
        session().dialogs.error(QStringLiteral("Nie zapisano wpisów; popraw je i zapisz ponownie.\n\n")
                                + refused.join("\n\n"));
        return false;
    }
    // Only a fully successful save returns every section to read-only and leaves registration
    // mode.
    for (const auto& o : m_sections)
        o.data->setReadOnly(true);
    setMode(false);
    updateSheetControls();
    return true;
}

bool RegistrationPage::sheetOpen(SheetView* v) const
{
    // A type that was never read counts as closed.
    return m_sheetOpen.value(v->type().nr, false);
}

void RegistrationPage::readSheetOpen(SheetView* v)
{
    // The default is not allowed, so a failed server query (reported by guarded) records the sheet
    // as closed.
    SheetChange change{false, {}};
    store::guarded(session().dialogs, store::OnError::ServerText, [&] {
        change = mayChangeSheet(session().db, session().login, selection(), v->type().nr, m_today);
    });
    m_sheetOpen.insert(v->type().nr, change.allowed);
}

void RegistrationPage::updateSheetControls()
{
    // Rules differ for logins that see a single laboratory and for those that see all.
    const bool laboratory = !seesAllLaboratories(session().login);
    for (SheetView* v : m_views) {
        const bool approved = isApproved(v->data());
        bool box = false, clear = false;
        if (laboratory) {
            // Until the deadline a laboratory may approve again or withdraw
            // its approval; after it the sheet is only to be looked at.
            box = sheetOpen(v) && !v->data().isEmpty();
            clear = sheetOpen(v) && !approved;
        } else {
            // For an all-laboratories login, the approval box is enabled on pages other than the
            // active one. On the active page it follows the deadline of the shown round
            // (m_activeOpen), unless approval is unlocked.
            box = m_approvalUnlocked || v != activeView() || m_activeOpen;
            clear = m_approvalUnlocked || !approved;
        }
        // While registering, no approval box is enabled, whatever the rules above give.
        v->approvalBox()->setEnabled(box && !m_registering);
        v->clearButton()->setEnabled(clear);
        // The approval time is typed into only after unlockApproval.
        v->approvalTime()->setReadOnly(!m_approvalUnlocked);
    }
}

bool RegistrationPage::postPending(int nr)
{
    // Nr 0 means every section. The first failed post, reported by postOrReport, stops the loop
    // and returns false.
    for (const auto& o : m_sections)
        if ((nr == 0 || o.section.nr == nr)
            && (o.data->state() == store::DataSet::State::Edit || o.data->state() == store::DataSet::State::Insert))
            if (!o.data->postOrReport(session().dialogs))
                return false;
    return true;
}

void RegistrationPage::guardWrite(store::DataSet& data, int nr, const std::function<void()>& write)
{
    // Templates belong to the organiser alone; a sheet is locked and checked
    // around every post, so an approval or a deadline is never written over.
    if (data.table().compare(sourceTable(SheetSource::Sheets), Qt::CaseInsensitive) != 0) {
        write();
        return;
    }
    // The sheet of the row being posted: a save before a refresh runs when
    // the selectors already show what comes next.
    const SheetSelection sheet{SheetSource::Sheets, data.value("Rok").toString(), data.value("Kod_lab").toString(),
                               data.value("Runda").toString().section('.', -1)};
    // Passes whether block columns are shown or approval is unlocked, alongside the date in
    // m_today.
    guardSheetWrite(session(), SheetRef{sheet, nr}, m_showBlocks || m_approvalUnlocked, write, m_today);
}

void RegistrationPage::configureGrids()
{
    const bool templates = templateMode();
    for (SheetView* v : m_views) {
        const SheetType& type = v->type();
        store::DataSet& d = v->data();
        // Method codes come from the panel on sheets; templates edit everything.
        for (const GridColumn& c : type.columns)
            d.setFieldReadOnly(c.field, !templates && !type.editableInSheetMode(c));
        v->arrangeColumns(templates, m_showBlocks);
        // New rows go to the end in template mode only.
        v->setAppendsAtEnd(templates);
    }
    // The navigators are visible only in template mode, where rows are added and removed.
    m_navigators->setVisible(templates);
}

bool RegistrationPage::refresh()
{
    // A refused save leaves everything loaded as it was and returns false, which the selector
    // handlers use to revert.
    if (!save())
        return false;
    // A refresh always hides the block columns that invalidateResults showed.
    m_showBlocks = false;
    const SheetSelection sel = selection();
    QString refusal;
    for (const auto& o : m_sections) {
        const SectionQuery q = sectionQuery(session().login, sel, o.section);
        // A refused query closes that section. Only the last refusal is kept and shown once after
        // the loop.
        if (q.refused()) {
            refusal = q.refusal;
            o.data->close();
            continue;
        }
        // A server error stops loading the remaining sections. The rest of the refresh still runs
        // and the result stays true.
        if (!store::guarded(session().dialogs, store::OnError::ServerText,
                            [&] { o.data->open(q.table, q.sql, q.params); }))
            break;
    }
    if (!refusal.isEmpty())
        session().dialogs.message(refusal);
    // These record what is now shown, as the targets for reverting a refused selector change.
    m_shownRound = m_round->currentText();
    m_shownSource = m_source->currentText();
    configureGrids();
    for (SheetView* v : m_views) {
        readSheetOpen(v);
        // Only some views have a block box; invalidateSheet shows it again.
        if (v->blockBox()) {
            v->blockBox()->hide();
            v->blockTime()->hide();
        }
        v->showCurrentRow();
    }
    deadlineCheck();
    return true;
}

bool RegistrationPage::deadlineCheck()
{
    // Saves first, so a page change with unsaved, refused entries returns false and pageChanged
    // keeps the old tab.
    if (!save())
        return false;
    SheetView* v = activeView();
    if (!v)
        return true;
    // The navigator follows the tab index; see the matching order in build().
    m_navigators->setCurrentIndex(m_tabs->currentIndex());
    // The round is taken from the active sheet's current row, so an empty sheet gives an empty
    // round to checkDeadline.
    const QString runda = v->data().value("Runda").toString();
    Deadline d;
    // On a server error the controls keep their previous state. The result is still true, so the
    // tab change goes ahead.
    if (!store::guarded(session().dialogs, store::OnError::ServerText,
                        [&] { d = checkDeadline(session().db, runda, session().year, m_today); }))
        return true;
    emit deadlineShown(d.text);
    // Registration is offered only while the active round's deadline is open.
    m_register->setEnabled(d.open);
    m_activeOpen = d.open;
    readSheetOpen(v);
    updateSheetControls();
    return true;
}

void RegistrationPage::pageChanged(int index)
{
    // Set while a refused change is undone, so the reverting setCurrentIndex does not re-enter
    // here.
    if (m_changingPage)
        return;
    // A page change saves first; a refused save keeps the page where it was.
    if (!deadlineCheck()) {
        m_changingPage = true;
        m_tabs->setCurrentIndex(m_shownPage);
        m_changingPage = false;
        return;
    }
    m_shownPage = index;
    const QSignalBlocker block(m_sheetList);
    m_sheetList->setCurrentIndex(0);
}

void RegistrationPage::startRegistration()
{
    // Approval boxes are disabled before the question. setMode(true) and updateSheetControls keep
    // them disabled while registering.
    for (SheetView* v : m_views)
        v->approvalBox()->setEnabled(false);
    if (!sheets::startRegistration(session(), selection()))
        return;
    // A sheet the login may no longer change stays read-only, hidden sections too.
    for (SheetView* v : m_views)
        v->data().setReadOnly((isApproved(v->data()) && !m_showBlocks) || !sheetOpen(v));
    for (const auto& o : m_sections)
        if (o.section.sek != 1)
            o.data->setReadOnly(!m_sheetOpen.value(o.section.nr, false));
    setMode(true);
    // The mode is switched on before the data sets enter edit.
    for (const auto& o : m_sections)
        o.data->edit();
}

void RegistrationPage::reloadType(int nr)
{
    const SheetSelection sel = selection();
    for (const auto& o : m_sections) {
        if (o.section.nr != nr)
            continue;
        const SectionQuery q = sectionQuery(session().login, sel, o.section);
        if (q.refused())
            continue;
        // Reopening resets the data set, so its read-only flag and, while registering, its edit
        // state are restored afterwards. Refused sections are left untouched.
        const bool readOnly = o.data->readOnly();
        store::guarded(session().dialogs, store::OnError::ServerText, [&] { o.data->open(q.table, q.sql, q.params); });
        o.data->setReadOnly(readOnly);
        if (m_registering)
            o.data->edit();
    }
}

void RegistrationPage::approve(SheetView* v)
{
    // The sheet's pending entries are saved first; the test reads what is stored.
    if (!postPending(v->type().nr))
        return;
    v->setValidation(QString::fromLatin1(page::RegistrationColour));
    // The callback switches the page to the reading colour partway through pressApproval.
    const ApprovalResult r = pressApproval(session(), SheetRef{selection(), v->type().nr}, m_today, [v] {
        v->setValidation(QString::fromLatin1(page::ReadingColour));
    });
    switch (r.outcome) {
    case ApprovalOutcome::TestFailed:
        // Also when the sheet changed while the question was open.
        v->setValidation(QString::fromLatin1(page::RegistrationColour));
        // A negative row means the test named no row to move to.
        if (r.test.row >= 0)
            store::guarded(session().dialogs, store::OnError::ServerText, [&] { v->data().setCurrent(r.test.row); });
        return;
    case ApprovalOutcome::Approved:
    case ApprovalOutcome::Withdrawn: {
        v->setValidation(QString::fromLatin1(page::ReadingColour));
        const int row = v->data().current();
        reloadType(v->type().nr);
        // The previous row index is kept, clamped to the reloaded size. For example, row 5 with 3
        // rows left gives row 2.
        v->data().setCurrent(qMin(row, v->data().size() - 1));
        const bool approved = r.approved;
        v->clearButton()->setEnabled(!approved || m_approvalUnlocked);
        v->approvalBox()->setEnabled(!approved || m_approvalUnlocked);
        // An approval made while registering locks the sheet at once, unless block columns are
        // being edited.
        if (m_registering && approved && !m_showBlocks)
            v->data().setReadOnly(true);
        v->showCurrentRow();
        return;
    }
    default: return;
    }
}

void RegistrationPage::runTest(SheetView* v)
{
    v->setValidation(QString::fromLatin1(page::RegistrationColour));
    // For types that ask for it, every page's approval box is disabled before the test.
    if (v->type().testDisablesAllApprovals)
        for (SheetView* other : m_views)
            other->approvalBox()->setEnabled(false);
    SheetTestResult r;
    // Moving through the rows posts the row being edited, as the test always did.
    if (!store::guarded(session().dialogs, store::OnError::ServerText,
                        [&] { r = runSheetTest(session().dialogs, v->type(), v->data()); }))
        return;
    // The colour shows the result: reading colour for a pass, registration colour for a failure.
    v->setValidation(QString::fromLatin1(r.passed ? page::ReadingColour : page::RegistrationColour));
}

void RegistrationPage::clearPage(SheetView* v)
{
    // Pending entries are posted first, and the page stays in its mode.
    if (!postPending(0))
        return;
    const ClearResult r = clearSheetPage(session(), SheetRef{selection(), v->type().nr}, m_today);
    if (r.outcome == ClearOutcome::Cleared) {
        reloadType(v->type().nr);
        v->data().setCurrent(0);
    }
}

void RegistrationPage::printSheetPage(SheetView* v)
{
    // Printing reads stored rows, so it is refused while entries may be unsaved.
    if (m_registering) {
        session().dialogs.message(QStringLiteral("Włączony tryb edycji. Zapisz najpierw arkusz."));
        return;
    }
    const SheetType& type = v->type();
    const store::DataSet& data = v->data();
    PrintSheet sheet;
    // With no current row (−1), the header fields come from row 0.
    const int current = std::max(0, data.current());
    sheet.round = data.value(current, QStringLiteral("Runda")).toString();
    sheet.laboratory = data.value(current, QStringLiteral("Laboratorium")).toString();
    sheet.labCode = data.value(current, QStringLiteral("Kod_lab")).toString();
    // Every row is printed in data-set order, with each field turned to text by fieldText.
    for (int row = 0; row < data.rowCount(); ++row) {
        auto text = [&](const QString& field) { return fieldText(data.value(row, field)); };
        PrintRow r;
        r.component = text(QStringLiteral("Skladnik"));
        r.unit = text(QStringLiteral("Jedn"));
        for (int k = 0; k < 3; ++k) {
            r.sign[k] = text(QStringLiteral("zn%1").arg(k + 1));
            r.result[k] = text(QStringLiteral("Wynik%1").arg(k + 1));
            r.uncertainty[k] = text(QStringLiteral("Niepewn%1").arg(k + 1));
        }
        r.extraction = text(QStringLiteral("Mineral_Ekstrakcja"));
        r.detection = text(QStringLiteral("Detekcja"));
        r.remarks = text(QStringLiteral("Uwagi"));
        sheet.rows << r;
    }
    if (sheet.rows.isEmpty()) {
        session().dialogs.message(QStringLiteral("Arkusz „%1” jest pusty: nie ma czego drukować.").arg(type.caption));
        return;
    }
    QString path, error;
    // The output folder is created when missing; mkpath also succeeds when it already exists.
    if (!QDir().mkpath(m_printFolder)) {
        session().dialogs.message(QStringLiteral("Nie można utworzyć folderu %1.").arg(m_printFolder));
        return;
    }
    // printSheet fills in path on success and error on failure.
    if (!sheets::printSheet(type, sheet, m_templateFolder, m_printFolder, &path, &error)) {
        session().dialogs.message(error);
        return;
    }
    m_open(path);
}

void RegistrationPage::pressMethod(SheetView* v, MethodKind kind, const QString& code)
{
    // A sheet recorded as closed is asked about again. If it is still refused, that reason is
    // shown and nothing is written; a failed query or a now-allowed sheet goes on.
    if (m_registering && !sheetOpen(v)) {
        // Say why, rather than the approved sheet's message.
        SheetChange change;
        if (store::guarded(session().dialogs, store::OnError::ServerText, [&] {
                change = mayChangeSheet(session().db, session().login, selection(), v->type().nr, m_today);
            }) && !change.allowed) {
            session().dialogs.message(change.refusal);
            return;
        }
    }
    MethodPanelState state;
    state.registrationMode = m_registering;
    // The grid counts as editable only while registering on a data set that is not read-only.
    state.gridEditable = m_registering && !v->data().readOnly();
    state.columnEntered = v->columnEntered();
    pressMethodButton(session(), v->type(), kind, code, v->data(), state);
}

void RegistrationPage::unlockRegistration()
{
    // Only re-enables the Registration button; the deadline is not rechecked.
    if (askUnlockRegistration(session().dialogs))
        m_register->setEnabled(true);
}

void RegistrationPage::clearSheetFromMenu()
{
    SheetView* v = activeView();
    // Unlike clearPage, no date is passed to the menu's clear.
    if (!v || !postPending(0))
        return;
    const ClearResult r = sheets::clearSheetFromMenu(session(), SheetRef{selection(), v->type().nr});
    if (r.outcome == ClearOutcome::Cleared) {
        reloadType(v->type().nr);
        v->data().setCurrent(0);
    }
}

void RegistrationPage::unlockApproval()
{
    // Enables the approval time, clear and approval controls of every page at once, whatever their
    // approval or deadline.
    m_approvalUnlocked = true;
    for (SheetView* v : m_views) {
        v->approvalTime()->setReadOnly(false);
        v->clearButton()->setEnabled(true);
        v->approvalBox()->setEnabled(true);
    }
}

void RegistrationPage::invalidateSheet()
{
    if (!askInvalidateSheet(session().dialogs))
        return;
    // Only the type 1 page gets the block box, which that view must have.
    if (SheetView* v = view(1)) {
        v->blockBox()->show();
        v->blockBox()->setEnabled(true);
        v->blockTime()->show();
    }
}

void RegistrationPage::invalidateResults()
{
    if (!askInvalidateResults(session().dialogs))
        return;
    // Set before startRegistration, so approved sheets are not made read-only there.
    // configureGrids then shows the block columns.
    m_showBlocks = true;
    startRegistration();
    configureGrids();
    // Every section is made writable, including ones startRegistration left read-only as closed.
    for (const auto& o : m_sections)
        o.data->setReadOnly(false);
    // The block columns are typed into; the other columns keep their rules.
    for (SheetView* v : m_views) {
        // configureGrids applied the sheet-mode rules; here the Blok columns alone are opened for
        // typing.
        for (const GridColumn& c : v->type().columns)
            if (c.role == ColumnRole::Block)
                v->data().setFieldReadOnly(c.field, false);
    }
}

QStringList RegistrationPage::makeLabReport()
{
    store::Session& s = session();
    SheetView* v = activeView();
    // Templates, or a selector with no laboratory code, have no round to report on.
    if (!v || templateMode() || m_labCode.isEmpty()) {
        s.dialogs.message(QString::fromUtf8(iso::text::NoRoundChosen));
        return {};
    }
    // The round of the sheet shown, or the one its page and round number name.
    const store::DataSet& data = v->data();
    // The round comes from the current row, or row 0 when none is current. An empty sheet builds
    // it with roundCode from the page's prefix, the year and the round selector.
    QString round = data.rowCount() > 0 ? data.value(std::max(0, data.current()), QStringLiteral("Runda")).toString() : QString();
    if (round.trimmed().isEmpty())
        round = roundCode(v->type().prefix, s.year, m_round->currentText());
    const std::optional<QString> folder = s.dialogs.chooseFolder(QString::fromUtf8(iso::text::LabReportFolder), m_printFolder);
    // A cancelled or blank folder choice returns an empty list without a message.
    if (!folder || folder->trimmed().isEmpty())
        return {};
    iso::LabReportRequest request;
    request.round = round.trimmed();
    request.labs << m_labCode;
    request.folder = folder->trimmed();
    iso::LabReportOutcome out;
    try {
        // The wait notice lasts only for the writing, since it is scoped to the try block.
        store::WaitNotice wait(s.dialogs, QString::fromUtf8(iso::text::LabReportButton));
        out = iso::writeLabReports(s, request, iso::labReportWriters());
    } catch (const store::DbError& e) {
        s.dialogs.error(store::describeError(e));
        return {};
    }
    if (!out.ok) {
        s.dialogs.message(out.error);
        return {};
    }
    // The PDF is what the laboratory reads; the .docx stays beside it.
    if (m_open && !out.files.isEmpty())
        m_open(out.files.last());
    return out.files;
}

}  // namespace sheets
