// The adjustment station without its window: the computations, the start
// test and the averaging as tables; the record of the calibration source to
// the byte; the client against the simulated source (echo, faults, a folder
// or a peer that is not ours); the simulated transducer on a source.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

#include "devsim/calibration_source.h"
#include "devsim/line.h"
#include "devsim/transducer.h"
#include "factory/sensor_build.h"
#include "factory/source_client.h"
#include "shell/services/clock.h"

using namespace pw;
using namespace pw::station;

namespace {

using Block = AdjustmentCoefficients;

// A 24-byte reply with the same current (A), voltage (V) and power (W) on
// every phase group.
std::array<uint8_t, 24> reply(double amperes, double volts, double watts) {
    // Each phase takes an 8-byte group at offset p × 8. The group holds current in thousandths of
    // an ampere, voltage in tenths of a volt and power in signed tenths of a watt, all
    // little-endian, with bytes 6 and 7 left zero. reply(5, 60, 300) puts 5000, 600 and 3000 in
    // every group.
    std::array<uint8_t, 24> r{};
    for (int p = 0; p < 3; ++p) {
        const uint16_t i = uint16_t(std::lround(amperes * 1000)), u = uint16_t(std::lround(volts * 10));
        const int16_t w = int16_t(std::lround(watts * 10));
        r[p * 8] = uint8_t(i), r[p * 8 + 1] = uint8_t(i >> 8);
        r[p * 8 + 2] = uint8_t(u), r[p * 8 + 3] = uint8_t(u >> 8);
        // The power goes through uint16_t before the shift so a negative value keeps its
        // two's-complement high byte, which phaseA below reads back through int16_t.
        r[p * 8 + 4] = uint8_t(w), r[p * 8 + 5] = uint8_t(uint16_t(w) >> 8);
    }
    return r;
}

// Every phase gets the same value, so an absent phase can only be told apart by what the
// computation clears.
Averages averagesOf(double amperes, double volts, double watts) {
    Averages a;
    a.current.fill(float(amperes));
    a.voltage.fill(float(volts));
    a.power.fill(float(watts));
    return a;
}

// All 15 fields get the same word, so any field a computation leaves alone must still read that
// word afterwards.
Block blockOf(uint32_t word) {
    Block b;
    for (int f = 0; f < 15; ++f) b.setField(f, word);
    return b;
}

}  // namespace

TEST(StationComputation, Range1ScalesPresentPhasesAndClearsAbsentOnes) {
    struct Case {
        uint8_t phases;
        bool b, c;
    };
    // Measured 4 A, 50 V, 160 W at 5 A, 60 V nominal: words x 1.25, 1.2, 1.875.
    for (const Case k : {Case{3, true, true}, Case{2, false, true}, Case{1, false, false}}) {
        const auto out = computeRange1(blockOf(10000), averagesOf(4, 50, 160), 5, 60, k.phases);
        ASSERT_TRUE(out) << int(k.phases);
        // Phase A is always present; B is present only on three phases, and C on two or three, as
        // the Case table encodes.
        const bool present[3] = {true, k.b, k.c};
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(out->field(Block::phaseField(p, Block::Current1)), present[p] ? 12500u : 0u);
            EXPECT_EQ(out->field(Block::phaseField(p, Block::Voltage)), present[p] ? 12000u : 0u);
            EXPECT_EQ(out->field(Block::phaseField(p, Block::Power1)), present[p] ? 18750u : 0u);
            EXPECT_EQ(out->field(Block::phaseField(p, Block::Current2)), 10000u);  // range 2 kept
        }
    }
}

TEST(StationComputation, Range2UsesTheWholeDivisorAndTheMeasuredVoltage) {
    // In 1, d 5: 0.2 A; measured 0.16 A, 50 V, 10 W: current x 1.25, power x 0.2 x 50 / 10 = 1.
    EXPECT_DOUBLE_EQ(targetCurrent(1, 5, 2), 0.2);
    EXPECT_DOUBLE_EQ(targetCurrent(5, 5, 1), 5.0);
    for (uint8_t phases : {3, 2, 1}) {
        const auto out = computeRange2(blockOf(10000), averagesOf(0.16, 50, 10), 1, 5, phases);
        ASSERT_TRUE(out);
        // presentPhases gives the same per-phase mask that the previous test writes out by hand.
        const auto present = presentPhases(phases);
        for (int p = 0; p < 3; ++p) {
            // The tolerance of one absorbs float rounding: 0.16 is not exact as a float, so the
            // scaled word can land one away from 12500.
            EXPECT_NEAR(out->field(Block::phaseField(p, Block::Current2)), present[p] ? 12500 : 0, 1);
            EXPECT_NEAR(out->field(Block::phaseField(p, Block::Power2)), present[p] ? 10000 : 0, 1);
            EXPECT_EQ(out->field(Block::phaseField(p, Block::Current1)), 10000u);  // range 1 kept
        }
    }
}

