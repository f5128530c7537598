#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace store {

// Every question, message and waiting notice an operation gives the user.
// The window implements it with real dialogs; tests script the answers and
// record what was shown; batch jobs print.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Yes/No box; true only for Yes.
    virtual bool askYesNo(const QString& text, const QString& caption) = 0;
    // Input box; nullopt when cancelled. `masked` hides what is typed.
    virtual std::optional<QString> askText(const QString& caption, const QString& prompt,
                                           const QString& defaultText = {}, bool masked = false) = 0;
    // A folder to write into, starting at `start`; nullopt when cancelled.
    // Without a folder chooser of its own the path is asked in an input box.
    virtual std::optional<QString> chooseFolder(const QString& caption, const QString& start)
    {
        return askText(caption, QStringLiteral("Folder:"), start, false);
    }
    // Message box (caption empty: the program's own title).
    virtual void message(const QString& text, const QString& caption = {}) = 0;
    // The standard error box with a database's or the system's text.
    virtual void error(const QString& text) = 0;
    // The general waiting window: its whole content is its title.
    virtual void showWait(const QString& title) = 0;
    virtual void closeWait() = 0;
    // Progress of the operation under the waiting window. Where the
    // operation runs on a worker, "Anuluj" is honoured here: the call throws
    // OperationCancelled, which unwinds the operation through its transaction.
    virtual void progress(int /*value*/, int /*maximum*/) {}
    // A long operation runs on a worker meanwhile: the waiting window stays
    // up with "Anuluj", which calls `cancel`, and keeps the user's input from
    // the other windows until operationEnded().
    virtual void operationStarted(std::function<void()> /*cancel*/) {}
    virtual void operationEnded() {}
    // A batch job confirmed on its command line stands for the built-in
    // passwords (store/passwords.h) instead of typing them.
    virtual bool standsForPasswords() const { return false; }
    // The dialogs of another top-level window, whose boxes must come up over
    // that window and not over the one this object belongs to. Null: the
    // boxes have no owner window, so this object serves every window.
    virtual std::unique_ptr<Dialogs> forWindow(QObject* /*window*/) { return nullptr; }
};

// Thrown out of Dialogs::progress when the user stopped the operation with
// "Anuluj". Deliberately not a std::exception: handlers of database and
// system errors must let it pass to the one that started the operation.
struct OperationCancelled {};

// Shows the waiting window for the life of the object.
class WaitNotice {
public:
    WaitNotice(Dialogs& d, const QString& title) : m_d(d) { m_d.showWait(title); }
    ~WaitNotice() { m_d.closeWait(); }
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

private:
    Dialogs& m_d;
};

}  // namespace store
