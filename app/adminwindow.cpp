/*
 * Builds the administrator window: a menu bar and five tabs whose widgets are all created in the
 * constructor, while database work waits for attach(). Every action first checks attached(), so
 * clicks before a session is given do nothing. The table name field is the shared selection:
 * console buttons, "v" buttons and the table list write into it, and its text follows into the
 * edit page's table button. Connection 2 is opened on first need by second(), which also creates
 * and binds the import and copy data sets. Errors thrown inside store::guarded are reported
 * through dialogs(), which shows boxes over this window once attached.
 */
#include "app/adminwindow.h"

#include "admin/consolecopy.h"
#include "admin/consoleprint.h"
#include "store/console.h"
#include "store/dberrors.h"
#include "store/sharedops.h"
#include "ui/gridtools.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace app {

namespace {

// Gives every button an object name so tests can find it by name.
QPushButton* button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// The fixed text and the error's description go on separate lines.
QString failed(const char* fixed, const store::DbError& e)
{
    return QString::fromUtf8(fixed) + "\n" + store::describeError(e);
}

}  // namespace

Admin::Admin(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Admin"));
    setWindowTitle(QStringLiteral("Administrator"));
    // The width matches the 1280 pixels the console rows are narrowed to fit.
    resize(1280, 712);
    auto* layout = new QVBoxLayout(this);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);
    QMenu* operations = m_menuBar->addMenu(QStringLiteral("Operacje"));
    connect(operations->addAction(QStringLiteral("Lista tabel")), &QAction::triggered, this, &Admin::listTables);
    connect(operations->addAction(QStringLiteral("Kasowanie tabeli")), &QAction::triggered, this, &Admin::dropTable);
    QMenu* other = m_menuBar->addMenu(QStringLiteral("Inne"));
    // Reruns m_statement, the text last stored by runCommand; before any runCommand it is empty.
    connect(other->addAction(QStringLiteral("Rozkaz")), &QAction::triggered, this, &Admin::runStatementAgain);
    connect(m_menuBar->addAction(QStringLiteral("Wyjście")), &QAction::triggered, this, &QWidget::close);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("adminPages"));
    // The tables page must be built first: its text-changed handler and chooseTable write into
    // widgets the later pages create.
    buildTablesPage();
    m_pages->addTab(m_tablesPage, QStringLiteral("Tabele"));
    m_pages->addTab(buildEditPage(), QStringLiteral("Edycja"));
    m_pages->addTab(buildImportPage(), QStringLiteral("Import danych"));
    m_pages->addTab(buildCopyPage(), QStringLiteral("Kopia"));
    m_pages->addTab(buildQueryPage(), QStringLiteral("Zapytanie"));
    layout->addWidget(m_pages);
}

Admin::~Admin() = default;

