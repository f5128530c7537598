// veltra-cli as a batch job runs it: a process with arguments, environment
// and standard input, judged by its exit code and what it prints.
#include "clirun.h"
#include "testdb.h"
#include "xlswriter.h"

#include "office/xlsxpackage.h"

#include "store/installer.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

namespace {

using Run = CliRun;

// Runs veltra-cli; `stdinFile` empty: no input, "-": standard input closed.
Run runCli(const QTemporaryDir& dir, const QStringList& args, const QStringList& env = {},
           const QString& stdinFile = {})
{
    // Hands the built VELTRA_CLI program and the case's temporary folder to the shared runner.
    // Each test makes its own QTemporaryDir, so no state carries over between rows.
    return ::runCli(VELTRA_CLI, dir.path(), args, env, stdinFile);
}

// A scheme with last year's list and rounds: GM 2020.1 declared, GO 2020.1
// generated (two sheet rows), and this year's list holding another
// laboratory.
QString makeScheme(const QTemporaryDir& dir)
{
    // Creates the file through store::openPrepared for the year 2021, while every round and sheet
    // inserted below belongs to 2020.
    store::ConnectionParams p;
    p.database = dir.filePath("scheme.sqlite");
    auto db = store::openPrepared(p, "2021");
    // The two 2020 laboratories get Nr 1 and 2. LAB09 is the only laboratory inserted here for
    // 2021, and roundsYear checks that it never receives a sheet of a 2020 round.
    int nr = 1;
    for (const QString code : {"LAB01", "LAB02"})
        db->execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, 2020)",
                    {nr++, code, "Lab " + code});
    db->execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (9, 'LAB09', 'Lab 9', 2021)");
    // A single pH template row: generating GM 2020.1 for both 2020 laboratories therefore gives
    // the 2 sheet rows roundsYear expects, and limiting it with --lab to one laboratory gives 1.
    db->execute("INSERT INTO TQ_Szablony (Id, Runda, Nr, Sek, Lp, Skladnik) VALUES (1, 'GM wzór.1', 1, 1, 1, 'pH')");
    db->execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES ('GM 2020.1', 1, '2020')");
    // GO 2020.1 already has sheet rows below, so it is the round the deletion cases remove. GM
    // 2020.1 has none, so it is the one the generation cases fill.
    db->execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status) VALUES ('GO 2020.1', 2, '2020', 'Ge')");
    // Ids 1 and 2 give GO 2020.1 two sheet rows for LAB01, the count a refused deletion must leave
    // behind.
    for (int id : {1, 2})
        db->execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Nr, Rok) VALUES (?, 'GO 2020.1', 'LAB01', 2, 2020)",
                    {id});
    return p.database;
}

// Opens the file the command worked on with plain Database::open, not openPrepared, to read back
// what the command left.
std::unique_ptr<store::Database> openScheme(const QString& file)
{
    store::ConnectionParams p;
    p.database = file;
    return store::Database::open(p);
}

}  // namespace

// Each slot with a matching _data slot runs once per row of that table and reads the row's columns
// by name with QFETCH. Every case builds its own folder and scheme.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void roundsYear_data();
    void roundsYear();
    void failedDeletionGivesTheReason();
    void refusals_data();
    void refusals();
    void initCreatesFolders();
    void statsUnreadableInput_data();
    void statsUnreadableInput();
    void administration_data();
    void administration();
    void importWorkbook_data();
    void importWorkbook();
    void importDoesNotDouble();
    void sheetsEnterRefusesUnboundedFiles_data();
    void sheetsEnterRefusesUnboundedFiles();
    void printSheet();
};

