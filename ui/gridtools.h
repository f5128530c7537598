#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace store {
class DataSet;
class Dialogs;
}  // namespace store

// Helpers shared by the pages that edit data sets in place.
namespace ui {

// The round edit indicator: red (#FF0000) while editing, green (#008000)
// after saving. Its colour is also kept in the property "colour".
QLabel* makeIndicator(QWidget* parent, const QString& objectName);
void setIndicator(QLabel* indicator, bool editing);
// Binds a grid to its data set: keeps the view's selected row and the data
// set's current row together (the data set posts a pending edit when its row
// moves), gives it editors that know their columns, and shows every refusal
// of a typed value or a post through `dialogs`. A post refused while moving
// to another row keeps the row current and reads it again from the table.
void bindGrid(QTableView* view, store::DataSet& data, store::Dialogs& dialogs, bool wholeRows = true);
// Shows only `fields` of the data set, in the data set's order.
void showOnlyFields(QTableView* view, const store::DataSet& data, const QStringList& fields);
// Laboratory and operator names on one line, wide enough to read; other
// shown columns at least as wide as their cells.
void giveNamesRoom(QTableView* view, const store::DataSet& data);
// Every shown column as wide as its title and widest cell (dates, numbers
// read whole), within `widest` pixels; wider texts are elided.
void fitColumnsToContents(QTableView* view, int widest = 320);
// The navigator bar: first, previous, next, last, insert, delete, edit,
// post, cancel and refresh on one data set; without `editing` only the moves
// and refresh, for lists that are looked at, not changed.
QWidget* makeNavigator(QWidget* parent, const QString& objectName, store::DataSet& data, store::Dialogs& dialogs,
                       bool editing = true);
// A named push button appended to a layout.
QPushButton* addButton(QBoxLayout* layout, QWidget* parent, const QString& text, const QString& name);
}  // namespace ui

class QTabWidget;
namespace ui {
// Tabs with a little less air, so that eleven captions fit side by side on
// a 1280-pixel screen without scroll arrows.
void compactTabs(QTabWidget* tabs);
}  // namespace ui

namespace ui {
// A long caption broken at the blank nearest its middle, for tabs that
// must all be seen at once; short captions are returned unchanged.
QString twoLineCaption(const QString& caption, int longerThan = 16);
}  // namespace ui