void Admin::buildTablesPage()
{
    m_tablesPage = new QWidget(this);
    auto* layout = new QHBoxLayout(m_tablesPage);

    // The buttons in the order in which their statements build the database:
    // row by row, each from the left.
    auto* scroll = new QScrollArea(m_tablesPage);
    auto* grid = new QWidget(scroll);
    auto* rows = new QVBoxLayout(grid);
    rows->addWidget(new QLabel(QStringLiteral("Kolejność budowy bazy: wiersz po wierszu, od lewej."), grid));
    // A new row layout starts whenever a button's row label differs from the previous one. For
    // rows "A", "A", "B" this makes two lines, the first labelled "A" with two buttons; a label
    // that returns after another starts a fresh line.
    QString currentRow;
    QHBoxLayout* line = nullptr;
    int order = 0;
    for (const auto& b : store::consoleButtons()) {
        // Counting from 1 numbers the object names console_1, console_2, … and the tooltip prefix.
        ++order;
        if (b.row != currentRow || !line) {
            currentRow = b.row;
            line = new QHBoxLayout;
            auto* label = new QLabel(b.row, grid);
            label->setMinimumWidth(170);
            line->addWidget(label);
            rows->addLayout(line);
        }
        auto* pb = button(b.caption, QStringLiteral("console_%1").arg(order), grid);
        QStringList texts;
        for (const auto& s : b.statements)
            texts << s.text;
        // For button 3 with two statements the tooltip is "3. " followed by each statement text on
        // its own line.
        pb->setToolTip(QStringLiteral("%1. ").arg(order) + texts.join("\n"));
        // The numbered steps narrow, so that the longest row fits the page
        // beside the table list at 1280 pixels.
        if (b.tableName.isEmpty())
            pb->setMaximumWidth(b.caption.size() <= 3 ? 44 : 72);
        // The lambda keeps this pointer, so it relies on the sequence from store::consoleButtons()
        // staying in place for as long as the button exists.
        const store::ConsoleButton* which = &b;
        connect(pb, &QPushButton::clicked, this, [this, which] {
            if (!attached())
                return;
            // The field shows the button's table before its statements run, so the edit page can
            // open it afterwards.
            if (!which->tableName.isEmpty())
                m_tableName->setText(which->tableName);
            store::runConsoleButton(m_session->db, dialogs(), *which);
        });
        line->addWidget(pb);
        if (!b.tableName.isEmpty()) {
            // The "v" button only copies the table name into the field and runs nothing.
            auto* v = button(QStringLiteral("v"), QStringLiteral("name_%1").arg(b.tableName), grid);
            v->setMaximumWidth(28);
            const QString name = b.tableName;
            connect(v, &QPushButton::clicked, this, [this, name] { m_tableName->setText(name); });
            line->addWidget(v);
        }
    }
    // Each row gets a trailing stretch so its buttons pack to the left; the label items at the top
    // are widgets, whose layout() is null, so the cast skips them.
    for (int i = 0; i < rows->count(); ++i)
        if (auto* l = qobject_cast<QHBoxLayout*>(rows->itemAt(i)->layout()))
            l->addStretch();
    rows->addStretch();
    scroll->setWidget(grid);
    scroll->setWidgetResizable(true);
    // Stretch 3 against 1 for the right column gives the button grid three quarters of the width.
    layout->addWidget(scroll, 3);

    auto* right = new QVBoxLayout;
    m_tableList = new QListWidget(m_tablesPage);
    m_tableList->setObjectName(QStringLiteral("consoleTableList"));
    connect(m_tableList, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { chooseTable(i->text()); });
    right->addWidget(m_tableList, 1);
    m_tableName = new QLineEdit(m_tablesPage);
    m_tableName->setObjectName(QStringLiteral("tableNameField"));
    // The edit page is built after this one, so the button is null during construction and the
    // check skips it.
    connect(m_tableName, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_editTableButton)
            m_editTableButton->setText(t);
    });
    right->addWidget(m_tableName);
    m_command = new QLineEdit(m_tablesPage);
    m_command->setObjectName(QStringLiteral("commandField"));
    right->addWidget(m_command);
    auto* commands = new QGridLayout;
    // Grid layout: row 0 holds Rozkaz, Exec, the statement-writing Kopia and the suffix field; row
    // 1 holds the running Kopia under Exec and Akcja beside it. The two "Kopia" buttons differ
    // only by object name.
    auto* rozkaz = button(QStringLiteral("Rozkaz"), QStringLiteral("rozkazButton"), m_tablesPage);
    connect(rozkaz, &QPushButton::clicked, this, &Admin::runCommand);
    commands->addWidget(rozkaz, 0, 0);
    auto* exec = button(QStringLiteral("Exec"), QStringLiteral("execButton"), m_tablesPage);
    connect(exec, &QPushButton::clicked, this, &Admin::execCommand);
    commands->addWidget(exec, 0, 1);
    auto* copyWrite = button(QStringLiteral("Kopia"), QStringLiteral("copyWriteButton"), m_tablesPage);
    connect(copyWrite, &QPushButton::clicked, this, &Admin::writeCopyStatement);
    commands->addWidget(copyWrite, 0, 2);
    m_suffix = new QLineEdit(m_tablesPage);
    m_suffix->setObjectName(QStringLiteral("consoleSuffixField"));
    commands->addWidget(m_suffix, 0, 3);
    auto* copyRun = button(QStringLiteral("Kopia"), QStringLiteral("copyRunButton"), m_tablesPage);
    connect(copyRun, &QPushButton::clicked, this, &Admin::runCopyStatement);
    commands->addWidget(copyRun, 1, 1);
    auto* akcja = button(QStringLiteral("Akcja"), QStringLiteral("actionButton"), m_tablesPage);
    connect(akcja, &QPushButton::clicked, this, &Admin::action);
    commands->addWidget(akcja, 1, 2);
    right->addLayout(commands);
    layout->addLayout(right, 1);
}

