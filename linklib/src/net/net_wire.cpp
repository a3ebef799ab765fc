// The network canal's messages, byte by byte.
#include "net/net_wire.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace io5309::net {
namespace {

// Little-endian, low byte first: put16(p, 0x1234) writes 0x34 then 0x12, and put32 writes the low
// half before the high half.
void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}
// Bytes 0x34, 0x12 give 0x1234; p[1] is promoted to int before the shift, so its bits are not
// lost.
uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t *p) { return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16); }

// Fills a field of kRegistrationNameMax + 1 = 16 bytes: at most 15 bytes of the name, then zeros,
// so the last byte is always NUL. A 20-byte name keeps its first 15 bytes.
void putName(uint8_t *field, const std::string &name) {
    std::memset(field, 0, kRegistrationNameMax + 1);
    std::memcpy(field, name.data(), std::min(name.size(), kRegistrationNameMax));
}

}  // namespace

void encodeHeader(const NetHeader &h, uint8_t out[kHeaderSize]) {
    // Zeroing first leaves bytes 6 to 13 and 32 to 35 at 0, since no field is put there.
    std::memset(out, 0, kHeaderSize);
    put16(out + 0, h.magic);
    put16(out + 2, h.command);
    put16(out + 4, h.address);
    // 6: parameter pointer, 10: reply pointer: never a pointer of ours
    put32(out + 14, h.parameterLength);
    put32(out + 18, h.replyLength);
    put32(out + 22, h.value);
    put16(out + 26, h.flags);
    put32(out + 28, h.result);
    // 32: 0
}

// Every field is read, the pointers and tail included, though checkAnswer looks at none of them.
NetHeader decodeHeader(const uint8_t in[kHeaderSize]) {
    NetHeader h;
    h.magic = get16(in + 0);
    h.command = get16(in + 2);
    h.address = get16(in + 4);
    h.parameterPointer = get32(in + 6);
    h.replyPointer = get32(in + 10);
    h.parameterLength = get32(in + 14);
    h.replyLength = get32(in + 18);
    h.value = get32(in + 22);
    h.flags = get16(in + 26);
    h.result = get32(in + 28);
    h.tail = get32(in + 32);
    return h;
}

NetHeader commandHeader(uint16_t address, uint8_t command, uint32_t replyLength, uint8_t flags, uint32_t value) {
    NetHeader h;
    h.magic = kMagicCommand;
    h.command = command;
    h.address = address & 0xFF;  // the address byte names the device
    // Fixed at 9 whatever the call; exchange always sends a 9-byte block to match.
    h.parameterLength = kParameterLength;
    h.replyLength = replyLength;
    h.value = value;
    h.flags = flags;
    return h;
}

NetHeader registrationHeader() {
    NetHeader h;
    h.magic = kMagicRegistration;
    // address and result keep their default 0 in the registration header.
    h.command = 1;
    h.parameterLength = kRegistrationLength;
    h.replyLength = kRegistrationReplyLength;
    return h;
}

void encodeRegistration(const std::string &user, const std::string &host, const std::string &client,
                        uint8_t out[kRegistrationLength]) {
    // Bytes 0 to 3 stay zero and 4 to 7 hold 3; the three 16-byte name fields sit at 8, 24 and 40,
    // and bytes 56 to 84 stay zero.
    std::memset(out, 0, kRegistrationLength);
    put32(out + 4, 3);
    putName(out + 8, user);
    putName(out + 24, host);
    putName(out + 40, client);
}

std::string localUserName() {
    // sysconf returns -1 when it gives no size; 16384 bytes is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // Any failure or missing entry gives an empty name, which the registration still sends as a
    // zero field.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return found->pw_name ? std::string(found->pw_name) : std::string();
}

std::string localHostName() {
    char name[256] = {};
    // One byte is held back, and name starts zeroed, so the result stays NUL-terminated even if
    // gethostname truncates without terminating it.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

AnswerCheck checkAnswer(const NetHeader &request, const NetHeader &answer) {
    if (answer.magic != request.magic || answer.command != request.command || answer.address != request.address ||
        answer.replyLength != request.replyLength)
        return AnswerCheck::Mismatch;
    if (answer.result == 1) return AnswerCheck::Success;
    if (answer.result == 0) return AnswerCheck::Failed;
    // A result of 2 or any other value than 0 and 1 counts as Mismatch, which readAnswer turns
    // into Broken.
    return AnswerCheck::Mismatch;
}

AnswerOutcome readAnswer(ByteReader &source, const NetHeader &request, uint8_t *reply) {
    uint8_t bytes[kHeaderSize];
    if (!source.readExact(bytes, sizeof bytes)) return AnswerOutcome::Broken;
    switch (checkAnswer(request, decodeHeader(bytes))) {
        case AnswerCheck::Mismatch:
            return AnswerOutcome::Broken;
        case AnswerCheck::Failed:
            return AnswerOutcome::Failed;
        case AnswerCheck::Success:
            break;
    }
    // After checkAnswer the answer's reply length equals the request's, so no reply bytes are read
    // when it is 0.
    if (request.replyLength == 0) return AnswerOutcome::Success;
    return source.readExact(reply, request.replyLength) ? AnswerOutcome::Success : AnswerOutcome::Broken;
}

}  // namespace io5309::net
