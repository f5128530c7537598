/*
 * Runs calc::runStatsCommand on in-memory text and checks its exit code, standard output and error
 * output. The input has one laboratory per line as "code;result;uncertainty", and the command
 * writes its result as JSON to the output stream and problems to the error stream; runStats wires
 * string-backed QTextStreams to it and flushes them. The tests cover refusal with code 2 of bad
 * lines and bad arguments, unreadable input, too few results, both decimal separators, the exact
 * text of the output, scores that do not fit, and a folder of cases checked against stored JSON.
 */
#include "calc/stats_command.h"

#include <QtTest>
#include <fcntl.h>

namespace {

struct Run {
    int code = 0;
    QString out;
    QString err;
};

Run runStats(const QStringList& args, const QString& input)
{
    // A local copy, because QTextStream needs a non-const QString pointer even for reading.
    QString in = input;
    Run r;
    QTextStream inStream(&in, QIODevice::ReadOnly);
    QTextStream outStream(&r.out, QIODevice::WriteOnly);
    QTextStream errStream(&r.err, QIODevice::WriteOnly);
    r.code = calc::runStatsCommand(args, inStream, outStream, errStream);
    // QTextStream buffers its writes; without these flushes out and err could be incomplete when
    // compared.
    outStream.flush();
    errStream.flush();
    return r;
}

QString eightResults(QChar separator)
{
    QString s;
    const char* values[] = {"1.21", "1.25", "1.3", "1.18", "1.22", "1.27", "1.9", "0.8"};
    for (int i = 0; i < 8; ++i)
        s += QStringLiteral("L%1;%2;0.1\n").arg(i + 1).arg(QString::fromLatin1(values[i]).replace('.', separator));
    return s;
}

} // namespace

class TestStatsCommand : public QObject {
    Q_OBJECT

private slots:
    void rejectsMalformedInput_data();
    void rejectsMalformedInput();
    void unreadableInput_data();
    void unreadableInput();
    void fewerThanEightResults();
    void commaPointCommentsAndEmptyUncertainty();
    void outputShape();
    void scoreTooLargeIsEmptyAndReported();
    void independentCases_data();
    void independentCases();
};

void TestStatsCommand::rejectsMalformedInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");
    // The messages that start with "line" count lines within the bad text alone; the test shifts
    // them past the eight good lines first.
    QTest::newRow("result not a number") << QStringList{} << "# x\nL1;1.2;\nL2;abc;0.1\n" << "line 3";
    QTest::newRow("two separators") << QStringList{} << "L1;1,2.5;\n" << "line 1";
    QTest::newRow("missing result") << QStringList{} << "L1;;0.1\n" << "line 1";
    QTest::newRow("one field") << QStringList{} << "\nL1\n" << "line 2";
    QTest::newRow("four fields") << QStringList{} << "L1;1;2;3\n" << "line 1";
    QTest::newRow("bad uncertainty") << QStringList{} << "L1;1;x\n" << "line 1";
    QTest::newRow("empty code") << QStringList{} << ";1;0.1\n" << "line 1";
    QTest::newRow("code too long") << QStringList{} << "L123456789012;1;\n" << "line 1";
    QTest::newRow("reserved code") << QStringList{} << "[X*];1;\n" << "line 1";
    // A result too large for decimal(12,5) is refused with its own message.
    QTest::newRow("does not fit decimal(12,5)") << QStringList{} << "L1;10000000;\n" << "line 1: result is too large";
    QTest::newRow("unknown argument") << QStringList{"--verbose"} << "L1;1;\n" << "--verbose";
    QTest::newRow("rsd without value") << QStringList{"--rsd"} << "L1;1;\n" << "--rsd";
    QTest::newRow("rsd not a number") << QStringList{"--rsd", "ten"} << "L1;1;\n" << "--rsd";
    QTest::newRow("rsd negative") << QStringList{"--rsd", "-10"} << "L1;1;\n" << "--rsd";
    // The single-argument form with "=" and a decimal comma is checked as well.
    QTest::newRow("rsd negative, one argument") << QStringList{"--rsd=-0,5"} << "L1;1;\n" << "--rsd";
}

