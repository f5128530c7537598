// Builds the user manual "Instrukcja obsługi programu komputerowego Talvik.pdf".
//
// The pictures are never drawn by hand: the program starts its own window off
// screen on a fresh demonstration database, logs in as a laboratory and as the
// administrator and takes a picture of every page. The Polish text of
// docs/manual/ is then laid out with those pictures and written as a PDF, so
// the manual always shows the screens of the build it comes with.
//
//   veltra-manual --source docs/manual --out "Instrukcja ....pdf" [--shots DIR] [--size 1280x720]
//
// With --shots only (no --out) it just leaves the pictures in DIR.
#include "app/adminwindow.h"
#include "app/loginpanel.h"
#include "app/sidepanel.h"
#include "app/start.h"
#include "demo/demodata.h"
#include "sheets/widgets/registrationpage.h"
#include "sheets/widgets/sheetview.h"
#include "store/dataset.h"
#include "store/dialogs.h"
#include "store/installer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTranslator>
#include <QUrl>

#include <cstdio>

namespace {

// Nobody answers while the pictures are taken: every question is No, every
// message is only written to the build's log.
class SilentDialogs : public store::Dialogs {
public:
    bool askYesNo(const QString& text, const QString&) override
    {
        note(QStringLiteral("pytanie: ") + text);
        return false;
    }
    std::optional<QString> askText(const QString& caption, const QString&, const QString&, bool) override
    {
        note(QStringLiteral("pole: ") + caption);
        return std::nullopt;
    }
    void message(const QString& text, const QString&) override { note(text); }
    void error(const QString& text) override { note(QStringLiteral("błąd: ") + text); }
    void showWait(const QString&) override {}
    void closeWait() override {}

private:
    static void note(const QString& text) { std::fprintf(stderr, "veltra-manual: %s\n", qPrintable(text)); }
};

// File names of the pictures: the caption in plain letters.
QString slug(const QString& caption)
{
    static const QString from = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    static const QString to = QStringLiteral("acelnoszzACELNOSZZ");
    QString out;
    for (QChar c : caption) {
        const int at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
        out += c.isLetterOrNumber() ? c.toLower() : QChar('-');
    }
    while (out.contains(QStringLiteral("--")))
        out.replace(QStringLiteral("--"), QStringLiteral("-"));
    while (out.endsWith('-'))
        out.chop(1);
    while (out.startsWith('-'))
        out.remove(0, 1);
    return out;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class Shooter {
public:
    Shooter(const QString& dir, const QSize& size) : m_dir(dir), m_size(size) { QDir().mkpath(dir); }

    void take(QWidget* w, const QString& name)
    {
        settle();
        // A page that needs more room than the screen gives makes the window grow: say so.
        if (w->size() != m_size)
            std::fprintf(stderr, "veltra-manual: %s: okno %dx%d zamiast %dx%d\n", qPrintable(name), w->width(),
                         w->height(), m_size.width(), m_size.height());
        const QString file = QDir(m_dir).filePath(name + QStringLiteral(".png"));
        if (!w->grab().save(file))
            std::fprintf(stderr, "veltra-manual: nie zapisano %s\n", qPrintable(file));
        m_taken << name;
    }
    const QStringList& taken() const { return m_taken; }

private:
    QString m_dir;
    QSize m_size;
    QStringList m_taken;
};

void login(app::Start& w, const QString& user, const QString& password)
{
    w.loginPanel()->loginEdit()->setText(user);
    w.loginPanel()->passwordEdit()->setText(password);
    w.login();
    settle();
}

void click(QWidget* root, const char* name)
{
    if (auto* b = root->findChild<QPushButton*>(QString::fromLatin1(name)); b && b->isEnabled())
        b->click();
    settle();
}

// Every page of a tab set, each under "<prefix>-<caption>".
void takeTabs(Shooter& shots, QWidget* window, QTabWidget* tabs, const QString& prefix)
{
    if (!tabs)
        return;
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        tabs->setCurrentIndex(i);
        shots.take(window, prefix + QLatin1Char('-') + slug(tabs->tabText(i)));
    }
}

void takePictures(const QString& shotDir, const QSize& size)
{
    QTemporaryDir work;
    const QString year = QString::number(QDate::currentDate().year());
    store::ConnectionParams params;
    params.driver = QStringLiteral("QSQLITE");
    params.database = work.filePath(QStringLiteral("demo.sqlite"));
    {
        auto db = store::openPrepared(params, year);
        demo::fillDemoData(*db, year);
    }
    SilentDialogs dialogs;
    auto connect = [params, year] { return store::openPrepared(params, year); };
    Shooter shots(shotDir, size);

    {
        // A laboratory: the login panel, then its result sheets.
        app::Start w(dialogs, connect, QStringLiteral("Lokalny"));
        w.resize(size);
        w.show();
        w.startUp();
        shots.take(&w, QStringLiteral("logowanie"));
        login(w, QStringLiteral("gda01"), QStringLiteral("Gdansk0001"));
        shots.take(&w, QStringLiteral("laboratorium-rejestracja"));
        if (auto* page = w.registrationPage()) {
            click(page, "registerButton");
            shots.take(&w, QStringLiteral("laboratorium-tryb-rejestracji"));
            if (auto* v = page->view(1)) {
                v->data().setCurrent(2);
                if (v->methodsButton())
                    v->methodsButton()->click();
                shots.take(&w, QStringLiteral("laboratorium-kody-metod"));
            }
            click(page, "saveButton");
        }
    }
    {
        // The administrator: every page and sub-page, then the console.
        app::Start w(dialogs, connect, QStringLiteral("Lokalny"));
        w.resize(size);
        w.show();
        w.startUp();
        login(w, QStringLiteral("admin"), QStringLiteral("Talvik2026"));
        // The sheets of one laboratory on the registration page.
        QComboBox* labs = w.sidePanel()->labSelector();
        if (labs->count() > 0) {
            labs->setCurrentIndex(qMax(0, labs->findText(QStringLiteral("GDA01"))));
            settle();
        }
        // What a user presses first on a page, so that its picture shows something.
        const QHash<QString, const char*> firstButton{{QStringLiteral("obliczenia"), "samplesButton"},
                                                      {QStringLiteral("cykle-badan"), "workingListButton"},
                                                      {QStringLiteral("rezultaty"), "calculateButton"},
                                                      {QStringLiteral("graficzna-prezentacja-osiagniec"), "drawButton"},
                                                      {QStringLiteral("statystyka"), "confirmationsButton"}};
        QTabWidget* tabs = w.mainTabs();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            settle();
            QWidget* page = tabs->widget(i);
            const QString name = slug(tabs->tabText(i));
            if (firstButton.contains(name))
                click(page, firstButton.value(name));
            QTabWidget* inner = nullptr;
            for (QTabWidget* sub : {w.sheetTabs(), w.resultsTabs(), w.operationsTabs()})
                if (sub && page->isAncestorOf(sub))
                    inner = sub;
            if (inner)
                takeTabs(shots, &w, inner, name);
            else
                shots.take(&w, name);
        }
        app::Admin* admin = w.adminWindow();
        admin->resize(size);
        admin->show();
        admin->listTables();
        takeTabs(shots, admin, admin->pages(), QStringLiteral("administrator"));
        admin->close();
    }
    std::fprintf(stderr, "veltra-manual: %lld obrazów w %s\n", static_cast<long long>(shots.taken().size()),
                 qPrintable(QDir::toNativeSeparators(shotDir)));
}

