// The measuring transducer: identity, live measurements and counters,
// telecontrol outputs, fixed data, status block or setting records,
// configuration, clock and seasons, passwords and line speed; its journals
// with the tariff program, and the curve memory.
//
// Writes that the program sends behind the access opening (address,
// password, speed, status and settings, configuration, season, password
// clear) are ignored without one. Status and setting writes also need the
// status password as the preceding value command; counter resets carry
// the drop password; telecontrol commands carry the confirmation word.
// Both passwords are 0 when the device leaves the factory.
//
// The factory side: the 35-byte adjustment block (commands 10-17, phase
// writes behind access and unlock, the common block behind access and, but
// on model 3, unlock), the clock calibration command 41 and the identity
// write (command 4 with the identity guard). Phase readings scale with the
// phase's coefficient words against the device's hidden true words.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "devsim/device.h"
#include "devsim/transducer_journal.h"
#include "devsim/transducer_measurement.h"

namespace devsim {

class Transducer : public Device {
public:
    Transducer(uint8_t address, uint32_t baud, const TransducerConfig &identity);

    static constexpr size_t kCoefficientBytes = 35;
    using Coefficients = std::array<uint8_t, kCoefficientBytes>;

    // A copy of the identity (the identity write changes it).
    TransducerConfig identity() const;

    // For tests and the 7351: the adjustment block, the calibrator value
    // (software below 10), the two clock rates (10 and above), and the
    // period the clock calibration module measures at the current value.
    Coefficients coefficients() const;
    void setCoefficients(const Coefficients &block);
    uint8_t calibratorValue() const;
    std::array<uint8_t, 2> clockRates() const;
    uint64_t clockPeriod() const;

    // On a calibration source (profile key source=1): the currents of
    // phases A, B, C it applies, at the nominal voltage, 50 Hz, angle 0. A
    // reading is applied x written word / true word of its range (range 2
    // below half the nominal current), with +-0.02 % noise. The true words
    // lie within 3 % of the start values and are fixed when the device is
    // made. Until a source sets them, the nominal current.
    void applySource(const std::array<double, 3> &amperes);
    std::array<double, 3> appliedCurrents() const;
    bool onSource() const { return identity_.onSource; }
    Coefficients trueCoefficients() const;

    // The 10 bytes of the identity reply.
    std::vector<uint8_t> identityBytes() const;

    // Lets `seconds` more pass for this device (counters, clock, timed
    // outputs), so tests need not wait.
    void advance(double seconds);

    std::optional<Reply> handle(const Request &request) override;

    // For tests: a copy of a journal (an empty one for an unknown code), a
    // journal replaced, and how many of its newest records every later
    // clear of a journal leaves behind (a device that writes one at once).
    TransducerJournal journal(uint8_t code) const;
    void setJournal(uint8_t code, const TransducerJournal &journal);
    void leaveOnClear(uint8_t code, size_t records);

    // For tests, the curve memory: the sensor state's bit 6 (another
    // controller reads the curve), a resume command the device takes
    // without resuming, and the frozen buffers (one bit each; the
    // recording stops when every buffer is frozen).
    void setCurveReadByOther(bool on);
    void ignoreCurveResume(bool on);
    void setFrozenBuffers(uint8_t buffers);

private:
    using Record = std::array<uint8_t, 9>;

    // Time, all under mutex_.
    double secondsSincePowerOn() const;
    double deviceSeconds() const;  // the device clock, seconds since 2000
    void catchUp();                // timed outputs, automatic fixing

    // Measurements and counters (transducer_data.cpp).
    std::optional<Reply> readData(const Request &request);
    void appendGroup(std::vector<uint8_t> &reply, int bit, double now) const;
    std::array<uint32_t, 4> energyCounters(double now) const;
    std::array<uint32_t, 2> pulseCounters(double now) const;
    uint8_t telesignalInputs(double now) const;
    void fixNow(uint32_t stamp);
    std::optional<Reply> resetEnergy(const Request &request);
    std::optional<Reply> resetPulses(const Request &request);
    std::optional<Reply> setFixPeriod(const Request &request);
    void scheduleAutomaticFixing();
    std::optional<Reply> telecontrol(const Request &request);

    // Status block, setting records, configuration, passwords, inside data
    // (transducer_settings.cpp).
    std::optional<Reply> setPassword(const Request &request);
    std::optional<Reply> writeStatusOrSetting(const Request &request);
    std::optional<Reply> readSetting(const Request &request);
    std::optional<Reply> setConfig(const Request &request);
    std::optional<Reply> readInsideData(const Request &request);
    void initialiseStatus();

