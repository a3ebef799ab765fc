// Decoding of the transducer's identity reply into SensorType.
#include "decode/transducer_identity.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// SensorType is packed: its fields are passed to the checks as values (+),
// since a reference to a packed field may be misaligned.
using Identity = std::array<uint8_t, 10>;

// Pre-fills the record with 0xAB so any field the decoder leaves unset shows up as a wrong value
// in the checks.
SensorType decodeIdentity(const Identity &reply) {
    SensorType type;
    std::memset(&type, 0xAB, sizeof type);
    io5309::decodeTransducerIdentity(reply.data(), &type);
    return type;
}

// Byte 3, 0x35, gives version 3 in its high nibble and revision 5 in its low one. The last two
// bytes, 0x34 0x12, give serial number 0x1234 little-endian. Every reserved byte must be zero,
// overwriting the 0xAB fill.
TEST(Identity, Model17WithNewSoftware) {
    const SensorType t = decodeIdentity({0x53, 0x09, 0x17, 0x35, 0x09, 0x0C, 0, 0, 0x34, 0x12});
    EXPECT_EQ(+t.Model, 0x5309);
    EXPECT_EQ(+t.ModelNumber, 0x17);
    EXPECT_EQ(+t.Version, 3);
    EXPECT_EQ(+t.Revision, 5);
    EXPECT_EQ(+t.PowerVoltage, 0);
    EXPECT_EQ(+t.SupplyConstant, 0);
    EXPECT_EQ(+t.SubModType, 0);
    EXPECT_EQ(+t.CurveIsYes, 1);
    EXPECT_EQ(+t.AnalogKind, 1);
    EXPECT_EQ(+t.AnalogCurrent, 20);
    EXPECT_EQ(+t.SoftVersion, 12);
    EXPECT_EQ(+t.SerialNumber, 0x1234);
    EXPECT_EQ(+t.InputVoltage, 60);
    EXPECT_EQ(+t.InputCurrent, 5);
    EXPECT_EQ(+t.CountPhase, 3);
    EXPECT_EQ(+t.ImpKWh, 10000);
    EXPECT_EQ(+t.CountAI, 0);
    EXPECT_EQ(+t.CountTU, 4);
    EXPECT_EQ(+t.CountTC, 6);
    EXPECT_EQ(+t.CountProc, 2);
    EXPECT_EQ(+t.StatusType, 3);
    EXPECT_EQ(+t.StatusCount, 15);
    EXPECT_EQ(+t.StatusSize, 46);
    for (uint8_t reserved : t.Reserved) EXPECT_EQ(reserved, 0);
}

// These are the same reply bytes as for model 0x17 with only the model number changed. The curve
// flag, counts, pulse rate and status layout all follow the model.
TEST(Identity, Model3) {
    const SensorType t = decodeIdentity({0x53, 0x09, 0x03, 0x35, 0x09, 0x0C, 0, 0, 0x34, 0x12});
    EXPECT_EQ(+t.CurveIsYes, 0);  // no curves before "-17", whatever the bit says
    EXPECT_EQ(+t.CountProc, 1);
    EXPECT_EQ(+t.CountAI, 1);
    EXPECT_EQ(+t.CountTU, 3);
    EXPECT_EQ(+t.ImpKWh, 0);
    EXPECT_EQ(+t.StatusType, 1);
    EXPECT_EQ(+t.StatusSize, 23);
}

// Model 0x18 reports a sub-type and supply values that the other models leave at 0, and its status
// fields are zero.
TEST(Identity, Model18) {
    const SensorType t = decodeIdentity({0x53, 0x09, 0x18, 0x61, 0xA0, 0x02, 0, 0, 0x01, 0x00});
    EXPECT_EQ(+t.SubModType, 0x0A);
    EXPECT_EQ(+t.AnalogCurrent, 5);
    EXPECT_EQ(+t.PowerVoltage, 220);
    EXPECT_EQ(+t.SupplyConstant, 126);
    EXPECT_EQ(+t.CountPhase, 1);
    EXPECT_EQ(+t.InputVoltage, 220);
    EXPECT_EQ(+t.InputCurrent, 20);
    EXPECT_EQ(+t.ImpKWh, 10000);
    EXPECT_EQ(+t.CountTC, 8);
    EXPECT_EQ(+t.CountTU, 8);
    EXPECT_EQ(+t.CountAI, 0);
    EXPECT_EQ(+t.StatusType, 0);
    EXPECT_EQ(+t.StatusCount, 0);
}

// Pulse rate and analog inputs by model, software version and input range.
TEST(Identity, PulsesPerKWhAndAnalogInputs) {
    struct Case {
        uint8_t model, version, software;
        uint16_t pulses;
        uint8_t analogInputs;
    };
    // Model 0x17 with software 10 gives 40000 pulses at version 1, 10000 at version 5 and 0 at
    // version 6. Software 9 reports two analog inputs where software 10 reports none. Model 0x04
    // runs through 3000, 400, 1000 and 0 for versions 5 to 8.
    const Case cases[] = {
        {0x17, 1, 10, 40000, 0}, {0x17, 5, 10, 10000, 0}, {0x17, 6, 10, 0, 0},
        {0x17, 1, 9, 40000, 2},  {0x17, 4, 9, 8000, 2},   {0x04, 5, 1, 3000, 2},
        {0x04, 6, 1, 400, 2},    {0x04, 7, 1, 1000, 2},   {0x04, 8, 1, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " version " << int(c.version) << " software "
                                        << int(c.software));
        const SensorType t =
            decodeIdentity({0x53, 0x09, c.model, static_cast<uint8_t>(c.version << 4 | 1), 0, c.software, 0, 0, 0, 0});
        EXPECT_EQ(+t.ImpKWh, c.pulses);
        EXPECT_EQ(+t.CountAI, c.analogInputs);
    }
}

}  // namespace