// The chapters of docs/manual in name order, as one Markdown text.
QString manualText(const QString& sourceDir)
{
    QString text;
    const QDir dir(sourceDir);
    for (const QString& name : dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        text += QString::fromUtf8(f.readAll()) + QStringLiteral("\n\n");
    }
    return text;
}

bool writePdf(const QString& sourceDir, const QString& shotDir, const QString& out)
{
    const QString text = manualText(sourceDir);
    if (text.trimmed().isEmpty()) {
        std::fprintf(stderr, "veltra-manual: brak tekstu w %s\n", qPrintable(sourceDir));
        return false;
    }
    QTextDocument doc;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.5);
    doc.setDefaultFont(font);
    // A4 at the 96 dots per inch the text is laid out in; the writer maps
    // each page onto its own.
    const QSizeF page(794, 1123);
    const qreal margin = 64;
    doc.setPageSize(page);
    doc.setDocumentMargin(margin);
    doc.setMarkdown(text);
    const qreal textWidth = page.width() - 2 * margin;
    // Pictures by the name the text gives them, as wide as the text.
    struct Picture {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Picture> pictures;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures.push_back({it.fragment().position(), it.fragment().length(),
                                    it.fragment().charFormat().toImageFormat()});
    for (Picture& p : pictures) {
        const QString name = p.format.name();
        const QImage picture(QDir(shotDir).filePath(name));
        if (picture.isNull()) {
            std::fprintf(stderr, "veltra-manual: brak obrazu %s\n", qPrintable(name));
            return false;
        }
        doc.addResource(QTextDocument::ImageResource, QUrl(name), picture);
        p.format.setWidth(textWidth);
        p.format.setHeight(textWidth * picture.height() / picture.width());
        QTextCursor c(&doc);
        c.setPosition(p.position);
        c.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        c.setCharFormat(p.format);
    }
    QPdfWriter writer(out);
    writer.setTitle(QStringLiteral("Instrukcja obsługi programu komputerowego Talvik"));
    writer.setCreator(QStringLiteral("Veltra 2.138"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    doc.print(&writer);
    return QFileInfo(out).size() > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The pictures are taken without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra"));
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption source(QStringLiteral("source"), QStringLiteral("Folder z tekstem instrukcji."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Plik PDF instrukcji."), QStringLiteral("FILE"));
    const QCommandLineOption shots(QStringLiteral("shots"), QStringLiteral("Folder na obrazy stron."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Wielkość okna, np. 1280x720."),
                                  QStringLiteral("WxH"), QStringLiteral("1280x720"));
    parser.addOptions({source, out, shots, size});
    parser.process(app);

    const QStringList wh = parser.value(size).split(QLatin1Char('x'));
    const QSize windowSize(wh.value(0).toInt(), wh.value(1).toInt());
    if (windowSize.isEmpty() || (!parser.isSet(out) && !parser.isSet(shots))) {
        parser.showHelp(2);
    }
    QTemporaryDir scratch;
    const QString shotDir = parser.isSet(shots) ? parser.value(shots) : scratch.filePath(QStringLiteral("obrazy"));
    try {
        takePictures(shotDir, windowSize);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltra-manual: %s\n", e.what());
        return 1;
    }
    if (parser.isSet(out) && !writePdf(parser.value(source), shotDir, parser.value(out)))
        return 1;
    return 0;
}
