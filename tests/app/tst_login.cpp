/*
 * Drives app::login, the password change, the wait after repeated wrong passwords, the deadline in
 * the control row, the laboratory codes, the change of year and the year lists through the store
 * layer. Each data row runs against a backend from testBackends() on a fresh test database, mostly
 * filled with operators by addStaff. ScriptedDialogs stands in for the user and records every
 * message, error and shown text. The tests check the LoginResult, the Session's login fields, the
 * TQ_Historia rows and, through passwordIs, the password hash stored for an operator.
 */
#include "app/core/controlrow.h"
#include "app/core/login.h"
#include "app/core/navigation.h"
#include "admin/operations.h"
#include "store/credentials.h"
#include "operators.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

using namespace app;

namespace {

QStringList historyRows(store::Database& db)
{
    QStringList rows;
    // Rows come back in Lp order as "Lp Status Operator", e.g. "1 LOG admin"; a table without rows
    // gives an empty list.
    QSqlQuery q = db.query("SELECT Lp, Status, Operator FROM TQ_Historia ORDER BY Lp");
    while (q.next())
        rows << QString("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toString(), q.value(2).toString());
    return rows;
}

// The password the login now takes for `login` (only its hash is kept).
bool passwordIs(store::Database& db, const QString& login, const QString& password)
{
    // The database kind goes to verifyPassword with the stored hash, so the check uses the same
    // kind the hash was stored for.
    return store::verifyPassword(db.kind(), store::storedPasswordHash(db, login), password);
}

}  // namespace

class LoginTest : public QObject {
    Q_OBJECT
private slots:
    void login_data();
    void login();
    void passwordChange_data();
    void passwordChange();
    void wrongPasswordsInARow_data();
    void wrongPasswordsInARow();
    void olderBuildPassword_data();
    void olderBuildPassword();
    void unreadableControlRow_data();
    void unreadableControlRow();
    void controlRowDeadline_data();
    void controlRowDeadline();
    void labSelectorCodes_data();
    void labSelectorCodes();
    void yearChange_data();
    void yearChange();
    void failingYearReload_data();
    void failingYearReload();
    void yearLists_data();
    void yearLists();
};

void LoginTest::login_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    // In a refused row permissionClass is -1 and is never compared.
    QTest::addColumn<QString>("operatorCode");  // empty: refused
    QTest::addColumn<int>("permissionClass");

    for (const QString& b : testBackends()) {
        // Starts a row named "backend: case", puts the backend into the first column and returns a
        // pointer, so each row line can keep streaming values with *row(...) <<.
        auto row = [&](const char* name) { return &(QTest::newRow(qPrintable(b + ": " + name)) << b); };
        *row("right password") << "admin" << "Talvik2026" << "admin" << 0;
        *row("class 3, own laboratory") << "lab01" << "Rola1234" << "lab01" << 3;
        *row("other letter case of the login") << "ADMIN" << "Talvik2026" << "admin" << 0;
        *row("wrong password") << "admin" << "Talvik2025" << "" << -1;
        *row("password of another operator") << "admin" << "Koord2024" << "" << -1;
        *row("unknown login") << "nikt" << "Talvik2026" << "" << -1;
        *row("blocked operator") << "zablok" << "Blok12345" << "" << -1;
        *row("quote trick in both fields") << "' or '1'='1" << "' or '1'='1" << "" << -1;
        *row("quote trick in the password") << "admin" << "x' OR 'a'='a" << "" << -1;
        *row("caret trick in the password") << "admin" << "^ or ^1^=^1" << "" << -1;
        *row("caret after the right password") << "admin" << "Talvik2026^" << "" << -1;
        *row("empty fields") << "" << "" << "" << -1;
        *row("quote and caret in a stored password") << "cytat" << "O'Ne^l12" << "cytat" << 4;
    }
}

