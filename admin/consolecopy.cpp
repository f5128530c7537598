/*
 * Copies rows from one open data set onto the end of another in one transaction on the target's
 * database, column by column by position. On a database error it cancels any pending row and reads
 * the target again before rethrowing.
 */
#include "admin/consolecopy.h"

namespace admin {

int copyRowsByPosition(store::DataSet& from, store::DataSet& to, store::Database& toDb, int limit)
{
    if (!from.isOpen() || !to.isOpen())
        throw store::DbError(QStringLiteral("Najpierw otwórz obie tabele („Wczytaj” i przycisk tabeli)."));
    const QStringList source = from.fieldNames();
    const QStringList target = to.fieldNames();
    // Surplus columns on the wider side are skipped: a 5-column source into a 3-column target
    // copies only columns 0 to 2.
    const int columns = std::min(source.size(), target.size());
    int copied = 0;
    try {
        store::Transaction tx(toDb);
        for (int row = 0; row < from.size(); ++row) {
            if (limit > 0 && copied == limit)
                break;
            to.append();
            for (int c = 0; c < columns; ++c)
                to.setValue(target[c], from.value(row, source[c]));
            to.post();
            ++copied;
        }
        tx.commit();
    } catch (const store::DbError&) {
        if (to.state() != store::DataSet::State::Browse)
            to.cancel();
        to.refresh();  // the rows posted before were rolled back
        throw;
    }
    return copied;
}

}  // namespace admin
