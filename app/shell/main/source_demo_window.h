// Demo mode's "Источник (демо)": what the simulated calibration source of
// the bench line applies to the bench transducer, shown and set by hand
// (the adjustment station's hand mode asks the operator to set a current).
//
// Main thread only.
#pragma once

#include <QDialog>
#include <array>

class QDoubleSpinBox;
class QLabel;

namespace devsim {
class CalibrationSource;
}

namespace pw {

class SourceDemoWindow : public QDialog {
    Q_OBJECT
public:
    explicit SourceDemoWindow(QWidget *parent = nullptr);
    // The source shown (null: nothing to show or set).
    void setSource(devsim::CalibrationSource *source);
    // "Установить": the three fields applied.
    void apply();
    // The applied currents into the label (and the fields when asked).
    void refresh(bool fields);

private:
    devsim::CalibrationSource *source_ = nullptr;
    std::array<QDoubleSpinBox *, 3> fields_{};
    QLabel *applied_ = nullptr;
};

}  // namespace pw
