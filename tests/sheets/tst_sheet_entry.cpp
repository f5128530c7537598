// Results of a laboratory's sheet handed over as ';'-separated text
// (veltra-cli sheets enter): what is written, what is refused, and that a
// refused file writes nothing.
#include "scripteddialogs.h"
#include "testdb.h"

#include "sheets/sheetentry.h"
#include "store/sharedops.h"

#include <QtTest>

using namespace sheets;

namespace {

// A database dropped again when the test is done.
struct Fixture {
    // Declared before s on purpose: members are built in declaration order, so t.db already exists
    // when s is bound to *t.db in the constructor's init list.
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    // Each row gets a fresh database from makeTestDb, and the session works on it for the year
    // "2021".
    explicit Fixture(const QString& backend) : t(makeTestDb(backend, false)), s(*t.db, d, "2021")
    {
        // Every row runs as login "cli" with permission class 0; only the file, the laboratory,
        // the sheet type and the approval flag change between rows.
        s.login.loginCode = "cli";
        s.login.permissionClass = 0;
    }
    ~Fixture()
    {
        // Only a PostgreSQL test database is dropped here; every other backend returns at once.
        if (t.backend != "postgres")
            return;
        // The parameters are copied before t.db is released, since they are read from that
        // connection and the name is still needed for the DROP.
        store::ConnectionParams p = t.db->params();
        const QString name = p.database;
        // The test's own connection is closed first, as PostgreSQL will not drop the database a
        // session is connected to.
        t.db.reset();
        p.database = "postgres";
        // A short-lived connection to the "postgres" database issues the DROP; it is a temporary,
        // destroyed at the end of the statement.
        store::Database::open(p)->execute("DROP DATABASE " + name);
    }
};

// The sheet of LAB01 in RM 2021.1 (type 4: extraction codes from row 2 on)
// with a preset extraction on row 1, and the same sheet of type 6.
void addSheets(store::Database& db, bool approved)
{
    // Ten placeholders per row; Kod_lab 'LAB01' and Rok 2021 are fixed in the text, so each call
    // below passes exactly ten values in column order.
    const QString sql = "INSERT INTO TQ_Arkusze (Id, Nr, Sek, Lp, Kod_lab, Runda, Rok, Skladnik, Mineral_Ekstrakcja, "
                        "Wynik1, Niepewn1, Zatwierdzil2) VALUES (?, ?, ?, ?, 'LAB01', ?, 2021, ?, ?, ?, ?, ?)";
    // Typed nulls, text and double, so each backend binds a NULL of the column's kind instead of
    // an untyped value.
    const QVariant none(QMetaType::fromType<QString>());
    const QVariant noNumber(QMetaType::fromType<double>());
    // Id 1 is Lp 1 of section 1 of type 4 and already holds extraction "O", Wynik1 90 and Niepewn1
    // 0.5; Zatwierdzil2 is "True" only for the approved rows.
    db.execute(sql, {1, 4, 1, 1, "RM 2021.1", "Sucha masa", "O", 90.0, 0.5, approved ? QVariant("True") : none});
    // Id 2 is the empty Lp 2 row of the same sheet, Id 3 an empty row of section 2, and Id 4 the
    // one row of LAB01's type-6 sheet in round "NW 2021.1".
    db.execute(sql, {2, 4, 1, 2, "RM 2021.1", "N ogólny", none, noNumber, noNumber, none});
    db.execute(sql, {3, 4, 2, 1, "RM 2021.1", "Sucha masa", none, noNumber, noNumber, none});
    db.execute(sql, {4, 6, 1, 1, "NW 2021.1", "N ogólny", none, noNumber, noNumber, none});
}

// Reads one column of one row by Id; the column name is put into the SQL text, the Id is bound.
QVariant cell(store::Database& db, int id, const QString& column)
{
    return db.scalar(QString("SELECT %1 FROM TQ_Arkusze WHERE Id = ?").arg(column), {id});
}

// Eight columns, so each data row built on it must carry eight fields; a shorter row is refused as
// "Liczba pól: 4, w nagłówku: 8".
const QString kHeader = "Lp;Skladnik;zn1;Wynik1;Niepewn1;Mineral_Ekstrakcja;Detekcja;Uwagi\n";

}  // namespace

