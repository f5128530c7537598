/*
 * Keeps one table's query result in memory as rows of current and as-read values, serves it to Qt
 * views, and writes edits back one row at a time. open stores the table, SQL and parameters, and
 * load runs them. load matches each result column against the declared schema, or the live table
 * when the schema has no entry, to learn which fields can be written, their type, scale and key.
 * Rows move between Browse, Edit and Insert: setValue or setData enter Edit, append enters Insert,
 * and post or a move of the current row writes the change, inside the owner's guard when one is
 * set. Updates and deletes find their row by key, or by the as-read values when there is no key,
 * and zero affected rows becomes a Conflict error.
 */
#include "store/dataset.h"

#include "store/datetext.h"
#include "store/dberrors.h"
#include "store/schema.h"
#include "store/sharedops.h"

#include <QSqlField>
#include <QSqlRecord>

namespace store {

namespace {

// A typed NULL (as some drivers read one) equals its type's default value
// for QVariant; for what is stored the two differ.
bool sameStored(const QVariant& a, const QVariant& b)
{
    // Two NULLs are equal, a NULL and a non-NULL differ, and only two non-NULLs are compared by
    // value; so a NULL int that reads as 0 is not the same as a stored 0.
    return a.isNull() == b.isNull() && (a.isNull() || a == b);
}

}  // namespace

QString yesNoText(bool value)
{
    return value ? QStringLiteral("Tak") : QStringLiteral("Nie");
}

DataSet::DataSet(Database& db, QObject* parent) : QAbstractTableModel(parent), m_db(db) {}

void DataSet::open(const QString& table, const QString& sql, const QVariantList& params)
{
    // The table, SQL and parameters are kept so that refresh can run the same statement again.
    m_table = table;
    m_sql = sql;
    m_params = params;
    m_current = -1;
    load();
}

void DataSet::refresh()
{
    // Nothing was ever opened, so there is no SQL to repeat.
    if (m_sql.isEmpty())
        return;
    const int keep = m_current;
    load();
    // The old index is clamped to the new row count. With current row 9 and a reload giving 4
    // rows, row 3 becomes current. With no rows, load's -1 stands.
    if (!m_rows.isEmpty())
        m_current = qBound(0, keep, int(m_rows.size()) - 1);
    emit currentChanged(m_current);
}

void DataSet::load()
{
    // The query runs before the reset begins, so the old rows stay in place until a new result is
    // in hand.
    QSqlQuery q = m_db.query(m_sql, m_params);
    beginResetModel();
    // The previous result's open statement is dropped, so none of its rows can be read into the
    // new field layout.
    m_pending.reset();
    m_rows.clear();
    m_fields.clear();
    m_writable.clear();
    m_types.clear();
    m_scales.clear();
    m_columns.clear();
    m_choices.clear();
    m_idField = -1;
    const QSqlRecord rec = q.record();
    const Table* schema = findTable(m_table);
    // Without a schema entry, the table's own column names come from an empty result, because
    // WHERE 1 = 0 gives the record but no rows. A field is then writable exactly when the table
    // has a column of that name.
    QSqlRecord tableRec;
    if (!schema)
        tableRec = m_db.query(QString("SELECT * FROM %1 WHERE 1 = 0").arg(m_table)).record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        const Column* col = schema ? schema->column(name) : nullptr;
        // The declared spelling replaces the driver's, so later SQL and header titles use the
        // schema's name.
        QString canonical = col ? col->name : name;
        m_fields << canonical;
        m_writable << (col != nullptr || (!schema && tableRec.contains(name)));
        m_types << (col ? int(col->type) : -1);
        m_scales << (col ? col->scale : 0);
        m_columns << col;
        // Choices set before opening are kept by lower-case name and attached here to the field's
        // new column index.
        if (m_choiceNames.contains(canonical.toLower()))
            m_choices.insert(i, m_choiceNames.value(canonical.toLower()));
        // A primary-key column becomes the row identity used by whereRow and by post's numbering
        // of new rows.
        if (col && col->primaryKey)
            m_idField = i;
    }
    // The first next() puts the statement on row one, because readPending expects it on an unread
    // row. Batches are read only when a batch size is set and the set is read-only; otherwise
    // every row is read now.
    if (q.next()) {
        m_pending = q;
        readPending(m_batch > 0 && m_readOnly ? m_batch : -1);
    }
    // A non-empty result starts on its first row.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_state = State::Browse;
    endResetModel();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
}

