/*
 * Drives a RunningLine through every Fault kind and through ReplyFilters, and checks the exact
 * bytes the client reads back. Most tests first capture a clean reply to the same request and then
 * compare the spoiled one with it. LongReplyDevice's 37-byte reply gives a header, a full chunk
 * and a final chunk for the faults to hit. An injected fault carries a count of replies to spoil
 * and can also carry a delay and a skip. The sequence tests show what uses these up: replies for
 * reply faults, but every request for Silence. A reply filter acts on the n-th reply to one
 * command, or on each reply when record is 0, and clearFaults removes both faults and filters.
 */
#include <algorithm>
#include <chrono>
#include <functional>

#include "io5309_protocol.h"
#include "running_line.h"

using namespace devsim;
using namespace devsim_test;

namespace {

constexpr uint8_t kLongAddress = 0x10;
constexpr uint8_t kLongCommand = 0x70;

// Answers with 25 data bytes: header, one full chunk and a final chunk,
// so every fault has a piece to spoil.
class LongReplyDevice : public Device {
public:
    // Data byte i carries i + 1, which the byte-changing filter test uses to predict values.
    LongReplyDevice() : Device(kLongAddress, 9600) {
        on(kLongCommand, [](const Request &) {
            Reply reply{0x0102, {}};
            for (uint8_t i = 1; i <= 25; ++i) reply.data.push_back(i);
            return reply;
        });
    }
};

// Positions past the end of the shorter input count as differing, so a dropped or added byte shows
// up.
std::vector<size_t> differingPositions(const Bytes &a, const Bytes &b) {
    std::vector<size_t> positions;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) positions.push_back(i);
    return positions;
}

bool hasSyncPair(const Bytes &bytes) {
    for (size_t i = 1; i < bytes.size(); ++i)
        if (bytes[i - 1] == IO5309_SYNC1 && bytes[i] == IO5309_SYNC2) return true;
    return false;
}

struct Exchange {
    Bytes request;
    Bytes normal;  // the reply without faults
    Bytes got;
    // Measured from sending the spoiled request until reading stops.
    std::chrono::milliseconds took;
};

struct FaultCase {
    const char *name;
    FaultSpec fault;
    std::function<void(const Exchange &)> check;
};

using Positions = std::vector<size_t>;

