// Whole-journal reads on the simulated "-17": the pieces asked for on the
// wire, the records assembled, the information handed out, and reads that
// fail part-way.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "transducer_fixture.h"

namespace {

using devsim::TransducerJournal;
using pwtest::TransducerLine;

constexpr uint8_t kTestJournal = JOURNAL_POWER_LIMIT;

// Record j (in the order appended) holds j in its first two bytes and a
// pattern after them, so a record out of place shows.
TransducerJournal::Record madeRecord(uint32_t j, uint8_t size) {
    TransducerJournal::Record record(size);
    for (uint8_t b = 0; b < size; ++b) record[b] = static_cast<uint8_t>(j * 7 + b * 13);
    if (size >= 2) {
        record[0] = static_cast<uint8_t>(j);
        record[1] = static_cast<uint8_t>(j >> 8);
    }
    return record;
}

TransducerJournal journalOf(uint8_t size, uint16_t capacity, uint32_t appended) {
    TransducerJournal journal(size, capacity, TransducerJournal::Freely);
    for (uint32_t j = 0; j < appended; ++j) journal.append(madeRecord(j, size), 8.0e8 + j);
    return journal;
}

struct Piece {
    uint16_t first, count;
    bool operator==(const Piece &) const = default;
};

class JournalRead : public TransducerLine {
protected:
    // The record reads (command 31) on the wire since the last clearJournal.
    std::vector<Piece> piecesAsked() {
        std::vector<Piece> pieces;
        for (const auto &frame : framesSent()) {
            if (frame.command != IO5309_CMD_READ_JOURNAL) continue;
            EXPECT_EQ(frame.params[0], kTestJournal);
            pieces.push_back(
                {uint16_t(frame.params[1] | frame.params[2] << 8), uint16_t(frame.params[3] | frame.params[4] << 8)});
        }
        return pieces;
    }
};

TEST_F(JournalRead, AsksForWholeRecordsInPiecesOfAtMost250Bytes) {
    struct Case {
        uint8_t size;
        uint16_t capacity;
        uint32_t appended;
        uint16_t countWord, wrapWord;  // as the device reports them
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {12, 100, 50, 50, 100, {{0, 20}, {20, 20}, {40, 10}}},
        {250, 10, 3, 3, 10, {{0, 1}, {1, 1}, {2, 1}}},
        {5, 100, 50, 50, 100, {{0, 50}}},  // exactly 250 bytes
        {4,
         300,
         305,
         5,
         0x8000 | 300,  // wrapped: all 300
         {{0, 62}, {62, 62}, {124, 62}, {186, 62}, {248, 52}}},
        {16, 64, 7, 7, 64, {{0, 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << int(c.size) << " appended " << c.appended);
        device(1).setJournal(kTestJournal, journalOf(c.size, c.capacity, c.appended));
        line().clearJournal();
        uint8_t *records = nullptr;
        JournalInfo info{};
        ASSERT_EQ(ipcMRead(canal(), 1, kTestJournal, &records, &info), 1);
        EXPECT_EQ(+info.Raw[0] | info.Raw[1] << 8, c.countWord);
        EXPECT_EQ(+info.Raw[2] | info.Raw[3] << 8, c.wrapWord);
        EXPECT_EQ(+info.ReadStatus, uint32_t(JOURNAL_READ_DONE));
        EXPECT_EQ(+info.TotalBytes, uint32_t(c.size) * c.capacity);
        EXPECT_EQ(piecesAsked(), c.pieces);
        // Newest first: record i is the one appended (appended - 1 - i)th.
        uint32_t total = 0;
        for (const Piece &p : c.pieces) total += p.count;
        ASSERT_NE(records, nullptr);
        for (uint32_t i = 0; i < total; ++i) {
            const auto expected = madeRecord(c.appended - 1 - i, c.size);
            ASSERT_EQ(std::memcmp(records + i * c.size, expected.data(), c.size), 0) << "record " << i;
        }
        ipcMFreeBuffer(records);
    }
}

TEST_F(JournalRead, EmptyAndOversizedJournalsReadNothing) {
    device(1).setJournal(kTestJournal, journalOf(10, 50, 0));
    uint8_t *records = reinterpret_cast<uint8_t *>(&records);  // must be overwritten
    JournalInfo info{};
    EXPECT_EQ(ipcMRead(canal(), 1, kTestJournal, &records, &info), 1);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(+info.ReadStatus, uint32_t(JOURNAL_READ_NOTHING));

    int calls = 0;
    static int *callsSeen;
    callsSeen = &calls;
    EXPECT_EQ(ipcMReadWork(
                  canal(), 1, kTestJournal, [](const uint8_t *, const JournalInfo *) { ++*callsSeen; }, &info),
              1);
    EXPECT_EQ(calls, 0);

    device(1).setJournal(kTestJournal, journalOf(251, 5, 3));
    line().clearJournal();
    EXPECT_EQ(ipcMRead(canal(), 1, kTestJournal, &records, &info), 0);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(+info.ReadStatus, uint32_t(JOURNAL_READ_NOTHING));
    EXPECT_TRUE(piecesAsked().empty());
}

TEST_F(JournalRead, ReadWorkHandsEveryRecordInOrderWithItsIndex) {
    device(1).setJournal(kTestJournal, journalOf(12, 100, 50));
    static std::vector<std::pair<uint32_t, uint16_t>> seen;  // (appended index, record index)
    seen.clear();
    JournalInfo info{};
    ASSERT_EQ(ipcMReadWork(
                  canal(), 1, kTestJournal,
                  [](const uint8_t *record, const JournalInfo *i) {
                      seen.emplace_back(record[0] | record[1] << 8, uint16_t(i->RecordIndex));
                  },
                  &info),
              1);
    ASSERT_EQ(seen.size(), 50u);
    for (uint16_t i = 0; i < 50; ++i) EXPECT_EQ(seen[i], std::make_pair(uint32_t(49 - i), i));
    EXPECT_EQ(+info.RecordIndex, 50);
    EXPECT_EQ(+info.JournalCode, kTestJournal);
}

// ipcMReadEx asks exactly what ipcMRead asks, reports the course after the
// information and each piece, and a 0 from its callback ends the read
// before the next request.
struct ProgressLog {
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // (read, total)
    size_t stopAtCall = SIZE_MAX;                      // the call that answers 0
    static int callback(void *context, uint32_t read, uint32_t total) {
        auto *log = static_cast<ProgressLog *>(context);
        log->calls.emplace_back(read, total);
        return log->calls.size() - 1 == log->stopAtCall ? 0 : 1;
    }
};

TEST_F(JournalRead, ReadExReportsEachPieceAndStopsBeforeTheNext) {
    device(1).setJournal(kTestJournal, journalOf(12, 100, 50));  // pieces of 20, 20, 10
    line().clearJournal();
    uint8_t *plain = nullptr;
    ASSERT_EQ(ipcMRead(canal(), 1, kTestJournal, &plain, nullptr), 1);
    const auto plainPieces = piecesAsked();

    line().clearJournal();
    ProgressLog log;
    uint8_t *records = nullptr;
    JournalInfo info{};
    ASSERT_EQ(ipcMReadEx(canal(), 1, kTestJournal, &records, &info, &ProgressLog::callback, &log), 1);
    EXPECT_EQ(piecesAsked(), plainPieces);
    using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(log.calls, (Calls{{0, 50}, {20, 50}, {40, 50}, {50, 50}}));
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(std::memcmp(records, plain, 50 * 12), 0);
    EXPECT_EQ(+info.ReadStatus, uint32_t(JOURNAL_READ_DONE));
    ipcMFreeBuffer(records);
    ipcMFreeBuffer(plain);

    // A stop at each call: nothing after it is asked; after the last piece
    // there is nothing left to save and the read stands.
    const std::vector<Piece> all = plainPieces;
    for (size_t stop = 0; stop < 4; ++stop) {
        SCOPED_TRACE(testing::Message() << "stop at call " << stop);
        line().clearJournal();
        ProgressLog stopping;
        stopping.stopAtCall = stop;
        records = reinterpret_cast<uint8_t *>(&records);
        info = JournalInfo{};
        const int result = ipcMReadEx(canal(), 1, kTestJournal, &records, &info, &ProgressLog::callback, &stopping);
        EXPECT_EQ(stopping.calls.size(), stop + 1);
        EXPECT_EQ(piecesAsked(), std::vector<Piece>(all.begin(), all.begin() + long(std::min<size_t>(stop, 3))));
        if (stop < 3) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(records, nullptr);
            EXPECT_EQ(+info.ReadStatus, uint32_t(JOURNAL_READ_STOPPED));
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_NE(records, nullptr);
            ipcMFreeBuffer(records);
        }
    }

    // An empty journal reads nothing and reports nothing.
    device(1).setJournal(kTestJournal, journalOf(10, 50, 0));
    ProgressLog none;
    EXPECT_EQ(ipcMReadEx(canal(), 1, kTestJournal, &records, &info, &ProgressLog::callback, &none), 1);
    EXPECT_TRUE(none.calls.empty());
    EXPECT_EQ(+info.ReadStatus, uint32_t(JOURNAL_READ_NOTHING));
}

// Fails the k-th exchange of a sequence: with an exchange pause every
// answered exchange ends in a pause, and the pause before exchange k makes
// the line fall silent.
devsim::Line *gLine = nullptr;
int gPausesBeforeFault = 0;

void faultAfterPauses(uint32_t) {
    if (--gPausesBeforeFault == 0) gLine->injectFault({devsim::Fault::Silence});
}

TEST_F(JournalRead, FailureAtEachExchangeOfARead) {
    device(1).setJournal(kTestJournal, journalOf(12, 100, 50));  // information + 3 pieces
    int32_t pause = 1;
    xSetDLLConfig(0, &pause);
    gLine = &line();
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(testing::Message() << "exchange " << k);
        line().clearFaults();
        gPausesBeforeFault = k - 1;
        if (k == 1) line().injectFault({devsim::Fault::Silence});
        xSetSleepHook(&faultAfterPauses);
        JournalInfo info{};
        info.ReadStatus = 99;
        EXPECT_EQ(ipcMReadWork(canal(), 1, kTestJournal, nullptr, &info), 0);
        xSetSleepHook(nullptr);
        EXPECT_EQ(+info.ReadStatus, uint32_t(k == 1 ? JOURNAL_READ_NOTHING : JOURNAL_READ_PIECE_FAILED));

        uint8_t *records = reinterpret_cast<uint8_t *>(&records);
        line().clearFaults();
        gPausesBeforeFault = k - 1;
        if (k == 1) line().injectFault({devsim::Fault::Silence});
        xSetSleepHook(&faultAfterPauses);
        EXPECT_EQ(ipcMRead(canal(), 1, kTestJournal, &records, nullptr), 0);
        xSetSleepHook(nullptr);
        EXPECT_EQ(records, nullptr);
    }
}

TEST_F(JournalRead, SingleRequestReadsCheckTheirCounts) {
    uint8_t out[512 * IO5309_CRASH_RECORD_SIZE];
    line().clearJournal();
    for (uint16_t count : {0, 513}) {
        errClear();
        EXPECT_EQ(ipcMGetCrash(canal(), 1, 0, count, out), 0);
        EXPECT_EQ(errGetLastError(), uint32_t(errBadParameter));
    }
    for (uint16_t count : {0, 201}) {
        errClear();
        EXPECT_EQ(ipcMGetAccessFlesh(canal(), 1, 0, count, out), 0);
        EXPECT_EQ(errGetLastError(), uint32_t(errBadParameter));
    }
    EXPECT_TRUE(framesSent().empty());

    // The demo device's four emergencies, newest first: the last one is an
    // output that switched ("-17" situation 12).
    ASSERT_EQ(ipcMGetCrash(canal(), 1, 0, 4, out), 1);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(out[3 * IO5309_CRASH_RECORD_SIZE], 1);
    // 16 records are 256 bytes: more than one reply carries.
    EXPECT_EQ(ipcMGetCrash(canal(), 1, 0, 16, out), 0);
    ASSERT_EQ(ipcMGetAccessFlesh(canal(), 1, 0, 2, out), 1);
    // ipcMGetFrames with the record size of the demo's time slices (17).
    ASSERT_EQ(ipcMGetFrames(canal(), 1, 0, 2, out, 34), 1);
}

TEST_F(JournalRead, DemoJournalsReadWhole) {
    const uint8_t journals[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
    for (uint8_t code : journals) {
        SCOPED_TRACE(int(code));
        uint8_t *records = nullptr;
        JournalInfo info{};
        ASSERT_EQ(ipcMRead(canal(), 2, code, &records, &info), 1);
        EXPECT_NE(records, nullptr);
        EXPECT_EQ(+info.ReadStatus, uint32_t(JOURNAL_READ_DONE));
        EXPECT_GE(+info.Time.Year, 2024);
        ipcMFreeBuffer(records);
    }
}

}  // namespace
