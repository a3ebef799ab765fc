/*
 * Simulates an analog input module that reads a voltage or current in one of several modes, or a
 * thermocouple through a 16-bit code table. The constructor fills that table with the maker's
 * linear curve and registers the command handlers. Mode changes, calibrations and table writes
 * need an access grant first. Table writes mark the table unloaded until a table-end command
 * comes. dataReply packs mode, two status bytes and the reading. The reading comes from read(),
 * which clamps to the mode's scale or interpolates in the table. advance() replaces the signal
 * with a slow 40-second wave.
 */
#include "devsim/modules/analog_input.h"

#include <cmath>

#include "io5309_protocol.h"

namespace devsim {

namespace {
constexpr uint8_t kThermocoupleMode = 33;
constexpr uint8_t kCurrentMode = 16;
constexpr uint8_t kNoTable = 0x40;        // status byte 1
constexpr uint8_t kRangeExceeded = 0x80;  // status byte 1
// In status byte 2 this bit is set whenever the table is unloaded or not the maker's.
constexpr uint8_t kNotMakersTable = 0x10;  // status byte 2: clear while the maker's table is loaded
constexpr uint8_t kExternalZero = 0x40;   // status byte 2
constexpr uint8_t kExternalGain = 0x80;   // status byte 2

enum CalibrationKind : uint8_t { kZero = 1, kGain = 2, kInternal = 4 };

// Full scale of each mode, in the signal's micro-units.
std::optional<int32_t> fullScale(uint8_t mode) {
    // Modes not listed here, the thermocouple included, give no scale.
    switch (mode) {
        case 1:
            return 10'000'000;
        case 2:
            return 5'000'000;
        case 3:
            return 2'560'000;
        case 4:
            return 1'280'000;
        case 5:
            return 640'000;
        case 6:
            return 320'000;
        case 7:
            return 80'000;
        case 8:
            return 20'000;
        // Current mode shares the 20000 scale of mode 8, but its range starts at zero.
        case kCurrentMode:
            return 20'000;
        default:
            return std::nullopt;
    }
}

// Microvolts to a table code, as the module's converter scales them.
int32_t codeOfMicrovolts(int32_t microvolts) {
    // Negative values use a slightly smaller factor: 1000 µV gives 410 (409.6 rounded), and -1000
    // µV gives -410 (-409.5875 rounded).
    const double k = microvolts >= 0 ? 0.4096 : 0.4095875;
    return static_cast<int32_t>(std::lround(microvolts * k));
}

constexpr int kMakersStart = 0;
constexpr int kMakersStep = 4;
constexpr double kMakersMicrovoltsPerDegree = 41;
}  // namespace

AnalogInputModule::AnalogInputModule(uint8_t address, uint32_t baud, const ModuleConfig &identity)
    : Module(address, baud, identity), status1_(IO5309_MODULE_STATUS_RESET) {
    // Entry i is the code of 164·i µV (41 × 4 × i): entry 1 gives 67 and entry 2 gives 134.
    for (size_t i = 0; i < kTableSize; ++i)
        table_[i] =
            static_cast<int16_t>(codeOfMicrovolts(static_cast<int32_t>(kMakersMicrovoltsPerDegree * kMakersStep * i)));
    // Start 0 and step 4 make entry i stand for 4·i degrees.
    tableInfo_ = {static_cast<uint8_t>(kMakersStart), kMakersStep, 'K', 0, 0, 0, 0, 0};

    on(IO5309_7310_GET_DATA, [this](const Request &request) {
        Reply reply{0, dataReply()};
        // The reply is built before the status is cleared, so it still shows the flags being
        // reset.
        if (request.params[8] & IO5309_RESET_STATUS_FLAG) status1_ = 0;
        return reply;
    });
    on(IO5309_7310_GET_MODE, [this](const Request &) { return Reply{0, {mode_}}; });
    onWrite(IO5309_7310_SET_MODE, [this](const Request &request) -> std::optional<Reply> {
        const uint8_t mode = request.params[0];
        // Any other mode is ignored, and the current mode stays.
        if (mode == kThermocoupleMode || fullScale(mode)) mode_ = mode;
        return std::nullopt;
    });
    on(IO5309_7310_RESET_STATUS, [this](const Request &) -> std::optional<Reply> {
        status1_ = 0;
        return std::nullopt;
    });
    // Only zero and gain calibrations show in status byte 2. Any other kind, internal included,
    // leaves the flag as it was.
    onWrite(IO5309_7310_CALIBRATE, [this](const Request &request) -> std::optional<Reply> {
        // The internal calibration is over before the next request comes.
        if (request.params[0] == kZero)
            calibration_ = kExternalZero;
        else if (request.params[0] == kGain)
            calibration_ = kExternalGain;
        return std::nullopt;
    });
    onWrite(IO5309_7310_CALIBRATE_STOP, [this](const Request &) -> std::optional<Reply> {
        calibration_ = 0;
        return std::nullopt;
    });
    on(IO5309_7310_READ_TABLE, [this](const Request &request) { return readBlock(request.params[0]); });
    onWrite(IO5309_7310_WRITE_TABLE, [this](const Request &request) -> std::optional<Reply> {
        writeBlock(request);
        return std::nullopt;
    });
    onWrite(IO5309_7310_TABLE_END, [this](const Request &request) -> std::optional<Reply> {
        endTable(request);
        return std::nullopt;
    });
    // A restart restores the reset status and clears calibration. The mode and table stay as they
    // are.
    on(IO5309_7310_RESTART, [this](const Request &) -> std::optional<Reply> {
        status1_ = IO5309_MODULE_STATUS_RESET;
        calibration_ = 0;
        return std::nullopt;
    });
}

// Live: the signal drifts slowly within 60 % of the mode's scale (a
// current within 20 to 80 %; a thermocouple over most of the maker's table).
void AnalogInputModule::advance() {
    constexpr double kPi = 3.14159265358979323846;
    // The wave has a period of 40 s.
    const double wave = std::sin(2 * kPi * liveSeconds() / 40.0);
    if (mode_ == kThermocoupleMode) {
        const double top = kMakersMicrovoltsPerDegree * kMakersStep * (kTableSize - 1);
        // The signal moves between 20 and 80 % of the microvolts at the table's last entry.
        signal_ = static_cast<int32_t>(std::lround(top * (0.5 + 0.3 * wave)));
        return;
    }
    const auto scale = fullScale(mode_);
    if (!scale) return;
    // Voltage modes swing across ±60 % of full scale, and current between 20 and 80 %.
    signal_ = mode_ == kCurrentMode ? static_cast<int32_t>(std::lround(*scale * (0.5 + 0.3 * wave)))
                                    : static_cast<int32_t>(std::lround(*scale * 0.6 * wave));
}

void AnalogInputModule::setSignal(int32_t microunits) {
    const auto guard = lock();
    signal_ = microunits;
}

uint8_t AnalogInputModule::mode() const {
    const auto guard = lock();
    return mode_;
}

bool AnalogInputModule::tableLoaded() const {
    const auto guard = lock();
    return tableLoaded_;
}

bool AnalogInputModule::tableByMaker() const {
    const auto guard = lock();
    return tableByMaker_;
}

int16_t AnalogInputModule::tableCode(size_t index) const {
    const auto guard = lock();
    return table_.at(index);
}

// Mode, status byte 1, status byte 2, value (i32); the header carries the
// three bytes after it as zeros.
std::vector<uint8_t> AnalogInputModule::dataReply() {
    const Reading reading = read();
    uint8_t status1 = status1_;
    if (!tableLoaded_) status1 |= kNoTable;
    if (reading.exceeded) status1 |= kRangeExceeded;
    // Status byte 2 is clear of kNotMakersTable only when a loaded table is also the maker's.
    const uint8_t status2 = calibration_ | (tableLoaded_ && tableByMaker_ ? 0 : kNotMakersTable);
    // A negative value goes out as its two's-complement bytes, low byte first.
    const auto v = static_cast<uint32_t>(reading.value);
    return {mode_,
            status1,
            status2,
            static_cast<uint8_t>(v),
            static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

AnalogInputModule::Reading AnalogInputModule::read() const {
    if (mode_ == kThermocoupleMode) return readThermocouple();
    const auto scale = fullScale(mode_);
    // An unknown mode gives a default Reading.
    if (!scale) return {};
    // In mode 8 a signal of 25000 reads as 20000 with range exceeded, and -25000 reads as -20000.
    const int32_t low = mode_ == kCurrentMode ? 0 : -*scale;
    if (signal_ > *scale) return {*scale, true};
    if (signal_ < low) return {low, true};
    return {signal_, false};
}

// Tenths of a degree, interpolated between the two table points around
// the signal's code; beyond the table the nearest end, range exceeded.
AnalogInputModule::Reading AnalogInputModule::readThermocouple() const {
    if (!tableLoaded_) return {};
    // The start byte is read as signed, so 0xF6 gives -10 degrees.
    const int start = static_cast<int8_t>(tableInfo_[0]);
    const int step = tableInfo_[1];
    // With start 0 and step 4, index 2.5 gives 100 tenths, that is 10.0 degrees.
    const auto tenthsAt = [&](double index) { return static_cast<int32_t>(std::lround((start + step * index) * 10)); };
    const int32_t code = codeOfMicrovolts(signal_);
    // The scan assumes the codes rise with the index. A code below the first entry gives the
    // table's start temperature, marked exceeded.
    if (code < table_.front()) return {tenthsAt(0), true};
    for (size_t i = 0; i + 1 < kTableSize; ++i) {
        const int32_t low = table_[i];
        const int32_t high = table_[i + 1];
        if (code >= low && code <= high) {
            // Equal neighbouring codes give fraction 0 and the lower point. The first bracketing
            // pair found wins.
            const double fraction = high == low ? 0 : double(code - low) / (high - low);
            return {tenthsAt(static_cast<double>(i) + fraction), false};
        }
    }
    // A code above every entry gives the last point, marked exceeded.
    return {tenthsAt(kTableSize - 1), true};
}

std::optional<Reply> AnalogInputModule::readBlock(uint8_t block) const {
    if (block == IO5309_7310_TABLE_INFO_BLOCK) return Reply{0, {tableInfo_.begin(), tableInfo_.end()}};
    // Each block holds 4 entries as 8 bytes, low byte first. A block past the table gives no
    // reply.
    if (block >= kTableSize / 4) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < 4; ++i) {
        const auto code = static_cast<uint16_t>(table_[block * 4 + i]);
        bytes.push_back(static_cast<uint8_t>(code));
        bytes.push_back(static_cast<uint8_t>(code >> 8));
    }
    return Reply{0, bytes};
}

void AnalogInputModule::writeBlock(const Request &request) {
    const uint8_t block = request.params[0];
    if (block == IO5309_7310_TABLE_INFO_BLOCK) {
        // The info block takes the parameter bytes after the block number.
        std::copy(request.params.begin() + 1, request.params.end(), tableInfo_.begin());
    } else if (block < kTableSize / 4) {
        for (size_t i = 0; i < 4; ++i)
            table_[block * 4 + i] = static_cast<int16_t>(paramWord(request.params, 1 + 2 * i));
    } else {
        // An unknown block changes nothing and keeps the loaded flag.
        return;
    }
    // Any accepted write marks the table unloaded until a table-end command comes.
    tableLoaded_ = false;
}

void AnalogInputModule::endTable(const Request &request) {
    tableLoaded_ = true;
    // The table counts as the maker's only when the end word matches.
    tableByMaker_ = paramWord(request.params, 0) == IO5309_TABLE_END_WORD;
}

}  // namespace devsim