class TestSheetEntry : public QObject {
    Q_OBJECT
private slots:
    void entry_data();
    void entry();
    void fileEncoding_data();
    void fileEncoding();
};

// Every case is added once per backend in testBackends(), so SQLite and PostgreSQL must give the
// same problems and the same stored values.
void TestSheetEntry::entry_data()
{
    QTest::addColumn<QString>("backend");
    // Sheet type: 4 selects Ids 1 to 3 ("RM 2021.1"), 6 selects Id 4 ("NW 2021.1"); the type-6
    // rows show that zn columns take x or X and Mineral_Ekstrakcja a free standard there, and that
    // Detekcja is an unknown column.
    QTest::addColumn<int>("nr");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<QString>("lab");
    // File contents, converted to UTF-8 by the test; "91,255" and "0.5" show both decimal marks,
    // and "\"a;b\"" is a quoted field whose ';' stays in the value.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("problems");  // "line: text"
    // Rows actually written; it is 0 in every row that lists a problem, because one problem
    // anywhere stops the whole file.
    QTest::addColumn<int>("rows");              // rows written
    QTest::addColumn<QStringList>("stored");    // "id.column=value" after the entry ("" for NULL)
    // The values addSheets leaves behind, checked after every refused file to show that nothing
    // reached the database.
    const QStringList untouched{"1.Wynik1=90", "1.Mineral_Ekstrakcja=O", "2.Wynik1="};
    for (const auto& b : testBackends()) {
        // Returns a pointer to the new row so that *row(name) << ... appends the columns; the two
        // width rows show that 200 two-byte characters fit Uwagi while 201 plain ones do not, so
        // width counts characters, not bytes.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("two rows with commas and points")
            << b << 4 << false << "LAB01"
            << kHeader + "1;Sucha masa;;91,255;0,2;;W;\n2;N ogólny;<;0.5;;HNO3;ICP-OES;\"a;b\"\n" << QStringList{} << 2
            << QStringList{"1.Wynik1=91.255", "1.Niepewn1=0.2", "1.Mineral_Ekstrakcja=O", "1.Detekcja=W",
                           "2.zn1=<",         "2.Wynik1=0.5",   "2.Niepewn1=",           "2.Mineral_Ekstrakcja=HNO3",
                           "2.Uwagi=a;b",     "3.Wynik1="};
        *row("only the columns named") << b << 4 << false << "lab01"
                                       << "# comment\n\nskladnik;LP;Wynik2\r\nSucha masa;1;88,1\r\n" << QStringList{}
                                       << 1 << QStringList{"1.Wynik1=90", "1.Wynik2=88.1", "1.Niepewn1=0.5"};
        *row("rounded half away from zero") << b << 4 << false << "LAB01" << "Lp;Skladnik;Wynik1;Niepewn1\n2;N ogólny;-1,0005;0,00005\n"
                                            << QStringList{} << 1 << QStringList{"2.Wynik1=-1.001", "2.Niepewn1=0.0001"};
        *row("6: x and a standard") << b << 6 << false << "LAB01"
                                    << "Lp;Skladnik;zn1;zn2;Mineral_Ekstrakcja\n1;N ogólny;x;X;PN-EN 15604\n"
                                    << QStringList{} << 1 << QStringList{"4.zn1=x", "4.zn2=X", "4.Mineral_Ekstrakcja=PN-EN 15604"};
        *row("every problem, nothing written")
            << b << 4 << false << "LAB01"
            << kHeader + "1;Sucha masa;?;abc;0,2;WK;XYZ;\n2;N ogólny;;10000000;;;;\n3;Popiół;;1;1;;;\n2;N ogólny;;1\n"
                         "x;N ogólny;;1;1;;;\n"
            << QStringList{"2: zn1: znak „?” jest niedozwolony (dozwolone: <, > lub puste pole).",
                           "2: To nie jest liczba: Wynik1. Wpisano: „abc”.",
                           "2: Mineral_Ekstrakcja: w tym wierszu metoda pochodzi z szablonu („O”).",
                           "2: Detekcja: kodu „XYZ” nie ma na liście metod arkusza „Mat. roślinny suchy”.",
                           "3: Liczba za duża: Wynik1 przyjmuje najwyżej 9999999,999. Wpisano: „10000000”.",
                           "4: Składnika „Popiół” z Lp 3 nie ma w arkuszu.", "5: Liczba pól: 4, w nagłówku: 8.",
                           "6: Lp „x” nie jest liczbą całkowitą."}
            << 0 << untouched;
        // Texts are refused before the database sees them, alike on both
        // backends: PostgreSQL refuses a NUL that SQLite would store, and
        // the widths are told with the column's own limit.
        const QString nul(QChar(0));
        *row("control characters in texts")
            << b << 4 << false << "LAB01"
            << "Lp;Skladnik;Uwagi;Detekcja\n1;Sucha masa;a" + nul + "b;W\n2;N ogólny;x;I\tCP\n"
            << QStringList{"2: Niedozwolony znak sterujący w tekście: Uwagi.",
                           "3: Niedozwolony znak sterujący w tekście: Detekcja."}
            << 0 << untouched;
        *row("text wider than its column")
            << b << 4 << false << "LAB01" << "Lp;Skladnik;Uwagi\n2;N ogólny;" + QString(201, QLatin1Char('u')) + "\n"
            << QStringList{"2: Tekst za długi: Uwagi przyjmuje najwyżej 200 znaków."} << 0 << untouched;
        *row("text as wide as its column") << b << 4 << false << "LAB01"
                                           << "Lp;Skladnik;Uwagi\n2;N ogólny;" + QString(200, QChar(0x17C)) + "\n"
                                           << QStringList{} << 1 << QStringList{"2.Uwagi=" + QString(200, QChar(0x17C))};
        *row("a component twice") << b << 4 << false << "LAB01"
                                  << "Lp;Skladnik;Wynik1\n2;N ogólny;1\n2;n OGÓLNY;2\n"
                                  << QStringList{"3: Ten składnik podano już w wierszu 2."} << 0 << untouched;
        *row("unknown column") << b << 4 << false << "LAB01" << "Lp;Skladnik;Wynik4\n2;N ogólny;1\n"
                               << QStringList{"1: Nieznana kolumna „Wynik4” w nagłówku."} << 0 << untouched;
        *row("6 has no Detekcja") << b << 6 << false << "LAB01" << "Lp;Skladnik;Detekcja\n1;N ogólny;SF\n"
                                  << QStringList{"1: Nieznana kolumna „Detekcja” w nagłówku."} << 0 << untouched;
        *row("no key columns") << b << 4 << false << "LAB01" << "Skladnik;Wynik1\nN ogólny;1\n"
                               << QStringList{"1: Nagłówek musi zawierać kolumny Lp i Skladnik."} << 0 << untouched;
        *row("empty file") << b << 4 << false << "LAB01" << "\n"
                           << QStringList{"0: Brak nagłówka: pierwszy wiersz podaje nazwy kolumn, np. "
                                          "Lp;Skladnik;zn1;Wynik1;Niepewn1."}
                           << 0 << untouched;
        *row("header only") << b << 4 << false << "LAB01" << kHeader
                            << QStringList{"0: Plik nie zawiera żadnego wiersza z wynikami."} << 0 << untouched;
        *row("approved sheet") << b << 4 << true << "LAB01" << "Lp;Skladnik;Wynik1\n2;N ogólny;1\n"
                               << QStringList{"0: Arkusz jest zatwierdzony: wyniki można wpisać dopiero po wycofaniu "
                                              "zatwierdzenia."}
                               << 0 << untouched;
        *row("no sheet") << b << 4 << false << "LAB02" << "Lp;Skladnik;Wynik1\n2;N ogólny;1\n"
                         << QStringList{"0: Laboratorium LAB02 nie ma arkusza „Mat. roślinny suchy” tej rundy."} << 0
                         << untouched;
    }
}

