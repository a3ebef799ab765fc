// The exchange monitor's data: the lines of the library's trace hook
// (every exchange-log line, log on or off, and the network requests),
// kept in a ring of the last 20 000, with the texts the window shows and
// saves. The hook's side only copies a line into a pending list under a
// lock; the window takes the pending lines on its own thread.
// Thread rule: record() from any thread (the hook); everything else on
// the main thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "io5309.h"

namespace pw::net {

struct TraceEntry {
    qint64 msecsSinceEpoch = 0;  // local wall clock when the line came
    PortHandle canal = IO5309_INVALID_HANDLE;
    QString port;       // "COM1", "\\host" ...; filled on the main thread
    QString direction;  // ">>", "<<" or the error word
    QByteArray bytes;
};

// ">>" for a request ("  ", ">> "), "<<" for a reply line (blanks, "<< "),
// else the error word without blanks and colon ("ErrorCRCHeadPocket").
QString traceDirection(const char *prefix);
// "05 64 00 ..." (upper case).
QString traceHex(const QByteArray &bytes);
// "05 64 00 ...  |.d..|": the hex, then the printable bytes.
QString traceHexAscii(const QByteArray &bytes);
// hh:mm:ss.zzz
QString traceTime(qint64 msecsSinceEpoch);

class ExchangeTrace {
public:
    static constexpr int kCapacity = 20000;

    ExchangeTrace();
    ~ExchangeTrace();  // removes the hook when it is installed
    ExchangeTrace(const ExchangeTrace &) = delete;
    ExchangeTrace &operator=(const ExchangeTrace &) = delete;

    // Installs and removes this trace as the library's hook.
    void install();
    void uninstall();
    bool installed() const { return installed_; }

    // The hook: any thread.
    void record(PortHandle canal, const char *prefix, const uint8_t *bytes, uint32_t count);

    // Main thread: the pending lines moved into the ring (port names looked
    // up); how many came. While paused they stay pending, up to the ring's size.
    int take();
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    void clear();

    const std::deque<TraceEntry> &entries() const { return ring_; }
    // The entries of one port ("" = all).
    std::vector<const TraceEntry *> filtered(const QString &port) const;
    QStringList ports() const;

    // One row: time, Δ ms to the previous row shown, port, direction, hex.
    static QStringList columns(const TraceEntry &entry, const TraceEntry *previous, bool ascii);
    // The save file's lines (tab-separated columns) of the rows shown.
    QStringList saveLines(const QString &port, bool ascii) const;
    // "Exchange-yyyyMMdd-hhmmss.txt"
    static QString saveFileName(qint64 msecsSinceEpoch);

private:
    static void hook(void *context, PortHandle canal, const char *prefix, const uint8_t *bytes, uint32_t count);

    std::mutex mutex_;
    std::vector<TraceEntry> pending_;  // under mutex_
    std::deque<TraceEntry> ring_;
    QHash<PortHandle, QString> names_;
    bool paused_ = false;
    bool installed_ = false;
};

}  // namespace pw::net
