#pragma once

#include <QWidget>

namespace app {

// A notice asking the user to wait: its whole content is its title.
class WaitWindow : public QWidget {
    Q_OBJECT
public:
    WaitWindow(const QString& designTitle, QWidget* parent);
    QString designTitle() const { return m_designTitle; }

private:
    QString m_designTitle;
};

// The start-up waiting window, used only by the login.
class Przerwa : public WaitWindow {
    Q_OBJECT
public:
    explicit Przerwa(QWidget* parent = nullptr);
};

// The general waiting window of every other long operation.
class Prosze_czekac : public WaitWindow {
    Q_OBJECT
public:
    explicit Prosze_czekac(QWidget* parent = nullptr);
};

}  // namespace app