// Exit code 1 marks a round whose year differs from --year. Sheet rows are counted in 2020 only,
// so a refused generation expects 0 and a refused deletion keeps the 2 rows makeScheme made.
void TestCli::roundsYear_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");     // part of standard error
    QTest::addColumn<QString>("round");     // checked afterwards
    QTest::addColumn<bool>("roundLeft");
    QTest::addColumn<int>("sheetRows");     // of that round in its year
    QTest::newRow("generate last year's round")
        << QStringList{"--yes", "sheets", "generate", "GM 2020.1"} << 0 << "" << "GM 2020.1" << true << 2;
    QTest::newRow("generate with its year")
        << QStringList{"--yes", "--year", "2020", "sheets", "generate", "GM 2020.1"} << 0 << "" << "GM 2020.1" << true
        << 2;
    QTest::newRow("generate with another year")
        << QStringList{"--yes", "--year", "2021", "sheets", "generate", "GM 2020.1"} << 1
        << "Runda GM 2020.1 należy do roku 2020, a podano --year 2021" << "GM 2020.1" << true << 0;
    // The laboratory code is given in lower case and must still select LAB02 alone, giving one
    // sheet row.
    QTest::newRow("one laboratory of the round's year")
        << QStringList{"--yes", "sheets", "generate", "GM 2020.1", "--lab", "lab02"} << 0 << "" << "GM 2020.1"
        << true << 1;
    QTest::newRow("delete last year's round")
        << QStringList{"sheets", "delete", "GO 2020.1", "--confirm"} << 0 << "" << "GO 2020.1" << false << 0;
    QTest::newRow("delete with another year")
        << QStringList{"--year", "2021", "sheets", "delete", "GO 2020.1", "--confirm"} << 1
        << "należy do roku 2020" << "GO 2020.1" << true << 2;
}

void TestCli::roundsYear()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QString, round);
    QFETCH(bool, roundLeft);
    QFETCH(int, sheetRows);
    QTemporaryDir dir;
    const QString file = makeScheme(dir);

    // --db and the scheme's file always come first, so global options such as --yes and --year
    // follow them.
    const Run r = runCli(dir, QStringList{"--db", file} + args);
    // On failure both streams are printed, so the program's own reason shows when the exit code
    // differs.
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(error), qPrintable(r.err));
    auto db = openScheme(file);
    // Only a deletion that succeeds removes the round from TQ_Probki, so roundLeft is false for
    // that single row.
    QCOMPARE(db->scalar("SELECT count(*) FROM TQ_Probki WHERE Probka = ?", {round}).toInt(), roundLeft ? 1 : 0);
    QCOMPARE(db->scalar("SELECT count(*) FROM TQ_Arkusze WHERE Runda = ? AND Rok = 2020", {round}).toInt(), sheetRows);
    // Nothing is written under the clock's year or the --year given, and no
    // sheet is left without its round.
    QCOMPARE(db->scalar("SELECT count(*) FROM TQ_Arkusze WHERE Rok <> 2020 OR Kod_lab = 'LAB09'").toInt(), 0);
    QCOMPARE(db->scalar("SELECT count(*) FROM TQ_Arkusze WHERE Runda NOT IN (SELECT Probka FROM TQ_Probki)").toInt(),
             0);
}

