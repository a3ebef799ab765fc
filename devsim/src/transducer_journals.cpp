// The transducer's journals: their sizes and capacities, the records a
// device in service has gathered, the information, record reads and the
// password clear, and the time-slice configuration.
#include <algorithm>
#include <cmath>

#include "devsim/transducer.h"
#include "devsim/transducer_clock.h"
#include "io5309_protocol.h"

namespace devsim {

namespace {

using JournalRecord = TransducerJournal::Record;

constexpr uint8_t kModel18 = 0x18;

constexpr uint8_t kTimeSlices = 1, kEmergencies = 4, kFlashAccess = 5;
constexpr uint8_t kDaily = 9, kMonthly = 10, kYearly = 11, kYearlySum = 12;
constexpr uint8_t kPowerLimit = 13, kPowerOnOff = 14, kTimeCorrection = 15;

constexpr double kDay = 86400;
constexpr int kSliceDaysKept = 2;  // the demo holds two days of slices
constexpr uint32_t kTimeSliceMemory = 0x10000;
constexpr uint16_t kCapacityLimit = 0x7FFF;

// Flash-access operations of the device's own log.
constexpr uint8_t kOpSetTime = 1, kOpSetAddress = 4, kOpSetpoints = 6, kOpTariffZones = 7;
constexpr uint8_t kOpStatusPassword = 11;
constexpr uint8_t kOpClearedBase = 15;  // + journal code: that journal was cleared
constexpr uint8_t kOpWrittenBase = 31;  // + journal code: that journal was written

// Time-slice status: bit 1 the device had just been switched on, bit 0 a
// telesignal input changed during the slice.
constexpr uint8_t kSliceOn = 0x02;
constexpr uint8_t kSliceTc = 0x01;

// Energy records from software version 10: the date, then four energies
// for each of the 12 tariffs.
constexpr size_t kTariffBlocks = 12;

void putU16(JournalRecord &out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void putU24(JournalRecord &out, uint32_t value) {
    putU16(out, static_cast<uint16_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 16));
}

void putU32(JournalRecord &out, uint32_t value) {
    putU16(out, static_cast<uint16_t>(value));
    putU16(out, static_cast<uint16_t>(value >> 16));
}

void putTime(JournalRecord &out, double secondsSince2000) {
    const SensorTimeBytes time = sensorTimeOf(secondsSince2000);
    out.insert(out.end(), time.begin(), time.end());
}

// Year - 2000, month, day (and hour, minute when asked).
void putDate(JournalRecord &out, double secondsSince2000, size_t fields = 3) {
    const SensorTimeBytes time = sensorTimeOf(secondsSince2000);
    out.insert(out.end(), time.begin(), time.begin() + static_cast<long>(fields));
}

// More load by day than by night: 0.5 at 3:00 up to 1.3 at 15:00.
double loadShape(double secondsSince2000) {
    const double hour = std::fmod(secondsSince2000, kDay) / 3600;
    return 0.9 - 0.4 * std::cos((hour - 3) / 24 * 2 * M_PI);
}

// How the energy of a day is shared among `tariffs` tariffs: tariff 1 the
// day, the others the night and the peaks.
double tariffShare(size_t tariff, size_t tariffs) {
    if (tariffs <= 1) return 1;
    return tariff == 1 ? 0.7 : 0.3 / static_cast<double>(tariffs - 1);
}

}  // namespace

void Transducer::initialiseJournals() {
    using J = TransducerJournal;
    const double now = deviceSeconds();
    timeSliceConfig_ = {3, 15, 0};  // four values every 15 minutes
    const uint8_t energySize = identity_.soft >= 10 ? static_cast<uint8_t>(3 + 16 * kTariffBlocks) : 20;
    const uint8_t sliceSize = timeSliceRecordSize();
    journals_[kTimeSlices] =
        J(sliceSize, static_cast<uint16_t>(std::min<uint32_t>(kTimeSliceMemory / sliceSize, kCapacityLimit)),
          J::WithPassword);
    journals_[kEmergencies] = J(16, 512, J::WithPassword);
    journals_[kFlashAccess] = J(10, 200, J::NoClear);
    journals_[kDaily] = J(energySize, 62, J::WithPassword);
    journals_[kMonthly] = J(energySize, 36, J::WithPassword);
    journals_[kYearly] = J(energySize, 10, J::WithPassword);
    journals_[kYearlySum] = J(energySize, 10, J::WithPassword);
    journals_[kPowerLimit] = J(16, 100, J::Freely);
    journals_[kPowerOnOff] = J(18, 100, J::NoClear);
    journals_[kTimeCorrection] = J(18, 100, J::NoClear);
    for (uint8_t code : {kTimeSlices, kEmergencies, kFlashAccess, kDaily, kMonthly, kYearly, kYearlySum, kPowerLimit,
                         kPowerOnOff, kTimeCorrection})
        journals_[code].clear(now);  // empty since now
    fillTimeSlices(now);
    fillEventJournals(now);
    fillEnergyJournals(now);

    on(IO5309_CMD_JOURNAL_INFO, [this](const Request &r) { return journalInformation(r); });
    on(IO5309_CMD_READ_JOURNAL, [this](const Request &r) { return readJournal(r); });
    onWrite(IO5309_CMD_CLEAR_JOURNAL, [this](const Request &r) { return clearJournal(r); });
    onWrite(IO5309_CMD_SET_CURVE_FRAMES, [this](const Request &r) { return setTimeSlices(r); });
    on(IO5309_CMD_GET_CURVE_FRAMES, [this](const Request &) {
        return Reply{0, {timeSliceConfig_.begin(), timeSliceConfig_.end()}};
    });
}

// From software version 10 (and on the "-18"): the end time (seconds since
// 2000), a 24-bit value per value and a status byte. Before: 16-bit values
// with the status in the top bits of the first, behind the time from
// version 4 on.
uint8_t Transducer::timeSliceRecordSize() const {
    static constexpr uint8_t kValues[] = {0, 1, 2, 4};
    const uint8_t values = kValues[std::min<uint8_t>(timeSliceConfig_[0], 3)];
    if (identity_.model == kModel18 || identity_.soft > 9) return static_cast<uint8_t>(4 + 3 * values + 1);
    return static_cast<uint8_t>((identity_.soft >= 4 ? 4 : 0) + 2 * values);
}

TransducerJournal::Record Transducer::timeSlice(double end, uint8_t status) const {
    static constexpr size_t kValues[] = {0, 1, 2, 4};
    const size_t values = kValues[std::min<uint8_t>(timeSliceConfig_[0], 3)];
    const double minutes = timeSliceConfig_[1] | timeSliceConfig_[2] << 8;
    const auto perHour = measurement_.energyPerHour();
    const double shape = loadShape(end);
    JournalRecord record;
    if (identity_.model == kModel18 || identity_.soft > 9) {
        putU32(record, static_cast<uint32_t>(end));
        for (size_t i = 0; i < values; ++i)
            putU24(record, static_cast<uint32_t>(perHour[i] * minutes / 60 * shape) & 0xFFFFFF);
        record.push_back(status);
        return record;
    }
    if (identity_.soft >= 4) putU32(record, static_cast<uint32_t>(end));
    for (size_t i = 0; i < values; ++i) {
        uint16_t code = static_cast<uint16_t>(std::min(perHour[i] * shape, 16383.0));
        if (i == 0) code |= static_cast<uint16_t>((status & kSliceOn ? 0x8000 : 0) | (status & kSliceTc ? 0x4000 : 0));
        putU16(record, code);
    }
    return record;
}

// Two days of slices up to the last full period; none while the device
// was off, and the first one after it marks the power-on.
void Transducer::fillTimeSlices(double now) {
    const double period = (timeSliceConfig_[1] | timeSliceConfig_[2] << 8) * 60.0;
    if (period <= 0) return;
    const double last = std::floor(now / period) * period;
    bool afterOutage = false;
    for (double end = last - kSliceDaysKept * kDay; end <= last; end += period) {
        if (end > powerOffStamp_ && end < powerOnStamp_) {
            afterOutage = true;
            continue;
        }
        const bool telesignal = std::fmod(end, 7 * 3600) < period;  // now and then
        const uint8_t status = static_cast<uint8_t>((afterOutage ? kSliceOn : 0) | (telesignal ? kSliceTc : 0));
        afterOutage = false;
        journals_[kTimeSlices].append(timeSlice(end, status), end);
    }
}

void Transducer::fillEventJournals(double now) {
    const bool model18 = identity_.model == kModel18;
    const uint16_t hertz = measurement_.frequencyCode(0);
    struct Emergency {
        double daysAgo;
        uint8_t situation, outputs, inputs;
        int16_t value;
    };
    // Setpoints that worked, a telesignal input that changed, an output.
    const Emergency emergencies[] = {
        {6.3, 1, 0x01, 0x00, static_cast<int16_t>(measurement_.nominalAmperes() * 1240)},
        {5.1, static_cast<uint8_t>(model18 ? 17 : 11), 0x00, 0x0C, 0},
        {3.7, 3, 0x02, 0x00, static_cast<int16_t>(measurement_.nominalVolts() * 8.2)},
        {1.2, static_cast<uint8_t>(model18 ? 18 : 12), 0x04, 0x00, 0},
    };
    for (const Emergency &e : emergencies) {
        const double at = now - e.daysAgo * kDay;
        JournalRecord record{e.situation};
        putTime(record, at);
        record.push_back(0x5A);  // the extra byte the newer models fill
        record.push_back(e.outputs);
        record.push_back(e.inputs);
        putU16(record, static_cast<uint16_t>(e.value));
        putU16(record, hertz);
        journals_[kEmergencies].append(record, at);
    }

    const std::pair<double, uint8_t> operations[] = {
        {20.5, kOpSetTime},
        {20.4, kOpSetAddress},
        {18.2, kOpTariffZones},
        {18.2, static_cast<uint8_t>(kOpWrittenBase + 7)},
        {18.1, static_cast<uint8_t>(kOpClearedBase + kDaily)},
        {10.6, kOpSetpoints},
        {10.5, kOpStatusPassword},
    };
    for (const auto &[daysAgo, operation] : operations) {
        JournalRecord record{operation};
        putTime(record, now - daysAgo * kDay);
        journals_[kFlashAccess].append(record, now - daysAgo * kDay);
    }

    // Two hours above the power limit in zone 2 (tariff 1), and one shorter.
    const double powerLimited[][2] = {{4.4, 7200}, {2.6, 2700}};
    for (const auto &[daysAgo, seconds] : powerLimited) {
        const double start = std::floor((now - daysAgo * kDay) / 60) * 60;
        JournalRecord record;
        putDate(record, start, 5);
        putDate(record, start + seconds, 5);
        record.push_back(2);
        record.push_back(1);
        putU32(record, static_cast<uint32_t>(measurement_.energyPerHour()[0] * 1.4));
        journals_[kPowerLimit].append(record, start + seconds);
    }

    // Outages before the last one, and the last one itself.
    const double outages[][2] = {{15.25, 300}, {9.8, 5400}};
    for (const auto &[daysAgo, seconds] : outages) {
        const double off = now - daysAgo * kDay;
        JournalRecord record;
        putTime(record, off);
        record.push_back(0);
        putTime(record, off + seconds);
        journals_[kPowerOnOff].append(record, off + seconds);
    }
    JournalRecord last;
    putTime(last, powerOffStamp_);
    last.push_back(0);
    putTime(last, powerOnStamp_);
    journals_[kPowerOnOff].append(last, powerOnStamp_);

    // The clock set right twice: four seconds fast, then 1.5 seconds slow.
    const double corrections[][2] = {{20.5, -4.0}, {7.5, 1.5}};
    for (const auto &[daysAgo, shift] : corrections) {
        const double before = now - daysAgo * kDay;
        JournalRecord record;
        putTime(record, before);
        record.push_back(0);
        putTime(record, before + shift);
        journals_[kTimeCorrection].append(record, before + shift);
    }
}

// Daily energies of the last 30 days, monthly of the last 12 months, yearly
// of the last 3 years, and the yearly sums; split by tariff.
void Transducer::fillEnergyJournals(double now) {
    const size_t tariffs = std::clamp<size_t>(config_[5], 1, kTariffBlocks);
    const auto perHour = measurement_.energyPerHour();
    const auto append = [&](uint8_t code, double at, double hours, double sumFactor) {
        const bool blocks = identity_.soft >= 10;
        JournalRecord record;
        putDate(record, at);
        if (blocks) {
            for (size_t t = 1; t <= kTariffBlocks; ++t)
                for (double rate : perHour)
                    putU32(record, t <= tariffs
                                       ? static_cast<uint32_t>(rate * hours * sumFactor * tariffShare(t, tariffs))
                                       : 0);
            journals_[code].append(record, at);
            return;
        }
        for (size_t t = 1; t <= tariffs; ++t) {
            JournalRecord one = record;
            one.push_back(static_cast<uint8_t>(t));
            for (double rate : perHour)
                putU32(one, static_cast<uint32_t>(rate * hours * sumFactor * tariffShare(t, tariffs)));
            journals_[code].append(one, at);
        }
    };
    const double today = std::floor(now / kDay) * kDay;
    for (int day = 30; day >= 1; --day) append(kDaily, today - day * kDay, 24 * (0.9 + 0.02 * (day % 7)), 1);
    const SensorTimeBytes date = sensorTimeOf(now);
    const auto firstOfMonth = [&](int monthsSince2000) {
        const uint8_t year = static_cast<uint8_t>(monthsSince2000 / 12);
        const uint8_t month = static_cast<uint8_t>(monthsSince2000 % 12 + 1);
        const std::array<uint8_t, 8> time = {year, month, 1, 0, 0, 0, 0, 0};
        return secondsOfSensorTime(time.data()).value_or(now);
    };
    const int thisMonth = date[0] * 12 + date[1] - 1;
    for (int month = 12; month >= 1; --month) append(kMonthly, firstOfMonth(thisMonth - month), 24 * 30.4, 1);
    for (int year = 3; year >= 1; --year) {
        const double first = firstOfMonth((date[0] - year) * 12);
        append(kYearly, first, 24 * 365, 1);
        append(kYearlySum, first, 24 * 365, 4 - year);  // the years so far added up
    }
}

TransducerJournal Transducer::journal(uint8_t code) const {
    std::lock_guard lock(mutex_);
    const auto found = journals_.find(code);
    return found == journals_.end() ? TransducerJournal{} : found->second;
}

void Transducer::setJournal(uint8_t code, const TransducerJournal &journal) {
    std::lock_guard lock(mutex_);
    journals_[code] = journal;
}

void Transducer::leaveOnClear(uint8_t code, size_t records) {
    std::lock_guard lock(mutex_);
    leftOnClear_[code] = records;
}

std::optional<Reply> Transducer::journalInformation(const Request &request) {
    const auto found = journals_.find(request.params[0]);
    if (found == journals_.end()) return std::nullopt;
    if (std::ranges::find(identity_.deadFlash, request.params[0]) != identity_.deadFlash.end())
        return Reply{0, std::vector<uint8_t>(found->second.information().size(), 0xFF)};
    return Reply{0, found->second.information()};
}

// Byte 0 the journal, bytes 1-2 the first record (0 the newest), bytes 3-4
// how many. Slots never written read as erased memory.
std::optional<Reply> Transducer::readJournal(const Request &request) {
    const auto found = journals_.find(request.params[0]);
    const uint16_t first = paramWord(request.params, 1);
    const uint16_t count = paramWord(request.params, 3);
    if (found == journals_.end() || count == 0 || first + count > found->second.capacity()) return std::nullopt;
    return Reply{0, found->second.read(first, count)};
}

// Byte 0 the journal, bytes 1-4 the drop password where the journal asks
// for it. A journal that cannot be cleared ignores the command.
std::optional<Reply> Transducer::clearJournal(const Request &request) {
    const uint8_t code = request.params[0];
    const auto found = journals_.find(code);
    if (found == journals_.end()) return std::nullopt;
    const auto level = found->second.clearLevel();
    const bool allowed = level == TransducerJournal::Freely ||
                         (level == TransducerJournal::WithPassword && paramLong(request.params, 1) == dropPassword_);
    if (allowed) clearKeeping(code);
    return std::nullopt;
}

void Transducer::clearKeeping(uint8_t code) {
    const double now = deviceSeconds();
    const auto left = leftOnClear_.find(code);
    journals_[code].clear(now, left == leftOnClear_.end() ? 0 : left->second);
    // The slice in progress goes in at once.
    if (code == kTimeSlices) journals_[code].append(timeSlice(now, 0), now);
    logFlashAccess(static_cast<uint8_t>(kOpClearedBase + code));
}

void Transducer::logFlashAccess(uint8_t operation) {
    const double now = deviceSeconds();
    JournalRecord record{operation};
    putTime(record, now);
    journals_[kFlashAccess].append(record, now);
}

// Frame type 1 to 3 (one, two or four values a slice) and the period in
// minutes. Another frame type changes the record size: the slices kept so
// far are gone.
std::optional<Reply> Transducer::setTimeSlices(const Request &request) {
    const uint8_t type = request.params[0];
    const uint16_t minutes = paramWord(request.params, 1);
    if (type < 1 || type > 3 || minutes == 0) return std::nullopt;
    const bool newType = type != timeSliceConfig_[0];
    timeSliceConfig_ = {type, request.params[1], request.params[2]};
    if (newType) {
        const uint8_t size = timeSliceRecordSize();
        journals_[kTimeSlices].reformat(
            size, static_cast<uint16_t>(std::min<uint32_t>(kTimeSliceMemory / size, kCapacityLimit)), deviceSeconds());
    }
    return std::nullopt;
}

}  // namespace devsim
