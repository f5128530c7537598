#pragma once

#include "store/dialogs.h"

#include <QQueue>
#include <QStringList>
#include <functional>

#include <functional>

// Dialogs for tests: answers come from a script, everything shown is recorded.
class ScriptedDialogs : public store::Dialogs {
public:
    QQueue<bool> yesNo;             // answers to askYesNo; No when empty
    QQueue<QString> texts;          // answers to askText; cancelled when empty
    QStringList shown;              // messages, errors ("ERROR: ..."), questions ("?..."), waits ("WAIT: ...")
    QStringList messages;           // message() texts only
    QStringList errors;             // error() texts only
    int openWaits = 0;
    // Called as a question comes up, to look at the window meanwhile.
    std::function<void(const QString&)> whileAsking;

    bool askYesNo(const QString& text, const QString& caption) override
    {
        shown << "?" + text + " [" + caption + "]";
        if (whileAsking)
            whileAsking(text);
        return yesNo.isEmpty() ? false : yesNo.dequeue();
    }
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString&, bool) override
    {
        shown << "INPUT: " + caption + prompt;
        if (texts.isEmpty())
            return std::nullopt;
        return texts.dequeue();
    }
    void message(const QString& text, const QString& caption) override
    {
        shown << text;
        messages << text;
        lastCaption = caption;
    }
    void error(const QString& text) override
    {
        shown << "ERROR: " + text;
        errors << text;
    }
    void showWait(const QString& title) override
    {
        shown << "WAIT: " + title;
        ++openWaits;
    }
    void closeWait() override { openWaits = qMax(0, openWaits - 1); }
    void progress(int value, int maximum) override
    {
        if (onProgress)
            onProgress(value, maximum);
    }
    // "Anuluj" of the operation running on a worker; empty when none runs.
    void operationStarted(std::function<void()> c) override { cancel = std::move(c); }
    void operationEnded() override { cancel = {}; }

    std::function<void(int value, int maximum)> onProgress;  // called with every progress
    std::function<void()> cancel;

    QString lastCaption;
};
