#pragma once

#include "charts/chartdata.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace ui {

// The options of a performance chart, as the charts page offers them and
// the report page takes them for its charts: the order "kolejno"/"rosnąco",
// "bez błędnych" with "x10"/"x100", and "SD:" "x1"/"x2". Starts with the
// defaults of ChartOptions.
class ChartOptionsBox : public QWidget {
    Q_OBJECT
public:
    explicit ChartOptionsBox(QWidget* parent = nullptr);

    charts::ChartOptions options() const;
    void setOptions(const charts::ChartOptions& options);

private:
    QRadioButton* m_inOrder = nullptr;
    QRadioButton* m_ascending = nullptr;
    QCheckBox* m_hideGross = nullptr;
    QComboBox* m_grossFactor = nullptr;
    QRadioButton* m_sd1 = nullptr;
    QRadioButton* m_sd2 = nullptr;
};

}  // namespace ui
