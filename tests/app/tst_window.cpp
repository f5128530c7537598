/*
 * Tests the main window Start on a test database for each backend. It covers start-up, permissions
 * per class, refused logins, reconnecting after failed connects, read-only databases, the login
 * panel, the side panel selectors, the administrator window, history entries, the pilot deadline,
 * exit and the wait window. Window owns the TestDb, a ScriptedDialogs that records what is shown
 * and hands out queued answers, and a connection factory that can fail its first calls or open
 * read-only. Its constructor calls startUp, so every test begins at a connected login panel. Tests
 * drive the widgets by text and clicks, then compare widget state, recorded dialogs and database
 * rows.
 */
#include "builtinpasswords.h"
#include "app/adminwindow.h"
#include "app/core/controlrow.h"
#include "app/core/login.h"
#include "app/loginpanel.h"
#include "app/pilotgroup.h"
#include "app/qtdialogs.h"
#include "app/sidepanel.h"
#include "app/start.h"
#include "sheets/widgets/registrationpage.h"
#include "ui/page.h"
#include "app/waitwindows.h"
#include "operators.h"
#include "scripteddialogs.h"
#include "testdb.h"
#include "store/credentials.h"
#include "ui/datefield.h"

#include "store/dberrors.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

using namespace app;

namespace {

// A main window on a test database; the connection can be made to fail.
struct Window {
    TestDb t;
    ScriptedDialogs d;
    // `connects` counts every call of the factory; the first `failingConnects` calls throw instead
    // of opening.
    int connects = 0;
    int failingConnects = 0;
    // Declared last, so the window is destroyed before the database and dialogs its factory and
    // session use.
    std::unique_ptr<Start> w;

    // `readOnly`: the window's connection may only read (a file opened
    // read-only, a database whose transactions are read-only).
    explicit Window(const QString& backend, int failFirst = 0, bool readOnly = false)
        : t(makeTestDb(backend)), failingConnects(failFirst)
    {
        // Adds the operators whose logins the tests type.
        addStaff(*t.db);
        if (readOnly && backend == "postgres")
            t.db->execute("ALTER DATABASE " + t.db->params().database + " SET default_transaction_read_only = on");
        w = std::make_unique<Start>(
            d,
            [this, readOnly] {
                // Post-increment: with failFirst 2, calls 0 and 1 throw and call 2 opens. startUp
                // makes the first call, the first login the second and the next click the third.
                if (connects++ < failingConnects)
                    throw store::DbError("could not connect to server: Connection refused");
                store::ConnectionParams p = t.db->params();
                if (readOnly && p.driver == "QSQLITE")
                    p.options = "QSQLITE_OPEN_READONLY";
                return store::Database::open(p);
            },
            "Lokalny");
        w->startUp();
    }

    void login(const QString& login, const QString& password)
    {
        w->loginPanel()->loginEdit()->setText(login);
        w->loginPanel()->passwordEdit()->setText(password);
        QTest::mouseClick(w->loginPanel()->loginButton(), Qt::LeftButton);
    }

    QStringList reachablePages() const
    {
        // Captions of the tabs a user can open, in tab order: visible, enabled and with an enabled
        // page. The result is compared with kAllPages or a shorter list.
        QStringList pages;
        QTabWidget* tabs = w->mainTabs();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i) && tabs->isTabEnabled(i) && tabs->widget(i)->isEnabled())
                pages << tabs->tabText(i);
        return pages;
    }

    QStringList menus() const
    {
        // Titles of the visible top-level menus, in menu-bar order.
        QStringList shown;
        for (QAction* a : w->menuBar()->actions())
            if (a->isVisible())
                shown << a->text();
        return shown;
    }

    QStringList items(QComboBox* box) const
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    QAction* action(QMenu* menu, const QString& text) const
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        // Null when no action has that caption; the tests trigger the result without a check.
        return nullptr;
    }
};