// Reply layout: sync 0-1, header 2-17 (L at 2, checksum 16-17),
// full chunk 18-33, final chunk 34-36.
const FaultCase kCases[] = {
    {"Silence", {Fault::Silence}, [](const Exchange &e) { EXPECT_TRUE(e.got.empty()); }},
    {"LateReply",
     {Fault::LateReply, 1, 150},
     [](const Exchange &e) {
         // LateReply leaves the bytes alone and only holds them back for its 150 ms.
         EXPECT_EQ(e.got, e.normal);
         EXPECT_GE(e.took, std::chrono::milliseconds(150));
     }},
    {"ShortHeader",
     {Fault::ShortHeader},
     [](const Exchange &e) {
         // Offset 18 is where the header ends, so whatever arrives must stop before it and be a
         // prefix of the clean reply.
         EXPECT_LT(e.got.size(), 18u);
         EXPECT_EQ(e.got, Bytes(e.normal.begin(), e.normal.begin() + static_cast<long>(e.got.size())));
     }},
    {"ShortChunk",
     {Fault::ShortChunk},
     [](const Exchange &e) {
         // The cut falls inside the full chunk, at offsets 18-33.
         EXPECT_GT(e.got.size(), 18u);
         EXPECT_LT(e.got.size(), 34u);
         EXPECT_EQ(e.got, Bytes(e.normal.begin(), e.normal.begin() + static_cast<long>(e.got.size())));
     }},
    {"BadHeaderCrc",
     {Fault::BadHeaderCrc},
     [](const Exchange &e) { EXPECT_EQ(differingPositions(e.got, e.normal), Positions{17}); }},
    {"BadFullChunkCrc",
     {Fault::BadFullChunkCrc},
     [](const Exchange &e) { EXPECT_EQ(differingPositions(e.got, e.normal), Positions{33}); }},
    {"BadFinalChunkCrc",
     {Fault::BadFinalChunkCrc},
     [](const Exchange &e) { EXPECT_EQ(differingPositions(e.got, e.normal), Positions{36}); }},
    {"WrongLengthByte",
     {Fault::WrongLengthByte},
     [](const Exchange &e) {
         // The length byte grows by one but the header checksum is recomputed, so only offsets 2
         // and 16-17 are left free to change.
         ASSERT_EQ(e.got.size(), e.normal.size());
         EXPECT_EQ(e.got[2], e.normal[2] + 1);
         EXPECT_TRUE(headerCrcOk(e.got)) << "the header itself stays valid";
         EXPECT_EQ(Bytes(e.got.begin() + 3, e.got.begin() + 16), Bytes(e.normal.begin() + 3, e.normal.begin() + 16));
         EXPECT_EQ(Bytes(e.got.begin() + 18, e.got.end()), Bytes(e.normal.begin() + 18, e.normal.end()));
     }},
    {"GarbageBeforeSync",
     {Fault::GarbageBeforeSync},
     [](const Exchange &e) {
         // The amount of garbage is not fixed, so the clean reply is matched at the tail, and the
         // prefix must hold no sync pair a reader could start on.
         ASSERT_GT(e.got.size(), e.normal.size());
         const auto garbageEnd = e.got.end() - static_cast<long>(e.normal.size());
         EXPECT_EQ(Bytes(garbageEnd, e.got.end()), e.normal);
         EXPECT_FALSE(hasSyncPair(Bytes(e.got.begin(), garbageEnd)));
     }},
    {"LoneSync2",
     {Fault::LoneSync2},
     [](const Exchange &e) {
         // A lone second sync byte goes in front of an otherwise untouched reply.
         Bytes expected{0x64};
         expected.insert(expected.end(), e.normal.begin(), e.normal.end());
         EXPECT_EQ(e.got, expected);
     }},
    {"EndlessStream",
     {Fault::EndlessStream, 1, 200},
     [](const Exchange &e) {
         // About 192 bytes at 9600 baud, none of them a sync byte.
         EXPECT_GT(e.got.size(), 100u);
         // At 9600 baud and 10 bits a byte, the line sends 960 bytes a second, so the 200 ms delay
         // gives 0.2 × 960 = 192; the bounds leave room for timing.
         EXPECT_LT(e.got.size(), 300u);
         EXPECT_EQ(std::count(e.got.begin(), e.got.end(), IO5309_SYNC1), 0);
         EXPECT_EQ(std::count(e.got.begin(), e.got.end(), IO5309_SYNC2), 0);
         EXPECT_GE(e.took, std::chrono::milliseconds(150));
     }},
    {"Echo",
     {Fault::Echo},
     [](const Exchange &e) {
         // The line sends the request back before the real reply.
         Bytes expected = e.request;
         expected.insert(expected.end(), e.normal.begin(), e.normal.end());
         EXPECT_EQ(e.got, expected);
     }},
    {"TwoDevices",
     {Fault::TwoDevices},
     [](const Exchange &e) {
         // The overlap keeps the length and the leading sync pair but breaks the header checksum.
         ASSERT_EQ(e.got.size(), e.normal.size());
         EXPECT_EQ(e.got[0], 0x05);
         EXPECT_EQ(e.got[1], 0x64);
         EXPECT_FALSE(headerCrcOk(e.got));
     }},
};

class FaultKinds : public ::testing::TestWithParam<FaultCase> {};

}  // namespace

TEST_P(FaultKinds, SpoilTheNextReplyAsDescribed) {
    RunningLine l;
    l.line.addDevice(std::make_unique<LongReplyDevice>());
    const auto request = encodeRequest(kLongAddress, kLongCommand);

    Exchange e;
    e.request.assign(request.begin(), request.end());
    l.client->send(request);
    // This clean exchange supplies e.normal before any fault is injected.
    e.normal = l.client->read(37);
    ASSERT_EQ(e.normal.size(), 37u) << hex(e.normal);

    l.line.injectFault(GetParam().fault);
    const auto start = std::chrono::steady_clock::now();
    l.client->send(request);
    // The quiet wait grows by the fault's delayMs, so held-back or streamed bytes are not cut off.
    e.got = l.client->readUntilQuiet(100 + GetParam().fault.delayMs);
    e.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    SCOPED_TRACE(hex(e.got));
    GetParam().check(e);

    // A third exchange shows the fault is used up.
    l.client->send(request);
    EXPECT_EQ(l.client->read(37), e.normal) << "a fault of count 1 lasts one reply";
}

