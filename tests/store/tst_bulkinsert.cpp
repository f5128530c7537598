#include "testdb.h"

#include "store/bulkinsert.h"
#include "store/dberrors.h"

#include <QtTest>

using namespace store;

namespace {

QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }
QVariant nullNumber() { return QVariant(QMetaType::fromType<double>()); }
QVariant nullBool() { return QVariant(QMetaType::fromType<bool>()); }

const QStringList kColumns{"Id", "Kod_lab", "Kod_operatora", "Probka", "Skladnik", "Wynik_wej",
                           "Niepewnosc", "Dane", "Zn", "Blok", "Nr", "Data"};

// A calculation row in the order of kColumns.
QVariantList row(int id, const QVariant& lab = "L01", const QVariant& skladnik = "pH", const QVariant& wynik = 1.5,
                 const QVariant& zn = nullText())
{
    return {id, lab, "op", "GM 2021.1.1", skladnik, wynik, nullNumber(), "1,5", zn, false, 1, QVariant()};
}

void add(BulkInsert& bulk, const QVariantList& values)
{
    for (const QVariant& v : values)
        bulk.add(v);
}

int count(Database& db)
{
    return db.scalar("SELECT count(*) FROM TQ_Badania").toInt();
}

// Enough plain rows before the ones under test that a COPY sends several
// blocks and the interesting rows are not in the first one.
constexpr int kFiller = 3000;

}  // namespace

class TestBulkInsert : public QObject {
    Q_OBJECT

private slots:
    void keepsEveryValueExactly_data();
    void keepsEveryValueExactly();
    void refusalLeavesNothing_data();
    void refusalLeavesNothing();
    void abandonedRowsLeaveNothing_data();
    void abandonedRowsLeaveNothing();
    void lostConnectionIsReported();
};

void TestBulkInsert::keepsEveryValueExactly_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// Texts a user could have typed, with the characters COPY's text form
// gives a meaning (backslash, tab, newline, carriage return, \N, \.),
// Polish letters, an empty text beside a null, and numbers, flags and a
// date of every kind a row holds, all read back as written.
void TestBulkInsert::keepsEveryValueExactly()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    struct Case {
        QVariant lab, skladnik, dane, zn;
        QVariant wynik, niepewnosc;  // stored with 5 places
        QVariant blok;
        QVariant data;
    };
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7));
    const QList<Case> cases{
        {"Łódź\\1", "Azot ogólny\tN\nśrednia\r", "\\N", "\\", 12.3, 0.123456, true, when},
        {"\\N", "\\.", "", "<", -0.000005, nullNumber(), false, QVariant()},
        {"a\\tb", "\\\\ za\\n ŻÓŁĆ", "'\"; --", nullText(), 0.0, 1234567.123456, nullBool(), QVariant()},
        {"\t", "\n", "\r\n", "\t", 1e-7, 9999999.99999, true, QVariant()},
        {" L 02 ", " ", "ąęśćńźż", " ", 2.675, 0.1 + 0.2, false, QVariant()},
    };
    {
        Transaction tx(db);
        BulkInsert bulk(db, "TQ_Badania", kColumns);
        for (int i = 1; i <= kFiller; ++i)
            add(bulk, row(i, QString("L%1").arg(i)));
        int id = kFiller;
        for (const Case& c : cases)
            add(bulk, {++id, c.lab, "op", "GM 2021.1.1", c.skladnik, c.wynik, c.niepewnosc, c.dane, c.zn, c.blok, 7,
                       c.data});
        QCOMPARE(bulk.rows(), kFiller + int(cases.size()));
        bulk.finish();
        tx.commit();
    }
    QCOMPARE(count(db), kFiller + int(cases.size()));
    QCOMPARE(db.scalar("SELECT Kod_lab FROM TQ_Badania WHERE Id = ?", {kFiller}).toString(),
             QString("L%1").arg(kFiller));
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString name = QString("case %1").arg(i + 1);
        QSqlQuery q = db.query("SELECT Kod_lab, Skladnik, Dane, Zn, Wynik_wej, Niepewnosc, Blok, Data, Nr, "
                               "Kod_operatora FROM TQ_Badania WHERE Id = ?",
                               {kFiller + 1 + i});
        QVERIFY2(q.next(), qPrintable(name));
        const QVariantList texts{c.lab, c.skladnik, c.dane, c.zn};
        for (int k = 0; k < texts.size(); ++k) {
            QVERIFY2(q.value(k).isNull() == texts[k].isNull(), qPrintable(name));
            QCOMPARE(q.value(k).toString(), texts[k].toString());
        }
        QCOMPARE(q.value(4).toDouble(), roundDecimal(c.wynik.toDouble(), 5));
        QCOMPARE(q.value(5).isNull(), c.niepewnosc.isNull());
        QCOMPARE(q.value(5).toDouble(), roundDecimal(c.niepewnosc.toDouble(), 5));
        QCOMPARE(q.value(6).isNull(), c.blok.isNull());
        QCOMPARE(q.value(6).toBool(), c.blok.toBool());
        QCOMPARE(q.value(7).isNull(), c.data.isNull());
        QCOMPARE(q.value(7).toDateTime(), c.data.toDateTime());
        QCOMPARE(q.value(8).toInt(), 7);
        QCOMPARE(q.value(9).toString(), QStringLiteral("op"));
    }
    // A null text and an empty one stay apart.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Dane = ''").toInt(), 1);
}