// The trigger makes every delete on TQ_Arkusze fail with its own message. The command must pass
// that message to standard error, print its error line on standard output, exit with 1 and keep
// the round row in TQ_Probki.
void TestCli::failedDeletionGivesTheReason()
{
    QTemporaryDir dir;
    const QString file = makeScheme(dir);
    // The Database returned here lives only until the end of the statement, but the trigger stays
    // in the file for the command run next.
    openScheme(file)->execute(
        "CREATE TRIGGER keep_sheets BEFORE DELETE ON TQ_Arkusze BEGIN SELECT RAISE(ABORT, 'sheets are kept'); END");

    const Run r = runCli(dir, {"--db", file, "sheets", "delete", "GO 2020.1", "--confirm"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains(QStringLiteral("Błąd.\n")), qPrintable(r.out));
    QVERIFY2(r.err.contains("sheets are kept"), qPrintable(r.err));
    QCOMPARE(openScheme(file)->scalar("SELECT count(*) FROM TQ_Probki WHERE Probka = 'GO 2020.1'").toInt(), 1);
}

// refusals replaces SCHEME, NEW, EMPTY, TEXT and OUT, each only when it forms a whole argument,
// with paths in the case's folder. Exit code 2 is expected where an argument or setting is
// refused, and 1 where opening the database or declaring the round fails.
void TestCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");  // "SCHEME" stands for the scheme's file
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");  // part of standard output and error
    // A PostgreSQL connection is chosen through the environment with a port that is not a number.
    // No --db is given, and the message must name the variable.
    QTest::newRow("port that is not a number")
        << QStringList{"rounds", "list"} << QStringList{"VELTRA_DB1_DRIVER=QPSQL", "VELTRA_DB1_PORT=abc"} << 2
        << "VELTRA_DB1_PORT";
    // The path named here is never created: refusals checks afterwards that the attempt to open it
    // left no file behind.
    QTest::newRow("file that does not exist")
        << QStringList{"--db", "NEW", "rounds", "list"} << QStringList{} << 1 << "Plik bazy danych nie istnieje";
    // A file of no bytes is no database, for init as for the rest.
    for (const char* command : {"init", "rounds"})
        QTest::newRow(qPrintable(QString("empty file, %1").arg(command)))
            << (QString(command) == "init" ? QStringList{"--db", "EMPTY", "init"}
                                           : QStringList{"--db", "EMPTY", "rounds", "list"})
            << QStringList{} << 1 << "Nie można otworzyć bazy danych.";
    // The file holds 4096 bytes of the letter n: it exists and has content, yet it is no database.
    QTest::newRow("file that is not a database")
        << QStringList{"--db", "TEXT", "rounds", "list"} << QStringList{} << 1 << "Nie można otworzyć bazy danych.";
    const QString noYear = QStringLiteral("nie jest rokiem");
    // The year is checked wherever it stands: before the command, after calculate, and in a second
    // --year following a valid one, so a later bad value is not hidden by an earlier good one.
    QTest::newRow("year that is no number") << QStringList{"--db", "SCHEME", "--year", "abc", "rounds", "list"}
                                            << QStringList{} << 2 << noYear;
    QTest::newRow("year after the command") << QStringList{"--db", "SCHEME", "calculate", "--year", "2021x"}
                                            << QStringList{} << 2 << noYear;
    QTest::newRow("second year of calculate")
        << QStringList{"--db", "SCHEME", "calculate", "--year", "2021", "--sample", "GM 2021.1.1", "--year", "x"}
        << QStringList{} << 2 << noYear;
    // An empty --sample value is refused with its own message rather than treated as a missing
    // option.
    QTest::newRow("empty sample") << QStringList{"--db", "SCHEME", "calculate", "--year", "2020", "--sample", ""}
                                  << QStringList{} << 2 << "podaj kod próbki";
    QTest::newRow("sample with a control character")
        << QStringList{"--db", "SCHEME", "table", "mean", "--year", "2020", "--sample", "GM\t2020.1.1"}
        << QStringList{} << 2 << "znak sterujący";
    // The code has five dot-separated parts and is longer than 12 characters. --out points into
    // the folder, so refusals can check that no output was written.
    QTest::newRow("sample longer than any") << QStringList{"--db", "SCHEME", "report", "--year", "2020", "--sample",
                                                           "GM 2020.1.1.1.1", "--out", "OUT"}
                                            << QStringList{} << 2 << "dłuższy niż 12";
    const QString badNumber = QStringLiteral("Numer rundy może być pusty albo od 1 do 5.");
    // Three bad round numbers are each refused with exit code 1. The empty one is accepted: it
    // declares a round and prints its confirmation with exit code 0.
    for (const char* number : {"%", "abc", "6", ""}) {
        const QString n = QString::fromUtf8(number);
        // Only the empty number succeeds. That is why refusals skips its round count for that row,
        // which adds a third TQ_Probki row.
        const int code = n.isEmpty() ? 0 : 1;
        QTest::newRow(qPrintable("round number \"" + n + "\""))
            << QStringList{"--yes", "--db", "SCHEME", "rounds", "add", "GM", n} << QStringList{} << code
            << (n.isEmpty() ? QString("declared") : badNumber);
    }
}

void TestCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, env);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QTemporaryDir dir;
    const QString scheme = makeScheme(dir);
    const QString newFile = dir.filePath("new.sqlite");
    // The anchored patterns replace only arguments that equal the word exactly, so a sample code
    // merely containing it is left as it is.
    args.replaceInStrings(QRegularExpression("^SCHEME$"), scheme);
    args.replaceInStrings(QRegularExpression("^NEW$"), newFile);
    const QString emptyFile = dir.filePath("empty.sqlite");
    // Opening for writing creates a file of zero bytes. The temporary QFile closes it at the end
    // of the statement.
    QFile(emptyFile).open(QIODevice::WriteOnly);
    args.replaceInStrings(QRegularExpression("^EMPTY$"), emptyFile);
    const QString textFile = dir.filePath("notes.txt");
    {
        QFile notes(textFile);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray(4096, 'n'));
    }
    args.replaceInStrings(QRegularExpression("^TEXT$"), textFile);
    args.replaceInStrings(QRegularExpression("^OUT$"), dir.filePath("out"));

    const Run r = runCli(dir, args, env);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(printed), qPrintable(r.out + r.err));
    // However a row fails, no database appears at the new path, the empty file stays at zero bytes
    // even after init, and no output folder is made.
    QVERIFY(!QFileInfo::exists(newFile));
    QCOMPARE(QFileInfo(emptyFile).size(), 0);
    QVERIFY(!QFileInfo::exists(dir.filePath("out")));
    // A refused round number declares nothing.
    if (exitCode != 0)
        QCOMPARE(openScheme(scheme)->scalar("SELECT count(*) FROM TQ_Probki").toInt(), 2);
}

