#pragma once

#include "store/database.h"
#include "store/dialogs.h"
#include "store/schema.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace store {

// How a yes/no (bit) value is shown and offered: "Tak" or "Nie".
QString yesNoText(bool value);

// An editable data set over one table: opened on SQL with bound parameters,
// edited in place, appended to, deleted from; an edited row is posted when
// the current row moves. A post writes back exactly the row that was read,
// also in tables without a primary key. It is also the grids' model.
class DataSet : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class State { Closed, Browse, Edit, Insert };

    explicit DataSet(Database& db, QObject* parent = nullptr);

    // `sql` selects rows of `table` (its columns, in any order; extra computed
    // columns are shown but never written).
    void open(const QString& table, const QString& sql, const QVariantList& params = {});
    // Re-runs the last SQL, keeping the current row index where possible.
    void refresh();
    void close();
    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }
    QString table() const { return m_table; }

    int size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int current() const { return m_current; }
    // Posts a pending edit first (throws DbError and stays put if it fails).
    void setCurrent(int row);
    bool atEnd() const { return m_current < 0 || m_current >= m_rows.size(); }

    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString& name) const;  // letter case ignored; -1 if absent
    QVariant value(const QString& field) const;
    QVariant value(int row, const QString& field) const;
    // Changes a field of the current row and puts it in edit state.
    void setValue(const QString& field, const QVariant& v);

    void edit();
    void append();  // new empty row at the end, current, in insert state
    // Checks every value against its column, then writes the row. Throws
    // DbError (with its kind and column); the row then stays in edit state
    // with what was typed.
    void post();
    void cancel();
    void remove();  // deletes the current row from the table at once
    // Posts; a refusal is given to `dialogs` (Polish sentence and the
    // server's text) and the row stays in edit state. Returns success.
    bool postOrReport(Dialogs& dialogs);
    // Reads one row again from the table (after a refused post, or to see
    // another workstation's change); a row that is gone leaves the list.
    void reloadRow(int row);

    // The declared column of a field, nullptr for computed fields.
    const Column* column(int field) const { return m_columns.value(field, nullptr); }

    // A read-only view of a large table (an archive, years of results) reads
    // this many rows at a time, more as the grid scrolls to them, instead of
    // the whole table at once; 0 (the default) reads every row on opening.
    // Editing or appending reads the rest first.
    void setFetchBatch(int rows) { m_batch = rows; }
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    // Grid presentation.
    void setReadOnly(bool ro);
    bool readOnly() const { return m_readOnly; }
    // One field kept from typing while the others take it (kept across reopening).
    void setFieldReadOnly(const QString& field, bool ro);
    bool fieldReadOnly(int field) const { return m_readOnlyFields.contains(m_fields.value(field).toLower()); }
    void setColumnTitle(const QString& field, const QString& title);
    // The only values a field takes (an empty text for NULL); refused otherwise.
    void setChoices(const QString& field, const QStringList& values);
    QStringList choices(int field) const { return m_choices.value(field); }
    using RoleHook = std::function<QVariant(const DataSet&, int row, int column, int role)>;
    void setRoleHook(RoleHook hook) { m_hook = std::move(hook); }
    // Runs the statement of every post of an edited or appended row, so that
    // the owner can check and lock around it in one transaction; it refuses
    // by throwing DbError (the row then stays in edit state) and must call
    // `write` exactly once otherwise.
    using WriteGuard = std::function<void(const std::function<void()>& write)>;
    void setWriteGuard(WriteGuard guard) { m_guard = std::move(guard); }
    // The same around remove(): `remove` deletes the current row.
    void setRemoveGuard(WriteGuard guard) { m_removeGuard = std::move(guard); }
    // For a write guard: the current row's value as read, and a value to be
    // written in place of what was typed (not checked again, not shown as a
    // change of the user's).
    QVariant originalValue(const QString& field) const;
    void replaceValueToWrite(const QString& field, const QVariant& v);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

signals:
    void currentChanged(int row);
    void stateChanged(store::DataSet::State state);
    // A value typed into the grid, or a post that the grid started, was
    // refused: the message says why, in Polish. The typed value is not taken.
    void refused(const QString& message);

private:
    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original;
        bool inserted = false;
    };
    void setState(State s);
    void load();
    // Rows of the open statement, up to `limit` (all with -1).
    void readPending(int limit);
    void fetchAll();
    void removeRowAt(int row);
    void whereRow(const Row& r, QStringList& where, QVariantList& params) const;
    QVariant normalised(int column, const QVariant& v) const;

    Database& m_db;
    QString m_table;
    QString m_sql;
    QVariantList m_params;
    QStringList m_fields;
    QVector<bool> m_writable;  // field is a column of the table
    QVector<int> m_types;      // schema column type per field, -1 when unknown
    QVector<int> m_scales;
    QVector<const Column*> m_columns;  // declaration per field, nullptr when computed
    int m_idField = -1;
    QVector<Row> m_rows;
    int m_batch = 0;
    // The statement of a view read in batches, on its first unread row.
    std::optional<QSqlQuery> m_pending;
    int m_current = -1;
    State m_state = State::Closed;
    bool m_readOnly = false;
    // Rows are being inserted or removed: the view's own current-row moves
    // during the notifications must not move (or post) the data set's row.
    bool m_restructuring = false;
    QHash<QString, QString> m_titles;
    QHash<int, QStringList> m_choices;
    QSet<QString> m_readOnlyFields;  // lower-case names
    QHash<QString, QStringList> m_choiceNames;  // by field name, kept across reopening
    RoleHook m_hook;
    WriteGuard m_guard;
    WriteGuard m_removeGuard;
};

}  // namespace store
