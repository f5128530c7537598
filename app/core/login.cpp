#include "app/core/login.h"

#include "store/passwords.h"
#include "store/sharedops.h"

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

    bool found = false;
    const bool queried = store::guarded(d, store::OnError::ServerText, [&] {
        QSqlQuery q = s.db.query(
            "SELECT Kod_operatora, Kod_lab, Klasa_up FROM TQ_Personel "
            "WHERE Haslo = ? AND Kod_operatora = ? AND (Status <> ? OR Status IS NULL)",
            {in.password, in.login, QStringLiteral("b")});
        if (!q.next())
            return;
        found = true;
        s.login.loginCode = in.login;
        s.login.operatorCode = q.value(0).toString();
        s.login.labCode = q.value(1).toString();
        // An operator stored without a class gets the fewest rights, not all of them.
        s.login.permissionClass = q.value(2).isNull() ? 4 : q.value(2).toInt();
    });
    if (!queried)
        return r;
    if (!found) {
        d.message(QString::fromUtf8(RefusalMessage));
        r.outcome = LoginOutcome::Refused;
        return r;
    }

    r.outcome = LoginOutcome::LoggedIn;
    r.permissions = permissionsForClass(s.login.permissionClass);
    if (steps.accepted)
        steps.accepted(r);

    if (in.newPassword.size() >= MinNewPasswordLength && in.newPassword == in.repeat) {
        r.passwordChanged = store::guarded(
            d, store::OnError::FixedMessage,
            [&] {
                s.db.execute("UPDATE TQ_Personel SET Haslo = ? WHERE Haslo = ? AND Kod_operatora = ?",
                             {in.newPassword, in.password, in.login});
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
