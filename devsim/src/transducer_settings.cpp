// The transducer's guarded settings: passwords, the status (setpoint)
// block or the setting records, the configuration block, and the inside
// data of the factory test.
#include <cmath>

#include "devsim/transducer.h"
#include "io5309_protocol.h"

namespace devsim {

namespace {

constexpr uint8_t kStatusPassword = 1;
constexpr uint8_t kDropPassword = 2;

// Item sizes of the status block by model: type 1 (model 3) seven 2-byte
// and three 3-byte items; type 3 (models 4 and "-17") nine 2-byte, four
// 3-byte and two 8-byte items. Other models keep setting records instead.
std::vector<size_t> statusItemSizes(uint8_t model) {
    if (model == 0x03) return {2, 2, 2, 2, 2, 2, 2, 3, 3, 3};
    if (model == 0x04 || model == 0x17) return {2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 8, 8};
    return {};
}

// Byte 0 of a setting record: a setpoint slot (kind in the high nibble,
// slot in the low one) or, with 0xF in the high nibble, the logic of a
// telecontrol output. The read asks for a slot with 0x10 + slot.
constexpr uint8_t kOutputLogicNibble = 0xF;
constexpr uint8_t kReadSlotNibble = 0x1;

// Configuration writes: byte 0 names which bytes change.
struct ConfigSelector {
    uint8_t selector;
    std::vector<size_t> bytes;
};

const ConfigSelector kConfigSelectors[] = {
    {4, {4}},              // power excess period
    {7, {1, 2, 3, 4, 6}},  // what the crash journal records, the two periods
    {8, {5}},              // number of tariffs
};

void putU16At(std::vector<uint8_t> &out, size_t at, long value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// Factory setpoints: maximum current 120 % of nominal, voltage between
// 85 % and 115 %; everything else off.
void Transducer::initialiseStatus() {
    const auto sizes = statusItemSizes(identity_.model);
    size_t total = 0;
    for (size_t size : sizes) total += size;
    status_.assign(total, 0);
    if (total == 0) {
        for (size_t slot = 0; slot < setpointSlots_.size(); ++slot)
            setpointSlots_[slot][0] = static_cast<uint8_t>(slot);
        for (size_t output = 0; output < outputLogic_.size(); ++output)
            outputLogic_[output][0] = static_cast<uint8_t>(kOutputLogicNibble << 4 | output);
        // Three slots in use: maximum current 6000 present for 500 ms and
        // allowed to switch a TU (its last three bytes hold the device's own
        // data), minimum voltage 850 for 1000 ms, telesignal input 1 for
        // 100 ms; TU 1 follows slot 1 (OR mask bit 0).
        setpointSlots_[0] = {0x10, 0x70, 0x17, 0xF4, 0x01, 1, 0x5A, 0xA5, 0x01};
        setpointSlots_[1] = {0xA1, 0x52, 0x03, 0xE8, 0x03, 0, 0, 0, 0};
        setpointSlots_[2] = {0xE2, 0x00, 0x00, 0x64, 0x00, 0, 0, 0, 0};
        outputLogic_[0][5] = 0x01;
        return;
    }
    const double volts = measurement_.nominalVolts(), amperes = measurement_.nominalAmperes();
    putU16At(status_, 0, std::lround(amperes * 1.2 * 1000));  // mA
    putU16At(status_, 2, std::lround(volts * 1.15 * 10));     // 0.1 V
    putU16At(status_, 4, std::lround(volts * 0.85 * 10));
}

// Byte 0 which password, bytes 1-4 the present one, bytes 5-8 the new one.
std::optional<Reply> Transducer::setPassword(const Request &request) {
    if (request.params[0] == IO5309_IDENTITY_WRITE) {  // the identity write shares the command
        writeIdentity(request);
        return std::nullopt;
    }
    uint32_t *password = request.params[0] == kStatusPassword ? &statusPassword_
                         : request.params[0] == kDropPassword ? &dropPassword_
                                                              : nullptr;
    if (password && paramLong(request.params, 1) == *password) *password = paramLong(request.params, 5);
    return std::nullopt;
}

// The status password comes first as the value command. A device with a
// status block takes item `byte 0` from the bytes after it; the others take
// the 9 bytes as a setting record.
std::optional<Reply> Transducer::writeStatusOrSetting(const Request &request) {
    if (preValue() != statusPassword_) return std::nullopt;
    const auto sizes = statusItemSizes(identity_.model);
    const uint8_t first = request.params[0];
    if (!sizes.empty()) {
        if (first >= sizes.size()) return std::nullopt;
        size_t offset = 0;
        for (size_t i = 0; i < first; ++i) offset += sizes[i];
        std::copy_n(request.params.begin() + 1, sizes[first], status_.begin() + offset);
        return std::nullopt;
    }
    const size_t index = first & 0x0F;
    if (first >> 4 == kOutputLogicNibble) {
        if (index < outputLogic_.size()) outputLogic_[index] = request.params;
    } else {
        setpointSlots_[index] = request.params;
    }
    return std::nullopt;
}

std::optional<Reply> Transducer::readSetting(const Request &request) {
    if (!status_.empty()) return std::nullopt;
    const uint8_t which = request.params[0];
    const size_t index = which & 0x0F;
    if (which >> 4 == kReadSlotNibble) return Reply{0, {setpointSlots_[index].begin(), setpointSlots_[index].end()}};
    if (which >> 4 == kOutputLogicNibble && index < outputLogic_.size())
        return Reply{0, {outputLogic_[index].begin(), outputLogic_[index].end()}};
    return std::nullopt;
}

std::optional<Reply> Transducer::setConfig(const Request &request) {
    for (const ConfigSelector &known : kConfigSelectors) {
        if (known.selector != request.params[0]) continue;
        config_[0] = known.selector;
        for (size_t byte : known.bytes) config_[byte] = request.params[byte];
        scheduleAutomaticFixing();
    }
    return std::nullopt;
}

// Bytes 2 and 3 after the guard prefix: the memory area (0 keeps the last
// one) and the 8-byte block in it. The contents are a fixed pattern of the
// serial number, area and block, as a memory test would find them.
std::optional<Reply> Transducer::readInsideData(const Request &request) {
    if (request.params[2] != 0) insideArea_ = request.params[2];
    const uint8_t block = request.params[3];
    Reply reply;
    for (int i = 0; i < 8; ++i)
        reply.data.push_back(static_cast<uint8_t>((identity_.serial * 7 + insideArea_ * 31 + block * 8 + i) ^ 0x5A));
    return reply;
}

}  // namespace devsim
