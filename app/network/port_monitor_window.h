// The port monitor ("Монитор", TfmPortStat): the working canal's exchange
// counters, refreshed every SleepRead milliseconds (500 when 0) from a copy
// the library hands out, and "Ok" beside "Сброс статистики" zeroes them.
// When the canal has closed the labels keep their last values; closing
// the window blanks them. Modal.
// Main thread only.
#pragma once

#include <QDialog>
#include <QHash>

#include "io5309.h"

class QLabel;
class QTimer;

namespace pw {
struct Services;

namespace net {

class PortMonitorWindow : public QDialog {
    Q_OBJECT
public:
    PortMonitorWindow(Services &services, QWidget *parent = nullptr);

    // RequireCanal, then shows the window for the working canal.
    void openForWorkingCanal();
    // Shows the window for a canal (modal: returns when it closes).
    void open(PortHandle canal);
    void refresh();
    void reset();

protected:
    void done(int result) override;

private:
    void blank();

    Services &s_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    QTimer *timer_;
    QHash<QString, QLabel *> values_;
};

}  // namespace net
}  // namespace pw
