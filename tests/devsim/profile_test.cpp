/*
 * Tests the line-profile text format through parseProfile, loadProfile and demoProfile. Device
 * lines carry a hex address, a speed and key=value settings, and fault and reply lines become the
 * profile's faults and filters. Malformed input must fail with an error that names both the line
 * number and the reason. The rejection tables therefore put valid lines ahead of the bad one, so
 * it always sits at a known line. The faultName/faultNamed round trip is checked across the Fault
 * enum, and makeDevice must accept what the parser produces.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "devsim/device.h"
#include "devsim/profile.h"

using namespace devsim;

// Whole-line and trailing '#' comments, blank lines, a tab separator, leading spaces and a CRLF
// ending are all tolerated; only the two device lines yield devices. serial=4660 is decimal and
// equals 0x1234, while model=0x18 takes a 0x prefix.
TEST(Profile, ReadsDevicesCommentsAndBlankLines) {
    const auto profile = parseProfile(
        "# a line\n"
        "\n"
        "transducer 0A 76600 model=0x18 version=5 revision=2 modification=3 soft=12 "
        "serial=4660 curve=1 analog=1 deadflash=9,12   # trailing comment\n"
        "  transducer\t0x01 9600\r\n");
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->devices.size(), 2u);

    const DeviceConfig &first = profile->devices[0];
    EXPECT_EQ(first.address, 0x0A);
    // The speed need not be a standard rate: 76600 is kept exactly as written.
    EXPECT_EQ(first.baud, 76600u);
    const auto &id = std::get<TransducerConfig>(first.settings);
    EXPECT_EQ(id.model, 0x18);
    EXPECT_EQ(id.version, 5);
    EXPECT_EQ(id.revision, 2);
    EXPECT_EQ(id.modification, 3);
    EXPECT_EQ(id.soft, 12);
    EXPECT_EQ(id.serial, 0x1234);
    EXPECT_TRUE(id.curve);
    EXPECT_EQ(id.analog, 1);
    // deadflash takes a comma-separated list whose values are kept in order.
    EXPECT_EQ(id.deadFlash, (std::vector<uint8_t>{9, 12}));

    EXPECT_EQ(profile->devices[1].address, 0x01);
    EXPECT_EQ(profile->devices[1].baud, 9600u);
}

TEST(Profile, RejectsMalformedLinesNamingTheLine) {
    struct Case {
        const char *line;
        const char *why;  // part of the message
    };
    // The rejected values mark bounds. FF and 100 are bad addresses, 0 and 96k are bad speeds, and
    // model must fit a byte. Version 16, analog 8 and curve 2 are refused, as are a negative
    // serial. Empty values are refused, and so are deadflash lists with an empty item or an entry
    // of 0 or 256. A key without '=' counts as an unknown setting.
    const Case cases[] = {
        {"module 01 9600", "unknown device kind"},
        {"transducer 01", "expected"},
        {"transducer FF 9600", "bad address"},
        {"transducer 100 9600", "bad address"},
        {"transducer zz 9600", "bad address"},
        {"transducer 01 0", "bad speed"},
        {"transducer 01 96k", "bad speed"},
        {"transducer 01 9600 colour=3", "unknown setting"},
        {"transducer 01 9600 model", "unknown setting"},
        {"transducer 01 9600 model=0x100", "bad value"},
        {"transducer 01 9600 version=16", "bad value"},
        {"transducer 01 9600 analog=8", "bad value"},
        {"transducer 01 9600 curve=2", "bad value"},
        {"transducer 01 9600 serial=-1", "bad value"},
        {"transducer 01 9600 soft=", "bad value"},
        {"transducer 01 9600 deadflash=", "bad value"},
        {"transducer 01 9600 deadflash=9,,10", "bad value"},
        {"transducer 01 9600 deadflash=0", "bad value"},
        {"transducer 01 9600 deadflash=256", "bad value"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(parseProfile(std::string("transducer 02 9600\n\n") + c.line, &error)) << c.line;
        EXPECT_NE(error.find("line 3: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.line << " -> " << error;
    }
}

// loadProfile must put the path it could not open into the error text.
TEST(Profile, MissingFileIsAnError) {
    std::string error;
    EXPECT_FALSE(loadProfile("/nonexistent/line.profile", &error));
    EXPECT_NE(error.find("/nonexistent/line.profile"), std::string::npos);
}

// The demo line starts with transducers of model 0x17 and 0x18 at addresses 1 and 2, and every
// demo device runs at 9600 baud.
TEST(Profile, DemoLineHoldsTheTwoTransducers) {
    const LineProfile demo = demoProfile();
    ASSERT_GE(demo.devices.size(), 2u);
    EXPECT_EQ(demo.devices[0].address, 1);
    EXPECT_EQ(demo.devices[1].address, 2);
    EXPECT_EQ(std::get<TransducerConfig>(demo.devices[0].settings).model, 0x17);
    EXPECT_EQ(std::get<TransducerConfig>(demo.devices[1].settings).model, 0x18);
    EXPECT_EQ(std::get<TransducerConfig>(demo.devices[0].settings).soft, 10);
    for (const auto &device : demo.devices) EXPECT_EQ(device.baud, 9600u) << int(device.address);
}

// latency= is in milliseconds and is accepted on transducer and module lines alike. 0 is allowed;
// an empty value, a negative one or 60001 fails with a message naming "latency=". Without the key
// a device gets kDefaultLatencyMs, and makeDevice passes the value on to the device.
TEST(Profile, LatencyBelongsToEveryKindAndDefaultsToFive) {
    const auto profile =
        parseProfile("transducer 01 9600 latency=30 soft=9\nvx7302 11 9600 latency=0\nvx7301 12 9600\n");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->devices[0].latencyMs, 30u);
    EXPECT_EQ(std::get<TransducerConfig>(profile->devices[0].settings).soft, 9);
    EXPECT_EQ(profile->devices[1].latencyMs, 0u);
    EXPECT_EQ(profile->devices[2].latencyMs, kDefaultLatencyMs);
    EXPECT_EQ(makeDevice(profile->devices[0])->latencyMs(), 30u);
    std::string error;
    for (const char *bad :
         {"transducer 01 9600 latency=", "vx7301 12 9600 latency=-1", "vx7301 12 9600 latency=60001"}) {
        EXPECT_FALSE(parseProfile(bad, &error)) << bad;
        EXPECT_NE(error.find("latency="), std::string::npos) << error;
    }
    // The demo line's slow answerer, beyond the modules of the range 00 to 18.
    const LineProfile demo = demoProfile();
    const auto slow =
        std::find_if(demo.devices.begin(), demo.devices.end(), [](const DeviceConfig &d) { return d.latencyMs == 30; });
    ASSERT_NE(slow, demo.devices.end());
    EXPECT_EQ(slow->address, 0x19);
}

// A fault line without count= gets count 1, and one without skip= gets skip 0. A reply line's
// command is decimal unless it has a 0x prefix: "44" gives 44, not 0x44. A filter without record=
// has record 0, and set=255 is stored as 0xFF.
TEST(Profile, ReadsFaultAndReplyLines) {
    const auto profile = parseProfile(
        "transducer 01 9600\n"
        "fault silence skip=2\n"
        "fault late count=3 delay=250   # slow for a while\n"
        "fault lost-request command=0x15 skip=1\n"
        "reply 0x07 record=3 fault=bad-header-crc\n"
        "reply 44 byte=5 xor=0x01\n"
        "reply 8 record=1 byte=0 set=255 fault=endless-stream delay=100\n");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->devices.size(), 1u);

    ASSERT_EQ(profile->faults.size(), 3u);
    // Faults and filters are kept in the order of their lines in the file.
    EXPECT_EQ(profile->faults[2].kind, Fault::LostRequest);
    EXPECT_EQ(profile->faults[2].command, 0x15);
    EXPECT_EQ(profile->faults[2].skip, 1);
    EXPECT_EQ(profile->faults[0].kind, Fault::Silence);
    EXPECT_EQ(profile->faults[0].count, 1);
    EXPECT_EQ(profile->faults[0].skip, 2);
    EXPECT_EQ(profile->faults[1].kind, Fault::LateReply);
    EXPECT_EQ(profile->faults[1].count, 3);
    EXPECT_EQ(profile->faults[1].delayMs, 250);
    EXPECT_EQ(profile->faults[1].skip, 0);

    ASSERT_EQ(profile->filters.size(), 3u);
    const ReplyFilter &spoil = profile->filters[0];
    EXPECT_EQ(spoil.command, 0x07);
    EXPECT_EQ(spoil.record, 3);
    EXPECT_EQ(spoil.fault, Fault::BadHeaderCrc);
    EXPECT_EQ(spoil.change, ByteChange::None);
    const ReplyFilter &flip = profile->filters[1];
    EXPECT_EQ(flip.command, 44);
    EXPECT_EQ(flip.record, 0);
    EXPECT_FALSE(flip.fault);
    EXPECT_EQ(flip.change, ByteChange::Xor);
    EXPECT_EQ(flip.byte, 5u);
    EXPECT_EQ(flip.value, 0x01);
    const ReplyFilter &both = profile->filters[2];
    EXPECT_EQ(both.change, ByteChange::Set);
    EXPECT_EQ(both.value, 0xFF);
    EXPECT_EQ(both.fault, Fault::EndlessStream);
    EXPECT_EQ(both.delayMs, 100);
}

TEST(Profile, EveryFaultHasAName) {
    // Walks every value from 0 through Fault::LostRequest, so it relies on LostRequest being the
    // last enumerator and on the values being contiguous.
    for (int k = 0; k <= static_cast<int>(Fault::LostRequest); ++k) {
        const auto kind = static_cast<Fault>(k);
        EXPECT_EQ(faultNamed(faultName(kind)), kind) << k;
    }
    // An unknown name yields an empty result rather than a Fault.
    EXPECT_FALSE(faultNamed("lightning"));
}

TEST(Profile, RejectsMalformedFaultAndReplyLines) {
    struct Case {
        const char *line;
        const char *why;
    };
    const Case cases[] = {
        {"fault", "expected"},
        {"fault lightning", "unknown fault"},
        {"fault silence count=0", "bad value"},
        {"fault silence skip=-1", "bad value"},
        {"fault late delay=60001", "bad value"},
        {"fault silence colour=2", "unknown setting"},
        {"fault silence command=21", "unknown setting"},
        {"fault lost-request command=256", "bad value"},
        {"reply", "expected"},
        {"reply 256 fault=silence", "expected"},
        {"reply 7", "needs fault"},
        {"reply 7 record=2", "needs fault"},
        {"reply 7 fault=lightning", "unknown fault"},
        {"reply 7 byte=3", "goes with"},
        {"reply 7 xor=1", "goes with"},
        {"reply 7 byte=3 xor=1 set=2", "one byte change"},
        {"reply 7 byte=251 xor=1", "bad value"},
        {"reply 7 byte=3 xor=256", "bad value"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(parseProfile(std::string("transducer 02 9600\n") + c.line, &error)) << c.line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << c.line << ": " << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.line << ": " << error;
    }
}