void TestCli::initCreatesFolders()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("new/folder/scheme.sqlite");
    // Neither new nor new/folder exists yet, so init must create both before it can write the
    // database.
    const Run r = runCli(dir, {"--db", file, "init"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // One TQ_Personel row after reopening shows the database was created and filled at the nested
    // path.
    QCOMPARE(openScheme(file)->scalar("SELECT count(*) FROM TQ_Personel").toInt(), 1);
}

void TestCli::statsUnreadableInput_data()
{
    QTest::addColumn<bool>("folder");  // else standard input is closed
    QTest::newRow("a folder") << true;
    QTest::newRow("closed") << false;
}

void TestCli::statsUnreadableInput()
{
    QFETCH(bool, folder);
    QTemporaryDir dir;
    // Standard input comes from the case's folder or is closed, following the runner's convention
    // that "-" closes it. In both cases no --db is given, and stats must exit with 2 without
    // printing anything on standard output.
    const Run r = runCli(dir, {"stats", "--rsd", "10"}, {}, folder ? dir.path() : QString("-"));
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("nie można czytać standardowego wejścia")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

// check is a query run after the command, whatever its exit code, and count is its expected
// result.
void TestCli::administration_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // part of standard output
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("check");  // a count afterwards
    QTest::addColumn<int>("count");
    // Rundy is no table name: the expected output shows it copies TQ_Probki as TQ_Probki_x1 beside
    // the named TQ_Laboratoria. The 12 copied rows are the two 2020 laboratories plus the ten 2021
    // rows the new-year cases count.
    QTest::newRow("archive by table and box")
        << QStringList{"archive", "--suffix", "x1", "--tables", "TQ_Laboratoria,Rundy"} << 0 << "TQ_Probki_x1" << ""
        << "SELECT count(*) FROM TQ_Laboratoria_x1" << 12;
    QTest::newRow("archive a table that is never archived")
        << QStringList{"archive", "--tables", "TQ_Historia"} << 2 << "" << "TQ_Historia nie jest archiwizowana"
        << "SELECT count(*) FROM TQ_Historia" << 0;
    // The copy's name TQ_Badania_test is already taken in the scheme, so archiving is refused with
    // exit code 1 and that table stays empty.
    QTest::newRow("archive under the program's working table")
        << QStringList{"archive", "--suffix", "test", "--tables", "Badania"} << 1 << ""
        << "Kopia TQ_Badania_test już istnieje." << "SELECT count(*) FROM TQ_Badania_test" << 0;
    // Without --yes the question goes unanswered and nothing is copied: the 2021 list keeps its 1
    // + 8 + 1 rows.
    QTest::newRow("new year unanswered") << QStringList{"new-year", "--from", "2020", "--to", "2021"} << 1
                                         << "Nothing done" << "" << "SELECT count(*) FROM TQ_Laboratoria WHERE Rok = 2021"
                                         << 1 + 8 + 1;
    // With --yes the two 2020 laboratories, LAB01 and LAB02, are carried over. That gives two more
    // 2021 rows and a message naming 2.
    QTest::newRow("new year") << QStringList{"--yes", "new-year", "--from", "2020", "--to", "2021"} << 0
                              << "dodano 2" << "" << "SELECT count(*) FROM TQ_Laboratoria WHERE Rok = 2021"
                              << 1 + 8 + 1 + 2;
    QTest::newRow("new year without target") << QStringList{"--yes", "new-year", "--from", "2020"} << 2 << ""
                                             << "usage: new-year" << "SELECT count(*) FROM TQ_Laboratoria WHERE Rok = 2021" << 1 + 8 + 1;
    QTest::newRow("history of a day without entries") << QStringList{"history", "--date", "2001-01-01"} << 0 << ""
                                                      << "" << "SELECT count(*) FROM TQ_Historia" << 0;
    // Month 13 makes the date invalid, which is refused with exit code 2.
    QTest::newRow("history with no date") << QStringList{"history", "--date", "2001-13-01"} << 2 << ""
                                          << "nie jest datą" << "SELECT count(*) FROM TQ_Historia" << 0;
}

void TestCli::administration()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, error);
    QFETCH(QString, check);
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString file = makeScheme(dir);
    const Run r = runCli(dir, QStringList{"--db", file} + args);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(out), qPrintable(r.out));
    QVERIFY2(r.err.contains(error), qPrintable(r.err));
    auto db = openScheme(file);
    QCOMPARE(db->scalar(check).toInt(), count);
}

