/*
 * Turns the console's SQL Server-style schema statements into the connection's own dialect and
 * runs them. ConsoleStatement::parse reads CREATE TABLE, ALTER TABLE … ADD and ALTER TABLE … ALTER
 * COLUMN with regular expressions into Column values. consoleDialectStatements resolves the
 * table's stored name, fetches the stored definition where the dialect has one, and asks the
 * Dialect for the statements. runConsoleStatement runs those statements in one transaction. The
 * button list is parsed once and cached. The dialog helpers catch DbError and report each outcome
 * through Dialogs instead of throwing.
 */
#include "store/console.h"

#include "store/dberrors.h"

#include <QRegularExpression>
#include <QSqlRecord>

namespace store {

namespace {

// Collapses runs of whitespace to one space and trims both ends, so the statement patterns can
// expect single spaces between keywords.
QString simplified(const QString& text)
{
    return text.simplified();
}

// "name type [unique] [not null] [default 0]" as the console writes it.
Column parseColumn(const QString& def, const QString& statement)
{
    // Captures the name, the type word, an optional width and scale, and a tail of modifiers. For
    // "Wynik decimal(12,5) not null" the captures are Wynik, decimal, 12, 5 and " not null". The $
    // anchor turns any other trailing clause into a parse error.
    static const QRegularExpression re(
        QStringLiteral("^(\\w+)\\s+(varchar|decimal|int|datetime|bit)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"
                       "((?:\\s+(?:unique|not\\s+null|default\\s+0))*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(def.trimmed());
    if (!m.hasMatch())
        throw DbError(QStringLiteral("Nie rozumiem kolumny \"%1\" w \"%2\".").arg(def.trimmed(), statement));
    Column c;
    c.name = m.captured(1);
    // The type word matched case-insensitively, so it is lowered before comparing. int is the only
    // word left for the final else.
    const QString type = m.captured(2).toLower();
    if (type == "varchar")
        c.type = ColumnType::Varchar;
    else if (type == "decimal")
        c.type = ColumnType::Decimal;
    else if (type == "datetime")
        c.type = ColumnType::DateTime;
    else if (type == "bit")
        c.type = ColumnType::Bit;
    else
        c.type = ColumnType::Int;
    // An absent group captures an empty string, which toInt turns into 0. So "Nr int" gets width 0
    // and scale 0, and "Skladnik varchar(15)" gets width 15 and scale 0.
    c.width = m.captured(3).toInt();
    c.scale = m.captured(4).toInt();
    const QString extras = m.captured(5).toLower();
    c.unique = extras.contains("unique");
    c.notNull = extras.contains("not null") || extras.contains(QRegularExpression("not\\s+null"));
    // The pattern admits no default other than "default 0", so any default found means zero.
    c.defaultZero = extras.contains("default");
    // varchar and decimal must state a width. "Status varchar" matches the pattern but is refused
    // here, while "Data datetime" passes with width 0.
    if ((c.type == ColumnType::Varchar && c.width <= 0) || (c.type == ColumnType::Decimal && c.width <= 0))
        throw DbError(QStringLiteral("Kolumna %1 w \"%2\" nie ma szerokości.").arg(c.name, statement));
    return c;
}

// Splits at the commas outside parentheses.
QStringList splitTopLevel(const QString& text)
{
    QStringList parts;
    QString current;
    int depth = 0;
    // depth counts open parentheses, so the comma inside decimal(12,5) stays in its part. "a
    // decimal(12,5), b int" gives "a decimal(12,5)" and "b int".
    for (const QChar ch : text) {
        if (ch == '(')
            ++depth;
        else if (ch == ')')
            --depth;
        // A split comma is not kept in either part. An empty part between two commas is still
        // pushed and then fails in parseColumn.
        if (ch == ',' && depth == 0) {
            parts << current.trimmed();
            current.clear();
            continue;
        }
        current += ch;
    }
    // A blank tail, as after a trailing comma, adds no part.
    if (!current.trimmed().isEmpty())
        parts << current.trimmed();
    return parts;
}

// The table's name as the database holds it (statements spell it in
// varying letter case); empty when there is no such table.
QString storedTableName(Database& db, const QString& name)
{
    // The first stored name equal to the given one, ignoring case, wins. TQ_szablony in a
    // statement thus finds TQ_Szablony.
    for (const auto& t : db.tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

// Parses while the buttons are being built, so a button statement outside the three forms throws
// when consoleButtons() is first called.
ConsoleStatement st(const char* text)
{
    return ConsoleStatement::parse(QString::fromUtf8(text));
}

ConsoleButton button(const char* row, const char* caption, std::initializer_list<const char*> statements,
                     const char* tableName = "")
{
    // Filled in field order: row, caption, tableName, then an empty statement list that the loop
    // fills in the given order.
    ConsoleButton b{row, caption, tableName, {}};
    for (const char* s : statements)
        b.statements.push_back(st(s));
    return b;
}


// Listed table by table, each creation button before that table's alterations, then the shared
// block, then the remaining tables. The push_back order is the order the console shows and runs
// them.
std::vector<ConsoleButton> buildButtons()
{
    // The row label of the shared block names both tables its statements touch.
    const char* shared = "TQ_Szablony, TQ_Arkusze";
    std::vector<ConsoleButton> b;
    b.push_back(button("TQ_Badania", "Badania",
                       {"CREATE TABLE TQ_Badania (Kod_lab varchar(12) not null, Kod_operatora varchar(10) not null, "
                        "Data datetime, Probka varchar(12) not null, Skladnik varchar(15), Wynik_wej decimal(12,5), "
                        "Wynik decimal(12,5), Obliczenia decimal(12,5), Niepewnosc decimal(12,5), "
                        "Z_score decimal(9,2), Rok int, Status varchar(2), Nr int, Id int unique not null, "
                        "primary key(Id))"},
                       "TQ_Badania"));
    b.push_back(button("TQ_Badania", "1", {"ALTER TABLE TQ_Badania ADD Sek int", "ALTER TABLE TQ_Badania ADD Lp int"}));
    b.push_back(button("TQ_Badania", "2",
                       {"ALTER TABLE TQ_Badania ADD Zn varchar(1)", "ALTER TABLE TQ_Badania ADD Dane varchar(11)"}));
    b.push_back(button("TQ_Badania", "3", {"ALTER TABLE TQ_Badania ALTER COLUMN Skladnik varchar(40)"}));
    b.push_back(button("TQ_Badania", "4", {"ALTER TABLE TQ_Badania ADD zeta  decimal(9,2)"}));
    b.push_back(button("TQ_Badania", "5",
                       {"ALTER TABLE TQ_Badania ADD Z_score2  decimal(9,2)",
                        "ALTER TABLE TQ_Badania ADD zeta2  decimal(9,2)"}));

    b.push_back(button("TQ_Szablony", "Szablony",
                       {"CREATE TABLE TQ_Szablony (Skladnik varchar(15), Jedn varchar(10), Wynik1 decimal(10,2), "
                        "Niepewn1 decimal(10,2), Wynik2 decimal(10,2), Niepewn2 decimal(10,2), Wynik3 decimal(10,2), "
                        "Niepewn3 decimal(10,2), Mineral_Ekstrakcja varchar(20), Detekcja varchar(20), Nr int, "
                        "Sek int, Lp int, Id int unique not null, primary key(Id))"},
                       "TQ_Szablony"));
    b.push_back(button("TQ_Szablony", "1", {"ALTER TABLE TQ_Szablony ALTER COLUMN Skladnik varchar(15)"}));
    b.push_back(button("TQ_Szablony", "2",
                       {"ALTER TABLE TQ_Szablony ADD Rok int", "ALTER TABLE TQ_Szablony ADD Runda varchar(12)",
                        "ALTER TABLE TQ_Szablony ADD Kod_lab varchar(12)"}));
    b.push_back(button("TQ_Szablony", "3", {"ALTER TABLE TQ_Szablony ADD Laboratorium varchar(20)"}));
    b.push_back(button("TQ_Szablony", "4", {"ALTER TABLE TQ_Szablony ADD Zatwierdz bit"}));
    b.push_back(button("TQ_Szablony", "5", {"ALTER TABLE TQ_Szablony ALTER COLUMN Jedn varchar(15)"}));
    b.push_back(button("TQ_Szablony", "6", {"ALTER TABLE TQ_szablony ADD Uwagi varchar(10)"}));
    b.push_back(button("TQ_Szablony", "7", {"ALTER TABLE TQ_szablony ADD Zatwierdzil2 varchar(5)"}));
    b.push_back(button("TQ_Szablony", "8",
                       {"ALTER TABLE TQ_szablony ALTER COLUMN Skladnik varchar(40)",
                        "ALTER TABLE TQ_szablony ALTER COLUMN Uwagi varchar(20)",
                        "ALTER TABLE TQ_szablony ALTER COLUMN Jedn varchar(20)"}));

    b.push_back(button("TQ_Arkusze", "Arkusze",
                       {"CREATE TABLE TQ_Arkusze (Runda varchar(12) not null, Skladnik varchar(15), Jedn varchar(10), "
                        "Wynik1 decimal(12,5), Niepewn1 decimal(12,5), Wynik2 decimal(12,5), Niepewn2 decimal(12,5), "
                        "Wynik3 decimal(12,5), Niepewn3 decimal(12,5), Mineral_Ekstrakcja varchar(20), "
                        "Detekcja varchar(20), Nr int, Sek int, Lp int, Kod_lab varchar(12) not null, "
                        "Laboratorium varchar(30), Rok int, Uwagi varchar(200), Id int unique not null, "
                        "primary key(Id))"},
                       "TQ_Arkusze"));
    b.push_back(button("TQ_Arkusze", "1", {"ALTER TABLE TQ_Arkusze ADD Zatwierdz bit"}));
    b.push_back(button("TQ_Arkusze", "2", {"ALTER TABLE TQ_Arkusze ALTER COLUMN Jedn varchar(15)"}));
    b.push_back(button("TQ_Arkusze", "4", {"ALTER TABLE TQ_arkusze ADD Zatwierdzil2 varchar(5)"}));
    b.push_back(button("TQ_Arkusze", "5",
                       {"ALTER TABLE TQ_arkusze ALTER COLUMN Skladnik varchar(40)",
                        "ALTER TABLE TQ_arkusze ALTER COLUMN Uwagi varchar(200)",
                        "ALTER TABLE TQ_arkusze ALTER COLUMN Jedn varchar(20)"}));
    b.push_back(button("TQ_Arkusze", "6", {"ALTER TABLE TQ_Arkusze ALTER COLUMN Laboratorium varchar(40)"}));

    // One ADD with three comma-separated columns; parse splits it into three Column entries handed
    // together to consoleAddColumns.
    b.push_back(button(shared, "7",
                       {"ALTER TABLE TQ_Szablony ADD zn1 varchar(1),zn2 varchar(2),zn3 varchar(3)",
                        "ALTER TABLE TQ_Arkusze ADD zn1 varchar(1),zn2 varchar(2),zn3 varchar(3)"}));
    b.push_back(button(shared, "8",
                       {"ALTER TABLE TQ_Szablony ALTER COLUMN Skladnik varchar(22)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Skladnik varchar(22)"}));
    b.push_back(button(shared, "9",
                       {"ALTER TABLE TQ_Szablony ALTER COLUMN Detekcja varchar(60)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Detekcja varchar(60)",
                        "ALTER TABLE TQ_Szablony ALTER COLUMN Mineral_Ekstrakcja varchar(60)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Mineral_Ekstrakcja varchar(60)"}));
    b.push_back(button(shared, "10",
                       {"ALTER TABLE TQ_Arkusze ALTER COLUMN Wynik1 decimal(10,3)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Wynik2 decimal(10,3)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Wynik3 decimal(10,3)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Niepewn1 decimal(10,4)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Niepewn2 decimal(10,4)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Niepewn3 decimal(10,4)"}));
    b.push_back(button(shared, "11", {"ALTER TABLE TQ_szablony ALTER COLUMN Uwagi varchar(80)"}));
    b.push_back(button(shared, "12",
                       {"ALTER TABLE TQ_szablony ALTER COLUMN Wynik1 decimal(10,3)",
                        "ALTER TABLE TQ_szablony ALTER COLUMN Wynik2 decimal(10,3)",
                        "ALTER TABLE TQ_szablony ALTER COLUMN Wynik3 decimal(10,3)",
                        "ALTER TABLE TQ_szablony ALTER COLUMN Niepewn1 decimal(10,4)",
                        "ALTER TABLE TQ_szablony ALTER COLUMN Niepewn2 decimal(10,4)",
                        "ALTER TABLE TQ_szablony ALTER COLUMN Niepewn3 decimal(10,4)",
                        "ALTER TABLE TQ_Szablony ALTER COLUMN Detekcja varchar(75)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Detekcja varchar(75)",
                        "ALTER TABLE TQ_Szablony ALTER COLUMN Mineral_Ekstrakcja varchar(75)",
                        "ALTER TABLE TQ_Arkusze ALTER COLUMN Mineral_Ekstrakcja varchar(75)"}));
    b.push_back(button(shared, "13",
                       {"ALTER TABLE TQ_Arkusze ADD RSD decimal(12,5)", "ALTER TABLE TQ_Szablony ADD RSD decimal(12,5)"}));
    b.push_back(button(shared, "11",
                       {"ALTER TABLE TQ_Szablony ADD Data_zatw datetime", "ALTER TABLE TQ_Arkusze ADD Data_zatw datetime"}));
    // This shared button also alters TQ_Badania, so that table must already exist when it runs.
    b.push_back(button(shared, "14",
                       {"ALTER TABLE TQ_Szablony ADD Data_blok datetime", "ALTER TABLE TQ_Arkusze ADD Data_blok datetime",
                        "ALTER TABLE TQ_Szablony ADD Blok bit default 0", "ALTER TABLE TQ_Arkusze ADD Blok bit default 0",
                        "ALTER TABLE TQ_Badania ADD Blok bit default 0", "ALTER TABLE TQ_Szablony ADD Blok1 bit default 0",
                        "ALTER TABLE TQ_Arkusze ADD Blok1 bit default 0", "ALTER TABLE TQ_Szablony ADD Blok2 bit default 0",
                        "ALTER TABLE TQ_Arkusze ADD Blok2 bit default 0", "ALTER TABLE TQ_Szablony ADD Blok3 bit default 0",
                        "ALTER TABLE TQ_Arkusze ADD Blok3 bit default 0"}));

    // The remaining tables get only creation buttons and a few single-statement alterations, each
    // naming its own table in the row field.
    b.push_back(button("TQ_Probki", "Probki",
                       {"CREATE TABLE TQ_Probki (Probka varchar(12) unique not null, Nr int, Rok varchar(4), "
                        "Status varchar(2))"},
                       "TQ_Probki"));
    b.push_back(button("TQ_Probki", "1", {"ALTER TABLE TQ_Probki ADD Termin_badan datetime"}));
    b.push_back(button("TQ_Ustawienia", "Ustawienia",
                       {"CREATE TABLE TQ_Ustawienia (Lp int, Parametr varchar(12), Ilosc int, Rok varchar(4))"},
                       "TQ_Ustawienia"));
    b.push_back(button("TQ_Personel", "Personel",
                       {"CREATE TABLE TQ_Personel (Operator varchar(50) unique not null, "
                        "Kod_operatora varchar(10) unique not null, Kod_lab varchar(10) not null, "
                        "Haslo varchar(10) unique not null, Klasa_up int, Modul varchar(20))"},
                       "TQ_Personel"));
    b.push_back(button("TQ_Personel", "1", {"ALTER TABLE TQ_Personel ADD Status varchar(1)"}));
    b.push_back(button("TQ_Laboratoria", "Laboratoria",
                       {"CREATE TABLE TQ_Laboratoria (Nr int, Kod_lab varchar(12) not null, Laboratorium varchar(30), "
                        "Kierownik varchar(50), Telefon varchar(50), Email varchar(50), Miejscowosc varchar(50), "
                        "Ulica varchar(50))"},
                       "TQ_Laboratoria"));
    b.push_back(button("TQ_Laboratoria", "1", {"ALTER TABLE TQ_Laboratoria ADD Status varchar(1)"}));
    b.push_back(button("TQ_Laboratoria", "2", {"ALTER TABLE TQ_Laboratoria ALTER COLUMN Laboratorium varchar(40)"}));
    b.push_back(button("TQ_Laboratoria", "a", {"ALTER TABLE TQ_Laboratoria ADD Rok int"}));
    b.push_back(button("TQ_Laboratoria", "Button57", {"ALTER TABLE TQ_Laboratoria ALTER COLUMN Kod_lab varchar(12)"}));
    b.push_back(button("TQ_Skladniki", "Skladniki",
                       {"CREATE TABLE TQ_Skladniki (Kod_sklad varchar(15) unique not null, Jedn varchar(10), "
                        "Skladnik varchar(30), Wart_min decimal(10,2), Wart_max decimal(10,2))"},
                       "TQ_Skladniki"));
    b.push_back(button("TQ_Pilot", "Pilot",
                       {"CREATE TABLE TQ_Pilot (Wersja_programu int, Termin_badan datetime, Status varchar(1))"},
                       "TQ_Pilot"));
    b.push_back(button("TQ_Historia", "Historia",
                       {"CREATE TABLE TQ_Historia (Lp int, Data datetime, Status varchar(3), Operator varchar(50))"},
                       "TQ_Historia"));
    return b;
}

}  // namespace

ConsoleStatement ConsoleStatement::parse(const QString& text)
{
    ConsoleStatement s;
    s.text = text;
    // Matching runs on the whitespace-collapsed copy, while the original text is kept in s.text
    // and quoted in error messages.
    const QString t = simplified(text);
    static const QRegularExpression create(QStringLiteral("^CREATE TABLE (\\w+)\\s*\\((.*)\\)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression add(QStringLiteral("^ALTER TABLE (\\w+) ADD (.*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alter(QStringLiteral("^ALTER TABLE (\\w+) ALTER COLUMN (.*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression key(QStringLiteral("^primary key\\s*\\(\\s*(\\w+)\\s*\\)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // A part of the form primary key(name) is not a column. Its name is collected, and the
    // matching columns, compared ignoring case, are marked primary key and not null once all parts
    // are read. The key clause may therefore stand before or after its column.
    if (auto m = create.match(t); m.hasMatch()) {
        s.kind = Kind::Create;
        s.table = m.captured(1);
        QStringList keys;
        for (const auto& part : splitTopLevel(m.captured(2))) {
            if (auto k = key.match(part); k.hasMatch())
                keys << k.captured(1);
            else
                s.columns.push_back(parseColumn(part, text));
        }
        for (auto& c : s.columns)
            if (keys.contains(c.name, Qt::CaseInsensitive))
                c.primaryKey = c.notNull = true;
    } else if (auto m = alter.match(t); m.hasMatch()) {
        s.kind = Kind::AlterColumn;
        s.table = m.captured(1);
        s.columns.push_back(parseColumn(m.captured(2), text));
    } else if (auto m = add.match(t); m.hasMatch()) {
        s.kind = Kind::Add;
        s.table = m.captured(1);
        // ADD accepts several definitions separated by top-level commas, as in the zn1, zn2, zn3
        // button.
        for (const auto& part : splitTopLevel(m.captured(2)))
            s.columns.push_back(parseColumn(part, text));
    } else {
        // Anything fitting none of the three forms is refused with the original text quoted.
        throw DbError(QStringLiteral("Nie rozumiem polecenia \"%1\".").arg(text));
    }
    return s;
}

const std::vector<ConsoleButton>& consoleButtons()
{
    // A function-local static is initialised once, even when first reached from several threads. A
    // throw during building leaves it uninitialised, so the next call retries.
    static const std::vector<ConsoleButton> buttons = buildButtons();
    return buttons;
}

QStringList consoleDialectStatements(Database& db, const ConsoleStatement& s)
{
    const Dialect& dialect = db.dialect();
    if (s.kind == ConsoleStatement::Kind::Create) {
        // What a new database needs first (PostgreSQL's citext) is asked for
        // idempotently, so any creation button may come first.
        return dialect.prepareDatabase() + dialect.createTable(Table{s.table, s.columns});
    }
    // Statements other than CREATE work on the stored spelling of the table. A missing table is
    // reported before any dialect statement is built.
    const QString table = storedTableName(db, s.table);
    if (table.isEmpty())
        throw DbError(QStringLiteral("Tabela %1 nie istnieje.").arg(s.table));
    QString stored;
    // An empty query from the dialect means no stored definition is fetched. The dialect then
    // receives an empty string.
    if (const QString q = dialect.storedDefinitionQuery(); !q.isEmpty())
        stored = db.scalar(q, {table}).toString();
    if (s.kind == ConsoleStatement::Kind::Add)
        return dialect.consoleAddColumns(table, s.columns, stored);
    // Safe to take: parse always pushes exactly one column for AlterColumn.
    const Column& c = s.columns.front();
    // A query that cannot return rows yields just the column list. The interpolated name came from
    // the database's own table list, not from the statement. QSqlRecord::indexOf ignores letter
    // case, so Skladnik finds SKLADNIK.
    const QSqlRecord rec = db.query(QString("SELECT * FROM %1 WHERE 1 = 0").arg(table)).record();
    if (rec.indexOf(c.name) < 0)
        throw DbError(QStringLiteral("Tabela %1 nie ma kolumny %2.").arg(table, c.name));
    return dialect.consoleAlterColumn(table, c, stored);
}

void runConsoleStatement(Database& db, const ConsoleStatement& s)
{
    // All dialect statements for one console statement share this Transaction. commit is reached
    // only after every execute has returned.
    Transaction tx(db);
    for (const auto& sql : consoleDialectStatements(db, s))
        db.execute(sql);
    tx.commit();
}

bool executeConsoleStatement(Database& db, Dialogs& d, const ConsoleStatement& s)
{
    try {
        runConsoleStatement(db, s);
    } catch (const DbError& e) {
        // Only DbError is caught here. The fixed failure text and describeError's reason go on
        // separate lines.
        d.error(QString::fromUtf8(FailedMessage) + "\n" + describeError(e));
        return false;
    }
    d.message(QString::fromUtf8(CreatedMessage), QString::fromUtf8(TableCaption));
    return true;
}

int runConsoleButton(Database& db, Dialogs& d, const ConsoleButton& b)
{
    int ran = 0;
    // Each statement runs in its own transaction. With three statements where the second is
    // refused, the first and third stay applied and 2 is returned.
    for (const auto& s : b.statements)
        ran += executeConsoleStatement(db, d, s) ? 1 : 0;
    return ran;
}

QString copyStatement(const Dialect& dialect, const QString& table, const QString& suffix)
{
    // Both names are trimmed before use. For table " TQ_Arkusze " and suffix "kopia" the target is
    // TQ_Arkusze_kopia.
    if (suffix.trimmed().isEmpty() || table.trimmed().isEmpty())
        return {};
    return dialect.copyTable(table.trimmed(), table.trimmed() + "_" + suffix.trimmed());
}

bool dropTableAsked(Database& db, Dialogs& d, const QString& table)
{
    const QString caption = QStringLiteral("Kasowanie tabeli");
    // The two questions have opposite senses: No to the first, or Yes to the second, leaves the
    // table in place without any error message.
    if (!d.askYesNo(QStringLiteral("Czy skasować tabelę ?"), caption))
        return false;
    if (d.askYesNo(QStringLiteral("Chcesz zrezygnować ?"), caption))
        return false;
    try {
        // A name, not a value: it can only be one of the database's tables.
        const QString stored = table.trimmed().isEmpty() ? QString() : storedTableName(db, table.trimmed());
        // An empty name and an unknown name get different texts but the same error report below.
        if (stored.isEmpty())
            throw DbError(table.trimmed().isEmpty() ? QStringLiteral("Nie wybrano tabeli.")
                                                    : QStringLiteral("Tabela %1 nie istnieje.").arg(table.trimmed()));
        // Dropped under the spelling the database itself holds.
        db.execute(db.dialect().dropTable(stored));
    } catch (const DbError& e) {
        d.error(QString::fromUtf8(FailedMessage) + "\n" + describeError(e));
        return false;
    }
    d.message(QStringLiteral("Usunięta"), QString::fromUtf8(TableCaption));
    return true;
}

}  // namespace store