void LoginTest::login()
{
    QFETCH(QString, backend);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, operatorCode);
    QFETCH(int, permissionClass);

    TestDb t = makeTestDb(backend);
    addStaff(*t.db);
    ScriptedDialogs d;
    store::Session s(*t.db, d, QString::number(currentYear()));
    ControlRow row(*t.db);
    int accepted = 0, loaded = 0;
    LoginSteps steps;
    steps.accepted = [&](const LoginResult&) { ++accepted; };
    // loadPages asserts that accepted has already run once, which fixes the order of the two
    // steps.
    steps.loadPages = [&](const LoginResult&) {
        QCOMPARE(accepted, 1);
        ++loaded;
    };

    const LoginResult r = app::login(s, row, {login, password, {}, {}}, steps);

    QVERIFY(d.errors.isEmpty());
    // The deadline is read from the control row before the credentials are judged, so even a
    // refused login reports December 31 of the current year.
    QCOMPARE(r.deadline, QString("%1-12-31").arg(currentYear()));
    if (operatorCode.isEmpty()) {
        QCOMPARE(r.outcome, LoginOutcome::Refused);
        // A refusal shows only RefusalMessage, runs neither step, writes no history and leaves the
        // admin password as it was.
        QCOMPARE(d.shown, QStringList{RefusalMessage});
        QCOMPARE(accepted + loaded, 0);
        QVERIFY(!s.login.loggedIn());
        QVERIFY(historyRows(*t.db).isEmpty());
        QVERIFY(passwordIs(*t.db, "admin", "Talvik2026"));
        return;
    }
    QCOMPARE(r.outcome, LoginOutcome::LoggedIn);
    QVERIFY(r.completed);
    QVERIFY(d.shown.isEmpty());
    QCOMPARE(loaded, 1);
    QCOMPARE(s.login.loginCode, login);
    QCOMPARE(s.login.operatorCode, operatorCode);
    QCOMPARE(s.login.permissionClass, permissionClass);
    // All pages are open for classes 0 to 2, and the "other" menu only for class 0.
    QCOMPARE(r.permissions.allPages, permissionClass < 3);
    QCOMPARE(r.permissions.menuOther, permissionClass == 0);
    // The history shows the login as it was typed.
    QCOMPARE(historyRows(*t.db), QStringList{"1 LOG " + login});
}

void LoginTest::passwordChange_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("storedAfter");

    // Across these rows, only new passwords of 8 to 10 characters whose repeat matches exactly are
    // stored. A mismatch, a different letter case, a shorter or an empty entry is dropped
    // silently, while an 11-character one shows PasswordChangeError.
    const QStringList changed{PasswordChangedMessage};
    const QStringList refused{PasswordChangeError};
    for (const QString& b : testBackends()) {
        auto row = [&](const char* name) { return &(QTest::newRow(qPrintable(b + ": " + name)) << b); };
        *row("eight characters, equal") << "Nowe1234" << "Nowe1234" << changed << "Nowe1234";
        *row("ten characters with quote and caret") << "Ab'^cd1234" << "Ab'^cd1234" << changed << "Ab'^cd1234";
        *row("repeat differs") << "Nowe1234" << "Nowe1235" << QStringList() << "Talvik2026";
        *row("repeat differs in letter case") << "Nowe1234" << "nowe1234" << QStringList() << "Talvik2026";
        *row("seven characters") << "Nowe123" << "Nowe123" << QStringList() << "Talvik2026";
        *row("nothing typed") << "" << "" << QStringList() << "Talvik2026";
        // Salted hashes cannot be compared: two operators may share a password.
        *row("used by another operator") << "Koord2024" << "Koord2024" << changed << "Koord2024";
        *row("longer than ten characters") << "Nowe1234567" << "Nowe1234567" << refused << "Talvik2026";
    }
}

