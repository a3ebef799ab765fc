/*
 * Simulates a discrete input module with eight inputs, four edge counters, bounce settings, a
 * pulse test and, on new modules, a clock and change journal. Inputs come either from advance,
 * which builds square waves from live time, or from setInputs. setInputs updates the counters, the
 * change register, the bounce readings and the journal. Requests read these fields directly. fix
 * copies the inputs and counters into fixed_ for the fixing commands. Which fixing commands exist
 * depends on isNew at construction.
 */
#include "devsim/modules/discrete_input.h"

#include <algorithm>
#include <cmath>

#include "io5309_protocol.h"

namespace devsim {

namespace {
constexpr uint8_t kFixRequest = 1;      // 0x16: parameter byte 4
constexpr uint8_t kTestRunning = 0x01;  // test state bits
constexpr uint8_t kTestDone = 0x02;
// Indexed by testEnergy_: 0 for active, 1 for reactive.
constexpr uint32_t kTestPulsesPerSecond[] = {10, 5};  // active, reactive energy

void putU16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t> &out, uint32_t v) {
    putU16(out, static_cast<uint16_t>(v));
    putU16(out, static_cast<uint16_t>(v >> 16));
}

// Counter n (0-based) counts the rising edges of input 8 - n.
uint8_t inputBitOfCounter(int n) { return static_cast<uint8_t>(0x80u >> n); }
}  // namespace

