// The network canal's messages: the header byte by byte, the registration
// block, the checks an answer passes, the answer reader, the pipe paths.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/net_canal.h"
#include "net/net_wire.h"

namespace {

using namespace io5309::net;

// Encodes the header into a fresh kHeaderSize-byte vector so whole headers can be compared.
std::vector<uint8_t> bytesOf(const NetHeader &h) {
    std::vector<uint8_t> b(kHeaderSize);
    encodeHeader(h, b.data());
    return b;
}

TEST(NetWire, GoldenRequestHeader) {
    // 36 bytes: command 8 at byte 2, address 1 at byte 4, 9 at byte 14 and the reply length 10 at
    // byte 18, each little-endian, and zero after that.
    const std::vector<uint8_t> expected = {0x2A, 0xB4, 0x08, 0x00, 0x01, 0x00, 0,    0,    0,    0,    0, 0,
                                           0,    0,    0x09, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0, 0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0};
    EXPECT_EQ(bytesOf(commandHeader(1, 8, 10, 0, 0)), expected);
}

TEST(NetWire, FieldsRoundTripAndPointersTravelAsZero) {
    // Address 0x1FE decodes as 0xFE, because only its low byte is carried.
    NetHeader h = commandHeader(0x1FE, 35, 251, 5, 0xA1B2C3D4);
    h.parameterPointer = 0xDEADBEEF;
    h.replyPointer = 0x12345678;
    h.tail = 7;
    h.result = 1;
    const std::vector<uint8_t> b = bytesOf(h);
    // The pointers are set nonzero, yet the four bytes at offsets 6, 10 and 32 all encode as zero.
    for (size_t i : {6u, 10u, 32u}) EXPECT_EQ(b[i] | b[i + 1] | b[i + 2] | b[i + 3], 0) << "offset " << i;
    const NetHeader back = decodeHeader(b.data());
    EXPECT_EQ(back.address, 0xFE);  // the address byte names the device
    EXPECT_EQ(back.command, 35);
    EXPECT_EQ(back.replyLength, 251u);
    EXPECT_EQ(back.value, 0xA1B2C3D4u);
    EXPECT_EQ(back.flags, 5);
    EXPECT_EQ(back.result, 1u);
    // Byte 22 is the low byte of the little-endian value and byte 26 holds the flags.
    EXPECT_EQ(b[22], 0xD4);
    EXPECT_EQ(b[26], 5);
}

TEST(NetWire, Registration) {
    const std::vector<uint8_t> head = bytesOf(registrationHeader());
    EXPECT_EQ(head[0], 0x2B);
    EXPECT_EQ(head[1], 0xB4);
    EXPECT_EQ(head[2], 1);
    EXPECT_EQ(head[14], 85);
    EXPECT_EQ(head[18], 4);

    uint8_t block[kRegistrationLength];
    // The host name is cut to fit its 16-byte field at offset 24, the user name sits at offset 8
    // and the third text at offset 40.
    encodeRegistration("operator", "a-very-long-computer-name", "AAA", block);
    const uint8_t start[8] = {0, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block, start, 8), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(block + 8), "operator");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block + 24)), "a-very-long-com");  // 15 bytes + NUL
    EXPECT_STREQ(reinterpret_cast<const char *>(block + 40), "AAA");
    // Every byte from 56 to the end of the block stays zero.
    for (size_t i = 56; i < kRegistrationLength; ++i) EXPECT_EQ(block[i], 0) << i;
    EXPECT_FALSE(localUserName().empty());
    EXPECT_FALSE(localHostName().empty());
}

TEST(NetWire, AnAnswerRepeatsItsRequest) {
    const NetHeader request = commandHeader(1, 8, 10, 0, 0);
    struct Row {
        const char *what;
        void (*change)(NetHeader &);
        AnswerCheck expected;
    };
    // Result 0 is a plain failure and 1 a success; any other result, a changed magic, command or
    // address, or a reply length that differs either way counts as a mismatch, while the pointers
    // are not compared.
    const Row rows[] = {
        {"result 1", [](NetHeader &h) { h.result = 1; }, AnswerCheck::Success},
        {"result 0", [](NetHeader &h) { h.result = 0; }, AnswerCheck::Failed},
        {"result 2", [](NetHeader &h) { h.result = 2; }, AnswerCheck::Mismatch},
        {"magic", [](NetHeader &h) { h.magic = kMagicRegistration, h.result = 1; }, AnswerCheck::Mismatch},
        {"command", [](NetHeader &h) { h.command = 7, h.result = 1; }, AnswerCheck::Mismatch},
        {"address", [](NetHeader &h) { h.address = 2, h.result = 1; }, AnswerCheck::Mismatch},
        {"longer reply", [](NetHeader &h) { h.replyLength = 200, h.result = 1; }, AnswerCheck::Mismatch},
        {"shorter reply", [](NetHeader &h) { h.replyLength = 2, h.result = 1; }, AnswerCheck::Mismatch},
        {"pointers ignored", [](NetHeader &h) { h.replyPointer = 99, h.result = 1; }, AnswerCheck::Success},
    };
    for (const Row &row : rows) {
        // Each row starts from an unchanged copy of the request, so only its one change is tested.
        NetHeader answer = request;
        row.change(answer);
        EXPECT_EQ(checkAnswer(request, answer), row.expected) << row.what;
    }
}

