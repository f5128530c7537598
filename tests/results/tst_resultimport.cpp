#include "results/resultimport.h"
#include "testdb.h"
#include "xlswriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

using results::ImportGrid;
using results::ImportRequest;

namespace {

// A results workbook as the organiser prepares it: title, component names in
// row 2, units in row 3, one laboratory a row from row 4; the offsets move
// the table away from A1. Written in the format of the path's extension, so
// that every case runs on both formats.
void makeWorkbook(const QString& path, const QString& badValue = QString(), int rowOffset = 0, int colOffset = 0)
{
    QList<QPair<QPair<int, int>, QVariant>> cells;
    auto text = [&](int r, int c, const QString& s) { cells.append({{r + rowOffset, c + colOffset}, s}); };
    auto number = [&](int r, int c, double v) { cells.append({{r + rowOffset, c + colOffset}, v}); };
    text(0, 0, "Wyniki badań dla próbki GM 2024.1.2");
    text(1, 1, "pH w H2O");
    text(1, 3, "Fosfor przyswajalny (Egner-Riehm)");  // longer than 12 characters
    text(1, 5, "Żelazo łatwo dostępne");
    text(2, 1, "-");
    text(2, 2, "U");
    text(2, 3, "mg/100 g");
    // L01: both components with uncertainties; the odd last column beside.
    text(3, 0, "L01");
    number(3, 1, 6.5);
    number(3, 2, 0.125);
    number(3, 3, 18.25);
    number(3, 4, 1.5);
    number(3, 5, 99);
    // L02: "<" skipped, a result typed as text with a comma, no uncertainty.
    text(4, 0, "L02");
    text(4, 1, "<4");
    text(4, 3, "17,5");
    // A row without a laboratory code is never imported.
    number(5, 1, 7);
    number(5, 3, 0.00001);
    // Ł03: ">" skipped, the other result kept.
    text(6, 0, "Ł03");
    number(6, 1, 6.75);
    text(6, 3, ">100");
    if (!badValue.isEmpty()) {
        text(7, 0, "L04");
        text(7, 1, badValue);
    }
    if (path.endsWith(".xls")) {
        XlsWriter w;
        for (const auto& [at, v] : cells)
            if (v.typeId() == QMetaType::QString)
                w.setText(at.first, at.second, v.toString());
            else
                w.setNumber(at.first, at.second, v.toDouble());
        QVERIFY(w.save(path));
        return;
    }
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (const auto& [at, v] : cells)
        if (v.typeId() == QMetaType::QString)
            worksheet_write_string(ws, lxw_row_t(at.first), lxw_col_t(at.second), v.toString().toUtf8().constData(),
                                   nullptr);
        else
            worksheet_write_number(ws, lxw_row_t(at.first), lxw_col_t(at.second), v.toDouble(), nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}

struct Stored {
    int nr;
    QString lab, component;
    double result;
    QVariant uncertainty;
};

QList<Stored> stored(store::Database& db)
{
    QList<Stored> out;
    QSqlQuery q = db.query("SELECT Nr, Kod_lab, Skladnik, Wynik_wej, Niepewnosc, Probka, Kod_operatora, Rok, Id "
                           "FROM TQ_Badania ORDER BY Id");
    while (q.next())
        out << Stored{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDouble(),
                      q.value(4).isNull() ? QVariant() : QVariant(q.value(4).toDouble())};
    return out;
}

}  // namespace

class TestResultImport : public QObject {
    Q_OBJECT

private slots:
    void gridReadsTheRectangle_data();
    void gridReadsTheRectangle();
    void readsTheSheetItOpensOn_data();
    void readsTheSheetItOpensOn();
    void refusedWorkbooks_data();
    void refusedWorkbooks();
    void importAppendsInOneTransaction_data();
    void importAppendsInOneTransaction();

private:
    QTemporaryDir m_dir;
};

void TestResultImport::gridReadsTheRectangle_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("xls") << "xls";
}

