// The speed rows of the link tests.
#include "network/speed_grid.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace pw::net {

// Builds one grid row per speed, in kLinkTestSpeeds order: column 0 holds the check box, 1 the
// indicator and 2 the error count. The object names carry the speed's digits, so the 9600 row gets
// CheckBox9600, S9600 and Err9600. The three arrays keep the widgets by row index, which is the
// index setState and setErrors take.
SpeedGrid::SpeedGrid(QWidget *parent) : QWidget(parent) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kLinkTestSpeedCount; ++i) {
        const QString speed = QString::number(kLinkTestSpeeds[static_cast<size_t>(i)]);
        auto *box = new QCheckBox(speed);
        box->setObjectName("CheckBox" + speed);
        box->setChecked(true);
        auto *indicator = new QLabel;
        indicator->setObjectName("S" + speed);
        indicator->setMinimumWidth(20);
        auto *count = new QLabel;
        count->setObjectName("Err" + speed);
        count->setMinimumWidth(40);
        grid->addWidget(box, i, 0);
        grid->addWidget(indicator, i, 1);
        grid->addWidget(count, i, 2);
        boxes_[static_cast<size_t>(i)] = box;
        indicators_[static_cast<size_t>(i)] = indicator;
        errors_[static_cast<size_t>(i)] = count;
    }
    // reset() runs last because setState and setErrors use the stored pointers, so every indicator
    // and count must exist first.
    reset();
}

std::array<bool, 8> SpeedGrid::checked() const {
    std::array<bool, 8> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = boxes_[i]->isChecked();
    return out;
}

void SpeedGrid::reset() {
    for (int i = 0; i < kLinkTestSpeedCount; ++i) {
        setState(i, SpeedState::NotRun);
        setErrors(i, 0);
    }
}

void SpeedGrid::setState(int index, SpeedState state) {
    // An index outside 0 .. kLinkTestSpeedCount-1 is ignored, here and in setErrors, instead of
    // reaching into the arrays.
    if (index < 0 || index >= kLinkTestSpeedCount) return;
    QLabel *l = indicators_[static_cast<size_t>(index)];
    // Passed and Failed share the filled circle and differ only in colour; the "state" property
    // gives the same distinction as text.
    switch (state) {
        case SpeedState::NotRun:
            l->setProperty("state", "not run");
            l->setText(QStringLiteral("○"));
            l->setStyleSheet("color: gray");
            break;
        case SpeedState::Passed:
            l->setProperty("state", "passed");
            l->setText(QStringLiteral("●"));
            l->setStyleSheet("color: green");
            break;
        case SpeedState::Failed:
            l->setProperty("state", "failed");
            l->setText(QStringLiteral("●"));
            l->setStyleSheet("color: red");
            break;
    }
}

void SpeedGrid::setErrors(int index, int errors) {
    if (index < 0 || index >= kLinkTestSpeedCount) return;
    errors_[static_cast<size_t>(index)]->setText(errors > 0 ? QString::number(errors) : QString());
}

}  // namespace pw::net