// Captions of all twelve main tabs in order; the pages expected for a user who may reach
// everything.
const QStringList kAllPages{"Rejestracja wyników", "Lista rund", "Obliczenia", "Rezultaty",
                            "Graficzna prezentacja osiągnięć", "Raportowanie", "Import danych",
                            "Laboratoria, operatorzy", "Cykle badań", "Operacje", "Statystyka", "ISO 13528"};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void frame();
    void manualIsFoundWhereItIsInstalled();
    void pagesWaitForTheLogin();
    void permissions_data();
    void permissions();
    void refusedLoginEndsProgram_data();
    void refusedLoginEndsProgram();
    void unreachableDatabaseTriesAgain();
    void readOnlyDatabaseStillReads_data();
    void readOnlyDatabaseStillReads();
    void loginPanelButtons_data();
    void loginPanelButtons();
    void newPasswordFields();
    void hintsSwitch();
    void yearSelector_data();
    void yearSelector();
    void administrator_data();
    void administrator();
    void dateLabelOpensMenuOther();
    void historyByHand_data();
    void historyByHand();
    void pilotGroup_data();
    void pilotGroup();
    void exit_data();
    void exit();
    void waitWindowOffersCancelDuringAnOperation();
};

void WindowTest::frame()
{
    Window f("sqlite");
    Start& w = *f.w;
    // Title, background colour and every tab caption are fixed values; the results tab that starts
    // out current is checked by caption.
    QCOMPARE(w.windowTitle(), QString("Veltra 2.138 (2024-04-30)"));
    QCOMPARE(w.palette().color(QPalette::Window), QColor(208, 222, 249));
    QStringList captions;
    for (int i = 0; i < w.mainTabs()->count(); ++i)
        captions << w.mainTabs()->tabText(i);
    QCOMPARE(captions, kAllPages);
    QCOMPARE(w.sheetTabs()->count(), 11);
    QCOMPARE(w.sheetTabs()->tabText(0), QString("Gleby min."));
    QCOMPARE(w.sheetTabs()->tabText(10), QString("Uniwersalny"));
    QCOMPARE(w.resultsTabs()->tabText(w.resultsTabs()->currentIndex()), QString("Średnia"));
    QCOMPARE(w.operationsTabs()->tabText(2), QString("Historia"));

    // Before a login: only the panel, the selectors locked, two menus.
    QVERIFY(w.loginPanel()->isVisibleTo(&w));
    QVERIFY(!w.mainTabs()->isVisibleTo(&w));
    QVERIFY(!w.sidePanel()->yearSelector()->isEnabled());
    QVERIFY(!w.sidePanel()->labSelector()->isEnabled());
    QVERIFY(!w.sidePanel()->profileSelector()->isEnabled());
    QCOMPARE(w.sidePanel()->profileSelector()->currentText(), QString("Lokalny"));
    QCOMPARE(f.menus(), (QStringList{"Pomoc", "Wyjście"}));
    // The year selector starts at the current year and the date label at today's date.
    QCOMPARE(w.sidePanel()->year(), QString::number(currentYear()));
    QCOMPARE(w.sidePanel()->dateLabel()->text(), QDate::currentDate().toString("dd.MM.yyyy"));
    QVERIFY(f.d.shown.isEmpty());
}

// Start-up stops at a connected login panel: no page, no administrator
// window and no menu the login may show is built until someone logs in,
// then every page and menu is there.
void WindowTest::pagesWaitForTheLogin()
{
    Window f("sqlite");
    // startUp has already made a session even though no one is logged in.
    QVERIFY(f.w->session());
    QVERIFY(f.w->findChildren<ui::Page*>().isEmpty());
    QVERIFY(!f.w->findChild<Admin*>());
    QVERIFY(!f.w->findChild<QMenu*>("menuOther"));
    QVERIFY(!f.w->findChild<QMenu*>("menuOperations"));
    f.login("admin", "Talvik2026");
    QVERIFY(f.w->loggedIn());
    // At least eleven pages after the login.
    QVERIFY(f.w->findChildren<ui::Page*>().size() >= 11);
    QVERIFY(f.w->findChild<sheets::RegistrationPage*>());
    QCOMPARE(f.menus(), (QStringList{"Inne", "Operacje", "Pomoc", "Wyjście"}));
}