void DataSet::readPending(int limit)
{
    if (!m_pending)
        return;
    const int columns = int(m_fields.size());
    // A negative limit reads until the statement runs out.
    for (int n = 0; limit < 0 || n < limit; ++n) {
        Row r;
        r.values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            r.values << m_pending->value(i);
        // original keeps the as-read values: post compares against them and whereRow matches the
        // row by them.
        r.original = r.values;
        m_rows << r;
        if (!m_pending->next()) {
            // Read to the end: the statement lets go of what it holds.
            m_pending.reset();
            return;
        }
    }
}

bool DataSet::canFetchMore(const QModelIndex& parent) const
{
    // Only the top level has rows, and more can come exactly while a statement is still held.
    return !parent.isValid() && m_pending.has_value();
}

void DataSet::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_pending)
        return;
    // Rows read ahead of the view's notice would be rows it never heard of.
    QVector<Row> before;
    // The rows already shown are set aside, so readPending appends into an empty vector. The new
    // rows are then swapped out and the old list put back, so the view sees the model unchanged
    // until beginInsertRows.
    before.swap(m_rows);
    // Without a batch size, the rest is read in one go.
    readPending(m_batch > 0 ? m_batch : -1);
    QVector<Row> added;
    added.swap(m_rows);
    m_rows.swap(before);
    if (added.isEmpty())
        return;
    // With 200 rows shown and a batch of 100, the view is told of rows 200 to 299.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size()) - 1);
    m_rows += added;
    endInsertRows();
}

void DataSet::fetchAll()
{
    // Each fetchMore reads at least one row or drops the statement, so the loop ends when the
    // result is read to its end.
    while (m_pending)
        fetchMore();
}

void DataSet::close()
{
    // Unlike load, this keeps field names, types and settings; only the rows, the open statement
    // and the current row go.
    beginResetModel();
    m_pending.reset();
    m_rows.clear();
    m_current = -1;
    endResetModel();
    setState(State::Closed);
}

void DataSet::setState(State s)
{
    // Emits only on a real change of state.
    if (s == m_state)
        return;
    m_state = s;
    emit stateChanged(s);
}

void DataSet::setCurrent(int row)
{
    // While append or removeRowAt changes the rows, the view's own selection moves are ignored
    // here.
    if (row == m_current || m_restructuring)
        return;
    // An open edit is written before leaving the row. If post throws, m_current is not changed.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    // An index out of range leaves no current row rather than being clamped.
    m_current = (row >= 0 && row < m_rows.size()) ? row : -1;
    emit currentChanged(m_current);
}

int DataSet::fieldIndex(const QString& name) const
{
    // A linear scan ignoring letter case; of two fields differing only in case, the first wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DataSet::value(const QString& field) const
{
    return value(m_current, field);
}

QVariant DataSet::value(int row, const QString& field) const
{
    const int f = fieldIndex(field);
    if (row < 0 || row >= m_rows.size() || f < 0)
        return {};
    return m_rows[row].values[f];
}

QVariant DataSet::normalised(int column, const QVariant& v) const
{
    // NULL and an empty QString both become an invalid QVariant, so a cleared text field is
    // written as NULL.
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
        return QVariant();  // an empty text is stored as NULL
    // Decimal fields are passed through roundDecimal with the column's scale. A value that does
    // not convert to a number is kept as it is, for post's checkValue to refuse.
    if (m_types.value(column, -1) == int(ColumnType::Decimal)) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(roundDecimal(d, m_scales[column])) : v;
    }
    return v;
}