TEST(StationComputation, WordsOutside16BitsOrANegativePowerAreRefused) {
    // 60000 x 5 / 4 does not fit; a negative power passes the zero check but not the computation.
    EXPECT_FALSE(computeRange1(blockOf(60000), averagesOf(4, 60, 300), 5, 60, 3));
    // The zero check accepts a power of -300, so the refusal on the next line comes from the
    // computation itself.
    EXPECT_TRUE(zeroCheckPasses(averagesOf(5, 60, -300), 3));
    EXPECT_FALSE(computeRange1(blockOf(10000), averagesOf(5, 60, -300), 5, 60, 3));
    // Range 2 refuses a negative measured power in the same way, here on a single phase.
    EXPECT_FALSE(computeRange2(blockOf(10000), averagesOf(1, 60, -60), 5, 5, 1));
    // A word truncating to 0 is out of range too.
    EXPECT_FALSE(computeRange1(blockOf(1), averagesOf(10, 60, 300), 5, 60, 1));
}

TEST(StationSettings, DivisorAndPassCount) {
    struct Case {
        double field;
        std::optional<int> whole;
    };
    // wholeDivisor truncates to a whole number and refuses anything below 1: 5.9 gives 5, while 0,
    // 0.5, 0.999 and -3 give nothing.
    for (const Case k : {Case{0, std::nullopt}, Case{0.5, std::nullopt}, Case{0.999, std::nullopt}, Case{1, 1},
                         Case{5.9, 5}, Case{-3, std::nullopt}})
        EXPECT_EQ(wholeDivisor(k.field), k.whole) << k.field;
    // A pass count of 0 falls back on 20 passes, and 7 is used as given.
    EXPECT_EQ(passCount(0), 20);
    EXPECT_EQ(passCount(7), 7);
    // Against a 5.0 target, a reading 0.1 away is accepted, and one 0.2 away on either side is off
    // target.
    EXPECT_FALSE(offTarget(5.1, 5.0));
    EXPECT_TRUE(offTarget(5.2, 5.0));
    EXPECT_TRUE(offTarget(4.8, 5.0));
}

TEST(StationStartTest, ThreeBadReadsOfNinePassFourFail) {
    const auto good = reply(5, 60, 300);
    auto noVoltageOnC = good;
    // This zeroes the voltage bytes (offsets 2 and 3) of the third group, so phase C reads no
    // voltage.
    noVoltageOnC[16 + 2] = noVoltageOnC[16 + 3] = 0;
    EXPECT_FALSE(readIsBad(true, good.data(), 3));
    // A read that did not succeed counts as bad whatever its data holds.
    EXPECT_TRUE(readIsBad(false, good.data(), 3));
    EXPECT_TRUE(readIsBad(true, noVoltageOnC.data(), 3));
    EXPECT_TRUE(readIsBad(true, noVoltageOnC.data(), 2));   // A and C on two phases
    EXPECT_FALSE(readIsBad(true, noVoltageOnC.data(), 1));  // phase A alone
    // The argument is the number of bad reads among the nine: three pass and four fail.
    EXPECT_TRUE(startTestPasses(3));
    EXPECT_FALSE(startTestPasses(4));
}

