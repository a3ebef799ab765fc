// One indicator image of a module window (an input, a change, a status
// bit): a small lamp that shows a Look of status_looks.h.
//
// Main thread only.
#pragma once

#include <QLabel>
#include <array>

#include "modules/engine/status_looks.h"

namespace pw {

class StatusIndicator : public QLabel {
    Q_OBJECT
public:
    explicit StatusIndicator(const QString &objectName, const QString &hint = QString(), QWidget *parent = nullptr);
    void setLook(Look look);
    Look look() const { return look_; }

    // Eight indicators at once, from a byte's looks.
    static void apply(const std::array<StatusIndicator *, 8> &indicators, const std::array<Look, 8> &looks);
    static void clear(const std::array<StatusIndicator *, 8> &indicators);

private:
    Look look_ = Look::Off;
};

}  // namespace pw
