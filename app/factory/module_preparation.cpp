/*
 * Drives a freshly built module through its factory steps over an IO5309 canal and reports each
 * step and failure through a StepSink. checkType reads the module answering on the broadcast
 * address and records its address, version and serial. prepare moves that module to a new address,
 * writes and verifies its identity, and runs a configuration for its type that is read back and
 * compared. Every sink wait also checks for a stop, so a stopped job returns at its next wait with
 * the lamps it has reached so far.
 */
#include "factory/module_preparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "io5309_protocol.h"
#include "shell/services/messages.h"

namespace pw::build {

namespace {

using rtc::Lamp;

// The window fills its combo from this table in order, so a combo index is also the index that
// kind and prepare receive.
constexpr ModuleKind kKinds[Kinds] = {
    {"VX7301", 0x7301, Preparation::Output},     {"VX7302", 0x7302, Preparation::Input},
    {"VX7303", 0x7303, Preparation::TypeOnly},   {"VX7304", 0x7304, Preparation::Converter},
    {"VX7306", 0x7306, Preparation::TypeOnly},   {"VX7307", 0x7307, Preparation::AnalogOutput},
    {"VX7311", 0x7311, Preparation::Indicator},  {"VX7320", 0x7320, Preparation::Positions},
    {"VX7318", 0x7318, Preparation::Controller}, {"VX7310", 0x7310, Preparation::AnalogInput},
};

constexpr double kClockScale = 0.03277613897082923;
constexpr uint8_t kBounceMs = 20;
constexpr uint8_t kBrightness = 15;
// The blinking byte of the indicator's start configuration: off.
constexpr uint8_t kBlinkingOff = 0;
constexpr uint8_t kPositions = 24;

// Writes IO5309_MODULE_GUARD into four bytes, lowest byte first, whatever the host byte order.
void putGuard(uint8_t *at) {
    const uint32_t guard = IO5309_MODULE_GUARD;
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(guard >> (8 * i));
}

// Copies the first 32 bytes of the SensorType so it can be read at fixed offsets: byte 2 is the
// version and bytes 4 and 5 are the little-endian serial.
std::array<uint8_t, 32> rawType(const SensorType &t) {
    std::array<uint8_t, 32> raw{};
    std::memcpy(raw.data(), &t, raw.size());
    return raw;
}

// Writes the configuration and then the zeroed hold times, pausing 200 ms after each, and reads
// both back. A failed read names the table that failed. A mismatch returns false with no message
// of its own, and prepare then shows the config lamp as failed.
bool configOutput(PortHandle canal, uint16_t address, StepSink &sink) {
    const uint8_t config[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};  // hold times in ms, step 1
    const uint8_t times[8] = {};
    if (vxSetDOutCfg(canal, address, config) != 1 || !sink.wait(200)) return false;
    if (vxSetDOutTime(canal, address, times) != 1 || !sink.wait(200)) return false;
    uint8_t configBack[9] = {}, timesBack[8] = {};
    if (vxGetDOutCfg(canal, address, configBack) != 1) {
        sink.error(QStringLiteral("Конфигурация"));
        return false;
    }
    if (vxGetDOutTime(canal, address, timesBack) != 1) {
        sink.error(QStringLiteral("Время удержания"));
        return false;
    }
    sink.progress(QStringLiteral("Сравнение..."));
    if (!sink.wait(300)) return false;
    return std::memcmp(config, configBack, sizeof config) == 0 && std::memcmp(times, timesBack, sizeof times) == 0;
}

// Written, read back, compared over `compared` bytes; the two messages name `what`.
template <class Set, class Get>
bool writeAndCompare(const uint8_t *written, size_t compared, size_t readSize, const QString &what, uint32_t settle,
                     StepSink &sink, Set set, Get get) {
    // A refused write returns false without a message. A settle of 0 skips the pause; during a
    // pause, a stop also returns false.
    if (!set(written)) return false;
    if (settle && !sink.wait(settle)) return false;
    uint8_t back[16] = {};
    // The read goes into a fixed 16-byte buffer, so a readSize above 16 is reported as a read
    // error before get is called.
    if (readSize > sizeof back || !get(back)) {
        sink.error(msg::readError(what));
        return false;
    }
    // Only the first `compared` bytes count: the bounce table writes and reads nine bytes but
    // compares eight.
    if (std::memcmp(written, back, compared) != 0) {
        sink.error(msg::writeReadMismatch(what));
        return false;
    }
    return true;
}

// Returns true only when the module accepted the start configuration and, where there is a
// read-back, echoed it. AnalogInput writes nothing and passes. TypeOnly and Converter return
// false, but prepare stops before it reaches this switch for them.
bool configure(PortHandle canal, uint16_t a, Preparation p, StepSink &sink) {
    switch (p) {
        case Preparation::Output:
            return configOutput(canal, a, sink);
        case Preparation::Input: {
            uint8_t bounce[9];
            std::memset(bounce, kBounceMs, sizeof bounce);
            return writeAndCompare(
                bounce, 8, 9, QStringLiteral("Конфигурация дребезга"), 0, sink,
                [&](const uint8_t *w) { return vx7302SetContactNoise(canal, a, w) == 1; },
                [&](uint8_t *out) { return vx7302GetContactNoise(canal, a, out) == 1; });
        }
        case Preparation::AnalogOutput: {
            const uint8_t config[5] = {1, 0, 1, 0, 0};  // rise 1, fall 1, range 0
            return writeAndCompare(
                config, 5, 5, QStringLiteral("Конфигурация VX7307"), 50, sink,
                [&](const uint8_t *w) { return vxSetConfig7307(canal, a, w) == 1; },
                [&](uint8_t *out) { return vxGetConfig7307(canal, a, out) == 1; });
        }
        case Preparation::Indicator: {
            const uint8_t config[2] = {kBrightness, kBlinkingOff};
            return writeAndCompare(
                config, 2, 2, QStringLiteral("Конфигурация VX7311"), 50, sink,
                [&](const uint8_t *w) { return vxSetConfig7311(canal, a, w) == 1; },
                [&](uint8_t *out) { return vxGetConfig7311(canal, a, out) == 1; });
        }
        case Preparation::Positions: {
            const uint8_t count[1] = {kPositions};
            return writeAndCompare(
                count, 1, 1, QStringLiteral("Конфигурация количества позиций"), 0, sink,
                [&](const uint8_t *w) { return vxSetCountPosition(canal, a, w[0]) == 1; },
                [&](uint8_t *out) { return vxGetCountPosition(canal, a, out) == 1; });
        }
        case Preparation::Controller:
            // The controller has no read-back: if the init command is accepted and the 300 ms
            // pause is not interrupted, the step counts as done.
            return vx7318Init(canal, a, 1) == 1 && sink.wait(300);
        case Preparation::AnalogInput:
            return true;
        case Preparation::TypeOnly:
        case Preparation::Converter:
            return false;
    }
    return false;
}

// Gives the pause before configuring: 300 ms for outputs, 200 ms for controllers and analog
// inputs, and 500 ms for every other type.
uint32_t configWait(Preparation p) {
    switch (p) {
        case Preparation::Output:
            return 300;
        case Preparation::Controller:
        case Preparation::AnalogInput:
            return 200;
        default:
            return 500;
    }
}

Lamp lamp(bool ok) { return ok ? Lamp::Done : Lamp::Failed; }

}  // namespace

// An index outside 0..Kinds-1 falls back to the first entry, so kind(-1) and kind(10) both return
// VX7301.
const ModuleKind &kind(int index) { return kKinds[index < 0 || index >= Kinds ? 0 : index]; }

// Both the address query and the type read go to the broadcast address, and the model must equal
// expected. found.address is filled as soon as the address is known, so it holds a value even when
// the type read or the model check fails.
bool checkType(PortHandle canal, uint16_t expected, StepSink &sink, Found &found) {
    sink.progress(QStringLiteral("Проверка типа"));
    if (!sink.wait(300)) return false;
    uint16_t address = 0;
    if (ipcGetAddress(canal, IO5309_BROADCAST, &address) != 1) {
        sink.error(QStringLiteral("Устройство не ответило на широковещательный запрос"));
        return false;
    }
    found.address = address;
    SensorType type{};
    if (kvGetType(canal, IO5309_BROADCAST, &type) == 0) {
        sink.error(msg::noAnswer(address));
        return false;
    }
    if (type.Model != expected) {
        sink.error(msg::wrongModuleModel(address, type.Model, expected));
        return false;
    }
    const std::array<uint8_t, 32> raw = rawType(type);
    found.version = raw[2];
    found.serial = static_cast<uint16_t>(raw[4] | raw[5] << 8);
    return true;
}

// Starts from the _MakeParametrs defaults for IO5309_IDENTITY_WRITE and overwrites bytes 1 to 8:
// the version, the serial low byte then high byte, a zero, and the four guard bytes.
bool sendModuleIdentity(PortHandle canal, uint16_t address, uint8_t version, uint16_t serial) {
    uint8_t params[IO5309_PARAM_SIZE];
    _MakeParametrs(params, IO5309_IDENTITY_WRITE);
    params[1] = version;
    params[2] = static_cast<uint8_t>(serial);
    params[3] = static_cast<uint8_t>(serial >> 8);
    params[4] = 0;
    putGuard(params + 5);
    return ipcCmdRun(canal, address, IO5309_MOD_SET_IDENTITY, params, nullptr, 0, IO5309_PRE_ACCESS, 0) == 1;
}

Outcome prepare(PortHandle canal, int kindIndex, uint16_t newAddress, uint8_t version, uint16_t serial,
                StepSink &sink) {
    Outcome o;
    const ModuleKind &k = kind(kindIndex);
    // Kinds that are only type-checked send nothing, so all three lamps stay NotRun and
    // currentAddress stays 0.
    if (k.preparation == Preparation::TypeOnly || k.preparation == Preparation::Converter) return o;

    sink.progress(QStringLiteral("Установка адреса устройства"));
    if (!sink.wait(300)) return o;
    const bool addressed = ipcChangeAddress(canal, IO5309_BROADCAST, newAddress) == 1;
    if (!addressed) sink.error(msg::addressNotSet());
    o.address = lamp(addressed);
    if (addressed) o.currentAddress = newAddress;

    bool typed = false;
    if (addressed) {
        sink.progress(QStringLiteral("Запись типизации..."));
        if (!sink.wait(300)) return o;
        // A refused identity command leaves typed false and gives no message of its own; only the
        // read-back paths report.
        if (sendModuleIdentity(canal, o.currentAddress, version, serial)) {
            if (!sink.wait(300)) return o;
            SensorType type{};
            if (kvGetType(canal, o.currentAddress, &type) == 0) {
                sink.error(msg::noAnswer(o.currentAddress));
            } else {
                const std::array<uint8_t, 32> raw = rawType(type);
                // Success is judged by the serial alone, read back from the new address; the
                // version is not compared. For example, serial 0x1234 needs raw[4] to be 0x34 and
                // raw[5] to be 0x12.
                typed = static_cast<uint16_t>(raw[4] | raw[5] << 8) == serial;
                if (!typed) sink.error(QStringLiteral("Запись типа не выполнена"));
            }
        }
        o.type = lamp(typed);
    }

    // If addressing failed, the type lamp stays NotRun while config shows Failed. If the identity
    // failed, both type and config show Failed.
    if (!addressed || !typed) {
        o.config = Lamp::Failed;
        return o;
    }
    sink.progress(QStringLiteral("Конфигурация..."));
    if (!sink.wait(configWait(k.preparation))) return o;
    const bool configured = configure(canal, o.currentAddress, k.preparation, sink);
    o.config = lamp(configured);
    // Each flag is set only for a configured module of that kind, and the window then opens the
    // follow-up window at currentAddress.
    o.openController = configured && k.preparation == Preparation::Controller;
    o.openAnalogInput = configured && k.preparation == Preparation::AnalogInput;
    return o;
}

// Rounds half up by flooring the value plus 0.5, then clamps it to the uint16_t range. For
// example, entry 1000 gives 32.776 + 32768.5 = 32801.276, so 32801; entry -2000 gives 32702.948,
// so 32702.
uint16_t clockWord(int entry) {
    const double value = std::floor(entry * kClockScale + 32768.0 + 0.5);
    return static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
}

// Puts the active word in bytes 0 and 1 and the passive word in bytes 2 and 3, each low byte
// first. Byte 4 is IO5309_IDENTITY_WRITE and bytes 5 to 8 hold the guard, written over the
// _MakeParametrs defaults for code 0.
bool sendClockWords(PortHandle canal, uint16_t address, uint16_t active, uint16_t passive) {
    uint8_t params[IO5309_PARAM_SIZE];
    _MakeParametrs(params, 0);
    params[0] = static_cast<uint8_t>(active);
    params[1] = static_cast<uint8_t>(active >> 8);
    params[2] = static_cast<uint8_t>(passive);
    params[3] = static_cast<uint8_t>(passive >> 8);
    params[4] = IO5309_IDENTITY_WRITE;
    putGuard(params + 5);
    return ipcCmdRun(canal, address, IO5309_7302_SET_CLOCK_WORDS, params, nullptr, 0, IO5309_PRE_ACCESS, 0) == 1;
}

QString clockWordsRefusedText() { return QStringLiteral("Ошибка Установки коэффициентов часов"); }

}  // namespace pw::build
