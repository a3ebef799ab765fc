/*
 * Carries out one parsed pwctl command against the device library and returns its exit status.
 * runCommand builds a Session, which maps device paths to COM numbers and switches the exchange
 * log on. It then dispatches to scan, info, read, clock, journal or raw, and the Session's
 * destructor undoes those settings on every return. Each command except scan opens the first port
 * through Session::open and clears the library error before its exchanges; a failed exchange is
 * reported through Session::failed with the library's last error text. Results go out as Records
 * through a RecordWriter, and waits run through sleepUntil so the shared stop flag can end them.
 */
#include "pwctl_commands.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config/clock_timing.h"
#include "io5309.h"
#include "io5309_protocol.h"
#include "journals/journal_lines.h"
#include "journals/journal_read.h"
#include "pwctl_output.h"
#include "pwportio.h"
#include "shell/discovery/device_discovery.h"
#include "shell/measurement/measurement_display.h"
#include "shell/measurement/measurement_record.h"
#include "shell/services/date_texts.h"
#include "shell/services/text.h"

namespace pwctl {
namespace {

// Exit statuses returned by every command; runCommand hands them straight back to main, which
// exits with them.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;
constexpr int64_t kSleepSliceNs = 100 * pw::timing::kNsPerMs;  // how soon a stop ends a wait
// After a clock set the device takes its time before it answers again.
constexpr uint32_t kAfterClockSetMs = 1500;

std::string utf8(const QString &text) { return text.toUtf8().toStdString(); }

// Upper-case hex, two digits a byte and no separators: the bytes 0A and F3 give "0AF3", and n of
// zero gives an empty string.
std::string hexText(const uint8_t *bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

std::string hex2s(uint32_t v) { return utf8(pw::hex2(v)); }

// True only when the whole text parses as a double with std::from_chars: "12.5" passes, while
// "12.5 A", "" and "+3" fail because from_chars takes no leading plus. A passing value is marked
// numeric in its field.
bool isNumber(const std::string &text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The library's text of its last error, or what the caller knows.
std::string libraryError() {
    // A zero code means the library recorded no error, so the text falls back to "no reply".
    // Callers clear the error before their exchanges so that a stale code is not shown.
    const uint32_t code = errGetLastError();
    const char *text = code ? errGetTextErrorUtf8(code) : nullptr;
    return text ? text : "no reply";
}

// 2026-12-16T19:10:00.123Z
std::string isoTime(int64_t ns) {
    // Whole seconds go through gmtime_r, so the text is UTC, and the milliseconds are cut
    // separately from ns. For ns 61'250'000'000, 61 s gives 1970-01-01T00:01:01 and 61250 ms %
    // 1000 gives .250.
    const time_t seconds = static_cast<time_t>(ns / pw::timing::kNsPerSecond);
    tm t{};
    gmtime_r(&seconds, &t);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ns / pw::timing::kNsPerMs % 1000));
    return buf;
}

// Calendar times as the devices keep them, in ms since 1970 (no zone).
int64_t calendarMs(const SysTime &t) {
    // timegm reads the fields as UTC, so two calendar times compare by plain subtraction with no
    // zone or daylight shift. A device at 12:00:01.200 minus a computer at 12:00:00.900 gives 300.
    tm c{};
    c.tm_year = t.Year - 1900;
    c.tm_mon = t.Month - 1;
    c.tm_mday = t.Day;
    c.tm_hour = t.Hour;
    c.tm_min = t.Minute;
    c.tm_sec = t.Second;
    return static_cast<int64_t>(timegm(&c)) * 1000 + t.Milliseconds;
}

std::string calendarText(const SysTime &t) {
    char buf[96];
    // The unary pluses promote each field to at least int for the %d conversions.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", +t.Year, +t.Month, +t.Day, +t.Hour, +t.Minute,
                  +t.Second, +t.Milliseconds);
    return buf;
}

// Sleeps until `ns` on the wall clock; false when a stop came first.
bool sleepUntil(int64_t ns, const std::atomic<bool> &stop) {
    // Sleeps in slices of at most kSleepSliceNs, so the stop flag is checked at least every 100
    // ms. The final check also catches a stop that came during the last slice.
    pw::timing::WallClock &clock = pw::timing::wallClock();
    for (int64_t now = clock.now(); now < ns; now = clock.now()) {
        if (stop) return false;
        clock.sleepUntil(std::min(ns, now + kSleepSliceNs));
    }
    return !stop;
}

// The program's exchange log: $XDG_STATE_HOME/phasewarden/io5309.log
// (~/.local/state when unset), its folder made private when missing.
std::string programLogPath() {
    const char *state = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    // XDG_STATE_HOME counts only when it is an absolute path; otherwise $HOME/.local/state is
    // used, or "./.local/state" when HOME is unset too.
    std::string dir = state && state[0] == '/' ? state : std::string(home ? home : ".") + "/.local/state";
    // Each mkdir creates a single level with mode 0700. Its result is not checked, so an existing
    // folder keeps the rights it has.
    mkdir(dir.c_str(), 0700);
    dir += "/phasewarden";
    mkdir(dir.c_str(), 0700);
    return dir + "/io5309.log";
}

// Owns the process-wide library settings for one command: prepare maps path ports onto their COM
// numbers and turns the exchange log on, and open records each handle it opens. The destructor
// closes those handles, clears the path mappings and makes the matching call with 0 when logging
// was on. Any return from a command therefore undoes them. It keeps a reference to the Invocation,
// which must outlive it.
class Session {
public:
    Session(const Invocation &inv, std::FILE *err) : inv_(inv), err_(err) {}
    ~Session() {
        for (PortHandle h : open_) comCloseDevice(h);
        for (const PortChoice &p : inv_.ports)
            if (!p.path.empty()) comSetPortPath(p.number, nullptr);
        if (inv_.log) {
            int32_t off = 0;
            xSetDLLConfig(1, &off);
        }
    }