QWidget* Admin::buildEditPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    // Starts without a caption; the caption is the table name, kept in step by the name field and
    // chooseTable.
    m_editTableButton = button(QString(), QStringLiteral("editTableButton"), page);
    m_editTableButton->setMinimumWidth(160);
    connect(m_editTableButton, &QPushButton::clicked, this, &Admin::openConsoleTable);
    top->addWidget(m_editTableButton);
    auto* print = button(QStringLiteral("Wydruk"), QStringLiteral("printButton"), page);
    // The path print() returns is dropped on a click.
    connect(print, &QPushButton::clicked, this, [this] { Admin::print(); });
    top->addWidget(print);
    top->addWidget(new QLabel(QStringLiteral("order by"), page));
    m_order = new QComboBox(page);
    m_order->setObjectName(QStringLiteral("orderSelector"));
    // The empty first item means no ORDER BY; the second is appended to the statement as it
    // stands.
    m_order->addItems({QString(), QStringLiteral("Nr,skladnik,Jedn")});
    top->addWidget(m_order);
    top->addWidget(new QLabel(QStringLiteral("Where"), page));
    m_where = new QLineEdit(page);
    m_where->setObjectName(QStringLiteral("whereField"));
    top->addWidget(m_where, 1);
    auto* clear = button(QStringLiteral("X"), QStringLiteral("whereClearButton"), page);
    connect(clear, &QPushButton::clicked, m_where, &QLineEdit::clear);
    top->addWidget(clear);
    layout->addLayout(top);
    // An empty slot with a zero-margin layout; attach() fills it with the navigator once the
    // console data set exists.
    m_editNavigatorSlot = new QWidget(page);
    new QVBoxLayout(m_editNavigatorSlot);
    m_editNavigatorSlot->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editNavigatorSlot);
    m_editGrid = new QTableView(page);
    m_editGrid->setObjectName(QStringLiteral("consoleGrid"));
    layout->addWidget(m_editGrid, 1);
    return page;
}

QWidget* Admin::buildImportPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    // The spreadsheet group has no actions: reading spreadsheets is the
    // import page of the main window.
    auto* sheetBox = new QGroupBox(page);
    sheetBox->setObjectName(QStringLiteral("spreadsheetGroup"));
    auto* sheetRow = new QHBoxLayout(sheetBox);
    // These spreadsheet widgets are not kept in members and nothing reads them.
    sheetRow->addWidget(new QLineEdit(QStringLiteral("c:\\dane_xls\\TQ_"), sheetBox), 2);
    auto* version = new QComboBox(sheetBox);
    version->addItems({QStringLiteral(".xls"), QStringLiteral(".xlsx")});
    sheetRow->addWidget(version);
    for (const char* caption : {"Wiersz", "Kolumna", "Wektor"}) {
        sheetRow->addWidget(new QLabel(QString::fromUtf8(caption), sheetBox));
        sheetRow->addWidget(new QLineEdit(sheetBox));
    }
    auto* sheetYear = new QComboBox(sheetBox);
    sheetYear->addItems({QStringLiteral("2011"), QStringLiteral("2012")});
    sheetRow->addWidget(sheetYear);
    sheetRow->addWidget(new QPushButton(QStringLiteral("Wczytaj"), sheetBox));
    layout->addWidget(sheetBox);
    auto* box = new QGroupBox(page);
    auto* row = new QHBoxLayout(box);
    row->addWidget(new QLabel(QStringLiteral("Tabela SQL:"), box));
    // Starts as "TQ_" and is replaced by chooseTable.
    m_sqlTable = new QLineEdit(QStringLiteral("TQ_"), box);
    m_sqlTable->setObjectName(QStringLiteral("sqlTableField"));
    m_sqlTable->setReadOnly(true);  // shows the name chosen in the table list
    row->addWidget(m_sqlTable);
    row->addWidget(new QLabel(QStringLiteral("Id:"), box));
    row->addWidget(new QLineEdit(box));
    row->addWidget(new QLabel(QStringLiteral("od:"), box));
    row->addWidget(new QLineEdit(box));
    auto* load = button(QStringLiteral("Wczytaj"), QStringLiteral("importLoadButton"), box);
    // second() opens connection 2 on first use, so the first click may connect. The table comes
    // from the tables page's name field, not from the read-only field beside the button.
    connect(load, &QPushButton::clicked, this, [this] {
        if (attached() && second())
            loadSource(*m_importSource, m_tableName->text());
    });
    row->addWidget(load);
    auto* special = button(QStringLiteral("Import specjalny"), QStringLiteral("importSpecialButton"), box);
    connect(special, &QPushButton::clicked, this, &Admin::importSpecial);
    row->addWidget(special);
    row->addStretch();
    layout->addWidget(box);
    m_importGrid = new QTableView(page);
    m_importGrid->setObjectName(QStringLiteral("importGrid"));
    layout->addWidget(m_importGrid, 1);
    return page;
}

