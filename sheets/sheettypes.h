#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace store {
class DataSet;
}

namespace sheets {

// Rows of a section chosen by their Lp: none, all, those above a number,
// plus single rows. A row without Lp belongs only to "all".
class LpSet {
public:
    static LpSet none() { return LpSet(); }
    static LpSet all();
    static LpSet above(int lp);
    // The same set with one more row.
    LpSet plus(int lp) const;

    bool isNone() const { return !m_all && !m_above && m_single.isEmpty(); }
    bool isAll() const { return m_all; }
    bool contains(const QVariant& lp) const;
    // Condition on the column Lp for a WHERE clause, its values appended to
    // `params`; empty for all rows. Not to be called on none().
    QString sqlCondition(QVariantList& params) const;

private:
    bool m_all = false;
    std::optional<int> m_above;
    QList<int> m_single;
};

// ---- Method codes -----------------------------------------------------

enum class MethodKind { Extraction, Detection };

// The code written for "other method"; its description goes into Uwagi.
inline constexpr const char* OtherMethodCode = "I";

struct MethodButton {
    QString code;         // written into the column
    QString caption;      // the button's text (a few carry a blank)
    QString description;  // shown beside the button; "\n" between its lines
};

// One list of a method panel: "Ekstrakcja / mineralizacja" or "Detekcja".
struct MethodList {
    MethodKind kind = MethodKind::Extraction;
    std::vector<MethodButton> buttons;  // top to bottom; empty: the panel has no such list
    bool clearBar = false;              // thin blank button above the first code
    LpSet rows;                         // rows the buttons act on
    QString notePrefix;                 // before an "other" description in Uwagi

    bool present() const { return !buttons.empty(); }
    const MethodButton* find(const QString& code) const;
    QString field() const;  // Mineral_Ekstrakcja or Detekcja
};

// ---- Grid columns ------------------------------------------------------

enum class ColumnRole {
    Component,    // Skladnik
    Unit,         // Jedn
    Sign,         // zn1..zn3
    Result,       // Wynik1..Wynik3, titled "Próbka k"
    Uncertainty,  // Niepewn1..Niepewn3
    Extraction,   // Mineral_Ekstrakcja
    Detection,    // Detekcja
    Key,          // Nr, Sek, Lp, Id
    Remarks,      // Uwagi
    Rsd,          // RSD
    Block,        // Blok1..Blok3, shown by "Unieważnij wynik"
    Round         // Runda
};

enum class ColumnAlignment { Left, Centre };

struct GridColumn {
    int position = 0;
    QString field;
    QString title;
    ColumnAlignment alignment = ColumnAlignment::Left;
    ColumnRole role = ColumnRole::Component;
    int sample = 0;  // 1..3 for signs, results, uncertainties and blocks
    bool inSheetMode = true;
    bool inTemplateMode = true;
    bool frozenInSheetMode = false;  // fixed while scrolling sideways; none is in template mode
    QString background;              // the column's own background; empty: the grid's
};

// Background rules of the sheet grids, by column position; a later rule wins.
struct CellColouring {
    QList<int> inputPositions;        // light yellow
    QList<int> uncertaintyPositions;  // olive
    QList<int> keyPositions;          // light blue
    int extractionPosition = 11;      // white with a code, light yellow without, by Mineral_Ekstrakcja
    int detectionPosition = 12;       // the same by Detekcja
};

// ---- Print layout -------------------------------------------------------

// Where "Wydruk" writes a sheet into its template; rows and columns count
// from 1 (column A = 1). Each sheet row goes one row further down.
struct PrintLayout {
    int headerRow = 6;           // Runda and Kod_lab
    int roundColumn = 2;         // B6
    int labCodeColumn = 10;      // J6 (H6 on type 6)
    int labNameRow = 8;          // Laboratorium in C8
    int labNameColumn = 3;
    int firstRow = 12;           // the first sheet row
    int firstRemarkRow = 0;      // remarks packed in column A from here down
    // Skladnik and Jedn, written by the program only where the template does
    // not hold them (type 6); 0: from the template.
    int componentColumn = 0;
    int unitColumn = 0;
    // Sign and result, and uncertainty, of samples 1..3. Type 6 writes all
    // three into the same pair, the last tested sample staying.
    int resultColumn[3] = {3, 5, 7};
    int uncertaintyColumn[3] = {4, 6, 8};
    int extractionColumn = 9;    // Mineral_Ekstrakcja
    int detectionColumn = 10;    // Detekcja; 0: not printed
    // Samples whose sign is "x"/"X" (not tested) are skipped.
    bool skipUntestedSamples = false;
};

// ---- The table ---------------------------------------------------------

// One row of the sheet-type table: everything that differs between the
// eleven materials. Every page and operation reads it from here.
struct SheetType {
    int nr;                 // Nr of rounds, templates and sheets, 1..11
    QString prefix;         // material prefix of the round code
    QString caption;        // sheet page caption
    QString heading;        // bold heading at the top of the sheet page
    QString formMark;       // label in the top left corner
    QString printTemplate;  // spreadsheet template for printing, found beside the program
    PrintLayout print;