void WindowTest::permissions_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<bool>("labSelectorEnabled");
    QTest::addColumn<QString>("lab");

    // One row per class for each backend. Class 0 sees every page and the menu "Inne", classes 1
    // and 2 every page without that menu, and classes 3 and 4 only the registration page, locked
    // to their own laboratory.
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": class 0")) << b << "admin" << "Talvik2026" << kAllPages
                                                   << QStringList{"Inne", "Operacje", "Pomoc", "Wyjście"} << true
                                                   << "VimraWL";
        QTest::newRow(qPrintable(b + ": class 1")) << b << "Koord" << "Koord2024" << kAllPages
                                                   << QStringList{"Operacje", "Pomoc", "Wyjście"} << true
                                                   << "VimraWL";
        QTest::newRow(qPrintable(b + ": class 2")) << b << "org2" << "Organiz002" << kAllPages
                                                   << QStringList{"Operacje", "Pomoc", "Wyjście"} << true
                                                   << "VimraWL";
        QTest::newRow(qPrintable(b + ": class 3")) << b << "lab01" << "Rola1234"
                                                   << QStringList{"Rejestracja wyników"}
                                                   << QStringList{"Pomoc", "Wyjście"} << false << "LabRol01";
        // The password holds a quote and a caret and must log in like any other.
        QTest::newRow(qPrintable(b + ": class 4")) << b << "cytat" << "O'Ne^l12"
                                                   << QStringList{"Rejestracja wyników"}
                                                   << QStringList{"Pomoc", "Wyjście"} << false << "LabGle02";
        // A class outside 0 to 4 has no more rights than an empty class.
        for (const char* odd : {"ujemny", "siodmy"})
            QTest::newRow(qPrintable(b + ": class " + odd))
                << b << odd << (QString(odd) == "ujemny" ? "Ujemna0001" : "Siodma0001")
                << QStringList{"Rejestracja wyników"} << QStringList{"Pomoc", "Wyjście"} << false << "LabGle02";
    }
}

void WindowTest::permissions()
{
    QFETCH(QString, backend);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, menus);
    QFETCH(bool, labSelectorEnabled);
    QFETCH(QString, lab);

    Window f(backend);
    QSignalSpy ended(f.w.get(), &Start::programEnded);
    f.login(login, password);
    SidePanel* side = f.w->sidePanel();

    // A wait notice is the only dialog a successful login may show.
    QVERIFY2(f.d.shown.isEmpty() || f.d.shown.first().startsWith("WAIT"), qPrintable(f.d.shown.join("|")));
    QCOMPARE(ended.count(), 0);
    QVERIFY(f.w->loggedIn());
    QVERIFY(!f.w->loginPanel()->isVisibleTo(f.w.get()));
    QCOMPARE(f.reachablePages(), pages);
    QCOMPARE(f.w->mainTabs()->currentIndex(), 0);
    QCOMPARE(f.w->sheetTabs()->currentIndex(), 0);
    QCOMPARE(f.menus(), menus);
    // For a one-page user the other tabs stay in the bar, but with empty captions.
    if (pages.size() == 1) {
        // The covered tabs keep no caption a user could read.
        for (int i = 1; i < f.w->mainTabs()->count(); ++i)
            QVERIFY(f.w->mainTabs()->tabText(i).isEmpty());
    }
    QVERIFY(side->yearSelector()->isEnabled());
    QCOMPARE(side->labSelector()->isEnabled(), labSelectorEnabled);
    QCOMPARE(side->labCode(), lab);
    // Every class gets the same list of laboratories, sorted by code.
    QCOMPARE(f.items(side->labSelector()), (QStringList{"LabGle02", "LabRol01", "VimraWL"}));
    // The class label follows the session's permissionClass, whatever the row.
    QCOMPARE(side->classLabel()->text(), QString::number(f.w->session()->login.permissionClass));
    // The side panel shows the code as stored; the history the login as typed.
    QCOMPARE(side->operatorField()->text(), login.toLower());
    // The registration page's deadline check at login shows the deadline of
    // the active sheet's round: these laboratories have no sheets yet.
    QCOMPARE(side->deadlineLabel()->text(), QString("__________"));
    // The LOG entry keeps the code as typed, e.g. "Koord", while the side panel above shows it in
    // lower case.
    QCOMPARE(f.t.db->scalar("SELECT Operator FROM TQ_Historia WHERE Status = 'LOG'").toString(), login);
    QCOMPARE(f.w->startupWaitWindow()->windowTitle(), QString("Proszę czekać, trwa uruchomienie programu ....."));
    // The start-up wait window keeps its title but is hidden once the login is done.
    QVERIFY(!f.w->startupWaitWindow()->isVisible());
}