void DataSet::setValue(const QString& field, const QVariant& v)
{
    const int f = fieldIndex(field);
    // Without a current row or a matching field, the call does nothing.
    if (f < 0 || m_current < 0)
        return;
    // The first change to a browsed row enters Edit, which also reads every remaining batch.
    if (m_state == State::Browse)
        edit();
    m_rows[m_current].values[f] = normalised(f, v);
    emit dataChanged(index(m_current, f), index(m_current, f));
}

void DataSet::edit()
{
    // In Insert state, edit reads the rest of the rows but leaves the state as Insert.
    if (m_current < 0 || m_state == State::Closed)
        return;
    fetchAll();
    if (m_state == State::Browse)
        setState(State::Edit);
}

void DataSet::append()
{
    if (m_state == State::Closed)
        return;
    fetchAll();
    // A pending edit is posted first; if that throws, nothing is appended.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    Row r;
    // Every field starts as an invalid QVariant, which post treats as NULL. inserted makes post
    // write an INSERT rather than an UPDATE.
    r.values.resize(m_fields.size());
    r.original = r.values;
    r.inserted = true;
    // The view moves its selection while it is told of the new row; the flag keeps those moves
    // from posting or changing the current row.
    m_restructuring = true;
    beginInsertRows({}, m_rows.size(), m_rows.size());
    m_rows << r;
    endInsertRows();
    m_restructuring = false;
    // The new last row becomes current, and its state and currentChanged are signalled only after
    // the view knows the row.
    m_current = m_rows.size() - 1;
    setState(State::Insert);
    emit currentChanged(m_current);
}

void DataSet::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // post works only on the current row.
    Row& r = m_rows[m_current];
    // The grid says what it refuses before the database has to.
    for (int i = 0; i < m_fields.size(); ++i) {
        // Computed fields, fields without a declaration, and unchanged values of an existing row
        // are not checked.
        if (!m_writable[i] || !m_columns[i] || (!r.inserted && sameStored(r.values[i], r.original[i])))
            continue;
        if (r.values[i].isNull() && m_columns[i]->primaryKey && r.inserted)
            continue;  // a key left empty takes the next identifier below
        // A refusal from checkValue stops the post before any SQL runs, as a DbError carrying its
        // kind and the declared column name.
        const CheckedValue checked = checkValue(*m_columns[i], r.values[i]);
        if (!checked.error.isEmpty() && !(r.inserted && r.values[i].isNull() && !m_columns[i]->notNull))
            throw DbError(checked.error, checked.kind, m_columns[i]->name);
    }
    // write builds and runs one statement. When a write guard is set, write is handed to it, so
    // the guard decides when, and inside which transaction, it runs.
    auto write = [&] {
        QVariantList params;
        if (r.inserted) {
            QStringList cols, marks;
            for (int i = 0; i < m_fields.size(); ++i) {
                // NULL fields are left out of the INSERT, so those columns get whatever the table
                // gives an omitted column.
                if (!m_writable[i] || r.values[i].isNull())
                    continue;
                cols << m_fields[i];
                marks << "?";
                params << r.values[i];
            }
            if (cols.isEmpty())
                throw DbError(QStringLiteral("Pusty wiersz nie może być zapisany."));
            // A row appended without its Id is numbered as every writer numbers
            // rows: the largest Id plus one, taken in the insert's transaction.
            const bool numbered = m_idField >= 0 && m_writable[m_idField] && r.values[m_idField].isNull();
            // The transaction spans both nextId and the INSERT. commit is reached only when
            // execute returns normally.
            Transaction tx(m_db);
            QVariant id;
            if (numbered) {
                id = nextId(m_db, m_table);
                cols << m_fields[m_idField];
                marks << "?";
                params << id;
            }
            m_db.execute(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, cols.join(", "), marks.join(", ")),
                         params);
            tx.commit();
            // The generated Id is copied into the row, so later updates and deletes can find the
            // row by key.
            if (numbered) {
                r.values[m_idField] = id;
                emit dataChanged(index(m_current, m_idField), index(m_current, m_idField));
            }
            return;
        }
        // Only changed writable fields go into SET. A row where one field changed gives one "field
        // = ?" and one parameter, ahead of the WHERE parameters.
        QStringList sets;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (!m_writable[i] || sameStored(r.values[i], r.original[i]))
                continue;
            sets << m_fields[i] + " = ?";
            params << r.values[i];
        }
        // Nothing writable changed, so no statement is run.
        if (sets.isEmpty())
            return;
        QStringList where;
        whereRow(r, where, params);
        // The WHERE matches the as-read values. Zero affected rows means another connection
        // changed or removed the row, and this is reported as a Conflict.
        const int n = m_db.execute(m_db.dialect().updateOne(m_table, sets.join(", "), where.join(" AND ")), params);
        if (n == 0)
            throw DbError(QStringLiteral("Wiersz został zmieniony lub usunięty na innym stanowisku. Odśwież listę."),
                          DbErrorKind::Conflict);
    };
    // A new row is always written. An existing row is written only when a writable field differs
    // from how it was read, so a post after undoing every change writes nothing and skips the
    // guard.
    bool changed = r.inserted;
    for (int i = 0; i < m_fields.size() && !changed; ++i)
        changed = m_writable[i] && !sameStored(r.values[i], r.original[i]);
    if (changed && m_guard)
        m_guard(write);
    else if (changed)
        write();
    // These lines run only when write did not throw. A refused post leaves the values, original
    // and state as they were, so the user can correct the row or cancel.
    r.original = r.values;
    r.inserted = false;
    setState(State::Browse);
}

