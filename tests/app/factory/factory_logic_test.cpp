// The factory sequences without a window: start values, the coefficient
// transfer and its read-back check on the simulated line (what went out is
// read from the line's journal), the identity entry, the coefficient file,
// the clock calibration and the module preparation.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "devsim/modules/discrete_input.h"
#include "devsim/modules/module.h"
#include "devsim/transducer.h"
#include "factory/clock_calibration.h"
#include "factory/coefficients.h"
#include "factory/module_preparation.h"
#include "io5309_protocol.h"
#include "sim_fixture.h"

using namespace pw;

// These overloads are declared in Qt's namespace so that googletest finds them by
// argument-dependent lookup. Failing checks then print QString values as text and lists joined
// with " | ".
QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << l.join(" | ").toStdString(); }
QT_END_NAMESPACE

namespace {

using Block = AdjustmentCoefficients;

// Records what a sequence showed and waited; a wait can run a hook first.
class RecordingSink : public StepSink {
public:
    // Texts are kept in the order shown, so tests compare whole lists, order included.
    QStringList progressTexts, errors, infos;
    std::vector<uint32_t> waits;
    std::function<bool(size_t)> onWait;  // the wait's number (0-based); false stops
    void progress(const QString &text) override { progressTexts << text; }
    // Only MessageKind::Error goes to errors; every other kind goes to infos. The bool argument is
    // ignored.
    void message(MessageKind kind, const QString &text, bool) override {
        (kind == MessageKind::Error ? errors : infos) << text;
    }
    // Nothing sleeps: each wait only records its length and asks onWait. Without a hook, the wait
    // reports true and the sequence goes on at once.
    bool wait(uint32_t ms) override {
        waits.push_back(ms);
        return onWait ? onWait(waits.size() - 1) : true;
    }
};

// A parse failure adds a non-fatal failure with the reason and returns a default profile, so the
// test goes on and fails later where it uses the line.
devsim::LineProfile profileOf(const char *text) {
    std::string why;
    auto p = devsim::parseProfile(text, &why);
    if (!p) ADD_FAILURE() << why;
    return p ? *p : devsim::LineProfile{};
}

// Byte i holds i*7+1 truncated to 8 bits: 1, 8, 15, …, with byte 30 = 211 and byte 34 = 239. No
// two neighbouring bytes match, so a byte sent to the wrong place shows up.
Block sampleBlock() {
    Block b;
    for (int i = 0; i < Block::Size; ++i) b.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

// Model is always IO5309_TRANSDUCER_TYPE. The fields not set here stay zero from the
// value-initialisation.
SensorType identity(uint8_t model, uint8_t version, uint8_t soft, uint8_t phases, uint8_t in, uint8_t un) {
    SensorType t{};
    t.Model = IO5309_TRANSDUCER_TYPE;
    t.ModelNumber = model;
    t.Version = version;
    t.SoftVersion = soft;
    t.CountPhase = phases;
    t.InputCurrent = in;
    t.InputVoltage = un;
    return t;
}

}  // namespace

// ---- start values ----

TEST(StartValues, Model3Version5Software8UsesTheFormulas) {
    // Traced with 5 A and 220 V: Current1 = 5·3546 = 17730 and Voltage = 220·136 = 29920. Power1 =
    // 5·220·14500/500 = 31900, and Power2 = 5·3772/5·220/100 = 8298 in integer steps.
    const auto b = factory::startValues(identity(3, 5, 8, 3, 5, 220));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->field(Block::Current1), 5u * 3546);
    EXPECT_EQ(b->field(Block::Voltage), 220u * 136);
    EXPECT_EQ(b->field(Block::Power1), 5u * 220 * 14500 / 500);
    EXPECT_EQ(b->field(Block::Current2), 5u * 3546);
    EXPECT_EQ(b->field(Block::Power2), 5u * 3772 / 5 * 220 / 100);
    // Phases 1 and 2 repeat phase 0's fields exactly.
    for (int phase = 1; phase < 3; ++phase)
        for (int f = 0; f < Block::PhaseFields; ++f)
            EXPECT_EQ(b->field(Block::phaseField(phase, f)), b->field(f)) << phase << f;
    EXPECT_EQ(b->field(Block::Frequency), 0x4000u);
    EXPECT_EQ(b->field(Block::PulseCount), 15536u);
    EXPECT_EQ(b->field(Block::Recalculation), 3u);
}

