#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace app {

// A notice asking the user to wait: its whole content is its title. The
// title is also written inside (a desktop without a window manager shows no
// title bar), and the window is as wide as its title needs.
class WaitWindow : public QWidget {
    Q_OBJECT
public:
    WaitWindow(const QString& designTitle, QWidget* parent);
    QString designTitle() const { return m_designTitle; }
    // "Anuluj" under the title while an operation that can be stopped runs;
    // none with an empty action.
    void setCancel(std::function<void()> cancel);

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitTitle();
    QString m_designTitle;
    QLabel* m_text;
    QPushButton* m_cancelButton;
    std::function<void()> m_cancel;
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
