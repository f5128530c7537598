/*
 * Builds the operations page with three tabs: archiving chosen tables under a date suffix,
 * previewing any table of the database, and listing TQ_Historia by day. Two data sets owned by the
 * page, m_preview and m_history, feed the preview and history grids. Their SQL comes from the
 * admin operations functions, and every database read runs inside store::guarded, so a failure is
 * reported rather than thrown. The archive tab's table list feeds the preview: clicking a name
 * puts it on the preview button and switches to the preview tab. There, the button's text is the
 * table to show.
 */
#include "admin/widgets/operationspage.h"

#include "admin/operations.h"
#include "store/sharedops.h"
#include "ui/frozentableview.h"
#include "ui/gridtools.h"
#include "ui/operationrunner.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace admin {

namespace {
// Rows the table preview reads at a time.
constexpr int kPreviewBatch = 500;
}  // namespace

// Both sets are members built on the session's database, so they live exactly as long as the page.
OperationsPage::OperationsPage(store::Session& session, QWidget* parent)
    : ui::Page(session, parent), m_preview(session.db), m_history(session.db)
{
    // An archive or years of results can be large: the preview reads its
    // rows as the grid scrolls to them.
    m_preview.setReadOnly(true);
    m_preview.setFetchBatch(kPreviewBatch);
    setObjectName(QStringLiteral("operationsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("operationsTabs"));
    // The tab order matters: chooseTable switches to index 1, which must be the preview tab.
    m_tabs->addTab(buildArchivePage(), QStringLiteral("Archiwizacja danych"));
    m_tabs->addTab(buildPreviewPage(), QStringLiteral("Podgląd tabeli"));
    m_tabs->addTab(buildHistoryPage(), QStringLiteral("Historia"));
    ui::compactTabs(m_tabs);
    layout->addWidget(m_tabs);
    // The suffix is today's date from the start.
    fillSuffix();
}

QWidget* OperationsPage::buildArchivePage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);

    auto* left = new QVBoxLayout;
    auto* listButton = new QPushButton(QStringLiteral("Podgląd tabel danych w systemie"), page);
    listButton->setObjectName(QStringLiteral("listTablesButton"));
    listButton->setToolTip(QStringLiteral("Pokazuje wszystkie zapisane tabele w bazie danych."));
    connect(listButton, &QPushButton::clicked, this, &OperationsPage::listTables);
    left->addWidget(listButton);
    m_tableList = new QListWidget(page);
    m_tableList->setObjectName(QStringLiteral("tableList"));
    // Clicking a listed table hands its name to the preview tab.
    connect(m_tableList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseTable(item->text()); });
    left->addWidget(m_tableList, 1);
    row->addLayout(left, 1);

    auto* middle = new QVBoxLayout;
    m_calendar = new QCalendarWidget(page);
    m_calendar->setObjectName(QStringLiteral("archiveCalendar"));
    m_calendar->setSelectionMode(QCalendarWidget::NoSelection);  // shows today only
    middle->addWidget(m_calendar);
    auto* suffixRow = new QHBoxLayout;
    auto* suffixButton = new QPushButton(QStringLiteral("Rozszerzenie"), page);
    suffixButton->setObjectName(QStringLiteral("suffixButton"));
    suffixButton->setToolTip(
        QStringLiteral("Generuje nazwę na podstawie daty, która zostaje dołączona do archiwizowanej tabeli."));
    // The button refills the suffix with today's date and overwrites any hand edit. The field
    // itself takes any text, and archiveTables checks it.
    connect(suffixButton, &QPushButton::clicked, this, &OperationsPage::fillSuffix);
    suffixRow->addWidget(suffixButton);
    m_suffix = new QLineEdit(page);
    m_suffix->setObjectName(QStringLiteral("suffixField"));
    suffixRow->addWidget(m_suffix);
    middle->addLayout(suffixRow);
    auto* archiveButton = new QPushButton(QStringLiteral("Wykonaj archiwizację"), page);
    archiveButton->setObjectName(QStringLiteral("archiveButton"));
    archiveButton->setToolTip(QStringLiteral("Wykonuje archiwizację zadanych tabel dodając do nich rozszerzenie."));
    connect(archiveButton, &QPushButton::clicked, this, &OperationsPage::archive);
    middle->addWidget(archiveButton);
    middle->addStretch();
    row->addLayout(middle);

    auto* group = new QGroupBox(QStringLiteral("Tabele do archiwizacji: "), page);
    group->setObjectName(QStringLiteral("archiveBoxes"));
    auto* boxes = new QVBoxLayout(group);
    for (const auto& b : admin::archiveBoxes()) {
        auto* box = new QCheckBox(QString::fromUtf8(b.caption), group);
        box->setChecked(b.tickedAtStart);
        // Each box carries its table name in the "table" property, which archive() reads; the
        // caption is only what the user sees.
        box->setProperty("table", QString::fromUtf8(b.table));
        // m_boxes keeps the archiveBoxes() order, so the ticked tables reach archiveTables in
        // archiving order.
        m_boxes << box;
        boxes->addWidget(box);
    }
    auto* all = new QPushButton(QStringLiteral("Zaznacz wszystkie"), group);
    all->setObjectName(QStringLiteral("tickAllButton"));
    connect(all, &QPushButton::clicked, this, [this] { tickAll(true); });
    boxes->addWidget(all);
    auto* none = new QPushButton(QStringLiteral("Wyczyść"), group);
    none->setObjectName(QStringLiteral("clearBoxesButton"));
    connect(none, &QPushButton::clicked, this, [this] { tickAll(false); });
    boxes->addWidget(none);
    boxes->addStretch();
    row->addWidget(group);
    return page;
}

