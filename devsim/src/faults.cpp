/*
 * Maps each fault kind to its short text name and back, through one table scanned in order from
 * the start.
 */
#include "devsim/faults.h"

#include <utility>

namespace devsim {

namespace {

constexpr std::pair<Fault, std::string_view> kNames[] = {
    {Fault::Silence, "silence"},
    {Fault::LateReply, "late"},
    {Fault::ShortHeader, "short-header"},
    {Fault::ShortChunk, "short-chunk"},
    {Fault::BadHeaderCrc, "bad-header-crc"},
    {Fault::BadFullChunkCrc, "bad-full-chunk-crc"},
    {Fault::BadFinalChunkCrc, "bad-final-chunk-crc"},
    {Fault::WrongLengthByte, "wrong-length"},
    {Fault::GarbageBeforeSync, "garbage"},
    {Fault::LoneSync2, "lone-sync2"},
    {Fault::EndlessStream, "endless-stream"},
    {Fault::LostRequest, "lost-request"},
    {Fault::Echo, "echo"},
    {Fault::TwoDevices, "two-devices"},
};

}  // namespace

std::optional<Fault> faultNamed(std::string_view name) {
    for (const auto &[kind, text] : kNames)
        if (text == name) return kind;
    // An unknown name gives no fault.
    return std::nullopt;
}

std::string_view faultName(Fault kind) {
    for (const auto &[k, text] : kNames)
        if (k == kind) return text;
    // A kind that is not in the table gives an empty name.
    return {};
}

}  // namespace devsim
