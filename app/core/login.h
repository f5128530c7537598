#pragma once

#include "app/core/controlrow.h"
#include "store/permissions.h"
#include "store/session.h"

#include <QString>
#include <functional>
#include <memory>

namespace app {

inline constexpr const char* RefusalMessage = "Nie masz uprawnień do pracy w programie.";
inline constexpr const char* PasswordChangedMessage = "Hasło zmienione";
inline constexpr const char* PasswordChangedTitle = "Hasło";
inline constexpr const char* PasswordChangeError = "Błąd zmiany hasła.";
// A new password must be longer than this to be taken.
inline constexpr int MinNewPasswordLength = 8;
// Five wrong passwords in a row for one login: the next try is checked only
// after a wait; %1 is the number of seconds left.
inline constexpr const char* LoginWaitMessage = "Pięć błędnych haseł z rzędu. Następna próba logowania możliwa za %1 s.";

// What is typed on the login panel.
struct LoginInput {
    QString login;
    QString password;
    QString newPassword;
    QString repeat;
};

using store::Permissions;
using store::permissionsForClass;

enum class LoginOutcome {
    Failed,    // the database could not be read, or the login must wait: the panel stays for another try
    Refused,   // no such operator: the program ends
    LoggedIn,  // the window shows the operator's pages (history may have failed, see below)
};

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::Failed;
    QString deadline;  // of the control row, yyyy-mm-dd
    Permissions permissions;
    bool passwordChanged = false;
    bool completed = false;  // every step ran, history "LOG" written
};

// The window's parts of the login, called in this order between the steps.
struct LoginSteps {
    // The operator is accepted: show the pages, hide the login panel.
    std::function<void(const LoginResult&)> accepted;
    // Shape the window by the class and load the lists (may throw store::DbError).
    std::function<void(const LoginResult&)> loadPages;
};

// "Logowanie": control row, operator check, login state, password change,
// the window's steps, history entry "LOG". Messages and errors go through
// the session's dialogs. The typed values travel as bound parameters only.
LoginResult login(store::Session& s, ControlRow& controlRow, const LoginInput& input, const LoginSteps& steps = {});

// On a secured server (store/secureserver.h) every operator works through
// their own role: the wait of the login throttle is asked through `gate`
// (the settings file's login), then a connection is opened as the
// operator's role with the typed password. A refused connection counts as
// a wrong password ("Nie masz uprawnień do pracy w programie.", Refused);
// an unreachable server or a wait leaves the panel up (Failed). LoggedIn
// hands over the operator's connection, on which login() then runs.
struct OperatorConnection {
    LoginOutcome outcome = LoginOutcome::Failed;
    std::unique_ptr<store::Database> db;
};
OperatorConnection connectOperator(store::Database& gate, store::Dialogs& dialogs, const LoginInput& input);

// The built-in password of the menu item "Administrator": nine characters;
// it keeps the maintenance console out of casual reach, the data are guarded
// by the database's own login.
bool isAdministratorPassword(const QString& typed);

}  // namespace app
