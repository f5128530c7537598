/*
 * Builds one sheet page's widgets from a SheetType over a section-1 data set, and turns the user's
 * input into signals instead of changing data itself. The constructor lays out the heading, the
 * read-only identity fields, the approval controls, the buttons, the grid and, for some types, the
 * method panel. It also installs a role hook so the grid gets display text, colours and alignment
 * from the sheet's rules. arrangeColumns sets which columns show, their order, widths and
 * sign-cell rule, and showCurrentRow copies the current row into the fields. The event filter on
 * the grid and its two viewports records whether the user has entered a column, turns Enter into a
 * right-arrow move and, when enabled, appends a row on Down past the last one.
 */
#include "sheets/widgets/sheetview.h"

#include "sheets/cellinput.h"
#include "sheets/sections.h"
#include "sheets/sheetpage.h"
#include "store/dataset.h"
#include "store/datetext.h"
#include "store/dberrors.h"
#include "ui/columndelegate.h"
#include "ui/frozentableview.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sheets {

// A left press on an enabled box emits approvalPressed and returns without calling QCheckBox, so
// the button never begins its own click. Other buttons, and presses on a disabled box, get the
// base handling.
void ApprovalBox::mousePressEvent(QMouseEvent* e)
{
    // The approval runs on the press itself; the box shows what is stored.
    if (e->button() == Qt::LeftButton && isEnabled()) {
        e->accept();
        emit approvalPressed();
        return;
    }
    QCheckBox::mousePressEvent(e);
}

void ApprovalBox::mouseReleaseEvent(QMouseEvent* e)
{
    // Every release is swallowed, so QAbstractButton never turns a release into a click or a
    // toggle; the box changes only through setChecked in showCurrentRow.
    e->accept();
}

void ApprovalBox::keyPressEvent(QKeyEvent* e)
{
    // Space on an enabled box asks for the approval just as a left press does; every other key
    // goes to QCheckBox.
    if (e->key() == Qt::Key_Space && isEnabled()) {
        e->accept();
        emit approvalPressed();
        return;
    }
    QCheckBox::keyPressEvent(e);
}

