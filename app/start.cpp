/*
 * The program's main window: a stack that starts on the login panel and switches to a work area of
 * the side panel plus twelve main tabs. The constructor makes only empty host widgets for the tabs
 * and a menu bar with help and exit; the connection, session and control row come in startUp,
 * after the login panel's first paint, while the other menus and the pages are built on first
 * need, at the latest in loadAfterLogin under a start-up notice. On a secured server the login
 * first swaps the gate connection for the operator's own and rebuilds the session. Year and
 * laboratory changes ask every page to leave first and put the selector back when one refuses.
 */
#include "app/start.h"

#include "admin/widgets/labspage.h"
#include "admin/widgets/operationspage.h"
#include "app/adminwindow.h"
#include "app/core/controlrow.h"
#include "app/core/navigation.h"
#include "app/loginpanel.h"
#include "ui/gridtools.h"
#include "ui/page.h"
#include "app/pilotgroup.h"
#include "app/sidepanel.h"
#include "app/waitwindows.h"
#include "calc/widgets/calculationspage.h"
#include "calc/widgets/cyclespage.h"
#include "charts/widgets/chartspage.h"
#include "iso/widgets/isopage.h"
#include "report/widgets/reportpage.h"
#include "results/widgets/importpage.h"
#include "results/widgets/resultspage.h"
#include "results/widgets/statisticspage.h"
#include "sheets/sheettypes.h"
#include "sheets/widgets/registrationpage.h"
#include "sheets/widgets/roundspage.h"
#include "store/datetext.h"
#include "store/secureserver.h"
#include "store/sharedops.h"
#include "store/datafolders.h"
#include "store/dberrors.h"

#include <QApplication>
#include <QProgressBar>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

namespace app {

namespace {

// Tab captions in tab order; each position must match the MainPage value that buildTabs uses to
// pick its host.
const char* const kMainPages[] = {
    "Rejestracja wyników", "Lista rund", "Obliczenia",         "Rezultaty", "Graficzna prezentacja osiągnięć",
    "Raportowanie",        "Import danych", "Laboratoria, operatorzy", "Cykle badań", "Operacje",
    "Statystyka", "ISO 13528"};
// The values are tab indices in m_tabs.
enum MainPage {
    Registration = 0, Rounds = 1, Calculations = 2, Results = 3, Charts = 4, Reporting = 5, Import = 6,
    Laboratories = 7, Cycles = 8, Operations = 9, Statistics = 10, Iso = 11
};

const char* const kStartupWait = "Proszę czekać, trwa uruchomienie programu .....";

// A zero-margin column that holds a page once it is built, so the page fills its tab; the hosts
// exist from the start, the pages only after a session.
QWidget* hostFor(QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
}

// Acts only on a host holding exactly one widget, so a host whose page is not built yet is left
// alone. The page moves into a frameless scroll area with only horizontal scrolling, and
// widgetResizable lets it grow with the area.
void scrollWhenTooWide(QWidget* host)
{
    QLayout* l = host->layout();
    if (!l || l->count() != 1 || !l->itemAt(0)->widget())
        return;
    QWidget* page = l->itemAt(0)->widget();
    l->removeWidget(page);
    auto* area = new QScrollArea(host);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(page);
    l->addWidget(area);
}

// Each caption gets an empty placeholder page; the results page later takes these sub-tabs into
// its own layout.
QTabWidget* subTabs(const QStringList& captions, const QString& name, QWidget* parent)
{
    auto* t = new QTabWidget(parent);
    t->setObjectName(name);
    for (const auto& c : captions)
        t->addTab(new QWidget(t), c);
    ui::compactTabs(t);
    return t;
}

}  // namespace

Start::Start(store::Dialogs& dialogs, ConnectFunction openConnection, const QString& profileWord, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_connect(std::move(openConnection))
{
    setObjectName(QStringLiteral("Start"));
    setWindowTitle(QString::fromUtf8(ProgramTitle));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(208, 222, 249));
    setPalette(pal);
    // Starting size only; showAndStartUp sets the real geometry.
    resize(1400, 900);

    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);
    m_loginPanel = new LoginPanel(m_stack);
    m_stack->addWidget(m_loginPanel);

