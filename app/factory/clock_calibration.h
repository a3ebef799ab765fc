// The clock calibration of an old "-17" (software below 10): each of the
// eight calibrator values in turn, measured by the clock-calibration module
// at 0x80; the value nearest to the reference ConstantRTC is set when it
// lies within 50 s a day. Plain logic: the sequences report through a
// StepSink and a CalibrationView (the window, or nothing for the station).
//
// Any thread (the sequences on the thread that runs them).
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "factory/steps.h"
#include "io5309.h"

namespace pw::rtc {

constexpr int Values = 8;
// The limit of |deviation| / ConstantRTC: 50 s a day.
constexpr double Limit = 1.0 / 1728.0;

struct Entry {
    uint16_t value = 0;  // calibrator value
    uint32_t high = 0;   // reply bytes 0-3
    uint16_t low = 0;    // reply bytes 4-5
    double measurement = 0;
    double absDeviation = 0;
    double deviation = 0;
};

// From a 7-byte reply of the measuring module: high × 65535 + low.
Entry entryFrom(uint16_t value, const uint8_t reply[7], double reference);
// " v;high;low;measurement;deviation", general form, '.' point.
QString listLine(const Entry &entry);
// Smallest absolute deviation first.
std::vector<Entry> sortedByDeviation(std::vector<Entry> entries);
// |deviation| / reference, and whether it is within the limit.
double deviationRatio(const Entry &entry, double reference);
bool withinLimit(double ratio);
// The ratio × 100, "%1.4f".
QString percentText(double ratio);
// "Калибровка часов реального времени. Константа калибровки [ ...".
QString caption(int32_t constant);

enum class Indicator { Validity, Processing, Decision };
enum class Lamp { NotRun, Done, Failed };

// What the sequences show; every call comes from the sequence's thread.
class CalibrationView {
public:
    virtual ~CalibrationView() = default;
    // Empties the list and both labels, all indicators not run.
    virtual void reset() {}
    virtual void lamp(Indicator, Lamp) {}
    virtual void addLine(const QString &) {}
    virtual void setLines(const QStringList &) {}
    virtual void setCalibrator(const QString &) {}
    virtual void setPercent(const QString &) {}
};

// Preparation: the transducer must be a "-17" below software 10 (from 10
// command 41 means the rates); the converter switched to the generator
// (switched becomes true); the module at 0x80 must be a 0x7351 (another
// type: false without a message).
bool prepare(PortHandle canal, uint16_t address, StepSink &sink, CalibrationView &view, bool &switched);
// The calibration run; the entries measured (all eight when it got that
// far) come back. True when a value was set.
bool calibrate(PortHandle canal, uint16_t address, int32_t reference, bool switched, StepSink &sink,
               CalibrationView &view, std::vector<Entry> *entries = nullptr);

}  // namespace pw::rtc
