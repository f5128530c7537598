/*
 * Keeps the leading visible columns of a QTableView in place while the others scroll, using a
 * child QTableView laid over the left edge. The child shares the model and the selection model and
 * has no scroll bars. Vertical scroll bars are linked both ways, and header resizes are mirrored.
 * syncFrozen copies hidden state, order, widths and look to the child. It runs directly from
 * setModel and setFrozenCount, and queued after resets, column changes and section moves, with
 * scheduleSync merging repeated requests into one. moveCursor and scrollTo keep the current cell
 * from sliding under the overlay.
 */
#include "ui/frozentableview.h"

#include <QHeaderView>
#include <QScrollBar>

FrozenTableView::FrozenTableView(QWidget* parent) : QTableView(parent), m_frozen(new QTableView(this))
{
    m_frozen->setObjectName(QStringLiteral("frozenColumn"));
    // The keyboard focus always stays in the main grid.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setAutoScroll(false);
    m_frozen->verticalHeader()->hide();
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    // The overlay is drawn above the scrolled cells.
    viewport()->stackUnder(m_frozen);
    m_frozen->hide();

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Only a resized frozen column changes the overlay's width.
        if (frozenColumns().contains(logical)) {
            m_frozen->setColumnWidth(logical, size);
            updateFrozenGeometry();
        }
    });
    // Many columns are moved at once when a page arranges its grid: follow once.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &FrozenTableView::scheduleSync);
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { m_frozen->setRowHeight(logical, size); });
    // The scroll bars are linked both ways; setting a slider to the value it already has emits
    // nothing, so the pair does not loop.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
}

void FrozenTableView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    m_frozen->setModel(model);
    // Sharing the selection model makes a click in the frozen part select the same cell in the
    // grid.
    m_frozen->setSelectionModel(selectionModel());
    if (model) {
        // Queued, so the sync runs after other slots handling the same change.
        connect(model, &QAbstractItemModel::modelReset, this, &FrozenTableView::syncFrozen, Qt::QueuedConnection);
        connect(model, &QAbstractItemModel::columnsInserted, this, &FrozenTableView::syncFrozen, Qt::QueuedConnection);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &FrozenTableView::syncFrozen, Qt::QueuedConnection);
    }
    syncFrozen();
}

void FrozenTableView::setFrozenCount(int count)
{
    // The same count still resyncs, but through the queued path.
    if (count == m_count)
        return scheduleSync();
    m_count = count;
    syncFrozen();
}

void FrozenTableView::scheduleSync()
{
    // At most one sync is queued at a time.
    if (m_syncPending)
        return;
    m_syncPending = true;
    QMetaObject::invokeMethod(this, &FrozenTableView::syncFrozen, Qt::QueuedConnection);
}

QList<int> FrozenTableView::frozenColumns() const
{
    QList<int> columns;
    if (!model())
        return columns;
    // Columns are walked in visual order, skipping hidden ones, until m_count are found; with
    // m_count 1 and column 0 hidden, the first visible column is frozen.
    for (int visual = 0; visual < horizontalHeader()->count() && columns.size() < m_count; ++visual) {
        const int logical = horizontalHeader()->logicalIndex(visual);
        if (!isColumnHidden(logical))
            columns << logical;
    }
    return columns;
}

int FrozenTableView::frozenWidth() const
{
    int width = 0;
    for (int c : frozenColumns())
        width += columnWidth(c);
    return width;
}

// Column visibility and widths are set by the pages after a reload; the
// frozen view follows them.
void FrozenTableView::syncFrozen()
{
    m_syncPending = false;
    const QList<int> fixed = frozenColumns();
    if (fixed.isEmpty()) {
        m_frozen->hide();
        return;
    }
    // The overlay shows only the frozen columns.
    for (int c = 0; c < (model() ? model()->columnCount() : 0); ++c)
        m_frozen->setColumnHidden(c, !fixed.contains(c));
    // The same order of columns as the grid beside it.
    QHeaderView* mine = m_frozen->horizontalHeader();
    for (int visual = 0; visual < fixed.size(); ++visual)
        mine->moveSection(mine->visualIndex(fixed[visual]), visual);
    for (int c : fixed)
        m_frozen->setColumnWidth(c, columnWidth(c));
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->setWordWrap(wordWrap());
    m_frozen->setEditTriggers(editTriggers());
    m_frozen->setSelectionBehavior(selectionBehavior());
    m_frozen->setSelectionMode(selectionMode());
    // The frozen part never takes the focus: it shows the selection as the
    // grid beside it does while that has the focus.
    QPalette frozenPalette = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        frozenPalette.setColor(QPalette::Inactive, role, palette().color(QPalette::Active, role));
    m_frozen->setPalette(frozenPalette);
    // Style sheets are set only when they differ, since setting one restyles the widget.
    if (m_frozen->styleSheet() != styleSheet())
        m_frozen->setStyleSheet(styleSheet());
    if (m_frozen->horizontalHeader()->styleSheet() != horizontalHeader()->styleSheet())
        m_frozen->horizontalHeader()->setStyleSheet(horizontalHeader()->styleSheet());
    m_frozen->show();
    updateFrozenGeometry();
}

void FrozenTableView::updateFrozenGeometry()
{
    if (frozenColumns().isEmpty())
        return;
    // The overlay sits right of the vertical header inside the frame, exactly as wide as the
    // frozen columns and tall enough to cover the header and the cells.
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                          viewport()->height() + horizontalHeader()->height());
    // A newly shown overlay starts at the grid's scroll position.
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void FrozenTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

QModelIndex FrozenTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    const QList<int> fixed = frozenColumns();
    const int width = frozenWidth();
    // Moving left into a scrolled column now under the overlay scrolls back by the overlap: a cell
    // at x 30 with frozen width 100 and scroll value 500 sets 430.
    if (!fixed.isEmpty() && cursorAction == MoveLeft && !fixed.contains(current.column())
        && visualRect(current).topLeft().x() < width) {
        const int newValue = horizontalScrollBar()->value() + visualRect(current).topLeft().x() - width;
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void FrozenTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // A frozen cell is always in view; scrolling to it would only shift the scrollable columns.
    if (!frozenColumns().contains(index.column()))
        QTableView::scrollTo(index, hint);
}