void DataSet::whereRow(const Row& r, QStringList& where, QVariantList& params) const
{
    // The key when the table has one (never NULL: a plain equality the
    // key's index answers), otherwise every value as it was read.
    if (m_idField >= 0 && !r.original[m_idField].isNull()) {
        where << m_fields[m_idField] + " = ?";
        params << r.original[m_idField];
        return;
    }
    // When there is a key field whose read value is NULL, only that field is matched here. Without
    // a key field, every writable field is matched through the dialect's sameValue condition.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_writable[i] || (m_idField >= 0 && i != m_idField))
            continue;
        where << m_db.dialect().sameValue(m_fields[i]);
        params << r.original[i];
        // For SQL Server, each as-read value is bound twice for its condition.
        if (m_db.kind() == Dialect::Kind::SqlServer)
            params << r.original[i];
    }
}

bool DataSet::postOrReport(Dialogs& dialogs)
{
    // Only DbError is caught. Because post leaves the state alone when it throws, the row stays in
    // Edit or Insert.
    try {
        post();
        return true;
    } catch (const DbError& e) {
        showError(dialogs, e);
        return false;
    }
}

void DataSet::reloadRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    Row& r = m_rows[row];
    // A new row has nothing in the table to read again. It is cancelled when it is the current row
    // in Insert state; otherwise it is left as it is.
    if (r.inserted) {
        if (row == m_current && m_state == State::Insert)
            cancel();
        return;
    }
    QStringList cols, where;
    QVariantList params;
    // Only writable fields are selected, so computed fields keep what the opening SQL gave. The
    // columns come back in the same order, which the c counter below relies on.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_writable[i])
            cols << m_fields[i];
    whereRow(r, where, params);
    QSqlQuery q = m_db.query(QString("SELECT %1 FROM %2 WHERE %3").arg(cols.join(", "), m_table, where.join(" AND ")),
                             params);
    // No match means the row is gone, or its matched values changed, so it leaves the list.
    if (!q.next()) {
        removeRowAt(row);
        return;
    }
    int c = 0;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_writable[i])
            r.values[i] = q.value(c++);
    // Both values and original are replaced, which discards any unposted edit on that row.
    r.original = r.values;
    if (row == m_current)
        setState(State::Browse);
    emit dataChanged(index(row, 0), index(row, m_fields.size() - 1));
}

