// The speed rows both link test windows show: per speed a check box
// (CheckBox1200 ... CheckBox115200, all checked at first), an indicator
// (S1200 ...: not run, passed, failed; its "state" property says which) and
// an error count (Err1200 ...).
// Main thread only.
#pragma once

#include <QWidget>
#include <array>

#include "network/link_tests.h"

class QCheckBox;
class QLabel;

namespace pw::net {

class SpeedGrid : public QWidget {
    Q_OBJECT
public:
    explicit SpeedGrid(QWidget *parent = nullptr);

    std::array<bool, 8> checked() const;
    // Every indicator "not run", every count blank.
    void reset();
    void setState(int index, SpeedState state);
    void setErrors(int index, int errors);  // blank for 0

private:
    std::array<QCheckBox *, 8> boxes_{};
    std::array<QLabel *, 8> indicators_{};
    std::array<QLabel *, 8> errors_{};
};

}  // namespace pw::net
