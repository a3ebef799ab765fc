// The messages of a network canal: the 36-byte header that a request and
// its answer both carry, the registration block of the alternative login,
// the checks an answer must pass before anything it announces is read, and
// the answer reader over any byte source. Plain byte work with no socket,
// shared by the library's client and the program's server, and fuzzed.
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace io5309::net {

constexpr size_t kHeaderSize = 36;
constexpr uint16_t kMagicCommand = 0xB42A;
constexpr uint16_t kMagicRegistration = 0xB42B;
constexpr uint32_t kParameterLength = 9;       // a command request's parameter block
constexpr uint32_t kMaxParameterLength = 255;  // more closes the connection
constexpr uint32_t kMaxReplyLength = 251;      // the most a device reply carries
constexpr uint32_t kRegistrationLength = 85;
constexpr uint32_t kRegistrationReplyLength = 4;
constexpr size_t kRegistrationNameMax = 15;  // bytes of a name, before its NUL
constexpr uint16_t kDefaultPort = 15309;

// The header's fields. Pointer fields travel as 0 from this side; what a
// peer puts there is ignored.
struct NetHeader {
    uint16_t magic = kMagicCommand;
    uint16_t command = 0;
    uint16_t address = 0;
    uint32_t parameterPointer = 0;  // offset 6
    uint32_t replyPointer = 0;      // offset 10
    uint32_t parameterLength = 0;   // offset 14
    uint32_t replyLength = 0;       // offset 18
    uint32_t value = 0;             // offset 22, the pre-command value
    uint16_t flags = 0;             // offset 26, pre-command flags (low byte)
    uint32_t result = 0;            // offset 28
    uint32_t tail = 0;              // offset 32
};

// Field by field, little-endian; the pointer fields and the tail are
// always written as 0.
void encodeHeader(const NetHeader &header, uint8_t out[kHeaderSize]);
NetHeader decodeHeader(const uint8_t in[kHeaderSize]);

// The header of a command request (magic, command, the address byte,
// parameter length 9, the reply length, the pre-command value and flags).
NetHeader commandHeader(uint16_t address, uint8_t command, uint32_t replyLength, uint8_t flags, uint32_t value);

// The registration of the alternative login: its header and its 85-byte
// block. Names are cut to 15 bytes and zero-padded.
NetHeader registrationHeader();
void encodeRegistration(const std::string &user, const std::string &host, const std::string &client,
                        uint8_t out[kRegistrationLength]);
// This process's user and computer names, as the registration sends them.
std::string localUserName();
std::string localHostName();

// What an answer's header says about the request it answers.
enum class AnswerCheck {
    Success,   // result 1: reply data follow when the reply length is not 0
    Failed,    // result 0: the command failed, nothing follows
    Mismatch,  // not an answer to this request: the connection cannot be trusted
};
// An answer must repeat the request's magic, command, address and reply
// length, and carry a result of 0 or 1.
AnswerCheck checkAnswer(const NetHeader &request, const NetHeader &answer);

// Where an answer's bytes come from: a TLS connection, or memory in tests
// and fuzzing. readExact: all of count bytes, or false.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual bool readExact(uint8_t *buffer, size_t count) = 0;
};

enum class AnswerOutcome {
    Success,  // result 1 and the reply data read
    Failed,   // result 0
    Broken,   // short read or a header that does not answer the request
};
// Reads the answer to `request`: its header, then, on success, exactly the
// request's reply length into reply (which holds that many bytes). Nothing
// the answer announces beyond the request is ever read.
AnswerOutcome readAnswer(ByteReader &source, const NetHeader &request, uint8_t *reply);

}  // namespace io5309::net
