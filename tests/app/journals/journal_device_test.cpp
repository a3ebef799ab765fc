// The journals' device sequences on the simulated line: the viewer's read
// (its frames, its stop, its failures), the curve read (blocks, retries,
// stop, the refusals) and resume, the stop mask and the memory division.
#include <atomic>
#include <vector>

#include "devsim/transducer.h"
#include "io5309_protocol.h"
#include "journals/curve_read.h"
#include "journals/curve_samples.h"
#include "journals/journal_read.h"
#include "shell/services/clock.h"
#include "transducer_fixture.h"

namespace {

using pwtest::TransducerLine;

// Fixture over the simulated line that swaps the clock's wait for a hook, so every wait the
// journal and curve code asks for is recorded in waits_ and answered with 0 at once instead of
// sleeping.
class JournalDevice : public TransducerLine {
protected:
    void SetUp() override {
        TransducerLine::SetUp();
        // The hook is installed after the base SetUp, so the line and device start-up run with the
        // default clock, and only the tested calls are logged in waits_.
        pw::clock::setHook([this](uint32_t ms) {
            waits_.push_back(ms);
            return 0u;
        });
    }
    void TearDown() override {
        // The hook captures this, so it is cleared with an empty function before the base
        // teardown; a later test cannot then push into a destroyed fixture's vector.
        pw::clock::setHook({});
        TransducerLine::TearDown();
    }

    // Asks the device for its sensor type and builds the journal context from it; ipcGetType
    // returns 1 on success, and on failure the zero-initialised type is still used after the
    // expectation fails.
    pw::JournalContext contextOf(uint16_t address, uint8_t journal) {
        SensorType type{};
        EXPECT_EQ(ipcGetType(canal(), address, &type), 1);
        return pw::journalContext(journal, type);
    }

    // Keeps the frames of one command from everything sent on the line, in the order they were
    // sent; callers clear the line's journal first so only the call under test is counted.
    std::vector<devsim::ReceivedFrame> framesOf(uint8_t command) {
        std::vector<devsim::ReceivedFrame> out;
        for (const auto &f : framesSent())
            if (f.command == command) out.push_back(f);
        return out;
    }

    // Milliseconds passed to the clock hook, in call order; tests clear it when only the waits of
    // a later call matter.
    std::vector<uint32_t> waits_;
};

// Compares two frame lists by command and parameters only, position by position; frames with other
// differing fields still count as the same.
bool sameFrames(const std::vector<devsim::ReceivedFrame> &a, const std::vector<devsim::ReceivedFrame> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].command != b[i].command || a[i].params != b[i].params) return false;
    return true;
}

// For both devices and ten journals, the viewer's readJournal must put the same information and
// read frames on the line as the plain ipcMRead, and its last progress call must report read equal
// to total, both equal to journalRecordsToRead.
TEST_F(JournalDevice, TheViewerAsksWhatIpcMReadAsksAndShowsEveryJournal) {
    for (uint16_t address : {1, 2}) {
        for (uint8_t journal : {1, 4, 5, 9, 10, 11, 12, 13, 14, 15}) {
            SCOPED_TRACE(testing::Message() << "address " << address << " journal " << int(journal));
            const pw::JournalContext c = contextOf(address, journal);
            // Clearing the journal before each read means framesSent(address) holds only that
            // read's frames, so the two sequences can be compared.
            line().clearJournal();
            uint8_t *records = nullptr;
            ASSERT_EQ(ipcMRead(canal(), address, journal, &records, nullptr), 1);
            // Only the frames of the plain read are wanted, so its records are freed straight
            // away.
            ipcMFreeBuffer(records);
            auto plain = framesSent(address);
            line().clearJournal();
            std::vector<std::pair<uint32_t, uint32_t>> course;
            const pw::JournalReadOutcome out = pw::readJournal(canal(), address, c, [&](uint32_t read, uint32_t total) {
                course.emplace_back(read, total);
                return true;
            });
            auto viewer = framesSent(address);
            // readJournal may send more than ipcMRead (the energy journals also ask GET_CONFIG,
            // see the next test), so only information and read frames are compared.
            std::erase_if(viewer, [](const devsim::ReceivedFrame &f) {
                return f.command != IO5309_CMD_JOURNAL_INFO && f.command != IO5309_CMD_READ_JOURNAL;
            });
            EXPECT_TRUE(sameFrames(viewer, plain));
            EXPECT_TRUE(out.message.isEmpty()) << out.message.toStdString();
            EXPECT_FALSE(out.lines.isEmpty());
            ASSERT_FALSE(course.empty());
            EXPECT_EQ(course.back().first, course.back().second);
            EXPECT_EQ(course.back().second, pw::journalRecordsToRead(out.info));
        }
    }
}