void DataSet::removeRowAt(int row)
{
    m_restructuring = true;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    m_restructuring = false;
    // When the current row is removed, the row that took its place becomes current, or the new
    // last row. Removing row 4 of rows 0 to 4 leaves row 3 current. The state drops to Browse
    // because the edited row is gone.
    if (row == m_current || m_current >= m_rows.size()) {
        m_current = m_rows.isEmpty() ? -1 : qMin(row, int(m_rows.size()) - 1);
        setState(State::Browse);
    } else if (row < m_current) {
        --m_current;
    }
    emit currentChanged(m_current);
}

void DataSet::cancel()
{
    if (m_state == State::Insert) {
        // The appended row was never written: it leaves the list, and the
        // row the user was on before it becomes current again.
        const int row = m_current;
        // The state is set before removeRowAt, so setState there finds Browse already and stays
        // silent. stateChanged is then emitted once, after the row is gone.
        m_state = State::Browse;
        removeRowAt(row);
        emit stateChanged(m_state);
    } else if (m_state == State::Edit) {
        // The typed values are replaced by the as-read ones.
        m_rows[m_current].values = m_rows[m_current].original;
        emit dataChanged(index(m_current, 0), index(m_current, m_fields.size() - 1));
        setState(State::Browse);
    }
}

void DataSet::remove()
{
    if (m_current < 0)
        return;
    // A row that was never written is simply dropped.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    auto erase = [&] {
        QStringList where;
        QVariantList params;
        whereRow(m_rows[m_current], where, params);
        // The row is matched the same way as for an update. Zero deleted rows means another
        // connection removed or changed it.
        if (m_db.execute(m_db.dialect().deleteOne(m_table, where.join(" AND ")), params) == 0) {
            // Deleted or changed elsewhere meanwhile: show what the table holds.
            const int row = m_current;
            // reloadRow either drops the row from the list or shows what the table now holds,
            // before the error is thrown.
            reloadRow(row);
            throw DbError(QStringLiteral("Wiersz został zmieniony lub usunięty na innym stanowisku. Odśwież listę."),
                          DbErrorKind::Conflict);
        }
    };
    if (m_removeGuard)
        m_removeGuard(erase);
    else
        erase();
    // Reached only when erase, run inside the guard if there is one, did not throw.
    m_state = State::Browse;
    removeRowAt(m_current);
    emit stateChanged(m_state);
}

QVariant DataSet::originalValue(const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0 || m_current < 0 || m_current >= m_rows.size())
        return {};
    // This reads original, so a guard sees what the row held before the user's edit.
    return m_rows[m_current].original.value(f);
}

void DataSet::replaceValueToWrite(const QString& field, const QVariant& v)
{
    const int f = fieldIndex(field);
    if (f < 0 || m_current < 0 || m_current >= m_rows.size())
        return;
    // The value goes straight into values without normalised or checks. original is untouched, so
    // write still counts the field as changed.
    m_rows[m_current].values[f] = v;
    emit dataChanged(index(m_current, f), index(m_current, f));
}

void DataSet::setReadOnly(bool ro)
{
    m_readOnly = ro;
    // Making the set editable reads every batch, so an editable set always holds all its rows.
    // Every cell is then announced as changed so views ask for them again.
    if (!ro)
        fetchAll();
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, m_fields.size() - 1));
}

void DataSet::setFieldReadOnly(const QString& field, bool ro)
{
    // Kept by lower-case name, so the setting survives reopening and matches the field whatever
    // its letter case.
    if (ro)
        m_readOnlyFields.insert(field.toLower());
    else
        m_readOnlyFields.remove(field.toLower());
}

void DataSet::setChoices(const QString& field, const QStringList& values)
{
    // Stored by name for later opens and, when the field already exists, by its current column
    // index, which setData and choices() read.
    m_choiceNames.insert(field.toLower(), values);
    const int f = fieldIndex(field);
    if (f >= 0)
        m_choices.insert(f, values);
}

void DataSet::setColumnTitle(const QString& field, const QString& title)
{
    // Kept by lower-case name like read-only fields, so the title survives reopening.
    m_titles.insert(field.toLower(), title);
}

int DataSet::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int DataSet::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_fields.size();
}