    m_work = new QWidget(m_stack);
    m_work->setObjectName(QStringLiteral("workArea"));
    auto* h = new QHBoxLayout(m_work);
    h->setContentsMargins(4, 4, 4, 4);
    m_side = new SidePanel(profileWord, m_work);
    h->addWidget(m_side);
    // Needs m_work, because the tab widget is created as its child.
    buildTabs();
    h->addWidget(m_tabs, 1);
    // The assessment choice is internal: two radio buttons nobody sees.
    m_older = new QRadioButton(QStringLiteral("stary"), m_work);
    m_older->setObjectName(QStringLiteral("assessmentOlder"));
    m_newer = new QRadioButton(QStringLiteral("nowy"), m_work);
    m_newer->setObjectName(QStringLiteral("assessmentNewer"));
    // The newer assessment is the default until showAssessment copies the session's choice.
    m_newer->setChecked(true);
    m_older->setVisible(false);
    m_newer->setVisible(false);
    m_stack->addWidget(m_work);
    m_stack->setCurrentWidget(m_loginPanel);

    buildMenus();

    m_przerwa = new Przerwa(this);
    m_wait = new Prosze_czekac(this);

    // Records the login controls' tooltips now, so the help menu can hide them and put them back
    // later.
    for (QWidget* w : m_loginPanel->hintControls())
        addHintControl(w);

    // The first year list comes from the date alone, with the current year selected; the
    // database's years join it in attachDatabase.
    m_side->setYears(selectableYears(QDate::currentDate()), QString::number(QDate::currentDate().year()));

    connect(m_loginPanel, &LoginPanel::loginRequested, this, &Start::login);
    connect(m_side->yearSelector(), &QComboBox::currentTextChanged, this, [this](const QString& y) {
        // Refills before a login must not start a year change.
        if (m_loggedIn)
            changeYear(y);
    });
    // A laboratory is chosen from the list or typed and confirmed; the
    // pages save first, and a refused save keeps the laboratory shown.
    auto labChosen = [this] {
        // Both textActivated and editingFinished can fire for a single choice; the comparison with
        // m_shownLab makes the second call do nothing.
        const QString code = m_side->labCode();
        if (!m_loggedIn || code == m_shownLab)
            return;
        // The first page that refuses to leave stops the change, and the selector goes back to the
        // laboratory still shown.
        for (Page* p : m_pages)
            if (!p->leave()) {
                m_side->setLabCode(m_shownLab);
                return;
            }
        if (m_registration && !m_registration->setLaboratory(code)) {
            m_side->setLabCode(m_shownLab);
            return;
        }
        m_shownLab = code;
        emit laboratoryChanged(code);
    };
    connect(m_side->labSelector(), &QComboBox::textActivated, this, labChosen);
    if (QLineEdit* typed = m_side->labSelector()->lineEdit())
        connect(typed, &QLineEdit::editingFinished, this, labChosen);
    // menuOther builds the extra menus if they do not exist yet, so the date label works before a
    // login too.
    connect(m_side->dateLabel(), &ClickableLabel::clicked, this, [this](const QPoint& pos) { menuOther()->popup(pos); });
}

Start::~Start()
{
    // The pages and the control row work on the session: they go first.
    delete m_stack;
    // The control row is created without a parent, so it is deleted here by hand, after the pages
    // that use it.
    delete m_controlRow;
}