namespace {

// Results of one sample at the sheet's (rowOffset, columnOffset): two
// components with uncertainties and a sixth column beside them; `bad` in
// place of one result when given.
void writeResults(const QString& path, int rowOffset, int columnOffset, const QString& bad = QString())
{
    // The lambdas shift every cell by the offsets, so the same layout can start at A1 or, with
    // offsets 2 and 2, at C3.
    XlsWriter w;
    auto text = [&](int r, int c, const QString& t) { w.setText(r + rowOffset, c + columnOffset, t); };
    auto number = [&](int r, int c, double v) { w.setNumber(r + rowOffset, c + columnOffset, v); };
    // Row 0 holds the title with the sample code GM 2024.1.2, row 1 the component names over their
    // result columns, and laboratories start at row 3.
    text(0, 0, "Wyniki badań dla próbki GM 2024.1.2");
    text(1, 1, "pH w H2O");
    text(1, 3, "Fosfor przyswajalny");
    text(3, 0, "L01");
    // L01 gives a result and its uncertainty for each component, then 99 in column 5, which has no
    // heading and no partner.
    number(3, 1, 6.5);
    number(3, 2, 0.125);
    number(3, 3, 18.25);
    number(3, 4, 1.5);
    number(3, 5, 99);
    text(4, 0, "L02");
    // L02 gives a text result with a less-than sign for pH and a result without uncertainty for
    // the second component.
    text(4, 1, "<4");
    number(4, 3, 17.5);
    // When given, bad becomes L03's first result, at writer row 5 and column 1. importWorkbook
    // expects the refusal to name cell B6, so the writer counts from zero while the cell names
    // count rows from one.
    if (!bad.isEmpty()) {
        text(5, 0, "L03");
        text(5, 1, bad);
    }
    QVERIFY(w.save(path));
}

}  // namespace

void TestCli::importWorkbook_data()
{
    QTest::addColumn<QStringList>("args");  // after "import --year 2024"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("check");  // a count afterwards
    QTest::addColumn<int>("count");
    const QString all = "SELECT count(*) FROM TQ_Badania";
    // Read as result and uncertainty pairs, the sixth column has no partner and is left out. Of
    // the three imported rows, two carry an uncertainty.
    QTest::newRow("pairs, the odd sixth column left out")
        << QStringList{"--file", "A1", "--rows", "6", "--cols", "6"} << 0 << "Zaimportowano wierszy: 3"
        << "SELECT count(*) FROM TQ_Badania WHERE Probka = 'GM 2024.1.2' AND Rok = 2024 AND Niepewnosc IS NOT NULL"
        << 2;
    // With --no-uncertainty every column is read as a result, so each imported row has a null
    // uncertainty.
    QTest::newRow("one result a column")
        << QStringList{"--file", "A1", "--rows", "6", "--cols", "6", "--no-uncertainty"} << 0
        << "Zaimportowano wierszy: 6" << "SELECT count(*) FROM TQ_Badania WHERE Niepewnosc IS NULL" << 6;
    // The C3 workbook is written two rows and two columns in. The offsets find its layout, and
    // --sample stores the rows under GM 2024.1.3 instead of the title's code.
    QTest::newRow("offsets and another sample")
        << QStringList{"--file", "C3", "--rows", "6", "--cols", "6", "--row-offset", "2", "--col-offset", "2",
                       "--sample", "GM 2024.1.3"}
        << 0 << "próbka GM 2024.1.3" << "SELECT count(*) FROM TQ_Badania WHERE Probka = 'GM 2024.1.3'" << 3;
    // The text in L03's row is no number, and the message must name its cell, B6. Nothing is
    // imported, not even the valid L01 and L02 rows.
    QTest::newRow("a bad number") << QStringList{"--file", "BAD", "--rows", "6", "--cols", "6"} << 1 << "B6" << all
                                  << 0;
    QTest::newRow("no file named") << QStringList{"--rows", "6", "--cols", "6"} << 2 << "--file" << all << 0;
    QTest::newRow("no size") << QStringList{"--file", "A1", "--cols", "6"} << 2
                             << "Brak wpisu ilości wierszy lub kolumn." << all << 0;
    QTest::newRow("offset not a number")
        << QStringList{"--file", "A1", "--rows", "6", "--cols", "6", "--row-offset", "x"} << 2
        << "nie jest liczbą całkowitą" << all << 0;
    QTest::newRow("not a workbook") << QStringList{"--file", "TEXT", "--rows", "6", "--cols", "6"} << 1
                                    << "nie jest skoroszytem" << all << 0;
    // Sizes that fit in an int but far exceed the limit are refused with exit code 1, and nothing
    // is imported.
    QTest::newRow("two billion rows and columns")
        << QStringList{"--file", "A1", "--rows", "2000000000", "--cols", "2000000000"} << 1
        << "Prostokąt importu może mieć najwyżej 2000 wierszy i 256 kolumn." << all << 0;
}

