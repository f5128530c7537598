/*
 * Helpers that pages use to wire grids to a store::DataSet. They cover state lamps, column
 * visibility and widths, a navigator bar, and tab captions. bindGrid keeps the grid's current row
 * and the data set's current row in step, installs a ColumnDelegate, and routes the data set's
 * refusals to a message box once per data set. Navigator buttons run the data set's moves and
 * edits through store::guarded, which reports failures through the dialogs. Lambdas capture data
 * and dialogs by reference, so both must outlive the widgets.
 */
#include "ui/gridtools.h"

#include "store/dataset.h"
#include "store/dberrors.h"
#include "ui/columndelegate.h"
#include "store/sharedops.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace ui {

QLabel* makeIndicator(QWidget* parent, const QString& objectName)
{
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setFixedSize(16, 16);
    // The lamp is grey until setIndicator first colours it.
    l->setStyleSheet("background-color: #C0C0C0; border-radius: 8px;");
    return l;
}

void setIndicator(QLabel* indicator, bool editing)
{
    const QString colour = editing ? "#FF0000" : "#008000";
    // The colour is kept as a property too, so it can be read without parsing the style sheet.
    indicator->setProperty("colour", colour);
    indicator->setStyleSheet(QString("background-color: %1; border-radius: 8px;").arg(colour));
}

void bindGrid(QTableView* view, store::DataSet& data, store::Dialogs& dialogs, bool wholeRows)
{
    view->setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    const QItemSelectionModel::SelectionFlags how =
        wholeRows ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows : QItemSelectionModel::ClearAndSelect;
    // Moves the grid's current cell to the data set's current row, or clears the selection when
    // the data set has none.
    auto select = [view, &data, how] {
        const int row = data.current();
        QItemSelectionModel* sel = view->selectionModel();
        if (!sel)
            return;
        if (row < 0) {
            sel->clearSelection();
            return;
        }
        const QModelIndex at = sel->currentIndex();
        int column = at.column();
        // A row is marked in a column the user sees: before the first click
        // the grid has no column of its own, and column 0 is often a hidden key.
        if (column < 0 || view->isColumnHidden(column)) {
            column = -1;
            for (int visual = 0; visual < view->horizontalHeader()->count() && column < 0; ++visual) {
                const int logical = view->horizontalHeader()->logicalIndex(visual);
                if (!view->isColumnHidden(logical))
                    column = logical;
            }
            // With every column hidden, column 0 is used.
            column = qMax(0, column);
        } else if (at.row() == row) {
            // When the grid is already on that row in a visible column, nothing is done; this also
            // ends the round trip through currentRowChanged.
            return;
        }
        sel->setCurrentIndex(data.index(row, column), how);
        view->scrollTo(data.index(row, column));
    };
    QObject::connect(&data, &store::DataSet::currentChanged, view, select);
    // Queued, so the view has its new rows before the selection is set.
    QObject::connect(&data, &QAbstractItemModel::modelReset, view, select, Qt::QueuedConnection);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [&data, &dialogs, select](const QModelIndex& now) {
                         // Changes made by select itself find the row already current and stop
                         // here, so setCurrent is not called again.
                         if (!now.isValid() || now.row() == data.current())
                             return;
                         // Moving on posts the row being edited. A refused post keeps the
                         // row current and shows what the table holds for it.
                         try {
                             // Setting the current row may post the row being edited and throw
                             // DbError.
                             data.setCurrent(now.row());
                         } catch (const store::DbError& e) {
                             dialogs.error(store::describeError(e)
                                           + QStringLiteral("\n\nWiersz odczytano ponownie z bazy danych."));
                             // The reload runs guarded, so its own failure is shown rather than
                             // thrown out of the slot.
                             store::guarded(dialogs, store::OnError::ServerText,
                                            [&] { data.reloadRow(data.current()); });
                             // select puts the grid back on the row that stayed current.
                             select();
                         }
                     });
    // The view is the delegate's parent.
    view->setItemDelegate(new ColumnDelegate(data, view));
    // One report per data set, however many grids show it.
    if (!data.property("refusalsReported").toBool()) {
        // A dynamic property on the data set marks the connection as already made.
        data.setProperty("refusalsReported", true);
        QObject::connect(&data, &store::DataSet::refused, &data,
                         [&dialogs](const QString& message) { dialogs.message(message); });
    }
}

void showOnlyFields(QTableView* view, const store::DataSet& data, const QStringList& fields)
{
    for (int c = 0; c < data.columnCount(); ++c) {
        bool shown = false;
        for (const auto& f : fields)
            shown = shown || f.compare(data.fieldNames().value(c), Qt::CaseInsensitive) == 0;
        view->setColumnHidden(c, !shown);
    }
    giveNamesRoom(view, data);
}