void Start::buildTabs()
{
    // Only the results host gets content here (its sub-tabs); the other hosts stay empty until
    // ensurePages.
    m_tabs = new QTabWidget(m_work);
    m_tabs->setObjectName(QStringLiteral("mainTabs"));
    ui::compactTabs(m_tabs);
    m_resultsTabs = subTabs({QStringLiteral("Średnia"), QStringLiteral("Z-score"), QStringLiteral("Zeta"),
                             QStringLiteral("Metody badań"), QStringLiteral("Obraz")},
                            QStringLiteral("resultsTabs"), m_tabs);
    m_resultsHost = hostFor(m_tabs);
    m_resultsHost->layout()->addWidget(m_resultsTabs);
    m_statisticsHost = hostFor(m_tabs);
    m_operationsHost = hostFor(m_tabs);
    m_registrationHost = hostFor(m_tabs);
    m_roundsHost = hostFor(m_tabs);
    m_labsHost = hostFor(m_tabs);
    m_calculationsHost = hostFor(m_tabs);
    m_cyclesHost = hostFor(m_tabs);
    m_importHost = hostFor(m_tabs);
    m_reportHost = hostFor(m_tabs);
    m_chartsHost = hostFor(m_tabs);
    m_isoHost = hostFor(m_tabs);
    for (int i = 0; i < int(std::size(kMainPages)); ++i) {
        QWidget* page = nullptr;
        switch (i) {
        case Registration: page = m_registrationHost; break;
        case Rounds: page = m_roundsHost; break;
        case Results: page = m_resultsHost; break;
        case Statistics: page = m_statisticsHost; break;
        case Laboratories: page = m_labsHost; break;
        case Calculations: page = m_calculationsHost; break;
        case Cycles: page = m_cyclesHost; break;
        case Import: page = m_importHost; break;
        case Reporting: page = m_reportHost; break;
        case Charts: page = m_chartsHost; break;
        case Operations: page = m_operationsHost; break;
        case Iso: page = m_isoHost; break;
        // A caption added to kMainPages without its own case gets an empty placeholder tab.
        default: page = new QWidget(m_tabs); break;
        }
        m_tabs->addTab(page, QString::fromUtf8(kMainPages[i]));
    }
}

QTabWidget* Start::sheetTabs() const
{
    // Null while the pages cannot be built, that is before a session exists.
    sheets::RegistrationPage* page = registrationPage();
    return page ? page->sheetTabs() : nullptr;
}

// What is asked for before the login is built then; the window itself
// never needs the pages before someone logs in.
sheets::RegistrationPage* Start::registrationPage() const
{
    // ensurePages does nothing without a session, so before a connection these accessors return
    // null or an empty list.
    const_cast<Start*>(this)->ensurePages();
    return m_registration;
}

QTabWidget* Start::operationsTabs() const
{
    const_cast<Start*>(this)->ensurePages();
    return m_operationsTabs;
}

PilotGroup* Start::pilotGroup() const
{
    const_cast<Start*>(this)->ensurePages();
    return m_pilot;
}

const std::vector<Page*>& Start::pages() const
{
    const_cast<Start*>(this)->ensurePages();
    return m_pages;
}

void Start::connectOperations()
{
    // Actions are matched by their exact text, including the trailing space of "Odblokuj
    // zatwierdzanie ", so a caption changed in ensureMenus but not here leaves that item without
    // an action. Needs the menus and the registration page to exist, so it runs from ensurePages.
    const QList<QAction*> items = m_menuOperations->actions();
    auto on = [&](const QString& text, void (sheets::RegistrationPage::*action)()) {
        for (QAction* a : items)
            if (a->text() == text)
                connect(a, &QAction::triggered, m_registration, action);
    };
    on(QStringLiteral("Odblokuj Rejestrację"), &sheets::RegistrationPage::unlockRegistration);
    on(QStringLiteral("Wyczyść arkusz"), &sheets::RegistrationPage::clearSheetFromMenu);
    on(QStringLiteral("Odblokuj zatwierdzanie "), &sheets::RegistrationPage::unlockApproval);
    on(QStringLiteral("Unieważnij arkusz"), &sheets::RegistrationPage::invalidateSheet);
    on(QStringLiteral("Unieważnij wynik"), &sheets::RegistrationPage::invalidateResults);
}