void LoginTest::passwordChange()
{
    QFETCH(QString, backend);
    QFETCH(QString, newPassword);
    QFETCH(QString, repeat);
    QFETCH(QStringList, messages);
    QFETCH(QString, storedAfter);

    TestDb t = makeTestDb(backend);
    addStaff(*t.db);
    ScriptedDialogs d;
    store::Session s(*t.db, d, QString::number(currentYear()));
    ControlRow row(*t.db);

    // The admin's right password is passed with the new password and its repeat, so the change is
    // tried during a login that succeeds.
    const LoginResult r = app::login(s, row, {"admin", "Talvik2026", newPassword, repeat});

    QCOMPARE(d.messages, messages);
    if (!messages.isEmpty() && messages.first() == PasswordChangedMessage)
        QCOMPARE(d.lastCaption, QString(PasswordChangedTitle));
    QVERIFY(passwordIs(*t.db, "admin", storedAfter));
    // After this login, Haslo holds only the placeholder; the password itself is checked through
    // storedPasswordHash.
    QVERIFY(store::isPasswordPlaceholder(t.db->scalar("SELECT Haslo FROM TQ_Personel WHERE Kod_operatora = 'admin'")));
    // A refused change does not stop the login.
    QCOMPARE(r.outcome, LoginOutcome::LoggedIn);
    QVERIFY(r.completed);
    QCOMPARE(historyRows(*t.db), QStringList{"1 LOG admin"});
}

void LoginTest::wrongPasswordsInARow_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("wrong");           // wrong passwords before the try, each a new start
    QTest::addColumn<bool>("rightBetween");   // the right password once after the fourth
    QTest::addColumn<int>("secondsAgo");      // of the last wrong one, on the server's clock
    QTest::addColumn<bool>("wrongAfter");     // then one more wrong password
    QTest::addColumn<bool>("waits");
    // The rows set the limits: four wrong tries do not cause a wait and five do. A wait still
    // holds 29 s after the last wrong try and is over at 30 s.
    for (const QString& b : testBackends()) {
        auto row = [&](const char* name) { return &(QTest::newRow(qPrintable(b + ": " + name)) << b); };
        *row("four wrong") << 4 << false << 0 << false << false;
        *row("five wrong") << 5 << false << 0 << false << true;
        *row("five wrong, 29 s ago") << 5 << false << 29 << false << true;
        *row("five wrong, 30 s ago") << 5 << false << 30 << false << false;
        *row("a wrong one after the wait") << 5 << false << 30 << true << true;
        *row("right one between") << 5 << true << 0 << false << false;
    }
}

void LoginTest::wrongPasswordsInARow()
{
    QFETCH(QString, backend);
    QFETCH(int, wrong);
    QFETCH(bool, rightBetween);
    QFETCH(int, secondsAgo);
    QFETCH(bool, wrongAfter);
    QFETCH(bool, waits);

    TestDb t = makeTestDb(backend);
    addStaff(*t.db);
    // Each try builds its own dialogs, session and control row, so nothing but the database
    // carries state from one try to the next.
    auto attempt = [&](const QString& login, const QString& password) {
        // A refused login ends the program: every try is a new start.
        ScriptedDialogs d;
        store::Session s(*t.db, d, QString::number(currentYear()));
        ControlRow row(*t.db);
        const LoginResult r = app::login(s, row, {login, password, {}, {}});
        return std::make_pair(r.outcome, d.shown);
    };
    for (int i = 0; i < wrong; ++i) {
        // With rightBetween the right password comes before the fifth wrong one, so four wrong
        // tries precede it and one follows; no wait is expected.
        if (rightBetween && i == 4)
            QCOMPARE(attempt("admin", "Talvik2026").first, LoginOutcome::LoggedIn);
        // The login in another letter case is the same login.
        QCOMPARE(attempt(i % 2 ? "ADMIN" : "admin", "Zle12345").first, LoginOutcome::Refused);
    }
    // Another login's wrong passwords count for that login only.
    QCOMPARE(attempt("lab01", "Zle12345").first, LoginOutcome::Refused);
    // No WHERE: every TQ_Logowania row, lab01's too, gets its last error moved back by secondsAgo
    // on the server's clock.
    const QDateTime last = store::serverNow(*t.db).addSecs(-secondsAgo);
    t.db->execute("UPDATE TQ_Logowania SET Ostatni_blad = ?", {last});
    // After a 30 s wait one more wrong try is refused as usual and starts a new wait, so the right
    // password must wait again.
    if (wrongAfter)  // checked once the wait is over
        QCOMPARE(attempt("admin", "Zle12345").first, LoginOutcome::Refused);

    const auto [outcome, shown] = attempt("admin", "Talvik2026");
    if (waits) {
        // Not checked, not refused: the panel stays for a later try.
        QCOMPARE(outcome, LoginOutcome::Failed);
        QCOMPARE(shown.size(), 1);
        const QString text = QString::fromUtf8(LoginWaitMessage);
        // Takes the message up to its %1 placeholder, so the number of seconds can be read right
        // after that prefix.
        const QString before = text.left(text.indexOf("%1"));
        QVERIFY2(shown.first().startsWith(before) && shown.first().endsWith(" s."), qPrintable(shown.first()));
        // The seconds left, on the server's clock (which may tick meanwhile).
        const int left = shown.first().mid(before.size()).section(' ', 0, 0).toInt();
        // Upper bound: 30 minus secondsAgo, e.g. 29 s ago leaves exactly 1. After wrongAfter the
        // last wrong try is fresh, so up to 30.
        QVERIFY2(left >= 1 && left <= 30 - (wrongAfter ? 0 : secondsAgo), qPrintable(shown.first()));
        // A waiting login writes no LOG row for admin.
        QVERIFY(historyRows(*t.db).filter("LOG admin").isEmpty());
        return;
    }
    QCOMPARE(outcome, LoginOutcome::LoggedIn);
    QVERIFY(shown.isEmpty());
    // The right password starts the count again.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(attempt("admin", "Zle12345").first, LoginOutcome::Refused);
    QCOMPARE(attempt("admin", "Talvik2026").first, LoginOutcome::LoggedIn);
}

