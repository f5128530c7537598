#include "store/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

namespace store {

namespace {

const char* const kEmbeddedProfile = "Lokalny";

// A port given as text: empty means the driver's default; anything else must
// be a port number, or the connection would quietly go elsewhere.
int readPort(const QString& text, const QString& setting)
{
    // Surrounding spaces are ignored: " 5432 " gives 5432, empty gives 0, and "0", "70000" or
    // "abc" throw.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int port = t.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw ConfigError(QStringLiteral("Nieprawidłowa wartość ustawienia %1: „%2”. "
                                         "Numer portu to liczba od 1 do 65535.")
                              .arg(setting, text));
    return port;
}

void readGroup(QSettings& s, const QString& group, ConnectionParams& p, bool& present)
{
    s.beginGroup(group);
    // A group counts only when it has a driver key; its other keys are ignored without one. A
    // missing port reads as empty text and so gives 0.
    if (s.contains("driver")) {
        present = true;
        p.driver = s.value("driver").toString();
        p.database = s.value("database").toString();
        p.host = s.value("host").toString();
        p.port = readPort(s.value("port").toString(),
                          QStringLiteral("%1/port w pliku %2").arg(group, s.fileName()));
        p.user = s.value("user").toString();
        p.password = s.value("password").toString();
        p.options = s.value("options").toString();
    }
    s.endGroup();
}

void readEnv(const QProcessEnvironment& env, const QString& prefix, ConnectionParams& p, bool& present)
{
    // Without DRIVER the prefix is ignored. With it, every field is replaced and the unset ones
    // become empty, so the environment replaces a file's connection whole rather than merging with
    // it.
    const QString driver = env.value(prefix + "DRIVER");
    if (driver.isEmpty())
        return;
    present = true;
    p.driver = driver;
    p.database = env.value(prefix + "NAME");
    p.host = env.value(prefix + "HOST");
    p.port = readPort(env.value(prefix + "PORT"), prefix + "PORT");
    p.user = env.value(prefix + "USER");
    p.password = env.value(prefix + "PASSWORD");
    p.options = env.value(prefix + "OPTIONS");
}

}  // namespace

QString defaultSqlitePath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir + "/veltra/veltra.sqlite";
}

Profile loadProfile(const QString& sqliteOverride)
{
    Profile profile;
    const auto env = QProcessEnvironment::systemEnvironment();
    QString file = env.value("VELTRA_CONFIG");
    if (file.isEmpty())
        file = QDir::homePath() + "/.config/veltra/veltra.ini";
    bool c1 = false, c2 = false;
    if (QFileInfo::exists(file)) {
        QSettings s(file, QSettings::IniFormat);
        // Both the settings status and the file's readability are checked, so an unreadable file
        // throws instead of reading as empty.
        if (s.status() != QSettings::NoError || !QFileInfo(file).isReadable())
            throw ConfigError(QStringLiteral("Nie można odczytać pliku konfiguracji %1.").arg(file));
        profile.word = s.value("profile").toString();
        readGroup(s, "connection1", profile.connection1, c1);
        readGroup(s, "connection2", profile.connection2, c2);
        // Set only when the file named a connection; settings taken from the environment alone
        // leave it empty.
        if (c1 || c2)
            profile.source = file;
    }
    // Tested with contains, not by value, so a variable that is set but empty clears the file's
    // word, and the word is then filled in below.
    if (env.contains("VELTRA_PROFILE"))
        profile.word = env.value("VELTRA_PROFILE");
    readEnv(env, "VELTRA_DB1_", profile.connection1, c1);
    readEnv(env, "VELTRA_DB2_", profile.connection2, c2);
    if (!sqliteOverride.isEmpty()) {
        // Every other setting of connection 1, from the file or the environment, is discarded;
        // only the database file stays.
        profile.connection1 = ConnectionParams{};
        profile.connection1.database = sqliteOverride;
        c1 = true;
        if (profile.word.isEmpty())
            profile.word = kEmbeddedProfile;
    }
    // No connection from anywhere: the default SQLite file is used, and the embedded word replaces
    // any word given.
    if (!c1) {
        profile.connection1.driver = "QSQLITE";
        profile.connection1.database = defaultSqlitePath();
        profile.word = kEmbeddedProfile;
        profile.defaultLocation = true;
        // The program's own data folder; a file named by the user is never
        // given folders the user did not make.
        QDir().mkpath(QFileInfo(profile.connection1.database).absolutePath());
    }
    // Reached with an empty word only when connection 1 came from a file or the environment and no
    // word was given anywhere.
    if (profile.word.isEmpty())
        profile.word = "Vimra";
    profile.hasConnection2 = c2;
    return profile;
}

EmbeddedFile embeddedFileState(const ConnectionParams& params)
{
    // Server databases and an in-memory SQLite database never touch the file system, so they need
    // no check.
    if (Dialect::kindForDriver(params.driver) != Dialect::Kind::SQLite || params.database.isEmpty()
        || params.database == QLatin1String(":memory:"))
        return EmbeddedFile::NotEmbedded;
    const QFileInfo file(params.database);
    if (file.exists())
        return EmbeddedFile::Exists;
    // A new file in an existing folder gives Missing; if that folder is absent too, FolderMissing.
    return file.absoluteDir().exists() ? EmbeddedFile::Missing : EmbeddedFile::FolderMissing;
}

bool confirmEmbeddedFile(const Profile& profile, Dialogs& dialogs)
{
    const QString file = QDir::toNativeSeparators(QFileInfo(profile.connection1.database).absoluteFilePath());
    switch (embeddedFileState(profile.connection1)) {
    case EmbeddedFile::FolderMissing:
        dialogs.error(QStringLiteral("Folder bazy danych nie istnieje:\n%1\n"
                                     "Podaj plik w istniejącym folderze.")
                          .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath())));
        return false;
    case EmbeddedFile::Missing:
        // A mistyped name would otherwise open a new, empty scheme.
        return profile.defaultLocation || dialogs.askYesNo(QString::fromUtf8(CreateDatabaseQuestion), file);
    case EmbeddedFile::NotEmbedded:
    case EmbeddedFile::Exists: break;
    }
    return true;
}

}  // namespace store
