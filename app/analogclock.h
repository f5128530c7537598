#pragma once

#include <QWidget>

namespace app {

// The side panel's clock: the workstation's time on a painted face.
class AnalogClock : public QWidget {
    Q_OBJECT
public:
    explicit AnalogClock(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {150, 150}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace app
