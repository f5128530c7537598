#pragma once

#include "store/database.h"

#include <QString>

namespace store {

// The deployment profile: a fixed word that names where the two connections
// go. Its parameters come from a configuration file or the environment,
// never from the program's text. Without configuration: the embedded SQLite file.
struct Profile {
    QString word;                 // shown in the side panel's disabled selector
    ConnectionParams connection1;  // the scheme's database
    ConnectionParams connection2;  // the schema console's second database (may be unset)
    bool hasConnection2 = false;
    QString source;               // where the parameters came from, for messages
};

// Reads, in this order of precedence: the environment (VELTRA_PROFILE,
// VELTRA_DB1_DRIVER/NAME/HOST/PORT/USER/PASSWORD/OPTIONS, same with DB2),
// the file named by VELTRA_CONFIG, else ~/.config/veltra/veltra.ini.
// `sqliteOverride` (the --db option) forces connection 1 onto that file.
Profile loadProfile(const QString& sqliteOverride = {});

// Where the embedded database lives when nothing else is configured.
QString defaultSqlitePath();

}  // namespace store
