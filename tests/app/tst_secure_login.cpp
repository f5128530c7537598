/*
 * Tests logging in through a secured PostgreSQL server. Each test builds a scheme filled with
 * demonstration data (Scheme). It may secure that scheme with store::secureServer and give
 * operators server passwords. It then opens a Start window (Window) that connects with the given
 * parameters and types credentials into the login panel. Scheme::secure must run before `gate` is
 * used, because `gate` is only filled there. The checks cover which role the session ends up
 * connected as, what the operator can reach and see, the history and attempt rows written, and how
 * the stored password verifier changes.
 */
#include "app/core/login.h"
#include "app/loginpanel.h"
#include "app/sidepanel.h"
#include "app/start.h"
#include "demo/demodata.h"
#include "scripteddialogs.h"
#include "sheets/sheetops.h"
#include "sheets/widgets/registrationpage.h"
#include "store/credentials.h"
#include "store/dataset.h"
#include "store/installer.h"
#include "store/secureserver.h"
#include "testdb.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

using namespace app;

namespace {

// Shared by the demo data and the window's connection, so the rows filled by fillDemoData belong
// to the year the window opens.
QString thisYear()
{
    return QString::number(QDate::currentDate().year());
}

// The window on the demonstration scheme; `params` is the settings
// file's login.
struct Window {
    ScriptedDialogs d;
    std::unique_ptr<Start> w;

    explicit Window(const store::ConnectionParams& params)
    {
        // Start calls the factory itself when it connects; `params` is captured by value, so the
        // lambda does not depend on the constructor's argument. "Lokalny" is what the profile
        // selector then shows, as WindowTest::frame checks.
        w = std::make_unique<Start>(d, [params] { return store::openPrepared(params, thisYear()); }, "Lokalny");
        // Connects before anyone logs in, so any dialog shown by the connection is already in `d`
        // when a test looks.
        w->startUp();
    }
    void login(const QString& login, const QString& password, const QString& newPassword = {})
    {
        w->loginPanel()->loginEdit()->setText(login);
        w->loginPanel()->passwordEdit()->setText(password);
        // The new and repeat fields only appear after the new-password button is clicked, so they
        // are filled after the click; an empty `newPassword` leaves the password unchanged.
        if (!newPassword.isEmpty()) {
            QTest::mouseClick(w->loginPanel()->newPasswordButton(), Qt::LeftButton);
            w->loginPanel()->newPasswordEdit()->setText(newPassword);
            w->loginPanel()->repeatEdit()->setText(newPassword);
        }
        QTest::mouseClick(w->loginPanel()->loginButton(), Qt::LeftButton);
    }
    int reachablePages() const
    {
        // A tab counts only if it is visible, enabled and its page widget is enabled; a class 3
        // laboratory gets 1.
        int n = 0;
        QTabWidget* tabs = w->mainTabs();
        for (int i = 0; i < tabs->count(); ++i)
            n += tabs->isTabVisible(i) && tabs->isTabEnabled(i) && tabs->widget(i)->isEnabled();
        return n;
    }
    // What the registration page shows of every section of every sheet type.
    QStringList registration() const
    {
        QStringList rows;
        sheets::RegistrationPage* page = w->registrationPage();
        // Sheet types 1 to 11 and sections 1 to 9 are probed; section() gives null where there is
        // none, and those are skipped. Each row reads like "3.2: a|b|c", in fieldNames() order, so
        // two snapshots compare row for row.
        for (int nr = 1; nr <= 11; ++nr)
            for (int sek = 1; sek <= 9; ++sek)
                if (store::DataSet* set = page->section(nr, sek))
                    for (int r = 0; r < set->rowCount(); ++r) {
                        QStringList values;
                        for (const QString& f : set->fieldNames())
                            values << set->value(r, f).toString();
                        rows << QString("%1.%2: %3").arg(nr).arg(sek).arg(values.join('|'));
                    }
        return rows;
    }
};

struct Scheme {
    // `t` owns the test database, `report` keeps the role names made by secure(), and `gate` is
    // the login the secured window connects with.
    TestDb t;
    store::SecureServerReport report;
    store::ConnectionParams gate;

    // Always PostgreSQL, since roles and pg_authid are needed; init() skips every test when that
    // backend is not configured.
    Scheme() : t(makeTestDb("postgres")) { demo::fillDemoData(*t.db, thisYear()); }
    void secure()
    {
        report = store::secureServer(*t.db, "Bramka2026");
        gate = t.db->params();
        gate.user = report.roles.gate;
        // The gate role's password is the lower-case form of the one given to secureServer, the
        // same folding that passwordChangedAtLogin shows for operators.
        gate.password = "bramka2026";
    }
    QString verifierOf(const QString& code)
    {
        // Reads the verifier stored for the operator's own role; pg_authid is only readable by
        // superusers, so this goes through the test's own connection rather than the window's.
        return t.db->scalar("SELECT rolpassword FROM pg_authid WHERE rolname = ?",
                            {store::operatorRoleName(*t.db, code)})
            .toString();
    }
};

}  // namespace

class SecureLoginTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void laboratorySeesWhatItSawBefore();
    void organiserLogsIn();
    void operatorWithoutServerPassword();
    void passwordChangedAtLogin();
};

// Every test needs server roles, so none can run on SQLite.
void SecureLoginTest::init()
{
    if (!testBackends().contains("postgres"))
        QSKIP("VELTRA_TEST_PG not set");
}

