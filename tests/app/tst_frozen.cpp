#include "ui/frozentableview.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QtTest>

namespace {

// Five rows of eight columns that can be reloaded, as a data set is.
class Table : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return 5; }
    int columnCount(const QModelIndex& = {}) const override { return 8; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QString("r%1c%2").arg(i.row()).arg(i.column())) : QVariant();
    }
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
};

}  // namespace

// The grid with a fixed first column: the fixed part shows the first visible
// column of the grid as the pages set it up, shares the grid's selection and
// stays in place while the grid scrolls sideways.
class TestFrozen : public QObject {
    Q_OBJECT

private slots:
    void followsColumnsSelectionAndScrolling();
};

void TestFrozen::followsColumnsSelectionAndScrolling()
{
    Table model;
    FrozenTableView grid;
    grid.setModel(&model);
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // A page hides the first column after a reload: the next visible one is fixed.
    connect(&model, &QAbstractItemModel::modelReset, &grid, [&grid] {
        grid.setColumnHidden(0, true);
        grid.setColumnWidth(1, 120);
    });
    model.reload();
    QCoreApplication::processEvents();
    QTableView* frozen = grid.frozenView();
    QVERIFY(frozen->isVisible());
    for (int c = 0; c < 8; ++c)
        QCOMPARE(frozen->isColumnHidden(c), c != 1);
    QCOMPARE(frozen->width(), 120);

    grid.setColumnWidth(1, 90);
    QCOMPARE(frozen->columnWidth(1), 90);
    QCOMPARE(frozen->width(), 90);

    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.selectRow(3);
    QVERIFY(frozen->selectionModel()->isSelected(model.index(3, 1)));

    // Scrolling to the last column leaves the fixed part where it is.
    const QPoint before = frozen->pos();
    grid.scrollTo(model.index(3, 7));
    QVERIFY(grid.horizontalScrollBar()->value() > 0);
    QCOMPARE(frozen->pos(), before);
    QCOMPARE(frozen->horizontalScrollBar()->value(), 0);
}

QTEST_MAIN(TestFrozen)
#include "tst_frozen.moc"
