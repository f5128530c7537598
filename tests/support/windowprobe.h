#pragma once

#include "scripteddialogs.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

// Watches a long operation from the window's side at its first progress
// reported from inside its work (value below maximum): whether the window's
// thread was then in its event loop rather than inside the operation, and
// whether a timer fires meanwhile; with `pressCancel` it then presses
// "Anuluj".
struct WindowProbe {
    bool reached = false;     // a progress arrived
    bool inEventLoop = false;  // ... while the window's thread ran its event loop
    bool timerFired = false;   // a timer started then fired before the operation went on
    bool cancelOffered = false;

    void watch(ScriptedDialogs& d, bool pressCancel)
    {
        d.onProgress = [this, &d, pressCancel](int value, int maximum) {
            if (reached || value >= maximum)
                return;
            reached = true;
            inEventLoop = QThread::currentThread()->loopLevel() > 0;
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                timerFired = true;
                loop.quit();
            });
            loop.exec();
            cancelOffered = bool(d.cancel);
            if (pressCancel && d.cancel)
                d.cancel();
        };
    }
};

#include "store/database.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// Every row of a table, in the order of its Id, as text: to tell that an
// operation left the table exactly as it was.
inline QStringList tableContent(store::Database& db, const QString& table)
{
    QStringList rows;
    QSqlQuery q = db.query(QStringLiteral("SELECT * FROM %1 ORDER BY Id").arg(table));
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}
