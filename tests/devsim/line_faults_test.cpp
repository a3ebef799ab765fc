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
    LongReplyDevice() : Device(kLongAddress, 9600)
    {
        on(kLongCommand, [](const Request &) {
            Reply reply{0x0102, {}};
            for (uint8_t i = 1; i <= 25; ++i)
                reply.data.push_back(i);
            return reply;
        });
    }
};

std::vector<size_t> differingPositions(const Bytes &a, const Bytes &b)
{
    std::vector<size_t> positions;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            positions.push_back(i);
    return positions;
}

bool hasSyncPair(const Bytes &bytes)
{
    for (size_t i = 1; i < bytes.size(); ++i)
        if (bytes[i - 1] == IO5309_SYNC1 && bytes[i] == IO5309_SYNC2)
            return true;
    return false;
}

struct Exchange {
    Bytes request;
    Bytes normal;  // the reply without faults
    Bytes got;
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
    {"LateReply", {Fault::LateReply, 1, 150},
     [](const Exchange &e) {
         EXPECT_EQ(e.got, e.normal);
         EXPECT_GE(e.took, std::chrono::milliseconds(150));
     }},
    {"ShortHeader", {Fault::ShortHeader},
     [](const Exchange &e) {
         EXPECT_LT(e.got.size(), 18u);
         EXPECT_EQ(e.got, Bytes(e.normal.begin(), e.normal.begin() + static_cast<long>(e.got.size())));
     }},
    {"ShortChunk", {Fault::ShortChunk},
     [](const Exchange &e) {
         EXPECT_GT(e.got.size(), 18u);
         EXPECT_LT(e.got.size(), 34u);
         EXPECT_EQ(e.got, Bytes(e.normal.begin(), e.normal.begin() + static_cast<long>(e.got.size())));
     }},
    {"BadHeaderCrc", {Fault::BadHeaderCrc},
     [](const Exchange &e) { EXPECT_EQ(differingPositions(e.got, e.normal), Positions{17}); }},
    {"BadFullChunkCrc", {Fault::BadFullChunkCrc},
     [](const Exchange &e) { EXPECT_EQ(differingPositions(e.got, e.normal), Positions{33}); }},
    {"BadFinalChunkCrc", {Fault::BadFinalChunkCrc},
     [](const Exchange &e) { EXPECT_EQ(differingPositions(e.got, e.normal), Positions{36}); }},
    {"WrongLengthByte", {Fault::WrongLengthByte},
     [](const Exchange &e) {
         ASSERT_EQ(e.got.size(), e.normal.size());
         EXPECT_EQ(e.got[2], e.normal[2] + 1);
         EXPECT_TRUE(headerCrcOk(e.got)) << "the header itself stays valid";
         EXPECT_EQ(Bytes(e.got.begin() + 3, e.got.begin() + 16), Bytes(e.normal.begin() + 3, e.normal.begin() + 16));
         EXPECT_EQ(Bytes(e.got.begin() + 18, e.got.end()), Bytes(e.normal.begin() + 18, e.normal.end()));
     }},
    {"GarbageBeforeSync", {Fault::GarbageBeforeSync},
     [](const Exchange &e) {
         ASSERT_GT(e.got.size(), e.normal.size());
         const auto garbageEnd = e.got.end() - static_cast<long>(e.normal.size());
         EXPECT_EQ(Bytes(garbageEnd, e.got.end()), e.normal);
         EXPECT_FALSE(hasSyncPair(Bytes(e.got.begin(), garbageEnd)));
     }},
    {"LoneSync2", {Fault::LoneSync2},
     [](const Exchange &e) {
         Bytes expected{0x64};
         expected.insert(expected.end(), e.normal.begin(), e.normal.end());
         EXPECT_EQ(e.got, expected);
     }},
    {"EndlessStream", {Fault::EndlessStream, 1, 200},
     [](const Exchange &e) {
         // About 192 bytes at 9600 baud, none of them a sync byte.
         EXPECT_GT(e.got.size(), 100u);
         EXPECT_LT(e.got.size(), 300u);
         EXPECT_EQ(std::count(e.got.begin(), e.got.end(), IO5309_SYNC1), 0);
         EXPECT_EQ(std::count(e.got.begin(), e.got.end(), IO5309_SYNC2), 0);
         EXPECT_GE(e.took, std::chrono::milliseconds(150));
     }},
    {"Echo", {Fault::Echo},
     [](const Exchange &e) {
         Bytes expected = e.request;
         expected.insert(expected.end(), e.normal.begin(), e.normal.end());
         EXPECT_EQ(e.got, expected);
     }},
    {"TwoDevices", {Fault::TwoDevices},
     [](const Exchange &e) {
         ASSERT_EQ(e.got.size(), e.normal.size());
         EXPECT_EQ(e.got[0], 0x05);
         EXPECT_EQ(e.got[1], 0x64);
         EXPECT_FALSE(headerCrcOk(e.got));
     }},
};