void SecureLoginTest::laboratorySeesWhatItSawBefore()
{
    Scheme s;
    QStringList before;
    {
        // The inner block destroys this unsecured window, and with it its connection, before the
        // server is secured; `before` is the snapshot later compared.
        Window f(s.t.db->params());
        f.login("gda01", "Gdansk0001");
        QVERIFY(f.w->loggedIn());
        before = f.registration();
    }
    QVERIFY(!before.isEmpty());
    s.secure();
    store::setServerPassword(*s.t.db, "gda01", "Gdansk0001");

    Window f(s.gate);
    QVERIFY2(f.d.shown.isEmpty(), qPrintable(f.d.shown.join('|')));
    // The code and password are typed in upper case and must still be accepted.
    f.login("GDA01", "GDANSK0001");
    QVERIFY2(f.w->loggedIn(), qPrintable(f.d.shown.join('|')));
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join('|')));
    // After the login the session no longer runs as the gate role but as the role made for the
    // operator.
    QCOMPARE(f.w->session()->db.params().user, store::operatorRoleName(*s.t.db, "gda01"));
    QCOMPARE(f.w->sidePanel()->classLabel()->text(), QString("3"));
    QCOMPARE(f.w->sidePanel()->labCode(), QString("GDA01"));
    QCOMPARE(f.reachablePages(), 1);
    // Securing must not change what the laboratory sees: the same rows, in the same order, as
    // before.
    QCOMPARE(f.registration(), before);
    QCOMPARE(s.t.db->scalar("SELECT Operator FROM TQ_Historia WHERE Status = 'LOG' ORDER BY Lp DESC").toString(),
             QString("GDA01"));

    // The laboratory's own sheet can still be tested and approved through
    // its role (the round is locked while the flag is written).
    f.d.yesNo.enqueue(true);
    sheets::RegistrationPage* page = f.w->registrationPage();
    // The queued `true` answers the approval's yes/no question; any outcome except Failed passes.
    const sheets::ApprovalResult r = sheets::pressApproval(*f.w->session(), {page->selection(), 1});
    QVERIFY2(r.outcome != sheets::ApprovalOutcome::Failed, qPrintable(f.d.shown.join('|')));
}

// The organiser's server password is set to the initial one; class 0 must reach every tab and,
// through the organiser group, count as many distinct laboratories as the owner's connection sees.
void SecureLoginTest::organiserLogsIn()
{
    Scheme s;
    s.secure();
    store::setServerPassword(*s.t.db, "admin", store::InitialPassword);
    Window f(s.gate);
    f.login("admin", store::InitialPassword);
    QVERIFY2(f.w->loggedIn(), qPrintable(f.d.shown.join('|')));
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join('|')));
    QCOMPARE(f.w->sidePanel()->classLabel()->text(), QString("0"));
    QCOMPARE(f.reachablePages(), f.w->mainTabs()->count());
    // Every laboratory's rows, through the organiser group.
    QCOMPARE(f.w->session()->db.scalar("SELECT count(DISTINCT Kod_lab) FROM TQ_Arkusze").toInt(),
             s.t.db->scalar("SELECT count(DISTINCT Kod_lab) FROM TQ_Arkusze").toInt());
    QCOMPARE(f.w->session()->db.scalar("SELECT current_user").toString(), s.report.roles.organiser);
}

// No setServerPassword call is made for ols02, so the login is refused with exactly one message,
// the program ends once and one failed attempt is counted in TQ_Logowania.
void SecureLoginTest::operatorWithoutServerPassword()
{
    Scheme s;
    s.secure();
    Window f(s.gate);
    QSignalSpy ended(f.w.get(), &Start::programEnded);
    f.login("ols02", "Olsztyn002");
    QVERIFY(!f.w->loggedIn());
    QCOMPARE(f.d.messages, QStringList{QString::fromUtf8(RefusalMessage)});
    QCOMPARE(ended.count(), 1);
    QCOMPARE(s.t.db->scalar("SELECT Bledy FROM TQ_Logowania WHERE Kod_operatora = 'ols02'").toInt(), 1);
}

void SecureLoginTest::passwordChangedAtLogin()
{
    Scheme s;
    s.secure();
    store::setServerPassword(*s.t.db, "war07", "Warszawa07");
    // The verifier before the change, so the test can prove the change reached the server.
    const QString old = s.verifierOf("war07");
    Window f(s.gate);
    f.login("war07", "Warszawa07", "Nowe-Haslo");
    QVERIFY2(f.w->loggedIn(), qPrintable(f.d.shown.join('|')));
    QVERIFY(f.d.messages.contains(QString::fromUtf8(PasswordChangedMessage)));
    const QString now = s.verifierOf("war07");
    QVERIFY(now != old);
    // A PostgreSQL SCRAM verifier has the form "SCRAM-SHA-256$iterations:salt$..."; the first
    // section between '$' gives "iterations:salt" and its second ':' part is the Base64 salt.
    const QByteArray salt = QByteArray::fromBase64(now.section('$', 1, 1).section(':', 1, 1).toLatin1());
    // Rebuilding the verifier from the upper-case form gives the stored one, so the typed
    // "Nowe-Haslo" was folded before it was hashed.
    QCOMPARE(store::scramVerifier(store::foldedServerPassword("NOWE-HASLO"), salt), now);
    // The program's later connections (a worker's) use the new password.
    QCOMPARE(f.w->session()->db.params().password, QString("nowe-haslo"));
}

QTEST_MAIN(SecureLoginTest)
#include "tst_secure_login.moc"