    // Maps the paths, sets the log; nothing is opened yet.
    void prepare() {
        for (const PortChoice &p : inv_.ports)
            if (!p.path.empty()) comSetPortPath(p.number, p.path.c_str());
        if (inv_.log) {
            const std::string file = inv_.logPath.empty() ? programLogPath() : inv_.logPath;
            if (inv_.verbose) std::fprintf(err_, "pwctl: exchange log %s\n", file.c_str());
            // The file name is copied into a writable, null-terminated buffer and handed over with
            // the call using 4, before the call using 1 switches logging on.
            std::vector<char> path(file.begin(), file.end());
            path.push_back('\0');
            xSetDLLConfig(4, path.data());
            int32_t on = 1;
            xSetDLLConfig(1, &on);
        }
    }

    // The first port at --speed; -1 after the message.
    PortHandle open() {
        // Only the first chosen port is opened here; several ports matter only to scan, which
        // probes its ports through discovery.
        const PortChoice &p = inv_.ports.front();
        // errno is zeroed so that the message reports what this open set rather than a leftover
        // value; when the library leaves it at zero, EIO is reported instead.
        errno = 0;
        const PortHandle h = comOpenDevice(p.number, inv_.speed, CANAL_DIRECT, inv_.rts, nullptr);
        if (h == IO5309_INVALID_HANDLE) {
            const int e = errno ? errno : EIO;
            std::fprintf(err_, "pwctl: COM%u: cannot open %s: %s\n", p.number, portPath(p.number).c_str(),
                         std::strerror(e));
            // Refused by the device node's rights: say how to get them.
            char group[64] = {};
            // The group hint is printed only when pwportioAccessGroup returns 1 for the port's
            // device path.
            if (pwportioAccessGroup(portPath(p.number).c_str(), group, sizeof group) == 1)
                std::fprintf(err_,
                             "pwctl: %s belongs to group %s: join it (sudo usermod -aG %s $USER) and log in again\n",
                             portPath(p.number).c_str(), group, group);
            return h;
        }
        open_.push_back(h);
        // The time-out constant is applied only when --timeout was given; otherwise the library's
        // own value stays.
        if (inv_.timeoutMs) comSetTimeOutConstant(h, *inv_.timeoutMs);
        if (inv_.verbose)
            std::fprintf(err_, "pwctl: COM%u (%s) at %u baud\n", p.number, portPath(p.number).c_str(), inv_.speed);
        return h;
    }

