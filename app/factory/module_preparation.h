// Preparing a freshly built VX73xx module: the type check on the broadcast
// address, the new address, the identity write and a start configuration
// per type, each checked by a read-back; and the clock coefficients of a
// VX7302. Plain logic: the sequences report through a StepSink.
//
// Any thread (the sequences on the thread that runs them).
#pragma once

#include <QString>
#include <cstdint>

#include "factory/clock_calibration.h"
#include "factory/steps.h"
#include "io5309.h"

namespace pw::build {

// The list's types, in its order.
enum class Preparation {
    Output,
    Input,
    TypeOnly,
    Converter,
    AnalogOutput,
    Indicator,
    Positions,
    Controller,
    AnalogInput
};
struct ModuleKind {
    const char *name;
    uint16_t code;
    Preparation preparation;
};
constexpr int Kinds = 10;
const ModuleKind &kind(int index);  // index 0..9

// What the type check found.
struct Found {
    uint16_t address = 0;
    uint8_t version = 0;
    uint16_t serial = 0;
};

// "Проверка типа": the one module answering 255 must be of the expected type.
bool checkType(PortHandle canal, uint16_t expected, StepSink &sink, Found &found);

// The outcome of the second press.
struct Outcome {
    rtc::Lamp address = rtc::Lamp::NotRun;
    rtc::Lamp type = rtc::Lamp::NotRun;
    rtc::Lamp config = rtc::Lamp::NotRun;
    uint16_t currentAddress = 0;
    // After the indicator: the window to open for (canal, currentAddress).
    bool openController = false;
    bool openAnalogInput = false;
};

// The preparation of the chosen type: address, identity, configuration.
// Types checked only (VX7303, VX7306) send nothing.
Outcome prepare(PortHandle canal, int kindIndex, uint16_t newAddress, uint8_t version, uint16_t serial, StepSink &sink);

// The module identity bytes: version, serial (LE), 0.
bool sendModuleIdentity(PortHandle canal, uint16_t address, uint8_t version, uint16_t serial);

// The clock coefficient word of an entry: entry × 0.03277613897082923 +
// 32768, to the nearest whole number, a half going up.
uint16_t clockWord(int entry);
// Command 5 to the module at address; false when refused.
bool sendClockWords(PortHandle canal, uint16_t address, uint16_t active, uint16_t passive);
QString clockWordsRefusedText();  // "Ошибка Установки коэффициентов часов"

}  // namespace pw::build