// Before a login the bar shows only "Pomoc" and "Wyjście": the rest is
// built when the login shows it, not before the login panel is painted.
void Start::buildMenus()
{
    QMenuBar* bar = menuBar();
    m_menuHelp = bar->addMenu(QStringLiteral("Pomoc"));
    m_menuHelp->setObjectName(QStringLiteral("menuHelp"));
    m_menuHelp->addAction(QStringLiteral("Włącz podpowiedzi"), this, [this] { setHintsShown(true); });
    m_menuHelp->addAction(QStringLiteral("Wyłącz podpowiedzi"), this, [this] { setHintsShown(false); });
    m_menuHelp->addSeparator();
    m_menuHelp->addAction(QStringLiteral("Instrukcja obsługi"), this, &Start::openManual);

    // Added straight to the bar as an action, not as a menu.
    m_exit = bar->addAction(QStringLiteral("Wyjście"));
    m_exit->setObjectName(QStringLiteral("exitAction"));
    connect(m_exit, &QAction::triggered, this, &Start::askExit);
}

void Start::ensureMenus()
{
    // m_menuOther doubles as the built-once flag for both menus.
    if (m_menuOther)
        return;
    QMenuBar* bar = menuBar();
    QAction* help = m_menuHelp->menuAction();
    m_menuOther = new QMenu(QStringLiteral("Inne"), bar);
    m_menuOther->setObjectName(QStringLiteral("menuOther"));
    m_menuOther->addAction(QStringLiteral("Administrator"), this, &Start::openAdministrator);
    m_menuOther->addAction(QStringLiteral("Słowniki"));
    m_menuOther->addAction(QStringLiteral("Przewijarki"), this, &Start::refillLabSelector);
    m_menuOther->addAction(QStringLiteral("Dodaj historię"), this, &Start::addHistoryByHand);
    // Both menus go in front of "Pomoc", so the bar reads Inne, Operacje, Pomoc, Wyjście.
    bar->insertMenu(help, m_menuOther);

    m_menuOperations = new QMenu(QStringLiteral("Operacje"), bar);
    m_menuOperations->setObjectName(QStringLiteral("menuOperations"));
    m_menuOperations->addAction(QStringLiteral("Odblokuj Rejestrację"));
    m_menuOperations->addAction(QStringLiteral("Odblokuj Statystykę"));
    m_menuOperations->addSeparator();
    m_menuOperations->addAction(QStringLiteral("Wyczyść arkusz"));
    m_menuOperations->addAction(QStringLiteral("Odblokuj zatwierdzanie "));
    m_menuOperations->addSeparator();
    m_menuOperations->addAction(QStringLiteral("Zablokuj zatwierdzanie"));
    m_menuOperations->addSeparator();
    m_menuOperations->addAction(QStringLiteral("Unieważnij arkusz"));
    m_menuOperations->addSeparator();
    m_menuOperations->addAction(QStringLiteral("Unieważnij wynik"));
    bar->insertMenu(help, m_menuOperations);

    // Both stay hidden until loadAfterLogin shows them according to the permissions.
    m_menuOther->menuAction()->setVisible(false);
    m_menuOperations->menuAction()->setVisible(false);
}

QMenu* Start::menuOther() const
{
    const_cast<Start*>(this)->ensureMenus();
    return m_menuOther;
}

QMenu* Start::menuOperations() const
{
    const_cast<Start*>(this)->ensureMenus();
    return m_menuOperations;
}

void Start::ensureAdmin()
{
    // Made once; the second connection and the session are handed over if they already exist, and
    // attachDatabase covers a session that comes later.
    if (m_admin)
        return;
    m_admin = new Admin(this);
    if (m_adminSecond)
        m_admin->setSecondConnection(m_adminSecond);
    // On a secured server the console waits for the operator's own connection.
    if (m_session && (!m_secure || m_operatorConnected))
        m_admin->attach(*m_session);
}

Admin* Start::adminWindow() const
{
    const_cast<Start*>(this)->ensureAdmin();
    return m_admin;
}

