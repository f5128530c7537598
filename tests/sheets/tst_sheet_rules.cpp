// The rules of the registration page that need no database: the sheet-type
// table, the cell colours, "Test poprawności" and the typed-value check.
#include "sheets/cellinput.h"
#include "sheets/sections.h"
#include "sheets/sheettest.h"
#include "sheets/sheettypes.h"

#include <QtTest>

using namespace sheets;

using Row = QVariantMap;
using Rows = QList<QVariantMap>;
// Registers the list-of-rows type with Qt's metatype system, which QTest::addColumn<Rows> and
// QFETCH need to keep a whole sheet's rows in one cell of a test-data table.
Q_DECLARE_METATYPE(Rows)

namespace {

// Dereferences the lookup result without a check, so every caller here passes a sheet number from
// 1 to 11, the types the tables below cover.
const SheetType& type(int nr)
{
    return *sheetTypeByNr(nr);
}

// Keeps the buttons' order, so comparing the result to an expected list checks the order of the
// panel's buttons as well as which codes it holds.
QStringList codes(const MethodList& l)
{
    QStringList c;
    for (const auto& b : l.buttons)
        c << b.code;
    return c;
}

// Case-insensitive field lookup, as the data sets read fields.
QVariant field(const Row& row, const QString& name)
{
    // Scans every key and returns the first one that matches regardless of case, so field(row,
    // "wynik1") finds "Wynik1". When no key matches it returns an invalid QVariant, which the
    // rules under test read as an empty field.
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

SheetTestResult runTest(int nr, const Rows& rows)
{
    // testSheet takes a row count and a getter, not the rows themselves; the lambda reads field f
    // of row r through the case-insensitive lookup, so test rows may spell field names in any
    // case.
    return testSheet(type(nr), rows.size(), [&](int r, const QString& f) { return field(rows[r], f); });
}

// A complete row of a sheet with methods: result and uncertainty of sample 1.
Row filled(double result = 5.2, double uncertainty = 0.4)
{
    // Both method codes appear in type 1's lists ("DL" for extraction, "SF" for detection), so
    // filled() passes type 1's test unchanged. filled(3.1, 0) gives a row whose uncertainty is
    // zero.
    return {{"Wynik1", result}, {"Niepewn1", uncertainty}, {"Mineral_Ekstrakcja", "DL"}, {"Detekcja", "SF"}};
}

Row with(Row r, const Row& more)
{
    // Keys in more overwrite those already in r. with(filled(), {{"Niepewn1", kNull}}) therefore
    // keeps the key but gives it a null value rather than removing it. QMap keys are
    // case-sensitive, so only an exact spelling replaces an entry.
    for (auto it = more.begin(); it != more.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// A null QVariant that still carries the QString type, unlike QVariant(), which has no type at
// all; rows use it for a field that is present but null.
const QVariant kNull = QVariant(QMetaType::fromType<QString>());

}  // namespace

// QtTest pairs each X_data slot with the X slot of the same name and runs X once for each row that
// X_data adds.
class TestSheetRules : public QObject {
    Q_OBJECT
private slots:
    void gridColumns_data();
    void gridColumns();
    void columnVisibilityAndEditing();
    void methodLists_data();
    void methodLists();
    void methodDescriptionsDifferBySheetType();
    void rowSets_data();
    void rowSets();
    void tableFacts();
    void fourteenSections();
    void cellColours_data();
    void cellColours();
    void sheetTest_data();
    void sheetTest();
    void unreachableMethods_data();
    void unreachableMethods();
    void cellText_data();
    void cellText();
    void displayFormat_data();
    void displayFormat();
};

// Each row gives a sheet type, a field, its expected grid index (-1 when the type has no such
// column), its header title and whether it is centred. Type 6 has no Detekcja, so every column
// after Mineral_Ekstrakcja sits one place lower than in type 1: Nr 13→12, Uwagi 17→16, RSD 18→17,
// Runda 22→21.
void TestSheetRules::gridColumns_data()
{
    QTest::addColumn<int>("nr");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("centred");
    QTest::newRow("component") << 1 << "Skladnik" << 0 << "Składnik badany" << false;
    QTest::newRow("unit") << 1 << "Jedn" << 1 << "Jednostka" << true;
    QTest::newRow("sign 1") << 1 << "zn1" << 2 << "<>" << false;
    QTest::newRow("result 2") << 1 << "Wynik2" << 6 << "Próbka 2" << false;
    QTest::newRow("uncertainty 3") << 1 << "Niepewn3" << 10 << "Niepewn.3" << false;
    QTest::newRow("extraction") << 1 << "Mineral_Ekstrakcja" << 11 << "Ekstrakcja/mineralizacja" << true;
    QTest::newRow("detection") << 1 << "Detekcja" << 12 << "Detekcja" << true;
    QTest::newRow("key Nr") << 1 << "Nr" << 13 << "Nr" << false;
    QTest::newRow("key Id") << 1 << "Id" << 16 << "Id" << false;
    QTest::newRow("remarks") << 1 << "Uwagi" << 17 << "Uwagi" << false;
    QTest::newRow("rsd") << 1 << "RSD" << 18 << "RSD" << false;
    QTest::newRow("block 1") << 1 << "Blok1" << 19 << "Blok1" << false;
    QTest::newRow("round") << 1 << "Runda" << 22 << "Runda" << false;
    QTest::newRow("type 11 like type 1") << 11 << "Runda" << 22 << "Runda" << false;
    QTest::newRow("type 6 standard") << 6 << "Mineral_Ekstrakcja" << 11 << "Badanie wykonano wg" << true;
    QTest::newRow("type 6 no detection") << 6 << "Detekcja" << -1 << "" << false;
    QTest::newRow("type 6 Nr one lower") << 6 << "Nr" << 12 << "Nr" << false;
    QTest::newRow("type 6 Uwagi") << 6 << "Uwagi" << 16 << "Uwagi" << false;
    QTest::newRow("type 6 RSD") << 6 << "RSD" << 17 << "RSD" << false;
    QTest::newRow("type 6 blocks") << 6 << "Blok3" << 20 << "Blok3" << false;
    QTest::newRow("type 6 round") << 6 << "Runda" << 21 << "Runda" << false;
}

void TestSheetRules::gridColumns()
{
    QFETCH(int, nr);
    QFETCH(QString, field);
    QFETCH(int, position);
    QFETCH(QString, title);
    QFETCH(bool, centred);
    const SheetType& t = type(nr);
    // position(field) and columnAt(position) must agree, so a lookup by name and a lookup by index
    // reach the same column.
    QCOMPARE(t.position(field), position);
    // An absent field has position -1 and column(field) returns null; after that check there is
    // nothing left to compare.
    if (position < 0) {
        QVERIFY(!t.column(field));
        return;
    }
    const GridColumn* c = t.columnAt(position);
    QVERIFY(c);
    QCOMPARE(c->field, field);
    QCOMPARE(c->title, title);
    QCOMPARE(c->alignment == ColumnAlignment::Centre, centred);
    // Only columns whose field starts with "Blok" carry BlockColumnColour as their background;
    // every other column's background is the empty string.
    QCOMPARE(c->background, QString(field.startsWith("Blok") ? BlockColumnColour : ""));
}

void TestSheetRules::columnVisibilityAndEditing()
{
    // The same layout rules are checked for every entry that sheetTypes() returns, not just the
    // types listed in the data tables.
    for (const auto& t : sheetTypes()) {
        QStringList sheet, templ, frozen, editable;
        for (const auto& c : t.columns) {
            // A column's position must equal its index in the columns container, taken by pointer
            // difference from the first element, so position() and columnAt() can be used
            // interchangeably.
            QCOMPARE(c.position, int(&c - &t.columns.front()));
            if (c.inSheetMode)
                sheet << c.field;
            if (c.inTemplateMode)
                templ << c.field;
            if (c.frozenInSheetMode)
                frozen << c.field;
            if (t.editableInSheetMode(c))
                editable << c.field;
        }
        const bool six = t.nr == 6;
        // Type 6 has only the extraction column, so its method list holds one field where the
        // other types hold two.
        const QStringList methods = six ? QStringList{"Mineral_Ekstrakcja"} : QStringList{"Mineral_Ekstrakcja", "Detekcja"};
        const QStringList entries{"zn1", "Wynik1", "Niepewn1", "zn2", "Wynik2", "Niepewn2", "zn3", "Wynik3", "Niepewn3"};
        // Type 1 has 23 columns: 2 leading, 9 entries, 2 methods, the 6 template-only key columns,
        // Uwagi and 3 Blok columns, with Runda among the template-only ones. Type 6 has one fewer.
        QCOMPARE(int(t.columns.size()), six ? 22 : 23);
        const QStringList leading{"Skladnik", "Jedn"};
        // In sheet mode the grid shows the leading, entry and method columns and Uwagi. It shows
        // no key columns and no Blok columns.
        QCOMPARE(sheet, leading + entries + methods + QStringList{"Uwagi"});
        const QStringList templateOnly{"Nr", "Sek", "Lp", "Id", "RSD", "Runda"};
        // Template mode adds the key columns, RSD and Runda but drops Uwagi, so the two modes
        // differ in their trailing columns.
        QCOMPARE(templ, leading + entries + methods + templateOnly);
        QCOMPARE(frozen, (QStringList{"Skladnik", "Jedn"}));
        // Method codes come from the panel except where they are typed freely.
        const QStringList typed = (t.nr == 6 || t.nr == 11) ? methods : QStringList{};
        const QStringList trailing{"Uwagi", "Blok1", "Blok2", "Blok3"};
        // The Blok columns are editable in sheet mode even though they are not shown there. The
        // method columns are editable only on the types whose codes are typed freely.
        QCOMPARE(editable, entries + typed + trailing);
    }
}

void TestSheetRules::methodLists_data()
{
    QTest::addColumn<int>("nr");
    QTest::addColumn<QStringList>("extraction");
    QTest::addColumn<bool>("extractionClearBar");
    QTest::addColumn<QString>("extractionPrefix");
    QTest::addColumn<QStringList>("detection");
    // Types 1 and 2 share this detection list, each with its own tail. Types 4, 7, 8 and 9 share
    // plants, with 7 and 9 adding "P" in front.
    const QStringList soils{"P",     "W",      "M",      "SF",         "NF",      "FP",     "EAS",
                            "FAAS",  "ETAAS",  "HGAAS",  "CVAAS",      "AAS-AM",  "AAS-f.org.",
                            "ICP-OES", "ICP-MS", "XRF",  "IC"};
    const QStringList plants{"W",     "M",      "SF",     "NF",         "FP",      "EAS",    "FAAS",  "ETAAS",
                             "HGAAS", "CVAAS",  "AAS-AM", "AAS-f.org.", "ICP-OES", "ICP-MS", "XRF",   "EA", "I"};
    const QStringList digestion{"H2SO4", "HNO3", "MIX", "WK", "S", "O", "I"};
    QTest::newRow("1 GM") << 1
                          << QStringList{"DL", "CACL2", "HCl-1M", "K2SO4", "CH3COOH", "WK", "H2SO4", "S", "Mehlich3",
                                         "O", "I"}
                          << true << "Ekst./" << soils + QStringList{"LD", "EA", "I"};
    QTest::newRow("2 GO") << 2 << QStringList{"HCl-0,5M", "K2SO4", "CH3COOH", "WK", "H2SO4", "S", "O", "I"} << true
                          << "Ekstr./" << soils + QStringList{"EA", "I"};
    QTest::newRow("3 PO") << 3 << QStringList{"Spurway`a", "Lindsay`a", "I"} << false << "Eks./"
                          << QStringList{"P", "K", "SF", "FP", "EAS", "FAAS", "ICP-OES", "ICP-MS", "IC", "I"};
    QTest::newRow("4 RM") << 4 << digestion << true << "Ekstr./" << plants;
    QTest::newRow("5 RA") << 5 << QStringList{"H2O-g", "H2O-z", "I"} << true << "Ekstr./"
                          << QStringList{"SF", "IC", "P", "I"};
    // An empty list stands for a type with no such panel list. Its clear-bar flag and prefix are
    // then not checked.
    QTest::newRow("6 NW") << 6 << QStringList{} << false << "" << QStringList{};
    QTest::newRow("7 NO") << 7 << digestion << true << "Ekstr./" << QStringList{"P"} + plants;
    QTest::newRow("8 OS") << 8 << digestion << true << "Ekstr./" << plants;
    QTest::newRow("9 SW") << 9 << digestion << true << "Ekstr./" << QStringList{"P"} + plants;
    QTest::newRow("10 WO") << 10 << QStringList{} << false << "" << QStringList{"SF", "IC", "P", "I"};
    QTest::newRow("11 UW") << 11 << QStringList{} << false << "" << QStringList{};
}

void TestSheetRules::methodLists()
{
    QFETCH(int, nr);
    QFETCH(QStringList, extraction);
    QFETCH(bool, extractionClearBar);
    QFETCH(QString, extractionPrefix);
    QFETCH(QStringList, detection);
    const SheetType& t = type(nr);
    QCOMPARE(codes(t.extraction), extraction);
    QCOMPARE(codes(t.detection), detection);
    // present() must be true exactly when the extraction list has buttons.
    QCOMPARE(t.extraction.present(), !extraction.isEmpty());
    if (t.extraction.present()) {
        QCOMPARE(t.extraction.clearBar, extractionClearBar);
        QCOMPARE(t.extraction.notePrefix, extractionPrefix);
        QCOMPARE(t.extraction.field(), QString("Mineral_Ekstrakcja"));
    }
    // Every detection list has a clear bar and the "Det./" prefix, and acts on every row,
    // including one without Lp.
    if (t.detection.present()) {
        QVERIFY(t.detection.clearBar);
        QCOMPARE(t.detection.notePrefix, QString("Det./"));
        QVERIFY(t.detection.rows.isAll());
        QCOMPARE(t.detection.field(), QString("Detekcja"));
    }
    for (const auto* list : {&t.extraction, &t.detection})
        for (const auto& b : list->buttons) {
            QVERIFY2(!b.description.isEmpty(), qPrintable(b.code));
            // A caption may carry leading or trailing blanks, but once trimmed it must equal the
            // code. Every button also needs a description, and a failure reports the button's
            // code.
            QCOMPARE(b.caption.trimmed(), b.code);
        }
    // Type 11 is the only type without the method panel.
    QCOMPARE(t.methodPanel, nr != 11);
}

void TestSheetRules::methodDescriptionsDifferBySheetType()
{
    // The same code can carry a different description on each sheet type. For example, "O" on type
    // 4 differs from "O" on types 1, 2, 7, 8 and 9. The lookup dereferences find() directly, so
    // each code asked for must exist on that type.
    auto description = [](int nr, const QString& code) { return type(nr).extraction.find(code)->description; };
    for (int nr : {1, 2})
        QCOMPARE(description(nr, "H2SO4"), QString("kwas siarkowy z dodatkiem katalizatora"));
    for (int nr : {4, 7, 8, 9})
        QCOMPARE(description(nr, "H2SO4"), QString("stężony kwas siarkowy z H2O2"));
    QCOMPARE(description(4, "O"), QString("bez mineralizacji"));
    for (int nr : {1, 2, 7, 8, 9})
        QCOMPARE(description(nr, "O"), QString("bez ekstrakcji / mineralizacji"));
    // The padded captions are stored with their blanks, as the trimmed comparison in methodLists
    // allows.
    QCOMPARE(type(1).extraction.find("K2SO4")->caption, QString(" K2SO4"));
    QCOMPARE(type(1).extraction.find("CH3COOH")->caption, QString("CH3COOH "));
    QCOMPARE(type(3).extraction.buttons[0].code, QString("Spurway") + QChar(96) + "a");
    QCOMPARE(type(3).extraction.find("Lindsay`a")->description,
             QString("mieszanina: kwas wersenowy,\nkwas cytrynowy, octan wapnia,\namoniak 1:4 v/v"));
    QCOMPARE(type(8).detection.find("ETAAS")->description,
             QString("absorpcyjna spektrometria atomowa\nz atomizacją elektrotermiczną"));
}

void TestSheetRules::rowSets_data()
{
    // Which Lp the extraction buttons act on and which ones "Wyczyść"
    // empties, for the rows 1, 2, 3, 4, 5, 23, 24, 25 and a row without Lp.
    QTest::addColumn<int>("nr");
    // Each string has one character per Lp in the order of the header below: 'x' means the set
    // contains that Lp and '.' means it does not. For example, type 2 "...x..xx." puts extraction
    // buttons on Lp 4, 24 and 25, while "...x...x." has "Wyczyść" empty extraction only on Lp 4
    // and 25.
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("clearsExtraction");
    QTest::addColumn<QString>("clearsDetection");
    //                         Lp: 1 2 3 4 5 23 24 25 none
    QTest::newRow("1 GM") << 1 << ".......x." << ".......x." << "xxxxxxxxx";
    QTest::newRow("2 GO") << 2 << "...x..xx." << "...x...x." << "xxxxxxxxx";
    // On type 3 the buttons act on every row, yet "Wyczyść" empties no extraction.
    QTest::newRow("3 PO") << 3 << "xxxxxxxxx" << "........." << "xxxxxxxxx";
    QTest::newRow("4 RM") << 4 << ".xxxxxxx." << ".xxxxxxx." << "xxxxxxxxx";
    QTest::newRow("5 RA") << 5 << "xxxxxxxxx" << "xxxxxxxxx" << "xxxxxxxxx";
    QTest::newRow("6 NW") << 6 << "........." << "........." << ".........";
    QTest::newRow("7 NO") << 7 << "..xxxxxx." << "..xxxxxx." << "xxxxxxxxx";
    QTest::newRow("8 OS") << 8 << ".xxxxxxx." << ".xxxxxxx." << "xxxxxxxxx";
    QTest::newRow("9 SW") << 9 << "..xxxxxx." << ".xxxxxxx." << "xxxxxxxxx";
    QTest::newRow("10 WO") << 10 << "........." << "........." << "xxxxxxxxx";
    QTest::newRow("11 UW") << 11 << "........." << "........." << ".........";
}

void TestSheetRules::rowSets()
{
    QFETCH(int, nr);
    QFETCH(QString, buttons);
    QFETCH(QString, clearsExtraction);
    QFETCH(QString, clearsDetection);
    // The trailing QVariant() stands for a row without Lp. It fills the ninth character of each
    // pattern.
    const QVariantList lps{1, 2, 3, 4, 5, 23, 24, 25, QVariant()};
    // Builds the row set's pattern by asking contains() for each Lp in turn, so one comparison
    // checks all nine rows.
    auto pattern = [&](const LpSet& s) {
        QString p;
        for (const auto& lp : lps)
            p += s.contains(lp) ? 'x' : '.';
        return p;
    };
    const SheetType& t = type(nr);
    QCOMPARE(pattern(t.extraction.rows), buttons);
    QCOMPARE(pattern(t.clearExtraction), clearsExtraction);
    QCOMPARE(pattern(t.clearDetection), clearsDetection);
}

void TestSheetRules::tableFacts()
{
    // Only types 1 and 2 hide sections; every later type must have none.
    QCOMPARE(type(1).hiddenSections, (QList<int>{2, 3}));
    QCOMPARE(type(2).hiddenSections, QList<int>{2});
    QStringList notes, hints;
    for (const auto& t : sheetTypes()) {
        if (t.nr > 2)
            QVERIFY(t.hiddenSections.isEmpty());
        QCOMPARE(t.panelNeedsColumnEntered, t.nr <= 2);
        QCOMPARE(t.testDisablesAllApprovals, t.nr == 1);
        // methodRules and methodsTypedFreely are exact opposites over the types: rules apply
        // everywhere except types 6 and 11, where codes are typed freely.
        QCOMPARE(t.methodRules, t.nr != 6 && t.nr != 11);
        QCOMPARE(t.methodsTypedFreely, t.nr == 6 || t.nr == 11);
        QCOMPARE(t.untestedSampleSigns, t.nr == 6);
        QCOMPARE(t.methodMessageNamesSamples, t.nr == 4);
        QCOMPARE(t.printEnabled, t.nr != 11);
        if (!t.pageNote.isEmpty())
            notes << t.pageNote;
        // The four hints are collected only from a type with an approval hint. The expected list
        // of four shows that exactly one type has one, and that type supplies the other three
        // hints as well.
        if (!t.approvalHint.isEmpty())
            hints << t.approvalHint << t.methodsHint << t.printHint << t.clearHint;
    }
    // Exactly one type has a page note.
    QCOMPARE(notes, QStringList{"Uwaga! Nie wypełniamy próbek X"});
    QCOMPARE(hints, (QStringList{"Zatwierdzanie danych przez Kierownika Laboratorium.",
                                 "Wybór metody i wpis jej kodu z listy dla ustawionej pozycji.",
                                 "Wydruk danego arkusza wraz z wynikami w formacie Excel.", "Kasowanie wpisów w tabeli."}));
    QCOMPARE(type(6).panelNote,
             QString("*/  -  podać normę, przepis urzędowy lub krótki opis własnej procedury badawczej"));
    // Twelve selector items: an empty first entry, then eleven named ones.
    QCOMPARE(sheetSelectorItems().size(), 12);
    QCOMPARE(sheetSelectorItems().first(), QString());
    QCOMPARE(sheetSelectorItems().at(9), QString("Środki wspomag. uprawę roślin"));
}

void TestSheetRules::fourteenSections()
{
    QList<QPair<int, int>> got;
    // The order of sections() matters: the comparison is with an ordered list of (nr, sek) pairs.
    for (const Section& s : sections())
        got << qMakePair(s.nr, s.sek);
    // Type 1 has three sections and type 2 two, and types 3 to 11 one each, giving 3 + 2 + 9 = 14.
    QList<QPair<int, int>> expected{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}};
    for (int nr = 3; nr <= 11; ++nr)
        expected << qMakePair(nr, 1);
    QCOMPARE(got, expected);
}

void TestSheetRules::cellColours_data()
{
    QTest::addColumn<int>("nr");
    QTest::addColumn<int>("position");
    QTest::addColumn<Row>("row");
    QTest::addColumn<QString>("colour");
    // none is an empty row, so colours in those rows come from the position alone.
    const Row none;
    const Row methods{{"Mineral_Ekstrakcja", "DL"}, {"Detekcja", "SF"}};
    // On type 1, positions 2 to 4 are zn1, Wynik1 and Niepewn1, and the same pattern repeats for
    // samples 2 and 3 up to position 10.
    QTest::newRow("sign") << 1 << 2 << none << InputColour;
    QTest::newRow("result") << 1 << 6 << none << InputColour;
    QTest::newRow("uncertainty") << 1 << 10 << none << UncertaintyColour;
    QTest::newRow("Lp") << 1 << 15 << none << KeyColour;
    QTest::newRow("Uwagi") << 1 << 17 << none << KeyColour;
    QTest::newRow("extraction missing") << 1 << 11 << none << InputColour;
    QTest::newRow("extraction given") << 1 << 11 << methods << MethodGivenColour;
    // An empty string in Detekcja counts as no method, just like an absent field.
    QTest::newRow("detection missing") << 2 << 12 << Row{{"Detekcja", ""}} << InputColour;
    QTest::newRow("detection given") << 2 << 12 << methods << MethodGivenColour;
    // A true Blok2 marks sample 2's result as invalidated; position 6 is Wynik2.
    QTest::newRow("blocked result") << 1 << 6 << Row{{"Blok2", true}} << InvalidatedColour;
    // A block read as the text "True" counts like the boolean, here turning zn1 at position 3...
    // invalidated.
    QTest::newRow("block read as text") << 1 << 3 << Row{{"Blok1", "True"}} << InvalidatedColour;
    // Blok1 affects only sample 1, so Wynik2 at position 6 keeps its input colour.
    QTest::newRow("other sample's block") << 1 << 6 << Row{{"Blok1", true}} << InputColour;
    // A block leaves its sample's uncertainty in the uncertainty colour.
    QTest::newRow("block leaves the uncertainty") << 1 << 4 << Row{{"Blok1", true}} << UncertaintyColour;
    // An empty colour means the cell keeps the background its column defines.
    QTest::newRow("component keeps its own") << 1 << 0 << methods << "";
    QTest::newRow("RSD keeps its own") << 1 << 18 << none << "";
    QTest::newRow("block column keeps its own") << 1 << 19 << none << "";
    // On type 6 position 12 holds Nr, yet its colour follows whether Detekcja is given.
    QTest::newRow("6: Nr by Detekcja") << 6 << 12 << none << InputColour;
    QTest::newRow("6: Nr by Detekcja given") << 6 << 12 << methods << MethodGivenColour;
    QTest::newRow("6: Uwagi") << 6 << 16 << none << KeyColour;
    QTest::newRow("6: Sek") << 6 << 13 << none << KeyColour;
    QTest::newRow("6: RSD") << 6 << 17 << none << "";
    QTest::newRow("6: blocked result 3") << 6 << 9 << Row{{"Blok3", true}} << InvalidatedColour;
    // On type 11, positions 2 to 10 take colours by position rather than by field: input and
    // uncertainty alternate, position 8 keeps its own and position 10 takes the key colour.
    QTest::newRow("11: zn1") << 11 << 2 << none << InputColour;
    QTest::newRow("11: Wynik1") << 11 << 3 << none << UncertaintyColour;
    QTest::newRow("11: Niepewn1") << 11 << 4 << none << InputColour;
    QTest::newRow("11: zn2") << 11 << 5 << none << UncertaintyColour;
    QTest::newRow("11: Wynik2") << 11 << 6 << none << InputColour;
    QTest::newRow("11: Niepewn2") << 11 << 7 << none << UncertaintyColour;
    QTest::newRow("11: zn3 grey") << 11 << 8 << none << "";
    QTest::newRow("11: Wynik3") << 11 << 9 << none << InputColour;
    QTest::newRow("11: Niepewn3") << 11 << 10 << none << KeyColour;
    // A given method at position 11 still shows the method colour on type 11.
    QTest::newRow("11: extraction over rule 3") << 11 << 11 << methods << MethodGivenColour;
    QTest::newRow("11: blocked Wynik1") << 11 << 3 << Row{{"Blok1", true}} << InvalidatedColour;
}

void TestSheetRules::cellColours()
{
    QFETCH(int, nr);
    QFETCH(int, position);
    QFETCH(Row, row);
    QFETCH(QString, colour);
    // cellBackground gets the type, the grid position and a getter for the row's fields, read
    // case-insensitively.
    QCOMPARE(cellBackground(type(nr), position, [&](const QString& f) { return field(row, f); }), colour);
}

void TestSheetRules::sheetTest_data()
{
    QTest::addColumn<int>("nr");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("row");  // -1: passes
    QTest::addColumn<QString>("message");
    // The letters a to f in the row names group the checks. Their messages and the first failing
    // row are what the test reports.
    const Row empty;
    QTest::newRow("no rows") << 1 << Rows{} << -1 << "";
    // Empty rows pass even though no method is given: the method check needs a result first.
    QTest::newRow("rows without results, no methods") << 1 << Rows{empty, empty} << -1 << "";
    QTest::newRow("complete row") << 1 << Rows{filled()} << -1 << "";
    QTest::newRow("b: no uncertainty") << 1 << Rows{with(filled(), {{"Niepewn1", kNull}})} << 0
                                       << "Brak niepewności przy pierwszej próbce.";
    // An uncertainty of zero counts as missing, whether numeric or text such as "0.0000". Rows 401
    // and 402 show that 0.05 and even -0.1 are accepted.
    QTest::newRow("b: uncertainty 0") << 1 << Rows{filled(3.1, 0)} << 0 << "Brak niepewności przy pierwszej próbce.";
    QTest::newRow("b: uncertainty 0 as text") << 1 << Rows{with(filled(), {{"Niepewn1", "0.0000"}})} << 0
                                              << "Brak niepewności przy pierwszej próbce.";
    // A result of zero is allowed when its uncertainty is non-zero.
    QTest::newRow("result 0 with 0.05") << 1 << Rows{filled(0, 0.05)} << -1 << "";
    QTest::newRow("negative uncertainty") << 1 << Rows{filled(2, -0.1)} << -1 << "";
    QTest::newRow("b: third sample") << 2 << Rows{with(filled(), {{"Wynik3", 1.0}})} << 0
                                     << "Brak niepewności przy trzeciej próbce.";
    QTest::newRow("a: sign without result") << 1 << Rows{Row{{"zn1", "<"}}} << 0
                                            << "Brak wyniku przy wpisanym pierwszym znaku.";
    QTest::newRow("a: second sign") << 1 << Rows{with(filled(), {{"zn2", ">"}})} << 0
                                    << "Brak wyniku przy wpisanym drugim znaku.";
    QTest::newRow("a: third sign") << 1 << Rows{with(filled(), {{"zn3", "<"}})} << 0
                                   << "Brak wyniku przy wpisanym trzecim znaku.";
    // A "<" limit sign makes the missing uncertainty acceptable.
    QTest::newRow("limit needs no uncertainty") << 1 << Rows{with(filled(), {{"zn1", "<"}, {"Niepewn1", kNull}})}
                                                << -1 << "";
    // A single blank in zn1 is no sign, so the uncertainty is required again.
    QTest::newRow("a single blank is no sign") << 1 << Rows{with(filled(), {{"zn1", " "}, {"Niepewn1", kNull}})}
                                               << 0 << "Brak niepewności przy pierwszej próbce.";
    // Blanks fill zn2 and zn3 as they fill zn1: still no sign, as the
    // transfer takes them.
    QTest::newRow("two blanks are no sign") << 1 << Rows{with(filled(), {{"Wynik2", 4.0}, {"zn2", "  "}})} << 0
                                            << "Brak niepewności przy drugiej próbce.";
    QTest::newRow("three blanks are no sign") << 2 << Rows{with(filled(), {{"Wynik3", 4.0}, {"zn3", "   "}})} << 0
                                              << "Brak niepewności przy trzeciej próbce.";
    // A limit sign surrounded by blanks still counts as a sign.
    QTest::newRow("a limit between blanks is a sign")
        << 1 << Rows{with(filled(), {{"Wynik2", 4.0}, {"zn2", " <"}})} << -1 << "";
    QTest::newRow("c: uncertainty without result") << 1 << Rows{with(filled(), {{"Niepewn2", 0.3}})} << 0
                                                   << "Brak wyniku przy drugiej próbce.";
    QTest::newRow("c: only an uncertainty") << 1 << Rows{Row{{"Niepewn3", 0.3}}} << 0
                                            << "Brak wyniku przy trzeciej próbce.";
    // Signs and uncertainties are checked over the three samples before any
    // uncertainty without a result.
    QTest::newRow("b of sample 2 before c of sample 1")
        << 1 << Rows{Row{{"Niepewn1", 0.2}, {"Wynik2", 4.0}, {"Mineral_Ekstrakcja", "DL"}, {"Detekcja", "SF"}}} << 0
        << "Brak niepewności przy drugiej próbce.";
    // A null Detekcja fails type 1 with the plain method message.
    QTest::newRow("d: no detection") << 1 << Rows{with(filled(), {{"Detekcja", kNull}})} << 0
                                     << "Brak symbolu metody.";
    QTest::newRow("d: no extraction") << 3 << Rows{with(filled(), {{"Mineral_Ekstrakcja", ""}})} << 0
                                      << "Brak symbolu metody.";
    // On type 4 the message lists, in brackets, each sample that has a result but lacks a method.
    // Samples 1 and 3 have results here and no detection is given, giving "(1)(3)".
    QTest::newRow("d: type 4 names samples")
        << 4 << Rows{Row{{"Wynik1", 1.0}, {"Niepewn1", 0.1}, {"Wynik3", 2.0}, {"Niepewn3", 0.2},
                         {"Mineral_Ekstrakcja", "WK"}}}
        << 0 << "Brak symbolu metody: (1)(3)";
    QTest::newRow("d: type 4 sample 2 only")
        << 4 << Rows{Row{{"Wynik2", 1.0}, {"Niepewn2", 0.1}}} << 0 << "Brak symbolu metody: (2)";
    // Type 10 has no extraction list, so the "DL" that filled() provides passes. A null extraction
    // fails in the next row.
    QTest::newRow("d: type 10 with preset extraction") << 10 << Rows{filled()} << -1 << "";
    QTest::newRow("d: type 10 without") << 10 << Rows{with(filled(), {{"Mineral_Ekstrakcja", kNull}})} << 0
                                        << "Brak symbolu metody.";
    // Code "I" needs a description in Uwagi. Row 449 shows that any non-empty remark satisfies
    // both method columns.
    QTest::newRow("e: other extraction undescribed") << 1 << Rows{with(filled(), {{"Mineral_Ekstrakcja", "I"}})}
                                                     << 0 << "Brak Opisu metody - Inne.";
    QTest::newRow("f: other detection undescribed") << 5 << Rows{with(filled(), {{"Detekcja", "I"}})} << 0
                                                    << "Brak Opisu metody - Inne.";
    QTest::newRow("e: any remark will do")
        << 1 << Rows{with(filled(), {{"Mineral_Ekstrakcja", "I"}, {"Detekcja", "I"}, {"Uwagi", "Det./ICP"}})} << -1
        << "";
    // The "I" rule fails a row even when it has no results.
    QTest::newRow("other method without results") << 1 << Rows{Row{{"Mineral_Ekstrakcja", "I"}}} << 0
                                                  << "Brak Opisu metody - Inne.";
    // The test stops at the first failing row. Row 1 fails on "I", so the missing uncertainty in
    // row 2 is never reported.
    QTest::newRow("first failing row") << 8
                                       << Rows{filled(), with(filled(), {{"Detekcja", "I"}}),
                                               with(filled(), {{"Niepewn1", kNull}})}
                                       << 1 << "Brak Opisu metody - Inne.";
    // On type 6, "x" or "X" is not a sign that needs a result, while on type 1 an "x" does need
    // one, as row 465 shows.
    QTest::newRow("6: x without result") << 6 << Rows{Row{{"zn1", "x"}, {"zn2", "X"}, {"Wynik3", 9.0}, {"Niepewn3", 0.5}}}
                                         << -1 << "";
    QTest::newRow("6: x with result") << 6 << Rows{Row{{"zn1", "X"}, {"Wynik1", 9.0}}} << -1 << "";
    QTest::newRow("6: < without result") << 6 << Rows{Row{{"zn2", "<"}}} << 0
                                         << "Brak wyniku przy wpisanym drugim znaku.";
    QTest::newRow("6: no method rules") << 6 << Rows{Row{{"Wynik1", 9.0}, {"Niepewn1", 0.5}}} << -1 << "";
    QTest::newRow("6: rule b still") << 6 << Rows{Row{{"Wynik1", 9.0}}} << 0 << "Brak niepewności przy pierwszej próbce.";
    QTest::newRow("1: x is a sign") << 1 << Rows{Row{{"zn1", "x"}}} << 0 << "Brak wyniku przy wpisanym pierwszym znaku.";
    // Type 11 applies no method rules, so Detekcja "I" without a remark still passes.
    QTest::newRow("11: no method rules") << 11 << Rows{Row{{"Wynik2", 1.5}, {"Niepewn2", 0.1}, {"Detekcja", "I"}}}
                                         << -1 << "";
    QTest::newRow("11: rule c") << 11 << Rows{Row{{"Niepewn1", 0.1}}} << 0 << "Brak wyniku przy pierwszej próbce.";
}

void TestSheetRules::sheetTest()
{
    QFETCH(int, nr);
    QFETCH(Rows, rows);
    QFETCH(int, row);
    QFETCH(QString, message);
    const SheetTestResult r = runTest(nr, rows);
    // A passing run must also report row -1 and an empty message, since row and message are
    // compared in every case.
    QCOMPARE(r.passed, row < 0);
    QCOMPARE(r.row, row);
    QCOMPARE(r.message, message);
}

void TestSheetRules::unreachableMethods_data()
{
    // Each row gives a type, a template Lp, the codes preset for that Lp and the method columns
    // expected to be unreachable.
    QTest::addColumn<int>("nr");
    QTest::addColumn<int>("lp");
    QTest::addColumn<QString>("extraction");  // preset in the template
    QTest::addColumn<QString>("detection");
    QTest::addColumn<QStringList>("unreachable");
    const QStringList ext{"Mineral_Ekstrakcja"}, none;
    // Type 10 has no extraction buttons, so only a preset can fill Mineral_Ekstrakcja.
    QTest::newRow("waters: no extraction list") << 10 << 1 << "" << "" << ext;
    QTest::newRow("waters: extraction preset") << 10 << 1 << "O" << "" << none;
    // Type 2's extraction buttons do not act on Lp 9, so that row needs a preset; Lp 4 and 24 are
    // covered by the panel.
    QTest::newRow("organic soils: row 9 outside the panel's rows") << 2 << 9 << "" << "" << ext;
    QTest::newRow("organic soils: row 9 preset") << 2 << 9 << "WK" << "" << none;
    QTest::newRow("organic soils: row 4 by the panel") << 2 << 4 << "" << "" << none;
    QTest::newRow("organic soils: row 24 by the panel") << 2 << 24 << "" << "" << none;
    // Type 1's buttons act only on Lp 25, so Lp 24 needs a preset extraction even when detection
    // is preset.
    QTest::newRow("mineral soils: row 24 needs a preset") << 1 << 24 << "" << "P" << ext;
    QTest::newRow("mineral soils: row 25 by the panel") << 1 << 25 << "" << "" << none;
    QTest::newRow("plant material: row 1 needs a preset") << 4 << 1 << "" << "W" << ext;
    QTest::newRow("fertilisers: methods typed, no rules") << 6 << 1 << "" << "" << none;
    QTest::newRow("universal: no rules") << 11 << 1 << "" << "" << none;
}

// A template row that no sheet can ever complete: the generation warns of it.
void TestSheetRules::unreachableMethods()
{
    QFETCH(int, nr);
    QFETCH(int, lp);
    QFETCH(QString, extraction);
    QFETCH(QString, detection);
    QFETCH(QStringList, unreachable);
    // An empty code maps to kNull, the null string a template field holds when nothing is preset.
    auto preset = [](const QString& code) { return code.isEmpty() ? kNull : QVariant(code); };
    QCOMPARE(unreachableMethodColumns(type(nr), lp, preset(extraction), preset(detection)), unreachable);
    // Such a row with a result fails the sheet test whatever is typed into it.
    if (!unreachable.isEmpty()) {
        // Detection falls back to "SF" when it is not preset, so only the unreachable extraction
        // can make the row fail.
        Row row{{"Lp", lp}, {"Wynik1", 5.2}, {"Niepewn1", 0.4}, {"Mineral_Ekstrakcja", preset(extraction)},
                {"Detekcja", detection.isEmpty() ? QVariant("SF") : QVariant(detection)}};
        QVERIFY(!runTest(nr, Rows{row}).passed);
    }
}

void TestSheetRules::cellText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    const QVariant none;
    // Comma and point both work as the decimal separator, and surrounding blanks are trimmed.
    QTest::newRow("comma") << "Wynik1" << "12,5" << true << QVariant(12.5) << "";
    QTest::newRow("point") << "Wynik2" << "12.5" << true << QVariant(12.5) << "";
    QTest::newRow("blanks around") << "Wynik1" << "  7 " << true << QVariant(7.0) << "";
    QTest::newRow("negative") << "Niepewn1" << "-0,25" << true << QVariant(-0.25) << "";
    QTest::newRow("leading separator") << "Wynik3" << ",5" << true << QVariant(0.5) << "";
    // Empty text is accepted and yields a null value, which empties the cell.
    QTest::newRow("empty empties") << "Wynik1" << "" << true << none << "";
    // Results are rounded to three places, half away from zero: 2.0005 becomes 2.001 and -2.0005
    // becomes -2.001. Uncertainties keep four places, so 0.00015 becomes 0.0002.
    QTest::newRow("result to 3 places, half away from zero") << "Wynik1" << "2,0005" << true << QVariant(2.001) << "";
    QTest::newRow("negative half away from zero") << "Wynik1" << "-2,0005" << true << QVariant(-2.001) << "";
    QTest::newRow("below half") << "Wynik1" << "1,23449" << true << QVariant(1.234) << "";
    QTest::newRow("uncertainty to 4 places") << "Niepewn2" << "0,00015" << true << QVariant(0.0002) << "";
    QTest::newRow("largest result") << "Wynik1" << "9999999,999" << true << QVariant(9999999.999) << "";
    QTest::newRow("too large result")
        << "Wynik1" << "10000000" << false << none
        << "Liczba za duża: Wynik1 przyjmuje najwyżej 9999999,999.";
    // The limit applies after rounding: 9999999.9996 rounds to 10000000.000, above 9999999.999,
    // and is rejected.
    QTest::newRow("rounds up past the limit")
        << "Wynik2" << "9999999,9996" << false << none
        << "Liczba za duża: Wynik2 przyjmuje najwyżej 9999999,999.";
    // The limit applies to the magnitude, so -1000000 is too large for an uncertainty, whose limit
    // is 999999.9999.
    QTest::newRow("too large uncertainty")
        << "Niepewn3" << "-1000000" << false << none
        << "Liczba za duża: Niepewn3 przyjmuje najwyżej 999999,9999.";
    QTest::newRow("letters") << "Wynik1" << "abc" << false << none << "To nie jest liczba: Wynik1.";
    QTest::newRow("two separators") << "Wynik1" << "1,2.3" << false << none << "To nie jest liczba: Wynik1.";
    // A sign typed into the number is refused; signs belong in the zn columns.
    QTest::newRow("a sign typed into the number") << "Wynik1" << "<0,5" << false << none
                                                   << "To nie jest liczba: Wynik1.";
    QTest::newRow("exponent") << "Wynik1" << "1e5" << false << none << "To nie jest liczba: Wynik1.";
}

void TestSheetRules::cellText()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    QVERIFY(isNumberField(field));
    const CellInput in = parseCellText(field, text);
    QCOMPARE(in.accepted, accepted);
    QCOMPARE(in.message, message);
    // Only nullness is compared for an empty result. Values are compared as doubles, so 7 and 7.0
    // are equal.
    QCOMPARE(in.value.isNull(), value.isNull());
    if (!value.isNull())
        QCOMPARE(in.value.toDouble(), value.toDouble());
}

// Every value shows exactly three decimals with the locale's separator and no grouping. Text from
// a server is read as a number first: "3.1400" shows as "3,140".
void TestSheetRules::displayFormat_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("polish");
    QTest::addColumn<QString>("english");
    QTest::newRow("null") << QVariant() << "" << "";
    QTest::newRow("three places") << QVariant(12.5) << "12,500" << "12.500";
    // 0.0125 rounds half away from zero to 0.013.
    QTest::newRow("half away from zero") << QVariant(0.0125) << "0,013" << "0.013";
    QTest::newRow("no grouping") << QVariant(1234567.0) << "1234567,000" << "1234567.000";
    QTest::newRow("numeric text of a server") << QVariant("3.1400") << "3,140" << "3.140";
}

void TestSheetRules::displayFormat()
{
    QFETCH(QVariant, value);
    QFETCH(QString, polish);
    QFETCH(QString, english);
    QCOMPARE(displayNumber(value, QLocale(QLocale::Polish)), polish);
    // QLocale::c() gives the point separator and, like the Polish locale here, no group
    // separators.
    QCOMPARE(displayNumber(value, QLocale::c()), english);
}

// The main function runs the tests under QCoreApplication with no GUI. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSheetRules)
#include "tst_sheet_rules.moc"