void TestCli::importWorkbook()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(QString, check);
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString file = makeScheme(dir);
    // Three workbooks share one layout: A1 at the origin, C3 shifted by two rows and two columns,
    // and BAD with an extra L03 row holding the text 6,5,1.
    writeResults(dir.filePath("A1.xls"), 0, 0);
    writeResults(dir.filePath("C3.xls"), 2, 2);
    writeResults(dir.filePath("BAD.xls"), 0, 0, "6,5,1");
    // TEXT.xls carries a workbook's extension but holds one line of semicolon-separated text,
    // which must be refused as no workbook.
    QFile text(dir.filePath("TEXT.xls"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("Kod_lab;Wynik\n");
    text.close();
    // The backreference turns a bare name such as A1 into the folder's A1.xls.
    args.replaceInStrings(QRegularExpression("^(A1|C3|BAD|TEXT)$"), dir.filePath("\\1.xls"));

    // Every case imports for 2024 into the scheme; only the row's own options differ.
    const Run r = runCli(dir, QStringList{"--db", file, "import", "--year", "2024"} + args);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(printed), qPrintable(r.out + r.err));
    QCOMPARE(openScheme(file)->scalar(check).toInt(), count);
}

// A pipe, a device and a file larger than any sheet's text: each refused
// at once with the reason, nothing read and nothing written.
void TestCli::sheetsEnterRefusesUnboundedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // Each file is either a path or a keyword that the test slot turns into a real file in the
    // case's folder.
    QTest::newRow("pipe") << "FIFO" << "nie jest zwykłym plikiem";
    QTest::newRow("device") << "/dev/urandom" << "nie jest zwykłym plikiem";
    QTest::newRow("oversized text") << "SPARSE" << "najwyżej 16 MB";
}

void TestCli::sheetsEnterRefusesUnboundedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString db = makeScheme(dir);
    if (file == "FIFO") {
        file = dir.filePath("potok.txt");
        // A FIFO with no writer would block whoever opens it for reading. The case therefore only
        // finishes if the command refuses it by its type.
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    } else if (file == "SPARSE") {
        file = dir.filePath("duzy.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Lp;Wynik1\n");
        // 16 << 20 is 16777216 bytes, so one more byte puts the file just past the 16 MB limit the
        // message names.
        QVERIFY(f.resize((16ll << 20) + 1));  // sparse: takes no disk
    }
    // The round and laboratory match the sheet rows makeScheme made, so the file itself is the
    // only reason left to refuse.
    const Run r = runCli(dir, {"--db", db, "--year", "2020", "sheets", "enter", "GO 2020.1", "LAB01", file});
    QVERIFY2(r.exitCode == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestCli::importDoesNotDouble()
{
    // A workbook imported again: refused unless --replace, which replaces
    // the sample's results of those laboratories instead of doubling them.
    QTemporaryDir dir;
    const QString file = makeScheme(dir);
    const QString book = dir.filePath("A1.xls");
    writeResults(book, 0, 0);
    const QStringList import = {"--db", file, "import", "--year", "2024", "--file", book, "--rows", "6", "--cols", "6"};
    // The first import stores three rows for GM 2024.1.2, the same count the pairs case of
    // importWorkbook expects.
    Run r = runCli(dir, import);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QString count = "SELECT count(*) FROM TQ_Badania WHERE Probka = 'GM 2024.1.2'";
    QCOMPARE(openScheme(file)->scalar(count).toInt(), 3);
    // This is the highest id before replacing. After --replace the smallest id must be above it,
    // which shows every earlier row was removed and fresh rows inserted.
    const int lastId = openScheme(file)->scalar("SELECT max(Id) FROM TQ_Badania").toInt();

    r = runCli(dir, import);
    // The repeat must exit with 1, name the three existing results, point to --replace and leave
    // the count at 3.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Próbka GM 2024.1.2 zawiera już 3 wyniki tych laboratoriów.") && r.err.contains("--replace"),
             qPrintable(r.err));
    QCOMPARE(openScheme(file)->scalar(count).toInt(), 3);

    r = runCli(dir, import + QStringList{"--replace"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains("Zastąpiono poprzednich wyników: 3."), qPrintable(r.out));
    QCOMPARE(openScheme(file)->scalar(count).toInt(), 3);
    QCOMPARE(openScheme(file)->scalar("SELECT min(Id) FROM TQ_Badania").toInt(), lastId + 1);

    // The help text must list the option as well.
    r = runCli(dir, {"--help"});
    QVERIFY2(r.out.contains("[--replace]"), qPrintable(r.out));
}

void TestCli::printSheet()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("demo.sqlite");
    // init and then demo for 2026 fill a new file with rounds and sheets, so the case needs no
    // data of its own.
    QCOMPARE(runCli(dir, {"--db", file, "init"}).exitCode, 0);
    QCOMPARE(runCli(dir, {"--db", file, "--year", "2026", "demo"}).exitCode, 0);
    auto db = openScheme(file);
    // A laboratory with results on the first round of mineral soils.
    const QString lab = db->scalar("SELECT min(Kod_lab) FROM TQ_Arkusze WHERE Runda = 'GM 2026.1' AND Nr = 1 "
                                   "AND Sek = 1 AND Wynik1 IS NOT NULL").toString();
    QVERIFY(!lab.isEmpty());
    const QString out = dir.filePath("wydruki");
    Run r = runCli(dir, {"--db", file, "print-sheet", "--year", "2026", "--lab", lab, "--round-number", "1",
                         "--type", "1", "--out", out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The file name joins the sheet type, round and laboratory code, and the command prints this
    // path as its only output.
    const QString path = out + "/F_1_GM 2026.1_" + lab + ".xlsx";
    QCOMPARE(r.out.trimmed(), path);
    office::XlsxSheetReader sheet;
    QString error;
    QVERIFY2(sheet.open(path, &error), qPrintable(error));
    // The printed sheet holds the round code and the laboratory code in row 6, at columns 2 and
    // 10.
    QCOMPARE(sheet.text(6, 2), QString("GM 2026.1"));
    QCOMPARE(sheet.text(6, 10), lab);
    const double first = db->scalar("SELECT Wynik1 FROM TQ_Arkusze WHERE Runda = 'GM 2026.1' AND Kod_lab = ? "
                                     "AND Sek = 1 ORDER BY Lp", {lab}).toDouble();
    // The cell must hold a number, not text, equal to Wynik1 of the laboratory's first item by Lp.
    QVERIFY(!sheet.isText(12, 3));
    QCOMPARE(sheet.text(12, 3).toDouble(), first);

    // Sheet type 11 is not printed; a laboratory without the sheet is told.
    r = runCli(dir, {"--db", file, "print-sheet", "--year", "2026", "--lab", lab, "--round-number", "1", "--type",
                     "11", "--out", out});
    // Type 11 is refused as a usage error with exit code 2.
    QCOMPARE(r.exitCode, 2);
    r = runCli(dir, {"--db", file, "print-sheet", "--year", "2026", "--lab", "BRAK", "--round-number", "1",
                     "--type", "1", "--out", out});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("nie ma arkusza"), qPrintable(r.err));
    // Neither refused run leaves a file, so the folder still holds only the first printout.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