void Start::setAdminSecondConnection(std::function<std::unique_ptr<store::Database>()> open)
{
    // Kept for a console created later and passed at once to one that already exists.
    m_adminSecond = std::move(open);
    if (m_admin)
        m_admin->setSecondConnection(m_adminSecond);
}

void Start::showAndStartUp()
{
    m_startAfterPaint = true;
    // The filter only waits for the login panel's first paint; eventFilter removes it then.
    m_loginPanel->installEventFilter(this);
    // Without a window manager (a bare X server) maximising does nothing:
    // size the window to the screen as well.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
}

bool Start::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_loginPanel && event->type() == QEvent::Paint && m_startAfterPaint) {
        // Both the flag and the filter removal make the start-up run exactly once.
        m_startAfterPaint = false;
        m_loginPanel->removeEventFilter(this);
        // Once this paint is on the screen.
        QTimer::singleShot(0, this, &Start::startUp);
    }
    // Paint events are passed on, never swallowed.
    return QMainWindow::eventFilter(watched, event);
}

void Start::startUp()
{
    // The window is set up before connecting, so a failed connection still leaves a usable login
    // panel.
    m_tabs->setCurrentIndex(Registration);
    m_resultsTabs->setCurrentIndex(0);
    // The local date shows first; showDates replaces it with the server's date once connected.
    m_side->dateLabel()->setText(store::dateText(QDate::currentDate()));
    m_loginPanel->loginEdit()->setFocus();
    if (!ensureConnected())
        return;
    // The gate of a secured server reads no laboratories.
    if (!m_secure)
        refillLabSelector();
    showDates();
}

bool Start::ensureConnected()
{
    // An existing session is the sign that the connection has already succeeded.
    if (m_session)
        return true;
    try {
        // If the connect function throws, m_db is not assigned, the error is shown, and the next
        // login tries again.
        m_db = m_connect();
    } catch (const store::DbError& e) {
        m_dialogs.error(store::describeError(e));
        return false;
    }
    m_secure = false;
    // A failing probe is ignored and leaves m_secure false.
    store::guarded(m_dialogs, store::OnError::Ignore, [this] { m_secure = store::isSecureServer(*m_db); });
    attachDatabase();
    return true;
}

void Start::attachDatabase()
{
    // The years the database holds join the list; the year shown stays. A
    // failing read keeps the list as it is: the login reports the database.
    store::guarded(m_dialogs, store::OnError::Ignore, [this] {
        // The lambda's second argument passes the year currently shown, so it stays selected.
        m_side->setYears(selectableYears(QDate::currentDate(), store::heldYears(*m_db)), m_side->year());
    });
    // Lists, tables, charts and the report still work: said once, here.
    if (m_db->readOnly())
        m_dialogs.message(QString::fromUtf8(store::ReadOnlySentence));
    // The session starts with the year shown, read after the database's years were merged in.
    m_session = std::make_unique<store::Session>(*m_db, m_dialogs, m_side->year());
    m_controlRow = new ControlRow(*m_db);
    connect(m_controlRow, &ControlRow::deadlineShown, this, [this](const QString& text) {
        // An empty deadline shows the underscore placeholder; anything else is formatted as date
        // and time.
        m_side->deadlineLabel()->setText(text.isEmpty() ? QStringLiteral("__________") : store::dateTimeText(text));
    });
    // On a secured server the console waits for the operator's own connection.
    if (m_admin && (!m_secure || m_operatorConnected))
        m_admin->attach(*m_session);
    showAssessment();
}

