// Helpers of the program's QtTest suites: a settings file of the test's
// own, the services wired to a scripted backend and a memory view, and a
// simulated line on COM1.
#pragma once

#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <mutex>
#include <vector>

#include "devsim/line.h"
#include "devsim/profile.h"
#include "io5309.h"
#include "shell/services/clock.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"
#include "support/scripted_backend.h"

namespace pwtest {

// Points the settings at a fresh file for the lifetime of the object.
class TempSettings {
public:
    TempSettings() {
        path_ = dir_.filePath("settings.ini");
        pw::Settings::useFile(path_);
    }
    ~TempSettings() { pw::Settings::useFile(QString()); }
    QString path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
};

// Counts the polling seam's calls.
class CountingPolling : public pw::PollingControl {
public:
    int stops = 0, starts = 0, clears = 0, indicatorPages = 0;
    bool running = false;
    bool stopPolling(bool) override {
        ++stops;
        const bool was = running;
        running = false;
        return was;
    }
    void startPolling() override {
        ++starts;
        running = true;
    }
    void clearSensors() override { ++clears; }
    bool isPolling() const override { return running; }
    // Takes a clear request while running; `clearRequests` records them.
    QList<QPair<uint16_t, uint8_t>> clearRequests;
    bool requestRegisterClear(PortHandle, uint16_t address, uint8_t code) override {
        if (!running) return false;
        clearRequests.append({address, code});
        return true;
    }
    QList<QPair<uint16_t, uint16_t>> renames;
    void sensorAddressChanged(PortHandle, uint16_t oldAddress, uint16_t newAddress) override {
        renames.append({oldAddress, newAddress});
    }
    void showIndicatorsPage() override { ++indicatorPages; }
};

// The waits the program and the library prescribed, recorded instead of
// waited (the program's clock and the library's sleep hook).
class Waits {
public:
    static void install() {
        clear();
        pw::clock::setHook([](uint32_t ms) {
            record(ms);
            return 0u;
        });
        xSetSleepHook(&Waits::record);
    }
    static void uninstall() {
        pw::clock::setHook({});
        xSetSleepHook(nullptr);
    }
    static std::vector<uint32_t> list() {
        std::lock_guard<std::mutex> lock(mutex());
        return waits();
    }
    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        waits().clear();
    }

private:
    static void record(uint32_t ms) {
        std::lock_guard<std::mutex> lock(mutex());
        waits().push_back(ms);
    }
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<uint32_t> &waits() {
        static std::vector<uint32_t> w;
        return w;
    }
};

// The process's services with a scripted backend, a memory view, a
// counting beeper and counting polling, and the waits recorded; the
// working canal closed and its menu state reset on both ends.
class ScriptedServices {
public:
    ScriptedServices() {
        Waits::install();
        auto &s = pw::services();
        s.ui.setBackend(&backend);
        s.ui.setBeeper(&beeper);
        s.setView(&view);
        s.setPolling(&polling);
        s.setNetwork(nullptr);
        reset();
    }
    ~ScriptedServices() {
        reset();
        auto &s = pw::services();
        s.ui.setBackend(nullptr);
        s.ui.setBeeper(nullptr);
        s.setView(nullptr);
        s.setPolling(nullptr);
        Waits::uninstall();
    }
    void reset() {
        auto &s = pw::services();
        s.canal.close();
        s.canal.menu() = pw::CanalMenuState{};
        while (s.ui.progress().depth() > 0) s.ui.popProgress();
        s.ui.endInputAlert();
        s.ui.setOneSensor(false);
        s.ui.forgetAddress();
    }
    pw::ScriptedBackend backend;
    pw::MemoryView view;
    pw::CountingBeeper beeper;
    CountingPolling polling;
};

// A line profile from its text; a test's own profile that does not parse
// stops the test program with the reason.
inline devsim::LineProfile lineProfile(const char *text) {
    std::string why;
    auto p = devsim::parseProfile(text, &why);
    if (!p) qFatal("profile: %s", why.c_str());
    return *p;
}

// A simulated line mapped to a COM port (default COM1).
class SimLine {
public:
    explicit SimLine(uint32_t port = 1, devsim::LineProfile profile = devsim::demoProfile())
        : port_(port), line_(std::make_unique<devsim::Line>(std::move(profile))) {
        std::string why;
        if (!line_->start(&why)) qFatal("simulated line: %s", why.c_str());
        comSetPortPath(port_, line_->slavePath().c_str());
    }
    ~SimLine() {
        pw::services().canal.close();
        line_->stop();
        comSetPortPath(port_, nullptr);
    }
    devsim::Line &line() { return *line_; }
    QString path() const { return QString::fromStdString(line_->slavePath()); }

private:
    uint32_t port_;
    std::unique_ptr<devsim::Line> line_;
};

}  // namespace pwtest