void giveNamesRoom(QTableView* view, const store::DataSet& data)
{
    // Names are the long texts of these lists: give them room on one line.
    for (int c = 0; c < data.columnCount(); ++c) {
        const QString field = data.fieldNames().value(c);
        if (field.compare(QLatin1String("Laboratorium"), Qt::CaseInsensitive) == 0
            || field.compare(QLatin1String("Operator"), Qt::CaseInsensitive) == 0) {
            // The width is kept between 120 and 280: contents needing 350 get 280, and 90 get 120.
            view->resizeColumnToContents(c);
            view->setColumnWidth(c, std::clamp(view->columnWidth(c), 120, 280));
        } else if (!view->isColumnHidden(c)) {
            // Dates and numbers are read whole, never "2026-… 00:00:…".
            const int wanted = std::min(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(c), 200);
            if (view->columnWidth(c) < wanted)
                view->setColumnWidth(c, wanted);
        }
    }
    view->setWordWrap(false);
    // Rows are one text line high plus 8.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
}

void fitColumnsToContents(QTableView* view, int widest)
{
    if (!view->model())
        return;
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        view->resizeColumnToContents(c);
        // No column wider than `widest`, and hidden columns keep their widths.
        if (view->columnWidth(c) > widest)
            view->setColumnWidth(c, widest);
    }
}

QWidget* makeNavigator(QWidget* parent, const QString& objectName, store::DataSet& data, store::Dialogs& dialogs,
                       bool editing)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(objectName);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // Each click runs its action through store::guarded, so a failing call is shown through the
    // dialogs.
    auto button = [&](const QString& text, const QString& tip, const QString& name, std::function<void()> action) {
        auto* b = new QToolButton(bar);
        b->setText(text);
        b->setToolTip(tip);
        b->setObjectName(objectName + "_" + name);
        row->addWidget(b);
        QObject::connect(b, &QToolButton::clicked, bar,
                         [&dialogs, action] { store::guarded(dialogs, store::OnError::ServerText, action); });
    };
    button("|<", "Pierwszy", "first", [&data] { data.setCurrent(0); });
    // Prior and next stay between 0 and size − 1; at either end they set the same row again.
    button("<", "Poprzedni", "prior", [&data] { data.setCurrent(qMax(0, data.current() - 1)); });
    button(">", "Następny", "next", [&data] { data.setCurrent(qMin(data.size() - 1, data.current() + 1)); });
    button(">|", "Ostatni", "last", [&data] { data.setCurrent(data.size() - 1); });
    // A read-only bar gets only the moves and refresh.
    if (!editing) {
        button("↻", "Odśwież", "refresh", [&data] { data.refresh(); });
        row->addStretch();
        return bar;
    }
    button("+", "Wstaw", "insert", [&data] { data.append(); });
    button("-", "Usuń", "delete", [&data, &dialogs] {
        if (data.current() < 0)
            return;
        if (data.state() == store::DataSet::State::Insert) {
            data.cancel();  // never written: nothing to delete
            return;
        }
        // A stored row is removed only after the user confirms.
        if (dialogs.askYesNo(QStringLiteral("Usunąć bieżący wiersz?"), QStringLiteral("Usuwanie")))
            data.remove();
    });
    button("▲", "Edytuj", "edit", [&data] { data.edit(); });
    button("✓", "Zapisz", "post", [&data] { data.post(); });
    button("✗", "Anuluj", "cancel", [&data] { data.cancel(); });
    button("↻", "Odśwież", "refresh", [&data] { data.refresh(); });
    row->addStretch();
    return bar;
}

QPushButton* addButton(QBoxLayout* layout, QWidget* parent, const QString& text, const QString& name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    layout->addWidget(b);
    return b;
}

}  // namespace ui

namespace ui {

void compactTabs(QTabWidget* tabs)
{
    QFont f = tabs->font();
    f.setPointSizeF(f.pointSizeF() * 0.92);
    // Tab captions are drawn in a smaller font than the widget's and are never elided.
    tabs->tabBar()->setFont(f);
    tabs->tabBar()->setElideMode(Qt::ElideNone);
    // Captions of two lines need the height of two lines.
    bool twoLines = false;
    for (int i = 0; i < tabs->count(); ++i)
        twoLines = twoLines || tabs->tabText(i).contains('\n');
    // When any caption holds a line break, every tab gets the height of two lines plus 4.
    tabs->setStyleSheet(twoLines ? QString("QTabBar::tab { padding: 2px 5px; min-height: %1px; }")
                                       .arg(2 * QFontMetrics(f).lineSpacing() + 4)
                                 : QStringLiteral("QTabBar::tab { padding: 4px 5px; }"));
}

}  // namespace ui

namespace ui {

QString twoLineCaption(const QString& caption, int longerThan)
{
    // Captions of at most `longerThan` characters are returned unchanged.
    if (caption.size() <= longerThan)
        return caption;
    int best = -1;
    // Picks the space nearest the middle, the earlier one on a tie; in "abc def ghi" (middle 5)
    // the spaces at 3 and 7 tie, giving "abc\ndef ghi".
    for (int i = 0; i < caption.size(); ++i)
        if (caption[i] == ' ' && (best < 0 || qAbs(i - caption.size() / 2) < qAbs(best - caption.size() / 2)))
            best = i;
    // A caption without a space stays on one line.
    if (best < 0)
        return caption;
    QString t = caption;
    t[best] = '\n';
    return t;
}

}  // namespace ui
