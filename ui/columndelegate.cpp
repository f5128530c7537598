/*
 * Builds the editors a grid uses for the columns of a store::DataSet and moves values between them
 * and the model. createEditor chooses the editor: a combo box for columns with fixed choices or of
 * type Bit, a line edit limited by width or pattern for text and numbers, or a DateField for
 * dates. It tags each editor with its column. setEditorData fills the editor and records the text
 * a line edit was opened with. setModelData writes only when that content changed, passing typed
 * text through a page rule or the schema check in typedValue and sending refusals to the data
 * set's refused signal. eventFilter reuses that check to keep a refused editor open when the user
 * tries to leave it.
 */
#include "ui/columndelegate.h"

#include "store/dataset.h"
#include "store/dberrors.h"
#include "store/schema.h"
#include "ui/datefield.h"

#include <QComboBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace ui {

namespace {

// Editor properties: the model column it edits, and the text it was opened with.
const char* const ColumnProperty = "editedColumn";
// setEditorData and each successful write store this text; setModelData and pendingRefusal compare
// against it, so an editor whose text is unchanged counts as only passed through.
const char* const ShownTextProperty = "shownText";

// A null variant and an empty string both count as empty, so a cleared line edit and a null
// database value compare as the same.
bool isEmptyValue(const QVariant& v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// Compares an editor value with a model value of possibly another type. Two empties match, and an
// empty never matches a non-empty value. Bools are compared as bools, so a stored int 1 matches
// true. Anything else is compared as text, so int 5 matches string "5".
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (isEmptyValue(a) || isEmptyValue(b))
        return isEmptyValue(a) == isEmptyValue(b);
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
        return a.toBool() == b.toBool();
    return a.toString() == b.toString();
}

}  // namespace

ColumnDelegate::ColumnDelegate(store::DataSet& data, QObject* parent) : QStyledItemDelegate(parent), m_data(data) {}

// Both here and in typedValue the key is lower-cased, so "Name" and "name" reach the same rule;
// setting a rule again for a field replaces the earlier one.
void ColumnDelegate::setTextRule(const QString& field, TextRule rule)
{
    m_rules.insert(field.toLower(), std::move(rule));
}

QWidget* ColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QWidget* editor = nullptr;
    const QStringList choices = m_data.choices(index.column());
    const store::Column* c = m_data.column(index.column());
    // Fixed choices come before the column type: such a column always gets a combo box whose item
    // data is the choice text itself.
    if (!choices.isEmpty()) {
        auto* box = new QComboBox(parent);
        for (const QString& choice : choices)
            box->addItem(choice, choice);
        editor = box;
    } else if (!c) {
        // A column unknown to the schema gets Qt's default editor for its value.
        editor = QStyledItemDelegate::createEditor(parent, option, index);
    } else {
        switch (c->type) {
        case store::ColumnType::Varchar: {
            auto* e = new QLineEdit(parent);
            e->setMaxLength(c->width);
            editor = e;
            break;
        }
        case store::ColumnType::Int: {
            auto* e = new QLineEdit(parent);
            // An optional minus and at most ten digits; the empty text matches too, so the field
            // can be cleared.
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(R"(-?\d{0,10})"), e));
            editor = e;
            break;
        }
        case store::ColumnType::Decimal:
            // Every digit typed is kept: the value is rounded to the column's
            // places when it is taken, and one too large is refused then.
            editor = new QLineEdit(parent);
            break;
        case store::ColumnType::DateTime: {
            auto* f = new DateField(parent);
            f->setAutoFillBackground(true);
            // DateField's own refusals reach the same signal as the delegate's, so the one handler
            // connected to the data set reports both.
            connect(f, &DateField::refused, &m_data, &store::DataSet::refused);
            editor = f;
            break;
        }
        case store::ColumnType::Bit: {
            // Never Qt's own true/false box: its texts are not ours, and the
            // value it hands over is not the one stored.
            auto* box = new QComboBox(parent);
            // The empty item is offered only when the value is already null, so a Bit field that
            // holds a value cannot be emptied from the box.
            if (index.data(Qt::EditRole).isNull())
                box->addItem(QString(), QVariant());
            box->addItem(store::yesNoText(true), true);
            box->addItem(store::yesNoText(false), false);
            editor = box;
            break;
        }
        }
    }
    if (editor)
        editor->setProperty(ColumnProperty, index.column());
    return editor;
}

void ColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant v = index.data(Qt::EditRole);
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        int at = -1;
        for (int i = 0; i < box->count() && at < 0; ++i)
            if (sameValue(box->itemData(i), v))
                at = i;
        // The first item equal under sameValue is selected; when none matches, the box opens on
        // item 0.
        box->setCurrentIndex(qMax(0, at));
        return;
    }
    if (auto* f = qobject_cast<DateField*>(editor)) {
        // Only the date part is shown; any time of day in the stored value is dropped.
        f->setDate(v.isNull() ? QDate() : v.toDateTime().date());
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        const store::Column* c = m_data.column(index.column());
        QString text = v.isNull() ? QString() : v.toString();
        if (c && c->type == store::ColumnType::Decimal && !v.isNull())
            text = QLocale().toString(v.toDouble(), 'g', 15);
        e->setText(text);
        // The text shown at opening; leaving it unchanged means nothing is written.
        e->setProperty(ShownTextProperty, text);
        e->selectAll();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

// Exactly one source decides: a page rule for the field if one exists, otherwise the schema check
// for a known column, otherwise the text is taken as it stands.
QVariant ColumnDelegate::typedValue(int column, const QString& text, QString& refusal) const
{
    refusal.clear();
    const auto rule = m_rules.constFind(m_data.fieldNames().value(column).toLower());
    if (rule != m_rules.constEnd())
        return (*rule)(text, refusal);
    if (const store::Column* c = m_data.column(column)) {
        // The data set's own check (decimals rounded by the data layer); an
        // emptied required field is left for the post to refuse.
        const store::CheckedValue checked = store::checkValue(*c, text);
        if (!checked.error.isEmpty() && checked.kind != store::DbErrorKind::NotNull)
            refusal = checked.error;
        // On any error the raw text is returned. For an emptied required field, the empty text
        // goes on to the model with no refusal.
        return checked.error.isEmpty() ? checked.value : QVariant(text);
    }
    return text;
}

QString ColumnDelegate::pendingRefusal(QObject* editor) const
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    // Only a line edit that is writable and whose text differs from what it opened with can hold a
    // pending refusal.
    if (!e || e->isReadOnly() || e->text() == e->property(ShownTextProperty).toString())
        return {};
    QString refusal;
    typedValue(e->property(ColumnProperty).toInt(), e->text(), refusal);
    return refusal;
}

void ColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // Only a changed choice is written: passing through keeps the value.
        const QVariant chosen = box->currentData();
        // For example, a null Bit opened on its empty item and left there writes nothing.
        if (!sameValue(chosen, index.data(Qt::EditRole)))
            model->setData(index, chosen, Qt::EditRole);
        return;
    }
    if (auto* f = qobject_cast<DateField*>(editor)) {
        const QDate before = f->date();
        // commit may change the date, or revert it and emit refused. Only a difference it makes is
        // written: an emptied field writes null, and a date writes midnight of that day.
        f->commit();
        if (f->date() != before || f->date().isValid() != before.isValid())
            model->setData(index, f->date().isValid() ? QVariant(QDateTime(f->date(), QTime(0, 0))) : QVariant(),
                           Qt::EditRole);
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        if (e->text() == e->property(ShownTextProperty).toString())
            return;
        QString refusal;
        const QVariant value = typedValue(index.column(), e->text(), refusal);
        if (!refusal.isEmpty()) {
            // Nothing is written, and the editor keeps the refused text for correction.
            emit m_data.refused(refusal);
            return;
        }
        if (model->setData(index, value, Qt::EditRole))
            e->setProperty(ShownTextProperty, e->text());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool ColumnDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Keys with which a grid editor is left.
        const bool leaves = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
        if (leaves) {
            // A refused text stays in its editor, to be corrected.
            const QString refusal = pendingRefusal(object);
            if (!refusal.isEmpty()) {
                emit m_data.refused(refusal);
                // Consuming the key keeps the base filter from committing and closing the editor.
                return true;
            }
        }
        // In a sheet grid, Enter commits and opens the next item instead of Qt's default handling.
        if (m_enterMovesRight && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (auto* editor = qobject_cast<QWidget*>(object)) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        // The box telling a refusal takes the focus: the editor stays open.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Other focus losses, such as a click elsewhere in the grid, fall through to the base
        // filter, which commits and closes as usual.
        if ((reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            && !pendingRefusal(object).isEmpty())
            return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace ui