INSTANTIATE_TEST_SUITE_P(Line, FaultKinds, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LineFaults, CountSaysHowManyRepliesAreSpoiled) {
    RunningLine l;
    l.line.injectFault({Fault::BadHeaderCrc, 2});
    EXPECT_FALSE(headerCrcOk(l.ask(1, IO5309_CMD_GET_IDENTITY)));
    EXPECT_TRUE(l.ask(1, 99).empty());  // no reply: the fault waits
    // Faults belong to the line, not to one device, so device 2's reply takes the second count.
    EXPECT_FALSE(headerCrcOk(l.ask(2, IO5309_CMD_GET_IDENTITY)));
    EXPECT_TRUE(headerCrcOk(l.ask(1, IO5309_CMD_GET_IDENTITY)));
}

TEST(LineFaults, SilenceIsUsedUpEvenByARequestWithoutReply) {
    RunningLine l;
    l.line.injectFault({Fault::Silence, 1});
    // ACCESS draws no reply, yet it still uses up the silence.
    l.tell(1, IO5309_CMD_ACCESS, {IO5309_ACCESS_CODE});
    EXPECT_EQ(l.ask(1, IO5309_CMD_GET_IDENTITY).size(), 18u);
}

TEST(LineFaults, EchoComesBackEvenWithNobodyAtTheAddress) {
    RunningLine l;
    l.line.injectFault({Fault::Echo, 1});
    const auto request = encodeRequest(0x33, IO5309_CMD_GET_IDENTITY);
    // With no device at 0x33, the read holds only the echoed request.
    EXPECT_EQ(l.client->exchange(request), Bytes(request.begin(), request.end()));
}

TEST(LineFaults, TwoDevicesGarblesABroadcastReply) {
    RunningLine l;
    l.line.injectFault({Fault::TwoDevices, 1});
    const Bytes reply = l.ask(IO5309_BROADCAST, IO5309_CMD_GET_ADDRESS);
    ASSERT_EQ(reply.size(), 18u);
    EXPECT_FALSE(headerCrcOk(reply));
}

TEST(LineFaults, ALostRequestNeverReachesTheDevice) {
    RunningLine l;
    Device *device = l.line.device(1);
    ASSERT_TRUE(device);
    // The second request is lost: the access opening, so the address stays.
    l.line.injectFault({Fault::LostRequest, 1, 0, 1});
    // The fourth field skips one request, so this first one gets through.
    EXPECT_EQ(l.ask(1, IO5309_CMD_GET_IDENTITY).size(), 18u);
    l.tell(1, IO5309_CMD_ACCESS, {IO5309_ACCESS_CODE});
    l.tell(1, IO5309_CMD_SET_ADDRESS, {1, 0, 5, 0});
    // Without the lost opening, the write is refused.
    EXPECT_EQ(device->address(), 1);
    EXPECT_EQ(l.line.journalSize(), 3u) << "the line still heard it";
    EXPECT_EQ(l.ask(1, IO5309_CMD_GET_IDENTITY).size(), 18u);
}

TEST(LineFaults, FaultsInjectedTogetherActOnTheSameReply) {
    RunningLine l;
    l.line.injectFault({Fault::LoneSync2, 1});
    l.line.injectFault({Fault::BadHeaderCrc, 1});
    const Bytes reply = l.ask(1, IO5309_CMD_GET_IDENTITY);
    // 19 bytes: the lone 0x64, then an 18-byte reply whose header checksum is also spoiled.
    ASSERT_EQ(reply.size(), 19u) << hex(reply);
    EXPECT_EQ(reply[0], 0x64);
    EXPECT_FALSE(headerCrcOk(Bytes(reply.begin() + 1, reply.end())));
}

TEST(LineFaults, ClearFaultsRestoresNormalReplies) {
    RunningLine l;
    l.line.injectFault({Fault::Silence, 5});
    l.line.clearFaults();
    EXPECT_EQ(l.ask(1, IO5309_CMD_GET_IDENTITY).size(), 18u);
}

