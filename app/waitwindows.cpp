/*
 * Builds the waiting notices. Each WaitWindow repeats its title in a centred label and sizes
 * itself to that title. The title is refitted whenever it changes, through changeEvent, and on
 * every setCancel call. setCancel shows an "Anuluj" button that runs the stored action once and
 * then disables itself. Przerwa and Prosze_czekac only set their design title and object name.
 */
#include "app/waitwindows.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

WaitWindow::WaitWindow(const QString& designTitle, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_designTitle(designTitle)
{
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("waitText"));
    m_text->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    m_cancelButton = new QPushButton(QStringLiteral("Anuluj"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (!m_cancel)
            return;
        // Pressed once: the operation stops at its next step.
        m_cancelButton->setEnabled(false);
        m_cancel();
    });
    layout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
    setWindowTitle(designTitle);
    setWindowModality(Qt::NonModal);
    fitTitle();
}

void WaitWindow::setCancel(std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    m_cancelButton->setVisible(bool(m_cancel));
    // Re-enabled because an earlier press left the button disabled.
    m_cancelButton->setEnabled(true);
    fitTitle();
}

void WaitWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        fitTitle();
}

void WaitWindow::fitTitle()
{
    m_text->setText(windowTitle());
    // Room for the title beside the title bar's buttons.
    const int width = qMax(460, fontMetrics().horizontalAdvance(windowTitle()) + 160);
    // isVisibleTo works before the window is shown. The height is 48 for the label alone; with the
    // button it adds the button's size hint and 6 of spacing. Example: a 200-wide title gives
    // max(460, 360) = 460.
    setFixedSize(width, m_cancelButton->isVisibleTo(this) ? 48 + m_cancelButton->sizeHint().height() + 6 : 48);
}

Przerwa::Przerwa(QWidget* parent) : WaitWindow(QStringLiteral("Proszę czekać ....."), parent)
{
    setObjectName(QStringLiteral("Przerwa"));
}

Prosze_czekac::Prosze_czekac(QWidget* parent) : WaitWindow(QStringLiteral("Proszę czekać,  ........."), parent)
{
    setObjectName(QStringLiteral("Prosze_czekac"));
}

}  // namespace app
