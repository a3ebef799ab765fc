// Device discovery: one search cycle over the free serial ports (and the
// servers named in NetHosts): at each speed that answers, every address of
// the range is asked for its identity, and each device found is listed
// with the canal, speed and address to reopen it by.
//
// The fast search (options.fast; "Быстрый поиск", `pwctl scan --fast`)
// waits for a silent address only as long as the identity reply takes on
// the wire at the line's speed plus a margin, instead of the canal's
// read time-out; a reply begun later is reported as a slow answer (the
// full search finds it), never listed under another address. Free serial
// ports are then searched side by side, one thread per port, and the
// devices are listed in the order a port-by-port search gives.
//
// runCycle blocks for as long as the line takes, so the window runs it on a
// worker thread; it reports through an observer (called on that thread, or
// in a fast search on the ports' threads one call at a time) and stops
// within one exchange after cancel().
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "io5309.h"

namespace pw {

struct DiscoveryCanal {
    QString name;                  // "COM%d", or the computer name of a network canal
    uint32_t port = 0;             // COM port number (serial entries)
    uint32_t mode = CANAL_DIRECT;  // CANAL_DIRECT or CANAL_NETWORK
};

struct FoundDevice {
    SensorType identity{};  // kvGetType's record
    uint32_t kind = 0;      // IO5309_KIND_TRANSDUCER or IO5309_KIND_MODULE
    uint16_t typeCode = 0;
    QString name;        // "VX %X-%X.%X" or "ИПЦ %X-%X-%d.%d"
    QString canalText;   // "COM1:9600" or "NET:<pipe>"
    QString pipeTarget;  // the computer name of a network canal
    uint16_t serial = 0;
    uint32_t port = 0;
    uint32_t speed = 0;  // 0 on a network canal
    uint32_t canalMode = CANAL_DIRECT;
    uint16_t address = 0;
    // " name; serial; 0xAAAA; canal; device type name"
    QString line() const;
};

// Fills a found-device entry from kvGetType's answer (no canal details).
FoundDevice foundDevice(uint32_t kind, const SensorType &identity, uint16_t address);

struct DiscoveryOptions {
    bool serial = true;    // "Rs232"
    bool network = false;  // "Сеть"
    uint16_t minAddress = 0;
    uint16_t maxAddress = 0xFE;    // FF, the broadcast, is never scanned
    bool stopAtFirstCanal = true;  // "Break"
    bool hadWorkingCanal = false;
    uint32_t workingPort = 0;
    uint32_t modeRTS = RTS_NONE;
    QStringList netHosts;
    std::vector<uint32_t> speeds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // Serial canals: the read time-out constant set after the open (0
    // keeps the library's); the window passes TimeOutConstant.
    int32_t timeOutConstant = 0;
    // The serial ports to search, in this order (empty: every free port).
    std::vector<uint32_t> ports;
    bool fast = false;         // "Быстрый поиск"
    uint32_t fastMargin = 40;  // FastFindMargin, ms
};

// The read time-out of the fast search at a speed: the identity request
// and its reply on the wire (10 bits a byte; the request may still be
// leaving the UART or the converter when the wait starts) plus the margin.
uint32_t fastReplyBound(uint32_t speed, uint32_t marginMs);

class DiscoveryObserver {
public:
    virtual ~DiscoveryObserver() = default;
    virtual void pushProgress(const QString &, bool /*replace*/) {}
    virtual void popProgress() {}
    virtual void canalsListed(int /*count*/) {}
    virtual void deviceFound(const FoundDevice &, int /*total*/) {}
    virtual void canalSpeed(const QString & /*panelText*/) {}
    virtual void addressProbed(const QString & /*canalName*/, uint16_t /*address*/, uint32_t /*speed*/,
                               bool /*answered*/) {}
    virtual void scanEnded() {}  // status panel 3 back to a blank
    virtual void error(const QString &) {}
    // Fast search: something answered after the bound near this address,
    // so it was not listed; the full search finds it.
    virtual void slowAnswer(const QString & /*canalName*/, uint16_t /*address*/, uint32_t /*speed*/) {}
};

// The text of a slow answer for the status line and the standard error.
QString slowAnswerText(const QString &canalName, uint16_t address, uint32_t speed);

class DeviceDiscovery {
public:
    static constexpr int kMaxCanals = 32;
    static constexpr int kMaxDevices = 64;

    // One search cycle; returns the number of devices found (at most kMaxDevices).
    int runCycle(const DiscoveryOptions &options, DiscoveryObserver &observer);
    void cancel() { cancelled_ = true; }
    void resetCancel() { cancelled_ = false; }
    bool cancelled() const { return cancelled_; }

    const std::vector<DiscoveryCanal> &canals() const { return canals_; }
    const std::vector<FoundDevice> &found() const { return found_; }

    // The order canals are scanned in: the working canal's port first.
    static std::vector<DiscoveryCanal> scanOrder(const std::vector<DiscoveryCanal> &canals,
                                                 const DiscoveryOptions &options);

private:
    // Where one canal's scan puts what it finds: straight into the list
    // (one canal after another), or aside until the ports searched side by
    // side are merged in order.
    struct Sink {
        std::vector<FoundDevice> &found;
        bool live = true;                                   // report each device as it is found
        std::function<bool()> stop = [] { return false; };  // a port before it found something
    };

    void listCanals(const DiscoveryOptions &options, DiscoveryObserver &observer);
    PortHandle openEntry(const DiscoveryCanal &entry, const DiscoveryOptions &options, DiscoveryObserver &observer);
    void runSequential(const std::vector<DiscoveryCanal> &order, const DiscoveryOptions &options,
                       DiscoveryObserver &observer);
    void runParallel(const std::vector<DiscoveryCanal> &order, const DiscoveryOptions &options,
                     DiscoveryObserver &observer);
    void scanCanal(PortHandle canal, const DiscoveryCanal &entry, const DiscoveryOptions &options,
                   DiscoveryObserver &observer, Sink &sink);
    bool speedAnswers(PortHandle canal, uint32_t speed, const DiscoveryOptions &options);
    void scanAddresses(PortHandle canal, const DiscoveryCanal &entry, uint32_t speed, const DiscoveryOptions &options,
                       DiscoveryObserver &observer, Sink &sink);
    uint32_t askIdentity(PortHandle canal, uint16_t address, uint32_t speed, const DiscoveryOptions &options,
                         SensorType &identity, int &lateAt);

    std::atomic<bool> cancelled_{false};
    std::vector<DiscoveryCanal> canals_;
    std::vector<FoundDevice> found_;
};

}  // namespace pw