void TestSheetEntry::entry()
{
    QFETCH(QString, backend);
    QFETCH(int, nr);
    QFETCH(bool, approved);
    QFETCH(QString, lab);
    QFETCH(QString, text);
    QFETCH(QStringList, problems);
    QFETCH(int, rows);
    QFETCH(QStringList, stored);
    Fixture f(backend);
    addSheets(*f.t.db, approved);
    const QString round = nr == 4 ? "RM 2021.1" : "NW 2021.1";
    // The sheet reference is {selection, nr}; the selection is always the sheets of round number
    // "1" of 2021, and only lab and nr come from the row.
    const EntryResult r = enterResultsFromFile(f.s, {{SheetSource::Sheets, "2021", lab, "1"}, nr}, text.toUtf8());
    QStringList got;
    // Problems are turned into the table's "line: text" form so that order and wording are
    // compared together.
    for (const auto& p : r.problems)
        got << QString("%1: %2").arg(p.line).arg(p.text);
    QCOMPARE(got, problems);
    // written is true exactly when no problem was reported, so a file is entered whole or not at
    // all.
    QCOMPARE(r.written, problems.isEmpty());
    QCOMPARE(r.rows, rows);
    // For "2.Uwagi=a;b": section('.', 0, 0) gives 2, the part after the first '.' up to '=' gives
    // Uwagi, and everything after the first '=' gives "a;b".
    for (const auto& s : stored) {
        const int id = s.section('.', 0, 0).toInt();
        const QString column = s.section('.', 1).section('=', 0, 0);
        const QString value = s.section('=', 1);
        const QVariant v = cell(*f.t.db, id, column);
        // An empty expected value means the column must be NULL, not an empty string.
        if (value.isEmpty())
            QVERIFY2(v.isNull(), qPrintable(s));
        else if (column.startsWith("Wynik") || column.startsWith("Niepewn"))
            QCOMPARE(v.toDouble(), value.toDouble());
        else
            QCOMPARE(v.toString(), value);
    }
}

