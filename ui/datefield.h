#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

namespace ui {

// A date that may be empty, typed as 2026-11-15 or 15.11.2026 or picked
// from a calendar. An empty field opens on today's date; Escape gives back
// what the field held before (an empty field stays empty).
class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);

    QDate date() const { return m_date; }
    // Shows `date` (an invalid date empties the field) without signalling.
    void setDate(const QDate& date);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    QLineEdit* lineEdit() const { return m_edit; }

    // Dates before `earliest` are refused (none by default); the calendar starts there.
    void setMinimumDate(const QDate& earliest);
    QDate minimumDate() const { return m_minimum; }

    // Takes what was typed (as Enter or leaving the field does).
    void commit();

    // Reads a typed date; an invalid date when the text is not one.
    static QDate parse(const QString& text);

signals:
    // The user committed a new date (invalid: emptied the field).
    void dateEdited(const QDate& date);
    // The typed text is not a date; the field shows its previous value.
    void refused(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void revert();
    void showCalendar();

    QLineEdit* m_edit;
    QToolButton* m_button;
    QCalendarWidget* m_calendar = nullptr;
    QDate m_date;
    QDate m_minimum;
    bool m_readOnly = false;
    bool m_prefilled = false;  // today's date shown in an empty field, not typed
};

}  // namespace ui