namespace {

// Shared look of the non-editable fields: read-only, out of the tab order and tinted with
// ReadOnlyFieldColour. A width of 0 or less leaves the width to the layout, which "Laboratorium"
// uses to stretch.
QLineEdit* readOnlyField(QWidget* parent, const QString& name, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setStyleSheet(QStringLiteral("background-color: %1;").arg(QLatin1String(page::ReadOnlyFieldColour)));
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

// Text of one field of the data set's current row. NULL gives empty text, and a value
// storedDateTime can read goes through dateTimeText. That covers real date values and ISO text
// alike. Anything else uses QVariant::toString.
QString fieldText(const store::DataSet& d, const QString& field)
{
    const QVariant v = d.value(field);
    if (v.isNull())
        return {};
    // Drivers hand some times over as ISO text: both show as the user writes them.
    if (store::storedDateTime(v).isValid())
        return store::dateTimeText(v);
    return v.toString();
}

}  // namespace

// The view keeps references to type and section1, so both must outlive it; the grid shows section1
// directly as its model.
SheetView::SheetView(const SheetType& type, store::DataSet& section1, QWidget* parent)
    : QWidget(parent), m_type(type), m_data(section1)
{
    setObjectName(QStringLiteral("sheet%1").arg(type.nr));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(4);

    // Form mark, heading and the sheet's identity.
    auto* head = new QHBoxLayout;
    auto* mark = new QLabel(type.formMark, this);
    mark->setObjectName(QStringLiteral("formMark"));
    head->addWidget(mark);
    auto* heading = new QLabel(type.heading, this);
    heading->setObjectName(QStringLiteral("heading"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading->setFont(bold);
    head->addSpacing(12);
    head->addWidget(heading, 1);
    page->addLayout(head);

    auto* identity = new QHBoxLayout;
    // Each pair is a caption and a field name. The field name is stored in the "field" property,
    // which showCurrentRow reads back. "Laboratorium" stretches with no fixed width; the other
    // three are 90 px.
    const QList<QPair<const char*, QString>> fields = {
        {page::YearLabel, QStringLiteral("Rok")}, {page::RoundLabel, QStringLiteral("Runda")},
        {page::LaboratoryLabel, QStringLiteral("Laboratorium")}, {page::CodeLabel, QStringLiteral("Kod_lab")}};
    for (const auto& [caption, field] : fields) {
        identity->addWidget(new QLabel(QString::fromUtf8(caption), this));
        auto* e = readOnlyField(this, QStringLiteral("field_") + field, field == QLatin1String("Laboratorium") ? 0 : 90);
        e->setProperty("field", field);
        identity->addWidget(e, field == QLatin1String("Laboratorium") ? 1 : 0);
        m_fields << e;
    }
    page->addLayout(identity);

    auto* controls = new QHBoxLayout;
    m_approval = new ApprovalBox(QString::fromUtf8(page::ApprovalBox), this);
    m_approval->setObjectName(QStringLiteral("approvalBox"));
    m_approval->setToolTip(type.approvalHint);
    controls->addWidget(m_approval);
    m_approvalTime = readOnlyField(this, QStringLiteral("approvalTime"), 150);
    // Unlike the other read-only fields, the approval time can take focus, so it can be selected
    // and, once other code makes it writable, edited.
    m_approvalTime->setFocusPolicy(Qt::StrongFocus);
    controls->addWidget(m_approvalTime);
    connect(m_approvalTime, &QLineEdit::editingFinished, this, [this] {
        // approvalTimeTyped fires only for a writable, modified field. Clearing the flag keeps a
        // second editingFinished for the same text, such as Enter followed by focus loss, from
        // emitting again.
        if (!m_approvalTime->isReadOnly() && m_approvalTime->isModified()) {
            m_approvalTime->setModified(false);
            emit approvalTimeTyped(m_approvalTime->text());
        }
    });
    controls->addSpacing(12);
    // m_methods exists only when type.methodPanel is set; the later connect to it sits under the
    // same condition.
    if (type.methodPanel) {
        m_methods = new QPushButton(QString::fromUtf8(page::MethodsButton), this);
        m_methods->setObjectName(QStringLiteral("methodsButton"));
        m_methods->setToolTip(type.methodsHint);
        controls->addWidget(m_methods);
    }
    m_print = new QPushButton(QString::fromUtf8(page::PrintButton), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setToolTip(type.printHint);
    // Sheet type 11 is never printed.
    m_print->setEnabled(type.printEnabled);
    controls->addWidget(m_print);
    m_clear = new QPushButton(QString::fromUtf8(page::ClearButton), this);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setToolTip(type.clearHint);
    controls->addWidget(m_clear);
    m_test = new QPushButton(QString::fromUtf8(page::TestButton), this);
    m_test->setObjectName(QStringLiteral("testButton"));
    m_test->setToolTip(QString::fromUtf8(page::TestHint));
    controls->addWidget(m_test);
    m_validation = new QLabel(this);
    m_validation->setObjectName(QStringLiteral("validationBar"));
    // The bar is as tall as the Test button so the two line up in the row.
    m_validation->setFixedSize(10, m_test->sizeHint().height());
    setValidation(QString::fromLatin1(page::ValidationIdleColour));
    controls->addWidget(m_validation);
    controls->addStretch();
    // Only sheet type 1 gets the block box and time. Elsewhere m_blockBox stays null, which
    // showCurrentRow checks before using either.
    if (type.nr == 1) {
        // The whole-row block of "Unieważnij arkusz": hidden until asked for.
        m_blockBox = new QCheckBox(QString::fromUtf8(page::BlockBox), this);
        m_blockBox->setObjectName(QStringLiteral("blockBox"));
        m_blockBox->hide();
        controls->addWidget(m_blockBox);
        m_blockTime = readOnlyField(this, QStringLiteral("blockTime"), 150);
        m_blockTime->hide();
        controls->addWidget(m_blockTime);
        // Uses clicked rather than toggled: setChecked in showCurrentRow does not emit clicked, so
        // refreshing a row is never reported as the user's choice.
        connect(m_blockBox, &QCheckBox::clicked, this, [this](bool on) { emit blockToggled(on); });
    }
    page->addLayout(controls);
    if (!type.pageNote.isEmpty()) {
        auto* note = new QLabel(type.pageNote, this);
        note->setObjectName(QStringLiteral("pageNote"));
        note->setWordWrap(true);
        page->addWidget(note);
    }

    m_grid = new FrozenTableView(this);
    m_grid->setObjectName(QStringLiteral("sheetGrid"));
    m_grid->setModel(&m_data);
    m_grid->verticalHeader()->setDefaultSectionSize(page::RowHeight + 2);
    m_grid->verticalHeader()->setMinimumSectionSize(page::RowHeight);
    m_grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; padding: 1px 3px; border: 1px solid #A0A0A0; }")
            .arg(QLatin1String(page::TitleRowColour)));
    m_grid->setWordWrap(false);
    // The grid itself gets the key events; its viewports get the mouse presses.
    m_grid->installEventFilter(this);
    // A column counts as entered when the user clicks a cell or moves in the
    // grid; the cursor the program puts on the first cell does not count.
    m_grid->viewport()->installEventFilter(this);
    // The frozen columns are a separate view with their own viewport, so a press on them needs its
    // own filter.
    m_grid->frozenView()->viewport()->installEventFilter(this);
    // The method panel stands beside the grid, never over the columns it writes into.
    auto* body = new QHBoxLayout;
    body->setSpacing(4);
    body->addWidget(m_grid, 1);
    page->addLayout(body, 1);

    // What the grid draws: results in "0.000", the colours of the cell rules.
    const QColor buttonFace = palette().color(QPalette::Button);
    // For number fields the display text comes from displayNumber; other fields get an empty
    // QVariant from the hook. Fields with no GridColumn in m_type get no background or alignment
    // from it.
    m_data.setRoleHook([this, buttonFace](const store::DataSet& d, int row, int column, int role) -> QVariant {
        const QString field = d.fieldNames().value(column);
        const GridColumn* col = m_type.column(field);
        switch (role) {
        case Qt::DisplayRole:
            if (isNumberField(field))
                return displayNumber(d.value(row, field));
            return {};
        case Qt::BackgroundRole: {
            if (!col)
                return {};
            // Background priority: the cell rule's colour for this row, then the column's fixed
            // colour, then the palette's button face. A column with no rule match and an empty
            // background therefore shows button face.
            const QString colour = cellBackground(m_type, col->position, d, row);
            if (!colour.isEmpty())
                return QColor(colour);
            return col->background.isEmpty() ? buttonFace : QColor(col->background);
        }
        case Qt::TextAlignmentRole:
            // Centre alignment set on the column wins over the right alignment of numbers.
            if (col && col->alignment == ColumnAlignment::Centre)
                return int(Qt::AlignCenter);
            if (isNumberField(field))
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default: return {};
        }
    });

    if (type.methodPanel) {
        // The panel is built after m_grid exists and goes into the same row as the grid, to its
        // right.
        m_panel = qobject_cast<QGroupBox*>(buildMethodPanel());
        m_panelArea = new QScrollArea(this);
        m_panelArea->setObjectName(QStringLiteral("methodPanelArea"));
        m_panelArea->setWidget(m_panel);
        m_panelArea->setWidgetResizable(true);
        m_panelArea->setFrameShape(QFrame::NoFrame);
        m_panelArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Fixed to the panel's width plus a vertical scroll bar, so a tall panel scrolls
        // vertically without the bar covering it; horizontal scrolling is off.
        m_panelArea->setFixedWidth(m_panel->sizeHint().width() + m_panelArea->verticalScrollBar()->sizeHint().width());
        m_panelArea->hide();
        body->addWidget(m_panelArea);
        // Opening the panel shows the area first and then scrolls the grid, so the columns are
        // placed in the grid's new, narrower width.
        connect(m_methods, &QPushButton::clicked, this, [this] {
            m_panelArea->show();
            showMethodColumns();
        });
    }
}

// Builds an extraction list and then a detection list, leaving out any list that is not present.
// Each method button is named with the "ext_" or "det_" prefix plus its code and emits
// methodPressed with that code.
QWidget* SheetView::buildMethodPanel()
{
    auto* panel = new QGroupBox(QString::fromUtf8(page::PanelCaption), this);
    panel->setObjectName(QStringLiteral("methodPanel"));
    panel->setStyleSheet(QStringLiteral("QGroupBox#methodPanel { background-color: %1; border: 1px solid #808080; "
                                        "margin-top: 14px; } QGroupBox#methodPanel::title { subcontrol-origin: margin; "
                                        "left: 6px; }")
                             .arg(QLatin1String(page::PanelColour)));
    auto* outer = new QVBoxLayout(panel);
    auto* top = new QHBoxLayout;
    top->addStretch();
    auto* close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("panelClose"));
    close->setText(QString::fromUtf8(page::PanelCloseButton));
    // Closing only hides the scroll area; the panel and its buttons stay built for the next time
    // Methods is pressed.
    connect(close, &QToolButton::clicked, this, [this] { m_panelArea->hide(); });
    top->addWidget(close);
    outer->addLayout(top);
    if (!m_type.panelNote.isEmpty()) {
        auto* note = new QLabel(m_type.panelNote, panel);
        note->setWordWrap(true);
        outer->addWidget(note);
    }
    // One list above the other: the panel stays narrow beside the grid.
    auto* lists = new QVBoxLayout;
    for (MethodKind kind : {MethodKind::Extraction, MethodKind::Detection}) {
        const MethodList& list = m_type.methods(kind);
        if (!list.present())
            continue;
        auto* column = new QGridLayout;
        column->setVerticalSpacing(1);
        auto* title = new QLabel(QString::fromUtf8(kind == MethodKind::Extraction ? page::ExtractionHeading
                                                                                 : page::DetectionHeading),
                                 panel);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        int line = 0;
        // The heading spans both grid columns; line then counts the rows below it.
        column->addWidget(title, line++, 0, 1, 2);
        const QString prefix = kind == MethodKind::Extraction ? QStringLiteral("ext_") : QStringLiteral("det_");
        // The thin clear bar sits on its own row above the buttons and emits an empty code.
        if (list.clearBar) {
            auto* bar = new QPushButton(panel);
            bar->setObjectName(prefix + QStringLiteral("clear"));
            bar->setFixedHeight(6);
            bar->setToolTip(QStringLiteral("Usuń kod metody"));
            connect(bar, &QPushButton::clicked, this, [this, kind] { emit methodPressed(kind, QString()); });
            column->addWidget(bar, line++, 0);
        }
        for (const MethodButton& b : list.buttons) {
            auto* button = new QPushButton(b.caption, panel);
            button->setObjectName(prefix + b.code);
            button->setMinimumWidth(86);
            button->setMaximumHeight(22);
            // The code is captured by value, so each button emits its own code.
            const QString code = b.code;
            connect(button, &QPushButton::clicked, this, [this, kind, code] { emit methodPressed(kind, code); });
            column->addWidget(button, line, 0);
            auto* description = new QLabel(b.description, panel);
            QFont small = description->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            description->setFont(small);
            // Long descriptions wrap, so that the panel fits beside the sheet's first columns.
            description->setWordWrap(true);
            description->setFixedWidth(170);
            column->addWidget(description, line++, 1);
        }
        // Stretch below the last row keeps the buttons packed at the top of the list.
        column->setRowStretch(line, 1);
        lists->addLayout(column);
    }
    outer->addLayout(lists);
    outer->addStretch(1);
    return panel;
}

void SheetView::showMethodColumns()
{
    // The grid has just given the panel room: bring the current row's method
    // columns into view beside it.
    if (layout())
        layout()->activate();
    // A negative current row falls back to row 0.
    const int row = qMax(0, m_data.current());
    // Detection columns are scrolled to first and extraction columns last. When both do not fit,
    // the final scrollTo leaves the extraction column in view.
    for (ColumnRole role : {ColumnRole::Detection, ColumnRole::Extraction})
        for (const GridColumn& col : m_type.columns)
            if (col.role == role) {
                const int logical = m_data.fieldIndex(col.field);
                if (logical >= 0 && !m_grid->isColumnHidden(logical))
                    m_grid->scrollTo(m_data.index(row, logical));
            }
}

// Every column is hidden first, so data set fields missing from m_type.columns stay hidden in
// every mode.
void SheetView::arrangeColumns(bool templateMode, bool showBlocks)
{
    QHeaderView* header = m_grid->horizontalHeader();
    for (int c = 0; c < m_data.columnCount(); ++c)
        m_grid->setColumnHidden(c, true);
    int visual = 0;
    for (const GridColumn& col : m_type.columns) {
        const int logical = m_data.fieldIndex(col.field);
        // A GridColumn whose field the data set lacks is skipped and takes no visual slot.
        if (logical < 0)
            continue;
        bool shown = templateMode ? col.inTemplateMode : col.inSheetMode;
        // Block columns follow showBlocks alone, whatever the mode says.
        if (col.role == ColumnRole::Block)
            shown = showBlocks;
        m_data.setColumnTitle(col.field, col.title);
        m_grid->setColumnHidden(logical, !shown);
        // Columns are placed in table order. If the third column found sits at logical 7, it moves
        // to visual index 2 whether it is shown or hidden.
        header->moveSection(header->visualIndex(logical), visual++);
    }
    // In sheet mode the first two visual columns stay fixed while the rest scroll; templates have
    // no fixed columns.
    m_grid->setFrozenCount(templateMode ? 0 : 2);
    for (const GridColumn& col : m_type.columns) {
        const int logical = m_data.fieldIndex(col.field);
        if (logical < 0)
            continue;
        int width = 70;
        switch (col.role) {
        case ColumnRole::Component: width = 190; break;
        case ColumnRole::Unit: width = 80; break;
        case ColumnRole::Sign: width = 32; break;
        case ColumnRole::Result:
        case ColumnRole::Uncertainty: width = 76; break;
        case ColumnRole::Extraction:
        // Method columns are wider when methods are typed freely: 180 px instead of 150. Roles not
        // listed get 48 px.
        case ColumnRole::Detection: width = m_type.methodsTypedFreely ? 180 : 150; break;
        case ColumnRole::Remarks: width = 260; break;
        case ColumnRole::Round: width = 90; break;
        default: width = 48; break;
        }
        m_grid->setColumnWidth(logical, width);
    }
    // These settings apply only when the grid's delegate is a ui::ColumnDelegate.
    if (auto* delegate = qobject_cast<ui::ColumnDelegate*>(m_grid->itemDelegate())) {
        delegate->setEnterMovesRight(true);
        // Sign cells take only the signs this sheet knows.
        for (const GridColumn& col : m_type.columns) {
            if (col.role != ColumnRole::Sign)
                continue;
            // The field name and the sheet's untested-sample signs are copied into the rule.
            // parseSignText gives the stored value, and its message becomes the refusal text.
            delegate->setTextRule(col.field, [field = col.field, untested = m_type.untestedSampleSigns](
                                                 const QString& typed, QString& refusal) {
                const CellInput in = parseSignText(field, typed, untested);
                refusal = in.message;
                return in.value;
            });
        }
    }
}

void SheetView::showCurrentRow()
{
    for (QLineEdit* e : m_fields)
        e->setText(fieldText(m_data, e->property("field").toString()));
    // The box and the time show the current row's approval, as stored.
    m_approval->setChecked(m_data.value(QStringLiteral("Zatwierdzil2")).toString() == QLatin1String(ApprovedFlag));
    // While the approval time has focus it is not refreshed, so a refresh never overwrites text
    // being typed.
    if (!m_approvalTime->hasFocus())
        m_approvalTime->setText(fieldText(m_data, QStringLiteral("Data_zatw")));
    // Only sheet type 1 has the block box and block time.
    if (m_blockBox) {
        m_blockBox->setChecked(m_data.value(QStringLiteral("Blok")).toBool());
        m_blockTime->setText(fieldText(m_data, QStringLiteral("Data_blok")));
    }
}

void SheetView::setValidation(const QString& colour)
{
    // The colour is kept as a property so validationColour can return it without parsing the style
    // sheet.
    m_validation->setProperty("colour", colour);
    m_validation->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour));
}

