// "veltra-cli chart" draws off screen when there is no display.
#include "store/installer.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the CLI with no display and no user settings. Every VELTRA_ variable and the display
// variables are removed. VELTRA_CONFIG then points to a file in the temporary folder that the test
// never writes, and HOME points to the folder itself. A result therefore depends only on the
// arguments and the scheme file.
Run runCli(const QTemporaryDir& dir, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith("VELTRA_"))
            env.remove(key);
    // With no display server and no forced platform plugin, the chart can only be produced through
    // the off-screen path.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("VELTRA_CONFIG", dir.filePath("none.ini"));
    env.insert("HOME", dir.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(VELTRA_CLI);
    p.setArguments(args);
    // Standard input is the null device, so any prompt reads end of input at once instead of
    // waiting forever.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    Run r;
    // A guard against a process that never ends, not a measure of speed.
    if (!p.waitForFinished(120000)) {
        // Killing is followed by a wait so the process is reaped before the QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        r.err = "did not end";
        return r;
    }
    // A crash reports -1, which never matches the expected codes 0, 1 or 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Three laboratories of pH in GM 2021.1.1, a fourth without a working
// value, and the reserved rows.
QString makeScheme(const QTemporaryDir& dir)
{
    // The SQLite file lives in the temporary folder, so each test gets a fresh scheme.
    store::ConnectionParams params;
    params.database = dir.filePath("scheme.sqlite");
    auto db = store::openPrepared(params, "2021");
    int id = 1;
    auto add = [&](const QString& lab, double w, const QVariant& wynik) {
        db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Niepewnosc, "
                    "Wynik, Blok, Rok) VALUES (?, ?, 'org1', 'GM 2021.1.1', 'pH', 1, ?, 0.2, ?, ?, 2021)",
                    {id++, lab, w, wynik, false});
    };
    // X* is 6.8, so L003 at 70 lies above 10 × 6.8 = 68 and counts as a gross error with x10. L001
    // and L002 stay within range.
    const std::initializer_list<std::pair<const char*, double>> labs{{"L001", 6.5}, {"L002", 7.0}, {"L003", 70}};
    for (const auto& [lab, w] : labs)
        add(lab, w, w);
    // L004 has no working value, so it is neither drawn nor counted: the CLI reports 3
    // laboratories, not 4.
    add("L004", 6.9, QVariant(QMetaType::fromType<double>()));
    add("[X*]", 6.8, 6.8);
    add("[Ur]", 0.1, 0.1);
    // The [Qpt] row has a null working value, as the calculation leaves it.
    add("[Qpt]", 0.3, QVariant(QMetaType::fromType<double>()));
    return params.database;
}

}  // namespace

class TestChartCli : public QObject {
    Q_OBJECT

private slots:
    void drawsFilesOffScreen();
    void refusals_data();
    void refusals();
};

void TestChartCli::drawsFilesOffScreen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = makeScheme(dir);
    const QString png = dir.filePath("ph.png");
    const QString pdf = dir.filePath("ph.pdf");
    // "--no-gross x10" hides L003, and "--sd x1" draws the band at one s.
    const Run r = runCli(dir, {"--db", db, "chart", "--year", "2021", "--sample", "GM 2021.1.1", "--component", "pH",
                               "--nr", "1", "--png", png, "--pdf", pdf, "--no-gross", "x10", "--sd", "x1"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("GM 2021.1.1 składnik: pH: laboratoriów na wykresie 3 (ukryte błędy grube: 1)"),
             qPrintable(r.out));
    const QImage image(png);
    // The PNG is 1600 × 1000 no matter which options are given.
    QCOMPARE(image.size(), QSize(1600, 1000));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(4) == "%PDF");
}

// Exit code 2 marks a rejected command line and 1 a refusal at run time. A factor other than those
// offered (here x5) is reported as an unknown argument.
void TestChartCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList base{"chart", "--year", "2021", "--sample", "GM 2021.1.1"};
    QTest::newRow("unknown component") << base + QStringList{"--component", "K2O", "--png", "@/x.png"} << 1
                                       << "Próbka GM 2021.1.1 nie ma składnika K2O.";
    QTest::newRow("no file") << base + QStringList{"--component", "pH"} << 2 << "usage: veltra-cli chart";
    QTest::newRow("bad factor") << base + QStringList{"--component", "pH", "--png", "@/x.png", "--no-gross", "x5"} << 2
                                << "chart: unknown argument --no-gross";
    QTest::newRow("folder missing") << base + QStringList{"--component", "pH", "--png", "@/brak/x.png"} << 1
                                    << "Nie zapisano wykresu do pliku @/brak/x.png";
}

void TestChartCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = makeScheme(dir);
    // Files named in the rows go to the temporary folder ("@").
    args.replaceInStrings(QRegularExpression("^@"), dir.path());
    message.replace("@", dir.path());
    const Run r = runCli(dir, QStringList{"--db", db} + args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestChartCli)
#include "tst_chart_cli.moc"