TEST(StationAveraging, NoGoodReadGivesNothingOneGoodReadComputes) {
    Averaging none(3);
    // With no read added the result is empty; the zero-test failure text is compared verbatim.
    EXPECT_FALSE(none.result());
    EXPECT_EQ(zeroTestFailedText(), QStringLiteral("Тест Zero не прошел - подстройка не гутен таг"));
    Averaging one(3);
    one.add(reply(4, 50, 160).data());
    ASSERT_TRUE(one.result());
    EXPECT_FLOAT_EQ(one.result()->current[2], 4.0f);
    // Averaging over two phases: (4 + 6) / 2 gives 5 A and (160 + 240) / 2 gives 200 W on each
    // present phase.
    Averaging two(2);
    two.add(reply(4, 50, 160).data());
    two.add(reply(6, 70, 240).data());
    const Averages a = *two.result();
    EXPECT_FLOAT_EQ(a.current[0], 5.0f);
    EXPECT_FLOAT_EQ(a.power[2], 200.0f);
    EXPECT_EQ(a.current[1], 0.0f);  // no phase B on two phases
    // On two phases the empty B slot is not checked, so the check passes; on three phases the
    // zeros in B make it fail.
    EXPECT_TRUE(zeroCheckPasses(a, 2));
    EXPECT_FALSE(zeroCheckPasses(a, 3));
}

TEST(StationSourceRecord, GoldenBytes) {
    // hex shows n bytes of an encoded record, starting at offset at, as space-separated hex.
    auto hex = [](const SourceBytes &b, int at, int n) {
        return QByteArray(reinterpret_cast<const char *>(b.data()) + at, n).toHex(' ');
    };
    // Eight little-endian doubles fill offsets 0 to 63, and a 16-bit command word sits at 64 and
    // 65, 66 bytes in all; a setting record carries command 0.
    const SourceBytes r1 = encode(sourceSetting(targetCurrent(5, 5, 1)));
    EXPECT_EQ(hex(r1, 0, 8), "00 00 00 00 00 00 14 40");  // 5.0
    EXPECT_EQ(hex(r1, 16, 8), "00 00 00 00 00 00 14 40");
    EXPECT_EQ(hex(r1, 24, 8), "00 00 00 00 00 00 4e 40");  // 60.0
    EXPECT_EQ(hex(r1, 40, 8), "00 00 00 00 00 00 4e 40");
    EXPECT_EQ(hex(r1, 48, 8), "00 00 00 00 00 00 49 40");  // 50.0
    EXPECT_EQ(hex(r1, 56, 8), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(r1, 64, 2), "00 00");
    // Range 2 with divisor 5 targets 5 / 5 = 1.0 A, which shows up in the slot at offset 8.
    const SourceBytes r2 = encode(sourceSetting(targetCurrent(5, 5, 2)));
    EXPECT_EQ(hex(r2, 8, 8), "00 00 00 00 00 00 f0 3f");  // 1.0
    SourceRecord end = sourceSetting(1.0);
    // SourceEnd turns the command word into 1, and decoding the encoded record gives back the same
    // eight values.
    end.command = SourceEnd;
    EXPECT_EQ(hex(encode(end), 64, 2), "01 00");
    EXPECT_EQ(decode(encode(end)).values, end.values);
    // The echo check: the eight values, not the command; exactly 66 bytes.
    SourceBytes back = r1;
    back[64] = 7;
    EXPECT_TRUE(echoMatches(sourceSetting(5.0), back.data(), back.size()));
    // Flipping one bit inside the first double breaks the match.
    back[3] ^= 1;
    EXPECT_FALSE(echoMatches(sourceSetting(5.0), back.data(), back.size()));
    // A reply one byte short is refused even though every byte present matches.
    EXPECT_FALSE(echoMatches(sourceSetting(5.0), r1.data(), 65));
}

// ---- the client against the simulated source ----

class StationSource : public ::testing::Test {
protected:
    // dir_ is removed along with the fixture, so each test gets its own folder and socket path.
    QTemporaryDir dir_;
    std::string folder_, path_;
    std::array<double, 3> applied_{};
    std::unique_ptr<devsim::CalibrationSource> source_;

    void SetUp() override {
        // The 5 s answer bound shortened; the 50 ms retries not waited.
        clock::setHook([](uint32_t ms) { return ms == 5000 ? 300u : ms == 50 ? 1u : ms; });
        // The pw folder does not exist yet; after start it does, with mode 0700, as the first test
        // checks.
        folder_ = dir_.filePath(QStringLiteral("pw")).toStdString();
        path_ = folder_ + "/build-exchange.sock";
        // Every setting the source applies lands in applied_ as three currents.
        source_ = std::make_unique<devsim::CalibrationSource>(path_,
                                                              [this](const std::array<double, 3> &a) { applied_ = a; });
    }
    void TearDown() override {
        // Destroying the source before the hook is cleared keeps the shortened timings in effect
        // while it shuts down.
        source_.reset();
        clock::setHook({});
    }
    bool connectOnce(SourceClient &client) {
        // A waiter that always answers true leaves it to the client's own retry bound to end the
        // attempt, as the 20 waits in the no-socket test show.
        return client.connectSource([](uint32_t) { return true; });
    }
};