void TestResultImport::gridReadsTheRectangle()
{
    QFETCH(QString, format);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("wyniki." + format);
    makeWorkbook(path, QString(), 2, 1);
    ImportGrid g;
    QString error;
    // Two rows and a column more than the sheet holds: read as empty.
    QVERIFY2(results::readImportGrid(path, 9, 7, 2, 1, g, &error), qPrintable(error));
    QCOMPARE(g.rows(), 9);
    QCOMPARE(g.columns(), 7);
    QCOMPARE(g.cell(1, 1), QString("Wyniki badań dla próbki GM 2024.1.2"));
    QCOMPARE(results::sampleFromTitle(g.cell(1, 1)), QString("GM 2024.1.2"));
    QCOMPARE(results::sampleFromTitle("Wyniki badań dla próbkiGM 2024.1.2"), QString("GM 2024.1.2"));
    QCOMPARE(g.cell(2, 4), QString("Fosfor przyswajalny (Egner-Riehm)"));  // whole
    QCOMPARE(g.cell(2, 6), QString("Żelazo łatwo dostępne"));
    QCOMPARE(g.cell(4, 2), QString("6,5"));
    QCOMPARE(g.cell(4, 3), QString("0,125"));
    QCOMPARE(g.cell(4, 6), QString("99"));
    QCOMPARE(g.cell(5, 2), QString("<4"));
    QCOMPARE(g.cell(5, 4), QString("17,5"));  // a text stays as typed
    QCOMPARE(g.cell(7, 1), QString("Ł03"));
    QCOMPARE(g.cell(7, 4), QString(">100"));
    QCOMPARE(g.cell(6, 4), QString("0,00001"));  // never with an exponent, which no decimal column takes
    QCOMPARE(g.cell(5, 3), QString());
    QCOMPARE(g.cell(9, 1), QString());
    QCOMPARE(g.cell(4, 7), QString());
    QFile::remove(path);
}

void TestResultImport::readsTheSheetItOpensOn_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("active");
    for (const QString& f : {QString("xlsx"), QString("xls")})
        for (int active : {0, 1})
            QTest::newRow(qPrintable(QStringLiteral("%1, sheet %2 active").arg(f).arg(active + 1))) << f << active;
}

void TestResultImport::readsTheSheetItOpensOn()
{
    // Two sheets, each with its own title: the import reads the sheet the
    // workbook opens on, as it was saved.
    QFETCH(QString, format);
    QFETCH(int, active);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("arkusze." + format);
    const QStringList titles = {"Wyniki badań dla próbki GM 2024.1.1", "Wyniki badań dla próbki GM 2024.1.2"};
    if (format == "xls") {
        XlsWriter w;
        w.addSheet("Próbka 2");
        for (int n = 0; n < 2; ++n) {
            w.setText(0, 0, titles[n], n);
            w.setNumber(3, 1, n + 1.5, n);
        }
        w.setActiveSheet(active);
        QVERIFY(w.save(path));
    } else {
        lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* sheets[2] = {workbook_add_worksheet(wb, "Próbka 1"), workbook_add_worksheet(wb, "Próbka 2")};
        for (int n = 0; n < 2; ++n) {
            worksheet_write_string(sheets[n], 0, 0, titles[n].toUtf8().constData(), nullptr);
            worksheet_write_number(sheets[n], 3, 1, n + 1.5, nullptr);
        }
        worksheet_activate(sheets[active]);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    }
    ImportGrid g;
    QString error;
    QVERIFY2(results::readImportGrid(path, 4, 2, 0, 0, g, &error), qPrintable(error));
    QCOMPARE(g.cell(1, 1), titles[active]);
    QCOMPARE(g.cell(4, 2), QString(active ? "2,5" : "1,5"));
    QFile::remove(path);
}

void TestResultImport::refusedWorkbooks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("text as xlsx") << "a.xlsx" << QByteArray("Kod_lab;Wynik\n") << "nie jest skoroszytem";
    QTest::newRow("text as xls") << "a.xls" << QByteArray("Kod_lab;Wynik\n") << "nie jest skoroszytem .xls";
    QTest::newRow("protected xlsx") << "b.xlsx" << (QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'))
                                    << "chroniony hasłem";
    QTest::newRow("other extension") << "c.csv" << QByteArray("x") << "ani .xlsx";
    QTest::newRow("missing") << "brak.xlsx" << QByteArray() << "Brak pliku";

    XlsWriter w;
    w.setText(0, 0, "Wyniki badań dla próbki GM 2024.1.2");
    w.setText(3, 0, "L01");
    w.setNumber(3, 1, 6.5);
    const QByteArray good = w.toBytes();
    QTest::newRow("xls cut short") << "d.xls" << good.left(good.size() / 2) << "uszkodzony";
    QTest::newRow("xls, document of another kind")
        << "e.xls" << w.toBytes("WordDocument") << "nie jest skoroszytem .xls";
    XlsWriter beyond = w;
    beyond.setDimension(2, 1);  // cells outside the used range it declares
    QTest::newRow("xls, cells beyond its range") << "f.xls" << beyond.toBytes() << "uszkodzony";
    XlsWriter locked = w;
    locked.setProtected(true);
    QTest::newRow("protected xls") << "g.xls" << locked.toBytes() << "chroniony hasłem";
}

void TestResultImport::refusedWorkbooks()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(name);
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ImportGrid g(2, 2);
    g.setCell(1, 1, "poprzedni");
    QString error;
    QVERIFY(!results::readImportGrid(path, 5, 5, 0, 0, g, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(g.cell(1, 1), QString("poprzedni"));  // the grid keeps what it had
    QFile::remove(path);
}

void TestResultImport::importAppendsInOneTransaction_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("format");
    for (const QString& b : testBackends())
        for (const QString& f : {QString("xlsx"), QString("xls")})
            QTest::newRow(qPrintable(b + " " + f)) << b << f;
}

