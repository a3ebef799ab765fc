// The records of the configuration windows: any setpoint block, setting
// records, configuration block, slices and identity go through the models
// as the windows show them, and collected without an edit they give back
// exactly the input; nothing indexes past a table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/records/sensor_config.h"
#include "config/records/setpoint_block.h"
#include "config/records/tu_settings.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The identity, the setpoint block, 9 bytes for each setting record, the configuration block,
    // the slices and one layout byte. Shorter inputs are skipped, and bytes past these are never
    // read.
    constexpr size_t kNeed = sizeof(SensorType) + setpoints::kBlockSize + tu::kRecords * 9 + sensorcfg::kConfigSize +
                             sensorcfg::kFramesSize + 1;
    if (size < kNeed) return 0;
    SensorType type;
    std::memcpy(&type, data, sizeof type);
    data += sizeof type;

    // The setpoint block: every field shown, every row and hold taken back.
    setpoints::Block block;
    std::memcpy(block.data(), data, block.size());
    data += block.size();
    setpoints::Block collected = block;
    const setpoints::Capabilities caps = setpoints::capabilities(type);
    // Each field is shown as text and its number is parsed back into units. The results are thrown
    // away; what this exercises is the table lookups.
    for (int f = 0; f < setpoints::FieldCount; ++f) {
        const auto field = static_cast<setpoints::Field>(f);
        const std::string text = setpoints::displayText(field, setpoints::raw(block, field), type);
        if (const auto value = setpoints::parseNumber(text)) (void)setpoints::fromUnits(field, *value, type);
        (void)setpoints::fieldEnabled(field, caps);
    }
    for (int o = 0; o < setpoints::kOutputs; ++o) {
        for (int r = 0; r < setpoints::kTriggerRows; ++r) {
            (void)setpoints::triggerEnabled(o, r, caps);
            // collected starts as a copy of block, so writing back what was read must leave it
            // unchanged. This is checked below.
            setpoints::setTrigger(collected, o, r, setpoints::trigger(block, o, r));
        }
        setpoints::setHoldTime(collected, o, setpoints::holdTime(block, o));
    }
    for (int i = 0; i < setpoints::kDelays; ++i) {
        // Each delay byte, turned into seconds and back, must give the same byte, so every byte
        // value has to have a code.
        const auto code = setpoints::delayCode(setpoints::delaySeconds(block[setpoints::delayByte(i)]));
        if (!code || *code != block[setpoints::delayByte(i)]) std::abort();
    }
    if (collected != block) std::abort();

    // The setting records: shown (kind entry, options, masks), none stored.
    tu::Slots slots;
    tu::Logic logic;
    for (auto &r : slots) {
        std::memcpy(r.data(), data, r.size());
        data += r.size();
    }
    for (auto &r : logic) {
        std::memcpy(r.data(), data, r.size());
        data += r.size();
    }
    tu::Slots slotsCopy = slots;
    tu::Logic logicCopy = logic;
    for (int s = 0; s < tu::kSlots; ++s) {
        tu::Record &r = slotsCopy[s];
        const int entry = tu::entryOf(r);
        // kindEntry indexes its table with this value, so any record must map inside it.
        if (entry < 0 || entry >= tu::kEntries) std::abort();
        (void)tu::kindEntry(entry).valueLabel;
        // A value is written back only where it is enabled. Clamping a value that was read must
        // not change it.
        if (tu::valueEnabled(r)) tu::setValue(r, tu::clampWord(tu::value(r)));
        tu::setPresence(r, tu::clampWord(tu::presence(r)));
    }
    for (auto &r : logicCopy) {
        for (tu::Mask m : {tu::Mask::Not, tu::Mask::And, tu::Mask::Or})
            for (int s = 0; s < tu::kSlots; ++s) tu::setMaskBit(r, m, s, tu::maskBit(r, m, s));
        tu::setHoldTime(r, tu::clampByte(tu::holdTime(r)));
    }
    if (slotsCopy != slots || logicCopy != logic) std::abort();

    // The measurement configuration, both layouts.
    sensorcfg::ConfigBlock config;
    sensorcfg::Frames frames;
    std::memcpy(config.data(), data, config.size());
    data += config.size();
    std::memcpy(frames.data(), data, frames.size());
    data += frames.size();
    // The low bit of the last needed byte chooses the layout, so both layouts are exercised.
    const bool slotLayout = *data & 1;
    sensorcfg::ConfigBlock configOut = config;
    sensorcfg::Frames framesOut = frames;
    // Viewing and then collecting with no edit must give back the configuration block and the
    // slices exactly.
    sensorcfg::collect(sensorcfg::view(config, frames, slotLayout), configOut, framesOut);
    if (configOut != config || framesOut != frames) std::abort();
    return 0;
}