void Start::ensurePages()
{
    // Without a session there is nothing to build pages on; the flag is set before building, so a
    // call made during the build returns at once.
    if (m_pagesBuilt || !m_session)
        return;
    m_pagesBuilt = true;
    // Menus come first, because the Operacje items are looked up by text further down.
    ensureMenus();
    m_registration = new sheets::RegistrationPage(*m_session, m_registrationHost);
    m_registrationHost->layout()->addWidget(m_registration);
    connect(m_registration, &sheets::RegistrationPage::deadlineShown, this, [this](const QString& text) {
        m_side->deadlineLabel()->setText(text.isEmpty() ? QStringLiteral("__________") : store::dateTimeText(text));
    });
    auto* rounds = new sheets::RoundsPage(*m_session, m_roundsHost);
    m_roundsHost->layout()->addWidget(rounds);
    auto* labs = new admin::LabsPage(*m_session, m_labsHost);
    m_labsHost->layout()->addWidget(labs);
    m_pilot = new PilotGroup(*m_controlRow, m_dialogs);
    labs->setPilotGroup(m_pilot);
    auto* operations = new admin::OperationsPage(*m_session, m_operationsHost);
    m_operationsHost->layout()->addWidget(operations);
    m_operationsTabs = operations->tabs();
    auto* calculations = new calc::CalculationsPage(*m_session, m_calculationsHost);
    m_calculationsHost->layout()->addWidget(calculations);
    auto* cycles = new calc::CyclesPage(*m_session, m_cyclesHost);
    m_cyclesHost->layout()->addWidget(cycles);
    connect(calculations, &calc::CalculationsPage::correctionRequested, this, [this, cycles](const QString& sample) {
        // The cycles tab is shown before the correction starts on it.
        m_tabs->setCurrentWidget(m_cyclesHost);
        cycles->startCorrection(sample);
    });
    // The results page takes the sub-pages made with the window into its layout.
    auto* resultsPage = new results::ResultsPage(*m_session, m_resultsTabs, m_resultsHost);
    m_resultsHost->layout()->addWidget(resultsPage);
    auto* statistics = new results::StatisticsPage(*m_session, m_statisticsHost);
    m_statisticsHost->layout()->addWidget(statistics);
    connect(statistics, &results::StatisticsPage::roundNumberChanged, m_registration, [this] { m_registration->refresh(); });
    for (QAction* a : m_menuOperations->actions())
        if (a->text() == QStringLiteral("Odblokuj Statystykę"))
            connect(a, &QAction::triggered, statistics, &results::StatisticsPage::unlock);
    auto* import = new results::ImportPage(*m_session, m_importHost);
    m_importHost->layout()->addWidget(import);
    auto* chartsPage = new charts::ChartsPage(*m_session, m_chartsHost);
    m_chartsHost->layout()->addWidget(chartsPage);
    auto* reportPage = new report::ReportPage(*m_session, m_reportHost);
    m_reportHost->layout()->addWidget(reportPage);
    auto* isoPage = new iso::IsoPage(*m_session, m_isoHost);
    m_isoHost->layout()->addWidget(isoPage);
    // Building tables moves the report page's bar as well as the results page's.
    connect(resultsPage, &results::ResultsPage::buildProgress, reportPage, [reportPage](int done, int total) {
        reportPage->progressBar()->setRange(0, total);
        reportPage->progressBar()->setValue(done);
    });
    // This order is the order in which pages are asked to leave, apply permissions and reload for
    // a year.
    m_pages = {m_registration, rounds, labs, calculations, cycles, operations,
               resultsPage, statistics, import, chartsPage, reportPage, isoPage};
    connect(rounds, &sheets::RoundsPage::transferred, this, [this, calculations] {
        calculations->reloadSamples();
        m_tabs->setCurrentWidget(m_calculationsHost);
    });
    connect(rounds, &sheets::RoundsPage::roundsChanged, m_registration, [this] { m_registration->refresh(); });
    connectOperations();
    for (Page* p : m_pages)
        connect(p, &Page::laboratoriesChanged, this, &Start::refillLabSelector);
    // A page wider than a 1280-pixel screen scrolls inside its tab instead
    // of pushing the window past the screen's edge.
    for (QWidget* host : {m_registrationHost, m_roundsHost, m_labsHost, m_calculationsHost, m_cyclesHost,
                          m_operationsHost, m_statisticsHost, m_importHost})
        scrollWhenTooWide(host);
}

void Start::showDates()
{
    // The server's date and time replace the local date written in startUp; errors follow the
    // ServerText policy.
    store::guarded(m_dialogs, store::OnError::ServerText,
                   [this] { m_side->dateLabel()->setText(store::dateTimeText(store::serverDate(*m_db))); });
}

