// Discrete input module 0x7302: eight inputs with a change register, four
// pulse counters fed by inputs 8, 7, 6 and 5, the contact-bounce filter and
// a counting test mode. Program versions below 242 fix data with 0x68 and
// return it with 0x69; from 242 the module also keeps a calendar clock, a
// journal of input changes filtered by a mask, its power times, and fixed
// data taken with 0x16 and read with 0x71.
#pragma once

#include <vector>

#include "devsim/modules/module.h"

namespace devsim {

class DiscreteInputModule : public Module {
public:
    static constexpr uint8_t kNewProgram = 242;
    static constexpr size_t kJournalCapacity = 255;

    DiscreteInputModule(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    // The inputs change: edges are registered, rising edges counted, and
    // (from 242) changes of masked inputs journalled.
    void setInputs(uint8_t inputs);
    uint8_t inputs() const;
    uint32_t counter(int n) const;  // 1 to 4
    uint8_t method() const;
    // The clock coefficient words (command 5): active, passive.
    std::array<uint16_t, 2> clockWords() const;
    // The module clock, in seconds since 2000-01-01 UTC.
    uint32_t clockSeconds() const;

private:
    std::array<uint16_t, 2> clockWords_{32768, 32768};
    using ModuleTime = std::array<uint8_t, 5>;  // seconds (LE) and a 1/256 s fraction
    struct Snapshot {
        uint32_t seconds = 0;
        std::array<uint8_t, 9> inputs{};
        std::array<uint32_t, 4> counters{};
    };

    bool isNew() const { return identity().program >= kNewProgram; }
    void advance() override;
    void registerOldFixing();
    void registerClockAndJournal();
    void registerTestMode();

    DataBytes inputsReply();
    std::vector<uint8_t> countersBytes(const std::array<uint32_t, 4> &counters) const;
    std::vector<uint8_t> bounceTimes() const;
    void fix();
    ModuleTime moduleTime() const;
    std::vector<uint8_t> testState() const;
    std::vector<uint8_t> testCounters() const;

    uint8_t inputs_ = 0;
    uint8_t changes_ = 0;
    std::array<uint8_t, 8> bounceTimes_{};
    uint8_t method_ = 0;
    std::array<uint16_t, 8> measuredBounce_{};
    std::array<uint32_t, 4> counters_{};
    Snapshot fixed_;
    std::vector<std::array<uint8_t, 6>> journal_;
    uint8_t journalMask_ = 0xFF;
    int64_t clockOffset_ = 0;  // module clock minus the computer's, seconds
    ModuleTime powerOn_{};
    ModuleTime powerOff_{};
    std::optional<Clock::time_point> testStart_;
    uint16_t testSeconds_ = 0;
    uint8_t testEnergy_ = 0;
    double liveAt_ = 0;  // the module clock of the last live step
};

}  // namespace devsim