TEST(StartValues, Software9TakesThePowerWords) {
    const auto b = factory::startValues(identity(3, 5, 9, 3, 5, 220));
    ASSERT_TRUE(b);
    // With software 9, the power words are the fixed 33190 in all three phases, not the formula
    // values.
    for (int phase = 0; phase < 3; ++phase) {
        EXPECT_EQ(b->field(Block::phaseField(phase, Block::Power1)), 33190u);
        EXPECT_EQ(b->field(Block::phaseField(phase, Block::Power2)), 33190u);
    }
    EXPECT_EQ(b->field(Block::PulseCount), 50000u);
    EXPECT_EQ(b->field(Block::Recalculation), 3u);
    // Two phases: phase B's power words go to 0, phase C keeps them.
    const auto two = factory::startValues(identity(3, 4, 9, 2, 5, 100));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->field(Block::phaseField(1, Block::Power1)), 0u);
    EXPECT_EQ(two->field(Block::phaseField(1, Block::Power2)), 0u);
    EXPECT_EQ(two->field(Block::phaseField(1, Block::Current1)), 0u);  // phase B is absent
    EXPECT_EQ(two->field(Block::phaseField(2, Block::Power1)), 30173u);
}

TEST(StartValues, Model17Software10ByTable) {
    // Model 0x17 with software 10 takes fixed table values. Phase C's voltage equals phase A's.
    const auto v4 = factory::startValues(identity(0x17, 4, 10, 3, 5, 100));
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->field(Block::Current1), 28287u);
    EXPECT_EQ(v4->field(Block::Voltage), 13842u);
    EXPECT_EQ(v4->field(Block::Power2), 48897u);
    EXPECT_EQ(v4->field(Block::phaseField(2, Block::Voltage)), 13842u);
    EXPECT_EQ(v4->field(Block::PulseCount), 48000u);
    EXPECT_EQ(v4->field(Block::Recalculation), 2u);
    // Version 6: every word and both pulse coefficients 0, the frequency 0x4000.
    const auto v6 = factory::startValues(identity(0x17, 6, 10, 1, 20, 220));
    ASSERT_TRUE(v6);
    // The expected block is the default block with only Frequency set to 0x4000.
    Block expected;
    expected.setField(Block::Frequency, 0x4000);
    EXPECT_EQ(*v6, expected);
}

TEST(StartValues, WordsThatWouldWrapAreRefused) {
    // Version 6 of an older model, 20 A: 70920 and 127600 do not fit 16 bits.
    EXPECT_FALSE(factory::startValues(identity(3, 6, 8, 1, 20, 220)));
    EXPECT_FALSE(factory::startValues(identity(0x17, 6, 8, 1, 20, 220)));
    EXPECT_EQ(factory::startValuesOutOfRange(), QStringLiteral("Стартовые коэффициенты вне допустимых пределов"));
}

// ---- the coefficient transfer on the simulated line ----

class CoefficientLine : public pwtest::SimLineTest {
protected:
    // Tests change text_ and then call SetUp() again to rebuild the line with another device.
    const char *text_ = "transducer 01 9600 model=0x17 version=3 soft=10 coefficients=0\n";
    devsim::LineProfile profile() override { return profileOf(text_); }
    void open() {
        h_ = openLine();
        ASSERT_NE(h_, IO5309_INVALID_HANDLE);
        quickTimeouts(h_);
    }
    // The profile places the transducer at address 01, which is the device cast here.
    devsim::Transducer &device() { return *dynamic_cast<devsim::Transducer *>(line().device(1)); }
    // The commands the line received, without identity reads.
    std::vector<std::pair<int, int>> sent() {
        // Waiting until the line has every frame the port counted as sent means the journal is
        // complete before it is read. Each entry is (command, first param).
        line().waitForFrames(pwtest::stat(h_, &PortStatistics::FramesSent), 2000);
        std::vector<std::pair<int, int>> out;
        for (const auto &f : line().journal())
            if (f.command != IO5309_CMD_GET_IDENTITY) out.push_back({f.command, f.params[0]});
        return out;
    }
    PortHandle h_ = IO5309_INVALID_HANDLE;
};

