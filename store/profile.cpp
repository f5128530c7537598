#include "store/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

namespace store {

namespace {

const char* const kEmbeddedProfile = "Lokalny";

void readGroup(QSettings& s, const QString& group, ConnectionParams& p, bool& present)
{
    s.beginGroup(group);
    if (s.contains("driver")) {
        present = true;
        p.driver = s.value("driver").toString();
        p.database = s.value("database").toString();
        p.host = s.value("host").toString();
        p.port = s.value("port").toInt();
        p.user = s.value("user").toString();
        p.password = s.value("password").toString();
        p.options = s.value("options").toString();
    }
    s.endGroup();
}

void readEnv(const QProcessEnvironment& env, const QString& prefix, ConnectionParams& p, bool& present)
{
    const QString driver = env.value(prefix + "DRIVER");
    if (driver.isEmpty())
        return;
    present = true;
    p.driver = driver;
    p.database = env.value(prefix + "NAME");
    p.host = env.value(prefix + "HOST");
    p.port = env.value(prefix + "PORT").toInt();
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
        profile.word = s.value("profile").toString();
        readGroup(s, "connection1", profile.connection1, c1);
        readGroup(s, "connection2", profile.connection2, c2);
        if (c1 || c2)
            profile.source = file;
    }
    if (env.contains("VELTRA_PROFILE"))
        profile.word = env.value("VELTRA_PROFILE");
    readEnv(env, "VELTRA_DB1_", profile.connection1, c1);
    readEnv(env, "VELTRA_DB2_", profile.connection2, c2);
    if (!sqliteOverride.isEmpty()) {
        profile.connection1 = ConnectionParams{};
        profile.connection1.database = sqliteOverride;
        c1 = true;
        if (profile.word.isEmpty())
            profile.word = kEmbeddedProfile;
    }
    if (!c1) {
        profile.connection1.driver = "QSQLITE";
        profile.connection1.database = defaultSqlitePath();
        profile.word = kEmbeddedProfile;
    }
    if (profile.word.isEmpty())
        profile.word = "Vimra";
    profile.hasConnection2 = c2;
    if (profile.connection1.driver == "QSQLITE")
        QDir().mkpath(QFileInfo(profile.connection1.database).absolutePath());
    return profile;
}

}  // namespace store