namespace {

// How a reply to one step came back: g good, b header checksum bad, n none.
char classify(const Bytes &reply) {
    if (reply.empty()) return 'n';
    return headerCrcOk(reply) ? 'g' : 'b';
}

// Steps: i asks the identity of 01, a asks the address of 01, ? sends 01 a
// command nobody answers, x asks the identity of an empty address.
std::string run(RunningLine &l, std::string_view steps) {
    // Step characters other than the four add nothing to the result.
    std::string got;
    for (char step : steps) {
        switch (step) {
            case 'i':
                got += classify(l.ask(1, IO5309_CMD_GET_IDENTITY));
                break;
            case 'a':
                got += classify(l.ask(1, IO5309_CMD_GET_ADDRESS));
                break;
            case '?':
                got += classify(l.ask(1, 99));
                break;
            case 'x':
                got += classify(l.ask(0x33, IO5309_CMD_GET_IDENTITY));
                break;
        }
    }
    return got;
}

struct SequenceCase {
    const char *name;
    FaultSpec fault;
    const char *steps;
    const char *expected;
};

// ThirdReplySilenced skips 2 replies and then silences one, giving ggng. SkipThenCount passes one
// reply, spoils two and then passes the rest, giving gbbgg. In UnansweredRequestsLeaveTheSkip, the
// first i uses up the skip, ? and x get no reply and leave the fault waiting, and the next i is
// spoiled.
const SequenceCase kSkipCases[] = {
    {"ThirdReplySilenced", {Fault::Silence, 1, 0, 2}, "iiii", "ggng"},
    {"SkipThenCount", {Fault::BadHeaderCrc, 2, 0, 1}, "iiiii", "gbbgg"},
    // A reply fault's skip is used up by replies only, like its count.
    {"UnansweredRequestsLeaveTheSkip", {Fault::BadHeaderCrc, 1, 0, 1}, "i?xii", "gnnbg"},
    // Silence is used up by requests without reply too, and so is its skip.
    {"SilenceSkipCountsEveryRequest", {Fault::Silence, 1, 0, 1}, "?ii", "nng"},
};

// ctest names carry the printed parameter: the name, never its bytes.
void PrintTo(const SequenceCase &c, std::ostream *os) { *os << c.name; }

class FaultSkip : public ::testing::TestWithParam<SequenceCase> {};

}  // namespace

