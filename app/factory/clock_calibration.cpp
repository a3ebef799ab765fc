/*
 * Runs the clock calibration as plain sequences, with the arithmetic they use. prepare() checks
 * the transducer and the measuring module and records in switched whether the converter was
 * switched. calibrate() takes that flag, measures every calibrator value, turns each 7-byte reply
 * into an Entry, sorts by absolute deviation and sets the best value only when its ratio to the
 * reference is within Limit. Both sequences report through the StepSink and CalibrationView they
 * are given.
 */
#include "factory/clock_calibration.h"

#include <algorithm>
#include <cmath>

#include "factory/coefficients.h"
#include "io5309_protocol.h"
#include "shell/services/messages.h"

namespace pw::rtc {

namespace {

constexpr uint8_t kModel17 = 0x17;
constexpr uint8_t kRatesFromSoftware = 10;
constexpr uint16_t kMeterType = 0x7351;
// Each blink is two waits of kBlinkMs, so one calibrator value is measured for 40 × 2 × 250 ms =
// 20 s.
constexpr int kBlinks = 40;
constexpr uint32_t kBlinkMs = 250;

QString number(double x) { return QString::number(x, 'g', 15); }

// Step 2.2: wait, command 41 with the value, wait.
bool setValue(PortHandle canal, uint16_t address, uint8_t value, StepSink &sink) {
    // A false wait ends the step before the command is sent, and a false return stops calibrate.
    if (!sink.wait(200)) return false;
    factory::setCalibratorValue(canal, address, value);  // no reply to check
    return sink.wait(500);
}

}  // namespace

Entry entryFrom(uint16_t value, const uint8_t reply[7], double reference) {
    Entry e;
    e.value = value;
    // Bytes 0-3 and 4-5 are little-endian; e.g. high 2 and low 100 give 2 × 65535 + 100 = 131170,
    // a deviation of +98 against a reference of 131072.
    e.high = uint32_t(reply[0]) | uint32_t(reply[1]) << 8 | uint32_t(reply[2]) << 16 | uint32_t(reply[3]) << 24;
    e.low = static_cast<uint16_t>(reply[4] | reply[5] << 8);
    e.measurement = double(e.high) * 65535.0 + e.low;
    e.deviation = e.measurement - reference;
    e.absDeviation = std::fabs(e.deviation);
    return e;
}

QString listLine(const Entry &e) {
    return QStringLiteral(" ") + QString::number(e.value) + u';' + number(e.high) + u';' + number(e.low) + u';' +
           number(e.measurement) + u';' + number(e.deviation);
}

std::vector<Entry> sortedByDeviation(std::vector<Entry> entries) {
    // stable_sort keeps entries of equal deviation in measuring order, so the lower calibrator
    // value wins a tie.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.absDeviation < b.absDeviation; });
    return entries;
}

double deviationRatio(const Entry &entry, double reference) {
    // A zero reference gives INFINITY, and INFINITY <= Limit is false, so nothing is set.
    return reference == 0 ? INFINITY : entry.absDeviation / std::fabs(reference);
}

bool withinLimit(double ratio) { return ratio <= Limit; }

// E.g. a ratio of 50 / 131072 prints as 0.0381; the Limit itself prints as 0.0579.
QString percentText(double ratio) { return QString::asprintf("%1.4f", ratio * 100); }

// The hex part is upper case and padded to four digits, e.g. 1000 gives 03E8; a negative constant,
// cast to uint32_t, shows eight digits.
QString caption(int32_t constant) {
    return QStringLiteral("Калибровка часов реального времени. Константа калибровки [ ") + QString::number(constant) +
           QStringLiteral(" ]") + QStringLiteral(" Hex [ ") +
           QString::number(static_cast<uint32_t>(constant), 16).toUpper().rightJustified(4, u'0') +
           QStringLiteral(" ]");
}

bool prepare(PortHandle canal, uint16_t address, StepSink &sink, CalibrationView &view, bool &switched) {
    // Cleared first so every early return leaves it false; it becomes true only once the switch
    // request has been shown.
    switched = false;
    view.reset();
    sink.progress(QStringLiteral("Поиск устройства..."));
    if (!sink.wait(200)) return false;
    SensorType type{};
    if (ipcGetType(canal, address, &type) != 1) {
        sink.error(msg::noAnswer(address));
        return false;
    }
    // Only a "-17" below software 10 takes a calibrator value: from 10 the
    // same command writes or reads the clock rates.
    if (type.Model != IO5309_TRANSDUCER_TYPE || type.ModelNumber != kModel17 ||
        type.SoftVersion >= kRatesFromSoftware) {
        sink.error(QString::asprintf("Устройство %X-%X Версия кода:%d, данную функцию не поддерживает", type.Model,
                                     type.ModelNumber, type.SoftVersion));
        return false;
    }
    sink.message(MessageKind::Info, QStringLiteral("Переключите конвертор для работы с генератором частоты"), true);
    switched = true;
    sink.progress(QStringLiteral("Поиск генератора..."));
    if (!sink.wait(200)) return false;
    SensorType meter{};
    // A zero result means no module answered; a module of another type gives false below without a
    // message.
    if (kvGetType(canal, IO5309_7351_ADDRESS, &meter) == 0) {
        sink.error(QStringLiteral("Генератор частоты не обнаружен !!!"));
        return false;
    }
    return meter.Model == kMeterType;
}

bool calibrate(PortHandle canal, uint16_t address, int32_t reference, bool switched, StepSink &sink,
               CalibrationView &view, std::vector<Entry> *out) {
    view.reset();
    std::vector<Entry> entries;
    bool set = false;
    bool measured = true;
    // The loop stops at the first value whose setting, measurement, read-out or validity check
    // fails, so entries holds only the values before it.
    for (int v = 0; v < Values && measured; ++v) {
        sink.progress(QStringLiteral("Калибровка RTC: Калибратор %1").arg(v));
        if (!setValue(canal, address, static_cast<uint8_t>(v), sink)) {
            measured = false;
            break;
        }
        vx7351Start(canal);
        for (int k = 0; k < kBlinks && measured; ++k) {
            // Alternating Done and Failed blinks the Processing lamp; the second wait is skipped
            // once the first has failed.
            view.lamp(Indicator::Processing, Lamp::Done);
            if (!sink.wait(kBlinkMs)) measured = false;
            view.lamp(Indicator::Processing, Lamp::Failed);
            if (measured && !sink.wait(kBlinkMs)) measured = false;
        }
        view.lamp(Indicator::Processing, Lamp::NotRun);
        if (!measured) break;
        uint8_t reply[7] = {};
        if (vx7351GetData(canal, reply) != 1) {
            sink.error(QStringLiteral("Результаты измерений получить не удалось"));
            measured = false;
            break;
        }
        // Reply byte 6 must be 1 for a valid measurement, and it also drives the Validity lamp.
        view.lamp(Indicator::Validity, reply[6] == 1 ? Lamp::Done : Lamp::Failed);
        if (reply[6] != 1) {
            sink.error(QStringLiteral("Результаты измерений не достоверны"));
            measured = false;
            break;
        }
        entries.push_back(entryFrom(static_cast<uint16_t>(v), reply, reference));
        view.addLine(listLine(entries.back()));
        if (!sink.wait(100)) measured = false;
    }
    // Sorting, choosing and setting happen only when all Values entries were measured and the wait
    // before them completes.
    if (measured && entries.size() == Values) {
        sink.progress(QStringLiteral("Установка калибратора RTC..."));
        if (sink.wait(500)) {
            entries = sortedByDeviation(entries);
            QStringList lines;
            for (const Entry &e : entries) lines << listLine(e);
            view.setLines(lines);
            const Entry &best = entries.front();
            view.setCalibrator(QString::number(best.value));
            const double ratio = deviationRatio(best, reference);
            view.setPercent(percentText(ratio));
            if (withinLimit(ratio)) {
                view.lamp(Indicator::Decision, Lamp::Done);
                set = setValue(canal, address, static_cast<uint8_t>(best.value), sink);
            } else {
                sink.error(QStringLiteral("Отклонение не в пределах разумного !!!"));
            }
        }
    }
    // The request to switch back comes on every ending, success or not, whenever prepare switched
    // the converter.
    if (switched) sink.message(MessageKind::Info, QStringLiteral("Переключите конвертор для работы с датчиком"), true);
    // out gets the sorted order once the choice was reached, otherwise the measuring order.
    if (out) *out = entries;
    return set;
}

}  // namespace pw::rtc
