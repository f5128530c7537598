#include "ui/frozentableview.h"

#include <QHeaderView>
#include <QScrollBar>

FrozenTableView::FrozenTableView(QWidget* parent) : QTableView(parent), m_frozen(new QTableView(this))
{
    m_frozen->setObjectName(QStringLiteral("frozenColumn"));
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setAutoScroll(false);
    m_frozen->verticalHeader()->hide();
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    viewport()->stackUnder(m_frozen);
    m_frozen->hide();

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical == frozenColumn()) {
            m_frozen->setColumnWidth(logical, size);
            updateFrozenGeometry();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { m_frozen->setRowHeight(logical, size); });
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
}

void FrozenTableView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    m_frozen->setModel(model);
    m_frozen->setSelectionModel(selectionModel());
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &FrozenTableView::syncFrozen, Qt::QueuedConnection);
        connect(model, &QAbstractItemModel::columnsInserted, this, &FrozenTableView::syncFrozen, Qt::QueuedConnection);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &FrozenTableView::syncFrozen, Qt::QueuedConnection);
    }
    syncFrozen();
}

int FrozenTableView::frozenColumn() const
{
    if (!model())
        return -1;
    for (int visual = 0; visual < horizontalHeader()->count(); ++visual) {
        const int logical = horizontalHeader()->logicalIndex(visual);
        if (!isColumnHidden(logical))
            return logical;
    }
    return -1;
}

// Column visibility and widths are set by the pages after a reload; the
// frozen view follows them.
void FrozenTableView::syncFrozen()
{
    const int fixed = frozenColumn();
    if (fixed < 0) {
        m_frozen->hide();
        return;
    }
    for (int c = 0; c < (model() ? model()->columnCount() : 0); ++c)
        m_frozen->setColumnHidden(c, c != fixed);
    m_frozen->setColumnWidth(fixed, columnWidth(fixed));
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
    m_frozen->setStyleSheet(styleSheet());
    m_frozen->show();
    updateFrozenGeometry();
}

void FrozenTableView::updateFrozenGeometry()
{
    const int fixed = frozenColumn();
    if (fixed < 0)
        return;
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(fixed),
                          viewport()->height() + horizontalHeader()->height());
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
    const int fixed = frozenColumn();
    if (fixed >= 0 && cursorAction == MoveLeft && current.column() != fixed
        && visualRect(current).topLeft().x() < m_frozen->columnWidth(fixed)) {
        const int newValue = horizontalScrollBar()->value() + visualRect(current).topLeft().x()
                             - m_frozen->columnWidth(fixed);
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void FrozenTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (index.column() != frozenColumn())
        QTableView::scrollTo(index, hint);
}
