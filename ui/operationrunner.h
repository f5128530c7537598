#pragma once

#include "store/session.h"

#include <functional>

namespace ui {

enum class OperationOutcome {
    Finished,   // the work returned
    Cancelled,  // "Anuluj": the work unwound through its transaction, nothing kept
    Failed,     // an error the work did not handle (already shown)
};

// Runs a long operation of the window (calculation, transfer, formatting,
// import, report, new year, archiving) on a worker thread with its own
// connection to the session's database, so that the window keeps drawing
// and its timers keep running. The work gets a session of its own: the same
// login and year, that connection, and dialogs whose questions and messages
// are shown by the window's thread (the worker waits for the answer), whose
// waiting window and progress go to the session's dialogs, and whose
// progress() throws store::OperationCancelled once "Anuluj" was pressed,
// until the worker's connection has committed something.
// Returns when the work has ended; the caller then reloads what it shows.
// A run asked for while another runs (a nested call) runs directly.
OperationOutcome runOperation(store::Session& session, const std::function<void(store::Session&)>& work);

// Runs `f` on the window's thread and waits for it: for the work of
// runOperation to reach the page's widgets or the window's own connection.
// On the window's thread it simply calls `f`.
void onWindowThread(const std::function<void()>& f);

}  // namespace ui
