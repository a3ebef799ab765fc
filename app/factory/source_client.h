// The station's side of the calibration source: a Unix stream socket
// (setting SourceSocket, by default build-exchange.sock in the phasewarden
// folder of $XDG_RUNTIME_DIR). The folder must be ours with mode 0700 and
// the peer a process of our own user, or there is no connection. One
// connection at a time; each setting is answered by its echo.
//
// Any thread (one client belongs to the thread that runs the sequence).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "factory/sensor_build.h"

namespace pw {

class SourceClient {
public:
    // A wait of the given prescribed milliseconds; false when a stop came.
    using Wait = std::function<bool(uint32_t milliseconds)>;

    explicit SourceClient(QString path = socketPath());
    ~SourceClient();
    SourceClient(const SourceClient &) = delete;
    SourceClient &operator=(const SourceClient &) = delete;

    // Tries every 50 ms for up to 1000 ms; false when none answered in time
    // (or the folder or the peer is not ours).
    bool connectSource(const Wait &wait);
    // Writes the record, reads 66 bytes within 5 s; true when the eight
    // values came back unchanged.
    bool sendSource(const station::SourceRecord &record);
    // Command 1 (its answer ignored), then the connection closes. Nothing
    // when there is no connection.
    void disconnectSource();
    bool connected() const { return fd_ >= 0; }

    // The setting, or its default.
    static QString socketPath();
    static QString defaultSocketPath();
    static void setSocketPath(const QString &path);

private:
    bool tryOnce();
    QString path_;
    int fd_ = -1;
    station::SourceRecord record_;  // the last sent: "the record starts all zero"
};

}  // namespace pw
