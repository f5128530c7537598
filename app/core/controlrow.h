#pragma once

#include "store/dataset.h"

#include <QDate>
#include <QObject>
#include <QString>

namespace app {

// Dates shown as text on the side panel: yyyy-mm-dd.
QString dateText(const QVariant& value);
QDate dateOf(const QVariant& value);

// The control row of TQ_Pilot: one row for the whole scheme, read first by
// every login (it proves the database is there) and edited by the organisers
// in the group "Pilot: ". One data set shared by both.
class ControlRow : public QObject {
    Q_OBJECT
public:
    explicit ControlRow(store::Database& db, QObject* parent = nullptr);

    // Reads the row again and leaves it in edit mode, so the date field edits
    // it directly. Throws store::DbError. Returns the deadline text.
    QString read();
    // "Zapisz": posts the row; a refusal is reported and the row stays
    // edited with what was typed. Returns the deadline text of the row.
    QString save(store::Dialogs& dialogs);

    bool hasRow() const { return m_set.isOpen() && !m_set.isEmpty(); }
    QDate deadline() const;
    QString deadlineText() const;
    // Edits the deadline; nothing is stored until save().
    void setDeadline(const QDate& date);

    store::DataSet& dataSet() { return m_set; }

signals:
    // The deadline box shows this after a read or a save.
    void deadlineShown(const QString& text);

private:
    store::DataSet m_set;
};

}  // namespace app
