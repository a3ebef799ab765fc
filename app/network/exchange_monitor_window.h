// The exchange monitor ("Монитор обмена"): the frames of every canal as
// the library traces them, one row each (time, Δ ms, port, ">>"/"<<" or
// the error word, the bytes), the last 20 000 kept. Hex or hex+ASCII,
// "Пауза", "Очистить", a port filter, and "Сохранить" to
// ReportDir/Exchange-yyyyMMdd-hhmmss.txt (the columns tab-separated,
// Windows-1251, CR LF). Not modal; it traces while it is open.
// Main thread only.
#pragma once

#include <QDialog>

#include "network/exchange_trace.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QTimer;

namespace pw {
struct Services;

namespace net {

class ExchangeMonitorWindow : public QDialog {
    Q_OBJECT
public:
    ExchangeMonitorWindow(Services &services, QWidget *parent = nullptr);
    ~ExchangeMonitorWindow() override;

    void openWindow();
    // Takes what the hook gathered and shows it.
    void refresh();
    void clearLines();
    // Writes the rows shown; the path written, or empty on failure (with
    // its message).
    QString save();
    ExchangeTrace &trace() { return trace_; }

protected:
    void done(int result) override;

private:
    void showRows();

    Services &s_;
    ExchangeTrace trace_;
    QPlainTextEdit *view_;
    QComboBox *portFilter_;
    QCheckBox *ascii_;
    QCheckBox *pause_;
    QTimer *timer_;
};

}  // namespace net
}  // namespace pw
