#pragma once

#include <QFrame>
#include <QLabel>

class QComboBox;
class QLineEdit;

namespace app {

class AnalogClock;

// A label that reacts to a click (the date label opens the menu "Inne").
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// The main window's side panel, top to bottom: clock, date, year, laboratory,
// decoration, deployment profile, deadline, permission class, operator.
class SidePanel : public QFrame {
    Q_OBJECT
public:
    SidePanel(const QString& profileWord, QWidget* parent = nullptr);

    ClickableLabel* dateLabel() const { return m_date; }
    QComboBox* yearSelector() const { return m_year; }
    QComboBox* labSelector() const { return m_lab; }
    QComboBox* profileSelector() const { return m_profile; }
    QLabel* deadlineLabel() const { return m_deadline; }
    QLabel* classLabel() const { return m_class; }
    QLineEdit* operatorField() const { return m_operator; }

    QString year() const;
    void setYears(const QStringList& years, const QString& current);
    // Refills the laboratory selector without changing its text.
    void setLabCodes(const QStringList& codes);
    QString labCode() const;
    void setLabCode(const QString& code);

private:
    AnalogClock* m_clock;
    ClickableLabel* m_date;
    QComboBox* m_year;
    QComboBox* m_lab;
    QComboBox* m_profile;
    QLabel* m_deadline;
    QLabel* m_class;
    QLineEdit* m_operator;
};

}  // namespace app
