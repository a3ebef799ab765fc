// What the transducer's identity bytes say about its inputs, supply,
// status layout, counts of inputs and outputs and pulse rate.
#include "transducer_identity.h"

#include "model_codes.h"
#include "wire_bytes.h"

#include <cstdint>
#include <iterator>

namespace io5309 {
namespace {

// Nominal inputs by version (input range kind) 1..6.
struct InputRange {
    uint8_t phases;
    uint8_t volts;
    uint8_t amperes;
};

// Indexed by version minus one: version 3 picks {3, 60, 5}, which gives three phases, 60 V inputs
// and 5 A inputs.
constexpr InputRange kInputRanges[] = {
    {3, 60, 1}, {2, 100, 1}, {3, 60, 5}, {2, 100, 5}, {3, 220, 5}, {1, 220, 20},
};

InputRange inputRange(uint8_t version) {
    // Version is the high nibble of reply byte 3. Values 0 and 7..15 fall outside the table and
    // yield an all-zero range, so the decoded phase count, input voltage and input current are 0.
    if (version < 1 || version > std::size(kInputRanges)) return {0, 0, 0};
    return kInputRanges[version - 1];
}

// Revision is the low nibble of reply byte 3. Only 1..3 map to a supply voltage, and every other
// value gives 0.
uint8_t supplyVolts(uint8_t revision) {
    switch (revision) {
        case 1:
            return 220;
        case 2:
            return 100;
        case 3:
            return 24;
        default:
            return 0;
    }
}

// Revisions 1 and 2 share one constant. Unknown revisions give 0, as supplyVolts does.
uint8_t supplyConstant(uint8_t revision) {
    switch (revision) {
        case 1:
        case 2:
            return 126;
        case 3:
            return 45;
        default:
            return 0;
    }
}

// The "-17" from software version 10 on is a redesigned device: other
// pulse rates, no analog inputs.
bool isRedesigned17(const SensorType &type) { return type.ModelNumber == model::kModel17 && type.SoftVersion >= 10; }

bool is18(const SensorType &type) { return type.ModelNumber == model::kModel18; }

// The order of tests decides the rate. The redesigned -17 goes first, then -18, then model 3, and
// only then the general version table. A -17 with version 3 gives 10000 from software version 10
// on, but 8000 before it.
uint16_t pulsesPerKWh(const SensorType &type) {
    if (isRedesigned17(type)) {
        if (type.Version == 1 || type.Version == 2) return 40000;
        if (type.Version >= 3 && type.Version <= 5) return 10000;
        return 0;
    }
    if (is18(type)) return 10000;
    if (type.ModelNumber == model::kModel3) return 0;
    switch (type.Version) {
        case 1:
        case 2:
            return 40000;
        case 3:
        case 4:
            return 8000;
        case 5:
            return 3000;
        case 6:
            return 400;
        case 7:
            return 1000;
        default:
            return 0;
    }
}

// Model 3 has one analog input; -18 and the redesigned -17 have none; every other model has two.
uint8_t analogInputs(const SensorType &type) {
    if (type.ModelNumber == model::kModel3) return 1;
    if (is18(type) || isRedesigned17(type)) return 0;
    return 2;
}

uint8_t telecontrolOutputs(const SensorType &type) {
    if (type.ModelNumber == model::kModel3) return 3;
    return is18(type) ? 8 : 4;
}

}  // namespace

// Reads reply bytes 0..5 and 8..9, so the reply must hold kIdentityReplySize bytes. Bytes 6 and 7
// are skipped.
void decodeTransducerIdentity(const uint8_t *reply, SensorType *type) {
    // The decode fills a zeroed local record and copies it out only at the end. The helpers called
    // below read fields already set in it: ModelNumber, Version and SoftVersion must be filled
    // before the counts and pulse rate.
    SensorType decoded{};
    decoded.Model = static_cast<uint16_t>((reply[0] << 8) | reply[1]);  // sent high byte first
    decoded.ModelNumber = reply[2];
    // Example: byte 0x31 gives Version 3 and Revision 1, hence a {3, 60, 5} range, a 220 V supply
    // and constant 126.
    decoded.Version = reply[3] >> 4;
    decoded.Revision = reply[3] & 0x0F;
    decoded.SubModType = reply[4] >> 4;
    // Byte 4 holds the analog kind in bits 0..2 and the curve flag in bit 3. Kind 0 means 5 mA,
    // kind 1 means 20 mA, and any other kind gives 0.
    decoded.AnalogKind = reply[4] & 0x07;
    // Devices before "-17" keep no curves whatever the bit says.
    decoded.CurveIsYes = decoded.ModelNumber >= model::kModel17 ? (reply[4] >> 3) & 1 : 0;
    decoded.SoftVersion = reply[5];
    // The serial number is little-endian, unlike the model word above: bytes 0x34 0x12 give
    // 0x1234.
    decoded.SerialNumber = wire::readU16(reply + 8);

    const InputRange range = inputRange(decoded.Version);
    decoded.CountPhase = range.phases;
    decoded.InputVoltage = range.volts;
    decoded.InputCurrent = range.amperes;
    decoded.AnalogCurrent = decoded.AnalogKind == 0 ? 5 : decoded.AnalogKind == 1 ? 20 : 0;
    decoded.PowerVoltage = supplyVolts(decoded.Revision);
    decoded.SupplyConstant = supplyConstant(decoded.Revision);

    // The status type must be set first, because the status count and size are derived from it.
    decoded.StatusType = static_cast<uint8_t>(xStatusTypeFromSensorModel(decoded.ModelNumber));
    decoded.StatusCount = static_cast<uint8_t>(xStatusCountFromType(decoded.StatusType));
    decoded.StatusSize = static_cast<uint8_t>(xStatusSizeFromType(decoded.StatusType));

    decoded.CountProc = decoded.ModelNumber == model::kModel3 ? 1 : 2;
    decoded.CountTC = is18(decoded) ? 8 : 6;
    decoded.CountTU = telecontrolOutputs(decoded);
    decoded.CountAI = analogInputs(decoded);
    decoded.ImpKWh = pulsesPerKWh(decoded);
    *type = decoded;
}

}  // namespace io5309
