#pragma once

#include "sheets/sheettypes.h"
#include "store/session.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <vector>

namespace store {
class DataSet;
}

namespace sheets {

// The switch "Arkusze"/"Szablony": result sheets or their templates.
enum class SheetSource { Sheets, Templates };
QString sourceTable(SheetSource source);    // TQ_Arkusze, TQ_Szablony
QString sourceCaption(SheetSource source);  // "Arkusze", "Szablony"

// One section: the rows of one sheet type and Sek, ordered by Lp.
struct Section {
    int nr = 0;
    int sek = 1;
    bool shown() const { return sek == 1; }  // the others are loaded and cleared with the sheet, never shown
    bool operator==(const Section&) const = default;
};
// The fourteen sections the page keeps open: (1,1), (1,2), (1,3), (2,1),
// (2,2), (3,1) ... (11,1), from the sheet-type table.
std::vector<Section> sections();
// Section 1 and the hidden sections of one sheet type.
std::vector<Section> sectionsOf(const SheetType& type);

// What the page shows: the year and laboratory selectors of the main
// window, the round-number selector and the switch.
struct SheetSelection {
    SheetSource source = SheetSource::Sheets;
    QString year;
    QString labCode;
    QString roundNumber;  // "1".."5", or empty
};

// Classes 0 to 2 work on every laboratory's sheets and on the templates;
// a laboratory's operator (class 3 or 4, or nobody logged in) only on the
// own laboratory's sheets.
bool seesAllLaboratories(const store::LoginState& login);
inline constexpr const char* TemplatesRefused = "Szablony arkuszy są dostępne tylko dla organizatora badań.";

// The selection a login may read and write: for a laboratory the code is
// always the own laboratory's, whatever was asked, and templates are
// refused (refusal holds the message; the page shows it).
struct ConfinedSelection {
    SheetSelection selection;
    QString refusal;
};
ConfinedSelection confine(const store::LoginState& login, const SheetSelection& requested);

// The query of one section, ready for store::DataSet::open(table, sql,
// params): sheet mode by year, laboratory and round ("%year.number"),
// template mode by round number only ("%number"), ordered Nr, Sek, Lp (and
// Id, so that two sheets generated twice keep one order). Every value is
// bound; the pattern's wildcards are escaped. When refusal is set there is
// nothing to open: show the refusal and leave the section empty.
struct SectionQuery {
    QString table;
    QString sql;
    QVariantList params;
    QString refusal;
    bool refused() const { return !refusal.isEmpty(); }
};
SectionQuery sectionQuery(const store::LoginState& login, const SheetSelection& requested, Section section);

// The WHERE condition (without "WHERE") selecting the rows of the given
// sections of an already confined selection, its values appended to params.
QString sectionsCondition(const SheetSelection& confined, int nr, const QList<int>& sek, QVariantList& params);

// One stored row of a section, every field under its name in lower case.
using StoredRow = QHash<QString, QVariant>;
// The section-1 rows of sheet type `nr` of an already confined selection, as
// the page's data set holds them: by the selection's year pattern, in the
// order Nr, Sek, Lp, Id. Only `columns` when given, else every column;
// `lock` reads them for update. Throws store::DbError.
QVector<StoredRow> readSection1(store::Database& db, const SheetSelection& confined, int nr,
                                const QStringList& columns = {}, bool lock = false);

// ---- Deadline ---------------------------------------------------------------

// Today for the deadline check: the server's local calendar date. Tests
// pass a fixed date instead.
using ServerToday = std::function<QDate(store::Database&)>;
QDate serverToday(store::Database& db);

struct Deadline {
    QString text;       // the round's deadline as yyyy-mm-dd for the side panel; empty when there is none
    bool open = false;  // "Rejestracja" and the active page's approval box enabled
};
// The deadline check of the active sheet page: the round `runda` (Runda of
// the page's current row, empty when the page has no rows) of `year`. The
// deadline day is still open; no round or no deadline means closed.
// Throws store::DbError.
Deadline checkDeadline(store::Database& db, const QString& runda, const QString& year,
                       const ServerToday& today = serverToday);

// ---- Approval state -----------------------------------------------------------

inline constexpr const char* ApprovedFlag = "True";
inline constexpr const char* WithdrawnFlag = "False";

// Whether the sheet shown by a section-1 data set is approved: Zatwierdzil2
// of its first row is "True". Decides the state of "Wyczyść", the approval
// box and the grid's editability.
bool isApproved(const store::DataSet& section1);
// The same read from the database for a confined selection and sheet type.
// Throws store::DbError.
bool isApproved(store::Database& db, const SheetSelection& confined, int nr);

}  // namespace sheets
