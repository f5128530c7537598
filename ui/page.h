#pragma once

#include "store/session.h"

#include <QWidget>

namespace ui {

// A page of the main window. The window tells its pages what happens to the
// whole program; each page reloads what it shows.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(store::Session& session, QWidget* parent = nullptr) : QWidget(parent), m_session(session) {}

    // After a successful login, with the permission class in session().login.
    virtual void applyPermissions() {}
    // Lists loaded at login (classes 0 to 2) and by the year change.
    virtual void reloadLists() {}
    // The year selector changed; `assessmentChanged` when it crossed 2017.
    virtual void yearChanged(bool /*assessmentChanged*/) {}
    // Before the year or the laboratory changes under the page: saves what
    // is being typed. False when that was refused: the change must not go on.
    virtual bool leave() { return true; }

    store::Session& session() { return m_session; }

signals:
    // Something the side panel shows changed (for example the laboratory list).
    void laboratoriesChanged();

private:
    store::Session& m_session;
};

}  // namespace ui