void WindowTest::refusedLoginEndsProgram_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    // Wrong password, a blocked operator, a code and password built from quotes and an OR clause,
    // and empty fields: each must be refused the same way.
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": wrong password")) << b << "admin" << "Talvik2020";
        QTest::newRow(qPrintable(b + ": blocked")) << b << "zablok" << "Blok12345";
        QTest::newRow(qPrintable(b + ": quote trick")) << b << "' or '1'='1" << "' or '1'='1";
        QTest::newRow(qPrintable(b + ": empty fields")) << b << "" << "";
    }
}

void WindowTest::refusedLoginEndsProgram()
{
    QFETCH(QString, backend);
    QFETCH(QString, login);
    QFETCH(QString, password);
    Window f(backend);
    QSignalSpy ended(f.w.get(), &Start::programEnded);

    f.login(login, password);

    // Exactly one dialog, the refusal, then the program ends once, and nothing is written to the
    // history.
    QCOMPARE(f.d.shown, QStringList{RefusalMessage});
    QCOMPARE(ended.count(), 1);
    QVERIFY(!f.w->loggedIn());
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Historia").toInt(), 0);
}

void WindowTest::unreachableDatabaseTriesAgain()
{
    Window f("sqlite", 2);
    QSignalSpy ended(f.w.get(), &Start::programEnded);
    // The connect made by startUp already failed, and its error was shown once.
    QCOMPARE(f.d.errors, QStringList{"could not connect to server: Connection refused"});

    // The login tries to connect again; the second failure is shown, but the program keeps running
    // and no login happens.
    f.login("admin", "Talvik2026");
    QCOMPARE(f.connects, 2);
    QCOMPARE(f.d.errors.size(), 2);
    QVERIFY(!f.w->loggedIn());
    QCOMPARE(ended.count(), 0);

    // The third connect succeeds, shows no new error and logs in with every page.
    QTest::mouseClick(f.w->loginPanel()->loginButton(), Qt::LeftButton);
    QCOMPARE(f.connects, 3);
    QCOMPARE(f.d.errors.size(), 2);
    QVERIFY(f.w->loggedIn());
    QCOMPARE(f.reachablePages(), kAllPages);
}

void WindowTest::readOnlyDatabaseStillReads_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// A database that can only be read opens every page with its lists; the
// user is told once that nothing can be saved, and nothing else.
void WindowTest::readOnlyDatabaseStillReads()
{
    QFETCH(QString, backend);
    Window f(backend, 0, true);
    // The session reports the connection as read-only before any login.
    QVERIFY(f.w->session()->db.readOnly());
    f.login("admin", "Talvik2026");
    QVERIFY(f.w->loggedIn());
    QCOMPARE(f.reachablePages(), kAllPages);
    // Making each tab current loads its page, so every page's reading is exercised.
    for (int i = 0; i < f.w->mainTabs()->count(); ++i)
        f.w->mainTabs()->setCurrentIndex(i);
    // Exactly one message, the read-only notice, for the whole login and all page loads.
    QCOMPARE(f.d.messages, QStringList{QString::fromUtf8(store::ReadOnlySentence)});
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join("\n")));
    QCOMPARE(f.items(f.w->sidePanel()->labSelector()), (QStringList{"LabGle02", "LabRol01", "VimraWL"}));
}