// Journal 9 asks the tariff count with one GET_CONFIG, and each record becomes one line per
// tariff, so the line count is records times tariffs.
TEST_F(JournalDevice, TheEnergyJournalsReadTheNumberOfTariffsOnce) {
    const pw::JournalContext c = contextOf(1, 9);
    line().clearJournal();
    const pw::JournalReadOutcome out = pw::readJournal(canal(), 1, c);
    EXPECT_EQ(framesOf(IO5309_CMD_GET_CONFIG).size(), 1u);
    EXPECT_EQ(out.context.tariffs, ipcGetTaxCount(canal(), 1));
    ASSERT_GT(out.context.tariffs, 0);
    EXPECT_EQ(uint32_t(out.lines.size()), pw::journalRecordsToRead(out.info) * uint32_t(out.context.tariffs));
}

TEST_F(JournalDevice, AStopLeavesNoLinesAndFailuresTheirMessage) {
    const pw::JournalContext c = contextOf(1, 1);
    // The callback returns true only while read is 0: the first progress call lets the read go on,
    // the next one stops it; a stop leaves no lines and no message.
    const pw::JournalReadOutcome stopped =
        pw::readJournal(canal(), 1, c, [](uint32_t read, uint32_t) { return read == 0; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.lines.isEmpty());
    EXPECT_TRUE(stopped.message.isEmpty());

    // The information unanswered, then a piece unanswered.
    const pw::JournalContext crashes = contextOf(1, 4);
    // One unanswered exchange at the start: journal 4 reads no configuration, so the unanswered
    // request is the information and the configuration message results.
    line().injectFault({devsim::Fault::Silence});
    pw::JournalReadOutcome out = pw::readJournal(canal(), 1, crashes);
    line().clearFaults();
    // Journal 4 has no configuration to read: the information was the first exchange.
    EXPECT_EQ(out.message, "Ошибка чтения конфигурации журнала");
    int pieces = 0;
    // The silence is injected on the first progress call with read above 0, so the next piece goes
    // unanswered; the data message results and the lines already read are dropped.
    out = pw::readJournal(canal(), 1, c, [&](uint32_t read, uint32_t) {
        if (read > 0 && ++pieces == 1) line().injectFault({devsim::Fault::Silence});
        return true;
    });
    line().clearFaults();
    EXPECT_EQ(out.message, "Ошибка чтения данных журнала");
    EXPECT_TRUE(out.lines.isEmpty());
}

// 100 samples from buffer 2 come in five blocks of 20, requested from block 5 down to 1; 100
// samples of 12 bytes give 1200 raw bytes, and one 10 ms wait follows each block.
TEST_F(JournalDevice, CurveReadsBlocksFromKDownTo1) {
    std::vector<QString> operations;
    pw::curve::ReadEvents events;
    events.operation = [&](const QString &t) { operations.push_back(t); };
    std::optional<bool> recording;
    events.recording = [&](bool stopped) { recording = stopped; };
    line().clearJournal();
    const pw::curve::ReadResult r = pw::curve::readCurve(canal(), 1, 100, 2, events);
    ASSERT_EQ(r.end, pw::curve::ReadEnd::Done);
    EXPECT_EQ(r.raw.size(), 100 * 12);
    const auto blocks = framesOf(IO5309_CMD_READ_CURVE);
    ASSERT_EQ(blocks.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // Parameters 0 and 1 carry the block number, low byte first: the first frame asks 5, the
        // fifth asks 1.
        EXPECT_EQ(blocks[i].params[0] | blocks[i].params[1] << 8, int(5 - i));
        EXPECT_EQ(blocks[i].params[2], i == 0 ? 1 : 0);  // buffer 2 is being written: "first" on the first
        EXPECT_EQ(blocks[i].params[3], 2);
    }
    // The operation texts count the samples still to read before each block, 100 down to 20 in
    // steps of 20, between "Чтение" and "OK".
    EXPECT_EQ(operations, (std::vector<QString>{"Чтение", "100", "80", "60", "40", "20", "OK"}));
    EXPECT_EQ(recording, false);
    EXPECT_EQ(waits_, std::vector<uint32_t>(5, 10));
    ASSERT_TRUE(r.params);
    EXPECT_EQ((*r.params)[2], 0x03);

    // 90 samples: whole blocks only, 80; a frozen buffer has no "first".
    line().clearJournal();
    // 90 samples are 4 whole blocks of 20, so 80 samples (960 bytes) are read and the last 10 are
    // not; buffer 0 gets no "first" flag.
    const pw::curve::ReadResult partial = pw::curve::readCurve(canal(), 1, 90, 0, events);
    EXPECT_EQ(partial.raw.size(), 80 * 12);
    const auto frozen = framesOf(IO5309_CMD_READ_CURVE);
    ASSERT_EQ(frozen.size(), 4u);
    EXPECT_EQ(frozen[0].params[2], 0);
}

TEST_F(JournalDevice, CurveReadEndsOnAStopThreeSilencesAndItsRefusals) {
    pw::curve::ReadEvents events;
    std::vector<QString> operations;
    events.operation = [&](const QString &t) { operations.push_back(t); };
    int asked = 0;
    // stopRequested returns true on its third call, and by then only two block frames have gone
    // out, so the read ends Stopped.
    events.stopRequested = [&] { return ++asked == 3; };
    line().clearJournal();
    EXPECT_EQ(pw::curve::readCurve(canal(), 1, 200, 0, events).end, pw::curve::ReadEnd::Stopped);
    EXPECT_EQ(framesOf(IO5309_CMD_READ_CURVE).size(), 2u);

    events.stopRequested = {};
    operations.clear();
    int blocksRead = 0;
    events.operation = [&](const QString &t) {
        operations.push_back(t);
        // Only the first "80" injects: three silences make the next block fail three times, which
        // shows as three "Повтор" before "Error" and ends BlockFailed.
        if (t == "80" && ++blocksRead == 1) {
            line().injectFault({devsim::Fault::Silence, 3});
        }
    };
    EXPECT_EQ(pw::curve::readCurve(canal(), 1, 100, 0, events).end, pw::curve::ReadEnd::BlockFailed);
    EXPECT_EQ(operations, (std::vector<QString>{"Чтение", "100", "80", "Повтор", "Повтор", "Повтор", "Error"}));
    line().clearFaults();

    // Buffer 8 is refused as BadBuffer, and readEndMessage gives that end its text.
    EXPECT_EQ(pw::curve::readCurve(canal(), 1, 80, 8, {}).end, pw::curve::ReadEnd::BadBuffer);
    EXPECT_EQ(pw::curve::readEndMessage(pw::curve::ReadEnd::BadBuffer), "Не правильный номер буфера кривой");
    // With the device reporting its curve read by another, readCurve ends ReadByOther before it
    // sends any block request.
    device(1).setCurveReadByOther(true);
    line().clearJournal();
    EXPECT_EQ(pw::curve::readCurve(canal(), 1, 80, 0, {}).end, pw::curve::ReadEnd::ReadByOther);
    EXPECT_TRUE(framesOf(IO5309_CMD_READ_CURVE).empty());
    // Address 0x33 gets no answer, so the read ends NoAnswer.
    EXPECT_EQ(pw::curve::readCurve(canal(), 0x33, 80, 0, {}).end, pw::curve::ReadEnd::NoAnswer);
}

// Resume on device 2: when the device ignores it, the failure message follows a single 500 ms
// wait; when it obeys, a non-error message and parameters whose byte 2 is 0 come back.
TEST_F(JournalDevice, ResumeTellsWhetherTheRecordingRuns) {
    device(2).ignoreCurveResume(true);
    pw::curve::ResumeResult r = pw::curve::resumeRecording(canal(), 2);
    EXPECT_EQ(r.message, "Возобновление запись кривой не выполнено");
    EXPECT_EQ(waits_, std::vector<uint32_t>{500});
    device(2).ignoreCurveResume(false);
    r = pw::curve::resumeRecording(canal(), 2);
    EXPECT_EQ(r.message, "Запись кривой активизированна");
    EXPECT_FALSE(r.messageIsError);
    ASSERT_TRUE(r.params);
    EXPECT_EQ((*r.params)[2], 0);
}

// largestSampleCount divides 43680 samples among the buffers, and 0 or 1 buffer both give all of
// it: 4 buffers read back from device 1 give 43680 / 4 = 10920.
TEST_F(JournalDevice, BufferCountGivesTheLargestRead) {
    const auto division = pw::curve::readDivision(canal(), 1);
    ASSERT_TRUE(division);
    EXPECT_EQ(division->buffers, 4);
    EXPECT_EQ(pw::curve::largestSampleCount(division->buffers), 10920);
    EXPECT_EQ(pw::curve::largestSampleCount(1), 43680);
    EXPECT_EQ(pw::curve::largestSampleCount(0), 43680);
    // An unanswered address gives an empty division.
    EXPECT_FALSE(pw::curve::readDivision(canal(), 0x33));
}

TEST_F(JournalDevice, StopMaskAndDivisionAreWrittenAndChecked) {
    pw::curve::MaskRead m = pw::curve::readStopMask(canal(), 1);
    ASSERT_TRUE(m.ok);
    ASSERT_TRUE(m.typeRead);
    EXPECT_EQ(m.mask, 0x0007);
    waits_.clear();
    int checks = 0;
    // Writing mask 0x8481 returns an empty string, calls the check callback once, waits 200 ms
    // then 100 ms, and the mask then reads back unchanged.
    EXPECT_EQ(pw::curve::writeStopMask(canal(), 1, 0x8481, [&] { ++checks; }), "");
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(waits_, (std::vector<uint32_t>{200, 100}));
    EXPECT_EQ(pw::curve::readStopMask(canal(), 1).mask, 0x8481);
    // A bit the device does not keep reads back otherwise.
    devsim::ReplyFilter flip;
    flip.command = IO5309_CMD_GET_STOP_MASK;
    flip.change = devsim::ByteChange::Xor;
    flip.byte = 1;
    flip.value = 0x40;
    line().addReplyFilter(flip);
    EXPECT_EQ(pw::curve::writeStopMask(canal(), 1, 0x0001), "Чтение не адекватно записи");
    line().clearFaults();

    // Division {8, 5461} is accepted and read back field for field; {8, 0} is not kept by the
    // device, so its read-back mismatches.
    EXPECT_EQ(pw::curve::writeAndCheckDivision(canal(), 1, {8, 5461}), "");
    const auto back = pw::curve::readDivision(canal(), 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->buffers, 8);
    EXPECT_EQ(back->recordsAfter, 5461);
    // A division the device does not take reads back otherwise.
    EXPECT_EQ(pw::curve::writeAndCheckDivision(canal(), 1, {8, 0}), "Чтение не адекватно записи");
}

}  // namespace
