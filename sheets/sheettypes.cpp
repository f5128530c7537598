/*
 * Builds the static table of the eleven sheet types and the lookups over it. build composes each
 * type from base, which sets the common grid columns, colouring and empty method lists. Each type
 * then overrides its method panels, clear ranges, test rules and print layout. sheetTypes builds
 * the table once, and every lookup returns pointers into it. LpSet tells which Lp rows a method
 * list or a clear covers, both in memory (contains) and in SQL (sqlCondition), and cellBackground
 * derives a cell's colour from the type's position lists and the row's values.
 */
#include "sheets/sheettypes.h"

#include "store/dataset.h"

#include <map>

namespace sheets {

// ---- LpSet ----------------------------------------------------------------

LpSet LpSet::all()
{
    LpSet s;
    s.m_all = true;
    return s;
}

// Holds every Lp strictly greater than `lp`: above(24) starts at 25.
LpSet LpSet::above(int lp)
{
    LpSet s;
    s.m_above = lp;
    return s;
}

// Returns a copy with one more single Lp; the original set is unchanged, so calls chain as
// above(23).plus(4).
LpSet LpSet::plus(int lp) const
{
    LpSet s = *this;
    s.m_single << lp;
    return s;
}

// all() holds any Lp, even a null one. Otherwise the value must convert to an integer, so null or
// non-numeric text is outside. above(23).plus(4) holds 4 and 24 onwards but not 23.
bool LpSet::contains(const QVariant& lp) const
{
    if (m_all)
        return true;
    bool ok = false;
    const int n = lp.toInt(&ok);
    if (lp.isNull() || !ok)
        return false;
    return (m_above && n > *m_above) || m_single.contains(n);
}

// Appends one parameter per placeholder in the order they occur, so binding must keep that order.
// above(24).plus(4) gives "(Lp > ? OR Lp = ?)" with params 24 and 4. An empty string means no
// restriction on Lp.
QString LpSet::sqlCondition(QVariantList& params) const
{
    if (m_all)
        return {};
    QStringList parts;
    if (m_above) {
        parts << "Lp > ?";
        params << *m_above;
    }
    for (int lp : m_single) {
        parts << "Lp = ?";
        params << lp;
    }
    return "(" + parts.join(" OR ") + ")";
}

// ---- Method codes ---------------------------------------------------------

namespace {

// Every code a panel offers, with the description most sheet types show
// beside it. A sheet type that words a description differently says so in
// its own row of the table.
const std::vector<MethodButton>& detectionCatalogue()
{
    // Each code occurs once in this catalogue, so makeList finds exactly one entry per requested
    // code.
    static const std::vector<MethodButton> codes = {
        {"P", "P", "potencjometryczna"},
        {"K", "K", "konduktometryczna"},
        {"W", "W", "wagowa"},
        {"M", "M", "miareczkowa"},
        {"SF", "SF", "spektrofotometryczna"},
        {"NF", "NF", "nefelometryczna"},
        {"FP", "FP", "fotometria płomieniowa"},
        {"EAS", "EAS", "emisyjna spektrometria atomowa"},
        {"FAAS", "FAAS", "absorpcyjna spektrometria atomowa z atomizacją w płomieniu"},
        {"ETAAS", "ETAAS", "absorpcyjna spektrometria atomowa\nz atomizacją elektrotermiczną"},
        {"HGAAS", "HGAAS", "absorpcyjna spektrometria atomowa z generacją wodorków"},
        {"CVAAS", "CVAAS", "absorpcyjna spektrometria atomowa z generacją zimnych par"},
        {"AAS-AM", "AAS-AM", "absorpcyjna spektrometria atomowa z amalgamacją par rtęci"},
        {"AAS-f.org.", "AAS-f.org.", "absorpcyjna spektrometria atomowa\npo zatężeniu do fazy organicznej"},
        {"ICP-OES", "ICP-OES", "atomowa spektrometria emisyjna ze wzbudzeniem\nw plazmie indukcyjnie sprzężonej"},
        {"ICP-MS", "ICP-MS", "spektrometria mas z jonizacją\nw plazmie indukcyjnie sprzężonej"},
        {"XRF", "XRF", "fluorescencja rentgenowska"},
        {"IC", "IC", "chromatografia jonowa"},
        {"LD", "LD", "dyfrakcja laserowa"},
        {"EA", "EA", "analiza elementarna"},
        {"I", "I", "inna (podać krótki opis)"},
    };
    return codes;
}

const std::vector<MethodButton>& extractionCatalogue()
{
    static const std::vector<MethodButton> codes = {
        {"DL", "DL", "mleczan wapnia (met.Egnera Riehma)"},
        {"CACL2", "CACL2", "chlorek wapnia 0,0125 mol·dm-3 1:10m/v"},
        {"HCl-1M", "HCl-1M", "kwas solny 1 mol·dm-3 1:10 m/v"},
        {"HCl-0,5M", "HCl-0,5M", "kwas solny 0,5 mol·dm-3 1:50 m/v"},
        {"K2SO4", " K2SO4", "siarczan potasu 1% 1:10 m/v"},
        {"CH3COOH", "CH3COOH ", "mieszanina kwasu oct.\ni octanu amonu 1:2,5 (m/v)"},
        {"WK", "WK", "woda królewska"},
        {"H2SO4", "H2SO4", "stężony kwas siarkowy z H2O2"},
        {"HNO3", "HNO3", "stężony kwas azotowy z H2O2"},
        {"MIX", "MIX", "mieszanina kwasów HNO3 i HClO4"},
        {"S", "S", "spopielanie"},
        {"Mehlich3", "Mehlich3", "IUNG, 2014 Instrukcja wdrożeniowa nr 230"},
        {"O", "O", "bez ekstrakcji / mineralizacji"},
        {"Spurway`a", "Spurway`a", "kwas octowy 0,03 mol·dm-3 1:10 v/v"},
        {"Lindsay`a", "Lindsay`a", "mieszanina: kwas wersenowy,\nkwas cytrynowy, octan wapnia,\namoniak 1:4 v/v"},
        {"H2O-g", "H2O-g", "wodna na gorąco"},
        {"H2O-z", "H2O-z", "wodna po zamrożeniu próbki"},
        {"I", "I", "inna (podać krótki opis)"},
    };
    return codes;
}

using Wording = std::map<QString, QString>;  // code -> description of this sheet type

// Buttons follow the order of `codes`, not the catalogue's. A wording entry replaces only the
// description of its own code. The assertion, active only in debug builds, catches a code missing
// from the catalogue, which would otherwise leave its button out silently.
MethodList makeList(MethodKind kind, const QStringList& codes, const LpSet& rows, bool clearBar,
                    const QString& prefix, const Wording& wording = {})
{
    MethodList list;
    list.kind = kind;
    list.rows = rows;
    list.clearBar = clearBar;
    list.notePrefix = prefix;
    const auto& catalogue = kind == MethodKind::Extraction ? extractionCatalogue() : detectionCatalogue();
    for (const QString& code : codes) {
        for (const auto& b : catalogue) {
            if (b.code != code)
                continue;
            MethodButton button = b;
            const auto own = wording.find(code);
            if (own != wording.end())
                button.description = own->second;
            list.buttons.push_back(button);
        }
    }
    Q_ASSERT(int(list.buttons.size()) == codes.size());
    return list;
}

// clearBar stays true for every type except type 3, which passes false.
MethodList extraction(const QStringList& codes, const LpSet& rows, const QString& prefix, const Wording& w = {},
                      bool clearBar = true)
{
    return makeList(MethodKind::Extraction, codes, rows, clearBar, prefix, w);
}

// Detection buttons act on every row.
MethodList detection(const QStringList& codes)
{
    // Every detection list covers all rows and uses the prefix "Det./", whatever the type.
    return makeList(MethodKind::Detection, codes, LpSet::all(), true, "Det./");
}

MethodList noList(MethodKind kind)
{
    // A list with no buttons that covers no rows. base starts every type with it, and type 10
    // keeps it for extraction.
    MethodList l;
    l.kind = kind;
    l.rows = LpSet::none();
    return l;
}

// ---- Grid columns ---------------------------------------------------------

// The column table of the sheet grids. Sheet type 6 has no Detekcja and
// calls its extraction column after the standard followed.
std::vector<GridColumn> gridColumns(bool withDetection, const QString& extractionTitle)
{
    // Positions follow the order of the add calls, and the colouring's position lists refer to
    // them. With Detekcja, positions 2 to 10 are the three samples (sign, result, uncertainty
    // each), Mineral_Ekstrakcja is 11, Detekcja 12, Nr to Id 13 to 16, Uwagi 17, RSD 18, Blok1 to
    // Blok3 19 to 21 and Runda 22. Without Detekcja, everything after the extraction column moves
    // down by one.
    std::vector<GridColumn> c;
    // The returned reference points into `c` and is valid only until the next add, which may
    // reallocate, so each caller finishes setting fields before adding again.
    auto add = [&](const QString& field, const QString& title, ColumnRole role, int sample = 0) -> GridColumn& {
        GridColumn col;
        col.position = int(c.size());
        col.field = field;
        col.title = title;
        col.role = role;
        col.sample = sample;
        c.push_back(col);
        return c.back();
    };
    add("Skladnik", "Składnik badany", ColumnRole::Component).frozenInSheetMode = true;
    GridColumn& unit = add("Jedn", "Jednostka", ColumnRole::Unit);
    unit.alignment = ColumnAlignment::Centre;
    unit.frozenInSheetMode = true;
    for (int k = 1; k <= 3; ++k) {
        add(QString("zn%1").arg(k), "<>", ColumnRole::Sign, k);
        add(QString("Wynik%1").arg(k), QString("Próbka %1").arg(k), ColumnRole::Result, k);
        add(QString("Niepewn%1").arg(k), QString("Niepewn.%1").arg(k), ColumnRole::Uncertainty, k);
    }
    add("Mineral_Ekstrakcja", extractionTitle, ColumnRole::Extraction).alignment = ColumnAlignment::Centre;
    if (withDetection)
        add("Detekcja", "Detekcja", ColumnRole::Detection).alignment = ColumnAlignment::Centre;
    // The four key columns are hidden in sheet mode but stay in template mode.
    for (const char* key : {"Nr", "Sek", "Lp", "Id"})
        add(key, key, ColumnRole::Key).inSheetMode = false;
    add("Uwagi", "Uwagi", ColumnRole::Remarks).inTemplateMode = false;
    add("RSD", "RSD", ColumnRole::Rsd).inSheetMode = false;
    // The Blok columns are hidden in both modes; they are read only to colour invalidated results.
    for (int k = 1; k <= 3; ++k) {
        GridColumn& b = add(QString("Blok%1").arg(k), QString("Blok%1").arg(k), ColumnRole::Block, k);
        b.inSheetMode = b.inTemplateMode = false;
        b.background = BlockColumnColour;
    }
    add("Runda", "Runda", ColumnRole::Round).inSheetMode = false;
    return c;
}

// Both ends are included: range(13, 17) gives 13, 14, 15, 16, 17.
QList<int> range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

// The defaults every sheet type starts from: grid with Detekcja, the common colouring, no method
// buttons and a clear of Detekcja on every row.
SheetType base(int nr, const char* prefix, const char* caption, const char* heading, const char* formMark,
               const char* printTemplate)
{
    SheetType t;
    t.nr = nr;
    t.prefix = prefix;
    t.caption = QString::fromUtf8(caption);
    t.heading = QString::fromUtf8(heading);
    t.formMark = formMark;
    t.printTemplate = printTemplate;
    // One value per sheet number with index 0 unused. The lookup is unchecked, so nr must lie in 0
    // to 11, and type 11 gets 0.
    static const int firstRemarkRows[] = {0, 69, 60, 40, 53, 27, 51, 48, 46, 25, 22, 0};
    t.print.firstRemarkRow = firstRemarkRows[nr];
    t.columns = gridColumns(true, "Ekstrakcja/mineralizacja");
    // These positions assume the layout with Detekcja; type 6 replaces its key list to match its
    // shorter layout.
    t.colouring = {{2, 3, 5, 6, 8, 9}, {4, 7, 10}, range(13, 17)};
    t.extraction = noList(MethodKind::Extraction);
    t.detection = noList(MethodKind::Detection);
    t.clearDetection = LpSet::all();
    return t;
}

const QStringList kDetectionSoils = {"P",     "W",      "M",          "SF",      "NF",     "FP",  "EAS",
                                     "FAAS",  "ETAAS",  "HGAAS",      "CVAAS",   "AAS-AM", "AAS-f.org.",
                                     "ICP-OES", "ICP-MS", "XRF",      "IC"};
// Plant material, fertilisers, sludge and growth aids: no IC, no LD.
const QStringList kDetectionPlants = {"W",     "M",     "SF",     "NF",         "FP",      "EAS",    "FAAS",
                                      "ETAAS", "HGAAS", "CVAAS",  "AAS-AM",     "AAS-f.org.", "ICP-OES", "ICP-MS",
                                      "XRF",   "EA",    "I"};
// The shared digestion list of types 4, 7, 8 and 9; types 4 and 8 cover Lp 2 onwards, types 7 and
// 9 Lp 3 onwards.
const QStringList kDigestion = {"H2SO4", "HNO3", "MIX", "WK", "S", "O", "I"};

std::vector<SheetType> build()
{
    std::vector<SheetType> types;

    // On type 1 the extraction buttons and the clear both cover Lp 25 onwards. A test failure
    // there disables every approval box.
    SheetType gm = base(1, "GM", "Gleby min.", "Gleby mineralne", "F 01", "F_1.xlsx");
    gm.hiddenSections = {2, 3};
    gm.extraction = extraction({"DL", "CACL2", "HCl-1M", "K2SO4", "CH3COOH", "WK", "H2SO4", "S", "Mehlich3", "O", "I"},
                               LpSet::above(24), "Ekst./", {{"H2SO4", "kwas siarkowy z dodatkiem katalizatora"}});
    gm.detection = detection(kDetectionSoils + QStringList{"LD", "EA", "I"});
    gm.panelNeedsColumnEntered = true;
    gm.clearExtraction = LpSet::above(24);
    gm.testDisablesAllApprovals = true;
    gm.approvalHint = "Zatwierdzanie danych przez Kierownika Laboratorium.";
    gm.methodsHint = "Wybór metody i wpis jej kodu z listy dla ustawionej pozycji.";
    gm.printHint = "Wydruk danego arkusza wraz z wynikami w formacie Excel.";
    gm.clearHint = "Kasowanie wpisów w tabeli.";
    types.push_back(gm);

    SheetType go = base(2, "GO", "Gleby organ.", "Gleby organiczne", "F 02", "F_2.xlsx");
    go.hiddenSections = {2};
    // The buttons take row 24; "Wyczyść" starts after it.
    go.extraction = extraction({"HCl-0,5M", "K2SO4", "CH3COOH", "WK", "H2SO4", "S", "O", "I"},
                               LpSet::above(23).plus(4), "Ekstr./",
                               {{"H2SO4", "kwas siarkowy z dodatkiem katalizatora"}});
    go.detection = detection(kDetectionSoils + QStringList{"EA", "I"});
    go.panelNeedsColumnEntered = true;
    go.clearExtraction = LpSet::above(24).plus(4);
    types.push_back(go);

    SheetType po = base(3, "PO", "Podłoża i gleby ogrod.", "Podłoża i gleby ogrodnicze", "F 03", "F_3.xlsx");
    // On type 3 the buttons act on every row, yet clearExtraction none means a clear leaves every
    // extraction code in place.
    po.extraction = extraction({"Spurway`a", "Lindsay`a", "I"}, LpSet::all(), "Eks./", {}, false);
    po.detection = detection({"P", "K", "SF", "FP", "EAS", "FAAS", "ICP-OES", "ICP-MS", "IC", "I"});
    po.clearExtraction = LpSet::none();
    types.push_back(po);

    SheetType rm = base(4, "RM", "Mat. roślinny suchy", "Materiał roślinny suchy", "F 04", "F_4.xlsx");
    rm.extraction = extraction(kDigestion, LpSet::above(1), "Ekstr./", {{"O", "bez mineralizacji"}});
    rm.detection = detection(kDetectionPlants);
    rm.clearExtraction = LpSet::above(1);
    rm.methodMessageNamesSamples = true;
    types.push_back(rm);

    SheetType ra = base(5, "RA", "Mat. roślinny-azotany", "Materiał roślinny azotany", "F 05", "F_5.xlsx");
    // On type 5 the buttons and the clear both cover every row.
    ra.extraction = extraction({"H2O-g", "H2O-z", "I"}, LpSet::all(), "Ekstr./");
    ra.detection = detection({"SF", "IC", "P", "I"});
    ra.clearExtraction = LpSet::all();
    types.push_back(ra);

    // Type 6 has no Detekcja column and no method checks. Its codes are typed in the grid, no
    // clear touches either method column, and "x" marks an untested sample. Its printout places
    // all three samples in columns 5 and 6 and skips untested samples.
    SheetType nw = base(6, "NW", "Nawozy min./wapna", "Nawozy mineralne, wapna nawozowe, środki wapnujące", "F 06",
                        "F_6.xlsx");
    nw.columns = gridColumns(false, "Badanie wykonano wg");
    nw.colouring.keyPositions = range(13, 16);
    nw.panelNote = "*/  -  podać normę, przepis urzędowy lub krótki opis własnej procedury badawczej";
    nw.methodsTypedFreely = true;
    nw.clearExtraction = LpSet::none();
    nw.clearDetection = LpSet::none();
    nw.methodRules = false;
    nw.untestedSampleSigns = true;
    nw.pageNote = "Uwaga! Nie wypełniamy próbek X";
    nw.print.labCodeColumn = 8;  // H6
    nw.print.firstRow = 11;
    nw.print.componentColumn = 3;
    nw.print.unitColumn = 4;
    for (int k = 0; k < 3; ++k) {
        nw.print.resultColumn[k] = 5;
        nw.print.uncertaintyColumn[k] = 6;
    }
    nw.print.extractionColumn = 8;
    nw.print.detectionColumn = 0;
    nw.print.skipUntestedSamples = true;
    types.push_back(nw);

    SheetType no = base(7, "NO", "Nawozy organ.", "Nawozy naturalne, organiczne (w tym komposty), \norganiczno - mineralne",
                        "F 07", "F_7.xlsx");
    no.extraction = extraction(kDigestion, LpSet::above(2), "Ekstr./");
    // Type 7 offers "P" before the plant list; its buttons and clear cover Lp 3 onwards.
    no.detection = detection(QStringList{"P"} + kDetectionPlants);
    no.clearExtraction = LpSet::above(2);
    types.push_back(no);

    SheetType os = base(8, "OS", "Osady ściek. suche", "Osady ściekowe suche", "F 08", "F_8.xlsx");
    os.extraction = extraction(kDigestion, LpSet::above(1), "Ekstr./");
    os.detection = detection(kDetectionPlants);
    os.clearExtraction = LpSet::above(1);
    types.push_back(os);

    SheetType sw = base(9, "SW", "Środki wspomag. uprawę roślin", "Środki wspomagające uprawę roślin", "F 09", "F_9.xlsx");
    sw.extraction = extraction(kDigestion, LpSet::above(2), "Ekstr./");
    sw.detection = detection(QStringList{"P"} + kDetectionPlants);
    // The buttons start at row 3, "Wyczyść" already at row 2; the clear
    // leaves row 2 its template's code all the same (sheetops.cpp).
    sw.clearExtraction = LpSet::above(1);
    types.push_back(sw);

    // Type 10 keeps base's empty extraction list, so only detection has buttons, and a clear
    // empties no extraction code.
    SheetType wo = base(10, "WO", "Wody", "Wody", "F 10", "F_10.xlsx");
    wo.detection = detection({"SF", "IC", "P", "I"});
    wo.clearExtraction = LpSet::none();
    types.push_back(wo);

    // Type 11 has no method panel, no method checks and no printout; its codes are typed in the
    // grid.
    SheetType uw = base(11, "UW", "Uniwersalny", "Uniwersalny", "F 11", "F11.xlsx");
    uw.colouring = {{2, 4, 6, 9}, {3, 5, 7}, range(10, 17)};
    uw.methodPanel = false;
    uw.methodsTypedFreely = true;
    uw.clearExtraction = LpSet::none();
    uw.clearDetection = LpSet::none();
    uw.methodRules = false;
    uw.printEnabled = false;
    types.push_back(uw);

    return types;
}

}  // namespace

// Returns the first button with that code, or nullptr. For the lists held by sheetTypes, the
// pointer stays valid for the program's life.
const MethodButton* MethodList::find(const QString& code) const
{
    for (const auto& b : buttons)
        if (b.code == code)
            return &b;
    return nullptr;
}

QString MethodList::field() const
{
    return kind == MethodKind::Extraction ? "Mineral_Ekstrakcja" : "Detekcja";
}

// Matches field names case-insensitively and returns the first match, or nullptr.
const GridColumn* SheetType::column(const QString& field) const
{
    for (const auto& c : columns)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const GridColumn* SheetType::columnAt(int pos) const
{
    return pos >= 0 && pos < int(columns.size()) ? &columns[pos] : nullptr;
}

// Returns -1 when the type has no such column; type 6, for example, gives -1 for "Detekcja".
int SheetType::position(const QString& field) const
{
    const GridColumn* c = column(field);
    return c ? c->position : -1;
}

// The method columns are editable in the grid only on types that take codes typed freely (6 and
// 11). The key, RSD and round columns never are.
bool SheetType::editableInSheetMode(const GridColumn& c) const
{
    switch (c.role) {
    case ColumnRole::Sign:
    case ColumnRole::Result:
    case ColumnRole::Uncertainty:
    case ColumnRole::Remarks:
    case ColumnRole::Block: return true;
    case ColumnRole::Extraction:
    case ColumnRole::Detection: return methodsTypedFreely;
    // The component rows come from the template: a sheet renamed here would
    // no longer match its statistics.
    case ColumnRole::Component:
    case ColumnRole::Unit:
    case ColumnRole::Key:
    case ColumnRole::Rsd:
    case ColumnRole::Round: return false;
    }
    return false;
}

// Built on the first call. The static initialisation runs once and the vector is never changed
// afterwards, so pointers from the lookups stay valid.
const std::vector<SheetType>& sheetTypes()
{
    static const std::vector<SheetType> types = build();
    return types;
}

// A linear search over the eleven types; nullptr for a number outside 1 to 11.
const SheetType* sheetTypeByNr(int nr)
{
    for (const auto& t : sheetTypes())
        if (t.nr == nr)
            return &t;
    return nullptr;
}

// The prefix must match exactly, case included; nullptr otherwise.
const SheetType* sheetTypeByPrefix(const QString& prefix)
{
    for (const auto& t : sheetTypes())
        if (t.prefix == prefix)
            return &t;
    return nullptr;
}

QStringList sheetPrefixes()
{
    QStringList p;
    for (const auto& t : sheetTypes())
        p << t.prefix;
    return p;
}

// The leading empty item makes the selector index equal the sheet number, since the table is built
// in order 1 to 11: index 1 is "Gleby min.", index 11 "Uniwersalny".
QStringList sheetSelectorItems()
{
    QStringList items{QString()};
    for (const auto& t : sheetTypes())
        items << t.caption;
    return items;
}

QString roundCode(const QString& prefix, const QString& year, const QString& roundNumber)
{
    // Prefix "GM", year Y and round number "2" give "GM Y.2".
    return prefix + " " + year + "." + roundNumber;
}

QString sampleCode(const QString& round, int sample)
{
    // Appends the sample number to a round code: "GM Y.2" with sample 3 gives "GM Y.2.3".
    return round + "." + QString::number(sample);
}

// ---- Cell colours -----------------------------------------------------------

namespace {

bool isEmptyText(const QVariant& v)
{
    return v.isNull() || v.toString().isEmpty();
}

// A string counts as true only as "True" in any case or as "1". Other types use QVariant's own
// conversion, and null is false.
bool isTrue(const QVariant& v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare("True", Qt::CaseInsensitive) == 0 || v.toString() == "1";
    return v.toBool();
}

}  // namespace

// The checks run from lowest to highest priority, each overriding the one before: input,
// uncertainty, key, then the method positions. A method cell shows the input colour while empty
// and MethodGivenColour once a code is given. Last, a result whose matching Blok flag is true
// takes InvalidatedColour: Wynik2 with Blok2 "True" shows InvalidatedColour. An empty string means
// the cell has no colour of its own.
QString cellBackground(const SheetType& type, int position, const std::function<QVariant(const QString&)>& value)
{
    const CellColouring& c = type.colouring;
    QString colour;
    if (c.inputPositions.contains(position))
        colour = InputColour;
    if (c.uncertaintyPositions.contains(position))
        colour = UncertaintyColour;
    if (c.keyPositions.contains(position))
        colour = KeyColour;
    if (position == c.extractionPosition)
        colour = isEmptyText(value("Mineral_Ekstrakcja")) ? InputColour : MethodGivenColour;
    if (position == c.detectionPosition)
        colour = isEmptyText(value("Detekcja")) ? InputColour : MethodGivenColour;
    const GridColumn* col = type.columnAt(position);
    if (col && col->role == ColumnRole::Result && isTrue(value(QString("Blok%1").arg(col->sample))))
        colour = InvalidatedColour;
    return colour;
}

QString cellBackground(const SheetType& type, int position, const store::DataSet& data, int row)
{
    // Reads each field from row `row` of the data set.
    return cellBackground(type, position, [&](const QString& field) { return data.value(row, field); });
}

}  // namespace sheets
