#include "app/waitwindows.h"

namespace app {

WaitWindow::WaitWindow(const QString& designTitle, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_designTitle(designTitle)
{
    setWindowTitle(designTitle);
    setWindowModality(Qt::NonModal);
    setFixedSize(460, 40);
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
