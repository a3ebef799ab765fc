// A simulated line on a pseudo-terminal, mapped to COM1, for tests that go
// through the library's real path. The library's pauses are recorded
// instead of slept.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "devsim/line.h"
#include "devsim/profile.h"
#include "io5309.h"

namespace pwtest {

// Pauses the library asked for, in order.
class SleepRecorder {
public:
    static void install() {
        clear();
        xSetSleepHook(&SleepRecorder::record);
    }
    static void uninstall() { xSetSleepHook(nullptr); }
    static std::vector<uint32_t> pauses() {
        std::lock_guard<std::mutex> lock(mutex());
        return list();
    }
    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        list().clear();
    }

private:
    static void record(uint32_t ms) {
        std::lock_guard<std::mutex> lock(mutex());
        list().push_back(ms);
    }
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<uint32_t> &list() {
        static std::vector<uint32_t> l;
        return l;
    }
};

class SimLineTest : public ::testing::Test {
protected:
    // The devices on the line; the demo line unless a test says otherwise.
    virtual devsim::LineProfile profile() { return devsim::demoProfile(); }

    void SetUp() override {
        line_ = std::make_unique<devsim::Line>(profile());
        std::string error;
        ASSERT_TRUE(line_->start(&error)) << error;
        ASSERT_EQ(comSetPortPath(1, line_->slavePath().c_str()), 1);
        SleepRecorder::install();
        int32_t zero = 0;
        xSetDLLConfig(0, &zero);
        xSetDLLConfig(3, &zero);
        errClear();
    }

    void TearDown() override {
        for (PortHandle h : opened_) comCloseDevice(h);
        line_->stop();
        comSetPortPath(1, nullptr);
        SleepRecorder::uninstall();
        int32_t zero = 0;
        xSetDLLConfig(0, &zero);
        xSetDLLConfig(3, &zero);
    }

    // Opens COM1 (the simulated line) and closes it after the test.
    PortHandle openLine(uint32_t speed = 9600, uint32_t canalType = CANAL_DIRECT, uint32_t modeRTS = RTS_NONE) {
        const PortHandle h = comOpenDevice(1, speed, canalType, modeRTS, nullptr);
        if (h != IO5309_INVALID_HANDLE) opened_.push_back(h);
        return h;
    }

    // Shortens the wait for a reply that will not come.
    static void quickTimeouts(PortHandle h) { comSetTimeOutConstant(h, 80); }

    devsim::Line &line() { return *line_; }

private:
    std::unique_ptr<devsim::Line> line_;
    std::vector<PortHandle> opened_;
};

// A counter of a canal's statistics, read atomically.
inline uint32_t stat(PortHandle h, uint32_t PortStatistics::*field) {
    PortStatistics *s = comGetStatIO(h);
    return s ? __atomic_load_n(&(s->*field), __ATOMIC_RELAXED) : 0xFFFFFFFFu;
}

}  // namespace pwtest
