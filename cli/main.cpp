/*
 * Serves as the entry point of the command-line tool and also defines the CliDialogs methods and
 * helpers declared in commands.h. main picks a QCoreApplication or, for drawing commands, a
 * QApplication. It then reads the global options before the command word and pulls --year from
 * after the word for the calculation commands. Every year and every --sample value is validated.
 * stats runs without a database. Every other command loads the profile, is stopped when the
 * embedded file is missing, opens the database for the year, and builds one Session with fixed
 * "cli" login codes. The command then runs, with database errors turned into exit 1.
 */
#include "cli/commands.h"

#include "calc/stats_command.h"
#include "store/installer.h"
#include "store/schema.h"
#include "store/dberrors.h"
#include "store/profile.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>
#include <fcntl.h>
#include <memory>

namespace cli {

bool CliDialogs::askYesNo(const QString& text, const QString&)
{
    // The second question of a destructive operation ("...zrezygnować ?")
    // cancels on Yes: confirming means answering it No.
    const bool cancelQuestion = text.contains(QStringLiteral("zrezygnować"));
    // With --yes an ordinary question is answered Yes and a cancel question No; without --yes, an
    // ordinary question gets No and a cancel question Yes, so the operation is abandoned either
    // way.
    const bool answer = cancelQuestion ? !m_yes : m_yes;
    // Echoes the question with its answer so the output shows what was decided.
    m_out << text << " " << (answer ? "Tak" : "Nie") << "\n";
    return answer;
}

std::optional<QString> CliDialogs::askText(const QString&, const QString&, const QString&, bool)
{
    // Nothing is typed on the command line.
    return std::nullopt;
}

bool isYearText(const QString& text)
{
    // \A and \z anchor the whole text, so "20261" or "2026 " fails while "2026" matches.
    static const QRegularExpression year(QStringLiteral("\\A\\d{4}\\z"));
    return year.match(text).hasMatch();
}

QString sampleCodeRefusal(const QString& code)
{
    // Whitespace-only codes are refused too.
    if (code.trimmed().isEmpty())
        return QStringLiteral("podaj kod próbki (pusty kod oznaczałby wszystkie próbki roku).");
    if (store::hasControlCharacter(code))
        return QStringLiteral("kod próbki zawiera znak sterujący.");
    // The limit is the declared width of the Probka column of TQ_Badania. Both lookups are
    // dereferenced unchecked, so the schema must define that table and column.
    const int width = store::findTable(QStringLiteral("TQ_Badania"))->column(QStringLiteral("Probka"))->width;
    // size() counts UTF-16 code units.
    if (code.size() > width)
        return QStringLiteral("kod próbki \"%1\" jest dłuższy niż %2 znaków: takiej próbki nie ma.").arg(code).arg(width);
    return {};
}

}  // namespace cli

