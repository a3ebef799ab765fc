// The simulated calibration source: the program the adjustment station
// talks to at the bench. It listens on a Unix stream socket in a folder
// only its user may enter (0700; the socket 0600), takes one connection at
// a time from a peer of its own user, and answers each 66-byte record (eight
// little-endian f64 values, then a u16 command) with the same record. A
// command 0 applies currents 1-3 to every transducer of its line (values
// 4-8 are echoed and not used); command 1 ends the connection.
//
// Faults for tests: one value of the echo changed, no answer, a late
// answer, no socket at all.
//
// Any thread: the source serves on a thread of its own; its accessors lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

class Line;

inline constexpr size_t kSourceRecordSize = 66;

struct SourceRecord {
    std::array<double, 8> values{};
    uint16_t command = 0;
};

// A record from exactly 66 bytes; nothing for any other size.
std::optional<SourceRecord> readSourceRecord(const uint8_t *data, size_t size);
std::array<uint8_t, kSourceRecordSize> writeSourceRecord(const SourceRecord &record);

enum class SourceFault { None, ChangedEcho, Silence, Late, NoSocket };
// "echo", "silence", "late", "nosocket"; nothing for another word.
std::optional<SourceFault> parseSourceFault(const std::string &word);

// $XDG_RUNTIME_DIR/phasewarden/build-exchange.sock (/tmp/phasewarden-<uid>/
// without that variable).
std::string defaultSourcePath();

class CalibrationSource {
public:
    using Apply = std::function<void(const std::array<double, 3> &amperes)>;

    CalibrationSource(std::string path, Apply apply);
    // Applies to every transducer of the line that sits on a source.
    CalibrationSource(std::string path, Line &line);
    ~CalibrationSource();
    CalibrationSource(const CalibrationSource &) = delete;
    CalibrationSource &operator=(const CalibrationSource &) = delete;

    // Makes the folder (0700; an existing one must be ours and 0700) and the
    // socket (0600), and serves. With the NoSocket fault nothing is made.
    bool start(std::string *error = nullptr);
    void stop();
    const std::string &path() const;

    // The late answer comes after lateMs.
    void setFault(SourceFault fault, uint32_t lateMs = 6000);
    // Every record received, in order.
    std::vector<SourceRecord> received() const;
    // The currents last applied (the line's nominal ones before any), and a
    // setting by hand (the demo window).
    std::array<double, 3> applied() const;
    void apply(const std::array<double, 3> &amperes);
    // Waits until at least n records came; false on time-out.
    bool waitForRecords(size_t n, int timeoutMs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devsim