void TestResultImport::importAppendsInOneTransaction()
{
    QFETCH(QString, backend);
    QFETCH(QString, format);
    QVERIFY(m_dir.isValid());
    TestDb t = makeTestDb(backend);
    store::Database& db = *t.db;
    const QString path = m_dir.filePath("import." + format);
    makeWorkbook(path);
    ImportGrid g;
    QString error;
    QVERIFY2(results::readImportGrid(path, 7, 6, 0, 0, g, &error), qPrintable(error));
    ImportRequest req{true, results::sampleFromTitle(g.cell(1, 1)), "op1", "2024"};

    // With uncertainty, six columns: two components; column 6 is left out.
    auto outcome = results::importGrid(db, g, req);
    QVERIFY2(outcome.ok(), qPrintable(outcome.error));
    QCOMPARE(outcome.imported, 4);
    const QString longName = "Fosfor przyswajalny (Egner-Riehm)";
    const QList<Stored> expected = {
        {1, "L01", "pH w H2O", 6.5, 0.125},   {1, "Ł03", "pH w H2O", 6.75, QVariant()},
        {2, "L01", longName, 18.25, 1.5},     {2, "L02", longName, 17.5, QVariant()},
    };
    QList<Stored> rows = stored(db);
    QCOMPARE(rows.size(), 4);
    // An empty uncertainty cell stays NULL.
    auto same = [](const Stored& a, const Stored& b) {
        return a.nr == b.nr && a.lab == b.lab && a.component == b.component && qFuzzyCompare(a.result, b.result)
               && a.uncertainty.isNull() == b.uncertainty.isNull()
               && (a.uncertainty.isNull() || qFuzzyCompare(a.uncertainty.toDouble(), b.uncertainty.toDouble()));
    };
    for (const Stored& e : expected)
        QVERIFY2(std::any_of(rows.begin(), rows.end(), [&](const Stored& r) { return same(r, e); }),
                 qPrintable(e.lab + " " + e.component));
    QVERIFY(std::none_of(rows.begin(), rows.end(), [](const Stored& r) { return qFuzzyCompare(r.result, 99.0); }));
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Probka = ? AND Kod_operatora = ? AND Rok = ?",
                       {"GM 2024.1.2", "op1", 2024}).toInt(), 4);

    // Twice: doubled, with new ids.
    outcome = results::importGrid(db, g, req);
    QCOMPARE(outcome.imported, 4);
    QCOMPARE(db.scalar("SELECT count(DISTINCT Id) FROM TQ_Badania").toInt(), 8);

    // Without uncertainty: every column from 2 on is a result, "<"/">" skipped.
    db.execute("DELETE FROM TQ_Badania");
    req.withUncertainty = false;
    outcome = results::importGrid(db, g, req);
    QVERIFY2(outcome.ok(), qPrintable(outcome.error));
    // L01: 5 values; L02: 17,5; Ł03: 6,75.
    QCOMPARE(outcome.imported, 7);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Nr = 5 AND Skladnik = ?", {"Żelazo łatwo dostępne"})
                 .toInt(), 1);
    QVERIFY(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Niepewnosc IS NOT NULL").toInt() == 0);

    // A bad number anywhere: a message naming the cell, nothing appended.
    db.execute("DELETE FROM TQ_Badania");
    for (const QString& bad : {QString("6.5.1"), QString("abc"), QString("123456789012345")}) {
        makeWorkbook(path, bad);
        QVERIFY2(results::readImportGrid(path, 8, 6, 0, 0, g, &error), qPrintable(error));
        req.withUncertainty = true;
        outcome = results::importGrid(db, g, req);
        QVERIFY2(!outcome.ok(), qPrintable(bad));
        QVERIFY2(outcome.error.contains("B8"), qPrintable(outcome.error));
        QCOMPARE(outcome.imported, 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
    }
    // The cell is named where it lies on the sheet, whatever the offsets.
    makeWorkbook(path, "abc", 2, 1);
    QVERIFY2(results::readImportGrid(path, 8, 6, 2, 1, g, &error), qPrintable(error));
    outcome = results::importGrid(db, g, req);
    QVERIFY2(!outcome.ok() && outcome.error.contains("C10"), qPrintable(outcome.error));
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
    // A component name that does not fit its column is refused, not cut.
    makeWorkbook(path);
    QVERIFY(results::readImportGrid(path, 7, 6, 0, 0, g, &error));
    g.setCell(2, 2, QString(41, QChar('N')));
    outcome = results::importGrid(db, g, req);
    QVERIFY2(!outcome.ok() && outcome.error.contains("B2"), qPrintable(outcome.error));
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
    QFile::remove(path);
}

QTEST_GUILESS_MAIN(TestResultImport)
#include "tst_resultimport.moc"
