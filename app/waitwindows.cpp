#include "app/waitwindows.h"

#include <QEvent>
#include <QLabel>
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
    setWindowTitle(designTitle);
    setWindowModality(Qt::NonModal);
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
    setFixedSize(width, 48);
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