void Start::login()
{
    // An unreachable database at start gets another try at every "Logowanie".
    if (!ensureConnected())
        return;
    if (m_secure && !m_operatorConnected) {
        OperatorConnection c = connectOperator(*m_db, m_dialogs, m_loginPanel->input());
        // A refused login closes the window; any other outcome that is not a login returns and
        // leaves the panel for another try.
        if (c.outcome == LoginOutcome::Refused) {
            close();
            return;
        }
        if (c.outcome != LoginOutcome::LoggedIn)
            return;
        // Everything from here on works through the operator's own role.
        delete m_controlRow;
        m_controlRow = nullptr;
        m_session.reset();
        m_db = std::move(c.db);
        m_operatorConnected = true;
        attachDatabase();
    }
    LoginSteps steps;
    // app::login calls these back: the first switches to the work area, the second fills it.
    steps.accepted = [this](const LoginResult&) { showLoggedInWindow(); };
    steps.loadPages = [this](const LoginResult& r) { loadAfterLogin(r); };
    const LoginResult r = app::login(*m_session, *m_controlRow, m_loginPanel->input(), steps);
    // A refusal after the session check also closes the program.
    if (r.outcome == LoginOutcome::Refused)
        close();
}

void Start::showLoggedInWindow()
{
    // From now on the year and laboratory selectors act on changes.
    m_loggedIn = true;
    m_stack->setCurrentWidget(m_work);
    // Until the class is known only the first page can be reached.
    for (int i = 1; i < m_tabs->count(); ++i)
        m_tabs->setTabVisible(i, false);
}

void Start::loadAfterLogin(const LoginResult& r)
{
    store::Session& s = *m_session;
    // The side panel shows the logged-in operator's class, laboratory and code; m_shownLab is the
    // baseline a later laboratory choice compares against.
    m_side->classLabel()->setText(QString::number(s.login.permissionClass));
    m_side->setLabCode(s.login.labCode);
    m_shownLab = s.login.labCode;
    m_side->operatorField()->setText(s.login.operatorCode);

    m_przerwa->setWindowTitle(QString::fromUtf8(kStartupWait));
    m_przerwa->show();
    // Lets the notice paint without letting clicks or keys reach the window meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Its destructor hides the notice on every way out of this function, an exception included.
    struct CloseOnExit {
        QWidget* w;
        ~CloseOnExit() { w->hide(); }
    } closeWait{m_przerwa};
    // The pages are built now, under the start-up notice, not before the
    // login panel could be used.
    ensurePages();

    if (m_registration)
        m_registration->sheetTabs()->setCurrentIndex(0);
    // The selectors were disabled from construction and are enabled only now.
    m_side->labSelector()->setEnabled(true);
    m_side->yearSelector()->setEnabled(true);
    // The "Inne" menu follows the permission; "Operacje" is shown only with access to all pages.
    m_menuOther->menuAction()->setVisible(r.permissions.menuOther);
    for (Page* p : m_pages)
        p->applyPermissions();

    if (r.permissions.allPages) {
        // Runs the year change for the year shown, which reloads every page through reloadForYear.
        runYearChange(s, m_side->year(), [this](bool changed) { reloadForYear(changed); });
        m_menuOperations->menuAction()->setVisible(true);
        for (int i = 1; i < m_tabs->count(); ++i)
            m_tabs->setTabVisible(i, true);
    } else {
        // With limited rights the laboratory stays fixed and only the first tab remains; the year
        // selector stays enabled.
        m_side->labSelector()->setEnabled(false);
        coverTabs();
    }
    m_tabs->setCurrentIndex(Registration);
}

void Start::coverTabs()
{
    // Each tab past the first loses its caption and is disabled as well as hidden, so it stays
    // blank and inert even if made visible again.
    for (int i = 1; i < m_tabs->count(); ++i) {
        m_tabs->setTabText(i, QString());
        m_tabs->widget(i)->setEnabled(false);
        m_tabs->setTabEnabled(i, false);
        m_tabs->setTabVisible(i, false);
    }
}

