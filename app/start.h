#pragma once

#include "app/core/login.h"
#include "store/session.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

namespace sheets {
class RegistrationPage;
}

namespace ui {
class Page;
}

namespace app {

using ui::Page;

class Admin;
class ControlRow;
class LoginPanel;
class PilotGroup;
class Przerwa;
class Prosze_czekac;
class SidePanel;

// Opens connection 1 (throws store::DbError with the server's text).
using ConnectFunction = std::function<std::unique_ptr<store::Database>()>;

inline constexpr const char* ProgramTitle = "Veltra 2.138 (2024-04-30)";
inline constexpr const char* ManualFileName = "Instrukcja obsługi programu komputerowego Talvik.pdf";
// Where "Instrukcja obsługi" finds the manual; empty when it is nowhere.
QString manualPath();

// The main window: the login panel until a login, then the side panel, the
// eleven main pages and the menus the operator's class allows.
class Start : public QMainWindow {
    Q_OBJECT
public:
    Start(store::Dialogs& dialogs, ConnectFunction openConnection, const QString& profileWord, QWidget* parent = nullptr);
    ~Start() override;

    // Showing the window: current year, connection 1, the laboratory
    // selector and the server's date. The pages are built at the login
    // (or when first asked for), never before the login panel is usable.
    void startUp();
    // Shows the window maximised; startUp() follows once the login panel
    // has been painted, so that the panel is there at once however long
    // the connection takes.
    void showAndStartUp();

    // Null until connection 1 is open.
    store::Session* session() const { return m_session.get(); }
    bool loggedIn() const { return m_loggedIn; }
    bool olderAssessmentChosen() const;

    LoginPanel* loginPanel() const { return m_loginPanel; }
    SidePanel* sidePanel() const { return m_side; }
    QTabWidget* mainTabs() const { return m_tabs; }
    QTabWidget* sheetTabs() const;
    sheets::RegistrationPage* registrationPage() const;
    QTabWidget* resultsTabs() const { return m_resultsTabs; }
    QTabWidget* operationsTabs() const;
    // "Inne" and "Operacje", hidden until a login shows them, are built at
    // the login or on this first request.
    QMenu* menuOther() const;
    QMenu* menuOperations() const;
    QMenu* menuHelp() const { return m_menuHelp; }
    QAction* exitAction() const { return m_exit; }
    Przerwa* startupWaitWindow() const { return m_przerwa; }
    Prosze_czekac* generalWaitWindow() const { return m_wait; }
    // Built when first opened or asked for.
    Admin* adminWindow() const;
    // The administrator window's second connection, given to it when built.
    void setAdminSecondConnection(std::function<std::unique_ptr<store::Database>()> open);
    PilotGroup* pilotGroup() const;
    // Main pages whose contents are ui::Page objects (built once connected,
    // at the login or on this first request).
    const std::vector<Page*>& pages() const;

    // Controls whose hints "Włącz/Wyłącz podpowiedzi" switch; pages add theirs.
    void addHintControl(QWidget* w);
    void setHintsShown(bool shown);

    // The actions behind the menus, callable without the menus.
    void login();
    void changeYear(const QString& year);
    void refillLabSelector();
    void openAdministrator();
    void addHistoryByHand();
    void openManual();
    void askExit();

signals:
    // The window closed: the program ends.
    void programEnded();
    // The laboratory selector changed after login.
    void laboratoryChanged(const QString& code);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTabs();
    // Builds every main page once, when connected.
    void ensurePages();
    void buildMenus();
    void ensureMenus();
    void ensureAdmin();
    void connectOperations();
    bool ensureConnected();
    // The session, the control row and the administrator window on `m_db`.
    void attachDatabase();
    void showLoggedInWindow();
    void loadAfterLogin(const LoginResult& r);
    void reloadForYear(bool assessmentChanged);
    void showAssessment();
    void showDates();
    void coverTabs();

    store::Dialogs& m_dialogs;
    ConnectFunction m_connect;
    std::unique_ptr<store::Database> m_db;
    std::unique_ptr<store::Session> m_session;
    ControlRow* m_controlRow = nullptr;
    // A secured server: m_db is the settings file's login (the gate) until
    // an operator logs in with their own role.
    bool m_secure = false;
    bool m_operatorConnected = false;
    bool m_loggedIn = false;
    bool m_pagesBuilt = false;
    bool m_startAfterPaint = false;

    QStackedWidget* m_stack = nullptr;
    LoginPanel* m_loginPanel = nullptr;
    QWidget* m_work = nullptr;
    SidePanel* m_side = nullptr;
    QTabWidget* m_tabs = nullptr;
    sheets::RegistrationPage* m_registration = nullptr;
    QWidget* m_registrationHost = nullptr;
    QString m_shownLab;
    QTabWidget* m_resultsTabs = nullptr;
    QTabWidget* m_operationsTabs = nullptr;  // the operations page's sub-pages, once connected
    QWidget* m_operationsHost = nullptr;
    QWidget* m_roundsHost = nullptr;
    QWidget* m_labsHost = nullptr;
    QWidget* m_calculationsHost = nullptr;
    QWidget* m_resultsHost = nullptr;
    QWidget* m_statisticsHost = nullptr;
    QWidget* m_cyclesHost = nullptr;
    QWidget* m_importHost = nullptr;
    QWidget* m_reportHost = nullptr;
    QWidget* m_chartsHost = nullptr;
    QWidget* m_isoHost = nullptr;
    std::vector<Page*> m_pages;
    PilotGroup* m_pilot = nullptr;
    QRadioButton* m_older = nullptr;
    QRadioButton* m_newer = nullptr;

    QMenu* m_menuOther = nullptr;
    QMenu* m_menuOperations = nullptr;
    QMenu* m_menuHelp = nullptr;
    QAction* m_exit = nullptr;

    Przerwa* m_przerwa = nullptr;
    Prosze_czekac* m_wait = nullptr;
    Admin* m_admin = nullptr;
    std::function<std::unique_ptr<store::Database>()> m_adminSecond;

    struct Hint {
        QPointer<QWidget> widget;
        QString text;
    };
    std::vector<Hint> m_hints;
};

}  // namespace app
