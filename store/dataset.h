#pragma once

#include "store/database.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace store {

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
    void post();    // throws DbError; the row stays in edit state on failure
    void cancel();
    void remove();  // deletes the current row from the table at once
    // Posts and swallows the error (the "Zapisz" buttons). Returns success.
    bool postQuietly();

    // Grid presentation.
    void setReadOnly(bool ro);
    bool readOnly() const { return m_readOnly; }
    void setColumnTitle(const QString& field, const QString& title);
    using RoleHook = std::function<QVariant(const DataSet&, int row, int column, int role)>;
    void setRoleHook(RoleHook hook) { m_hook = std::move(hook); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

signals:
    void currentChanged(int row);
    void stateChanged(store::DataSet::State state);

private:
    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original;
        bool inserted = false;
    };
    void setState(State s);
    void load();
    QVariant normalised(int column, const QVariant& v) const;

    Database& m_db;
    QString m_table;
    QString m_sql;
    QVariantList m_params;
    QStringList m_fields;
    QVector<bool> m_writable;  // field is a column of the table
    QVector<int> m_types;      // schema column type per field, -1 when unknown
    QVector<int> m_scales;
    int m_idField = -1;
    QVector<Row> m_rows;
    int m_current = -1;
    State m_state = State::Closed;
    bool m_readOnly = false;
    QHash<QString, QString> m_titles;
    RoleHook m_hook;
};

}  // namespace store