void LoginTest::olderBuildPassword_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("in");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": as stored")) << b << "Rola1234" << true;
        QTest::newRow(qPrintable(b + ": other letter case")) << b << "ROLA1234" << true;
        QTest::newRow(qPrintable(b + ": wrong")) << b << "Rola1235" << false;
    }
}

void LoginTest::olderBuildPassword()
{
    QFETCH(QString, backend);
    QFETCH(QString, typed);
    QFETCH(bool, in);

    // addStaff writes the passwords as an older build does: readable in Haslo.
    TestDb t = makeTestDb(backend);
    addStaff(*t.db);
    ScriptedDialogs d;
    store::Session s(*t.db, d, QString::number(currentYear()));
    ControlRow row(*t.db);

    const LoginResult r = app::login(s, row, {"lab01", typed, {}, {}});

    QCOMPARE(r.outcome, in ? LoginOutcome::LoggedIn : LoginOutcome::Refused);
    const QVariant haslo = t.db->scalar("SELECT Haslo FROM TQ_Personel WHERE Kod_operatora = 'lab01'");
    // Taken as a hash at the operator's first login, and only his.
    QCOMPARE(store::isPasswordPlaceholder(haslo), in);
    QCOMPARE(passwordIs(*t.db, "lab01", "Rola1234"), in);
    QVERIFY(!store::isPasswordPlaceholder(t.db->scalar("SELECT Haslo FROM TQ_Personel WHERE Kod_operatora = 'koord'")));
}

void LoginTest::unreadableControlRow_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void LoginTest::unreadableControlRow()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    // Without TQ_Pilot the control row cannot be read, and the test expects the login to end
    // before any credential check.
    t.db->execute("DROP TABLE TQ_Pilot");
    ScriptedDialogs d;
    store::Session s(*t.db, d, QString::number(currentYear()));
    ControlRow row(*t.db);

    const LoginResult r = app::login(s, row, {"admin", "Talvik2026", {}, {}});

    // The server's text, and the panel stays for another try: no refusal.
    QCOMPARE(r.outcome, LoginOutcome::Failed);
    QCOMPARE(d.errors.size(), 1);
    QVERIFY(!d.errors.first().isEmpty());
    QVERIFY(d.messages.isEmpty());
    QVERIFY(!s.login.loggedIn());
}

void LoginTest::controlRowDeadline_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("saved");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": edited and saved")) << b << true;
        QTest::newRow(qPrintable(b + ": edited, not saved")) << b << false;
    }
}