DiscreteInputModule::DiscreteInputModule(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Module(address, baud, identity) {
    // Every input starts with a 10 ms bounce time.
    bounceTimes_.fill(10);
    powerOn_ = moduleTime();
    const uint32_t onSeconds = clockSeconds();
    const uint32_t offSeconds = onSeconds > 3600 ? onSeconds - 3600 : 0;  // off an hour before
    // Same layout as a ModuleTime: seconds low byte first, then a zero fraction byte. Clock
    // readings of 3600 or less clamp to 0.
    powerOff_ = {static_cast<uint8_t>(offSeconds), static_cast<uint8_t>(offSeconds >> 8),
                 static_cast<uint8_t>(offSeconds >> 16), static_cast<uint8_t>(offSeconds >> 24), 0};

    onData(IO5309_7302_GET_INPUTS, [this] { return inputsReply(); });
    // Clock coefficients: bytes 0-1 active, 2-3 passive, byte 4 0xA0, 5-8 the guard.
    onWrite(IO5309_7302_SET_CLOCK_WORDS, [this](const Request &request) -> std::optional<Reply> {
        // Only taken when byte 4 is the identity-write code and bytes 5-8 hold the guard; any
        // other block is dropped without a reply.
        if (request.params[4] == IO5309_IDENTITY_WRITE && paramLong(request.params, 5) == IO5309_MODULE_GUARD)
            clockWords_ = {paramWord(request.params, 0), paramWord(request.params, 2)};
        return std::nullopt;
    });
    on(IO5309_7302_GET_COUNTERS, [this](const Request &) { return Reply{0, countersBytes(counters_)}; });
    on(IO5309_7302_CLEAR_COUNTERS, [this](const Request &request) -> std::optional<Reply> {
        // Bits 0-3 of byte 0 pick the counters, so 0x05 clears counters 0 and 2.
        for (int n = 0; n < 4; ++n)
            if (request.params[0] & (1u << n)) counters_[n] = 0;
        return std::nullopt;
    });
    // Every bounce analysis time is at least 1 ms; a block with a 0 is refused.
    onWrite(IO5309_7302_SET_BOUNCE, [this](const Request &request) -> std::optional<Reply> {
        if (std::find(request.params.begin(), request.params.begin() + 8, 0) != request.params.begin() + 8)
            return std::nullopt;
        // Bytes 0-7 are the per-input times and byte 8 the method.
        std::copy_n(request.params.begin(), 8, bounceTimes_.begin());
        method_ = request.params[8];
        return std::nullopt;
    });
    on(IO5309_7302_GET_BOUNCE, [this](const Request &) {
        std::vector<uint8_t> bytes(bounceTimes_.begin(), bounceTimes_.end());
        bytes.push_back(method_);
        return Reply{0, bytes};
    });
    onWrite(IO5309_7302_SET_METHOD, [this](const Request &request) -> std::optional<Reply> {
        method_ = request.params[0];
        return std::nullopt;
    });
    on(IO5309_7302_GET_BOUNCE_TIMES, [this](const Request &) { return Reply{0, bounceTimes()}; });
    registerTestMode();
    // New modules get the clock, journal and new fixing commands; others get only the old fixing
    // pair.
    if (isNew())
        registerClockAndJournal();
    else
        registerOldFixing();
}

void DiscreteInputModule::registerOldFixing() {
    on(IO5309_7302_OLD_FIX, [this](const Request &) -> std::optional<Reply> {
        fix();
        return std::nullopt;
    });
    on(IO5309_7302_OLD_GET_FIXED, [this](const Request &) {
        // Current status byte, then 16 counter bytes, all from the snapshot except the status
        // byte.
        std::vector<uint8_t> bytes(fixed_.inputs.begin(), fixed_.inputs.end());
        bytes.push_back(statusByte());
        const auto counters = countersBytes(fixed_.counters);
        bytes.insert(bytes.end(), counters.begin(), counters.end());
        return Reply{0, bytes};
    });
}

void DiscreteInputModule::registerClockAndJournal() {
    on(IO5309_7302_FIX, [this](const Request &request) -> std::optional<Reply> {
        // Fixes only when byte 4 asks for it; other values are ignored.
        if (request.params[4] == kFixRequest) fix();
        return std::nullopt;
    });
    on(IO5309_7302_GET_FIXED, [this](const Request &) {
        std::vector<uint8_t> bytes;
        // Reply: 4 seconds bytes, 16 counter bytes, then the fixed input byte.
        putU32(bytes, fixed_.seconds);
        const auto counters = countersBytes(fixed_.counters);
        bytes.insert(bytes.end(), counters.begin(), counters.end());
        bytes.push_back(fixed_.inputs[0]);
        return Reply{0, bytes};
    });
    on(IO5309_7302_SET_CLOCK, [this](const Request &request) -> std::optional<Reply> {
        // Takes the old offset back out to get the computer's clock, then sets the offset so
        // clockSeconds returns the requested value. For example, a computer clock of 1000 and a
        // request of 1500 give an offset of 500.
        const auto computer = static_cast<int64_t>(clockSeconds()) - clockOffset_;
        clockOffset_ = static_cast<int64_t>(paramLong(request.params, 0)) - computer;
        return std::nullopt;
    });
    on(IO5309_7302_GET_CLOCK, [this](const Request &) {
        const ModuleTime t = moduleTime();
        return Reply{0, {t.begin(), t.end()}};
    });
    on(IO5309_7302_GET_POWER_TIMES, [this](const Request &) {
        std::vector<uint8_t> bytes(powerOn_.begin(), powerOn_.end());
        bytes.insert(bytes.end(), powerOff_.begin(), powerOff_.end());
        return Reply{0, bytes};
    });
    // The emergency count is the whole journal as well: nothing is lost here.
    on(IO5309_7302_JOURNAL_SIZE, [this](const Request &) {
        const auto size = static_cast<uint8_t>(journal_.size());
        return Reply{0, {size, size}};
    });
    on(IO5309_7302_JOURNAL_RECORD, [this](const Request &request) -> std::optional<Reply> {
        // An index past the end gets no reply.
        if (request.params[0] >= journal_.size()) return std::nullopt;
        const auto &record = journal_[request.params[0]];
        return Reply{0, {record.begin(), record.end()}};
    });
    onWrite(IO5309_7302_SET_JOURNAL_MASK, [this](const Request &request) -> std::optional<Reply> {
        journalMask_ = request.params[0];
        return std::nullopt;
    });
    on(IO5309_7302_GET_JOURNAL_MASK, [this](const Request &) { return Reply{0, {journalMask_}}; });
}

// The test counts pulses of the energy type for the test time: counters
// 1 to 5 are the module's, 6 to 10 the reference's.
void DiscreteInputModule::registerTestMode() {
    on(IO5309_7302_TEST_START, [this](const Request &request) -> std::optional<Reply> {
        testSeconds_ = paramWord(request.params, 0);
        // Any nonzero byte selects reactive energy.
        testEnergy_ = request.params[2] ? 1 : 0;
        testStart_ = now();
        return std::nullopt;
    });
    on(IO5309_7302_TEST_STATE, [this](const Request &) { return Reply{0, testState()}; });
    on(IO5309_7302_TEST_COUNTERS, [this](const Request &) { return Reply{0, testCounters()}; });
}

// Live: input n is a square wave; inputs 5 to 8 at 2, 1, 0.5 and 0.2 Hz,
// inputs 1 to 4 slower. Every rising edge since the last request counts,
// even when several fell between two requests.
void DiscreteInputModule::advance() {
    static constexpr double kHz[8] = {0.1, 0.05, 0.025, 0.0125, 2, 1, 0.5, 0.2};
    const double t = liveSeconds();
    uint8_t state = 0;
    std::array<int64_t, 8> rises{};
    for (int n = 0; n < 8; ++n) {
        // Input n is high while floor(t * 2f) is odd, which is the second half of each period.
        if (static_cast<int64_t>(std::floor(t * 2 * kHz[n])) % 2) state |= static_cast<uint8_t>(1u << n);
        // Rising edges sit at (2k + 1) / (2f).
        rises[static_cast<size_t>(n)] = static_cast<int64_t>(std::floor(t * kHz[n] - 0.5)) -
                                        static_cast<int64_t>(std::floor(liveAt_ * kHz[n] - 0.5));
    }
    const uint8_t before = inputs_;
    setInputs(state);
    for (int c = 0; c < 4; ++c) {
        const uint8_t bit = inputBitOfCounter(c);
        const int64_t counted = (!(before & bit) && (state & bit)) ? 1 : 0;
        // The setInputs call counted at most one edge, so the rest are added here. Input 5 at 2 Hz
        // moving from t 0 to 1.3 s has 3 rises (0.25, 0.75, 1.25); it ends high, so one is counted
        // there and 2 are added.
        const int64_t extra = rises[static_cast<size_t>(7 - c)] - counted;
        if (extra > 0) counters_[static_cast<size_t>(c)] += static_cast<uint32_t>(extra);
    }
    // Marks the time these edges were counted up to, so the next call does not count them again.
    liveAt_ = t;
}

void DiscreteInputModule::setInputs(uint8_t inputs) {
    const auto guard = lock();
    const uint8_t changed = inputs_ ^ inputs;
    // Bits that went from 0 to 1.
    const uint8_t rising = changed & inputs;
    changes_ |= changed;
    for (int n = 0; n < 4; ++n)
        if (rising & inputBitOfCounter(n)) ++counters_[n];
    for (int n = 0; n < 8; ++n)
        if (changed & (1u << n)) measuredBounce_[n] = static_cast<uint16_t>(std::max(1, bounceTimes_[n] / 2));
    inputs_ = inputs;
    if (isNew() && (changed & journalMask_)) {
        // When the journal is full the oldest record is dropped. Only bits in journalMask_ write a
        // record.
        if (journal_.size() == kJournalCapacity) journal_.erase(journal_.begin());
        const ModuleTime t = moduleTime();
        journal_.push_back({inputs, t[0], t[1], t[2], t[3], t[4]});
    }
}

uint8_t DiscreteInputModule::inputs() const {
    const auto guard = lock();
    return inputs_;
}

uint32_t DiscreteInputModule::counter(int n) const {
    const auto guard = lock();
    // n is 1-based; 0 or 5 makes at() throw.
    return counters_.at(static_cast<size_t>(n - 1));
}

uint8_t DiscreteInputModule::method() const {
    const auto guard = lock();
    return method_;
}

uint32_t DiscreteInputModule::clockSeconds() const {
    const auto guard = lock();
    const auto unix = std::chrono::duration_cast<std::chrono::seconds>(wallNow().time_since_epoch()).count();
    // The result is cut to 32 bits after the epoch and offset are applied.
    return static_cast<uint32_t>(unix - IO5309_MODULE_EPOCH + clockOffset_);
}

// The change register is read once: reading it starts a new round.
Module::DataBytes DiscreteInputModule::inputsReply() {
    DataBytes bytes{inputs_, changes_, method_};
    changes_ = 0;
    return bytes;
}

std::vector<uint8_t> DiscreteInputModule::countersBytes(const std::array<uint32_t, 4> &counters) const {
    std::vector<uint8_t> bytes;
    for (uint32_t c : counters) putU32(bytes, c);
    return bytes;
}

// From 242 the reply also carries the stability bits: every input here
// has settled by the time it is asked.
std::vector<uint8_t> DiscreteInputModule::bounceTimes() const {
    std::vector<uint8_t> bytes;
    // Two bytes per input, low byte first.
    for (uint16_t t : measuredBounce_) putU16(bytes, t);
    if (isNew()) bytes.push_back(0xFF);
    return bytes;
}

void DiscreteInputModule::fix() {
    fixed_.seconds = clockSeconds();
    fixed_.inputs = {inputs_, changes_, method_};
    fixed_.counters = counters_;
}

DiscreteInputModule::ModuleTime DiscreteInputModule::moduleTime() const {
    const uint32_t seconds = clockSeconds();
    const auto sinceEpoch = wallNow().time_since_epoch();
    // Milliseconds become 1/256 s for byte 4: 500 ms gives 128.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    return {static_cast<uint8_t>(seconds), static_cast<uint8_t>(seconds >> 8), static_cast<uint8_t>(seconds >> 16),
            static_cast<uint8_t>(seconds >> 24), static_cast<uint8_t>(ms * 256 / 1000)};
}