    std::vector<GridColumn> columns;  // in position order
    CellColouring colouring;
    QList<int> hiddenSections;  // loaded, posted and cleared with the sheet, never shown

    // Method panel ("Kody metod"): absent on type 11; on type 6 only a note.
    bool methodPanel = true;
    QString panelNote;
    MethodList extraction;
    MethodList detection;
    // Mineral_Ekstrakcja and Detekcja typed in the grid instead of the panel.
    bool methodsTypedFreely = false;
    // The panel acts only after a column of the grid has been entered once.
    bool panelNeedsColumnEntered = false;

    // "Wyczyść": rows whose method codes it empties.
    LpSet clearExtraction;
    LpSet clearDetection;

    // "Test poprawności".
    bool methodRules = true;                    // codes needed, "Inne" described
    bool untestedSampleSigns = false;           // "x"/"X": the sample was not tested
    bool methodMessageNamesSamples = false;     // "Brak symbolu metody: (1)(3)"
    bool testDisablesAllApprovals = false;      // the page disables every approval box first

    bool printEnabled = true;  // "Wydruk"
    QString pageNote;          // a warning shown on the page
    // Hints of the page's controls; empty: none.
    QString approvalHint;
    QString methodsHint;
    QString printHint;
    QString clearHint;

    const GridColumn* column(const QString& field) const;  // letter case ignored
    const GridColumn* columnAt(int position) const;
    int position(const QString& field) const;  // -1 when the grid has no such column
    const MethodList& methods(MethodKind kind) const { return kind == MethodKind::Extraction ? extraction : detection; }
    // Columns typed into during registration in sheet mode; template mode
    // edits every column.
    bool editableInSheetMode(const GridColumn& c) const;
};

const std::vector<SheetType>& sheetTypes();
const SheetType* sheetTypeByNr(int nr);
const SheetType* sheetTypeByPrefix(const QString& prefix);
QStringList sheetPrefixes();  // "GM", "GO", ... in the order of Nr
// "Lista arkuszy:": an empty item, then the captions in the order of Nr.
QStringList sheetSelectorItems();

// Round code: prefix, a blank, the year, a point, the round number.
QString roundCode(const QString& prefix, const QString& year, const QString& roundNumber);
// Sample code: round code, a point, the sample number 1..3.
QString sampleCode(const QString& round, int sample);

// ---- Cell colours -------------------------------------------------------

inline constexpr const char* InputColour = "#FFFFAA";        // signs, results, a missing method
inline constexpr const char* UncertaintyColour = "#D3D768";
inline constexpr const char* KeyColour = "#D0DEF9";          // Nr, Sek, Lp, Id, Uwagi
inline constexpr const char* MethodGivenColour = "#FFFFFF";
inline constexpr const char* InvalidatedColour = "#FF8080";  // Blok k set
inline constexpr const char* BlockColumnColour = "#F7DCC8";

// The background of the cell at `position` of a sheet grid for a row whose
// fields `value` reads; empty when no rule applies (the column keeps its
// own background, GridColumn::background or the grid's grey).
QString cellBackground(const SheetType& type, int position, const std::function<QVariant(const QString&)>& value);
// The same for row `row` of the data set the grid shows.
QString cellBackground(const SheetType& type, int position, const store::DataSet& data, int row);

}  // namespace sheets