QVariant DataSet::data(const QModelIndex& idx, int role) const
{
    if (!idx.isValid() || idx.row() >= m_rows.size())
        return {};
    // The role hook gets the first word on every role. An invalid result falls through to the
    // default handling.
    if (m_hook) {
        QVariant v = m_hook(*this, idx.row(), idx.column(), role);
        if (v.isValid())
            return v;
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const QVariant& v = m_rows[idx.row()].values[idx.column()];
        // Dates are shown through dateTimeText. A stored value that is not a date falls through
        // and shows as stored.
        if (role == Qt::DisplayRole && m_types.value(idx.column()) == int(ColumnType::DateTime) && !v.isNull()) {
            if (storedDateTime(v).isValid())
                return dateTimeText(v);
        }
        if (m_types.value(idx.column()) == int(ColumnType::Bit)) {
            // Some drivers hand a NULL over as a typed null that reads "false".
            if (v.isNull())
                return QVariant();
            // DisplayRole gets the yes/no text, and EditRole a real bool for the editor.
            return role == Qt::DisplayRole ? QVariant(yesNoText(v.toBool())) : QVariant(v.toBool());
        }
        return v;
    }
    return {};
}

bool DataSet::setData(const QModelIndex& idx, const QVariant& value, int role)
{
    // Refused without a message when the set or the field is read-only, or when the field is
    // computed.
    if (role != Qt::EditRole || !idx.isValid() || m_readOnly || !m_writable.value(idx.column())
        || fieldReadOnly(idx.column()))
        return false;
    // An editor given back the text the hook showed changes nothing (a
    // field shown otherwise than it is stored, such as a kept password).
    if (m_hook && idx.row() < m_rows.size()) {
        const QVariant shown = m_hook(*this, idx.row(), idx.column(), Qt::EditRole);
        if (shown.isValid() && shown == value)
            return true;
    }
    // Called from inside Qt's views: nothing may be thrown through them.
    try {
        QVariant v = value;
        // A declared column takes checkValue's converted value, such as a parsed date or a rounded
        // number. A missing required value (NotNull) is let through here; post refuses it when the
        // row is written.
        if (const Column* c = m_columns.value(idx.column())) {
            const CheckedValue checked = checkValue(*c, value);
            if (!checked.error.isEmpty() && checked.kind != DbErrorKind::NotNull) {
                emit refused(checked.error);
                return false;
            }
            v = checked.value;
        }
        const QStringList allowed = m_choices.value(idx.column());
        // Choices are compared as text after conversion, and NULL compares as an empty text, so an
        // allowed empty entry lets the field be cleared.
        if (!allowed.isEmpty() && !allowed.contains(v.toString())) {
            QStringList shown;
            for (const QString& a : allowed)
                shown << (a.isEmpty() ? QStringLiteral("puste") : a);
            emit refused(QString("Niedozwolona wartość: %1 (dozwolone: %2).")
                             .arg(m_fields[idx.column()], shown.join(", ")));
            return false;
        }
        // Editing another row first moves to it, which posts the current row. If the move does not
        // reach that row, the edit is dropped.
        if (idx.row() != m_current)
            setCurrent(idx.row());
        if (idx.row() != m_current)
            return false;
        const QVariant before = m_rows[m_current].values[idx.column()];
        // A value equal to the cell, with the same nullness, changes nothing, so Edit state is not
        // entered.
        if (v == before && v.isNull() == before.isNull())
            return true;
        setValue(m_fields[idx.column()], v);
        return true;
    } catch (const DbError& e) {
        if (!e.repeatsLostConnection())
            emit refused(describeError(e));
        return false;
    }
}

Qt::ItemFlags DataSet::flags(const QModelIndex& idx) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(idx);
    // The same rule as setData, so views offer an editor only where setData would take the value.
    if (!m_readOnly && idx.isValid() && m_writable.value(idx.column()) && !fieldReadOnly(idx.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DataSet::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    if (o == Qt::Horizontal && section < m_fields.size())
        return m_titles.value(m_fields[section].toLower(), m_fields[section]);
    return QVariant();
}

}  // namespace store
