#pragma once

#include <QHash>
#include <QStyledItemDelegate>
#include <functional>

namespace store {
class DataSet;
}

namespace ui {

// Editors that know their columns, from the schema's declaration: texts stop
// at the column's width, numbers take what is typed and are rounded as the
// column stores them, dates are typed or picked, yes/no fields offer "Tak"
// and "Nie", fields with a fixed set of values offer only those. A refused
// text is told and stays in its editor; a cell only passed through (opened
// and left without a change) is never written.
class ColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ColumnDelegate(store::DataSet& data, QObject* parent = nullptr);

    // A page's own rule for the text typed into `field`: gives the value to
    // store, or sets `refusal` (a Polish sentence) when the text is not taken.
    using TextRule = std::function<QVariant(const QString& typed, QString& refusal)>;
    void setTextRule(const QString& field, TextRule rule);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Enter takes the value and moves on to the next column (sheet grids).
    void setEnterMovesRight(bool on) { m_enterMovesRight = on; }

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    // The value a typed text stands for in `column`; an empty `refusal` when it is taken.
    QVariant typedValue(int column, const QString& text, QString& refusal) const;
    // The editor's text was changed and is refused: the refusal, or empty.
    QString pendingRefusal(QObject* editor) const;

    store::DataSet& m_data;
    bool m_enterMovesRight = false;
    QHash<QString, TextRule> m_rules;  // by lower-case field name
};

}  // namespace ui