// A ByteReader over a byte vector for the reader tests; left reports how many bytes readAnswer did
// not consume.
class MemoryReader : public ByteReader {
public:
    explicit MemoryReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool readExact(uint8_t *buffer, size_t count) override {
        // The read is all or nothing: if fewer than count bytes remain, it fails without moving
        // at_, and at_ never passes the size, so the subtraction cannot wrap.
        if (bytes_.size() - at_ < count) return false;
        std::memcpy(buffer, bytes_.data() + at_, count);
        at_ += count;
        return true;
    }
    size_t left() const { return bytes_.size() - at_; }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

TEST(NetWire, AnswerReaderReadsOnlyWhatTheRequestAsked) {
    const NetHeader request = commandHeader(1, 8, 10, 0, 0);
    NetHeader answer = request;
    answer.result = 1;
    std::vector<uint8_t> good = bytesOf(answer);
    for (int i = 0; i < 10; ++i) good.push_back(static_cast<uint8_t>(0xA0 + i));
    // The extra byte must stay unread, which shows that the reader takes only the 10 bytes asked
    // for.
    good.push_back(0xEE);  // one byte beyond the reply

    uint8_t reply[10 + 4] = {};
    // Bytes 10 to 13 stay 0x55 if nothing is written past the reply.
    std::memset(reply + 10, 0x55, 4);
    MemoryReader source(good);
    EXPECT_EQ(readAnswer(source, request, reply), AnswerOutcome::Success);
    EXPECT_EQ(reply[0], 0xA0);
    EXPECT_EQ(reply[9], 0xA9);
    EXPECT_EQ(reply[10], 0x55);
    EXPECT_EQ(source.left(), 1u);

    answer.replyLength = 200;  // announces more than asked: nothing of it is read
    std::vector<uint8_t> longer = bytesOf(answer);
    longer.resize(longer.size() + 200, 0xCC);
    MemoryReader liar(longer);
    // The reader stops after the header, so all 200 announced bytes are still unread.
    EXPECT_EQ(readAnswer(liar, request, reply), AnswerOutcome::Broken);
    EXPECT_EQ(liar.left(), 200u);

    answer.replyLength = 10;
    answer.result = 0;
    MemoryReader failed(bytesOf(answer));
    // With result 0 the answer is only a header, and the outcome is Failed.
    EXPECT_EQ(readAnswer(failed, request, reply), AnswerOutcome::Failed);

    answer.result = 1;
    std::vector<uint8_t> cut = bytesOf(answer);
    // Nine of the ten reply bytes are present, so the answer is Broken.
    cut.resize(cut.size() + 9);
    MemoryReader shortReply(cut);
    EXPECT_EQ(readAnswer(shortReply, request, reply), AnswerOutcome::Broken);
    // 35 bytes is one byte short of a header.
    MemoryReader shortHeader(std::vector<uint8_t>(35));
    EXPECT_EQ(readAnswer(shortHeader, request, reply), AnswerOutcome::Broken);
}

TEST(NetWire, PipePaths) {
    struct Row {
        const char *path;
        bool ok;
        const char *host;
        const char *pipe;
    };
    // The word "pipe" is matched without regard to case, "." is accepted as a host, and paths with
    // an empty host or pipe, a word other than pipe, an extra segment, forward slashes, an empty
    // string or null are refused.
    const Row rows[] = {
        {"\\\\server\\pipe\\Phasewarden", true, "server", "Phasewarden"},
        {"\\\\10.0.0.7\\PIPE\\NETCLIENT", true, "10.0.0.7", "NETCLIENT"},
        {"\\\\.\\pipe\\Phasewarden", true, ".", "Phasewarden"},
        {"\\\\server\\pipe\\", false, "", ""},
        {"\\\\\\pipe\\Phasewarden", false, "", ""},
        {"\\\\server\\share\\Phasewarden", false, "", ""},
        {"\\\\server\\pipe\\a\\b", false, "", ""},
        {"//server/pipe/Phasewarden", false, "", ""},
        {"", false, "", ""},
        {nullptr, false, "", ""},
    };
    for (const Row &row : rows) {
        io5309::PipePath p;
        // A null path is printed as "null" so that a null pointer is never streamed.
        EXPECT_EQ(io5309::parsePipePath(row.path, &p), row.ok) << (row.path ? row.path : "null");
        if (!row.ok) continue;
        EXPECT_EQ(p.host, row.host);
        EXPECT_EQ(p.pipe, row.pipe);
    }
    // The name is cut: 11 characters of the host are kept after the two backslashes, 13 characters
    // in all.
    EXPECT_EQ(io5309::networkPortName({"a-rather-long-host", "x"}), "\\\\a-rather-lo");
}

}  // namespace
