// Identity through the simulated line: every variant decodes into its
// SensorType; foreign devices are present but no transducer; the model
// predicates and the journal coefficient.
#include "transducer_fixture.h"

namespace {

using pwtest::TransducerLine;

// Seven transducers at 0x10-0x16, varying model, version, revision, software, serial number and
// the curve and analog options.
class TransducerIdentity : public TransducerLine {
protected:
    std::string devices() override {
        return "transducer 10 9600 model=3    version=1 revision=1 soft=5  serial=300 curve=1\n"
               "transducer 11 9600 model=4    version=5 revision=2 soft=8  serial=400\n"
               "transducer 12 9600 model=0x17 version=3 revision=3 soft=3  serial=1703 curve=1\n"
               "transducer 13 9600 model=0x17 version=2 revision=1 soft=7  serial=1707 curve=1 analog=1\n"
               "transducer 14 9600 model=0x17 version=4 revision=2 soft=12 serial=1712 analog=1\n"
               "transducer 15 9600 model=0x18 version=6 revision=3 soft=2  serial=1802\n"
               "transducer 16 9600 model=0x20 version=5 revision=1 soft=1  serial=2001 curve=1\n";
    }
};

// Columns the profile does not name are what the line reports for that model and those options.
// For example, rows 0x13 and 0x14 (analog=1) expect a 20 mA analog range, while the others expect
// 5.
TEST_F(TransducerIdentity, EveryVariantDecodes) {
    struct Row {
        uint8_t address, model, version, revision, soft;
        uint16_t serial;
        uint8_t curve, volts, amperes, phases, supply, statusType, tu, tc, ai, analogRange;
        uint16_t pulses;
    };
    const Row rows[] = {
        // adr  model ver rev soft serial curve  V   A ph supply st tu tc ai mA  imp/kWh
        {0x10, 0x03, 1, 1, 5, 300, 0, 60, 1, 3, 220, 1, 3, 6, 1, 5, 0},
        {0x11, 0x04, 5, 2, 8, 400, 0, 220, 5, 3, 100, 3, 4, 6, 2, 5, 3000},
        {0x12, 0x17, 3, 3, 3, 1703, 1, 60, 5, 3, 24, 3, 4, 6, 2, 5, 8000},
        {0x13, 0x17, 2, 1, 7, 1707, 1, 100, 1, 2, 220, 3, 4, 6, 2, 20, 40000},
        {0x14, 0x17, 4, 2, 12, 1712, 0, 100, 5, 2, 100, 3, 4, 6, 0, 20, 10000},
        {0x15, 0x18, 6, 3, 2, 1802, 0, 220, 20, 1, 24, 0, 8, 8, 0, 5, 10000},
        {0x16, 0x20, 5, 1, 1, 2001, 1, 220, 5, 3, 220, 0, 4, 6, 2, 5, 3000},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "address " << std::hex << int(r.address));
        SensorType t{};
        ASSERT_EQ(ipcGetType(canal(), r.address, &t), 1);
        // Unary plus promotes byte-sized fields to int, so gtest prints numbers instead of
        // characters. Every variant reports Model 0x5309.
        EXPECT_EQ(+t.Model, 0x5309);
        EXPECT_EQ(+t.ModelNumber, r.model);
        EXPECT_EQ(t.Version, r.version);
        EXPECT_EQ(t.Revision, r.revision);
        EXPECT_EQ(t.SoftVersion, r.soft);
        EXPECT_EQ(+t.SerialNumber, r.serial);
        EXPECT_EQ(t.CurveIsYes, r.curve);
        EXPECT_EQ(t.InputVoltage, r.volts);
        EXPECT_EQ(t.InputCurrent, r.amperes);
        EXPECT_EQ(t.CountPhase, r.phases);
        EXPECT_EQ(t.PowerVoltage, r.supply);
        EXPECT_EQ(t.StatusType, r.statusType);
        EXPECT_EQ(t.CountTU, r.tu);
        EXPECT_EQ(t.CountTC, r.tc);
        EXPECT_EQ(t.CountAI, r.ai);
        EXPECT_EQ(t.AnalogCurrent, r.analogRange);
        EXPECT_EQ(t.ImpKWh, r.pulses);
        // ipcGetVersion yields the model number, not the Version field.
        EXPECT_EQ(ipcGetVersion(canal(), r.address), r.model);
    }
}