void WindowTest::loginPanelButtons_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both filled") << "admin" << "x" << true;
    QTest::newRow("login only") << "admin" << "" << false;
    QTest::newRow("password only") << "" << "x" << false;
    QTest::newRow("both empty after typing") << "" << "" << false;
}

void WindowTest::loginPanelButtons()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, enabled);
    Window f("sqlite");
    LoginPanel* p = f.w->loginPanel();
    // At start "Logowanie" can be pressed, "Nowe hasło" not yet.
    QVERIFY(p->loginButton()->isEnabled());
    QVERIFY(!p->newPasswordButton()->isEnabled());

    // Typing first enables the buttons, then setText replaces the text, so each row checks that
    // the buttons follow the changed text and not just the start state.
    QTest::keyClicks(p->loginEdit(), "abc");
    QTest::keyClicks(p->passwordEdit(), "def");
    p->loginEdit()->setText(login);
    p->passwordEdit()->setText(password);
    QCOMPARE(p->loginButton()->isEnabled(), enabled);
    QCOMPARE(p->newPasswordButton()->isEnabled(), enabled);

    // Clearing empties both fields and locks both buttons, whatever the row typed.
    QTest::mouseClick(p->clearButton(), Qt::LeftButton);
    QVERIFY(p->loginEdit()->text().isEmpty());
    QVERIFY(p->passwordEdit()->text().isEmpty());
    QVERIFY(!p->loginButton()->isEnabled());
    QVERIFY(!p->newPasswordButton()->isEnabled());
}

void WindowTest::newPasswordFields()
{
    Window f("sqlite");
    LoginPanel* p = f.w->loginPanel();
    // The new and repeat fields stay hidden until the new-password button is pressed, and that
    // button then hides itself.
    QVERIFY(!p->newPasswordEdit()->isVisibleTo(p));
    QVERIFY(!p->repeatEdit()->isVisibleTo(p));
    p->loginEdit()->setText("admin");
    p->passwordEdit()->setText("Talvik2026");
    QTest::mouseClick(p->newPasswordButton(), Qt::LeftButton);
    QVERIFY(p->newPasswordEdit()->isVisibleTo(p));
    QVERIFY(p->repeatEdit()->isVisibleTo(p));
    QVERIFY(!p->newPasswordButton()->isVisibleTo(p));

    for (QLineEdit* e : {p->passwordEdit(), p->newPasswordEdit(), p->repeatEdit()}) {
        e->setText("abc");
        // Every password field masks each character with '*', so "abc" shows as "***".
        QCOMPARE(e->displayText(), QString("***"));
    }
    for (QLineEdit* e : {p->newPasswordEdit(), p->repeatEdit()}) {
        // Polishing applies the widget's style before its palette is read; the two new-password
        // fields get a pale yellow base.
        e->ensurePolished();
        QCOMPARE(e->palette().color(QPalette::Base), QColor(255, 255, 170));
    }

    p->passwordEdit()->setText("Talvik2026");
    p->newPasswordEdit()->setText("Nowe1234");
    p->repeatEdit()->setText("Nowe1234");
    // The login also saves the new password: one message is shown, and the stored hash now
    // verifies "Nowe1234".
    QTest::mouseClick(p->loginButton(), Qt::LeftButton);
    QCOMPARE(f.d.messages, QStringList{PasswordChangedMessage});
    QVERIFY(store::verifyPassword(f.t.db->kind(), store::storedPasswordHash(*f.t.db, "admin"), "Nowe1234"));
}

void WindowTest::hintsSwitch()
{
    Window f("sqlite");
    LoginPanel* p = f.w->loginPanel();
    // The five controls in hintControls() order; their tooltips are compared as a list.
    const QList<QWidget*> controls = p->hintControls();
    QStringList before;
    for (QWidget* c : controls)
        before << c->toolTip();
    QCOMPARE(before, (QStringList{"Wprowadź kod operatora.", "Wprowadź hasło operatora.",
                                  "Kasowanie wpisów loginu i hasła.", "Uruchomienie programu.",
                                  "Możliwość zmiany hasła operatora."}));

    // Switching hints off empties every tooltip, and switching them on restores the same texts in
    // the same order.
    f.action(f.w->menuHelp(), "Wyłącz podpowiedzi")->trigger();
    for (QWidget* c : controls)
        QVERIFY(c->toolTip().isEmpty());
    f.action(f.w->menuHelp(), "Włącz podpowiedzi")->trigger();
    QStringList after;
    for (QWidget* c : controls)
        after << c->toolTip();
    QCOMPARE(after, before);

    // With the manual missing nothing is shown.
    f.action(f.w->menuHelp(), "Instrukcja obsługi")->trigger();
    QVERIFY(f.d.shown.isEmpty());
}