void LoginTest::controlRowDeadline()
{
    QFETCH(QString, backend);
    QFETCH(bool, saved);
    TestDb t = makeTestDb(backend);
    const QString original = QString("%1-12-31").arg(currentYear());
    ControlRow row(*t.db);
    QSignalSpy shown(&row, &ControlRow::deadlineShown);
    QCOMPARE(row.read(), original);

    // The new deadline lives only in the row object until save() writes it. Save returns the date
    // as "yyyy-MM-dd" without showing anything.
    row.setDeadline(QDate(2030, 5, 6));
    ScriptedDialogs d;
    if (saved)
        QCOMPARE(row.save(d), QString("2030-05-06"));
    QVERIFY(d.shown.isEmpty());
    const QString expected = saved ? "2030-05-06" : original;

    // "Termin badań" reads the row again; another workstation's login reads it too.
    QCOMPARE(row.read(), expected);
    // A second connection shows whether the date reached the database: the saved date, otherwise
    // the original December 31.
    auto other = reopen(t);
    ControlRow otherRow(*other);
    QCOMPARE(otherRow.read(), expected);
    // The last deadlineShown signal from the first row carries the same date its final read
    // returned.
    QCOMPARE(shown.last().first().toString(), expected);
}

void LoginTest::labSelectorCodes_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("yearOffset");
    QTest::addColumn<QStringList>("codes");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": this year")) << b << 0 << QStringList{"LabGle02", "LabRol01", "VimraWL"};
        QTest::newRow(qPrintable(b + ": last year")) << b << -1 << QStringList{"LabOld09"};
        QTest::newRow(qPrintable(b + ": a year without laboratories")) << b << -5 << QStringList{};
    }
}

void LoginTest::labSelectorCodes()
{
    QFETCH(QString, backend);
    QFETCH(int, yearOffset);
    QFETCH(QStringList, codes);
    TestDb t = makeTestDb(backend);
    addStaff(*t.db);
    // Reserved statistics rows of last year too, and a duplicate code.
    addLaboratory(*t.db, "[Qpt]", currentYear() - 1, 1008);
    addLaboratory(*t.db, "LabOld09", currentYear() - 1, 10);

    QCOMPARE(laboratorySelectorCodes(*t.db, QString::number(currentYear() + yearOffset)), codes);
}

void LoginTest::yearChange_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("older");
    QTest::addColumn<bool>("changed");
    // In these rows a target of 2016 or earlier gives Older. "changed" is true exactly where from
    // and to fall on different sides of that line, e.g. 2016 to 2026 but not 2011 to 2016.
    QTest::newRow("2017 to 2016") << "2017" << "2016" << true << true;
    QTest::newRow("2016 to 2017") << "2016" << "2017" << false << true;
    QTest::newRow("2011 to 2016") << "2011" << "2016" << true << false;
    QTest::newRow("2017 to 2025") << "2017" << "2025" << false << false;
    QTest::newRow("2016 to 2026") << "2016" << "2026" << false << true;
}

void LoginTest::yearChange()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, older);
    QFETCH(bool, changed);
    TestDb t = makeTestDb("sqlite");
    ScriptedDialogs d;
    store::Session s(*t.db, d, from);
    QList<bool> reloads;

    // The reload callback runs exactly once, while the one wait box is open, and receives the
    // changed flag.
    QVERIFY(changeYear(s, to, [&](bool c) {
        QCOMPARE(d.openWaits, 1);
        reloads << c;
    }));

    QCOMPARE(s.year, to);
    QCOMPARE(s.assessment == store::Assessment::Older, older);
    QCOMPARE(reloads, QList<bool>{changed});
    // ScriptedDialogs records the wait box as "WAIT: " plus its text, and openWaits back at 0
    // shows it was closed.
    QCOMPARE(d.shown, QStringList{QString("WAIT: ") + YearChangeWait});
    QCOMPARE(d.openWaits, 0);
}