namespace {

// Printed for --help to standard output, and with errors to standard error.
const char* const kUsage =
    "usage: veltra-cli [--db FILE] [--year YYYY] [--yes] COMMAND [ARGS]\n"
    "commands:\n"
    "  init                       create or update the database schema and its first rows\n"
    "  demo                       fill the database with a demonstration scheme year\n"
    "  rounds add PREFIX NUMBER   declare a round of the year (e.g. rounds add GM 1)\n"
    "  rounds list                list the rounds of the year\n"
    "  sheets generate ROUND [--lab KOD]   generate result sheets of a round\n"
    "  sheets delete ROUND --confirm      delete a round and its sheets\n"
    "  (sheets work in the round's own year; a --year that differs is refused)\n"
    "  sheets enter ROUND KOD FILE        write a laboratory's results from a ';'-separated file:\n"
    "                                     a header line naming the columns (Lp;Skladnik;zn1;Wynik1;Niepewn1;\n"
    "                                     ...;Mineral_Ekstrakcja;Detekcja;Uwagi), then one line per component\n"
    "  sheets test ROUND KOD              run the sheet test; prints the first problem (exit 1) or passes\n"
    "  sheets approve ROUND KOD [--withdraw]  test and approve a sheet (or withdraw its approval)\n"
    "  transfer --round ROUND [--year YYYY]   hand a round's results over to calculation\n"
    "  calculate --year YYYY [--sample SAMPLE] [--rsd2-zero] [--test]\n"
    "                             full calculation of the year's samples (or of one)\n"
    "  format --year YYYY [--test]  format the stored results (Dane) of the year\n"
    "  table mean|z|zeta|methods --year YYYY --sample SAMPLE [--rsd] [--csv FILE|--xlsx FILE]\n"
    "                             a result table of a sample (CSV on standard output without a file)\n"
    "  confirmations --year YYYY --round ROUND   the round's confirmation list, one row per laboratory\n"
    "  stats [--rsd PCT] [--rsd2-zero]    robust statistics of results read from standard input\n"
    "  archive [--suffix S] [--tables T,...]   archive copies TABLE_S (suffix: today as YYMMDD)\n"
    "  new-year [--from YEAR] --to YEAR   copy the laboratories of a year into another\n"
    "  history [--date YYYY-MM-DD] [--sort ORDER]   the history log, a whole day or every entry\n"
    "  print-sheet --year YYYY --lab KOD --round-number N --type T --out DIR\n"
    "                             a laboratory's sheet of type T (1..10) through its template F_T.xlsx\n"
    "                             (beside the program) into DIR/F_T_<Runda>_<Kod_lab>.xlsx\n"
    "  import --year YYYY --file F --rows R --cols C [--row-offset A] [--col-offset B]\n"
    "         [--no-uncertainty] [--sample S] [--replace]\n"
    "                             append a results workbook (.xls or .xlsx) to TQ_Badania (the sample from\n"
    "                             its title cell unless --sample is given); when the sample already holds\n"
    "                             results of the same laboratories and components nothing is written,\n"
    "                             unless --replace is given: those results are then replaced\n"
    "  report --year YYYY --sample SAMPLE [--set 1|2|3] [--tables] [--charts] [--rsd] --out DIR\n"
    "                             the report DIR/<SAMPLE>.docx from the template Raport2.docx (looked up in\n"
    "                             the working folder, then beside the program); --tables also writes the\n"
    "                             tables DIR/<SAMPLE>_<table>.xlsx of each sample of the set\n"
    "  chart --year YYYY --sample S --component C [--nr N] --png FILE|--pdf FILE [--ascending]\n"
    "        [--no-gross x10|x100] [--sd x1|x2]   the performance chart of a component (PNG, or PDF on A4)\n"
    "  iso homogeneity|import|assigned|estimators|performance ...   the ISO 13528 toolbox beside the\n"
    "                             scheme's results (veltra-cli iso for its options)\n"
    "  secure-server [--gate-password P]   PostgreSQL only, run by the owner of the tables: every operator\n"
    "                             gets a login role, a laboratory's role reads and writes only its own\n"
    "                             laboratory's rows; lists the operators who still need a password\n"
    "  operator-password KOD      set an operator's password, read from standard input (8-10 characters)\n"
    "Without --db the configured connection (or the embedded database) is used.\n";

// Commands that draw with the window toolkit and need a QApplication; the
// others keep a QCoreApplication and never touch a display.
bool drawingCommand(int argc, char** argv)
{
    // Skips the value after --db or --year, so "--db chart.db" is not read as the chart command.
    // Other "--" words are skipped alone, and the first plain word decides. For example, "--year
    // 2026 iso lab-report" needs drawing, while "iso homogeneity" does not.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--db" || a == "--year") {
            ++i;
            continue;
        }
        if (a.startsWith("--"))
            continue;
        // The laboratories' reports paint their charts and PDF.
        if (a == "iso")
            return i + 1 < argc && QByteArray(argv[i + 1]) == "lab-report";
        return a == "chart" || a == "report";
    }
    return false;
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    // The offscreen platform is chosen only when QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY are
    // all unset, so a platform the user chose is kept.
    if (!drawingCommand(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    // Without a display the pictures are drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

}  // namespace

int main(int argc, char** argv)
{
    // Asked before anything opens a file: a closed standard input's
    // descriptor would be handed to the next file opened.
    const bool stdinOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QStringList args = app->arguments().mid(1);
    QTextStream in(stdin), out(stdout), err(stderr);

    QString dbFile;
    // The year defaults to the current calendar year, and yearGiven stays false for it.
    QString year = QString::number(QDate::currentDate().year());
    bool yearGiven = false;
    bool yes = false;
    // Global options are read only before the command word; a --db or --year with no value after
    // it is an unknown option.
    while (!args.isEmpty() && args.first().startsWith("--")) {
        const QString opt = args.takeFirst();
        if (opt == "--db" && !args.isEmpty())
            dbFile = args.takeFirst();
        else if (opt == "--year" && !args.isEmpty()) {
            year = args.takeFirst();
            yearGiven = true;
        } else if (opt == "--yes")
            yes = true;
        else if (opt == "--help") {
            out << kUsage;
            return 0;
        } else {
            err << "unknown option " << opt << "\n" << kUsage;
            return 2;
        }
    }
    if (args.isEmpty()) {
        err << kUsage;
        return 2;
    }
    const QString command = args.takeFirst();
    // The calculation commands take their year after the command word too.
    if (command == "transfer" || command == "calculate" || command == "format" || command == "table"
        || command == "confirmations" || command == "print-sheet" || command == "import" || command == "chart"
        || command == "report" || command == "iso") {
        // Only the first --year after the command word is taken out. For example, "calculate
        // --sample A --year 2025" leaves args as ["--sample", "A"] with the year 2025.
        const qsizetype at = args.indexOf("--year");
        if (at >= 0 && at + 1 < args.size()) {
            year = args[at + 1];
            yearGiven = true;
            args.remove(at, 2);
        }
    }
    // A year is four digits: any other text would be taken as a year of no
    // scheme and read or write nothing, or worse, a round of that "year".
    for (qsizetype i = 0; i <= args.size(); ++i) {
        // The extra pass at i == size checks the global year, skipping it when it is the default
        // rather than given. Any --year still inside args is checked too.
        const bool global = i == args.size();
        if (!global && !(args[i] == "--year" && i + 1 < args.size()))
            continue;
        const QString given = global ? year : args[i + 1];
        if ((global && !yearGiven) || cli::isYearText(given))
            continue;
        err << "--year: \"" << given << "\" nie jest rokiem (cztery cyfry, np. 2026).\n";
        return 2;
    }
    // A sample code is looked up or written as given: an empty one would
    // mean every sample, and one that no sample can have finds nothing.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] != "--sample" || i + 1 >= args.size())
            continue;
        const QString refusal = cli::sampleCodeRefusal(args[i + 1]);
        if (!refusal.isEmpty()) {
            err << "--sample: " << refusal << "\n";
            return 2;
        }
    }
    // stats reads standard input and never opens a database.
    if (command == "stats") {
        if (!stdinOpen) {
            err << "stats: nie można czytać standardowego wejścia: strumień zamknięty\n";
            return 2;
        }
        return calc::runStatsCommand(args, in, out, err);
    }

    store::Profile profile;
    try {
        // An empty dbFile makes loadProfile use the configured connection.
        profile = store::loadProfile(dbFile);
    } catch (const store::ConfigError& e) {
        err << e.text() << "\n";
        return 2;
    }
    // Only init makes a new embedded file (and its folder); every other
    // command on a mistyped path would work on a new empty scheme.
    const QString file = profile.connection1.database;
    // For init a missing folder is created and the file is left to the opening. For other commands
    // FolderMissing falls through to the Missing check, which refuses unless the profile points at
    // its default location.
    switch (store::embeddedFileState(profile.connection1)) {
    case store::EmbeddedFile::FolderMissing:
        if (command == "init") {
            QDir().mkpath(QFileInfo(file).absolutePath());
            break;
        }
        [[fallthrough]];
    case store::EmbeddedFile::Missing:
        if (command != "init" && !profile.defaultLocation) {
            err << "Plik bazy danych nie istnieje: " << file << ". Nową bazę tworzy polecenie init.\n";
            return 1;
        }
        break;
    default: break;
    }
    std::unique_ptr<store::Database> db;
    try {
        // The database is prepared for the chosen year; a failure is described and ends with exit
        // 1.
        db = store::openPrepared(profile.connection1, year);
    } catch (const store::DbError& e) {
        err << store::describeError(e) << "\n";
        return 1;
    }
    // Reading commands still work; whatever writes is refused with the
    // same sentence.
    if (db->readOnly())
        err << store::ReadOnlySentence << "\n";
    // The dialogs and session live on main's stack for the whole command and are reached by every
    // command through ctx.
    cli::CliDialogs dialogs(out, err, yes);
    store::Session session(*db, dialogs, year);
    // Every command runs under the fixed codes "cli" with permission class 0; import, for one,
    // records this operator code.
    session.login.loginCode = "cli";
    session.login.operatorCode = "cli";
    session.login.permissionClass = 0;
    cli::Context ctx{session, dialogs, out, err, yearGiven};
    // Only store::DbError is caught here, and it becomes exit 1.
    try {
        if (command == "init")
            return cli::runInit(ctx, args);
        if (command == "demo")
            return cli::runDemo(ctx, args);
        if (command == "rounds")
            return cli::runRounds(ctx, args);
        if (command == "sheets")
            return cli::runSheets(ctx, args);
        if (command == "archive")
            return cli::runArchive(ctx, args);
        if (command == "new-year")
            return cli::runNewYear(ctx, args);
        if (command == "history")
            return cli::runHistory(ctx, args);
        if (command == "transfer")
            return cli::runTransfer(ctx, args);
        if (command == "calculate")
            return cli::runCalculate(ctx, args);
        if (command == "format")
            return cli::runFormat(ctx, args);
        if (command == "table")
            return cli::runTable(ctx, args);
        if (command == "confirmations")
            return cli::runConfirmations(ctx, args);
        if (command == "print-sheet")
            return cli::runPrintSheet(ctx, args);
        if (command == "import")
            return cli::runImport(ctx, args);
        if (command == "report")
            return cli::runReport(ctx, args);
        if (command == "chart")
            return cli::runChart(ctx, args);
        if (command == "iso")
            return cli::runIso(ctx, args);
        if (command == "secure-server")
            return cli::runSecureServer(ctx, args);
        if (command == "operator-password")
            return cli::runOperatorPassword(ctx, args);
    } catch (const store::DbError& e) {
        err << store::describeError(e) << "\n";
        return 1;
    }
    // A command word matching none of the commands is reported only after the profile and database
    // have been opened.
    err << "unknown command " << command << "\n" << kUsage;
    return 2;
}
