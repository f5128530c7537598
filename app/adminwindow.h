#pragma once

#include "store/dataset.h"
#include "store/session.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace app {

// The administrator window "Administrator": the database's maintenance
// console, opened from the menu "Inne" after its password. Works on the
// session's connection (connection 1) and, for the copy pages, on
// connection 2 when the profile names one.
class Admin : public QWidget {
    Q_OBJECT
public:
    using SecondConnection = std::function<std::unique_ptr<store::Database>()>;

    explicit Admin(QWidget* parent = nullptr);
    ~Admin() override;

    // Once connection 1 is open.
    void attach(store::Session& session);
    void setSecondConnection(SecondConnection open) { m_openSecond = std::move(open); }

    QTabWidget* pages() const { return m_pages; }
    QMenuBar* menuBar() const { return m_menuBar; }
    QLineEdit* tableNameField() const { return m_tableName; }
    QLineEdit* commandField() const { return m_command; }
    QLineEdit* suffixField() const { return m_suffix; }
    QListWidget* tableList() const { return m_tableList; }
    QPushButton* editTableButton() const { return m_editTableButton; }
    store::DataSet* consoleTable() const { return m_consoleTable.get(); }

    // Buttons and menu items, also for tests.
    void listTables();           // "Lista tabel"
    void dropTable();            // "Kasowanie tabeli"
    void runCommand();           // "Rozkaz"
    void runStatementAgain();    // "Inne" / "Rozkaz"
    void execCommand();          // "Exec"
    void writeCopyStatement();   // "Kopia" beside the suffix field
    void runCopyStatement();     // "Kopia" under "Exec"
    void openConsoleTable();     // the table button of "Edycja"
    void runQuery();             // "V" of "Zapytanie"
    // "Wydruk" of "Edycja": the console table to a workbook in the output
    // folder, opened with the desktop's application. Returns the file written
    // (empty when nothing was written).
    QString print();
    // Where "Wydruk" writes and how it opens the file (tests write elsewhere).
    void setPrintTarget(const QString& folder, std::function<void(const QString&)> open);

private:
    void buildTablesPage();
    QWidget* buildEditPage();
    QWidget* buildImportPage();
    QWidget* buildCopyPage();
    QWidget* buildQueryPage();
    void chooseTable(const QString& name);
    store::Database* second();
    bool attached() const { return m_session != nullptr; }
    store::Dialogs& dialogs() const { return m_ownDialogs ? *m_ownDialogs : m_session->dialogs; }
    void action();  // "Akcja"
    void loadSource(store::DataSet& data, const QString& table);
    void importSpecial();
    void importRange();

    store::Session* m_session = nullptr;
    std::unique_ptr<store::Dialogs> m_ownDialogs;  // boxes over this window
    SecondConnection m_openSecond;
    std::unique_ptr<store::Database> m_second;
    std::unique_ptr<store::DataSet> m_consoleTable;
    std::unique_ptr<store::DataSet> m_importSource;
    std::unique_ptr<store::DataSet> m_copySource;
    QString m_statement;  // the statement query's text

    QMenuBar* m_menuBar = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_tablesPage = nullptr;
    QLineEdit* m_tableName = nullptr;
    QListWidget* m_tableList = nullptr;
    QLineEdit* m_command = nullptr;
    QLineEdit* m_suffix = nullptr;
    QPushButton* m_editTableButton = nullptr;
    QComboBox* m_order = nullptr;
    QLineEdit* m_where = nullptr;
    QTableView* m_editGrid = nullptr;
    QLineEdit* m_sqlTable = nullptr;
    QTableView* m_importGrid = nullptr;
    QLineEdit* m_range = nullptr;
    QTableView* m_copyGrid = nullptr;
    QPlainTextEdit* m_query = nullptr;
    QStandardItemModel* m_queryResult = nullptr;
    QWidget* m_editNavigatorSlot = nullptr;
    QString m_printFolder;
    std::function<void(const QString&)> m_open;
};

}  // namespace app
