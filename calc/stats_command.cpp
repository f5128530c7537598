/*
 * Runs robust statistics from the command line. The options fill the template settings, and
 * standard input is read line by line into source rows. The rows go through runCalculation, and
 * the outcome is written to the output stream as one line of JSON. Any bad option, bad input line
 * or unreadable input is reported on err and returns 2 before any calculation; a finished run
 * returns 0. storedInput checks every number, whether it comes from --rsd or from a result or
 * uncertainty. The input's readable state is checked both before and after the read loop.
 */
#include "calc/stats_command.h"

#include "calc/engine/number_text.h"
#include "calc/engine/worksheet.h"

#include <QFileDevice>

#include <string>

namespace calc {

namespace {

constexpr int kMaxKodLab = 12;  // Kod_lab varchar(12)

void usage(QTextStream& err)
{
    err << "usage: veltra-cli stats [--rsd PCT] [--rsd2-zero] < results\n"
           "  one result a line: Kod_lab;result;uncertainty (uncertainty may be empty)\n";
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

// An absent value becomes JSON null, and a present one gets the same storedText form as the other
// numbers in the output.
std::string jsonNumber(const std::optional<double>& v)
{
    return v ? storedText(*v) : std::string("null");
}

// A number as a decimal(12,5) column would take it; nullopt when it is not a
// plain decimal or does not fit, with the reason in `why`.
std::optional<double> storedInput(const QString& text, QString& why)
{
    const std::string s = text.toStdString();
    if (!parsePlainDecimal(s)) {
        why = QStringLiteral("is not a number");
        return std::nullopt;
    }
    // The text is converted with 5 decimal places before the fit test. A conversion that fails is
    // reported with the same too-large reason as a value that does not fit.
    const auto stored = storeDecimalText(s, 5);
    if (!stored || !fitsDecimal(*stored, 12, 5)) {
        why = QStringLiteral("is too large for decimal(12,5) (at most 7 digits before the decimal separator)");
        return std::nullopt;
    }
    return stored;
}

// Why `in` cannot be read, or empty when it can. A stream that cannot be read
// (a folder, a closed descriptor) never reports its end: say so instead of
// waiting for it.
QString readFailure(const QTextStream& in)
{
    QIODevice* device = in.device();
    // With no device, the stream can still be reading from a string. Only when it has neither is
    // it reported as having no stream.
    if (!device)
        return in.string() ? QString() : QStringLiteral("brak strumienia");
    if (!device->isOpen() || !device->isReadable())
        return device->errorString().isEmpty() ? QStringLiteral("strumień zamknięty") : device->errorString();
    // A file that is open and readable but has recorded an error, such as a failed read, reports
    // that error.
    if (const auto* file = qobject_cast<const QFileDevice*>(device); file && file->error() != QFileDevice::NoError)
        return file->errorString();
    return {};
}

} // namespace

int runStatsCommand(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err)
{
    // Options may come in any order. A repeated --rsd keeps the last value that passes the checks.
    TemplateSettings tmpl;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        QString rsdText;
        if (arg == QLatin1String("--rsd2-zero")) {
            tmpl.rsd2Zero = true;
            continue;
        }
        if (arg == QLatin1String("--rsd")) {
            if (i + 1 >= args.size()) {
                err << "stats: --rsd needs a percentage\n";
                usage(err);
                return 2;
            }
            // "--rsd PCT" consumes the next argument as well. "--rsd=PCT" takes what follows the
            // six-character prefix, so "--rsd=2.5" gives "2.5".
            rsdText = args[++i];
        } else if (arg.startsWith(QLatin1String("--rsd="))) {
            rsdText = arg.mid(6);
        } else {
            err << "stats: unknown argument: " << arg << "\n";
            usage(err);
            return 2;
        }
        QString why;
        const auto rsd = storedInput(rsdText.trimmed(), why);
        if (!rsd) {
            err << "stats: --rsd " << why << ": " << rsdText << "\n";
            return 2;
        }
        // A percentage of the assigned value: a negative one would only turn
        // the sign of every Z_score2.
        if (*rsd < 0) {
            err << "stats: --rsd nie może być ujemne: " << rsdText << "\n";
            return 2;
        }
        tmpl.rsd = rsd;
    }