std::vector<uint8_t> DiscreteInputModule::testState() const {
    uint16_t state = 0;
    uint16_t remaining = 0;
    if (testStart_) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now() - *testStart_).count();
        // For example, 60 s with 45 elapsed is running with 15 left. With no test started the
        // state stays 0.
        if (elapsed < testSeconds_) {
            state = kTestRunning;
            remaining = static_cast<uint16_t>(testSeconds_ - elapsed);
        } else {
            state = kTestDone;
        }
    }
    std::vector<uint8_t> bytes;
    putU16(bytes, state);
    putU16(bytes, remaining);
    // Four used bytes, padded with zeros to 10.
    bytes.resize(10, 0);
    return bytes;
}

std::vector<uint8_t> DiscreteInputModule::testCounters() const {
    int64_t seconds = 0;
    if (testStart_) {
        seconds = std::chrono::duration_cast<std::chrono::seconds>(now() - *testStart_).count();
        // Capped at the test time, so a finished test keeps its final count: active energy for 30
        // s gives 300 on all ten counters.
        seconds = std::min<int64_t>(seconds, testSeconds_);
    }
    const auto pulses = static_cast<uint32_t>(seconds * kTestPulsesPerSecond[testEnergy_]);
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 10; ++n) putU32(bytes, pulses);
    return bytes;
}

std::array<uint16_t, 2> DiscreteInputModule::clockWords() const {
    const auto guard = lock();
    return clockWords_;
}

}  // namespace devsim
