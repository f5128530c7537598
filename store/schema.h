#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace store {

enum class ColumnType { Int, Varchar, Decimal, DateTime, Bit };

struct Column {
    QString name;
    ColumnType type = ColumnType::Int;
    int width = 0;      // varchar width, decimal precision
    int scale = 0;      // decimal scale
    bool notNull = false;
    bool unique = false;
    bool primaryKey = false;
    bool defaultZero = false;  // bit columns added later carry default 0
};

// An index that the lists reading a table by these columns need.
struct Index {
    QString name;
    QStringList columns;
};

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<Index> indexes{};
    // Percent of each page that new rows fill, where the server lets a table
    // say so (0: the server's own). Rows that are rewritten soon after they
    // are added (the calculation rows) then find room on their own page,
    // which spares the server a new entry in every index for each change.
    int pageFill = 0;

    const Column* column(const QString& name) const;  // letter case ignored
    QStringList columnNames() const;
};

// The one declaration of the database: every table with its final columns.
// Creation, migration and the schema console all derive from it.
const std::vector<Table>& schemaTables();
const Table* findTable(const QString& name);  // letter case ignored

// A table with the columns of `source` under another name (archive copies,
// TQ_Badania_test, TQ_lab_kopia).
Table copyOf(const Table& source, const QString& name);

}  // namespace store