QWidget* OperationsPage::buildPreviewPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    // The button starts with PreviewDesignCaption. For that caption tablePreviewSql returns empty
    // SQL without a message, so a click before a table is chosen does nothing.
    m_previewButton = new QPushButton(QString::fromUtf8(PreviewDesignCaption), page);
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    connect(m_previewButton, &QPushButton::clicked, this, &OperationsPage::showPreview);
    top->addWidget(m_previewButton);
    top->addWidget(new QLabel(QStringLiteral("sortuj wg pola:"), page));
    m_sortField = new QLineEdit(page);
    m_sortField->setObjectName(QStringLiteral("sortField"));
    // The text is passed as typed; tablePreviewSql checks it against the table's columns.
    m_sortField->setToolTip(QStringLiteral("Kolumny tabeli oddzielone przecinkami, każda z ASC lub DESC albo bez."));
    top->addWidget(m_sortField, 1);
    layout->addLayout(top);
    m_previewGrid = new QTableView(page);
    m_previewGrid->setObjectName(QStringLiteral("previewGrid"));
    m_previewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewGrid->setModel(&m_preview);
    layout->addWidget(m_previewGrid, 1);
    return page;
}

QWidget* OperationsPage::buildHistoryPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Data:"), page));
    m_historyDate = new QLineEdit(page);
    m_historyDate->setObjectName(QStringLiteral("historyDate"));
    m_historyDate->setPlaceholderText(QStringLiteral("rrrr-mm-dd"));
    m_historyDate->setToolTip(QStringLiteral("Wpisy całego dnia; pole puste: wszystkie wpisy."));
    top->addWidget(m_historyDate);
    connect(ui::addButton(top, page, QStringLiteral("Lista"), QStringLiteral("historyListButton")),
            &QPushButton::clicked, this, &OperationsPage::listHistory);
    connect(ui::addButton(top, page, QStringLiteral("wszystkie wpisy"), QStringLiteral("historyAllButton")),
            &QPushButton::clicked, this, &OperationsPage::listAllHistory);
    top->addWidget(new QLabel(QStringLiteral("Sort."), page));
    m_historySort = new QComboBox(page);
    m_historySort->setObjectName(QStringLiteral("historySort"));
    m_historySort->addItems(historySortOrders());
    m_historySort->setCurrentIndex(0);
    // A new order relists only a history already shown; before the first listing, nothing is read.
    connect(m_historySort, &QComboBox::currentTextChanged, this, [this] {
        if (m_history.isOpen())
            listHistory();
    });
    top->addWidget(m_historySort);
    top->addStretch();
    layout->addLayout(top);
    m_historyGrid = new FrozenTableView(page);
    m_historyGrid->setObjectName(QStringLiteral("historyGrid"));
    m_historyGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_historyGrid->setModel(&m_history);
    layout->addWidget(m_historyGrid, 1);
    return page;
}

// Only the history is reloaded; the table list and the preview wait for their buttons.
void OperationsPage::reloadLists()
{
    listHistory();
}

void OperationsPage::listTables()
{
    // The list is cleared only after the names are read, so a failed read keeps the old list.
    store::guarded(session().dialogs, store::OnError::ServerText, [&] {
        const QStringList names = databaseTables(session().db, session().dialogs);
        m_tableList->clear();
        m_tableList->addItems(names);
    });
}

void OperationsPage::fillSuffix()
{
    // archiveSuffix gives the date as six digits, YYMMDD.
    m_suffix->setText(archiveSuffix(QDate::currentDate()));
}

void OperationsPage::archive()
{
    QStringList tables;
    for (auto* box : m_boxes)
        if (box->isChecked())
            tables << box->property("table").toString();
    const QString suffix = m_suffix->text();
    // The suffix is passed as typed, even when empty; archiveTables decides what to copy, refuse
    // or report.
    ui::runOperation(session(), [&](store::Session& s) { archiveTables(s.db, s.dialogs, suffix, tables); });
}

void OperationsPage::tickAll(bool ticked)
{
    for (auto* box : m_boxes)
        box->setChecked(ticked);
}

void OperationsPage::chooseTable(const QString& name)
{
    // An empty name is ignored, so the button never loses its caption.
    if (name.isEmpty())
        return;
    m_previewButton->setText(name);
    m_tabs->setCurrentIndex(1);
}

void OperationsPage::showPreview()
{
    // The button's text is the table: either a name chosen from the list or the design caption.
    const QString table = m_previewButton->text();
    const QString sql = tablePreviewSql(session(), table, m_sortField->text());
    // Empty SQL means there is nothing to show, and the grid keeps its current rows.
    if (sql.isEmpty())
        return;
    // A refusal keeps what the grid showed before: open() reads before it
    // lets the old rows go.
    store::guarded(session().dialogs, store::OnError::ServerText, [&] { m_preview.open(table, sql); });
}

void OperationsPage::listHistory()
{
    store::guarded(session().dialogs, store::OnError::ServerText, [&] {
        QVariantList params;
        // historySql runs before close. A text that is not a date throws DbError before the old
        // rows are dropped, and guarded reports it.
        const QString sql = historySql(m_historyDate->text(), m_historySort->currentText(), params);
        m_history.close();
        m_history.open(QStringLiteral("TQ_Historia"), sql, params);
        // The first column is set frozen again after each open.
        m_historyGrid->setFrozenCount(1);
    });
}

void OperationsPage::listAllHistory()
{
    // An empty date makes historySql list every entry.
    m_historyDate->clear();
    listHistory();
}

}  // namespace admin