TEST_F(CoefficientLine, WriteSendsThreePhasesInHalvesThenTheCommonBlock) {
    open();
    RecordingSink sink;
    const Block block = sampleBlock();
    ASSERT_TRUE(factory::writeCoefficients(h_, 1, block, sink));
    std::vector<std::pair<int, int>> expected;
    // Commands 14, 15 and 16 each go in two halves, 0x00 and 0xFF. Each half follows an access
    // frame and an unlock frame, making 18 frames. The common block 17 follows, with its first
    // param equal to byte 30 of the block, for 21 in all.
    for (int cmd : {14, 15, 16})
        for (int half : {0x00, 0xFF}) {
            expected.push_back({1, IO5309_ACCESS_CODE});
            expected.push_back({9, IO5309_UNLOCK_CODE & 0xFF});
            expected.push_back({cmd, half});
        }
    expected.push_back({1, IO5309_ACCESS_CODE});
    expected.push_back({9, IO5309_UNLOCK_CODE & 0xFF});
    expected.push_back({17, block.bytes[30]});
    EXPECT_EQ(sent(), expected);
    // There is one 1000 wait after each of the six phase halves, and none after the common block.
    EXPECT_EQ(sink.waits, std::vector<uint32_t>(6, 1000));
    const devsim::Transducer::Coefficients written = device().coefficients();
    // The device's coefficients must equal the block's leading bytes, one for one.
    EXPECT_TRUE(std::equal(written.begin(), written.end(), block.bytes.begin()));
}

TEST_F(CoefficientLine, SinglePhaseStillSendsPhasesBAndC) {
    text_ = "transducer 01 9600 model=0x17 version=6 soft=10 coefficients=0\n";
    SetUp();  // again with the single-phase device
    open();
    RecordingSink sink;
    Block block;
    block.setField(Block::Current1, 1234);
    ASSERT_TRUE(factory::writeCoefficients(h_, 1, block, sink));
    int phaseB = 0, phaseC = 0;
    for (const auto &c : sent()) {
        phaseB += c.first == 15;
        phaseC += c.first == 16;
    }
    // Two frames each, one per half, even though this version-6 device is single-phase.
    EXPECT_EQ(phaseB, 2);
    EXPECT_EQ(phaseC, 2);
}

TEST_F(CoefficientLine, Model3OpensTheCommonBlockWithAccessAlone) {
    text_ = "transducer 01 9600 model=3 version=3 soft=8 coefficients=0\n";
    SetUp();
    open();
    RecordingSink sink;
    ASSERT_TRUE(factory::writeCoefficients(h_, 1, sampleBlock(), sink));
    const auto commands = sent();
    ASSERT_GE(commands.size(), 2u);
    // For model 3, the frame right before command 17 is the access frame 1, with no unlock frame 9
    // between them.
    EXPECT_EQ(commands[commands.size() - 2].first, 1);
    EXPECT_EQ(commands.back().first, 17);
    EXPECT_EQ(device().coefficients()[34], sampleBlock().bytes[34]);
}

TEST_F(CoefficientLine, ExchangePauseComesBackAlsoAfterAFailure) {
    open();
    // Index 0 sets the exchange pause to 37, and index 2 reads it back. Both checks read it after
    // writeCoefficients returns.
    int32_t pause = 37;
    xSetDLLConfig(0, &pause);
    RecordingSink sink;
    ASSERT_TRUE(factory::writeCoefficients(h_, 1, sampleBlock(), sink));
    int32_t now = 0;
    xSetDLLConfig(2, &now);
    EXPECT_EQ(now, 37);

    // The canal goes away after phase B's first half: 15/FF fails.
    sink.onWait = [this](size_t n) {
        if (n == 2) comCloseDevice(h_);
        return true;
    };
    sink.waits.clear();
    EXPECT_FALSE(factory::writeCoefficients(h_, 1, sampleBlock(), sink));
    EXPECT_EQ(sink.waits.size(), 3u);
    xSetDLLConfig(2, &now);
    EXPECT_EQ(now, 37);
}

TEST_F(CoefficientLine, CheckedWriteReadsBackAfter1200Ms) {
    open();
    RecordingSink sink;
    EXPECT_TRUE(factory::writeCoefficientsChecked(h_, 1, sampleBlock(), sink));
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('|').toStdString();
    // There are six waits from the write, then one 1200 wait before the read-back, giving 7.
    ASSERT_EQ(sink.waits.size(), 7u);
    EXPECT_EQ(sink.waits.back(), 1200u);
    EXPECT_EQ(sink.progressTexts, QStringList({"Запись коэффициентов", "Проверка записи", "Чтение коэффициентов..."}));
    Block back;
    ASSERT_TRUE(factory::readCoefficients(h_, 1, back));
    EXPECT_EQ(back, sampleBlock());
}

