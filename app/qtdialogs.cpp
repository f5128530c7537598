/*
 * Implements store::Dialogs with Qt's standard dialogs, all parented to m_parent, plus a wait
 * window set from outside. While m_operation is set, the wait window is application-modal with a
 * cancel action, and closeWait leaves it up. showWait and progress pump events only when no
 * operation is running. forWindow makes dialogs for another window that share the same wait
 * window.
 */
#include "app/qtdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace app {

namespace {
const char* const kProgramTitle = "Veltra";
}

bool QtDialogs::askYesNo(const QString& text, const QString& caption)
{
    // No is the default button, so Enter with no choice made answers no.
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
    // Cancel gives nullopt, while OK on an empty field gives an empty string, so callers can tell
    // the two apart.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtDialogs::chooseFolder(const QString& caption, const QString& start)
{
    const QString folder = QFileDialog::getExistingDirectory(m_parent, caption, start);
    // A cancelled folder dialog returns an empty path, which is reported as nullopt.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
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
    // Kept so that progress can rebuild the title with its counts.
    m_waitTitle = title;
    m_wait->setWindowTitle(title);
    m_wait->show();
    m_wait->raise();
    // A worker's operation leaves the window's thread free to draw.
    if (!m_operation)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtDialogs::progress(int value, int maximum)
{
    if (!m_wait || !m_wait->isVisible() || maximum <= 0)
        return;
    // For the title "Kopia" with value 3 of 10, this sets "Kopia (3 z 10)"; it is built from the
    // stored title each time, so counts never pile up.
    m_wait->setWindowTitle(QStringLiteral("%1 (%2 z %3)").arg(m_waitTitle).arg(value).arg(maximum));
    if (!m_operation)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::unique_ptr<store::Dialogs> QtDialogs::forWindow(QObject* window)
{
    // qobject_cast gives null when the window is no widget; those dialogs then open without a
    // parent.
    auto d = std::make_unique<QtDialogs>(qobject_cast<QWidget*>(window));
    d->setWaitWindow(m_wait);
    return d;
}

void QtDialogs::closeWait()
{
    // During an operation the window stays until the operation has ended.
    if (m_wait && !m_operation)
        m_wait->hide();
}

void QtDialogs::operationStarted(std::function<void()> cancel)
{
    if (!m_wait)
        return;
    m_operation = true;
    m_wait->hide();  // modality changes only while hidden
    m_wait->setWindowModality(Qt::ApplicationModal);
    m_wait->setCancel(std::move(cancel));
    // Any title set earlier by showWait gives way to the wait window's own design title.
    m_waitTitle = m_wait->designTitle();
    m_wait->setWindowTitle(m_waitTitle);
    m_wait->show();
    m_wait->raise();
}

void QtDialogs::operationEnded()
{
    m_operation = false;
    if (!m_wait)
        return;
    // Hidden before the modality changes, as in operationStarted; the cancel action is cleared so
    // the ended operation's handler is no longer held.
    m_wait->hide();
    m_wait->setCancel({});
    m_wait->setWindowModality(Qt::NonModal);
}

}  // namespace app