class FaultKinds : public ::testing::TestWithParam<FaultCase> {};

}  // namespace

TEST_P(FaultKinds, SpoilTheNextReplyAsDescribed)
{
    RunningLine l;
    l.line.addDevice(std::make_unique<LongReplyDevice>());
    const auto request = encodeRequest(kLongAddress, kLongCommand);

    Exchange e;
    e.request.assign(request.begin(), request.end());
    l.client->send(request);
    e.normal = l.client->read(37);
    ASSERT_EQ(e.normal.size(), 37u) << hex(e.normal);

    l.line.injectFault(GetParam().fault);
    const auto start = std::chrono::steady_clock::now();
    l.client->send(request);
    e.got = l.client->readUntilQuiet(100 + GetParam().fault.delayMs);
    e.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    SCOPED_TRACE(hex(e.got));
    GetParam().check(e);

    l.client->send(request);
    EXPECT_EQ(l.client->read(37), e.normal) << "a fault of count 1 lasts one reply";
}

INSTANTIATE_TEST_SUITE_P(Line, FaultKinds, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LineFaults, CountSaysHowManyRepliesAreSpoiled)
{
    RunningLine l;
    l.line.injectFault({Fault::BadHeaderCrc, 2});
    EXPECT_FALSE(headerCrcOk(l.ask(1, IO5309_CMD_GET_IDENTITY)));
    EXPECT_TRUE(l.ask(1, 99).empty());  // no reply: the fault waits
    EXPECT_FALSE(headerCrcOk(l.ask(2, IO5309_CMD_GET_IDENTITY)));
    EXPECT_TRUE(headerCrcOk(l.ask(1, IO5309_CMD_GET_IDENTITY)));
}

TEST(LineFaults, SilenceIsUsedUpEvenByARequestWithoutReply)
{
    RunningLine l;
    l.line.injectFault({Fault::Silence, 1});
    l.tell(1, IO5309_CMD_ACCESS, {IO5309_ACCESS_CODE});
    EXPECT_EQ(l.ask(1, IO5309_CMD_GET_IDENTITY).size(), 18u);
}

TEST(LineFaults, EchoComesBackEvenWithNobodyAtTheAddress)
{
    RunningLine l;
    l.line.injectFault({Fault::Echo, 1});
    const auto request = encodeRequest(0x33, IO5309_CMD_GET_IDENTITY);
    EXPECT_EQ(l.client->exchange(request), Bytes(request.begin(), request.end()));
}

TEST(LineFaults, TwoDevicesGarblesABroadcastReply)
{
    RunningLine l;
    l.line.injectFault({Fault::TwoDevices, 1});
    const Bytes reply = l.ask(IO5309_BROADCAST, IO5309_CMD_GET_ADDRESS);
    ASSERT_EQ(reply.size(), 18u);
    EXPECT_FALSE(headerCrcOk(reply));
}

TEST(LineFaults, FaultsInjectedTogetherActOnTheSameReply)
{
    RunningLine l;
    l.line.injectFault({Fault::LoneSync2, 1});
    l.line.injectFault({Fault::BadHeaderCrc, 1});
    const Bytes reply = l.ask(1, IO5309_CMD_GET_IDENTITY);
    ASSERT_EQ(reply.size(), 19u) << hex(reply);
    EXPECT_EQ(reply[0], 0x64);
    EXPECT_FALSE(headerCrcOk(Bytes(reply.begin() + 1, reply.end())));
}

TEST(LineFaults, ClearFaultsRestoresNormalReplies)
{
    RunningLine l;
    l.line.injectFault({Fault::Silence, 5});
    l.line.clearFaults();
    EXPECT_EQ(l.ask(1, IO5309_CMD_GET_IDENTITY).size(), 18u);
}