TEST_F(CoefficientLine, ReadBackDifferingInTheLastByteFails) {
    open();
    devsim::ReplyFilter filter;
    filter.command = IO5309_CMD_GET_COEFF_COMMON;
    filter.change = devsim::ByteChange::Xor;
    filter.byte = 4;  // byte 34 of the block
    filter.value = 0x01;
    line().addReplyFilter(filter);
    RecordingSink sink;
    // The given text "Своя" replaces the first progress text. The differing byte 34 (239 sent, 238
    // read) gives one error.
    EXPECT_FALSE(factory::writeCoefficientsChecked(h_, 1, sampleBlock(), sink, QStringLiteral("Своя")));
    EXPECT_EQ(sink.errors, QStringList({"Нет адекватности чтения и записи"}));
    EXPECT_EQ(sink.progressTexts.first(), QStringLiteral("Своя"));
}

TEST_F(CoefficientLine, FailuresGiveTheirMessages) {
    open();
    comSetTimeOutConstant(h_, 40);
    // No answer to the identity: the write fails before anything is written.
    line().injectFault({devsim::Fault::Silence, 3});
    RecordingSink sink;
    EXPECT_FALSE(factory::writeCoefficientsChecked(h_, 1, sampleBlock(), sink));
    EXPECT_EQ(sink.errors, QStringList({"Запись коэффициентов -  не выполнено"}));
    line().clearFaults();

    // The read-back of phase B goes unanswered.
    devsim::ReplyFilter silent;
    silent.command = IO5309_CMD_GET_COEFF_B;
    silent.fault = devsim::Fault::Silence;
    line().addReplyFilter(silent);
    RecordingSink second;
    EXPECT_FALSE(factory::writeCoefficientsChecked(h_, 1, sampleBlock(), second));
    EXPECT_EQ(second.errors, QStringList({"Чтение коэффициентов не выполнено", "Чтение для проверки -  не выполнено"}));
}

// ---- the identity ----

TEST(Identity, EntriesOutsideTheLimitsAreRefused) {
    // Each case gives a version, a revision, their two limits and whether the entry is accepted.
    // Zero is refused for both. Limits above 15 act as 15; for example, version 16 with maxA 40 is
    // refused.
    struct Case {
        uint32_t version, revision;
        int32_t maxA, maxB;
        bool ok;
    };
    const Case cases[] = {
        {0, 1, 7, 3, false},    {8, 1, 7, 3, false}, {7, 4, 7, 3, false},   {7, 0, 7, 3, false},
        {7, 3, 7, 3, true},     {1, 1, 7, 3, true},  {16, 1, 40, 3, false},  // limits above 15 taken as 15: the nibble
        {15, 15, 40, 99, true},
    };
    for (const Case &c : cases) {
        factory::IdentityEntry e;
        e.version = c.version;
        e.revision = c.revision;
        EXPECT_EQ(factory::identityInRange(e, c.maxA, c.maxB), c.ok) << c.version << " " << c.revision;
    }
    // Serial 0x1234 goes out low byte first: 0x34, 0x12. Byte 2 carries version 5 in the high
    // nibble and revision 2 in the low one, giving 0x52. The two true flags together give 0x09.
    factory::IdentityEntry e{0x1234, 5, 2, true, true};
    EXPECT_EQ(factory::identityBytes(e), (std::array<uint8_t, 4>{0x34, 0x12, 0x52, 0x09}));
}

TEST_F(CoefficientLine, IdentityIsWrittenAndReadBack) {
    open();
    factory::IdentityEntry e{4321, 5, 2, true, true};
    ASSERT_TRUE(factory::sendIdentity(h_, 1, e));
    SensorType type{};
    // ipcGetType returns 1 on success. The fields read back must match the entry, with CurveIsYes
    // 1 and SubModType 0.
    ASSERT_EQ(ipcGetType(h_, 1, &type), 1);
    EXPECT_EQ(type.SerialNumber, 4321);
    EXPECT_EQ(type.Version, 5);
    EXPECT_EQ(type.Revision, 2);
    EXPECT_EQ(type.CurveIsYes, 1);
    EXPECT_EQ(type.SubModType, 0);
}