TEST_F(StationSource, EchoesAppliesAndEndsWithCommand1) {
    std::string why;
    ASSERT_TRUE(source_->start(&why)) << why;
    // The source's folder must be owner-only (0700) and its socket 0600.
    struct stat st {};
    ASSERT_EQ(stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        SourceClient client(QString::fromStdString(path_));
        ASSERT_TRUE(connectOnce(client));
        EXPECT_TRUE(client.sendSource(sourceSetting(5.0)));
        // A 5.0 setting applies 5.0 to all three currents.
        EXPECT_EQ(applied_, (std::array<double, 3>{5.0, 5.0, 5.0}));
        EXPECT_TRUE(client.sendSource(sourceSetting(1.0)));
        // Disconnecting sends the end record; the repeated call adds nothing, as the three
        // received records below show.
        client.disconnectSource();
        client.disconnectSource();  // a second end does nothing
        EXPECT_FALSE(client.connected());
    }
    // Two settings and then one end record, in that order.
    const auto seen = source_->received();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].values[0], 5.0);
    EXPECT_EQ(seen[1].values[2], 1.0);
    EXPECT_EQ(seen[2].command, 1);
    EXPECT_EQ(applied_[0], 1.0);  // command 1 applies nothing
}

TEST_F(StationSource, FaultsCountAsNoAnswer) {
    // Each fault gets a restarted source with that fault set and a new client; connecting still
    // succeeds, and only the exchange fails.
    for (auto fault : {devsim::SourceFault::ChangedEcho, devsim::SourceFault::Silence, devsim::SourceFault::Late}) {
        source_->stop();
        source_->setFault(fault, 1000);
        ASSERT_TRUE(source_->start());
        SourceClient client(QString::fromStdString(path_));
        ASSERT_TRUE(connectOnce(client));
        EXPECT_FALSE(client.sendSource(sourceSetting(5.0))) << int(fault);
    }
}