void WindowTest::yearSelector_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("year");
    QTest::addColumn<bool>("older");
    QTest::addColumn<QStringList>("labs");
    // The rows put the border of the older assessment between 2016 and 2017; only last year has a
    // laboratory, LabOld09.
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": 2016")) << b << "2016" << true << QStringList{};
        QTest::newRow(qPrintable(b + ": 2017")) << b << "2017" << false << QStringList{};
        QTest::newRow(qPrintable(b + ": last year"))
            << b << QString::number(currentYear() - 1) << false << QStringList{"LabOld09"};
    }
}

void WindowTest::yearSelector()
{
    QFETCH(QString, backend);
    QFETCH(QString, year);
    QFETCH(bool, older);
    QFETCH(QStringList, labs);
    Window f(backend);
    f.login("admin", "Talvik2026");
    QComboBox* years = f.w->sidePanel()->yearSelector();
    // The year list starts at 2011 and includes 2025.
    QCOMPARE(years->itemText(0), QString("2011"));
    QVERIFY(years->findText("2025") >= 0);
    // Cleared so that only the dialogs caused by changing the year are compared.
    f.d.shown.clear();

    years->setCurrentText(year);

    QCOMPARE(f.w->session()->year, year);
    QCOMPARE(f.w->olderAssessmentChosen(), older);
    // Exactly one wait notice is shown, and openWaits 0 shows it was closed again.
    QCOMPARE(f.d.shown, QStringList{"WAIT: Proszę czekać, trwa przygotowanie tabel ..."});
    QCOMPARE(f.d.openWaits, 0);
    QCOMPARE(f.items(f.w->sidePanel()->labSelector()), labs);
    // The refill keeps the selector's text.
    QCOMPARE(f.w->sidePanel()->labCode(), QString("VimraWL"));
}

void WindowTest::administrator_data()
{
    // Each string is queued as the answer to a text prompt; an empty list queues nothing, which
    // the rows treat as cancelling the prompt.
    QTest::addColumn<QStringList>("typed");  // empty: cancelled
    QTest::addColumn<bool>("opened");
    QTest::newRow("right password") << QStringList{AdministratorPassword} << true;
    QTest::newRow("wrong password") << QStringList{"Ver#2138W"} << false;
    QTest::newRow("empty") << QStringList{""} << false;
    QTest::newRow("cancelled") << QStringList{} << false;
}

void WindowTest::administrator()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, opened);
    Window f("sqlite");
    f.login("admin", "Talvik2026");
    f.d.shown.clear();
    for (const auto& t : typed)
        f.d.texts.enqueue(t);

    f.action(f.w->menuOther(), "Administrator")->trigger();

    // The password prompt appears exactly once in every row, and the administrator window opens
    // only for the right password.
    QCOMPARE(f.d.shown, QStringList{"INPUT: Hasło"});
    QCOMPARE(f.w->adminWindow()->isVisible(), opened);
    // The administrator window is never modal, so the main window stays usable beside it.
    QVERIFY(!f.w->adminWindow()->isModal());
}

