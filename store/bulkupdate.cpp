/*
 * Applies many keyed row updates in three statements. The held values stream into a temporary
 * staging table through BulkInsert, and one UPDATE joins that table to the target by key. The
 * staging table is then dropped. available() asks the dialect whether it can write such a staging
 * table at all: an empty statement means it cannot.
 */
#include "store/bulkupdate.h"

#include "store/bulkinsert.h"

namespace store {

namespace {

// One staging table at a time: finish() drops it before it returns.
const QString kStaging = QStringLiteral("veltra_staged_rows");

QStringList stagingColumns(int columns)
{
    // The staging columns are "k" for the key, then c0, c1… in the order of m_columns.
    QStringList names{QStringLiteral("k")};
    for (int i = 0; i < columns; ++i)
        names << QString("c%1").arg(i);
    return names;
}

}  // namespace

bool BulkUpdate::available(Database& db)
{
    return !db.dialect().stagingTable(kStaging, {QStringLiteral("TEXT")}).isEmpty();
}

BulkUpdate::BulkUpdate(Database& db, const QString& table, const QString& key, const QStringList& columns,
                       const QStringList& types)
    : m_db(db), m_table(table), m_key(key), m_columns(columns), m_types(types)
{
}

void BulkUpdate::finish()
{
    if (m_pending.isEmpty())
        return;
    // Moving the values out empties m_pending, so a throw below leaves no rows waiting. Clearing
    // after the move makes the moved-from list's state certain.
    const QVariantList rows = std::move(m_pending);
    m_pending.clear();
    const Dialect& dialect = m_db.dialect();
    m_db.execute(dialect.stagingTable(kStaging, m_types));
    {
        // Closed in its own scope so the COPY ends before the UPDATE runs on the same connection.
        BulkInsert staged(m_db, kStaging, stagingColumns(int(m_columns.size())));
        for (const QVariant& v : rows)
            staged.add(v);
        staged.finish();
    }
    m_db.execute(dialect.updateFromStaging(m_table, m_key, m_columns, kStaging));
    m_db.execute(dialect.dropTable(kStaging));
}

}  // namespace store