void TestBulkInsert::refusalLeavesNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QVariantList>("refused");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sentence");
    for (const QString& b : testBackends()) {
        // Id 1 is in the table before; the others are refused within the rows.
        QTest::newRow(qPrintable(b + " id already in the table"))
            << b << row(1) << int(DbErrorKind::Duplicate) << "Taki kod już istnieje: Id.";
        QTest::newRow(qPrintable(b + " id twice among the rows"))
            << b << row(100 + kFiller / 2) << int(DbErrorKind::Duplicate) << "Taki kod już istnieje: Id.";
        QTest::newRow(qPrintable(b + " code too long"))
            << b << row(9000, "Łódź\\\t1234567") << int(DbErrorKind::TooLong)
            << "Tekst za długi: Kod_lab przyjmuje najwyżej 12 znaków.";
        QTest::newRow(qPrintable(b + " sign too long"))
            << b << row(9000, "L01", "pH", 1.5, "<\\") << int(DbErrorKind::TooLong)
            << "Tekst za długi: Zn przyjmuje najwyżej 1 znaków.";
        QTest::newRow(qPrintable(b + " result too large"))
            << b << row(9000, "L01", "pH", 12345678.0) << int(DbErrorKind::OutOfRange)
            << "Liczba za duża: ";
        QTest::newRow(qPrintable(b + " laboratory missing"))
            << b << row(9000, nullText()) << int(DbErrorKind::NotNull) << "Pole wymagane: Kod_lab.";
    }
}

// A row the database refuses, after thousands it took: the refusal is the
// DbError (and Polish sentence) any refused write gives, nothing of the
// rows stays, and the connection goes on working.
void TestBulkInsert::refusalLeavesNothing()
{
    QFETCH(QString, backend);
    QFETCH(QVariantList, refused);
    QFETCH(int, kind);
    QFETCH(QString, sentence);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    db.execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka) VALUES (1, 'L00', 'op', 'GM 2021.1.1')");
    try {
        Transaction tx(db);
        BulkInsert bulk(db, "TQ_Badania", kColumns);
        for (int i = 1; i <= kFiller; ++i)
            add(bulk, row(100 + i));
        add(bulk, refused);
        add(bulk, row(100 + kFiller + 1));
        bulk.finish();
        tx.commit();
        QFAIL("the rows were taken");
    } catch (const DbError& e) {
        QVERIFY2(int(e.kind()) == kind, qPrintable(e.text()));
        QVERIFY2(describeError(e).startsWith(sentence), qPrintable(describeError(e)));
        // The server's own words follow, without the COPY's line context.
        QVERIFY(!e.text().contains("CONTEXT"));
    }
    QVERIFY(!db.inTransaction());
    QCOMPARE(count(db), 1);
    // The same connection writes the next rows.
    Transaction tx(db);
    BulkInsert bulk(db, "TQ_Badania", kColumns);
    add(bulk, row(2));
    add(bulk, row(3));
    bulk.finish();
    db.execute("UPDATE TQ_Badania SET Status = 'ok' WHERE Id > 1");
    tx.commit();
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Status = 'ok'").toInt(), 2);
}

void TestBulkInsert::abandonedRowsLeaveNothing_data()
{
    keepsEveryValueExactly_data();
}

// An operation that fails on its own side half way through its rows (an
// exception before finish()): the rows sent so far are discarded with the
// transaction and the connection stays usable.
void TestBulkInsert::abandonedRowsLeaveNothing()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    try {
        Transaction tx(db);
        BulkInsert bulk(db, "TQ_Badania", kColumns);
        for (int i = 1; i <= kFiller; ++i)
            add(bulk, row(i));
        throw DbError("stopped by the caller");
    } catch (const DbError& e) {
        QCOMPARE(e.text(), QStringLiteral("stopped by the caller"));
    }
    QCOMPARE(count(db), 0);
    db.execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka) VALUES (1, 'L00', 'op', 'GM 2021.1.1')");
    QCOMPARE(count(db), 1);
}

// The server goes away in the middle of a COPY: the writer does not hang
// or report success, but says the connection was lost.
void TestBulkInsert::lostConnectionIsReported()
{
    if (!testBackends().contains("postgres"))
        QSKIP("no PostgreSQL server in this environment");
    TestDb t = makeTestDb("postgres");
    Database& db = *t.db;
    const int pid = db.scalar("SELECT pg_backend_pid()").toInt();
    try {
        Transaction tx(db);
        BulkInsert bulk(db, "TQ_Badania", kColumns);
        for (int i = 1; i <= kFiller; ++i)
            add(bulk, row(i));
        reopen(t)->execute("SELECT pg_terminate_backend(?)", {pid});
        for (int i = kFiller + 1; i <= 4 * kFiller; ++i)
            add(bulk, row(i));
        bulk.finish();
        tx.commit();
        QFAIL("the rows were reported as written");
    } catch (const DbError& e) {
        QVERIFY2(e.kind() == DbErrorKind::ConnectionLost, qPrintable(e.text()));
        QVERIFY(describeError(e).startsWith(QStringLiteral("Utracono połączenie z bazą danych.")));
    }
    QCOMPARE(reopen(t)->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
}

QTEST_GUILESS_MAIN(TestBulkInsert)
#include "tst_bulkinsert.moc"
