/*
 * Builds three rows of chart controls: order, hiding of gross errors with a factor, and an SD
 * factor. options() reads the widgets into a ChartOptions and setOptions() writes one back into
 * them. The constructor ends by applying the default ChartOptions, so every radio pair has a
 * checked button before options() is first read.
 */
#include "ui/chartoptionsbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {

ChartOptionsBox::ChartOptionsBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chartOptions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* order = new QHBoxLayout;
    m_inOrder = new QRadioButton(QStringLiteral("kolejno"), this);
    m_inOrder->setObjectName(QStringLiteral("inOrderRadio"));
    m_ascending = new QRadioButton(QStringLiteral("rosnąco"), this);
    m_ascending->setObjectName(QStringLiteral("ascendingRadio"));
    // The group keeps exactly one of the two order buttons checked.
    auto* orderGroup = new QButtonGroup(this);
    orderGroup->addButton(m_inOrder);
    orderGroup->addButton(m_ascending);
    order->addWidget(m_inOrder);
    order->addWidget(m_ascending);
    order->addStretch(1);
    layout->addLayout(order);

    auto* gross = new QHBoxLayout;
    m_hideGross = new QCheckBox(QStringLiteral("bez błędnych"), this);
    m_hideGross->setObjectName(QStringLiteral("hideGrossBox"));
    m_grossFactor = new QComboBox(this);
    m_grossFactor->setObjectName(QStringLiteral("grossFactorBox"));
    // Index 0 is x10 and index 1 is x100; setOptions selects by index and options() reads by text,
    // so both rely on this order.
    m_grossFactor->addItems({QStringLiteral("x10"), QStringLiteral("x100")});
    gross->addWidget(m_hideGross);
    gross->addWidget(m_grossFactor);
    gross->addStretch(1);
    layout->addLayout(gross);

    auto* sd = new QGroupBox(QStringLiteral("SD:"), this);
    sd->setObjectName(QStringLiteral("sdGroup"));
    auto* sdLayout = new QHBoxLayout(sd);
    m_sd1 = new QRadioButton(QStringLiteral("x1"), sd);
    m_sd1->setObjectName(QStringLiteral("sd1Radio"));
    m_sd2 = new QRadioButton(QStringLiteral("x2"), sd);
    m_sd2->setObjectName(QStringLiteral("sd2Radio"));
    sdLayout->addWidget(m_sd1);
    sdLayout->addWidget(m_sd2);
    layout->addWidget(sd);

    setOptions(charts::ChartOptions{});
}

charts::ChartOptions ChartOptionsBox::options() const
{
    charts::ChartOptions o;
    o.ascending = m_ascending->isChecked();
    o.hideGross = m_hideGross->isChecked();
    // Any text other than "x100" reads as 10.
    o.grossFactor = m_grossFactor->currentText() == QLatin1String("x100") ? 100 : 10;
    // Anything but x1 checked, including neither, reads as 2.
    o.sdFactor = m_sd1->isChecked() ? 1 : 2;
    return o;
}

void ChartOptionsBox::setOptions(const charts::ChartOptions& o)
{
    (o.ascending ? m_ascending : m_inOrder)->setChecked(true);
    m_hideGross->setChecked(o.hideGross);
    // Any factor other than 100 selects x10; for example, 50 shows x10 and reads back as 10.
    m_grossFactor->setCurrentIndex(o.grossFactor == 100 ? 1 : 0);
    (o.sdFactor == 1 ? m_sd1 : m_sd2)->setChecked(true);
}

}  // namespace ui
