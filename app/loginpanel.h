#pragma once

#include "app/core/login.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

// The panel that covers the main window until a login: credits, the scheme
// name, login and password, and the optional new password.
class LoginPanel : public QWidget {
    Q_OBJECT
public:
    explicit LoginPanel(QWidget* parent = nullptr);

    LoginInput input() const;
    QLineEdit* loginEdit() const { return m_login; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* newPasswordEdit() const { return m_newPassword; }
    QLineEdit* repeatEdit() const { return m_repeat; }
    QPushButton* loginButton() const { return m_loginButton; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* newPasswordButton() const { return m_newPasswordButton; }
    // The controls whose hints "Pomoc" switches on and off.
    QList<QWidget*> hintControls() const;

signals:
    void loginRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void updateButtons();
    void showNewPassword();

    QLineEdit* m_login;
    QLineEdit* m_password;
    QLineEdit* m_newPassword;
    QLineEdit* m_repeat;
    QLabel* m_newPasswordCaption;
    QLabel* m_repeatCaption;
    QPushButton* m_loginButton;
    QPushButton* m_clear;
    QPushButton* m_newPasswordButton;
};

}  // namespace app
