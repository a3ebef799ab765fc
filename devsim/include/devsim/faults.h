// Faults a simulated line injects into the replies it sends, and reply
// filters, which act on the replies to one command only: spoil the k-th of
// them, or change one data byte so that what a test reads back differs from
// what it wrote. Tests set them on a Line; a line profile (and so pwsim)
// names them in "fault" and "reply" lines (profile.h).
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace devsim {

// Faults the line can inject into the next replies it sends.
enum class Fault {
    Silence,            // no reply at all
    LateReply,          // reply after delayMs
    ShortHeader,        // only part of the header, then nothing
    ShortChunk,         // header and part of a chunk, then nothing
    BadHeaderCrc,       // header checksum wrong
    BadFullChunkCrc,    // checksum of the first full chunk wrong
    BadFinalChunkCrc,   // checksum of the final chunk wrong
    WrongLengthByte,    // length byte L one more than the data carried
    GarbageBeforeSync,  // bytes without a sync pair before the reply
    LoneSync2,          // a lone 0x64 before the reply
    EndlessStream,      // bytes without a sync pair for delayMs, no reply
    Echo,               // the request's 18 bytes come back before the reply
    TwoDevices,         // two devices answer at once: the reply is garbled
    LostRequest,        // the request is lost on the wire: no device sees it
};

// Faults injected together all act on the same replies. A fault is used
// up by replies only, except Silence and EndlessStream, which a request
// that gets no reply uses up too. Echo echoes every request while it lasts.
// skip lets that many replies through untouched first, used up the same
// way, so a test can spoil "the third reply" with skip 2. LostRequest
// counts requests (skip and count alike), answered or not.
struct FaultSpec {
    Fault kind;
    int count = 1;    // how many replies it affects
    int delayMs = 0;  // LateReply, EndlessStream
    int skip = 0;     // replies let through before it acts
    // LostRequest only: the requests of this command alone count (0: every request).
    uint8_t command = 0;
};

// What a reply filter does to one data byte of a reply. The reply's
// checksums are made over the changed byte, so it reads back whole.
enum class ByteChange { None, Xor, Set };

// Acts on the replies that devices give to one command code. A filter
// with a record number acts once, on that reply (1 = the first reply to
// the command after the filter was set), and is then used up; with record
// 0 it acts on every reply until the faults are cleared.
struct ReplyFilter {
    uint8_t command = 0;
    int record = 0;
    std::optional<Fault> fault;  // spoils the reply as this fault does
    int delayMs = 0;             // for LateReply and EndlessStream
    ByteChange change = ByteChange::None;
    size_t byte = 0;    // index in the reply's data bytes
    uint8_t value = 0;  // XORed in or set
};

// The names profile lines use ("silence", "bad-header-crc", ...).
std::optional<Fault> faultNamed(std::string_view name);
std::string_view faultName(Fault kind);

}  // namespace devsim
