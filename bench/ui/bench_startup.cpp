// The program's start-up to a usable login panel, as main() does it: the
// main window on an SQLite file (argument 1; made with its first rows on
// the first run, so run it once before timing), shown maximised; the
// process ends once the window is connected and the login panel has been
// painted. Time it as a whole process beside bench_login_window.
#include "app/loginpanel.h"
#include "app/qtdialogs.h"
#include "app/start.h"
#include "app/waitwindows.h"
#include "store/installer.h"

#include <QApplication>
#include <QDate>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// Ends the process once the login panel has been painted and the window is
// connected, whichever comes last.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(app::Start& window) : m_window(window)
    {
        m_check.setInterval(0);
        QObject::connect(&m_check, &QTimer::timeout, [this] {
            if (m_window.session())
                QCoreApplication::quit();
        });
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            m_check.start();
        return QObject::eventFilter(o, e);
    }

private:
    app::Start& m_window;
    QTimer m_check;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_startup FILE.sqlite\n");
        return 2;
    }
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    app::QtDialogs dialogs;
    store::ConnectionParams params;
    params.database = QString::fromLocal8Bit(argv[1]);
    auto connect = [params]() { return store::openPrepared(params, QString::number(QDate::currentDate().year())); };
    app::Start window(dialogs, connect, QStringLiteral("Lokalny"));
    dialogs.setParent(&window);
    dialogs.setWaitWindow(window.generalWaitWindow());
    PaintWatch watch(window);
    window.loginPanel()->installEventFilter(&watch);
    window.showAndStartUp();
    const int rc = app.exec();
    // Something to keep: whether the start reached a connected login panel.
    return window.session() ? rc : 1;
}