    // Prints what was attempted together with the library's last error text, and yields kFailed so
    // that commands can return it directly.
    int failed(const std::string &what) {
        std::fprintf(err_, "pwctl: %s: %s\n", what.c_str(), libraryError().c_str());
        return kFailed;
    }

    std::string portPath(uint32_t port) const {
        const char *path = comGetPortPath(port);
        // "?" stands in when the library holds no path for the port number.
        return path ? path : "?";
    }

private:
    const Invocation &inv_;
    std::FILE *err_;
    std::vector<PortHandle> open_;
};

// ---- scan ----

class ScanObserver : public pw::DiscoveryObserver {
public:
    // Receives discovery callbacks. It writes one record a found device and reports errors and
    // slow answers. When progress is set, it also keeps a one-line progress display on err.
    // failed() turns true after any error callback, and that alone makes scan return kFailed.
    ScanObserver(pw::DeviceDiscovery &discovery, RecordWriter &writer, std::FILE *err, const std::atomic<bool> &stop,
                 bool progress)
        : discovery_(discovery), writer_(writer), err_(err), stop_(stop), progress_(progress) {}
    void addressProbed(const QString &canal, uint16_t address, uint32_t speed, bool) override {
        // Checking stop on every probed address is what lets a stop end the scan within one
        // exchange: cancel asks the running cycle to finish.
        if (stop_) discovery_.cancel();
        if (progress_)
            std::fprintf(err_, "\r%s %u baud, address %s ", utf8(canal).c_str(), speed, hex2s(address).c_str());
    }
    void deviceFound(const pw::FoundDevice &d, int) override {
        // Every other output first erases the progress line: "\r" returns to column one and
        // "\033[K" clears to the end of the line.
        clearProgress();
        uint8_t identity[32];
        // The first 32 bytes of the device's identity are copied out and printed as 64 hex digits.
        std::memcpy(identity, &d.identity, sizeof identity);
        writer_.write({{"port", "COM" + std::to_string(d.port)},
                       {"speed", std::to_string(d.speed), true},
                       {"address", hex2s(d.address)},
                       {"name", utf8(d.name)},
                       {"type", utf8(pw::deviceTypeName(d.typeCode))},
                       {"serial", std::to_string(d.serial), true},
                       {"identity", hexText(identity, sizeof identity)}});
    }
    void error(const QString &text) override {
        clearProgress();
        std::fprintf(err_, "pwctl: %s\n", utf8(text).c_str());
        failed_ = true;
    }
    void slowAnswer(const QString &canal, uint16_t address, uint32_t speed) override {
        clearProgress();
        std::fprintf(err_, "pwctl: %s:%u: address %s answers slowly; run the full search (without --fast)\n",
                     utf8(canal).c_str(), speed, hex2s(address).c_str());
    }
    void clearProgress() {
        if (progress_) std::fputs("\r\033[K", err_);
    }
    bool failed() const { return failed_; }

private:
    pw::DeviceDiscovery &discovery_;
    RecordWriter &writer_;
    std::FILE *err_;
    const std::atomic<bool> &stop_;
    bool progress_;
    bool failed_ = false;
};

// The scan does not open a port through Session; the discovery cycle probes every chosen port
// number itself, and still sees the paths mapped by prepare. Only serial lines are searched. When
// --timeout is absent, 0 is passed as the time-out constant. Finding no device is still kOk; only
// an error callback makes the result kFailed.
int scan(const Invocation &inv, std::FILE *out, std::FILE *err, const std::atomic<bool> &stop) {
    pw::DiscoveryOptions o;
    o.serial = true;
    o.network = false;
    o.minAddress = inv.from;
    o.maxAddress = inv.to;
    o.stopAtFirstCanal = false;
    o.modeRTS = inv.rts;
    o.speeds = inv.speeds;
    o.timeOutConstant = inv.timeoutMs ? static_cast<int32_t>(*inv.timeoutMs) : 0;
    o.fast = inv.fast;
    o.fastMargin = inv.marginMs;
    for (const PortChoice &p : inv.ports) o.ports.push_back(p.number);
    pw::DeviceDiscovery discovery;
    RecordWriter writer(out, inv.format);
    // Progress is drawn only when err is a terminal, so a redirected stderr gets no carriage
    // returns.
    ScanObserver observer(discovery, writer, err, stop, isatty(fileno(err)) == 1);
    const int total = discovery.runCycle(o, observer);
    observer.clearProgress();
    if (inv.verbose) std::fprintf(err, "pwctl: %d device(s) found\n", total);
    return observer.failed() ? kFailed : kOk;
}

// ---- info ----

const char *kindName(uint32_t kind) {
    if (kind == IO5309_KIND_TRANSDUCER) return "transducer";
    if (kind == IO5309_KIND_MODULE) return "module";
    return "other";
}

struct ClockReading {
    SysTime device{};
    SysTime computer{};
    int64_t differenceMs = 0;
};

// The read goes out FrameTime before a second boundary; the computer's time
// to compare with is the send instant plus FrameTime.
bool readClock(PortHandle canal, uint16_t address, ClockReading &r) {
    // The request goes out at plan.instant. `sent` is the instant that waitForInstant actually
    // reached, and the computer's reference time adds one frame time, in ns, to it. A positive
    // differenceMs means the device is ahead: 12:00:01.200 against 12:00:00.900 gives 300. A
    // failed exchange returns false before any difference is computed.
    const double frameTime = pw::timing::frameTimeMs(comGetSpeed(canal));
    pw::timing::WallClock &clock = pw::timing::wallClock();
    const pw::timing::TimedSend plan = pw::timing::planSend(clock.now(), frameTime);
    const int64_t sent = pw::timing::waitForInstant(clock, plan.instant);
    if (ipcGetTimeCurrent(canal, address, &r.device) != 1) return false;
    r.computer = pw::timing::localTime(sent + static_cast<int64_t>(frameTime * pw::timing::kNsPerMs));
    r.differenceMs = calendarMs(r.device) - calendarMs(r.computer);
    return true;
}

Record clockFields(const ClockReading &r) {
    return {{"device_time", calendarText(r.device)},
            {"computer_time", calendarText(r.computer)},
            {"difference_ms", std::to_string(r.differenceMs), true},
            {"difference", pw::timing::differenceText(r.computer, r.device)}};
}

// kvGetType both identifies the device and returns its kind, with 0 meaning failure. Modules and
// other kinds report their versions differently, and only a transducer is also asked for its
// status byte and its clock. Any failed exchange returns kFailed before output, so a record is
// written only when it is whole.
int info(const Invocation &inv, Session &session, std::FILE *out) {
    const PortHandle canal = session.open();
    if (canal == IO5309_INVALID_HANDLE) return kFailed;
    SensorType t{};
    // Cleared so that a failure message shows this exchange's error and not an older one.
    errClear();
    const uint32_t kind = kvGetType(canal, inv.address, &t);
    if (kind == 0) return session.failed("address " + hex2s(inv.address));
    const pw::FoundDevice d = pw::foundDevice(kind, t, inv.address);
    uint8_t identity[32];
    std::memcpy(identity, &t, sizeof identity);
    Record r{{"address", hex2s(inv.address)},
             {"kind", kindName(kind)},
             {"name", utf8(d.name)},
             {"type", utf8(pw::deviceTypeName(d.typeCode))},
             {"serial", std::to_string(d.serial), true}};
    if (kind == IO5309_KIND_MODULE) {
        // For a module, the hardware and software versions are the raw bytes 2 and 3 of the
        // SensorType; other kinds report its SoftVersion field instead.
        r.push_back({"hardware_version", std::to_string(identity[2]), true});
        r.push_back({"software_version", std::to_string(identity[3]), true});
    } else {
        r.push_back({"software_version", std::to_string(+t.SoftVersion), true});
    }
    r.push_back({"identity", hexText(identity, sizeof identity)});
    if (kind == IO5309_KIND_TRANSDUCER) {
        uint8_t status = 0;
        if (ipcGetError(canal, inv.address, &status) != 1) return session.failed("status of " + hex2s(inv.address));
        r.push_back({"status", hex2s(status)});
        ClockReading c;
        if (!readClock(canal, inv.address, c)) return session.failed("clock of " + hex2s(inv.address));
        for (Field &f : clockFields(c)) r.push_back(f);
    }
    RecordWriter(out, inv.format, true).write(r);
    return kOk;
}

// ---- read ----

bool readOnce(PortHandle canal, uint16_t address, uint16_t mask, pw::MeasurementRecord &record) {
    // The status bit is removed from the mask before sizing and requesting, and the remaining
    // groups go out as two parameter bytes, low byte first. A size of zero or one above
    // kMaxReplySize fails before any exchange, with no library error set. The buffer is always
    // kMaxReplySize long, although only `size` bytes are requested.
    const uint16_t groups = static_cast<uint16_t>(mask & ~DATA_MASK_STATUS);
    const uint32_t size = datGetDataSize(groups);
    if (size == 0 || size > pw::kMaxReplySize) return false;
    std::vector<uint8_t> reply(pw::kMaxReplySize, 0);
    uint8_t params[IO5309_PARAM_SIZE] = {static_cast<uint8_t>(groups & 0xFF), static_cast<uint8_t>(groups >> 8)};
    if (ipcCmdRun(canal, address, IO5309_CMD_GET_DATA, params, reply.data(), size, 0, 0) != 1) return false;
    record = pw::fillMeasurementRecord(reply.data(), size, groups);
    return true;
}

Record readingFields(int64_t atNs, uint16_t address, uint16_t mask, const pw::MeasurementRecord &record,
                     const SensorType &identity) {
    // A field is kept only when all of its mask bits are in the mask, so mask 41 yields the five
    // phase A fields and the four energies. Values are the display's trimmed texts, marked numeric
    // when isNumber accepts them.
    const pw::MeasurementDisplay d = pw::measurementDisplay(record, identity);
    Record r{{"time", isoTime(atNs)}, {"address", hex2s(address)}};
    for (const ReadField &f : readFields()) {
        if ((mask & f.maskBits) != f.maskBits) continue;
        const std::string value = utf8(d.text(QLatin1String(f.control)).trimmed());
        r.push_back({f.key, value, isNumber(value), f.unit});
    }
    return r;
}

// Without --count, a plain read takes one reading, while --every reads until stopped. From the
// second reading on, a paced read waits for nextPacedInstant. With --every 0 that instant is the
// current time and no sleep happens, so readings run back to back. A failed reading ends an
// unpaced read, but a paced one goes on and keeps kFailed as the exit status.
int read(const Invocation &inv, Session &session, std::FILE *out, std::FILE *err, const std::atomic<bool> &stop) {
    const PortHandle canal = session.open();
    if (canal == IO5309_INVALID_HANDLE) return kFailed;
    SensorType identity{};
    errClear();
    if (ipcGetType(canal, inv.address, &identity) != 1) return session.failed("address " + hex2s(inv.address));
    RecordWriter writer(out, inv.format);
    const uint32_t total = inv.count ? *inv.count : (inv.everyMs ? 0 : 1);  // 0: until stopped
    const int64_t everyNs = inv.everyMs ? static_cast<int64_t>(*inv.everyMs) * pw::timing::kNsPerMs : 0;
    pw::timing::WallClock &clock = pw::timing::wallClock();
    const int64_t start = clock.now();
    int64_t at = start;
    int status = kOk;
    for (uint32_t n = 0; total == 0 || n < total; ++n) {
        if (n > 0) {
            if (inv.everyMs) at = nextPacedInstant(start, everyNs, at, clock.now());
            if (everyNs && !sleepUntil(at, stop)) break;
        }
        if (stop) break;
        pw::MeasurementRecord record;
        errClear();
        // The time column records when the request goes out, not when the reply arrives.
        const int64_t readAt = clock.now();
        if (!readOnce(canal, inv.address, inv.mask, record)) {
            status = session.failed("reading of " + hex2s(inv.address));
            if (!inv.everyMs) break;
            continue;
        }
        writer.write(readingFields(readAt, inv.address, inv.mask, record, identity));
    }
    (void)err;
    return status;
}

// ---- clock ----

int clockCommand(const Invocation &inv, Session &session, std::FILE *out, std::FILE *err,
                 const std::atomic<bool> &stop) {
    // Works in three modes: minute synchronisation to one address or as a broadcast, a clock set
    // followed by a read-back, or a plain clock read. The frame time at the opened speed sets both
    // when each frame is sent and the reference time it is compared with.
    const PortHandle canal = session.open();
    if (canal == IO5309_INVALID_HANDLE) return kFailed;
    RecordWriter writer(out, inv.format, true);
    const double frameTime = pw::timing::frameTimeMs(comGetSpeed(canal));
    errClear();
    if (inv.syncMinute) {
        // "all" sends to IO5309_BROADCAST; the parser accepts it only together with --sync-minute.
        const uint16_t target = inv.allAddresses ? IO5309_BROADCAST : inv.address;
        pw::timing::MinuteSync sync(pw::timing::wallClock(), frameTime);
        const bool tty = isatty(fileno(err)) == 1;
        bool sentOk = false;
        // run polls the stop predicate, reports progress in percent and calls the last lambda at
        // the moment of sending. It returns false when stopped before the send, while sentOk
        // carries the library's own result of that send.
        const bool sent = sync.run(
            [&stop] { return stop.load(); },
            [&](int percent) {
                if (tty) std::fprintf(err, "\rminute synchronisation: %3d%% ", percent);
            },
            [&] {
                const std::array<uint8_t, IO5309_PARAM_SIZE> zero{};
                // The command goes out with all-zero parameters, no reply buffer and a reply
                // length of zero.
                sentOk = ipcCmdRun(canal, target, IO5309_CMD_SET_TARIFF_ZONE, zero.data(), nullptr, 0, 0, 0) == 1;
            });
        if (tty) std::fputs("\r\033[K", err);
        if (!sent) {
            std::fprintf(err, "pwctl: minute synchronisation stopped before it was sent\n");
            return kFailed;
        }
        if (!sentOk) return session.failed("minute synchronisation");
        writer.write({{"address", inv.allAddresses ? std::string("all") : hex2s(inv.address)},
                      {"minute_sync", "sent"},
                      {"at", isoTime(pw::timing::wallClock().now())}});
        return kOk;
    }
    Record r{{"address", hex2s(inv.address)}};
    if (inv.setClock) {
        // One sample gives the instant and the value: the local second that
        // begins where the frame's last bit arrives.
        pw::timing::WallClock &clock = pw::timing::wallClock();
        const pw::timing::TimedSend plan = pw::timing::planSend(clock.now(), frameTime);
        // value is taken from plan.boundary before the wait, so the device is set to the second at
        // which the frame's last bit arrives, not to the moment of the call.
        const SysTime value = pw::timing::localTime(plan.boundary);
        pw::timing::waitForInstant(clock, plan.instant);
        if (ipcSetTime(canal, inv.address, &value) != 1) return session.failed("clock set of " + hex2s(inv.address));
        r.push_back({"set_to", calendarText(value)});
        // The device is given kAfterClockSetMs before the read-back. A stop during that wait
        // writes only the set_to record and still returns kOk.
        if (!sleepUntil(clock.now() + int64_t(kAfterClockSetMs) * pw::timing::kNsPerMs, stop)) {
            writer.write(r);
            return kOk;
        }
    }
    ClockReading c;
    if (!readClock(canal, inv.address, c)) return session.failed("clock of " + hex2s(inv.address));
    for (Field &f : clockFields(c)) r.push_back(f);
    writer.write(r);
    return kOk;
}

// ---- journal ----

int journal(const Invocation &inv, Session &session, std::FILE *out, std::FILE *err, const std::atomic<bool> &stop) {
    // The journal number is checked before the port opens, so an unknown number is a usage error,
    // status 2, with no exchange at all.
    if (!pw::journalViewable(inv.journal)) {
        std::fprintf(err, "pwctl: journal %u is not one the decoder reads (1, 4, 5, 9 to 15)\n%s", inv.journal,
                     usageLine(Command::Journal).c_str());
        return kUsage;
    }
    const PortHandle canal = session.open();
    if (canal == IO5309_INVALID_HANDLE) return kFailed;
    SensorType type{};
    errClear();
    if (ipcGetType(canal, inv.address, &type) != 1) return session.failed("address " + hex2s(inv.address));
    // The progress callback returns false once stop is set, which ends the read. A stopped read
    // returns kFailed with no output, even when some lines were already read.
    const pw::JournalReadOutcome outcome = pw::readJournal(canal, inv.address, pw::journalContext(inv.journal, type),
                                                           [&stop](uint32_t, uint32_t) { return !stop.load(); });
    if (!outcome.message.isEmpty()) {
        std::fprintf(err, "pwctl: journal %u of %s: %s\n", inv.journal, hex2s(inv.address).c_str(),
                     utf8(outcome.message).c_str());
        return kFailed;
    }
    if (outcome.stopped) return kFailed;
    const auto captions = pw::journalCaptions(inv.journal);
    const auto shown = pw::journalColumnsShown(outcome.context);
    RecordWriter writer(out, inv.format);
    // cells[0] is the line's index. Cells 1 to 6 go out under their captions, but only where the
    // column is shown and has a caption. QStringList::value gives an empty string for a missing
    // cell.
    for (const QString &line : outcome.lines) {
        const QStringList cells = pw::journalLineCells(outcome.context, line);
        Record r{{"index", cells.value(0).toStdString(), true}};
        for (int c = 0; c < 6; ++c)
            if (shown[c] && !captions[c].isEmpty()) r.push_back({utf8(captions[c]), utf8(cells.value(c + 1))});
        writer.write(r);
    }
    return kOk;
}

// ---- raw ----

int raw(const Invocation &inv, Session &session, std::FILE *out) {
    const PortHandle canal = session.open();
    if (canal == IO5309_INVALID_HANDLE) return kFailed;
    // Parameters start zeroed and take up to the nine bytes the parser allows. The reply buffer
    // holds at least one byte, but with --reply 0 a null pointer goes to the library and the reply
    // prints as an empty string.
    uint8_t params[IO5309_PARAM_SIZE] = {};
    std::memcpy(params, inv.rawParameters.data(), inv.rawParameters.size());
    std::vector<uint8_t> reply(inv.replyLength ? inv.replyLength : 1, 0);
    // --access: the access opening, then the password as the value of
    // preparatory command 6, as the device's password-guarded writes go.
    const uint8_t flags = inv.accessPassword ? 0x05 : 0x00;
    errClear();
    if (ipcCmdRun(canal, inv.address, inv.rawCommand, params, inv.replyLength ? reply.data() : nullptr, inv.replyLength,
                  flags, inv.accessPassword.value_or(0)) != 1)
        return session.failed("command " + hex2s(inv.rawCommand) + " to " + hex2s(inv.address));
    RecordWriter(out, inv.format)
        .write({{"address", hex2s(inv.address)},
                {"command", hex2s(inv.rawCommand)},
                {"reply", hexText(reply.data(), inv.replyLength)}});
    return kOk;
}

}  // namespace

