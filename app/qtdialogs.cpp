#include "app/qtdialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace app {

namespace {
const char* const kProgramTitle = "Veltra";
}

bool QtDialogs::askYesNo(const QString& text, const QString& caption)
{
    return QMessageBox::question(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::askText(const QString& caption, const QString& prompt, const QString& defaultText,
                                          bool masked)
{
    bool ok = false;
    // Questions asked only in the title would be easy to miss (and invisible
    // without a window manager): an empty prompt repeats the title.
    const QString text = QInputDialog::getText(m_parent, caption, prompt.isEmpty() ? caption : prompt,
                                               masked ? QLineEdit::Password : QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

void QtDialogs::message(const QString& text, const QString& caption)
{
    QMessageBox::information(m_parent, caption.isEmpty() ? QString(kProgramTitle) : caption, text);
}

void QtDialogs::error(const QString& text)
{
    QMessageBox::critical(m_parent, QStringLiteral("Błąd"), text);
}

void QtDialogs::showWait(const QString& title)
{
    if (!m_wait)
        return;
    m_waitTitle = title;
    m_wait->setWindowTitle(title);
    m_wait->show();
    m_wait->raise();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtDialogs::progress(int value, int maximum)
{
    if (!m_wait || !m_wait->isVisible() || maximum <= 0)
        return;
    m_wait->setWindowTitle(QStringLiteral("%1 (%2 z %3)").arg(m_waitTitle).arg(value).arg(maximum));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::unique_ptr<store::Dialogs> QtDialogs::forWindow(QObject* window)
{
    auto d = std::make_unique<QtDialogs>(qobject_cast<QWidget*>(window));
    d->setWaitWindow(m_wait);
    return d;
}

void QtDialogs::closeWait()
{
    if (m_wait)
        m_wait->hide();
}

}  // namespace app