void WindowTest::dateLabelOpensMenuOther()
{
    Window f("sqlite");
    f.login("lab01", "Rola1234");
    // A class 3 login has no "Inne" menu in the bar, yet clicking the date label still pops that
    // menu up.
    QVERIFY(!f.menus().contains("Inne"));
    QCOMPARE(f.w->sidePanel()->dateLabel()->text(), QDate::currentDate().toString("dd.MM.yyyy"));

    QTest::mouseClick(f.w->sidePanel()->dateLabel(), Qt::LeftButton);
    QVERIFY(f.w->menuOther()->isVisible());
    f.w->menuOther()->hide();

    // Behind it the administrator window still wants its password.
    f.d.texts.enqueue("admin");
    f.action(f.w->menuOther(), "Administrator")->trigger();
    QVERIFY(!f.w->adminWindow()->isVisible());
}

void WindowTest::historyByHand_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void WindowTest::historyByHand()
{
    QFETCH(QString, backend);
    Window f(backend);
    QAction* add = f.action(f.w->menuOther(), "Dodaj historię");
    // Before a login there is no one to write the entry for.
    add->trigger();
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Historia").toInt(), 0);

    // Logged in as "Admin", so rows 1 and 2 are both LOG entries keeping the code as typed: one
    // from the login, one from the menu.
    f.login("Admin", "Talvik2026");
    add->trigger();

    QStringList rows;
    QSqlQuery q = f.t.db->query("SELECT Lp, Status, Operator FROM TQ_Historia ORDER BY Lp");
    while (q.next())
        rows << QString("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toString(), q.value(2).toString());
    QCOMPARE(rows, (QStringList{"1 LOG Admin", "2 LOG Admin"}));
}

void WindowTest::pilotGroup_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("expected");  // empty: the stored deadline stays
    QTest::addColumn<QString>("refusal");
    // An empty `expected` means the stored deadline stays at 31 December of the current year. An
    // empty `refusal` means no message may appear; the last two rows must each show their refusal
    // text.
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": Zapisz")) << b << "2031-03-15" << true << "15.03.2031" << QString();
        QTest::newRow(qPrintable(b + ": Termin badań without Zapisz"))
            << b << "2031-03-15" << false << QString() << QString();
        QTest::newRow(qPrintable(b + ": day.month.year")) << b << "31.12.2026" << true << "31.12.2026" << QString();
        QTest::newRow(qPrintable(b + ": no such month")) << b << "2026-13-45" << true << QString()
                                                         << "To nie jest data: data (rrrr-mm-dd lub dd.mm.rrrr).";
        QTest::newRow(qPrintable(b + ": before 2011")) << b << "2010-12-31" << true << QString()
                                                       << "Data wcześniejsza niż 01.01.2011 nie jest przyjmowana.";
    }
}

void WindowTest::pilotGroup()
{
    QFETCH(QString, backend);
    QFETCH(QString, typed);
    QFETCH(bool, saved);
    QFETCH(QString, expected);
    QFETCH(QString, refusal);
    Window f(backend);
    f.login("admin", "Talvik2026");
    PilotGroup* g = f.w->pilotGroup();
    QVERIFY(g);
    QCOMPARE(g->title(), QString("Pilot: "));
    QCOMPARE(g->dateField()->minimumDate(), QDate(2011, 1, 1));
    QCOMPARE(g->dateField()->date(), QDate(currentYear(), 12, 31));
    const int shownBefore = f.d.messages.size();

    QLineEdit* text = g->dateField()->lineEdit();
    // Selecting all makes the typed text replace the whole date, and Return commits it, which is
    // when a bad date is refused.
    text->selectAll();
    QTest::keyClicks(text, typed);
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(f.d.messages.mid(shownBefore), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    // Saving keeps a valid typed date, while the read button brings back the stored deadline and
    // drops the typed one.
    QTest::mouseClick(saved ? g->saveButton() : g->readButton(), Qt::LeftButton);

    if (expected.isEmpty())
        expected = QString("31.12.%1").arg(currentYear());
    QCOMPARE(f.w->sidePanel()->deadlineLabel()->text(), expected);
    QCOMPARE(g->dateField()->date().toString("dd.MM.yyyy"), expected);
    // The table keeps ISO dates, so "15.03.2031" is checked as "2031-03-15".
    QCOMPARE(dateText(f.t.db->scalar("SELECT Termin_badan FROM TQ_Pilot")), QDate::fromString(expected, "dd.MM.yyyy").toString("yyyy-MM-dd"));
}

void WindowTest::exit_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Tak") << true;
    QTest::newRow("Nie") << false;
}

