// What the measurement pages show for one reading: the value texts and
// their scalings, the captions that depend on the model and version, the
// indicator pictures and the setpoint boxes, all keyed by the name of the
// control that shows them. The main window's pages only apply it.
//
// Any thread (pure functions).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <cstdint>

#include "io5309.h"
#include "shell/measurement/measurement_record.h"

namespace pw {

// Pictures of the indicator image list.
enum class Lamp { State = 5, Fault = 6, Unlit = 7, Alarm = 8 };
// A bit shown as `kind`: lit when set, unlit when clear.
inline Lamp lamp(bool set, Lamp kind) { return set ? kind : Lamp::Unlit; }

// ---- value texts ----
QString currentText(uint16_t code);                                          // "%1.3f"
QString voltageText(uint16_t code);                                          // "%3.1f"
QString activePowerText(int16_t code);                                       // "%3.1f"
QString reactivePowerText(int16_t code);                                     // "%3.1f"
QString cosFiText(uint16_t current, uint16_t voltage, int16_t activePower);  // "%1.3f"
QString frequencyText(uint16_t code, uint32_t model);                        // "%2.3f"
// analogType: the identity's AnalogCurrent (the range of a "-17"'s inputs).
QString analogCurrentText(uint16_t code, uint32_t modelCode, uint32_t analogType);  // "%1.2f"
QString caseTemperatureText(uint16_t code);                                         // code x 0.03125, two decimals
QString energyText(uint32_t counter, uint32_t modelCode);                           // 0x17: "%10.1f" of counter x 0.1
QString totalText(double value);                                                    // "%4.2f"
// The model the frequency of the main reading is scaled with: 4 for a
// "-17" from version 10, else the model code.
uint32_t frequencyModel(const SensorType &identity);
// Frequency outside 49.5 .. 50.5 Hz.
bool frequencyAlarm(float hertz);

// The network totals of phase groups 1 to 3.
struct NetworkTotals {
    double active = 0, reactive = 0, gross = 0;
    double powerFactor = -1;  // P / S, -1 when S is 0
};
NetworkTotals networkTotals(const MeasurementRecord &record);

struct MeasurementDisplay {
    QHash<QString, QString> texts;  // labels: values and captions
    QHash<QString, Lamp> lamps;     // indicators
    QHash<QString, bool> checks;    // setpoint boxes
    QHash<QString, bool> enabled;
    QHash<QString, bool> visible;
    QString text(const QString &name) const { return texts.value(name); }
};

// Every page for one reading; `now` is the computer's time (shown by
// models that do not send their own).
MeasurementDisplay measurementDisplay(const MeasurementRecord &record, const SensorType &identity,
                                      const QDateTime &now = QDateTime::currentDateTime());
// Every value blank, every indicator unlit, every box unchecked, the model,
// version and serial labels blank (captions stay).
MeasurementDisplay clearedDisplay();
// The processor captions the window is created with.
MeasurementDisplay initialCaptions();

}  // namespace pw