void TestStatsCommand::rejectsMalformedInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(QString, message);
    // Eight good lines first: the error must win over a complete calculation.
    const Run r = runStats(args, eightResults('.') + input);
    QCOMPARE(r.code, 2);
    QVERIFY(r.out.isEmpty());
    if (message.startsWith("line ")) {
        const qsizetype colon = message.indexOf(':');
        const int line = message.mid(5, colon < 0 ? -1 : colon - 5).toInt() + 8;
        message = QStringLiteral("line %1:").arg(line) + (colon < 0 ? QString() : message.mid(colon + 1));
    }
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestStatsCommand::unreadableInput_data()
{
    // When this is false, the QFile is never opened, so reading from it fails.
    QTest::addColumn<bool>("folder");  // else a stream that was never opened (closed)
    QTest::newRow("a folder") << true;
    QTest::newRow("closed") << false;
}

// Standard input that cannot be read never reaches its end: the command
// must say so instead of waiting for it.
void TestStatsCommand::unreadableInput()
{
    QFETCH(bool, folder);
    QTemporaryDir dir;
    QFile input;
    if (folder) {
        // On POSIX a directory can be opened read-only, but reading from it fails, so the stream
        // never reaches its end.
        const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        // AutoCloseHandle makes the QFile close the descriptor when it is closed or destroyed.
        QVERIFY(input.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    }
    QTextStream in(&input);
    QString out, err;
    QTextStream outStream(&out, QIODevice::WriteOnly);
    QTextStream errStream(&err, QIODevice::WriteOnly);
    QCOMPARE(calc::runStatsCommand({}, in, outStream, errStream), 2);
    errStream.flush();
    outStream.flush();
    QVERIFY(out.isEmpty());
    QVERIFY2(err.contains(QStringLiteral("nie można czytać standardowego wejścia")), qPrintable(err));
}

void TestStatsCommand::fewerThanEightResults()
{
    QString input = eightResults('.');
    // Cuts the text just before the L8 line, leaving seven laboratories.
    input = input.left(input.lastIndexOf("L8"));
    // A comment line and an empty line are added; p of 7 shows they are not counted as results.
    const Run r = runStats({}, input + "# comment\n\n");
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("{\"calculated\": false, \"p\": 7}\n"));
    QVERIFY(r.err.isEmpty());
}

void TestStatsCommand::commaPointCommentsAndEmptyUncertainty()
{
    // The same rsd given as two arguments with a point and as one argument with a comma; both runs
    // must give identical statistics.
    const Run point = runStats({"--rsd", "10"}, eightResults('.'));
    QString withComma = "# laboratory;result;uncertainty\n\n  \n" + eightResults(',');
    // L3 keeps an empty third field, and L4 loses it and gains spaces around the result.
    withComma.replace("L3;1,3;0.1", "L3;1,3;");
    withComma.replace("L4;1,18;0.1", "L4; 1,18 ");
    const Run comma = runStats({"--rsd=10,0"}, withComma);
    QCOMPARE(point.code, 0);
    QCOMPARE(comma.code, 0);
    const auto a = QJsonDocument::fromJson(point.out.toUtf8()).object();
    const auto b = QJsonDocument::fromJson(comma.out.toUtf8()).object();
    QCOMPARE(a.value("statistics"), b.value("statistics"));
    QVERIFY(a.value("statistics").toObject().value("[RSD2]").toDouble() == 10);
    const auto rowsB = b.value("results").toArray();
    QCOMPARE(rowsB.size(), 8);
    // Without an uncertainty zeta equals the z-score.
    for (int i : {2, 3}) {
        const auto row = rowsB.at(i).toObject();
        QCOMPARE(row.value("zeta"), row.value("Z_score"));
    }
    // L1 has an uncertainty, so its zeta differs from its z-score.
    QVERIFY(rowsB.at(0).toObject().value("zeta") != rowsB.at(0).toObject().value("Z_score"));
}