void WindowTest::exit()
{
    QFETCH(bool, yes);
    Window f("sqlite");
    QSignalSpy ended(f.w.get(), &Start::programEnded);
    // The queued answer goes to the exit question; the program ends only on yes.
    f.d.yesNo.enqueue(yes);

    f.w->exitAction()->trigger();

    // The question is shown once in both rows, recorded with a leading '?'.
    QCOMPARE(f.d.shown, QStringList{"?Czy chcesz opuścić program [Wyjście z programu]"});
    QCOMPARE(ended.count(), yes ? 1 : 0);
}

// While an operation runs on a worker, the general waiting window stays up,
// keeps the input from the other windows and offers "Anuluj" once.
void WindowTest::waitWindowOffersCancelDuringAnOperation()
{
    QWidget main;
    Prosze_czekac wait(&main);
    QtDialogs dialogs(&main);
    dialogs.setWaitWindow(&wait);
    auto* cancelButton = wait.findChild<QPushButton*>("cancelButton");
    QVERIFY(cancelButton);
    QVERIFY(!cancelButton->isVisibleTo(&wait));

    int cancelled = 0;
    // The callback is what "Anuluj" calls; the window turns application-modal and shows the button
    // while the operation runs.
    dialogs.operationStarted([&] { ++cancelled; });
    QVERIFY(wait.isVisible());
    QCOMPARE(wait.windowModality(), Qt::ApplicationModal);
    QVERIFY(cancelButton->isVisible());
    QCOMPARE(cancelButton->text(), QString("Anuluj"));
    // The operation's own waiting notice changes the title, not the window.
    dialogs.showWait("Proszę czekać, trwa obliczanie wyników...");
    dialogs.progress(3, 40);
    QCOMPARE(wait.windowTitle(), QString("Proszę czekać, trwa obliczanie wyników... (3 z 40)"));
    dialogs.closeWait();
    QVERIFY(wait.isVisible());
    // Two clicks call the callback only once, and the button is then disabled.
    cancelButton->click();
    cancelButton->click();
    QCOMPARE(cancelled, 1);
    QVERIFY(!cancelButton->isEnabled());

    // Ending the operation hides the window, makes it non-modal again and hides the button.
    dialogs.operationEnded();
    QVERIFY(!wait.isVisible());
    QCOMPARE(wait.windowModality(), Qt::NonModal);
    QVERIFY(!cancelButton->isVisibleTo(&wait));
    // Waiting windows of operations on the window's thread are as before.
    dialogs.showWait("Proszę czekać");
    QVERIFY(wait.isVisible());
    QVERIFY(!cancelButton->isVisibleTo(&wait));
    dialogs.closeWait();
    QVERIFY(!wait.isVisible());
}

void WindowTest::manualIsFoundWhereItIsInstalled()
{
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    // The guard puts the environment variable back however the test leaves, including through a
    // failed check.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_DIRS", dataDirs); });
    QTemporaryDir share;
    QVERIFY(share.isValid());
    // The temporary directory becomes the only data directory searched, so the manual cannot be
    // found elsewhere.
    qputenv("XDG_DATA_DIRS", share.path().toUtf8());
    // Nowhere: nothing to open, and nothing said.
    QVERIFY(app::manualPath().isEmpty());
    Window f("sqlite");
    const int shown = f.d.shown.size();
    // Opening a manual that cannot be found adds no dialog.
    f.w->openManual();
    QCOMPARE(f.d.shown.size(), shown);
    // Installed with the program's other shared files.
    QVERIFY(QDir(share.path()).mkpath("veltra"));
    const QString installed = share.filePath("veltra/" + QString::fromUtf8(app::ManualFileName));
    QFile pdf(installed);
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    // The file only has to exist; once written, manualPath returns its absolute path.
    pdf.write("%PDF-1.4\n");
    pdf.close();
    QCOMPARE(app::manualPath(), QFileInfo(installed).absoluteFilePath());
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
