#pragma once

#include "store/dataset.h"

namespace admin {

// The console's copy pages ("Import specjalny", "Import"): rows of `from`,
// from its first, appended to `to` column by column by position (the two
// tables need not name their columns alike). `limit` 0 copies every row,
// otherwise at most that many. All in one transaction on `to`'s database:
// a refused row leaves nothing copied and `to` read again. Returns the rows
// copied. Throws store::DbError.
int copyRowsByPosition(store::DataSet& from, store::DataSet& to, store::Database& toDb, int limit = 0);

}  // namespace admin
