#include "ui/operationrunner.h"

#include "store/dberrors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

namespace ui {

namespace {

// The object the worker's calls are queued to: it lives on the window's thread.
QObject* windowObject()
{
    return QCoreApplication::instance();
}

bool onWindow()
{
    return QThread::currentThread() == windowObject()->thread();
}

// Dialogs of the worker: every call is made by the window's thread on the
// session's own dialogs, in order, while the worker waits.
class WorkerDialogs : public store::Dialogs {
public:
    WorkerDialogs(store::Dialogs& window, const std::atomic<bool>& cancel, const store::Database& db)
        : m_window(window), m_cancel(cancel), m_db(db), m_commitsAtStart(db.commits())
    {
    }

    bool askYesNo(const QString& text, const QString& caption) override
    {
        bool answer = false;
        onWindowThread([&] { answer = m_window.askYesNo(text, caption); });
        return answer;
    }
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString& defaultText,
                                   bool masked) override
    {
        std::optional<QString> answer;
        onWindowThread([&] { answer = m_window.askText(caption, prompt, defaultText, masked); });
        return answer;
    }
    void message(const QString& text, const QString& caption) override
    {
        onWindowThread([&] { m_window.message(text, caption); });
    }
    void error(const QString& text) override
    {
        onWindowThread([&] { m_window.error(text); });
    }
    void showWait(const QString& title) override
    {
        onWindowThread([&] { m_window.showWait(title); });
    }
    void closeWait() override
    {
        onWindowThread([&] { m_window.closeWait(); });
    }
    void progress(int value, int maximum) override
    {
        onWindowThread([&] { m_window.progress(value, maximum); });
        // Once the operation has committed, stopping it would only hide what
        // it did: it finishes instead.
        if (m_cancel.load() && m_db.commits() == m_commitsAtStart)
            throw store::OperationCancelled{};
    }
    bool standsForPasswords() const override { return m_window.standsForPasswords(); }

private:
    store::Dialogs& m_window;
    const std::atomic<bool>& m_cancel;
    const store::Database& m_db;
    const int m_commitsAtStart;
};

bool g_running = false;

}  // namespace

void onWindowThread(const std::function<void()>& f)
{
    if (onWindow()) {
        f();
        return;
    }
    // What `f` throws (a refused read of the window's connection) goes back
    // to the worker: it must not leave the window's event loop.
    std::exception_ptr thrown;
    QMetaObject::invokeMethod(
        windowObject(),
        [&] {
            try {
                f();
            } catch (...) {
                thrown = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (thrown)
        std::rethrow_exception(thrown);
}

OperationOutcome runOperation(store::Session& session, const std::function<void(store::Session&)>& work)
{
    if (g_running || !onWindow()) {
        try {
            work(session);
            return OperationOutcome::Finished;
        } catch (const store::OperationCancelled&) {
            return OperationOutcome::Cancelled;
        }
    }
    std::atomic<bool> cancel{false};
    OperationOutcome outcome = OperationOutcome::Failed;
    const store::ConnectionParams params = session.db.params();
    const int lockWait = session.db.lockWait();
    const QString year = session.year;
    const store::LoginState login = session.login;
    const store::Assessment assessment = session.assessment;
    store::Dialogs& dialogs = session.dialogs;

    std::unique_ptr<QThread> thread(QThread::create([&] {
        const auto tell = [&](const QString& text) { onWindowThread([&] { dialogs.error(text); }); };
        try {
            // The connection belongs to the worker: opened, used and closed there.
            const std::unique_ptr<store::Database> db = store::Database::open(params);
            db->setLockWait(lockWait);
            WorkerDialogs workerDialogs(dialogs, cancel, *db);
            store::Session own(*db, workerDialogs, year);
            own.login = login;
            own.assessment = assessment;
            work(own);
            outcome = OperationOutcome::Finished;
        } catch (const store::OperationCancelled&) {
            outcome = OperationOutcome::Cancelled;
        } catch (const store::DbError& e) {
            if (!e.repeatsLostConnection())
                tell(store::describeError(e));
        } catch (const std::exception& e) {
            tell(QString::fromLocal8Bit(e.what()));
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    g_running = true;
    dialogs.operationStarted([&cancel] { cancel = true; });
    thread->start();
    loop.exec();
    // Quitting the program ends every event loop at once: the worker's
    // questions are still answered until it has ended.
    while (!thread->wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents();
    dialogs.operationEnded();
    g_running = false;
    return outcome;
}

}  // namespace ui
