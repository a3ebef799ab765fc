// Tariff programs on the simulated "-17" (drop password 0): the check
// before a write, the write's frames and pauses, the round trip, the
// single-tariff program, failures part-way, and the small table calls.
#include <cstring>

#include "transducer_fixture.h"

namespace {

using devsim::TransducerJournal;
using pwtest::SleepRecorder;
using pwtest::TransducerLine;

using Bytes = std::vector<uint8_t>;

// A program in written order, with the storage its TariffProgram points into.
struct Program {
    // The four tables in the order they are written, with power period 30 unless it is set.
    std::vector<Bytes> days, seasons, schemes, zones;
    uint8_t powerPeriod = 30;

    // Each table's records are concatenated here, and record points into these buffers. The
    // Program must therefore stay in place, and its tables must not change, between build() and
    // the use of its result.
    std::array<Bytes, 4> packed;
    TariffProgram record{};

    // Rebuilds record from scratch on every call. Tables 0 to 3 are days, seasons, schemes and
    // zones, with record sizes 4, 3, 3, 6 and journal codes 2, 3, 6, 7. An empty table gets null
    // Records and a WriteCount of 0.
    TariffProgram *build() {
        const std::vector<Bytes> *tables[4] = {&days, &seasons, &schemes, &zones};
        const uint8_t sizes[4] = {4, 3, 3, 6};
        const uint8_t journals[4] = {2, 3, 6, 7};
        record = TariffProgram{};
        record.PowerPeriod = powerPeriod;
        for (int t = 0; t < 4; ++t) {
            packed[t].clear();
            for (const Bytes &r : *tables[t]) packed[t].insert(packed[t].end(), r.begin(), r.end());
            TariffTable &table = record.Tables[t];
            table.Records = packed[t].empty() ? nullptr : packed[t].data();
            table.RecordSize = sizes[t];
            table.WriteCount = static_cast<uint16_t>(tables[t]->size());
            table.JournalCode = journals[t];
        }
        return &record;
    }
};

// Day tariff 1 from 7:00 to 21:00 limited to 12.5 kW, night tariff 3;
// weekends at tariff 3; a summer scheme.
Program sampleProgram() {
    Program p;
    // Zone records begin with hour, minute and tariff and end at 6:59, 20:59, 23:59 and 23:59;
    // seasons are day, month and scheme index (30 April, 30 September, 31 December).
    p.zones = {{6, 59, 3, 0, 0, 0}, {20, 59, 1, 0x48, 0xE8, 0x01}, {23, 59, 3, 0, 0, 0}, {23, 59, 3, 0, 0, 0}};
    p.schemes = {{0, 3, 3}, {0, 0, 3}};
    p.seasons = {{30, 4, 0}, {30, 9, 1}, {31, 12, 0}};
    p.days = {{1, 1, 25, 2}, {2, 1, 25, 2}, {9, 5, 25, 2}};
    p.powerPeriod = 45;
    return p;
}

class TariffLine : public TransducerLine {};

// The sample's 12 records give 4 opening frames, 4 per table and 2 per record (16 + 24), then 3
// for each of journals 9 to 12, for 56 frames in all. The pauses are 100 ms per table, 200 ms
// after each record and 100 ms per extra journal, 20 in all.
TEST_F(TariffLine, WriteSendsTheProgramAndReadsItBack) {
    Program program = sampleProgram();
    line().clearJournal();
    SleepRecorder::clear();
    ASSERT_EQ(ipcWriteTariff(canal(), 1, program.build(), 0), 1);

    // The frames in order: access opening before each write command.
    using Frame = std::pair<uint8_t, Bytes>;  // command, first parameter bytes
    // Command 43 carries 3 as the largest tariff used by the zones, then 45 as the power period;
    // each write command is preceded by an access opening.
    std::vector<Frame> expected = {{1, {0xA5}},
                                   {43, {8, 0, 0, 0, 0, 3}},  // largest tariff
                                   {1, {0xA5}},
                                   {43, {4, 0, 0, 0, 45, 0}}};
    std::vector<uint32_t> pauses;
    const std::vector<Bytes> *tables[4] = {&program.days, &program.seasons, &program.schemes, &program.zones};
    const uint8_t journals[4] = {2, 3, 6, 7};
    for (int t = 0; t < 4; ++t) {
        expected.push_back({1, {0xA5}});
        expected.push_back({29, {journals[t], 0, 0, 0, 0}});
        expected.push_back({30, {journals[t]}});  // nothing left?
        pauses.push_back(100);
        expected.push_back({30, {journals[t]}});  // the record size
        for (const Bytes &r : *tables[t]) {
            Bytes params = {journals[t], 1};
            params.insert(params.end(), r.begin(), r.end());
            expected.push_back({1, {0xA5}});
            expected.push_back({42, params});
            pauses.push_back(200);
        }
    }
    for (uint8_t journal : {9, 10, 11, 12}) {
        expected.push_back({1, {0xA5}});
        expected.push_back({29, {journal, 0, 0, 0, 0}});
        expected.push_back({30, {journal}});
        pauses.push_back(100);
    }
    const auto frames = framesSent();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(frames[i].command, expected[i].first);
        const Bytes &bytes = expected[i].second;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), frames[i].params.begin()));
        // Any parameter bytes beyond the listed ones must be zero.
        EXPECT_TRUE(std::all_of(frames[i].params.begin() + bytes.size(), frames[i].params.end(),
                                [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(SleepRecorder::pauses(), pauses);

    // Read back: the same program, each table newest first.
    TariffProgram read{};
    // Starts at 99 so the check shows the read really writes 0 on success.
    uint32_t failed = 99;
    SleepRecorder::clear();
    ASSERT_EQ(ipcReadTariff(canal(), 1, &read, &failed), 1);
    EXPECT_EQ(failed, 0u);
    // One 300 ms pause comes before each table read; the fault test below hooks these pauses.
    EXPECT_EQ(SleepRecorder::pauses(), (std::vector<uint32_t>{300, 300, 300, 300}));
    EXPECT_EQ(+read.PowerPeriod, 45);
    EXPECT_EQ(ipcGetTaxCount(canal(), 1), 3);
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(testing::Message() << "table " << t);
        const TariffTable &table = read.Tables[t];
        const TariffTable &written = program.record.Tables[t];
        EXPECT_EQ(+table.JournalCode, +written.JournalCode);
        EXPECT_EQ(+table.RecordSize, +written.RecordSize);
        ASSERT_EQ(+table.ReadCount, +written.WriteCount);
        EXPECT_EQ(+table.WriteCount, +written.WriteCount);
        // The top bit of Capacity is masked off before it is compared with the device journal's
        // capacity.
        EXPECT_EQ(+table.Capacity & 0x7FFF, device(1).journal(uint8_t(+table.JournalCode)).capacity());
        for (uint16_t i = 0; i < table.ReadCount; ++i) {
            const uint8_t *got = table.Records + i * table.RecordSize;
            // The read comes back newest first, so read record i matches written record count-1-i;
            // with 3 day records, read record 0 is written record 2.
            const uint8_t *put = written.Records + (written.WriteCount - 1 - i) * written.RecordSize;
            EXPECT_EQ(std::memcmp(got, put, +table.RecordSize), 0) << "record " << i;
        }
    }
    ipcFreeTariff(&read);
    for (const TariffTable &table : read.Tables) EXPECT_EQ(table.Records, nullptr);
}

// A refused program must give errBadParameter and send no frame at all. Accepted cases run the
// full write, so each one also replaces the device's program.
TEST_F(TariffLine, ProgramsThatBreakARuleAreRefusedWithoutAnExchange) {
    struct Case {
        const char *what;
        void (*change)(Program &);
        bool accepted;
    };
    const Case cases[] = {
        {"no zone", [](Program &p) { p.zones.clear(); }, false},
        {"last zone not 23:59", [](Program &p) { p.zones.back() = {23, 58, 3, 0, 0, 0}; }, false},
        {"zone earlier than the one before", [](Program &p) { p.zones[1] = {6, 30, 1, 0, 0, 0}; }, false},
        {"minute 60", [](Program &p) { p.zones[0][1] = 60; }, false},
        {"tariff 0", [](Program &p) { p.zones[0][2] = 0; }, false},
        {"tariff 13", [](Program &p) { p.zones[0][2] = 13; }, false},
        {"scheme byte = zone count", [](Program &p) { p.schemes[1][2] = 4; }, false},
        {"no scheme", [](Program &p) { p.schemes.clear(); }, false},
        {"season before the last",
         [](Program &p) {
             p.seasons[1] = {15, 4, 1};
         },
         false},
        {"season scheme out of range", [](Program &p) { p.seasons[0][2] = 2; }, false},
        {"last season not 31 December",
         [](Program &p) {
             p.seasons.back() = {30, 12, 0};
         },
         false},
        {"no season", [](Program &p) { p.seasons.clear(); }, false},
        {"equal zone ends",
         [](Program &p) {
             // Duplicating zone 1 gives 5 zones, so scheme bytes of 4 stay below the zone count;
             // the seasons shrink to the single mandatory 31 December entry.
             p.zones.insert(p.zones.begin() + 1, p.zones[1]);
             p.schemes = {{0, 4, 4}};
             p.seasons = {{31, 12, 0}};
         },
         true},
        {"a new day after 23:59",
         [](Program &p) {
             // The zone after 23:59 starts again at 0:30, and a closing 23:59 zone is appended so
             // the last zone still ends the day.
             p.zones[3] = {0, 30, 2, 0, 0, 0};
             p.zones.push_back({23, 59, 3, 0, 0, 0});
         },
         true},
        {"scheme byte = zone count - 1", [](Program &p) { p.schemes[1][2] = 3; }, true},
        {"equal seasons", [](Program &p) { p.seasons.insert(p.seasons.begin(), p.seasons[0]); }, true},
        {"no exceptional day", [](Program &p) { p.days.clear(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Program program = sampleProgram();
        c.change(program);
        line().clearJournal();
        errClear();
        EXPECT_EQ(ipcWriteTariff(canal(), 1, program.build(), 0), c.accepted ? 1 : 0);
        if (c.accepted) continue;
        EXPECT_EQ(errGetLastError(), uint32_t(errBadParameter));
        EXPECT_TRUE(framesSent().empty());
    }
    // The last accepted program had no exceptional days: a cleared journal.
    EXPECT_EQ(device(1).journal(JOURNAL_DAY_EXCEPTIONS).size(), 0u);
}

// The device keeps one scheme record when that journal is cleared, so both the full write and the
// single-tariff program fail, and failed names the schemes journal.
TEST_F(TariffLine, ALeftoverRecordFailsTheWrite) {
    device(1).leaveOnClear(JOURNAL_SCHEMES, 1);
    Program program = sampleProgram();
    EXPECT_EQ(ipcWriteTariff(canal(), 1, program.build(), 0), 0);
    uint32_t failed = 0;
    EXPECT_EQ(ipcSetOneTariff(canal(), 1, &failed, 0), 0);
    EXPECT_EQ(failed, uint32_t(JOURNAL_SCHEMES));
    // A wrong clear password stops the write at the first table.
    device(1).leaveOnClear(JOURNAL_SCHEMES, 0);
    line().clearJournal();
    // With clear password 777 instead of 0, the write stops before any journal is written.
    EXPECT_EQ(ipcWriteTariff(canal(), 1, program.build(), 777), 0);
    const auto commands = commandsSent();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), IO5309_CMD_WRITE_JOURNAL), 0);
}

TEST_F(TariffLine, SingleTariffProgram) {
    uint32_t failed = 0;
    line().clearJournal();
    ASSERT_EQ(ipcSetOneTariff(canal(), 1, &failed, 0), 1);
    EXPECT_EQ(failed, 0u);
    std::vector<uint8_t> order;
    for (const auto &frame : framesSent())
        if (frame.command == IO5309_CMD_CLEAR_JOURNAL || frame.command == IO5309_CMD_WRITE_JOURNAL)
            order.push_back(frame.params[0]);
    // All four journals are cleared, zones first, before any is written in the same order.
    // Journals 9 to 12 are then cleared.
    EXPECT_EQ(order, (std::vector<uint8_t>{7, 6, 3, 2, 7, 6, 3, 2, 9, 10, 11, 12}));
    TariffProgram read{};
    ASSERT_EQ(ipcReadTariff(canal(), 1, &read, &failed), 1);
    const Bytes zone(read.Tables[TARIFF_TABLE_ZONES].Records, read.Tables[TARIFF_TABLE_ZONES].Records + 6);
    EXPECT_EQ(zone, (Bytes{23, 59, 1, 0, 0, 0}));
    const Bytes season(read.Tables[TARIFF_TABLE_SEASONS].Records, read.Tables[TARIFF_TABLE_SEASONS].Records + 3);
    EXPECT_EQ(season, (Bytes{31, 12, 0}));
    for (const TariffTable &table : read.Tables) EXPECT_EQ(+table.ReadCount, 1);
    // The single-tariff program leaves the power period at 30, the demo device's own value.
    EXPECT_EQ(+read.PowerPeriod, 30);  // the demo device's, unchanged
    EXPECT_EQ(ipcGetTaxCount(canal(), 1), 1);
    ipcFreeTariff(&read);
}

// The pause before table k of a read makes the line fall silent.
devsim::Line *gLine = nullptr;
int gTableReadsBeforeFault = 0;

// Counts 300 ms pauses only, and injects silence when the counter is 0 before its decrement. With
// k = 2, the first two pauses bring it to 0 and the third pause fails table 2. The counter then
// goes negative, so silence is injected only once.
void faultBeforeTable(uint32_t ms) {
    if (ms == 300 && gTableReadsBeforeFault-- == 0) gLine->injectFault({devsim::Fault::Silence});
}

// failed gets the journal code of the table that failed. Only the tables read before it keep their
// records; later ones stay null.
TEST_F(TariffLine, AReadThatFailsNamesItsTableAndKeepsTheOnesBefore) {
    gLine = &line();
    const uint32_t journals[4] = {2, 3, 6, 7};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "table " << k);
        line().clearFaults();
        gTableReadsBeforeFault = k;
        xSetSleepHook(&faultBeforeTable);
        TariffProgram read{};
        uint32_t failed = 0;
        EXPECT_EQ(ipcReadTariff(canal(), 1, &read, &failed), 0);
        xSetSleepHook(nullptr);
        EXPECT_EQ(failed, journals[k]);
        for (int t = 0; t < 4; ++t) EXPECT_EQ(read.Tables[t].Records != nullptr, t < k) << t;
        ipcFreeTariff(&read);
    }
    // Without an answer to the configuration read, nothing is named.
    line().injectFault({devsim::Fault::Silence});
    TariffProgram read{};
    uint32_t failed = 5;
    EXPECT_EQ(ipcReadTariff(canal(), 1, &read, &failed), 0);
    // A failure before any table is read leaves failed at 0, and the tariff count query reports
    // -1.
    EXPECT_EQ(failed, 0u);
    line().injectFault({devsim::Fault::Silence});
    EXPECT_EQ(ipcGetTaxCount(canal(), 1), -1);
}