    // Checked before the loop as well as after it. Here it catches a stream that was never
    // readable; after the loop it catches a read that failed partway.
    if (const QString why = readFailure(in); !why.isEmpty()) {
        err << "stats: nie można czytać standardowego wejścia: " << why << "\n";
        return 2;
    }
    std::vector<SourceRow> rows;
    int lineNumber = 0;
    QString raw;
    // readLineInto() stops at the end and at a read error alike; the error is
    // told apart after the loop.
    while (in.readLineInto(&raw)) {
        // Counted before the skip below, so blank and '#' lines still advance the number and
        // errors name the line as it stands in the input.
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Every rejection quotes the untrimmed line and ends the whole command with code 2, so one
        // bad line means no statistics at all.
        const auto fail = [&](const QString& why) {
            err << "stats: line " << lineNumber << ": " << why << ": " << raw << "\n";
            return 2;
        };
        // "L1;12.5" gives two parts and no uncertainty. "L1;12.5;0.3;x" gives four parts and is
        // refused.
        const QStringList parts = line.split(QLatin1Char(';'));
        if (parts.size() < 2 || parts.size() > 3)
            return fail(QStringLiteral("expected Kod_lab;result;uncertainty"));
        const QString kod = parts[0].trimmed();
        if (kod.isEmpty())
            return fail(QStringLiteral("empty laboratory code"));
        if (kod.size() > kMaxKodLab)
            return fail(QStringLiteral("laboratory code longer than %1 characters").arg(kMaxKodLab));
        if (kod.startsWith(QLatin1Char('[')))
            return fail(QStringLiteral("reserved laboratory code"));
        const QString resultText = parts[1].trimmed();
        QString why;
        const auto result = storedInput(resultText, why);
        if (!result)
            return fail(QStringLiteral("result ") + why);
        SourceRow row;
        row.kodLab = kod.toStdString();
        row.wynikWej = result;
        // dane keeps the trimmed result text as typed, while wynikWej holds the checked number.
        row.dane = resultText.toStdString();
        // An empty third field, as in "L1;12.5;", leaves the uncertainty unset instead of failing.
        if (parts.size() == 3 && !parts[2].trimmed().isEmpty()) {
            const auto u = storedInput(parts[2].trimmed(), why);
            if (!u)
                return fail(QStringLiteral("uncertainty ") + why);
            row.niepewnosc = u;
        }
        rows.push_back(std::move(row));
    }
    if (const QString why = readFailure(in); !why.isEmpty()) {
        err << "stats: nie można czytać standardowego wejścia: " << why << "\n";
        return 2;
    }

    CalculationOptions options;
    options.tmpl = tmpl;
    options.separator = '.';
    const CalculationRun run = runCalculation(rows, options);
    const CalculationOutcome& o = run.outcome;

    std::string json;
    if (!o.calculated) {
        json = "{\"calculated\": false, \"p\": " + std::to_string(o.p) + "}";
    } else {
        // These warnings go to err while the JSON still goes to out, and the exit code stays 0.
        if (o.stepLimitReached)
            err << "stats: the iteration did not settle within " << options.maxSteps << " steps\n";
        // Each entry is an index into the input rows, so the laboratory code is looked up there.
        for (std::size_t source : o.scoresTooLarge)
            err << "stats: " << QString::fromStdString(rows[source].kodLab)
                << ": a score is too large for its column (decimal(9,2)) and is left empty\n";
        json = "{\"calculated\": true, \"p\": " + std::to_string(o.p) + ", \"steps\": " + std::to_string(o.steps)
            + ", \"statistics\": {";
        for (std::size_t i = 0; i < o.statistics.size(); ++i) {
            if (i)
                json += ", ";
            json += jsonString(o.statistics[i].kodLab) + ": " + storedText(o.statistics[i].value);
        }
        json += "}, \"results\": [";
        // Every input row takes part here, so the rows come back in input order.
        for (std::size_t i = 0; i < run.rows.size(); ++i) {
            const WorkRow& r = run.rows[i];
            if (i)
                json += ", ";
            // r.source leads back to the input row for the laboratory code. Absent results and
            // scores come out as JSON null.
            json += "{\"Kod_lab\": " + jsonString(rows[r.source].kodLab) + ", \"Wynik_wej\": " + storedText(r.wynikWej)
                + ", \"Wynik\": " + jsonNumber(r.wynik) + ", \"Status\": " + jsonString(r.status())
                + ", \"Z_score\": " + jsonNumber(r.zScore) + ", \"zeta\": " + jsonNumber(r.zeta)
                + ", \"Z_score2\": " + jsonNumber(r.zScore2) + ", \"zeta2\": " + jsonNumber(r.zeta2) + "}";
        }
        json += "]}";
    }
    // Flushed before returning, so the whole line is written when the exit code is handed back.
    out << QString::fromStdString(json) << "\n";
    out.flush();
    return 0;
}

}
