#pragma once

#include "store/database.h"
#include "store/dialogs.h"
#include "store/schema.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace store {

// One statement of the schema console: a table created, columns added or a
// column's type changed. Written as the console shows it (SQL Server's
// spelling) and run through the dialect of the connection.
struct ConsoleStatement {
    enum class Kind { Create, Add, AlterColumn };
    Kind kind = Kind::Create;
    QString table;                // as the statement spells it
    std::vector<Column> columns;  // created, added, or the one altered
    QString text;                 // as shown

    // Reads one of the three forms; throws DbError on anything else.
    static ConsoleStatement parse(const QString& text);
};

// A button of the console's page "Tabele" and the statements it runs, one
// after the other.
struct ConsoleButton {
    QString row;      // the table of its row, or "TQ_Szablony, TQ_Arkusze" for the shared block
    QString caption;  // "Badania", "1", "v", "Button57"...
    QString tableName;  // what the button puts into the table name field (creation buttons)
    std::vector<ConsoleStatement> statements;
};

// The console's buttons in the order in which their statements, run on an
// empty database, give the declared schema (schemaTables()) except
// TQ_Personel.Haslo_old, the working tables and the password tables
// (TQ_Hasla, TQ_Logowania), which no button creates.
// The buttons of a table come before the shared block of TQ_Szablony and
// TQ_Arkusze: each table's own "8" or "5" widens Skladnik to 40 before the
// shared "8" narrows it to 22, the table's "8" sets Uwagi to 20 before the
// shared small "11" sets 80, and the shared "14" adds TQ_Badania.Blok.
const std::vector<ConsoleButton>& consoleButtons();

// The dialect's statements for one console statement on this database.
// Throws DbError when the table (or the altered column) is not there.
QStringList consoleDialectStatements(Database& db, const ConsoleStatement& s);

// Runs one console statement whole or not at all. Throws DbError.
void runConsoleStatement(Database& db, const ConsoleStatement& s);

// The execution step: runs the statement and tells the outcome, "Utworzona"
// titled "TABELA", or "Błąd." with the reason. Returns whether it ran.
bool executeConsoleStatement(Database& db, Dialogs& d, const ConsoleStatement& s);
// Every statement of a button, each reported separately; a refused one does
// not stop the next. Returns how many ran.
int runConsoleButton(Database& db, Dialogs& d, const ConsoleButton& b);

// "Kopia" beside the suffix field: the copy statement of `table` under
// table_suffix, in this database's dialect; empty when the suffix or the
// table name is empty (the command field then stays as it was).
QString copyStatement(const Dialect& dialect, const QString& table, const QString& suffix);

// "Kasowanie tabeli": "Czy skasować tabelę ?", then "Chcesz zrezygnować ?"
// (Yes cancels), then DROP TABLE. Returns true when the table was dropped.
bool dropTableAsked(Database& db, Dialogs& d, const QString& table);

inline constexpr const char* CreatedMessage = "Utworzona";
inline constexpr const char* FailedMessage = "Błąd.";
inline constexpr const char* TableCaption = "TABELA";

}  // namespace store
