#pragma once

#include "calc/calculation.h"
#include "store/session.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace results {

// The four result tables of a sample: one row per laboratory, one column
// (two in the mean and methods tables) per component.
enum class PivotKind { Mean, ZScore, Zeta, Methods };

// The RSD switch of the mean table: "RSD2" (at start) shows the list's
// [RSD2] and [Qpt] rows, "RSD" shows [RSD] and [SD] in their place.
enum class RsdSwitch { Rsd, Rsd2 };

struct PivotTable {
    PivotKind kind = PivotKind::Mean;
    QString sample;                // the sample the table holds
    QStringList columns;           // field names: the laboratory code, then the component columns
    // What a reader is shown above each column (documents): the component's
    // name and unit, "U" for an uncertainty.
    QStringList headings;
    QVector<QVariantList> rows;    // text cells (mean, methods) or numbers (z-score, zeta); NULL when empty
    // Scores of a component that say nothing (no target RSD, SD = 0), one
    // line each; the z-score table shows such a column empty.
    QStringList notes;
    bool empty() const { return rows.isEmpty(); }
};

// What builds a table: the sample, its components in Nr order and the
// laboratory codes of the year's list in the list's order (reserved codes
// included).
struct PivotInput {
    QString year;
    QString sample;
    QVector<calc::Component> components;
    QStringList units;  // Jedn of each component as the round's sheets give it; may be shorter
    QStringList laboratories;
    store::Assessment assessment = store::Assessment::Newer;
    RsdSwitch rsd = RsdSwitch::Rsd2;
};

// The column name of a component: "_" + the trimmed name without " ", ".",
// ",", "<", "-", "(" and ")", with "/" turned into "_".
QString componentColumnName(const QString& skladnik);

// The headings of a table's columns for a reader: "Kod lab.", then per
// component its trimmed name with the unit in brackets (mean), "U" for the
// uncertainty, the bare name (scores), or the name with "ekstrakcja" and
// "detekcja" (methods).
QStringList columnHeadings(PivotKind kind, const QVector<calc::Component>& components, const QStringList& units);
// The unit of each component of a sample: Jedn of the round's sheet rows
// of the same Lp and name, else of the same name, else of the same Lp;
// empty when no sheet gives one. Throws store::DbError.
QStringList componentUnits(store::Database& db, const QString& year, const QString& sample,
                           const QVector<calc::Component>& components);

// A decimal text of `value` rounded to `decimals` places half away from
// zero, as the server's conversion to dec(10,d) gives it: "-1.250", "13".
// The value is taken at 15 significant digits, so a stored 2.675 is a tie.
QString decimalText(double value, int decimals);

// Text of a mean cell: the sign, then the value with a decimal comma, with
// 3 decimals for a laboratory and by magnitude for a reserved row ([RSD]
// always 2).
QString meanCellText(const QString& kodLab, const QVariant& zn, const QVariant& wynikWej);
// The row label of a reserved row: "[Xpt]" and "[Uxpt]" from 2021 on.
QString rowLabel(const QString& kodLab, const QString& year);

// Builds a table in C++ from one read of the sample's rows (and, for the
// methods, of the round's sheet rows). `progress` is called once per
// laboratory of the list. Throws store::DbError.
PivotTable buildPivot(store::Database& db, PivotKind kind, const PivotInput& in,
                      const std::function<void(int done, int total)>& progress = {});
// The input from the session: the year, its assessment, the sample's
// components and the year's laboratory list in the order chosen on the
// laboratories page (by Nr until "Kod lab." is chosen there).
PivotInput pivotInput(store::Session& s, const QString& sample, RsdSwitch rsd = RsdSwitch::Rsd2);

// Told instead of an empty grid.
QString emptyTableMessage(PivotKind kind, const QString& sample);
// Page titles: "Średnia", "Z-score", "Zeta", "Metody badań".
QString pivotTitle(PivotKind kind);

// Colours of a cell as 0xRRGGBB; nullopt leaves the grid's own.
struct CellColours {
    std::optional<unsigned> background;
    std::optional<unsigned> text;
    bool operator==(const CellColours&) const = default;
};
inline constexpr unsigned EmptyCellColour = 0xD7D7D7;
inline constexpr unsigned ReservedRowColour = 0xFFFFAA;
inline constexpr unsigned ReservedTextColour = 0x800000;
inline constexpr unsigned HighRsdColour = 0xEFBA3D;
inline constexpr unsigned QuestionableColour = 0xFFFF80;
inline constexpr unsigned UnsatisfactoryColour = 0xFF8080;
inline constexpr unsigned MeanHeaderColour = 0xC8F9F8;
inline constexpr unsigned ZetaHeaderColour = 0xD0DEF9;
CellColours cellColours(const PivotTable& t, int row, int column);

// The text a grid shows in a cell: the mean and methods texts as they are,
// the scores with 2 decimals and a decimal comma; empty for NULL.
QString cellText(const PivotTable& t, int row, int column);

// "Wydruk": the table to an .xlsx, field names in row 1 (kept in view), on
// a sheet named after the table and its sample, columns as wide as their
// texts. The mean table by the text rule (decimal points, each number with
// the decimals its text shows), the scores as numbers shown "0.00", the
// methods as texts. False with the reason in `error`.
bool exportPivot(const PivotTable& t, const QString& path, QString* error = nullptr);
// The table as tab-separated text and as an HTML table, for the clipboard.
QString pivotPlainText(const PivotTable& t);
QString pivotHtml(const PivotTable& t);
// The sheet name of a table's export: "Z-score GM 2026.1.1".
QString exportSheetName(const PivotTable& t);
// Comma-separated values with a header row; texts as the grid shows them
// except the numbers (mean cells and scores), written with a decimal point.
QString pivotCsv(const PivotTable& t);

}  // namespace results