TEST_P(FaultSkip, LetsTheFirstRepliesThrough) {
    RunningLine l;
    l.line.injectFault(GetParam().fault);
    EXPECT_EQ(run(l, GetParam().steps), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Line, FaultSkip, ::testing::ValuesIn(kSkipCases),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct FilterCase {
    const char *name;
    ReplyFilter filter;
    const char *steps;
    const char *expected;
};

// Leaves change, byte and value at their defaults, so only the fault acts.
ReplyFilter failing(uint8_t command, int record, Fault fault) {
    ReplyFilter f;
    f.command = command;
    f.record = record;
    f.fault = fault;
    return f;
}

// Only identity replies count in the first case: the steps at positions 1, 4 and 5 are replies
// 1-3, so the fifth step is silenced, while a and x leave the record alone. Record 0 silences
// every address reply and is never used up.
const FilterCase kFilterCases[] = {
    // Replies to other commands and requests nobody answers do not count.
    {"ThirdIdentityReplySilenced", failing(IO5309_CMD_GET_IDENTITY, 3, Fault::Silence), "iaxiiii", "ggngngg"},
    {"SecondAddressReplySpoiled", failing(IO5309_CMD_GET_ADDRESS, 2, Fault::BadHeaderCrc), "aiaa", "ggbg"},
    {"EveryReplyWithoutRecord", failing(IO5309_CMD_GET_ADDRESS, 0, Fault::Silence), "aiai", "ngng"},
};

void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

class ReplyFilterRecords : public ::testing::TestWithParam<FilterCase> {};

// Where data byte i of a reply (from its sync pair on) travels: ten in the
// header, then 14 per chunk between checksums.
size_t dataPosition(size_t i) { return i < 10 ? 6 + i : 18 + (i - 10) / 14 * 16 + (i - 10) % 14; }

// The two checksum positions of the piece (header or chunk) that holds a
// position, in a reply of the given size.
std::vector<size_t> checksumOfPiece(size_t at, size_t size) {
    // The header checksum sits at 16-17; past offset 18, pieces are 16 bytes long and the last is
    // cut at the reply's end. In the 37-byte reply, offset 34 gives a start of 34, an end of 37
    // and a checksum at 35-36.
    if (at < 18) return {16, 17};
    const size_t start = 18 + (at - 18) / 16 * 16;
    const size_t end = std::min(start + 16, size);
    return {end - 2, end - 1};
}

bool chunksCrcOk(const Bytes &reply) {
    // Checks each 16-byte piece from offset 18, the last possibly shorter, by comparing the
    // checksum of its first size − 2 bytes with its last two, high byte first.
    for (size_t at = 18; at < reply.size(); at += 16) {
        const size_t size = std::min<size_t>(16, reply.size() - at);
        if (frameCrc(std::span(reply).subspan(at, size - 2)) != (reply[at + size - 2] << 8 | reply[at + size - 1]))
            return false;
    }
    return true;
}

}  // namespace

TEST_P(ReplyFilterRecords, ActOnTheirCommandsRepliesOnly) {
    RunningLine l;
    l.line.addReplyFilter(GetParam().filter);
    EXPECT_EQ(run(l, GetParam().steps), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Line, ReplyFilterRecords, ::testing::ValuesIn(kFilterCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReplyFilters, ChangeOneDataByteWithTheChecksumsRight) {
    struct Case {
        const char *name;
        size_t byte;  // 2: in the header; 20: in the full chunk; 24: in the final chunk
        ByteChange change;
        uint8_t value;
        uint8_t expected;  // the device sends byte + 1
    };
    // Through dataPosition, data byte 2 sits at offset 8 in the header, byte 20 at 28 in the full
    // chunk and byte 24 at 34 in the final chunk; the header case expects 3 ^ 0x81 = 0x82.
    const Case cases[] = {
        {"header xor", 2, ByteChange::Xor, 0x81, 3 ^ 0x81},
        {"full chunk set", 20, ByteChange::Set, 0xEE, 0xEE},
        {"final chunk xor", 24, ByteChange::Xor, 0xFF, 25 ^ 0xFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunningLine l;
        l.line.addDevice(std::make_unique<LongReplyDevice>());
        const auto request = encodeRequest(kLongAddress, kLongCommand);
        ReplyFilter filter;
        filter.command = kLongCommand;
        // Record 2 changes only the second reply to kLongCommand; the third reply shows the filter
        // is gone.
        filter.record = 2;
        filter.change = c.change;
        filter.byte = c.byte;
        filter.value = c.value;
        l.line.addReplyFilter(filter);

        l.client->send(request);
        const Bytes first = l.client->read(37);
        l.client->send(request);
        const Bytes changed = l.client->read(37);
        l.client->send(request);
        EXPECT_EQ(l.client->read(37), first) << "the filter is used up and the device kept its data";

        ASSERT_EQ(changed.size(), 37u) << hex(changed);
        const size_t at = dataPosition(c.byte);
        EXPECT_EQ(first[at], c.byte + 1);
        EXPECT_EQ(changed[at], c.expected);
        // For the cases above this gives 16-17, 32-33 and 35-36.
        const std::vector<size_t> crc = checksumOfPiece(at, changed.size());
        for (size_t p : differingPositions(first, changed))
            EXPECT_TRUE(p == at || p == crc[0] || p == crc[1]) << "position " << p << " changed too";
        // The filter recomputes the checksums, so every piece still verifies.
        EXPECT_TRUE(headerCrcOk(changed));
        EXPECT_TRUE(chunksCrcOk(changed));
    }
}

TEST(ReplyFilters, ByteBeyondTheReplyChangesNothing) {
    RunningLine l;
    ReplyFilter filter;
    filter.command = IO5309_CMD_GET_ADDRESS;  // no data bytes, only the reply word
    filter.change = ByteChange::Set;
    filter.byte = 0;
    filter.value = 0x55;
    // Captured before the filter, so the comparison shows that an out-of-range byte 0 changes
    // nothing.
    const Bytes before = l.ask(1, IO5309_CMD_GET_ADDRESS);
    l.line.addReplyFilter(filter);
    EXPECT_EQ(l.ask(1, IO5309_CMD_GET_ADDRESS), before);
}

TEST(ReplyFilters, ClearFaultsRemovesThem) {
    RunningLine l;
    l.line.addReplyFilter(failing(IO5309_CMD_GET_IDENTITY, 0, Fault::Silence));
    l.line.injectFault({Fault::Silence, 1, 0, 1});
    // Without clearFaults, the record-0 filter would silence every identity reply, and the skipped
    // silence would hit the second one.
    l.line.clearFaults();
    EXPECT_EQ(run(l, "iii"), "ggg");
}