// k starts one slot past the previous instant; when now lies further on, k rises to ceil((now -
// start) / every), the first slot not yet past. With start 0, every 100 and previous 200, now 250
// gives k 3 and the instant 300. Now 450 gives k 5 and 500, skipping 300 and 400. A non-positive
// interval returns now.
int64_t nextPacedInstant(int64_t start, int64_t everyNs, int64_t previous, int64_t now) {
    if (everyNs <= 0) return now;
    int64_t k = (previous - start) / everyNs + 1;
    if (const int64_t behind = now - start; behind > 0) k = std::max(k, (behind + everyNs - 1) / everyNs);
    return start + k * everyNs;
}

// The Session is prepared before the switch for every command, scan included, so the path mappings
// and the log cover discovery too. Its destructor runs after whichever command returns.
// Command::None prints the general usage line and returns 2.
int runCommand(const Invocation &inv, std::FILE *out, std::FILE *err, const std::atomic<bool> &stop) {
    Session session(inv, err);
    session.prepare();
    switch (inv.command) {
        case Command::Scan:
            return scan(inv, out, err, stop);
        case Command::Info:
            return info(inv, session, out);
        case Command::Read:
            return read(inv, session, out, err, stop);
        case Command::Clock:
            return clockCommand(inv, session, out, err, stop);
        case Command::Journal:
            return journal(inv, session, out, err, stop);
        case Command::Raw:
            return raw(inv, session, out);
        case Command::None:
            break;
    }
    std::fputs(usageLine().c_str(), err);
    return kUsage;
}

}  // namespace pwctl
