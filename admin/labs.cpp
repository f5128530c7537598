/*
 * Builds the laboratory and operator lists of the administration pages and stores operator rows.
 * The laboratory list SQL filters TQ_Laboratoria by year, drops the codes
 * store::laboratoryListExclusions gives for the assessment, and is ordered by the chosen sort.
 * LaboratoryList holds that list in one data set, shared per session through a registry of weak
 * pointers that chosenLabSort also reads. Adding, writing and removing an operator each run the
 * row change and the store password-hash call inside one transaction. guardOperatorsList routes a
 * data set's own writes and removals through the write and remove functions and blanks Haslo in
 * its display.
 */
#include "admin/labs.h"

#include "store/credentials.h"
#include "store/sharedops.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <map>

namespace admin {

// Passes the session's own year on, so both overloads share one filter and order.
QString laboratoryListSql(const store::Session& s, LabSort sort, QVariantList& params)
{
    return laboratoryListSql(s, s.year, sort, params);
}

QString laboratoryListSql(const store::Session& s, const QString& year, LabSort sort, QVariantList& params)
{
    // The year is appended before excludeCodes adds its values, matching the order of the
    // placeholders in the text; a year that is not a number binds as 0.
    params << year.toInt();
    QString sql = "SELECT * FROM TQ_Laboratoria WHERE Rok = ?";
    sql += store::excludeCodes("Kod_lab", store::laboratoryListExclusions(s.assessment), params);
    // Any sort other than ByCode orders by Nr.
    sql += sort == LabSort::ByCode ? " ORDER BY Kod_lab" : " ORDER BY Nr";
    return sql;
}

QVector<Laboratory> laboratoriesOfYear(store::Session& s, LabSort sort)
{
    QVariantList params;
    const QString sql = laboratoryListSql(s, sort, params);
    QSqlQuery q = s.db.query(sql, params);
    // Column positions are looked up once; a missing column gives -1, and value(-1) reads as an
    // invalid QVariant, so that field becomes empty text.
    const int code = q.record().indexOf("Kod_lab");
    const int name = q.record().indexOf("Laboratorium");
    QVector<Laboratory> labs;
    while (q.next())
        labs.push_back({q.value(code).toString(), q.value(name).toString()});
    return labs;
}

// The data set is only tied to the session's database here; nothing is read until reload or
// reloadForYear.
LaboratoryList::LaboratoryList(store::Session& s, QObject* parent) : QObject(parent), m_session(s), m_model(s.db)
{
}

namespace {

// Weak references: a new session at the address of a finished one gets a
// new list once the pages of the old one are gone.
std::map<store::Session*, std::weak_ptr<LaboratoryList>>& sharedLists()
{
    // A function-local static, built on first use; an expired entry is overwritten by the next
    // shared call for that address, and nothing in this file erases entries.
    static std::map<store::Session*, std::weak_ptr<LaboratoryList>> lists;
    return lists;
}

}  // namespace

std::shared_ptr<LaboratoryList> LaboratoryList::shared(store::Session& s)
{
    auto& lists = sharedLists();
    // For an unseen session, operator[] inserts an empty weak_ptr whose lock is null, so a new
    // list is made below.
    if (auto existing = lists[&s].lock())
        return existing;
    // Made without a Qt parent: the shared_ptrs held by the pages own it.
    auto list = std::make_shared<LaboratoryList>(s);
    lists[&s] = list;
    return list;
}

LabSort chosenLabSort(store::Session& s)
{
    const auto& lists = sharedLists();
    // find rather than operator[], so reading the order never adds an entry; no entry or an
    // expired list both give ByNr.
    const auto it = lists.find(&s);
    if (it == lists.end())
        return LabSort::ByNr;
    const auto list = it->second.lock();
    return list ? list->sort() : LabSort::ByNr;
}

// Uses m_sort as it is now, so setSort only shows after the next reload; reloaded is emitted only
// when open returns without throwing.
void LaboratoryList::reload()
{
    QVariantList params;
    const QString sql = laboratoryListSql(m_session, m_sort, params);
    m_model.open("TQ_Laboratoria", sql, params);
    emit reloaded();
}

void LaboratoryList::reloadForYear(const QString& year)
{
    QVariantList params;
    const QString sql = laboratoryListSql(m_session, year, m_sort, params);
    // The session's year is not changed, so a later reload() goes back to it.
    m_model.open("TQ_Laboratoria", sql, params);
    emit reloaded();
}

QString LaboratoryList::currentCode() const
{
    // Reads the data set's current row, the one both pages share.
    return m_model.value("Kod_lab").toString();
}

QString LaboratoryList::currentName() const
{
    return m_model.value("Laboratorium").toString();
}

QStringList operatorSortOrders()
{
    return {"Kod_operatora", "Operator", "Kod_lab,Operator"};
}

QString operatorsListSql(const QString& labCode, bool all, const QString& sortOrder, QVariantList& params)
{
    // An empty code gives empty SQL before anything is bound, even when all is set.
    if (labCode.isEmpty())
        return {};
    // The order is chosen from a fixed list, never taken as typed.
    const QStringList orders = operatorSortOrders();
    // Only an exact match is kept: "Operator" stays, "operator DESC" becomes "Kod_operatora".
    const QString order = orders.contains(sortOrder) ? sortOrder : orders.first();
    QString sql = "SELECT Kod_lab, Operator, Kod_operatora, Klasa_up, Status FROM TQ_Personel";
    // With all, nothing is bound and labCode only decides whether the list opens.
    if (!all) {
        sql += " WHERE Kod_lab = ?";
        params << labCode;
    }
    return sql + " ORDER BY " + order;
}

QString operatorsEditSql(const QString& labCode, QVariantList& params)
{
    // Unlike operatorsListSql, an empty code is bound as it is.
    params << labCode;
    return "SELECT Operator, Kod_lab, Klasa_up, Kod_operatora, Haslo, Status, Haslo_old FROM TQ_Personel "
           "WHERE Kod_lab = ? ORDER BY Operator";
}

AddOperatorOutcome addOperator(store::Session& s, const QString& labCode)
{
    store::Dialogs& d = s.dialogs;
    // Each step stops the whole add: no answer or an empty name or login gives Cancelled; a short
    // password or a class outside 1-4 gives a message and Refused.
    const auto name = d.askText(QStringLiteral("Podaj imie i nazwisko operatora"), {}, {});
    if (!name || name->isEmpty())
        return AddOperatorOutcome::Cancelled;
    const auto login = d.askText(QStringLiteral("Podaj login"), {}, {});
    if (!login || login->isEmpty())
        return AddOperatorOutcome::Cancelled;
    const auto password = d.askText(QStringLiteral("Podaj hasło, min. 8 znaków."), {}, {}, true);
    if (!password || password->size() < 8) {
        d.message(QStringLiteral("Hasło za krótkie. Min. 8 znaków."));
        return AddOperatorOutcome::Refused;
    }
    const auto permission = d.askText(QStringLiteral("Podaj klasę uprawnień 1-4."), {}, {});
    // Matched as exact text, so " 1" or "5" is refused.
    static const QStringList classes{"1", "2", "3", "4"};
    if (!permission || !classes.contains(*permission)) {
        d.message(QStringLiteral("Błędne dane."));
        return AddOperatorOutcome::Refused;
    }
    // The edit list of the laboratory is opened before the row is added.
    d.message(QString::fromUtf8(EditWarning));

    // Haslo_old keeps the first login only; the password is kept as a hash.
    const QVariant lab = labCode.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(labCode);
    // guarded shows the server's text for a thrown error and returns false; a throw inside leaves
    // commit unreached.
    const bool ok = store::guarded(d, store::OnError::ServerText, [&] {
        // The length is checked before the transaction opens, so an overlong password never
        // reaches the insert.
        if (password->size() > store::MaxPasswordLength)
            throw store::DbError(QStringLiteral("Hasło może mieć najwyżej %1 znaków.").arg(store::MaxPasswordLength),
                                 store::DbErrorKind::TooLong, QStringLiteral("Haslo"));
        store::Transaction tx(s.db);
        // The row is inserted with the placeholder in Haslo and the login in Haslo_old; the hash
        // is stored right after, in the same transaction.
        s.db.execute("INSERT INTO TQ_Personel (Kod_lab, Operator, Kod_operatora, Haslo, Haslo_old, Klasa_up) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     {lab, *name, *login, store::passwordPlaceholder(), *login, permission->toInt()});
        store::setOperatorPassword(s.db, *login, *password);
        tx.commit();
    });
    return ok ? AddOperatorOutcome::Added : AddOperatorOutcome::Failed;
}

void writeOperatorRow(store::Session& s, store::DataSet& list, const std::function<void()>& write)
{
    const bool inserted = list.state() == store::DataSet::State::Insert;
    const QVariant typed = list.value("Haslo");
    const QVariant read = list.originalValue("Haslo");
    // A new password needs a Haslo column, a non-null value that is not the placeholder, and
    // either a new row or text that differs from what was read; editing only Status leaves typed
    // equal to read, so the hash is not touched.
    const bool newPassword = list.fieldIndex("Haslo") >= 0 && !typed.isNull() && !store::isPasswordPlaceholder(typed)
                             && (inserted || typed.toString() != read.toString());
    const QString oldCode = list.originalValue("Kod_operatora").toString();
    const QString newCode = list.value("Kod_operatora").toString();
    if (newPassword)
        list.replaceValueToWrite("Haslo", store::passwordPlaceholder());
    try {
        store::Transaction tx(s.db);
        write();
        if (!inserted && list.fieldIndex("Kod_operatora") >= 0)
            store::renameOperatorPassword(s.db, oldCode, newCode);
        if (newPassword)
            store::setOperatorPassword(s.db, newCode, typed.toString());
        tx.commit();
    } catch (...) {
        // The row keeps what the user typed.
        if (newPassword)
            list.replaceValueToWrite("Haslo", typed);
        throw;
    }
}

void removeOperatorRow(store::Session& s, store::DataSet& list, const std::function<void()>& remove)
{
    // Read before remove runs, while the removed row's original values are still there.
    const QString code = list.originalValue("Kod_operatora").toString();
    store::Transaction tx(s.db);
    remove();
    // A row with no code removes no hash.
    if (!code.isEmpty())
        store::removeOperatorPassword(s.db, code);
    tx.commit();
}

void guardOperatorsList(store::Session& s, store::DataSet& list)
{
    store::DataSet* l = &list;
    // The guards keep the session by reference and the list by pointer, so both must outlive them.
    list.setWriteGuard([&s, l](const std::function<void()>& write) { writeOperatorRow(s, *l, write); });
    list.setRemoveGuard([&s, l](const std::function<void()>& remove) { removeOperatorRow(s, *l, remove); });
    // Only the display and edit roles of a column named Haslo, in any case, are replaced; every
    // other cell and role gets an empty QVariant.
    list.setRoleHook([](const store::DataSet& d, int row, int column, int role) -> QVariant {
        if ((role == Qt::DisplayRole || role == Qt::EditRole)
            && d.fieldNames().value(column).compare("Haslo", Qt::CaseInsensitive) == 0)
            return shownPassword(d.value(row, "Haslo"));
        return {};
    });
}

// The argument is ignored: every stored value shows as empty text.
QVariant shownPassword(const QVariant&)
{
    // Neither a kept password's placeholder nor one an older workstation
    // left readable is shown.
    return QString();
}

bool isBlockedStatus(const QVariant& status)
{
    // The database compares text without regard to case; so does this.
    return status.toString().compare(QLatin1String(BlockedStatus), Qt::CaseInsensitive) == 0;
}

bool operatorBlocked(store::Database& db, const QString& login)
{
    QSqlQuery q = db.query("SELECT Status FROM TQ_Personel WHERE Kod_operatora = ?", {login});
    // An unknown login has no row, so next() is false and the operator counts as not blocked; with
    // several rows only the first is checked.
    return q.next() && isBlockedStatus(q.value(0));
}

}  // namespace admin
