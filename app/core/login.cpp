#include "app/core/login.h"

#include "store/credentials.h"
#include "store/passwords.h"
#include "store/secureserver.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace app {

bool isAdministratorPassword(const QString& typed)
{
    return store::isBuiltInPassword(store::BuiltInPassword::Administrator, typed);
}

LoginResult login(store::Session& s, ControlRow& controlRow, const LoginInput& in, const LoginSteps& steps)
{
    LoginResult r;
    store::Dialogs& d = s.dialogs;

    // The control row first: it is the test that the database is there.
    if (!store::guarded(d, store::OnError::ServerText, [&] { r.deadline = controlRow.read(); }))
        return r;

    // Wrong passwords in a row make the next try wait; the password is
    // not even looked at meanwhile.
    int wait = 0;
    if (!store::guarded(d, store::OnError::ServerText, [&] { wait = store::loginWait(s.db, in.login); }))
        return r;
    if (wait > 0) {
        d.message(QString::fromUtf8(LoginWaitMessage).arg(wait));
        return r;
    }

    bool found = false;
    bool plainStored = false;
    const bool queried = store::guarded(d, store::OnError::ServerText, [&] {
        // On a secured server the server checked the password when this
        // connection (the operator's own role) was opened; any other
        // connection names nobody.
        const bool secure = store::isSecureServer(s.db);
        if (secure && store::textKey(s.db, store::currentOperator(s.db)) != store::textKey(s.db, in.login))
            return;
        QSqlQuery q = s.db.query(
            secure ? "SELECT Kod_operatora, Kod_lab, Klasa_up FROM TQ_Personel "
                     "WHERE Kod_operatora = ? AND (Status <> ? OR Status IS NULL)"
                   : "SELECT Kod_operatora, Kod_lab, Klasa_up, Haslo FROM TQ_Personel "
                     "WHERE Kod_operatora = ? AND (Status <> ? OR Status IS NULL)",
            {in.login, QStringLiteral("b")});
        if (!q.next())
            return;
        const QString code = q.value(0).toString();
        const QVariant haslo = secure ? QVariant() : q.value(3);
        if (secure) {
        } else if (store::isPasswordPlaceholder(haslo)) {
            if (!store::verifyPassword(s.db.kind(), store::storedPasswordHash(s.db, code), in.password))
                return;
        } else {
            // Added by a workstation of an older build: compared as the
            // database compares text, then kept as a hash from now on.
            if (store::textKey(s.db, haslo.toString()) != store::textKey(s.db, in.password))
                return;
            plainStored = true;
        }
        found = true;
        s.login.loginCode = in.login;
        s.login.operatorCode = code;
        s.login.labCode = q.value(1).toString();
        // An operator stored without a class gets the fewest rights, not all of them.
        s.login.permissionClass = q.value(2).isNull() ? 4 : q.value(2).toInt();
    });
    if (!queried)
        return r;
    if (!found) {
        // Counted where the program's end cannot lose it; a database that
        // refuses the write changes nothing the user is told.
        try {
            store::recordWrongPassword(s.db, in.login);
        } catch (const store::DbError&) {
        }
        d.message(QString::fromUtf8(RefusalMessage));
        r.outcome = LoginOutcome::Refused;
        return r;
    }
    // What cannot be written here (a database that only reads) is done at
    // the next start: the operator is in either way.
    try {
        store::clearWrongPasswords(s.db, in.login);
        if (plainStored)
            store::hashPlainPasswords(s.db, s.login.operatorCode);
    } catch (const store::DbError&) {
    }

    r.outcome = LoginOutcome::LoggedIn;
    r.permissions = permissionsForClass(s.login.permissionClass);
    if (steps.accepted)
        steps.accepted(r);

    if (in.newPassword.size() >= MinNewPasswordLength && in.newPassword == in.repeat) {
        r.passwordChanged = store::guarded(
            d, store::OnError::FixedMessage,
            [&] {
                if (in.newPassword.size() > store::MaxPasswordLength)
                    throw store::DbError(QString::fromUtf8(PasswordChangeError), store::DbErrorKind::TooLong);
                store::setOperatorPassword(s.db, s.login.operatorCode, in.newPassword);
            },
            QString::fromUtf8(PasswordChangeError));
        if (r.passwordChanged)
            d.message(QString::fromUtf8(PasswordChangedMessage), QString::fromUtf8(PasswordChangedTitle));
    }

    if (steps.loadPages
        && !store::guarded(d, store::OnError::ServerText, [&] { steps.loadPages(r); }))
        return r;

    // The operator is in whatever happens to the entry (reported on standard error).
    r.completed = store::appendHistoryOrReport(s, QString::fromLatin1(store::history::Login));
    return r;
}

}  // namespace app

namespace app {

OperatorConnection connectOperator(store::Database& gate, store::Dialogs& d, const LoginInput& in)
{
    OperatorConnection c;
    int wait = 0;
    store::ConnectionParams params;
    if (!store::guarded(d, store::OnError::ServerText, [&] {
            wait = store::loginWait(gate, in.login);
            params = store::operatorConnection(gate, in.login, in.password);
        }))
        return c;
    if (wait > 0) {
        d.message(QString::fromUtf8(LoginWaitMessage).arg(wait));
        return c;
    }
    // An empty login or password never opens a role (the server would
    // look for a password file instead).
    if (!in.login.isEmpty() && !in.password.isEmpty()) {
        try {
            c.db = store::Database::open(params);
        } catch (const store::DbError&) {
        }
    }
    if (c.db) {
        if (store::guarded(d, store::OnError::ServerText, [&] { store::workAsOrganiserGroup(*c.db); }))
            c.outcome = LoginOutcome::LoggedIn;
        else
            c.db.reset();
        return c;
    }
    // The gate still answers: the server refused the role and its password.
    if (!store::guarded(d, store::OnError::ServerText, [&] { gate.scalar(QStringLiteral("SELECT 1")); }))
        return c;
    try {
        store::recordWrongPassword(gate, in.login);
    } catch (const store::DbError&) {
    }
    d.message(QString::fromUtf8(RefusalMessage));
    c.outcome = LoginOutcome::Refused;
    return c;
}

}  // namespace app
