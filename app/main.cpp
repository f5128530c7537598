#include <QScreen>
#include "app/qtdialogs.h"
#include "app/start.h"
#include "app/waitwindows.h"
#include "store/installer.h"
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
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("Plik bazy SQLite."), QStringLiteral("FILE"));
    parser.addOption(dbOption);
    parser.process(app);

    const store::Profile profile = store::loadProfile(parser.value(dbOption));
    const store::ConnectionParams params = profile.connection1;
    auto connect = [params]() {
        auto db = store::Database::open(params);
        // The embedded database is created and brought up to date on first use.
        if (db->kind() == store::Dialect::Kind::SQLite) {
            store::ensureSchema(*db);
            store::seedIfEmpty(*db, QString::number(QDate::currentDate().year()));
        }
        return db;
    };

    app::QtDialogs dialogs;
    app::Start window(dialogs, connect, profile.word);
    dialogs.setParent(&window);
    dialogs.setWaitWindow(window.generalWaitWindow());
    QObject::connect(&window, &app::Start::programEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    // Without a window manager (a bare X server) maximising does nothing:
    // size the window to the screen as well.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    window.startUp();
    return app.exec();
}
