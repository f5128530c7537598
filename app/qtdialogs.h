#pragma once

#include "app/waitwindows.h"
#include "store/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace app {

// Dialogs of the window: Qt's message and input boxes with Polish buttons,
// and the general waiting window Prosze_czekac.
class QtDialogs : public store::Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void setWaitWindow(WaitWindow* w) { m_wait = w; }

    bool askYesNo(const QString& text, const QString& caption) override;
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString& defaultText,
                                   bool masked) override;
    std::optional<QString> chooseFolder(const QString& caption, const QString& start) override;
    void message(const QString& text, const QString& caption) override;
    void error(const QString& text) override;
    void showWait(const QString& title) override;
    void closeWait() override;
    // Shown in the waiting window's title after its own: "(3 z 40)".
    void progress(int value, int maximum) override;
    // The waiting window stays up, with "Anuluj", for the whole operation
    // and keeps the user's input from the other windows meanwhile.
    void operationStarted(std::function<void()> cancel) override;
    void operationEnded() override;
    // Boxes over `window`, sharing this object's waiting window.
    std::unique_ptr<store::Dialogs> forWindow(QObject* window) override;

private:
    QPointer<QWidget> m_parent;
    QPointer<WaitWindow> m_wait;
    QString m_waitTitle;
    bool m_operation = false;
};

}  // namespace app
