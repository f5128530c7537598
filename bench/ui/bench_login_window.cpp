// The peer of the program's start-up: a bare Qt window with a login and a
// password field and a button, shown maximised like the main window; the
// process ends at its first paint. Run side by side with bench_startup as
// whole processes (e.g. /usr/bin/time -v, several runs each).
#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

class LoginWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent* e) override
    {
        QWidget::paintEvent(e);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LoginWindow w;
    auto* form = new QFormLayout(&w);
    form->addRow(QStringLiteral("Login"), new QLineEdit(&w));
    auto* password = new QLineEdit(&w);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Hasło"), password);
    form->addRow(new QPushButton(QStringLiteral("Logowanie"), &w));
    w.showMaximized();
    return app.exec();
}
