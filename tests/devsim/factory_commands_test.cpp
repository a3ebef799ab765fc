// The factory side of the simulated devices: the adjustment block and its
// openings, readings scaled by it, command 41, the identity writes, the
// 7302's clock words and the module kinds only checked for their type.
#include <gtest/gtest.h>

#include "devsim/device.h"
#include "devsim/line.h"
#include "devsim/modules/clock_calibration.h"
#include "devsim/modules/discrete_input.h"
#include "devsim/modules/module.h"
#include "devsim/profile.h"
#include "devsim/transducer.h"
#include "io5309_protocol.h"

namespace devsim {
namespace {

// Parses one profile line and builds the device from its first entry.
std::unique_ptr<Device> deviceOf(const char *line) {
    std::string error;
    const auto profile = parseProfile(line, &error);
    EXPECT_TRUE(profile) << error;
    return makeDevice(profile->devices.at(0));
}

Transducer &transducer(std::unique_ptr<Device> &d) { return *dynamic_cast<Transducer *>(d.get()); }

// Sends the access command with its code. With unlock, it also sends the unlock code as four
// bytes, low byte first.
void opening(Device &d, bool unlock) {
    d.handle(Request{d.address(), IO5309_CMD_ACCESS, {IO5309_ACCESS_CODE}});
    if (unlock) {
        const uint32_t code = IO5309_UNLOCK_CODE;
        d.handle(Request{d.address(),
                         IO5309_CMD_UNLOCK,
                         {uint8_t(code), uint8_t(code >> 8), uint8_t(code >> 16), uint8_t(code >> 24)}});
    }
}

// Gives an empty vector when the device does not reply.
std::vector<uint8_t> read(Device &d, uint8_t command) {
    const auto reply = d.handle(Request{d.address(), command, {}});
    return reply ? reply->data : std::vector<uint8_t>{};
}

// Asks for data with parameters 01 00 and reads the first two reply bytes as a little-endian word.
// It gives 0 when the reply is short or missing.
uint16_t currentA(Device &d) {
    const auto reply = d.handle(Request{d.address(), IO5309_CMD_GET_DATA, {0x01, 0x00}});
    EXPECT_TRUE(reply);
    return reply && reply->data.size() >= 2 ? uint16_t(reply->data[0] | reply->data[1] << 8) : 0;
}

// The block is 10 bytes. Writes are ignored without an opening and with access alone, and each
// accepted write needs a fresh access and unlock. A first byte of 0 stores 1..6 in bytes 0..5. A
// first byte of 0xFF stores 7..10 in bytes 6..9.
TEST(FactoryCommands, PhaseWritesNeedAccessAndUnlockAndGoInHalves) {
    auto d = deviceOf("transducer 01 9600 model=0x17 version=3 coefficients=0\n");
    EXPECT_EQ(read(*d, IO5309_CMD_GET_COEFF_B), std::vector<uint8_t>(10, 0));
    d->handle(Request{1, IO5309_CMD_SET_COEFF_B, {0, 1, 2, 3, 4, 5, 6}});  // no opening: ignored
    opening(*d, false);
    d->handle(Request{1, IO5309_CMD_SET_COEFF_B, {0, 1, 2, 3, 4, 5, 6}});  // access alone: ignored
    EXPECT_EQ(read(*d, IO5309_CMD_GET_COEFF_B), std::vector<uint8_t>(10, 0));
    opening(*d, true);
    d->handle(Request{1, IO5309_CMD_SET_COEFF_B, {0, 1, 2, 3, 4, 5, 6}});
    opening(*d, true);
    d->handle(Request{1, IO5309_CMD_SET_COEFF_B, {0xFF, 7, 8, 9, 10}});
    EXPECT_EQ(read(*d, IO5309_CMD_GET_COEFF_B), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(read(*d, IO5309_CMD_GET_COEFF_COMMON).size(), 5u);
}

// Model 3 takes the 5-byte common block after access alone, while model 0x17 keeps zeros.
TEST(FactoryCommands, TheCommonBlockTakesAccessAloneOnModel3Only) {
    for (const char *line : {"transducer 01 9600 model=3 soft=8 coefficients=0\n",
                             "transducer 01 9600 model=0x17 soft=8 coefficients=0\n"}) {
        auto d = deviceOf(line);
        opening(*d, false);
        d->handle(Request{1, IO5309_CMD_SET_COEFF_COMMON, {1, 2, 3, 4, 5}});
        const bool model3 = transducer(d).identity().model == 3;
        EXPECT_EQ(read(*d, IO5309_CMD_GET_COEFF_COMMON),
                  model3 ? std::vector<uint8_t>({1, 2, 3, 4, 5}) : std::vector<uint8_t>(5, 0))
            << line;
    }
}

// The device with default coefficients reads a nonzero current, while coefficients=0 reads 0. The
// first block word, low byte first, is then halved, and the current must fall to about half,
// within 10%.
TEST(FactoryCommands, ReadingsScaleWithTheBlock) {
    auto trueDevice = deviceOf("transducer 01 9600 model=0x17 version=3\n");
    auto fresh = deviceOf("transducer 01 9600 model=0x17 version=3 coefficients=0\n");
    EXPECT_GT(currentA(*trueDevice), 0);
    EXPECT_EQ(currentA(*fresh), 0);  // a zero block reads 0
    // Twice the true current word: about twice the current.
    Transducer::Coefficients block = transducer(trueDevice).coefficients();
    const uint16_t word = uint16_t(block[0] | block[1] << 8);
    const uint16_t before = currentA(*trueDevice);
    block[0] = uint8_t(word / 2);
    block[1] = uint8_t((word / 2) >> 8);
    transducer(trueDevice).setCoefficients(block);
    EXPECT_NEAR(currentA(*trueDevice), before / 2.0, before * 0.1);
}

// 157386 is 2000 ppm of 78693226, rounded down. The soft=8 device stores the one-byte calibrator
// only after access, and the value 5 shortens the period. The soft=10 device, after access and
// unlock, stores two rate bytes instead. It returns them at the start of a 10-byte RATES_READ
// reply, and the calibrator stays 0.
TEST(FactoryCommands, Command41SetsTheCalibratorOrTheRates) {
    auto old = deviceOf("transducer 01 9600 model=0x17 soft=8 rtcerror=2000\n");
    const uint64_t at0 = transducer(old).clockPeriod();
    EXPECT_EQ(at0, 78693226ull + 157386);                        // 2000 ppm fast
    old->handle(Request{1, IO5309_CMD_CLOCK_CALIBRATION, {5}});  // no opening
    EXPECT_EQ(transducer(old).calibratorValue(), 0);
    opening(*old, false);
    old->handle(Request{1, IO5309_CMD_CLOCK_CALIBRATION, {5}});
    EXPECT_EQ(transducer(old).calibratorValue(), 5);
    EXPECT_LT(transducer(old).clockPeriod(), at0);

    auto newer = deviceOf("transducer 01 9600 model=0x17 soft=10\n");
    opening(*newer, true);
    newer->handle(Request{1, IO5309_CMD_CLOCK_CALIBRATION, {IO5309_RATES_WRITE, 0x12, 0x34}});
    const auto rates = read(*newer, IO5309_CMD_CLOCK_CALIBRATION);  // byte 0 = 0: no reply
    EXPECT_TRUE(rates.empty());
    const auto reply = newer->handle(Request{1, IO5309_CMD_CLOCK_CALIBRATION, {IO5309_RATES_READ}});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->data.size(), 10u);
    EXPECT_EQ(reply->data[0], 0x12);
    EXPECT_EQ(reply->data[1], 0x34);
    EXPECT_EQ(transducer(newer).calibratorValue(), 0);
}

// The parameters hold the write selector, then the serial bytes 0x39 0x30 (12345, low byte first),
// then two more identity bytes and four guard bytes. Without the guard nothing changes. With the
// guard but an opening already spent, nothing changes either. Only after a new opening is the
// identity written, and the modification is cleared to 0.
TEST(FactoryCommands, IdentityWriteNeedsItsGuardAndClearsTheModification) {
    auto d = deviceOf("transducer 01 9600 model=0x17 version=3 revision=1 modification=5 serial=7\n");
    const uint32_t guard = IO5309_IDENTITY_GUARD;
    ParameterBlock params{IO5309_IDENTITY_WRITE, 0x39, 0x30, 0x52, 0x09, 0, 0, 0, 0};
    opening(*d, false);
    d->handle(Request{1, IO5309_CMD_SET_PASSWORD, params});  // no guard
    EXPECT_EQ(transducer(d).identity().serial, 7);
    // Puts the guard in bytes 5..8, low byte first.
    for (int i = 0; i < 4; ++i) params[5 + i] = uint8_t(guard >> (8 * i));
    d->handle(Request{1, IO5309_CMD_SET_PASSWORD, params});  // the opening was used up
    EXPECT_EQ(transducer(d).identity().serial, 7);
    opening(*d, false);
    d->handle(Request{1, IO5309_CMD_SET_PASSWORD, params});
    const TransducerConfig id = transducer(d).identity();
    EXPECT_EQ(id.serial, 12345);
    EXPECT_EQ(id.version, 5);
    EXPECT_EQ(id.revision, 2);
    EXPECT_EQ(id.analog, 1);
    EXPECT_TRUE(id.curve);
    EXPECT_EQ(id.modification, 0);
}

// The module identity block holds the selector, hardware 4, serial 12345 and the guard. The 7302
// clock-word block reverses this, with the words first and the selector and guard after them. Its
// bytes 0x42 0x80 and 0x3E 0x80 become 0x8042 and 0x803E, low byte first.
TEST(FactoryCommands, ModulesTakeTheirIdentityAndThe7302ItsClockWords) {
    auto d = deviceOf("vx7302 05 9600 hard=1 serial=0\n");
    const uint32_t guard = IO5309_MODULE_GUARD;
    ParameterBlock identity{
        IO5309_IDENTITY_WRITE, 4, 0x39, 0x30, 0, uint8_t(guard), uint8_t(guard >> 8), uint8_t(guard >> 16),
        uint8_t(guard >> 24)};
    d->handle(Request{5, IO5309_MOD_SET_IDENTITY, identity});  // no opening
    EXPECT_EQ(dynamic_cast<Module &>(*d).identity().serial, 0);
    opening(*d, false);
    d->handle(Request{5, IO5309_MOD_SET_IDENTITY, identity});
    EXPECT_EQ(dynamic_cast<Module &>(*d).identity().serial, 12345);
    EXPECT_EQ(dynamic_cast<Module &>(*d).identity().hardware, 4);

    ParameterBlock words{0x42,
                         0x80,
                         0x3E,
                         0x80,
                         IO5309_IDENTITY_WRITE,
                         uint8_t(guard),
                         uint8_t(guard >> 8),
                         uint8_t(guard >> 16),
                         uint8_t(guard >> 24)};
    opening(*d, false);
    d->handle(Request{5, IO5309_7302_SET_CLOCK_WORDS, words});
    EXPECT_EQ(dynamic_cast<DiscreteInputModule &>(*d).clockWords(), (std::array<uint16_t, 2>{0x8042, 0x803E}));
}

// The type is read high byte first, unlike the little-endian words elsewhere.
TEST(FactoryCommands, TypeOnlyKindsAnswerTheirType) {
    for (const auto &[line, type] : {std::pair{"vx7303 07 9600\n", 0x7303}, std::pair{"vx7306 08 9600\n", 0x7306}}) {
        auto d = deviceOf(line);
        const auto reply = read(*d, IO5309_MOD_GET_TYPE);
        ASSERT_GE(reply.size(), 2u);
        EXPECT_EQ(reply[0] << 8 | reply[1], type);
    }
}

// Module 0x80, on the same Line as transducer 1, measures that device's clock period. After START,
// bytes 0..3 of the GET_DATA reply form a count, low byte first, and bytes 4..5 form a remainder.
// The period is count × 65535 + remainder. 78695980 is 78693226 plus 2754, the same base period as
// the rtcerror case.
TEST(FactoryCommands, TheMeasuringModuleMeasuresTheLinesTransducer) {
    std::string error;
    Line line(*parseProfile("transducer 01 9600 model=0x17 soft=8\nvx7351 80 9600\n", &error));
    auto &meter = dynamic_cast<ClockCalibrationModule &>(*line.device(0x80));
    auto &device = dynamic_cast<Transducer &>(*line.device(1));
    meter.handle(Request{0x80, IO5309_7351_START, {}});
    const auto reply = meter.handle(Request{0x80, IO5309_7351_GET_DATA, {}});
    ASSERT_TRUE(reply);
    // Byte 3 is widened before the 24-bit shift, so a value of 0x80 or more does not overflow int.
    const uint64_t high = reply->data[0] | reply->data[1] << 8 | reply->data[2] << 16 | uint64_t(reply->data[3]) << 24;
    EXPECT_EQ(high * 65535 + (reply->data[4] | reply->data[5] << 8), device.clockPeriod());
    EXPECT_EQ(device.clockPeriod(), 78695980u);  // 35 ppm fast
}

}  // namespace
}  // namespace devsim
