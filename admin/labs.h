#pragma once

#include "store/dataset.h"
#include "store/session.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <memory>

namespace admin {

// Order of the laboratory list: the radios "Nr" (at start) and "Kod lab.".
enum class LabSort { ByNr, ByCode };

// Shown by both "Edycja" buttons of the laboratories page and again by
// "Dodaj operatora".
inline constexpr const char* EditWarning =
    "Uwaga! Przy zmianie kodu laboratorium najpierw zmieniamy kod na liscie operatorów.";
inline constexpr const char* BlockedLegend = "Status b - blokada";
inline constexpr const char* BlockedStatus = "b";

// The laboratory list of the year: TQ_Laboratoria of the session's year
// without the reserved pair of the other assessment. Returns the SQL and
// appends its bound values to `params`.
QString laboratoryListSql(const store::Session& s, LabSort sort, QVariantList& params);
// The same list for another year (the new year's "Lista nowa"), with the
// reserved pair of the session's assessment.
QString laboratoryListSql(const store::Session& s, const QString& year, LabSort sort, QVariantList& params);

struct Laboratory {
    QString code;
    QString name;
};
// The rows of the laboratory list, in its order (reserved codes included:
// callers that want laboratories only apply store::isReservedCode).
QVector<Laboratory> laboratoriesOfYear(store::Session& s, LabSort sort = LabSort::ByNr);
// The order last chosen on the laboratories page of this session ("Nr" while
// no page shows the list): tables listing laboratories follow it.
LabSort chosenLabSort(store::Session& s);

// The laboratory list of the year as one shared data set. The laboratories
// page and the rounds page show the same object, so its current row is the
// current laboratory of both. Obtain it with shared(session): every page of
// one session gets the same instance; it lives while some page holds it.
class LaboratoryList : public QObject {
    Q_OBJECT
public:
    explicit LaboratoryList(store::Session& s, QObject* parent = nullptr);
    static std::shared_ptr<LaboratoryList> shared(store::Session& s);

    store::DataSet& model() { return m_model; }
    store::Session& session() { return m_session; }
    LabSort sort() const { return m_sort; }
    void setSort(LabSort sort) { m_sort = sort; }

    // "Lista": rebuilds the list for the session's year and assessment.
    // Throws store::DbError.
    void reload();
    // "Lista nowa": the list of `year` in place of the session's year, until
    // the next reload(). Throws store::DbError.
    void reloadForYear(const QString& year);
    QString currentCode() const;
    QString currentName() const;

signals:
    void reloaded();

private:
    store::Session& m_session;
    store::DataSet m_model;
    LabSort m_sort = LabSort::ByNr;
};

// Operators list. The three orders of the selector "Sort.:".
QStringList operatorSortOrders();
// Read-only list: the operators of `labCode`, or of every laboratory when
// `all` ("wszyscy"); `sortOrder` must be one of operatorSortOrders() (the
// first is used otherwise). Empty when labCode is empty: the list stays closed.
QString operatorsListSql(const QString& labCode, bool all, const QString& sortOrder, QVariantList& params);
// Edit list of one laboratory, with the passwords.
QString operatorsEditSql(const QString& labCode, QVariantList& params);

enum class AddOperatorOutcome { Cancelled, Refused, Failed, Added };
// "Dodaj operatora" for the laboratory `labCode`: the four questions, the
// warning of the edit list, then the new operator row. A row the database
// refuses (a login, name or password already used, a value too long) is
// shown with the server's text and not stored.
AddOperatorOutcome addOperator(store::Session& s, const QString& labCode);

// The operators' edit list keeps no password readable: a password typed
// into Haslo is kept as a hash and Haslo gets a placeholder; a renamed
// operator code takes its hash along; a removed operator's hash goes with
// the row. guardOperatorsList installs the list's write and remove guards
// below and hides Haslo.
void guardOperatorsList(store::Session& s, store::DataSet& list);
void writeOperatorRow(store::Session& s, store::DataSet& list, const std::function<void()>& write);
void removeOperatorRow(store::Session& s, store::DataSet& list, const std::function<void()>& remove);
// What the edit list shows in Haslo: never the stored value.
QVariant shownPassword(const QVariant& haslo);

// Status "b" blocks an operator: the login refuses him.
bool isBlockedStatus(const QVariant& status);
// True when the operator with this login exists and is blocked.
bool operatorBlocked(store::Database& db, const QString& login);

}  // namespace admin