void LoginTest::failingYearReload_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void LoginTest::failingYearReload()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    ScriptedDialogs d;
    store::Session s(*t.db, d, "2020");
    bool reachedAfter = false;

    // The query on a missing table must end the reload: the flag after it is expected to stay
    // false.
    const bool ok = changeYear(s, "2015", [&](bool) {
        t.db->query("SELECT * FROM TQ_Nieistniejaca");
        reachedAfter = true;
    });

    QVERIFY(!ok);
    QVERIFY(!reachedAfter);
    QCOMPARE(d.errors.size(), 1);
    QCOMPARE(d.openWaits, 0);
    // The assessment for 2015 is already Older although the reload failed, and the wait box is
    // closed anyway.
    QCOMPARE(s.assessment, store::Assessment::Older);
}

// Both ends are included, e.g. 2011 to 2013 gives three years; first > last gives an empty list.
QStringList yearRange(int first, int last)
{
    QStringList years;
    for (int y = first; y <= last; ++y)
        years << QString::number(y);
    return years;
}

// The year selector and the new-year target list, on a fixed day around the
// turn of a year: the year just ended stays open, the next one can be made.
void LoginTest::yearLists_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QList<int>>("labYears");     // TQ_Laboratoria.Rok
    QTest::addColumn<QStringList>("roundYears");  // TQ_Probki.Rok, a text
    QTest::addColumn<QStringList>("selectable");
    QTest::addColumn<QStringList>("targets");
    // By these rows, selectable runs from the earlier of 2011 and the first held year, and targets
    // from the earlier of 2013 and that year. Both end at the later of next year and the last held
    // year, e.g. rounds 2012–2033 on 2027-01-01 give 2011–2033 and 2012–2033.
    for (const QString& b : testBackends()) {
        auto row = [&](const char* name) { return &(QTest::newRow(qPrintable(b + ": " + name)) << b); };
        *row("last day of 2026, empty") << QDate(2026, 12, 31) << QList<int>{} << QStringList{} << yearRange(2011, 2027)
                                        << yearRange(2013, 2027);
        *row("first day of 2027") << QDate(2027, 1, 1) << QList<int>{2026} << QStringList{"2026"}
                                  << yearRange(2011, 2028) << yearRange(2013, 2028);
        *row("mid 2030") << QDate(2030, 6, 15) << QList<int>{2029, 2030} << QStringList{"2030"}
                         << yearRange(2011, 2031) << yearRange(2013, 2031);
        *row("laboratories from 2008") << QDate(2027, 1, 1) << QList<int>{2008, 2026} << QStringList{}
                                       << yearRange(2008, 2028) << yearRange(2008, 2028);
        *row("rounds from 2012 to 2033") << QDate(2027, 1, 1) << QList<int>{} << QStringList{"2012", "2033"}
                                         << yearRange(2011, 2033) << yearRange(2012, 2033);
        // A year typed wrongly into a row does not stretch the lists.
        *row("implausible years held") << QDate(2027, 1, 1) << QList<int>{0, 20260} << QStringList{"26", "x"}
                                       << yearRange(2011, 2028) << yearRange(2013, 2028);
    }
}

void LoginTest::yearLists()
{
    QFETCH(QString, backend);
    QFETCH(QDate, today);
    QFETCH(QList<int>, labYears);
    QFETCH(QStringList, roundYears);
    QFETCH(QStringList, selectable);
    QFETCH(QStringList, targets);
    TestDb t = makeTestDb(backend, false);
    int nr = 1;
    // Each laboratory row gets its own Nr, numbered from 1, with the same code L01.
    for (int y : labYears)
        t.db->execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, ?)", {nr++, "L01", y});
    for (const QString& y : roundYears)
        t.db->execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES (?, ?, ?)", {"GM " + y + ".1", 1, y});

    const store::HeldYears held = store::heldYears(*t.db);

    QCOMPARE(selectableYears(today, held), selectable);
    QCOMPARE(admin::targetYears(today, held), targets);
    // The current calendar year must always be selectable.
    QVERIFY(selectable.contains(QString::number(today.year())));
}

// QTEST_GUILESS_MAIN runs on a QCoreApplication, as these tests use no widgets.
QTEST_GUILESS_MAIN(LoginTest)
#include "tst_login.moc"