void Start::changeYear(const QString& year)
{
    // Nothing to change before a connection exists.
    if (!m_session)
        return;
    // What is being typed is saved before the year changes under it.
    for (Page* p : m_pages)
        if (!p->leave()) {
            // The selector returns to the session's year with its signals blocked, so this handler
            // does not run again.
            const QSignalBlocker block(m_side->yearSelector());
            m_side->yearSelector()->setCurrentText(m_session->year);
            return;
        }
    app::changeYear(*m_session, year, [this](bool changed) { reloadForYear(changed); });
}

// assessmentChanged is passed on to every page.
void Start::reloadForYear(bool assessmentChanged)
{
    showAssessment();
    // Each page reloads its own lists on a year change.
    for (Page* p : m_pages)
        p->yearChanged(assessmentChanged);
    // The laboratory list follows the session's year after the change.
    m_side->setLabCodes(laboratorySelectorCodes(*m_db, m_session->year));
}

void Start::showAssessment()
{
    // Without a session the newer assessment is shown.
    const bool older = m_session && m_session->assessment == store::Assessment::Older;
    m_older->setChecked(older);
    m_newer->setChecked(!older);
}

bool Start::olderAssessmentChosen() const
{
    return m_older->isChecked();
}

void Start::refillLabSelector()
{
    // Nothing to read before a connection; the list uses the year shown in the side panel.
    if (!m_db)
        return;
    store::guarded(m_dialogs, store::OnError::ServerText,
                   [this] { m_side->setLabCodes(laboratorySelectorCodes(*m_db, m_side->year())); });
}

void Start::openAdministrator()
{
    // The password is asked masked; a cancelled dialog or a wrong password returns without a word.
    const auto typed = m_dialogs.askText(QStringLiteral("Hasło"), QString(), QString(), true);
    if (!typed || !isAdministratorPassword(*typed))
        return;
    ensureAdmin();
    m_admin->show();
    m_admin->raise();
    m_admin->activateWindow();
}

void Start::addHistoryByHand()
{
    // Before a login there is nobody to write the entry for.
    if (!m_session || !m_session->login.loggedIn())
        return;
    // The write's errors are shown with the server's text.
    store::guarded(m_dialogs, store::OnError::ServerText, [this] { store::appendHistory(*m_session); });
}

// Returns what findFileIn gives for the manual's name over the folders in this order; openManual
// treats an empty result as not found.
QString manualPath()
{
    // The working folder, the program's data folders (its own, then where an
    // installation keeps shared files), then the system's shared data folders.
    QStringList dirs = QStringList{QDir::currentPath()} + store::programDataFolders();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        dirs << data + QStringLiteral("/veltra");
    return store::findFileIn(dirs, QString::fromUtf8(ManualFileName));
}

void Start::openManual()
{
    // A missing manual gives no message.
    const QString path = manualPath();
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Start::askExit()
{
    // The waiting window is closed first, so it does not sit over the question.
    m_dialogs.closeWait();
    if (m_dialogs.askYesNo(QStringLiteral("Czy chcesz opuścić program"), QStringLiteral("Wyjście z programu")))
        close();
}

void Start::addHintControl(QWidget* w)
{
    // The tooltip is captured as it is when the control is registered; turning hints on puts
    // exactly that text back.
    m_hints.push_back({w, w->toolTip()});
}

void Start::setHintsShown(bool shown)
{
    for (const auto& h : m_hints)
        if (h.widget)
            h.widget->setToolTip(shown ? h.text : QString());
}

void Start::closeEvent(QCloseEvent* e)
{
    // The console, the start-up notice and the waiting window are closed too, so none stays open
    // after the main window.
    if (m_admin)
        m_admin->close();
    m_przerwa->hide();
    m_wait->hide();
    // The close is always accepted; programEnded is emitted after it.
    e->accept();
    emit programEnded();
}

}  // namespace app
