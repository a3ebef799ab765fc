// The temperature controller's trend: one line per sensor over the passes
// of the reading, in a window of its own that "График" shows. It keeps the
// last passes while the reading runs, shown or not, and starts afresh with
// each reading.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <QList>

class QChart;
class QLineSeries;
class QValueAxis;

namespace pw {

class TemperatureTrend : public QDialog {
    Q_OBJECT
public:
    explicit TemperatureTrend(QWidget *parent = nullptr);

    void clear();
    // One pass: the temperatures of sensors 1, 2, ... in degrees.
    void add(const QList<double> &celsius);
    int points(int sensor) const;

private:
    QChart *chart_;
    QValueAxis *x_, *y_;
    QList<QLineSeries *> series_;
    int pass_ = 0;
};

}  // namespace pw