// ---- the coefficient file ----

TEST(CoefficientFile, LoadsWhatTheFileHoldsAndKeepsTheRestOnSave) {
    // The temporary directory and every file in it are removed when dir leaves scope.
    QTemporaryDir dir;
    const QString path = dir.filePath("k.s");
    Block block = sampleBlock();

    QFile twenty(path);
    ASSERT_TRUE(twenty.open(QIODevice::WriteOnly));
    // A 20-byte file replaces only the first 20 bytes. Bytes 20 and up keep sampleBlock's values.
    twenty.write(QByteArray(20, char(0x5A)));
    twenty.close();
    ASSERT_TRUE(factory::loadCoefficientFile(path, block));
    for (int i = 0; i < Block::Size; ++i) EXPECT_EQ(block.bytes[i], i < 20 ? 0x5A : sampleBlock().bytes[i]) << i;

    // Loading fails both for a missing file and for an empty one.
    EXPECT_FALSE(factory::loadCoefficientFile(dir.filePath("missing.s"), block));
    QFile empty(dir.filePath("empty.s"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(factory::loadCoefficientFile(empty.fileName(), block));

    QFile fifty(dir.filePath("long.s"));
    ASSERT_TRUE(fifty.open(QIODevice::WriteOnly));
    // The 50-byte file has 0x11 in bytes 0–34 and i in byte i from 35 on. The save replaces the
    // first 35 bytes with the block and keeps the last 15 and the length of 50.
    QByteArray old(50, char(0x11));
    for (int i = 35; i < 50; ++i) old[i] = char(i);
    fifty.write(old);
    fifty.close();
    ASSERT_TRUE(factory::saveCoefficientFile(fifty.fileName(), sampleBlock()));
    ASSERT_TRUE(fifty.open(QIODevice::ReadOnly));
    const QByteArray now = fifty.readAll();
    ASSERT_EQ(now.size(), 50);
    EXPECT_EQ(now.left(35), QByteArray(reinterpret_cast<const char *>(sampleBlock().bytes.data()), 35));
    EXPECT_EQ(now.mid(35), old.mid(35));

    // "k.s" is a regular file, so no file can be created under it, and the save reports false.
    EXPECT_FALSE(factory::saveCoefficientFile(dir.filePath("k.s/under-a-file.s"), block));
}

// ---- the clock calibration ----

class CalibrationLine : public pwtest::SimLineTest {
protected:
    // The profile has a transducer at 01 and a vx7351 at 80, the module that calibrate reads from.
    const char *text_ =
        "transducer 01 9600 model=0x17 version=3 soft=8\n"
        "vx7351 80 9600\n";
    devsim::LineProfile profile() override { return profileOf(text_); }
    void open() {
        h_ = openLine();
        ASSERT_NE(h_, IO5309_INVALID_HANDLE);
        quickTimeouts(h_);
    }
    devsim::Transducer &device() { return *dynamic_cast<devsim::Transducer *>(line().device(1)); }
    PortHandle h_ = IO5309_INVALID_HANDLE;
    // prepare and calibrate both receive this view.
    rtc::CalibrationView view_;
};

TEST(ClockCalibration, EntriesLinesAndTheLimit) {
    // Traced: measurement = byte-pair0·65535 + byte-pair4, here 1·65535 + 0 = 65535. The deviation
    // is measurement − reference: 65535 − 65000.5 = 534.5. In the second case, 1200·65535 + 53980
    // = 78695980, and 78695980 − 78693226 = 2754.
    const uint8_t reply[7] = {1, 0, 0, 0, 0, 0, 1};
    const rtc::Entry one = rtc::entryFrom(2, reply, 65000.5);
    EXPECT_EQ(one.measurement, 65535.0);
    EXPECT_EQ(one.deviation, 534.5);
    EXPECT_EQ(rtc::listLine(one), QStringLiteral(" 2;1;0;65535;534.5"));
    const uint8_t big[7] = {0xB0, 0x04, 0, 0, 0xDC, 0xD2, 1};  // 1200 and 53980
    EXPECT_EQ(rtc::listLine(rtc::entryFrom(0, big, 78693226)), QStringLiteral(" 0;1200;53980;78695980;2754"));
    // The limit falls between 1/1728, which is accepted, and 1/1727, which is refused.
    EXPECT_TRUE(rtc::withinLimit(1.0 / 1728));
    EXPECT_FALSE(rtc::withinLimit(1.0 / 1727));
    EXPECT_EQ(rtc::percentText(0.000035), QStringLiteral("0.0035"));
    // Hex is upper case with at least four digits: 78693226 gives 4B0C36A, and 0x12 gives 0012.
    EXPECT_EQ(rtc::caption(78693226),
              QStringLiteral("Калибровка часов реального времени. Константа калибровки [ 78693226 ] Hex [ 4B0C36A ]"));
    EXPECT_EQ(rtc::caption(0x12),
              QStringLiteral("Калибровка часов реального времени. Константа калибровки [ 18 ] Hex [ 0012 ]"));
}

TEST_F(CalibrationLine, ChoosesAndSetsTheNearestValue) {
    open();
    RecordingSink sink;
    bool switched = false;
    ASSERT_TRUE(rtc::prepare(h_, 1, sink, view_, switched));
    EXPECT_TRUE(switched);
    EXPECT_EQ(sink.infos, QStringList({"Переключите конвертор для работы с генератором частоты"}));
    std::vector<rtc::Entry> entries;
    // The first entry is the value set in the device, as the check after the frame wait shows.
    ASSERT_TRUE(rtc::calibrate(h_, 1, 78693226, switched, sink, view_, &entries));
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('|').toStdString();
    ASSERT_EQ(entries.size(), 8u);
    // 35 ppm fast, 10 ppm a step: 3 and 4 are both 5 ppm off.
    EXPECT_TRUE(entries.front().value == 3 || entries.front().value == 4) << entries.front().value;
    line().waitForFrames(pwtest::stat(h_, &PortStatistics::FramesSent), 2000);
    EXPECT_EQ(device().calibratorValue(), entries.front().value);
    EXPECT_EQ(sink.infos.last(), QStringLiteral("Переключите конвертор для работы с датчиком"));
    // Eighty blink waits of 250 ms a value.
    EXPECT_EQ(std::count(sink.waits.begin(), sink.waits.end(), 250u), 8 * 80);
}

TEST_F(CalibrationLine, ADeviationBeyondTheLimitSetsNothing) {
    // rtcerror=2000 makes the measured deviation exceed the limit. All eight values are measured,
    // but none is set afterwards.
    text_ = "transducer 01 9600 model=0x17 version=3 soft=8 rtcerror=2000\nvx7351 80 9600\n";
    SetUp();
    open();
    RecordingSink sink;
    bool switched = false;
    ASSERT_TRUE(rtc::prepare(h_, 1, sink, view_, switched));
    line().waitForFrames(pwtest::stat(h_, &PortStatistics::FramesSent), 2000);
    line().clearJournal();
    // The port's count is taken here, so the later wait covers only frames sent by calibrate.
    const uint32_t before = pwtest::stat(h_, &PortStatistics::FramesSent);
    EXPECT_FALSE(rtc::calibrate(h_, 1, 78693226, switched, sink, view_));
    EXPECT_EQ(sink.errors, QStringList({"Отклонение не в пределах разумного !!!"}));
    line().waitForFrames(pwtest::stat(h_, &PortStatistics::FramesSent) - before, 2000);
    int sets = 0;
    for (const auto &f : line().journal()) sets += f.command == IO5309_CMD_CLOCK_CALIBRATION;
    EXPECT_EQ(sets, 8);  // the eight values, no choice set after them
}

TEST_F(CalibrationLine, MeasurementFailures) {
    open();
    bool switched = false;
    RecordingSink prep;
    ASSERT_TRUE(rtc::prepare(h_, 1, prep, view_, switched));

    // Setting byte 6 of each measurement reply to 0 marks the data unreliable. The error is
    // reported and no entry is kept.
    devsim::ReplyFilter invalid;
    invalid.command = IO5309_7351_GET_DATA;
    invalid.change = devsim::ByteChange::Set;
    invalid.byte = 6;
    invalid.value = 0;
    line().addReplyFilter(invalid);
    RecordingSink sink;
    std::vector<rtc::Entry> entries;
    EXPECT_FALSE(rtc::calibrate(h_, 1, 78693226, switched, sink, view_, &entries));
    EXPECT_EQ(sink.errors, QStringList({"Результаты измерений не достоверны"}));
    EXPECT_TRUE(entries.empty());
    line().clearFaults();

    // Silencing measurement record 3 stops the run after two entries have been measured.
    devsim::ReplyFilter silent;
    silent.command = IO5309_7351_GET_DATA;
    silent.record = 3;
    silent.fault = devsim::Fault::Silence;
    line().addReplyFilter(silent);
    RecordingSink second;
    EXPECT_FALSE(rtc::calibrate(h_, 1, 78693226, switched, second, view_, &entries));
    EXPECT_EQ(second.errors, QStringList({"Результаты измерений получить не удалось"}));
    EXPECT_EQ(entries.size(), 2u);  // the list keeps what was measured
}

TEST_F(CalibrationLine, PreparationRefusals) {
    text_ = "transducer 01 9600 model=0x17 version=3 soft=10\ntransducer 02 9600 model=0x18 soft=8\nvx7301 80 9600\n";
    SetUp();
    open();
    bool switched = false;
    RecordingSink newer;
    // Only a vx7301 is at 80 in this profile, but refusals by device model and software come
    // first, with the model and code version in the text.
    EXPECT_FALSE(rtc::prepare(h_, 1, newer, view_, switched));  // software 10: command 41 means the rates
    EXPECT_EQ(newer.errors, QStringList({"Устройство 5309-17 Версия кода:10, данную функцию не поддерживает"}));
    RecordingSink other;
    EXPECT_FALSE(rtc::prepare(h_, 2, other, view_, switched));
    EXPECT_EQ(other.errors, QStringList({"Устройство 5309-18 Версия кода:8, данную функцию не поддерживает"}));
    RecordingSink missing;
    // Nothing is at address 5. Only the count of errors is checked, not the text.
    EXPECT_FALSE(rtc::prepare(h_, 5, missing, view_, switched));
    EXPECT_EQ(missing.errors.size(), 1);
}

// A vx7301 at 80 is not the expected generator, and prepare stops with no error. With nothing at
// 80, it reports "Генератор частоты не обнаружен !!!".
TEST_F(CalibrationLine, AnotherModuleAt80StopsWithoutAMessage) {
    text_ = "transducer 01 9600 model=0x17 version=3 soft=8\nvx7301 80 9600\n";
    SetUp();
    open();
    bool switched = false;
    RecordingSink sink;
    EXPECT_FALSE(rtc::prepare(h_, 1, sink, view_, switched));
    EXPECT_TRUE(sink.errors.isEmpty());
    // The old handle is closed before SetUp rebuilds the line.
    comCloseDevice(h_);
    text_ = "transducer 01 9600 model=0x17 version=3 soft=8\n";
    SetUp();
    open();
    RecordingSink none;
    comSetTimeOutConstant(h_, 40);
    EXPECT_FALSE(rtc::prepare(h_, 1, none, view_, switched));
    EXPECT_EQ(none.errors, QStringList({"Генератор частоты не обнаружен !!!"}));
}

// ---- module preparation ----

class ModuleLine : public pwtest::SimLineTest {
protected:
    std::string text_ = "vx7301 05 9600 hard=1 soft=5 serial=0\n";
    devsim::LineProfile profile() override { return profileOf(text_.c_str()); }
    void open() {
        h_ = openLine();
        ASSERT_NE(h_, IO5309_INVALID_HANDLE);
        quickTimeouts(h_);
    }
    PortHandle h_ = IO5309_INVALID_HANDLE;
};

TEST_F(ModuleLine, EveryPreparedTypeIsAddressedTypedAndConfigured) {
    struct Case {
        int index;
        const char *kind;
        bool controller, analogInput;
    };
    // The indices go to build::kind. Only index 8 (vx7318) opens the controller, and only index 9
    // (vx7310) opens the analog input.
    const Case cases[] = {{0, "vx7301", false, false}, {1, "vx7302", false, false}, {5, "vx7307", false, false},
                          {6, "vx7311", false, false}, {7, "vx7320", false, false}, {8, "vx7318", true, false},
                          {9, "vx7310", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case drops the previous line, the fixture's own line on the first pass, and builds
        // a new one with this kind at 05.
        TearDown();
        text_ = std::string(c.kind) + " 05 9600 hard=1 soft=250 serial=0\n";
        SetUp();
        open();
        RecordingSink sink;
        build::Found found;
        ASSERT_TRUE(build::checkType(h_, build::kind(c.index).code, sink, found));
        EXPECT_EQ(found.address, 5);
        // The module moves from 05 to 0x21 with hardware 3 and serial 4567. The identity read from
        // the device at 0x21 confirms both.
        const build::Outcome o = build::prepare(h_, c.index, 0x21, 3, 4567, sink);
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('|').toStdString();
        EXPECT_EQ(o.address, rtc::Lamp::Done);
        EXPECT_EQ(o.type, rtc::Lamp::Done);
        EXPECT_EQ(o.config, rtc::Lamp::Done);
        EXPECT_EQ(o.openController, c.controller);
        EXPECT_EQ(o.openAnalogInput, c.analogInput);
        auto *module = dynamic_cast<devsim::Module *>(line().device(0x21));
        ASSERT_TRUE(module);
        EXPECT_EQ(module->identity().serial, 4567);
        EXPECT_EQ(module->identity().hardware, 3);
    }
}

TEST_F(ModuleLine, TypeOnlyKindsSendNothingOnTheSecondPress) {
    TearDown();
    text_ = "vx7303 07 9600\n";
    SetUp();
    open();
    RecordingSink sink;
    build::Found found;
    ASSERT_TRUE(build::checkType(h_, 0x7303, sink, found));
    line().waitForFrames(pwtest::stat(h_, &PortStatistics::FramesSent), 2000);
    line().clearJournal();
    // Index 2 is vx7303, which is type-only: prepare sends no frame and leaves the address and
    // configuration steps NotRun.
    const build::Outcome o = build::prepare(h_, 2, 0x21, 1, 1, sink);
    EXPECT_EQ(o.address, rtc::Lamp::NotRun);
    EXPECT_EQ(o.config, rtc::Lamp::NotRun);
    EXPECT_EQ(line().journalSize(), 0u);
}

TEST_F(ModuleLine, TypeCheckFailures) {
    open();
    RecordingSink sink;
    build::Found found;
    // Asking for 0x7302 while a vx7301 answers gives one error naming 7301. An empty profile gives
    // the broadcast error.
    EXPECT_FALSE(build::checkType(h_, 0x7302, sink, found));
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(sink.errors[0].contains("7301")) << sink.errors[0].toStdString();
    TearDown();
    text_ = "";
    SetUp();
    open();
    RecordingSink none;
    EXPECT_FALSE(build::checkType(h_, 0x7301, none, found));
    EXPECT_EQ(none.errors, QStringList({"Устройство не ответило на широковещательный запрос"}));
}

TEST_F(ModuleLine, AFailedAddressStepFailsTheConfiguration) {
    open();
    RecordingSink sink;
    // Address 0xFF is refused. The type step is then skipped, the configuration is marked Failed,
    // and one error is reported.
    const build::Outcome o = build::prepare(h_, 0, 0xFF, 1, 1, sink);  // FF cannot be taken
    EXPECT_EQ(o.address, rtc::Lamp::Failed);
    EXPECT_EQ(o.type, rtc::Lamp::NotRun);
    EXPECT_EQ(o.config, rtc::Lamp::Failed);
    EXPECT_EQ(sink.errors.size(), 1);
}

TEST_F(ModuleLine, ClockWordsRoundHalfUpAndReachTheModule) {
    // These values fit 32768 + x·0.032768 rounded half up. Traced: 2000 gives 32833.536 → 32834,
    // −2000 gives 32702.464 → 32702, and −1000 gives 32735.232 → 32735.
    EXPECT_EQ(build::clockWord(0), 32768);
    EXPECT_EQ(build::clockWord(2000), 32834);
    EXPECT_EQ(build::clockWord(-2000), 32702);
    EXPECT_EQ(build::clockWord(-1000), 32735);  // 32735.22
    TearDown();
    text_ = "vx7302 09 9600 soft=250\n";
    SetUp();
    open();
    // Both words go to the vx7302 at 09, which stores them in the order sent.
    ASSERT_TRUE(build::sendClockWords(h_, 9, build::clockWord(2000), build::clockWord(-1000)));
    line().waitForFrames(pwtest::stat(h_, &PortStatistics::FramesSent), 2000);
    auto *module = dynamic_cast<devsim::DiscreteInputModule *>(line().device(9));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->clockWords(), (std::array<uint16_t, 2>{32834, 32735}));
}