void TestStatsCommand::outputShape()
{
    // With --rsd2-zero both [RSD2] and [Qpt] are written as 0.
    const Run r = runStats({"--rsd2-zero"}, eightResults('.'));
    QCOMPARE(r.code, 0);
    // The output is checked as text, so key order and spacing are part of what the command must
    // produce.
    QVERIFY(r.out.startsWith("{\"calculated\": true, \"p\": 8, \"steps\": "));
    QVERIFY(r.out.contains("\"statistics\": {\"[X*]\": "));
    QVERIFY(r.out.contains("\"[RSD2]\": 0, \"[Qpt]\": 0}"));
    QVERIFY(r.out.contains("{\"Kod_lab\": \"L7\", \"Wynik_wej\": 1.9, \"Wynik\": "));
    QVERIFY(r.out.contains("\"Status\": \"zm\""));
    const auto doc = QJsonDocument::fromJson(r.out.toUtf8());
    QVERIFY(doc.isObject());
    const auto rows = doc.object().value("results").toArray();
    // Results come out in input order, L1 to L8.
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).toObject().value("Kod_lab").toString(), QStringLiteral("L%1").arg(i + 1));
}

// A unit slip on a near-zero analyte: its z-score exceeds what decimal(9,2)
// holds. That row's too-large scores stay empty and the user is told; the
// other laboratories are scored as usual.
void TestStatsCommand::scoreTooLargeIsEmptyAndReported()
{
    // A5 has a huge result and no uncertainty; A9 is large too but has an uncertainty.
    const Run r = runStats({"--rsd", "10"},
                           "A1;0.95;0.05\nA2;1.01;0.05\nA3;1.0;0.05\nA4;0.98;0.05\nA5;9999999;\n"
                           "A6;1.02;0.05\nA7;0.99;0.05\nA8;1.03;0.05\nA9;20000;0.05\n");
    QCOMPARE(r.code, 0);
    const auto rows = QJsonDocument::fromJson(r.out.toUtf8()).object().value("results").toArray();
    QCOMPARE(rows.size(), 9);
    QVERIFY(rows.at(4).toObject().value("Z_score").isNull());
    QVERIFY(rows.at(4).toObject().value("Z_score2").isNull());
    QVERIFY(rows.at(8).toObject().value("Z_score").isDouble());
    QVERIFY(rows.at(5).toObject().value("Z_score").isDouble());
    QVERIFY2(r.err.contains("A5: a score is too large"), qPrintable(r.err));
    // Only the row whose score does not fit is named; A9 is scored and not reported.
    QVERIFY2(!r.err.contains("A9"), qPrintable(r.err));
}

void TestStatsCommand::independentCases_data()
{
    QTest::addColumn<QString>("inputFile");
    const QDir dir(QStringLiteral(VELTRA_CALC_DATA_DIR "/cases"));
    const auto files = dir.entryList({"*.in"}, QDir::Files, QDir::Name);
    // A failure here means no case files were found in the folder.
    QVERIFY(!files.isEmpty());
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

// Expected outputs were computed by data/independent_stats.py, written apart
// from the engine; the command must agree digit for digit.
void TestStatsCommand::independentCases()
{
    QFETCH(QString, inputFile);
    QFile in(inputFile);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString input = QString::fromUtf8(in.readAll());
    // The expected output sits next to each input, with the extension .json in place of .in.
    QFile expectedFile(QString(inputFile).replace(QRegularExpression("\\.in$"), ".json"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(expectedFile.readAll()).trimmed();

    QStringList args;
    // An optional first line "#args:" gives the arguments, split on spaces; the whole input, that
    // line included, is passed on, so the command must skip it as a comment.
    const QString first = input.section('\n', 0, 0);
    if (first.startsWith("#args:"))
        args = first.mid(6).split(' ', Qt::SkipEmptyParts);
    const Run r = runStats(args, input);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.trimmed(), expected);
}

// Uses QCoreApplication only, since the command needs no widgets.
QTEST_GUILESS_MAIN(TestStatsCommand)
#include "tst_stats_command.moc"
