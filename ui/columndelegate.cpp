#include "ui/columndelegate.h"

#include "store/dataset.h"
#include "store/schema.h"
#include "ui/datefield.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QDateTime>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace ui {

ColumnDelegate::ColumnDelegate(store::DataSet& data, QObject* parent) : QStyledItemDelegate(parent), m_data(data) {}

QWidget* ColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const QStringList choices = m_data.choices(index.column());
    if (!choices.isEmpty()) {
        auto* box = new QComboBox(parent);
        for (const QString& c : choices)
            box->addItem(c.isEmpty() ? QString() : c, c);
        return box;
    }
    const store::Column* c = m_data.column(index.column());
    if (!c)
        return QStyledItemDelegate::createEditor(parent, option, index);
    switch (c->type) {
    case store::ColumnType::Varchar: {
        auto* e = new QLineEdit(parent);
        e->setMaxLength(c->width);
        return e;
    }
    case store::ColumnType::Int: {
        auto* e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(R"(-?\d{0,10})"), e));
        return e;
    }
    case store::ColumnType::Decimal: {
        auto* e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QString(R"(-?\d{0,%1}([.,]\d{0,%2})?)").arg(c->width - c->scale).arg(qMax(1, c->scale))), e));
        return e;
    }
    case store::ColumnType::DateTime: {
        auto* f = new DateField(parent);
        f->setAutoFillBackground(true);
        connect(f, &DateField::refused, &m_data, &store::DataSet::refused);
        return f;
    }
    case store::ColumnType::Bit: break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void ColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant v = index.data(Qt::EditRole);
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->setCurrentIndex(qMax(0, box->findData(v.toString())));
        return;
    }
    if (auto* f = qobject_cast<DateField*>(editor)) {
        f->setDate(v.isNull() ? QDate() : v.toDateTime().date());
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        const store::Column* c = m_data.column(index.column());
        QString text = v.isNull() ? QString() : v.toString();
        if (c && c->type == store::ColumnType::Decimal && !v.isNull())
            text = QLocale().toString(v.toDouble(), 'g', 15);
        e->setText(text);
        e->selectAll();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, box->currentData().toString(), Qt::EditRole);
        return;
    }
    if (auto* f = qobject_cast<DateField*>(editor)) {
        const QDate before = f->date();
        f->commit();
        if (f->date() != before || f->date().isValid() != before.isValid())
            model->setData(index, f->date().isValid() ? QVariant(QDateTime(f->date(), QTime(0, 0))) : QVariant(),
                           Qt::EditRole);
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, e->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool ColumnDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (m_enterMovesRight && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto* editor = qobject_cast<QWidget*>(object)) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace ui
