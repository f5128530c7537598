#pragma once

#include "store/database.h"
#include "store/dialogs.h"

#include <QString>
#include <stdexcept>

namespace store {

// A setting of the configuration that cannot be read; the text names it.
class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The deployment profile: a fixed word that names where the two connections
// go. Its parameters come from a configuration file or the environment,
// never from the program's text. Without configuration: the embedded SQLite file.
struct Profile {
    QString word;                 // shown in the side panel's disabled selector
    ConnectionParams connection1;  // the scheme's database
    ConnectionParams connection2;  // the schema console's second database (may be unset)
    bool hasConnection2 = false;
    QString source;               // where the parameters came from, for messages
    // Connection 1 is the embedded file at defaultSqlitePath(), used because
    // nothing else was named; its folder is created by loadProfile().
    bool defaultLocation = false;
};

// Reads, in this order of precedence: the environment (VELTRA_PROFILE,
// VELTRA_DB1_DRIVER/NAME/HOST/PORT/USER/PASSWORD/OPTIONS, same with DB2),
// the file named by VELTRA_CONFIG, else ~/.config/veltra/veltra.ini.
// `sqliteOverride` (the --db option) forces connection 1 onto that file.
// Throws ConfigError for a setting that cannot be read (a port that is not a
// port number, a configuration file that cannot be read).
Profile loadProfile(const QString& sqliteOverride = {});

// Where the embedded database lives when nothing else is configured.
QString defaultSqlitePath();

// What opening a connection would do to the file system.
enum class EmbeddedFile {
    NotEmbedded,    // a server database (or SQLite in memory)
    Exists,         // an existing file
    Missing,        // a new file would be created in an existing folder
    FolderMissing,  // its folder does not exist
};
EmbeddedFile embeddedFileState(const ConnectionParams& params);

inline constexpr const char* CreateDatabaseQuestion = "Plik bazy danych nie istnieje. Utworzyć nową bazę?";
// Before the window opens connection 1: refuses an embedded file whose
// folder does not exist, and asks before a new file is created anywhere but
// at the default location. Returns whether start-up may go on (when not, the
// reason was shown or the user said No).
bool confirmEmbeddedFile(const Profile& profile, Dialogs& dialogs);

}  // namespace store