// A silent address fails with errHeadNotReceived and leaves the output untouched, as shown by the
// 0xAAAA marker. A null output is refused with errBadParameter.
TEST_F(TransducerIdentity, SilentAddressFailsWithTheExchangeError) {
    SensorType t{};
    t.Model = 0xAAAA;
    EXPECT_EQ(ipcGetType(canal(), 0x40, &t), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errHeadNotReceived));
    EXPECT_EQ(+t.Model, 0xAAAA);
    EXPECT_EQ(ipcGetVersion(canal(), 0x40), 0u);
    EXPECT_EQ(ipcCheckPresent(canal(), 0x40), 0);
    EXPECT_EQ(ipcGetType(canal(), 0x10, nullptr), 0);
    EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
}

// Answers the identity query as a device of another type.
class ForeignDevice : public devsim::Device {
public:
    // Answers at 0x30, 9600 baud, with status 0 and a ten-byte payload that must not be accepted
    // as a transducer's identity.
    ForeignDevice() : Device(0x30, 9600) {
        on(IO5309_CMD_GET_IDENTITY, [](const devsim::Request &) {
            return std::optional<devsim::Reply>(devsim::Reply{0, {0x73, 0x02, 1, 2, 3, 4, 5, 6, 7, 8}});
        });
    }
};

// errClear() first, so the 0 from ipcGetError after ipcGetType shows no error was set. The device
// counts as present, yet the type stays untouched.
TEST_F(TransducerIdentity, ForeignDeviceIsPresentButNoTransducer) {
    line().addDevice(std::make_unique<ForeignDevice>());
    SensorType t{};
    t.Model = 0xAAAA;
    errClear();
    EXPECT_EQ(ipcCheckPresent(canal(), 0x30), 1);
    EXPECT_EQ(ipcGetType(canal(), 0x30, &t), 0);
    EXPECT_EQ(errGetLastError(), 0u);
    EXPECT_EQ(+t.Model, 0xAAAA);
    EXPECT_EQ(ipcGetVersion(canal(), 0x30), 0u);
}

// Each predicate holds only for its model with software not below the minimum. Model 0x17 with
// soft 9 fails at minimum 10, and a minimum of 0 passes any software. A null type gives 0.
TEST(ModelPredicates, ModelAndMinimumSoftware) {
    struct Row {
        uint8_t model, soft;
        uint32_t minimum;
        int is17, is18, is20;
    };
    const Row rows[] = {
        {0x17, 10, 10, 1, 0, 0}, {0x17, 9, 10, 0, 0, 0}, {0x17, 3, 0, 1, 0, 0},  {0x18, 0, 0, 0, 1, 0},
        {0x18, 5, 6, 0, 0, 0},   {0x20, 7, 7, 0, 0, 1},  {0x04, 10, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SensorType t{};
        t.ModelNumber = r.model;
        t.SoftVersion = r.soft;
        EXPECT_EQ(Is5309Model17Ver10(&t, r.minimum), r.is17) << int(r.model) << " " << int(r.soft);
        EXPECT_EQ(Is5309Model18(&t, r.minimum), r.is18) << int(r.model) << " " << int(r.soft);
        EXPECT_EQ(Is5309Model20(&t, r.minimum), r.is20) << int(r.model) << " " << int(r.soft);
    }
    EXPECT_EQ(Is5309Model18(nullptr, 0), 0);
}

// Model 0x18 gives 100. Model 0x17 versions 1 to 5 give 16, 8, 4, 2 and 1, halving each step,
// while version 0 and other models give 1.
TEST(ModelPredicates, JournalCoefficient) {
    struct Row {
        uint8_t model, version;
        uint16_t kpp;
    };
    const Row rows[] = {{0x18, 3, 100}, {0x17, 1, 16}, {0x17, 2, 8}, {0x17, 3, 4},
                        {0x17, 4, 2},   {0x17, 5, 1},  {0x17, 0, 1}, {0x04, 1, 1}};
    for (const Row &r : rows) {
        SensorType t{};
        t.ModelNumber = r.model;
        t.Version = r.version;
        EXPECT_EQ(ipcGetKpp1(&t), r.kpp) << int(r.model) << " v" << int(r.version);
    }
}

}  // namespace
