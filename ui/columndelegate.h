#pragma once

#include <QStyledItemDelegate>

namespace store {
class DataSet;
}

namespace ui {

// Editors that know their columns, from the schema's declaration: texts stop
// at the column's width, numbers take only digits with a decimal comma or
// point, dates are typed or picked, fields with a fixed set of values offer
// only those. What the editor lets through is checked again by the data set.
class ColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ColumnDelegate(store::DataSet& data, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Enter takes the value and moves on to the next column (sheet grids).
    void setEnterMovesRight(bool on) { m_enterMovesRight = on; }

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    store::DataSet& m_data;
    bool m_enterMovesRight = false;
};

}  // namespace ui
