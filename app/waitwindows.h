#pragma once

#include <QWidget>

class QLabel;

namespace app {

// A notice asking the user to wait: its whole content is its title. The
// title is also written inside (a desktop without a window manager shows no
// title bar), and the window is as wide as its title needs.
class WaitWindow : public QWidget {
    Q_OBJECT
public:
    WaitWindow(const QString& designTitle, QWidget* parent);
    QString designTitle() const { return m_designTitle; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitTitle();
    QString m_designTitle;
    QLabel* m_text;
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