// A file must be UTF-8: one saved in the Windows code page is refused at
// its first line that is not, rather than stored as mojibake.
void TestSheetEntry::fileEncoding_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");         // of the refusal; 0: written
    QTest::addColumn<QString>("remarks");  // Uwagi of row 2 after the entry
    for (const auto& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": cp1250"))
            << b << QByteArray("Lp;Skladnik;Uwagi\n# komentarz\n2;N og\xf3lny;\xb9\xe6\n") << 3 << QString();
        // The byte-order mark must be removed before the header is parsed, or the first column
        // would not read as Lp; the row is then written and Uwagi of row 2 becomes "ąć".
        QTest::newRow(qPrintable(b + ": UTF-8 with a byte-order mark"))
            << b << QByteArray("\xEF\xBB\xBFLp;Skladnik;Uwagi\n2;N og\xc3\xb3lny;\xc4\x85\xc4\x87\n") << 0
            << QString::fromUtf8("ąć");
        QTest::newRow(qPrintable(b + ": a character cut at the end"))
            << b << QByteArray("Lp;Skladnik;Uwagi\n2;N og\xc3\xb3lny;\xc4") << 2 << QString();
    }
}

void TestSheetEntry::fileEncoding()
{
    QFETCH(QString, backend);
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, remarks);
    Fixture f(backend);
    addSheets(*f.t.db, false);
    // The bytes go in as given, with no conversion, so the check for UTF-8 is the entry code's
    // own.
    const EntryResult r = enterResultsFromFile(f.s, {{SheetSource::Sheets, "2021", "LAB01", "1"}, 4}, bytes);
    if (line == 0) {
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.value(0).text));
    } else {
        // A refused file reports exactly one problem: the first line that is not valid UTF-8.
        QCOMPARE(r.problems.size(), 1);
        QCOMPARE(r.problems.first().line, line);
        QCOMPARE(r.problems.first().text, QString::fromUtf8(NotUtf8Message));
    }
    QCOMPARE(r.written, line == 0);
    // On a refusal Uwagi of Id 2 is still NULL, whose toString() is empty and equals the QString()
    // in the table.
    QCOMPARE(cell(*f.t.db, 2, "Uwagi").toString(), remarks);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestSheetEntry)
#include "tst_sheet_entry.moc"
