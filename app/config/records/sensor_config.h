// The measurement configuration as its window shows it: which events write
// a crash-journal record (per quantity, or per setpoint slot and
// telesignal input on transducers with sixteen slots), the data fixing and
// power excess periods (configuration block bytes 3 and 4), and the time
// slices of power (kind and interval). view() takes the device's records
// apart, collect() puts the window's values back into copies of them,
// keeping every bit and byte the window does not show.
//
// Any thread.
#pragma once

#include <array>
#include <cstdint>

#include "io5309.h"

namespace pw::sensorcfg {

inline constexpr size_t kConfigSize = IO5309_CONFIG_SIZE;
inline constexpr size_t kFramesSize = 3;
using ConfigBlock = std::array<uint8_t, kConfigSize>;
using Frames = std::array<uint8_t, kFramesSize>;
inline constexpr uint32_t kRecordingSelector = 7;

// The boxes of transducers with the fixed setpoints, in window order:
// byte 1 bits 0-6, then byte 2 bits 0-7.
inline constexpr int kQuantityBoxes = 15;
struct Box {
    const char *name;     // object name
    const char *caption;  // UTF-8
};
const Box &quantityBox(int index);
inline constexpr int kSetBoxes = 16;  // Set1..Set16: bytes 1-2
inline constexpr int kTsBoxes = 8;    // TS1..TS8: byte 6

// The power kinds of the slices: entry n is kind n+1.
inline constexpr int kPowerKinds = 3;
const char *powerKindText(int entry);

struct View {
    bool slotLayout = false;  // sixteen-slot transducer
    std::array<bool, kQuantityBoxes> quantities{};
    std::array<bool, kSetBoxes> sets{};
    std::array<bool, kTsBoxes> telesignals{};
    uint8_t fixPeriod = 0;
    uint8_t powerPeriod = 0;
    int powerEntry = -1;    // -1: the device's kind has no entry
    uint16_t interval = 0;  // as read (the edit shows at most 255)
};

View view(const ConfigBlock &config, const Frames &frames, bool slotLayout);
// The write's records: `config` and `frames` as read, with the view's values
// put in. A view whose powerEntry is -1 keeps the kind as read.
void collect(const View &v, ConfigBlock &config, Frames &frames);
// A write verified: bytes 1-8 of the block (byte 0 carries the write's
// selector) and the three slice bytes.
bool sameConfig(const ConfigBlock &written, const ConfigBlock &read);

}  // namespace pw::sensorcfg
