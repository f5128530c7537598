/*
 * Shows the confirmations of a round picked by a prefix box and a number box, and lets the
 * approval date and the approver be edited in place once the page is unlocked. showConfirmations
 * fills m_list and the model together, so model row r always mirrors m_list[r], and paintRow
 * colours each row from its confirmation. User edits reach edited() through the model's
 * itemChanged signal. m_filling mutes that signal while the code writes cells itself, so only
 * typed text is saved.
 */
#include "results/widgets/statisticspage.h"

#include "results/pivot.h"
#include "sheets/sheetops.h"
#include "store/datetext.h"
#include "store/sharedops.h"
#include "ui/gridtools.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace results {

namespace {

// These indexes follow the order of kColumns; showConfirmations and edited() pick cells by them.
enum Column { Runda, Termin, DataZatw, Zatwierdzil, KodLab, Laboratorium };
const QStringList kColumns{"Runda", "Termin_badan", "Data_zatw", "Zatwierdzil", "Kod_lab", "Laboratorium"};

QString dateText(const QVariant& v)
{
    return store::dateTimeText(v);
}

}  // namespace

StatisticsPage::StatisticsPage(store::Session& session, QWidget* parent) : ui::Page(session, parent)
{
    auto* page = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("runda"), this));
    m_prefix = new QComboBox(this);
    m_prefix->setObjectName("prefixBox");
    // The empty first item leaves "Potwierdzenia" disabled until a prefix is chosen, because the
    // currentTextChanged connection enables the button only for non-empty text.
    m_prefix->addItem(QString());
    m_prefix->addItems(confirmationPrefixes());
    row->addWidget(m_prefix);
    m_number = new QComboBox(this);
    m_number->setObjectName("roundNumberBox");
    m_number->addItems({QString(), "1", "2", "3", "4", "5"});
    // Index 0 is the empty entry, so index 1 starts the page on round number "1".
    m_number->setCurrentIndex(1);
    m_number->setToolTip(QStringLiteral("Zmiana numeru rundy w danym roku."));
    row->addWidget(m_number);
    m_confirm = ui::addButton(row, this, QStringLiteral("Potwierdzenia"), "confirmationsButton");
    m_confirm->setEnabled(false);
    row->addStretch(1);
    page->addLayout(row);
    m_model = new QStandardItemModel(0, int(kColumns.size()), this);
    m_model->setHorizontalHeaderLabels(kColumns);
    m_grid = new QTableView(this);
    m_grid->setObjectName("confirmationsGrid");
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The colour is written as six hexadecimal digits, padded with zeros, to form a CSS #rrggbb
    // value.
    m_grid->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: #%1; }")
                              .arg(MeanHeaderColour, 6, 16, QLatin1Char('0')));
    ui::fitColumnsToContents(m_grid, 300);
    page->addWidget(m_grid, 1);

    connect(m_prefix, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { m_confirm->setEnabled(!text.isEmpty()); });
    connect(m_number, &QComboBox::currentIndexChanged, this, [this] { emit roundNumberChanged(); });
    connect(m_confirm, &QPushButton::clicked, this, &StatisticsPage::showConfirmations);
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // Without this guard, every cell text that showConfirmations or edited() writes would
        // re-enter edited() and save again.
        if (!m_filling)
            edited(item->row(), item->column());
    });
}

QString StatisticsPage::round()
{
    return confirmationRound(m_prefix->currentText(), session().year, m_number->currentText());
}

void StatisticsPage::showConfirmations()
{
    QVector<Confirmation> list;
    // list is assigned only when confirmations returns, so a failed read leaves it empty and the
    // grid below is cleared.
    store::guarded(session().dialogs, store::OnError::ServerText,
                   [&] { list = confirmations(session(), round()); });
    m_list = list;
    m_filling = true;
    m_model->removeRows(0, m_model->rowCount());
    for (int r = 0; r < m_list.size(); ++r) {
        const Confirmation& c = m_list[r];
        QList<QStandardItem*> items{new QStandardItem(c.runda),
                                    new QStandardItem(dateText(c.terminBadan)),
                                    new QStandardItem(dateText(c.dataZatw)),
                                    new QStandardItem(c.zatwierdzil.toString()),
                                    new QStandardItem(c.kodLab),
                                    new QStandardItem(c.laboratorium)};
        for (QStandardItem* i : items)
            i->setEditable(false);
        // Only these two cells accept edits, and the grid's edit triggers keep them closed until
        // setUnlocked(true).
        items[DataZatw]->setEditable(true);
        items[Zatwierdzil]->setEditable(true);
        m_model->appendRow(items);
        paintRow(r);
    }
    m_filling = false;
    // Dates and names read whole from the first show.
    ui::fitColumnsToContents(m_grid, 300);
}

void StatisticsPage::paintRow(int row)
{
    // The colour depends only on the confirmation, so it must be repainted whenever m_list[row]
    // changes.
    const QColor colour = QColor(QRgb(confirmationColour(m_list[row])));
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_model->item(row, c)->setBackground(colour);
}

void StatisticsPage::unlock()
{
    if (sheets::askUnlockStatistics(session().dialogs))
        setUnlocked(true);
}

void StatisticsPage::setUnlocked(bool unlocked)
{
    m_unlocked = unlocked;
    m_grid->setEditTriggers(unlocked ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                           | QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
}

void StatisticsPage::edited(int row, int column)
{
    // Ignores rows outside m_list and every column except the two editable ones.
    if (row < 0 || row >= m_list.size() || (column != DataZatw && column != Zatwierdzil))
        return;
    Confirmation c = m_list[row];
    const QString text = m_model->item(row, column)->text().trimmed();
    if (column == Zatwierdzil) {
        // An emptied name is stored as null, not as an empty string.
        c.zatwierdzil = text.isEmpty() ? QVariant() : QVariant(text);
    } else if (text.isEmpty()) {
        c.dataZatw = QVariant();
    } else {
        const QDateTime when = store::parseTypedDateTime(text);
        // An unreadable date is refused. The message names the accepted forms, and the cell gets
        // back the stored date, written under m_filling so the reset does not count as another
        // edit.
        if (!when.isValid()) {
            session().dialogs.error(
                QStringLiteral("\"%1\" nie jest datą (%2, z godziną gg:mm).").arg(text, QString::fromUtf8(store::TypedDateForms)));
            m_filling = true;
            m_model->item(row, column)->setText(dateText(m_list[row].dataZatw));
            m_filling = false;
            return;
        }
        c.dataZatw = when;
    }
    // The edited copy replaces m_list[row] only when the save succeeds. Both cells are then
    // rewritten from m_list either way, so after a failure the grid shows the stored values again,
    // and after a success a typed date is shown in dateText's format.
    const bool ok = store::guarded(session().dialogs, store::OnError::ServerText, [&] { saveConfirmation(session(), c); });
    m_filling = true;
    if (ok)
        m_list[row] = c;
    m_model->item(row, DataZatw)->setText(dateText(m_list[row].dataZatw));
    m_model->item(row, Zatwierdzil)->setText(m_list[row].zatwierdzil.toString());
    paintRow(row);
    m_filling = false;
}

}  // namespace results
