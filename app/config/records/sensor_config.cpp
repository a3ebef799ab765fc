/*
 * Converts between the device's configuration block plus three slice bytes and the window's View.
 * view reads both layouts' bits whatever the layout is; collect writes back only the group the
 * layout shows. The quantity bits and the Set bits share bytes 1 and 2, so the hidden layout's
 * bits keep their read values.
 */
#include "config/records/sensor_config.h"

#include <algorithm>

namespace pw::sensorcfg {

namespace {

const Box kQuantities[kQuantityBoxes] = {
    {"Current", "Ток"},
    {"MaxVoltage", "Напряжение (Max)"},
    {"MinVoltage", "Напряжение (Min)"},
    {"PowerActive", "Активная мощность"},
    {"PowerReactive", "Реактивная мощность"},
    {"MaxInAnalog", "Аналоговый вход (Мах)"},
    {"MinInAnalog", "Аналоговый вход (Min)"},
    {"MaxInAnalog2", "Аналоговый вход 2 (Мах)"},
    {"MinInAnalog2", "Аналоговый вход 2 (Min)"},
    {"StateTC1", "Состояние ТС1"},
    {"StateTC2", "Состояние ТС2"},
    {"StateTC3", "Состояние ТС3"},
    {"StateTC4", "Состояние ТС4"},
    {"StateTC5", "Состояние ТС5"},
    {"StateTC6", "Состояние ТС6"},
};

const char *const kPowerKindTexts[kPowerKinds] = {"Потребленная мощность", "Потребленная  и возвращенная",
                                                  "Все виды мощности"};

// Box index -> (byte, bit) of the fixed-setpoint layout.
std::pair<size_t, int> quantityBit(int index) {
    // Index 6 maps to byte 1 bit 6, and index 9 to byte 2 bit 2. Bit 7 of byte 1 is never a
    // quantity.
    return index < 7 ? std::pair{size_t{1}, index} : std::pair{size_t{2}, index - 7};
}

bool bit(uint8_t byte, int n) { return byte >> n & 1; }
void setBit(uint8_t &byte, int n, bool on) {
    byte = on ? static_cast<uint8_t>(byte | 1u << n) : static_cast<uint8_t>(byte & ~(1u << n));
}

}  // namespace

// Clamped, so an index out of range gets the first or the last box.
const Box &quantityBox(int index) { return kQuantities[std::clamp(index, 0, kQuantityBoxes - 1)]; }

const char *powerKindText(int entry) { return kPowerKindTexts[std::clamp(entry, 0, kPowerKinds - 1)]; }

View view(const ConfigBlock &config, const Frames &frames, bool slotLayout) {
    View v;
    v.slotLayout = slotLayout;
    for (int i = 0; i < kQuantityBoxes; ++i) {
        const auto [byte, n] = quantityBit(i);
        v.quantities[i] = bit(config[byte], n);
    }
    // Set i sits at byte 1+i/8, bit i%8, so Set9 (i=8) is byte 2 bit 0, the same bit as quantity
    // 7.
    for (int i = 0; i < kSetBoxes; ++i) v.sets[i] = bit(config[1 + i / 8], i % 8);
    for (int i = 0; i < kTsBoxes; ++i) v.telesignals[i] = bit(config[6], i);
    v.fixPeriod = config[3];
    v.powerPeriod = config[4];
    // Stored kinds 1-3 map to entries 0-2; 0 or anything above 3 gives -1.
    v.powerEntry = frames[0] >= 1 && frames[0] <= kPowerKinds ? frames[0] - 1 : -1;
    // Little-endian: frames 0x2C, 0x01 give 300.
    v.interval = static_cast<uint16_t>(frames[1] | frames[2] << 8);
    return v;
}

void collect(const View &v, ConfigBlock &config, Frames &frames) {
    if (v.slotLayout) {
        for (int i = 0; i < kSetBoxes; ++i) setBit(config[1 + i / 8], i % 8, v.sets[i]);
        for (int i = 0; i < kTsBoxes; ++i) setBit(config[6], i, v.telesignals[i]);
    } else {
        for (int i = 0; i < kQuantityBoxes; ++i) {
            const auto [byte, n] = quantityBit(i);
            setBit(config[byte], n, v.quantities[i]);
        }
    }
    config[3] = v.fixPeriod;
    config[4] = v.powerPeriod;
    // An entry of -1 leaves frames[0] as read.
    if (v.powerEntry >= 0 && v.powerEntry < kPowerKinds) frames[0] = static_cast<uint8_t>(v.powerEntry + 1);
    frames[1] = static_cast<uint8_t>(v.interval);
    frames[2] = static_cast<uint8_t>(v.interval >> 8);
}

bool sameConfig(const ConfigBlock &written, const ConfigBlock &read) {
    // Byte 0 is skipped; bytes 1 to the end must match.
    return std::equal(written.begin() + 1, written.end(), read.begin() + 1);
}

}  // namespace pw::sensorcfg
