#pragma once
// A laboratory's confidential report of a round: its own results, the
// scheme's scores and the toolbox's, where its z lies among all the
// laboratories' z of each component (never whose), and its performance over
// time. Written as .docx here and as PDF by the caller's writer (the PDF and
// the charts need painting, which the logic does not link).

#include "iso/performance.h"
#include "office/docx.h"
#include "store/session.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

namespace iso {

// One component of one sample of the round, as the laboratory sees it.
struct LabComponentLine {
    QString sample;
    QString component;
    std::optional<double> x;         // Wynik_wej
    std::optional<double> expanded;  // Niepewnosc
    std::optional<double> xpt, sigmaPt, uxpt;
    std::optional<double> z, zeta;               // the scheme's stored scores
    std::optional<double> zPrime, zetaU, en;     // the toolbox's
    int position = 0;  // 1 for the lowest z of the component; 0 without a z of its own
    std::vector<double> allZ;  // every laboratory's z of the component, ascending (no codes)
};

struct LabReport {
    QString round;
    QString year;
    QString lab;
    QString labName;  // the laboratory's own name from the year's list
    QVector<LabComponentLine> lines;               // sample after sample, in the component list's order
    QVector<PerformanceSummary> performance;       // by component, from the first year to the round's
};

// Why the login may not have the report of `lab`; empty when it may. The
// organisers (classes 0 to 2) have every laboratory's, a laboratory's
// operator (3, 4) only the own one's, anybody else none.
QString labReportRefusal(const store::LoginState& login, const QString& lab);

// The samples of a round of the year (the round code and a point), in the
// sample list's order, and the laboratories with results in them, by code.
// Throws DbError.
QStringList roundSamples(store::Session& s, const QString& round);
QStringList roundLaboratories(store::Session& s, const QString& round);

// Reads the report of each of `labs` (the round read once); labs the login
// may not see are refused whole: nothing is returned and `refusal` tells
// why. Throws DbError.
QVector<LabReport> labReports(store::Session& s, const QString& round, const QStringList& labs, QString* refusal);

// What the chart of one component shows: for each sample of the round
// every laboratory's z in ascending order, the laboratory's own one at
// `marked` (-1: it has none there).
struct PositionChart {
    QString component;
    struct Row {
        QString sample;
        std::vector<double> z;
        int marked = -1;
    };
    QVector<Row> rows;
};
// One chart per component the laboratory has a z of, in the order the
// components first appear.
QVector<PositionChart> positionCharts(const LabReport& r);

// The report as document blocks; `chartPng` draws a component's chart (no
// charts without it).
QVector<office::DocumentBlock> labReportBlocks(const LabReport& r,
                                               const std::function<QByteArray(const PositionChart&)>& chartPng = {});

// "<lab>_<round>" with the characters no file name may hold turned into "_".
QString labReportBaseName(const QString& lab, const QString& round);

struct LabReportWriters {
    std::function<QByteArray(const PositionChart&)> chartPng;
    // Writes the blocks as PDF; false with a Polish reason.
    std::function<bool(const QVector<office::DocumentBlock>&, const QString& footer, const QString& path,
                       QString* error)>
        pdf;
};

struct LabReportRequest {
    QString round;
    QStringList labs;  // empty: every laboratory of the round
    QString folder;
};

struct LabReportOutcome {
    bool ok = false;
    QString error;      // why not, in Polish
    QStringList files;  // .docx and .pdf of each laboratory
    int reports = 0;    // laboratories written
};

// The reports of the request, one .docx and one .pdf (when a PDF writer is
// given) per laboratory in the folder, with `progress` (done, total) per
// laboratory. Refuses a laboratory the login may not see before anything
// is written. Throws DbError.
LabReportOutcome writeLabReports(store::Session& s, const LabReportRequest& request, const LabReportWriters& writers,
                                 const std::function<void(int, int)>& progress = {});

}  // namespace iso
