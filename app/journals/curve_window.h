// TfmCurve ("Форма кривой"): reads a chosen number of samples of a curve
// buffer and draws the three currents and the three voltages 80 samples
// wide with a scroll bar; shows which buffers are stopped and whether the
// recording runs; resumes the recording; writes "Curve.txt" and a CSV
// file. Beyond the form it had: the wheel zooms at the cursor, a dragged
// band zooms to it, a double click goes back to 80 samples, and the series
// hold only what is visible (a minimum and a maximum a pixel column when
// wider), so 43680 samples scroll smoothly. Thin: counts, scaling, ranges,
// thinning and files are curve_samples, the exchanges curve_read, run in a
// JobRunner.
//
// Main thread only.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <array>
#include <memory>

#include "io5309.h"
#include "journals/curve_samples.h"
#include "shell/services/job_runner.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QScrollBar;
class QSpinBox;
class QValueAxis;

namespace pw {

struct Services;
class PollingPause;
class CurveChartView;

class CurveWindow : public QDialog {
    Q_OBJECT
public:
    explicit CurveWindow(Services &services, QWidget *parent = nullptr);
    ~CurveWindow() override;

    // On show: the count from the settings, "Min", buffer 0 (up to 8 on a
    // "-17" from soft 10).
    void openFor(PortHandle canal, uint16_t address, const SensorType &type);

    void get();             // "Получить" / "Стоп"
    void minimum();         // "Min"
    void maximum();         // "Max"
    void resume();          // "Продолжить"
    void showStopped();     // "Получить " of the indicators
    void writeCurveText();  // "Curve.txt" in ReportDir (1000 ms on, in the job)
    bool writeCurveTextTo(const QString &path);
    bool writeCsvTo(const QString &path);
    void saveCsv();

    // The visible range: `first` and `count` samples (at least 10).
    void setVisible(int first, int count);
    int visibleFirst() const { return first_; }
    int visibleCount() const { return width_; }

    JobRunner &job() { return job_; }
    bool reading() const { return job_.running(); }
    const curve::Samples &samples() const { return samples_; }
    QString operationText() const;
    QString recordingText() const;
    bool bufferLit(int buffer) const;
    QSpinBox *countBox() const { return count_; }
    QSpinBox *bufferBox() const { return buffer_; }
    QScrollBar *scrollBar() const { return scroll_; }
    QLineSeries *series(int chart, int phase) const;
    QScatterSeries *highlightSeries() const { return highlight_; }

signals:
    void jobDone();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void startJob(std::function<void(Job &)> work);
    void endJob();  // the polling back, the progress text gone, the controls enabled
    void readDivisionThen(bool setMaximum);
    void draw();
    void refill();
    void setRecording(std::optional<bool> stopped);
    void lightBuffers(uint8_t stopped);
    void setReadingControls(bool reading);
    void zoomVertical(int chart, double factor);
    void releaseSamples();

    Services &s_;
    JobRunner job_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    SensorType type_{};
    QByteArray raw_;
    curve::Samples samples_;
    int first_ = 0;
    int width_ = curve::kVisibleSamples;
    std::unique_ptr<PollingPause> pause_;
    bool progressShown_ = false;

    QPushButton *get_, *min_, *max_, *resume_, *stopped_, *text_, *csv_;
    std::array<QPushButton *, 4> zoom_{};
    QSpinBox *count_, *buffer_;
    QLabel *operation_, *recording_;
    std::array<QLabel *, 8> buffers_{};
    std::array<CurveChartView *, 2> views_{};
    std::array<QChart *, 2> charts_{};
    std::array<QValueAxis *, 2> xAxes_{}, yAxes_{};
    std::array<std::array<QLineSeries *, 3>, 2> series_{};
    QScatterSeries *highlight_;
    QScrollBar *scroll_;
    QLabel *range_;
    bool refilling_ = false;
};

}  // namespace pw
