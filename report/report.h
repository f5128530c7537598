#pragma once

#include "calc/calculation.h"
#include "iso/homogeneity.h"
#include "office/docx.h"
#include "report/reporttemplate.h"
#include "results/pivot.h"
#include "store/session.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace report {

inline constexpr const char* DoneMessage = "Raport wykonany.";
// A chart of fewer laboratories says too little to be published.
inline constexpr int MinChartLaboratories = 8;

// The material written in place of X2ARKUSZ, chosen by the sample code's
// prefix; any other prefix (the universal sheet UW) gives the sample code.
QString materialName(const QString& sample);

// The report settings as the settings grid shows them, by Lp.
QString settingsSql();
// How many paragraphs down the material goes: Ilosc of the last settings
// row; 0 without rows or without a value. Throws store::DbError.
int insertionOffset(store::Database& db);

// The folders searched for the template, in order: the working folder, then
// the program's data folders (store/datafolders.h).
QStringList templateFolders();
// The first of `folders` holding Raport2.docx; empty when none does.
QString findTemplate(const QStringList& folders = templateFolders());

// One chart of the report: a component of a sample.
struct PlannedChart {
    QString sample;
    calc::Component component;
    bool operator==(const PlannedChart&) const = default;
};
// What a report treats: the samples of the set (each once, in list order)
// whose tables it makes, and the charts in the order they appear.
struct ReportPlan {
    QStringList samples;
    QVector<PlannedChart> charts;
};
using ComponentSource = std::function<QVector<calc::Component>(const QString& sample)>;
// The set: the sample at `current` of the list and the next `setSize` - 1
// samples; at the end of the list the set is what remains. The charts go
// component after component of the first sample: for the component at
// position i named C, its chart, then in each further sample of the set the
// components named C at a position not below i. Names compare as the
// database of `kind` compares them (letter case aside).
ReportPlan planReport(const QStringList& sampleList, int current, int setSize, const ComponentSource& components,
                      store::Dialect::Kind kind = store::Dialect::Kind::SQLite);

// The tables of a sample in report order and their short names in file
// names: Srednia, Zscore, Zeta, Metody.
QVector<results::PivotKind> reportTableKinds();
QString tableShortName(results::PivotKind kind);
// "<sample>_<table>.xlsx" and "<sample>.docx", with characters that no file
// name may hold turned into "_".
QString tableFileName(const QString& sample, results::PivotKind kind);
QString documentFileName(const QString& sample);

// A result table as tables of a document: the grid's texts and colours, the
// title row and the laboratory column in the grid's header colour. A table
// wider than `maxColumns` component columns is split into parts, each with
// the laboratory column (the two columns of a component stay together).
QVector<office::DocxTable> documentTables(const results::PivotTable& t, int maxColumns = 10);

// The homogeneity and stability of a sample's components (when measured)
// as a table of the report: g, sx, sw, ss, 0.3 sigma_pt, the allowance for
// few items, the verdict, the stability difference and its verdict. None
// when the sample has no measurements.
inline constexpr const char* StudiesTitle = "jednorodność i stabilność materiału";
QVector<office::DocxTable> studyTables(const QVector<iso::ComponentStudy>& studies);

// Where the charts come from: how many laboratories the chart of a sample's
// component draws, and the chart as PNG data.
struct ReportCharts {
    std::function<int(const QString& sample, const calc::Component&)> laboratories;
    std::function<QByteArray(const QString& sample, const calc::Component&)> png;
    bool available() const { return bool(laboratories) && bool(png); }
};

struct ReportRequest {
    QString templatePath;
    QString outputFolder;
    QStringList sampleList;
    int current = 0;  // the report's sample in sampleList
    int setSize = 1;  // 1 to 3 samples
    bool tables = false;
    bool charts = false;
    results::RsdSwitch rsd = results::RsdSwitch::Rsd2;
};

struct ReportOutcome {
    bool ok = false;
    QString error;  // why not, in Polish
    QString document;
    QStringList spreadsheets;
    int tables = 0;  // result tables put into the document
    int charts = 0;
};

// Makes the report: the template filled and saved as <sample>.docx in the
// output folder (the template itself never changes); with `tables` the four
// tables of each sample of the set as spreadsheets beside it and as tables
// in the document at the insertion point, sample after sample; with
// `charts` then the charts of the plan that draw at least 8 laboratories;
// then, for each sample of the set with homogeneity measurements, their
// table (studyTables).
// `progress` gets (done, total) steps: one per table and per chart. Throws
// store::DbError when the database refuses a read.
ReportOutcome makeReport(store::Session& s, const ReportRequest& request, const ReportCharts& charts,
                         const std::function<void(int done, int total)>& progress = {});

}  // namespace report