    // Journals (transducer_journals.cpp).
    void initialiseJournals();
    uint8_t timeSliceRecordSize() const;
    TransducerJournal::Record timeSlice(double end, uint8_t status) const;
    void fillTimeSlices(double now);
    void fillEventJournals(double now);
    void fillEnergyJournals(double now);
    std::optional<Reply> journalInformation(const Request &request);
    std::optional<Reply> readJournal(const Request &request);
    std::optional<Reply> clearJournal(const Request &request);
    std::optional<Reply> setTimeSlices(const Request &request);
    void clearKeeping(uint8_t code);  // logs the clear in the flash journal
    void logFlashAccess(uint8_t operation);

    // Tariff tables, the number of tariffs, the per-tariff values
    // (transducer_tariffs.cpp).
    void initialiseTariffs();
    std::optional<Reply> tariffTable(const Request &request);
    std::optional<Reply> setTariffValue(const Request &request);
    std::optional<Reply> synchroniseMinute(const Request &request);
    std::optional<Reply> readTariffValuesOrSetting(const Request &request);

    // Curve memory (transducer_curves.cpp).
    void initialiseCurves();
    uint32_t samplesPerBuffer() const;
    bool allBuffersFrozen() const;
    std::vector<uint8_t> curveBlock(uint8_t buffer, uint16_t block) const;
    std::optional<Reply> readCurveBlock(const Request &request);
    std::optional<Reply> setCurveBuffers(const Request &request);
    std::optional<Reply> sensorState() const;

    // Clock and seasons (transducer.cpp).
    std::optional<Reply> setTimeOrReadInside(const Request &request);
    std::optional<Reply> readTimeOrClearPasswords(const Request &request);
    std::optional<Reply> setSeason(const Request &request);
    std::optional<Reply> setSpeed(const Request &request);

    // Adjustment block, clock calibration, identity write (transducer_factory.cpp).
    void initialiseFactory();
    std::optional<Reply> readCoefficients(const Request &request);
    std::optional<Reply> writePhaseCoefficients(const Request &request);
    std::optional<Reply> writeCommonCoefficients(const Request &request);
    std::optional<Reply> clockCalibration(const Request &request);
    void writeIdentity(const Request &request);
    PhaseCodes scaled(int phase, PhaseCodes codes) const;
    PhaseCodes onSourceCodes(int phase) const;

    TransducerConfig identity_;
    const TransducerMeasurement measurement_;
    const std::chrono::steady_clock::time_point poweredOn_;

    mutable std::mutex mutex_;  // the line thread serves, tests advance
    double skew_ = 0;           // seconds added by advance()
    double clockAtPowerOn_ = 0;
    double powerOnStamp_ = 0;
    double powerOffStamp_ = 0;

    std::array<uint32_t, 4> energyBase_{};
    double energySince_ = 0;
    std::array<uint32_t, 2> pulseBase_{};
    double pulsesSince_ = 0;
    std::vector<uint8_t> fixed_;  // the 44-byte snapshot
    double nextAutomaticFix_ = 0;

    uint8_t outputsOn_ = 0;
    uint8_t outputsLatch_ = 0;             // outputs that switched since the last clear
    std::array<double, 8> outputOffAt_{};  // < 0: held until the next command
    uint8_t errorByte_ = 0;
    std::array<uint8_t, 2> processorErrors_{};

    uint32_t statusPassword_ = 0;
    uint32_t dropPassword_ = 0;
    std::vector<uint8_t> status_;  // the device's own form of its status type
    std::array<Record, 16> setpointSlots_{};
    std::array<Record, 8> outputLogic_{};
    Record config_{};
    std::array<uint8_t, 6> season_{};
    uint8_t insideArea_ = 1;

    std::map<uint8_t, TransducerJournal> journals_;
    std::map<uint8_t, size_t> leftOnClear_;
    std::array<uint8_t, 3> timeSliceConfig_{};  // frame type, period in minutes (u16)
    std::array<uint16_t, 12> tariffValues_{};

    uint8_t curveBuffers_ = 4;
    uint16_t recordsAfterStop_ = 0;
    uint8_t writingBuffer_ = 0;
    uint8_t stoppedBuffers_ = 0;  // one bit per buffer holding a frozen curve
    bool recordingStopped_ = false;
    std::array<uint8_t, 2> stopMask_{};
    double curveSnapshot_ = 0;  // seconds since power-on of the last first read
    bool curveReadByOther_ = false;
    bool resumeIgnored_ = false;

    Coefficients coefficients_{};
    Coefficients trueCoefficients_{};
    uint8_t calibrator_ = 0;
    std::array<uint8_t, 2> rates_{};
    std::array<double, 3> applied_{};
    mutable std::minstd_rand noise_;
};

}  // namespace devsim