TEST_F(TariffLine, DayExceptionsAndPerTariffValues) {
    ASSERT_EQ(ipcMTClear(canal(), 1, JOURNAL_DAY_EXCEPTIONS), 1);
    const TariffDayException days[] = {{1, 1, 26, 2}, {8, 3, 26, 2}};
    line().clearJournal();
    // Zero exceptions with a null array succeeds without sending a frame.
    EXPECT_EQ(ipcMTSetDayException(canal(), 1, 0, nullptr), 1);
    EXPECT_TRUE(framesSent().empty());
    SleepRecorder::clear();
    ASSERT_EQ(ipcMTSetDayException(canal(), 1, 2, days), 1);
    EXPECT_TRUE(SleepRecorder::pauses().empty());
    uint8_t out[8];
    ASSERT_EQ(ipcMTGetDayException(canal(), 1, 0, 2, out, sizeof out), 1);
    // Read back newest first: the second record written comes out ahead of the first.
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{8, 3, 26, 2, 1, 1, 26, 2}));

    uint16_t values[12];
    // Values 1000 + i*257 run from 1000 to 3827, so each of the twelve is distinct and uses both
    // bytes.
    for (int i = 0; i < 12; ++i) values[i] = uint16_t(1000 + i * 257);
    ASSERT_EQ(ipcSetTaxZone(canal(), 1, values), 1);
    uint16_t read[12] = {};
    ASSERT_EQ(ipcGetTaxZone(canal(), 1, read), 1);
    EXPECT_TRUE(std::equal(values, values + 12, read));
}

}  // namespace