QString SheetView::validationColour() const
{
    return m_validation->property("colour").toString();
}

bool SheetView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress
        && (watched == m_grid->viewport() || watched == m_grid->frozenView()->viewport())) {
        // indexAt must be asked of the view whose viewport was pressed. A press below the last row
        // or beside the columns gives an invalid index and does not count as entering a column.
        auto* view = watched == m_grid->viewport() ? static_cast<QAbstractItemView*>(m_grid) : m_grid->frozenView();
        if (view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid())
            m_columnEntered = true;
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Every key that reaches the grid counts, including the arrows and Enter.
        m_columnEntered = true;
        // (While a cell is being typed into, its editor has the keys.)
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // Enter moves on to the next column, as the right arrow does.
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            // A synthetic right-arrow is sent to the grid. Returning true keeps the grid from also
            // handling the Enter.
            QApplication::sendEvent(m_grid, &right);
            return true;
        }
        // Down appends only when all five conditions hold. With 5 rows and current 4, a row is
        // appended; with current 3, or while a row is already being inserted, Down goes to the
        // grid as usual.
        if (key->key() == Qt::Key_Down && m_appendsAtEnd && !m_data.readOnly() && m_data.size() > 0
            && m_data.current() == m_data.size() - 1 && m_data.state() != store::DataSet::State::Insert) {
            try {
                m_data.append();
            } catch (const store::DbError& e) {
                // Appending first saves the row being left. If that save fails, the error goes out
                // through the data set's refused signal, and Down is consumed either way.
                emit m_data.refused(store::describeError(e));  // the row being left was refused
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace sheets
