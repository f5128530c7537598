/*
 * Shows and edits the deadline kept in a shared ControlRow. The read button asks the row to read,
 * with errors shown as the server's text. Edits in the date field go straight to setDeadline, and
 * the save button calls save with the dialogs. Each deadlineShown signal refreshes the field and
 * enables the date and Save only while the row exists.
 */
#include "app/pilotgroup.h"

#include "app/core/controlrow.h"
#include "store/sharedops.h"
#include "ui/datefield.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace app {

PilotGroup::PilotGroup(ControlRow& row, store::Dialogs& dialogs, QWidget* parent)
    : QGroupBox(QStringLiteral("Pilot: "), parent), m_row(row), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("pilotGroup"));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Wersja:"), this), 0, 0);
    // The version label is set once here; showRow never updates it.
    m_version = new QLabel(QStringLiteral("1"), this);
    m_version->setObjectName(QStringLiteral("pilotVersion"));
    g->addWidget(m_version, 0, 1);
    m_read = new QPushButton(QStringLiteral("Termin badań"), this);
    m_read->setObjectName(QStringLiteral("pilotReadButton"));
    g->addWidget(m_read, 1, 0);
    // The same typed-or-picked date field as the rounds page: a text that is
    // no date is refused, never turned into some other day.
    m_date = new ui::DateField(this);
    m_date->setObjectName(QStringLiteral("pilotDate"));
    m_date->setMinimumDate(QDate(2011, 1, 1));
    // Enough width for a yyyy-mm-dd text in the current font, plus 40 pixels.
    m_date->setMinimumWidth(m_date->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40);
    g->addWidget(m_date, 1, 1);
    m_save = new QPushButton(QStringLiteral("Zapisz"), this);
    m_save->setObjectName(QStringLiteral("pilotSaveButton"));
    g->addWidget(m_save, 2, 1);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

    connect(&m_row, &ControlRow::deadlineShown, this, &PilotGroup::showRow);
    // An edit reaches the row at once, while saving is the separate step behind Save.
    connect(m_date, &ui::DateField::dateEdited, this, [this](const QDate& d) { m_row.setDeadline(d); });
    connect(m_date, &ui::DateField::refused, this, [this](const QString& m) { m_dialogs.message(m); });
    connect(m_read, &QPushButton::clicked, this,
            [this] { store::guarded(m_dialogs, store::OnError::ServerText, [this] { m_row.read(); }); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_row.save(m_dialogs); });
    // Called once here so the field matches the row before any deadlineShown arrives; without a
    // row, the date field and Save start disabled.
    showRow();
}

void PilotGroup::showRow()
{
    m_date->setDate(m_row.deadline());
    m_date->setEnabled(m_row.hasRow());
    m_save->setEnabled(m_row.hasRow());
}

}  // namespace app
