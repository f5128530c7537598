#pragma once

#include <QWidget>

namespace app {

// The administrator window "Administrator": the database's maintenance
// console, opened from the menu "Inne" after its password.
class Admin : public QWidget {
    Q_OBJECT
public:
    explicit Admin(QWidget* parent = nullptr);
};

}  // namespace app