QWidget* Admin::buildCopyPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Zakres:"), page));
    // Starts at 0, which importRange reads as every row.
    m_range = new QLineEdit(QStringLiteral("0"), page);
    m_range->setObjectName(QStringLiteral("rangeField"));
    row->addWidget(m_range);
    auto* load = button(QStringLiteral("Wczytaj"), QStringLiteral("copyLoadButton"), page);
    connect(load, &QPushButton::clicked, this, [this] {
        if (attached() && second())
            loadSource(*m_copySource, m_tableName->text());
    });
    row->addWidget(load);
    auto* import = button(QStringLiteral("Import"), QStringLiteral("copyImportButton"), page);
    connect(import, &QPushButton::clicked, this, &Admin::importRange);
    row->addWidget(import);
    row->addStretch();
    layout->addLayout(row);
    m_copyGrid = new QTableView(page);
    m_copyGrid->setObjectName(QStringLiteral("copyGrid"));
    layout->addWidget(m_copyGrid, 1);
    return page;
}

QWidget* Admin::buildQueryPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    m_query = new QPlainTextEdit(page);
    m_query->setObjectName(QStringLiteral("queryField"));
    m_query->setMaximumHeight(120);
    row->addWidget(m_query, 1);
    auto* run = button(QStringLiteral("V"), QStringLiteral("queryRunButton"), page);
    connect(run, &QPushButton::clicked, this, &Admin::runQuery);
    row->addWidget(run);
    auto* clear = button(QStringLiteral("X"), QStringLiteral("queryClearButton"), page);
    connect(clear, &QPushButton::clicked, m_query, &QPlainTextEdit::clear);
    row->addWidget(clear);
    layout->addLayout(row);
    // Owned by the window; the grid shows the query result read-only.
    m_queryResult = new QStandardItemModel(this);
    auto* grid = new QTableView(page);
    grid->setObjectName(QStringLiteral("queryGrid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setModel(m_queryResult);
    layout->addWidget(grid, 1);
    return page;
}

// Keeps a raw pointer, so the session must outlive this window.
void Admin::attach(store::Session& session)
{
    m_session = &session;
    // This is a window of its own: a box over the main window would hide
    // the console behind it.
    m_ownDialogs = session.dialogs.forWindow(this);
    // The console table works on connection 1; it cannot exist before attach because it needs the
    // session's database.
    m_consoleTable = std::make_unique<store::DataSet>(session.db);
    m_editGrid->setModel(m_consoleTable.get());
    ui::bindGrid(m_editGrid, *m_consoleTable, dialogs());
    m_editNavigatorSlot->layout()->addWidget(
        ui::makeNavigator(m_editNavigatorSlot, QStringLiteral("consoleNavigator"), *m_consoleTable, dialogs()));
}

// Returns the cached connection if there is one. Without an opener it reports that the profile
// names no connection 2 and returns null. If opening throws, m_second stays null, so null is
// returned and the next call tries again.
store::Database* Admin::second()
{
    if (m_second)
        return m_second.get();
    if (!m_openSecond) {
        dialogs().error(QStringLiteral("Profil nie podaje drugiego połączenia (połączenie 2)."));
        return nullptr;
    }
    store::guarded(dialogs(), store::OnError::ServerText, [&] {
        m_second = m_openSecond();
        // Both data sets and their grid bindings exist only once connection 2 is open.
        m_importSource = std::make_unique<store::DataSet>(*m_second);
        m_copySource = std::make_unique<store::DataSet>(*m_second);
        m_importGrid->setModel(m_importSource.get());
        m_copyGrid->setModel(m_copySource.get());
        ui::bindGrid(m_importGrid, *m_importSource, dialogs());
        ui::bindGrid(m_copyGrid, *m_copySource, dialogs());
    });
    return m_second.get();
}

// The three fields are the console's name, the edit page's button and the import page's SQL table
// field.
void Admin::chooseTable(const QString& name)
{
    m_tableName->setText(name);
    m_editTableButton->setText(name);
    m_sqlTable->setText(name);
}

void Admin::listTables()
{
    if (!attached())
        return;
    // The name is cleared first, so even a failed listing leaves no stale selection.
    m_tableName->clear();
    store::guarded(dialogs(), store::OnError::ServerText, [&] {
        // The names are fetched before the list is cleared, so a failed fetch keeps the old list.
        const QStringList names = m_session->db.tables();
        m_tableList->clear();
        m_tableList->addItems(names);
    });
}

void Admin::dropTable()
{
    if (!attached())
        return;
    // The name is cleared only when store::dropTableAsked returns true.
    if (store::dropTableAsked(m_session->db, dialogs(), m_tableName->text()))
        m_tableName->clear();
}

// The administrator's own SQL runs as typed: this window is his tool,
// behind its password.
void Admin::runCommand()
{
    // Stored so the "Inne" / "Rozkaz" menu item can run the same text again.
    m_statement = m_command->text();
    runStatementAgain();
}

void Admin::runStatementAgain()
{
    if (!attached())
        return;
    try {
        // commit() is reached only when execute returns; a thrown error skips it and leaves the
        // method before the success message.
        store::Transaction tx(m_session->db);
        m_session->db.execute(m_statement);
        tx.commit();
    } catch (const store::DbError& e) {
        dialogs().error(failed(store::FailedMessage, e));
        return;
    }
    dialogs().message(QString::fromUtf8(store::CreatedMessage), QString::fromUtf8(store::TableCaption));
}

// Unlike runCommand, this runs the field's text without storing it for the menu and shows no
// message on success.
void Admin::execCommand()
{
    if (!attached())
        return;
    try {
        store::Transaction tx(m_session->db);
        m_session->db.execute(m_command->text());
        tx.commit();
    } catch (const store::DbError& e) {
        dialogs().error(failed("Błąd Exec", e));
    }
}

void Admin::writeCopyStatement()
{
    if (!attached())
        return;
    // An empty result leaves the command field as it was.
    const QString sql = store::copyStatement(m_session->db.dialect(), m_tableName->text(), m_suffix->text());
    if (!sql.isEmpty())
        m_command->setText(sql);
}

void Admin::runCopyStatement()
{
    if (!attached())
        return;
    // The copy is made whole or not at all, and a refusal is told.
    try {
        store::Transaction tx(m_session->db);
        m_session->db.execute(m_command->text());
        tx.commit();
    } catch (const store::DbError& e) {
        dialogs().error(failed(store::FailedMessage, e));
    }
}

void Admin::action()
{
    if (!attached())
        return;
    // Runs the command field's text on connection 2; the query's result is not used.
    store::Database* db = second();
    if (!db)
        return;
    store::guarded(dialogs(), store::OnError::ServerText, [&] { db->query(m_command->text()); });
}

void Admin::openConsoleTable()
{
    if (!attached())
        return;
    store::guarded(dialogs(), store::OnError::ServerText, [&] {
        // The match ignores case and the field's surrounding spaces, and the statement uses the
        // database's own spelling: " tq_pilot " finds "TQ_Pilot". If several names match, the last
        // one wins.
        QString table;
        for (const auto& t : m_session->db.tables())
            if (t.compare(m_tableName->text().trimmed(), Qt::CaseInsensitive) == 0)
                table = t;
        if (table.isEmpty())
            throw store::DbError(QStringLiteral("Tabela %1 nie istnieje.").arg(m_tableName->text()));
        QString sql = "SELECT * FROM " + table;
        // The WHERE text is appended untrimmed, and only when it is not blank.
        if (!m_where->text().trimmed().isEmpty())
            sql += " WHERE " + m_where->text();
        if (!m_order->currentText().isEmpty())
            sql += " ORDER BY " + m_order->currentText();
        m_consoleTable->open(table, sql);
    });
}

void Admin::setPrintTarget(const QString& folder, std::function<void(const QString&)> open)
{
    m_printFolder = folder;
    m_open = std::move(open);
}

QString Admin::print()
{
    // Nothing is written when no console table is open; the empty return tells the caller so.
    if (!attached() || !m_consoleTable || !m_consoleTable->isOpen())
        return {};
    // With no folder set, a fixed subfolder of the user's documents location is used.
    const QString folder = m_printFolder.isEmpty()
                               ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                     .filePath(QStringLiteral("Veltra"))
                               : m_printFolder;
    if (!QDir().mkpath(folder)) {
        dialogs().error(QStringLiteral("Nie można utworzyć folderu %1.").arg(QDir::toNativeSeparators(folder)));
        return {};
    }
    QString name = QStringLiteral("Tabela %1.xlsx").arg(m_consoleTable->table());
    // Characters not allowed in Windows file names become underscores: table "a/b" gives "Tabela
    // a_b.xlsx".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = QDir(folder).filePath(name);
    QString error;
    if (!admin::writeConsoleTable(*m_consoleTable, path, &error)) {
        dialogs().error(error);
        return {};
    }
    // The hook lets tests take the path instead of the desktop opening the file.
    if (m_open)
        m_open(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return path;
}

// Dereferences m_second, so callers call second() first and go on only when it returns a
// connection. The trimmed name is checked on connection 2 before the data set opens it.
void Admin::loadSource(store::DataSet& data, const QString& table)
{
    store::guarded(dialogs(), store::OnError::ServerText, [&] {
        if (!m_second->hasTable(table.trimmed()))
            throw store::DbError(QStringLiteral("Tabela %1 nie istnieje w bazie połączenia 2.").arg(table.trimmed()));
        data.open(table.trimmed(), "SELECT * FROM " + table.trimmed());
    });
}

void Admin::importSpecial()
{
    if (!attached() || !second())
        return;
    // Passes the console table first and the import source second, with connection 2 and a range
    // of 0, the reverse order of importRange.
    store::guarded(dialogs(), store::OnError::ServerText,
                   [&] { admin::copyRowsByPosition(*m_consoleTable, *m_importSource, *m_second, 0); });
}

void Admin::importRange()
{
    if (!attached() || !second())
        return;
    bool ok = false;
    // " 7 " gives 7 after trimming; "abc" or "-1" brings the error box.
    const int range = m_range->text().trimmed().toInt(&ok);
    if (!ok || range < 0) {
        dialogs().error(QStringLiteral("Zakres: \"%1\" nie jest liczbą wierszy (0: wszystkie).")
                                     .arg(m_range->text()));
        return;
    }
    store::guarded(dialogs(), store::OnError::ServerText,
                   [&] { admin::copyRowsByPosition(*m_copySource, *m_consoleTable, m_session->db, range); });
}

void Admin::runQuery()
{
    if (!attached())
        return;
    store::guarded(dialogs(), store::OnError::ServerText, [&] {
        QSqlQuery q = m_session->db.query(m_query->toPlainText());
        // Column names come from the query's record before any row is read.
        const QSqlRecord rec = q.record();
        // clear() also drops the header labels, so they are set again for each query.
        m_queryResult->clear();
        QStringList headers;
        for (int i = 0; i < rec.count(); ++i)
            headers << rec.fieldName(i);
        m_queryResult->setHorizontalHeaderLabels(headers);
        while (q.next()) {
            QList<QStandardItem*> items;
            for (int i = 0; i < rec.count(); ++i) {
                const QVariant v = q.value(i);
                // Yes/no columns read as such (PostgreSQL) are shown as every grid shows them.
                items << new QStandardItem(v.typeId() == QMetaType::Bool && !v.isNull() ? store::yesNoText(v.toBool())
                                                                                       : v.toString());
            }
            m_queryResult->appendRow(items);
        }
    });
}

}  // namespace app
