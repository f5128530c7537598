#include "app/qtdialogs.h"
#include "app/start.h"
#include "app/waitwindows.h"
#include "store/installer.h"
#include "app/adminwindow.h"
#include "store/datafolders.h"
#include "store/profile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra"));
    QApplication::setApplicationVersion(QStringLiteral("2.138"));

    // Polish workstation: decimal comma, and Qt's own buttons say "Tak", "Nie", "Anuluj".
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // An installation brings its own copy (translations/ in its data folder);
    // a build tree uses Qt's.
    QTranslator qtTranslator;
    QStringList translationFolders;
    for (const QString& folder : store::programDataFolders())
        translationFolders << folder + QStringLiteral("/translations");
    translationFolders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& folder : translationFolders) {
        if (qtTranslator.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QApplication::installTranslator(&qtTranslator);
            break;
        }
    }

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("Plik bazy SQLite."), QStringLiteral("FILE"));
    parser.addOption(dbOption);
    parser.process(app);

    app::QtDialogs dialogs;
    store::Profile profile;
    try {
        profile = store::loadProfile(parser.value(dbOption));
    } catch (const store::ConfigError& e) {
        dialogs.error(e.text());
        return 1;
    }
    if (!store::confirmEmbeddedFile(profile, dialogs))
        return 1;
    const store::ConnectionParams params = profile.connection1;
    // Every backend is created, brought up to date and given its first rows
    // on first use, also when several workstations start at once.
    auto connect = [params]() { return store::openPrepared(params, QString::number(QDate::currentDate().year())); };

    app::Start window(dialogs, connect, profile.word);
    dialogs.setParent(&window);
    if (profile.hasConnection2) {
        const store::ConnectionParams second = profile.connection2;
        window.setAdminSecondConnection(
            [second] { return store::Database::open(second, QStringLiteral("connection2")); });
    }
    dialogs.setWaitWindow(window.generalWaitWindow());
    QObject::connect(&window, &app::Start::programEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    window.showAndStartUp();
    return app.exec();
}
