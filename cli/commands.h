#pragma once

#include "report/report.h"
#include "store/dialogs.h"
#include "store/session.h"

#include <QStringList>
#include <QTextStream>

namespace cli {

// Batch dialogs: questions get the answer given on the command line
// (--yes), messages are printed, waiting windows are silent.
class CliDialogs : public store::Dialogs {
public:
    CliDialogs(QTextStream& out, QTextStream& err, bool yes) : m_out(out), m_err(err), m_yes(yes) {}
    bool askYesNo(const QString& text, const QString&) override;
    std::optional<QString> askText(const QString&, const QString&, const QString&, bool) override;
    void message(const QString& text, const QString&) override { m_out << text << "\n"; m_out.flush(); }
    void error(const QString& text) override { m_err << text << "\n"; m_err.flush(); ++errors; }
    void showWait(const QString&) override {}
    void closeWait() override {}
    bool standsForPasswords() const override { return vouchesForPasswords; }
    int errors = 0;
    // Set by a command whose confirmation stands for a built-in password.
    bool vouchesForPasswords = false;

private:
    QTextStream& m_out;
    QTextStream& m_err;
    bool m_yes;
};

struct Context {
    store::Session& session;
    CliDialogs& dialogs;
    QTextStream& out;
    QTextStream& err;
    bool yearGiven = false;  // --year was on the command line
};

// A year given on the command line: four digits.
bool isYearText(const QString& text);
// Why a --sample value cannot name a sample (empty, a control character,
// longer than a sample code); empty when it can.
QString sampleCodeRefusal(const QString& code);

// Each returns the exit code; args are what follows the command word.
int runInit(Context& c, const QStringList& args);
int runDemo(Context& c, const QStringList& args);
int runRounds(Context& c, const QStringList& args);
int runSheets(Context& c, const QStringList& args);
int runArchive(Context& c, const QStringList& args);
int runNewYear(Context& c, const QStringList& args);
int runHistory(Context& c, const QStringList& args);
int runTransfer(Context& c, const QStringList& args);
int runCalculate(Context& c, const QStringList& args);
int runFormat(Context& c, const QStringList& args);
int runTable(Context& c, const QStringList& args);
int runConfirmations(Context& c, const QStringList& args);
// A table's notes to standard error, the table itself as .xlsx (`xlsx`), or
// as CSV to the file `csv` or standard output ("" or "-"). 1 when the table
// is empty or the file could not be written.
int writeTable(Context& c, const results::PivotTable& t, const QString& csv, const QString& xlsx);
// The ISO 13528 toolbox: homogeneity, assigned value, estimators, performance.
int runIso(Context& c, const QStringList& args);
int runPrintSheet(Context& c, const QStringList& args);
int runImport(Context& c, const QStringList& args);
int runReport(Context& c, const QStringList& args);
// Where a report's charts come from.
report::ReportCharts reportCharts(store::Session& s);
// Needs a QApplication (the chart is drawn by the window toolkit).
int runChart(Context& c, const QStringList& args);
// Confidentiality of results on a PostgreSQL server (store/secureserver.h).
int runSecureServer(Context& c, const QStringList& args);
// An operator's password read from standard input.
int runOperatorPassword(Context& c, const QStringList& args);

}  // namespace cli