TEST_F(StationSource, NoConnectionWithoutSocketOrToAFolderOrPeerNotOurs) {
    SourceClient none(QString::fromStdString(path_));
    int waits = 0;
    // With no source listening, each wait is asked for 50 ms, and the client gives up on its own
    // after 20 of them, well before the waiter's bound of 100.
    EXPECT_FALSE(none.connectSource([&](uint32_t ms) {
        EXPECT_EQ(ms, 50u);
        return ++waits < 100;
    }));
    EXPECT_EQ(waits, 20);     // every 50 ms up to 1000 ms
    none.disconnectSource();  // after a failed connect: nothing to end

    ASSERT_TRUE(source_->start());
    // Opening the folder to 0755 makes the client refuse the socket; back at 0700, the same client
    // connects.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    SourceClient open(QString::fromStdString(path_));
    EXPECT_FALSE(connectOnce(open));
    ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
    EXPECT_TRUE(connectOnce(open));
    open.disconnectSource();
    source_->stop();

    // Switching the child to another user and group needs root.
    if (geteuid() != 0) GTEST_SKIP() << "another user's source needs root";
    // A source listening as another user in our folder.
    int ready[2];
    // The pipe tells the parent when the child is listening, so the connect attempt cannot run
    // ahead of the bind.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The child replaces the socket at the same path and opens it to everyone. It then drops
        // to another user and group before listening, so the process at the other end is not the
        // test's user although the folder is.
        std::strcpy(address.sun_path, path_.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        unlink(path_.c_str());
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) _exit(1);
        chmod(path_.c_str(), 0666);
        if (setgid(65534) != 0 || setuid(65534) != 0 || listen(fd, 1) != 0) _exit(1);
        (void)!write(ready[1], "x", 1);
        const int peer = accept(fd, nullptr, nullptr);
        uint8_t buf[66];
        while (peer >= 0 && read(peer, buf, sizeof buf) == 66) (void)!write(peer, buf, sizeof buf);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    SourceClient stranger(QString::fromStdString(path_));
    EXPECT_FALSE(connectOnce(stranger));
    // The child is blocked in accept or read, so it is ended with SIGTERM and reaped.
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

// ---- the simulated transducer on a source ----

TEST(SimulatedTransducerOnSource, ReadsAppliedTimesWordOverTrueWordPerRange) {
    std::string why;
    // Two transducers sit at addresses 01 and 02, and only the first is given coefficients=0.
    auto profile = devsim::parseProfile(
        "transducer 01 9600 model=0x17 version=3 soft=10 source=1 coefficients=0\n"
        "transducer 02 9600 model=0x18 version=3 soft=10 source=1\n",
        &why);
    ASSERT_TRUE(profile) << why;
    devsim::Line line(*profile);
    auto &fresh = dynamic_cast<devsim::Transducer &>(*line.device(1));
    auto &model18 = dynamic_cast<devsim::Transducer &>(*line.device(2));
    EXPECT_EQ(fresh.appliedCurrents(), (std::array<double, 3>{5, 5, 5}));  // nominal until set
    // True words within 3 % of the start values: the "-17" table, the formula for the "-18".
    const auto t17 = fresh.trueCoefficients(), t18 = model18.trueCoefficients();
    // Reads the little-endian word that starts at byte offset at.
    auto word = [](const devsim::Transducer::Coefficients &b, int at) { return double(b[at] | b[at + 1] << 8); };
    EXPECT_NEAR(word(t17, 0), 28287, 28287 * 0.03);
    EXPECT_NEAR(word(t17, 2), 7987, 7987 * 0.03);
    EXPECT_NEAR(word(t17, 4), 56424, 56424 * 0.03);
    EXPECT_NEAR(word(t18, 0), 5 * 3546, 5 * 3546 * 0.03);
    EXPECT_NEAR(word(t18, 2), 60 * 136, 60 * 136 * 0.03);
    // Without coefficients=0, the second transducer starts out holding its true block.
    EXPECT_EQ(model18.coefficients(), t18);

    // Written words at 1.1 x the true range-1 words and 0.9 x range 2.
    devsim::Transducer::Coefficients block = t17;
    // Each phase takes ten bytes, five words; the first three are scaled by 1.1 as range-1 words
    // and the last two by 0.9 as range-2 words.
    for (int p = 0; p < 3; ++p)
        for (int w = 0; w < 5; ++w) {
            const double factor = (w < 3) ? 1.1 : 0.9;
            const uint16_t v = uint16_t(std::lround(word(t17, p * 10 + 2 * w) * factor));
            block[p * 10 + 2 * w] = uint8_t(v), block[p * 10 + 2 * w + 1] = uint8_t(v >> 8);
        }
    fresh.setCoefficients(block);
    auto phaseA = [&](devsim::Transducer &t) {
        // The reply is decoded the way reply() encodes it: thousandths of an ampere, tenths of a
        // volt and signed tenths of a watt.
        const auto r = t.handle(devsim::Request{1, 7, {0x01, 0, 0, 0, 0, 0, 0, 0, 0}});
        EXPECT_TRUE(r);
        return std::array<double, 3>{(r->data[0] | r->data[1] << 8) / 1000.0, (r->data[2] | r->data[3] << 8) / 10.0,
                                     int16_t(r->data[4] | r->data[5] << 8) / 10.0};
    };
    auto a = phaseA(fresh);
    // At the nominal 5 A and 60 V, each reading is the applied value times written over true, 1.1:
    // 5.5 A, 66 V and 330 W.
    EXPECT_NEAR(a[0], 5 * 1.1, 0.003);
    EXPECT_NEAR(a[1], 60 * 1.1, 0.1);
    EXPECT_NEAR(a[2], 300 * 1.1, 0.3);
    fresh.applySource({1, 1, 1});  // below half the nominal current: range 2
    a = phaseA(fresh);
    // With 1 A applied, the range-2 current word gives 1 × 0.9 = 0.9 A.
    EXPECT_NEAR(a[0], 0.9, 0.002);
    EXPECT_NEAR(a[2], 60 * 0.9, 0.2);  // the power word alone scales the power
}
