#include "devsim/line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "devsim/device.h"
#include "devsim/modules/clock_calibration.h"
#include "devsim/modules/interface_converter.h"
#include "devsim/transducer.h"
#include "io5309_protocol.h"
#include "line_writer.h"
#include "pty.h"
#include "transmission.h"

namespace devsim {

namespace {

// Filler streams need some speed even when the PC side set none.
constexpr uint32_t kFallbackBaud = 9600;

// Transmission time of n bytes at 10 bits per byte.
std::chrono::nanoseconds byteTimes(size_t n, uint32_t baud) {
    return std::chrono::nanoseconds(static_cast<int64_t>(n * 10'000'000'000ULL / baud));
}

bool isPerRequest(Fault kind) { return kind == Fault::Silence || kind == Fault::EndlessStream; }

ReceivedFrame describe(const RequestBytes &bytes, uint32_t baud, std::chrono::system_clock::time_point wallAt) {
    ReceivedFrame frame;
    frame.bytes = bytes;
    frame.address = bytes[4];
    frame.command = bytes[6];
    std::copy_n(bytes.begin() + 7, frame.params.size(), frame.params.begin());
    frame.crcOk = requestCrcOk(bytes);
    frame.baud = baud;
    frame.at = std::chrono::steady_clock::now();
    frame.wallAt = wallAt;
    return frame;
}

}  // namespace

struct Line::Impl {
    std::mutex devicesMutex;
    std::vector<std::unique_ptr<Device>> devices;

    Pty pty;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> pacing{false};

    std::mutex faultsMutex;  // guards faults and filters
    std::vector<FaultSpec> faults;
    struct Filter {
        ReplyFilter rule;
        int seen = 0;  // replies to its command since it was set
    };
    std::vector<Filter> filters;

    mutable std::mutex journalMutex;
    mutable std::condition_variable journalGrew;
    std::vector<ReceivedFrame> journal;

    void serve();
    void onFrame(const RequestBytes &bytes, const LineWriter &writer, std::chrono::system_clock::time_point wallAt);
    Answers dispatch(const Request &request, uint32_t baud);
    std::vector<FaultSpec> takeFaults(bool replying);
    bool takeLostRequest(uint8_t command);
    void applyFilters(uint8_t command, Answers &answers, std::vector<FaultSpec> &faults);
    void record(const ReceivedFrame &frame);
    void closeAll();
};

Line::Line(LineProfile profile) : impl_(std::make_unique<Impl>()) {
    for (const auto &config : profile.devices) impl_->devices.push_back(makeDevice(config));
    // The clock calibration module measures the clock of the line's first transducer.
    Transducer *transducer = nullptr;
    for (const auto &d : impl_->devices)
        if (!transducer) transducer = dynamic_cast<Transducer *>(d.get());
    if (transducer)
        for (const auto &d : impl_->devices)
            if (auto *meter = dynamic_cast<ClockCalibrationModule *>(d.get()))
                meter->setSource([transducer] { return transducer->clockPeriod(); });
    for (const auto &fault : profile.faults) injectFault(fault);
    for (const auto &filter : profile.filters) addReplyFilter(filter);
}

Line::~Line() { stop(); }

bool Line::start(std::string *error) {
    if (impl_->thread.joinable()) {
        if (error) *error = "the line is already running";
        return false;
    }
    if (!openPty(impl_->pty, error)) return false;
    if (pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error) *error = "pipe2 failed";
        impl_->closeAll();
        return false;
    }
    impl_->thread = std::thread([this] { impl_->serve(); });
    return true;
}

void Line::stop() {
    if (!impl_->thread.joinable()) return;
    const char byte = 0;
    (void)!write(impl_->wake[1], &byte, 1);
    impl_->thread.join();
    impl_->closeAll();
}

void Line::Impl::closeAll() {
    closePty(pty);
    for (int &fd : wake) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

const std::string &Line::slavePath() const { return impl_->pty.slavePath; }

void Line::setPacing(bool on) { impl_->pacing = on; }

void Line::injectFault(const FaultSpec &fault) {
    if (fault.count <= 0) return;
    std::lock_guard lock(impl_->faultsMutex);
    impl_->faults.push_back(fault);
}

void Line::addReplyFilter(const ReplyFilter &filter) {
    std::lock_guard lock(impl_->faultsMutex);
    impl_->filters.push_back({filter});
}

void Line::clearFaults() {
    std::lock_guard lock(impl_->faultsMutex);
    impl_->faults.clear();
    impl_->filters.clear();
}

std::vector<ReceivedFrame> Line::journal() const {
    std::lock_guard lock(impl_->journalMutex);
    return impl_->journal;
}

size_t Line::journalSize() const {
    std::lock_guard lock(impl_->journalMutex);
    return impl_->journal.size();
}

void Line::clearJournal() {
    std::lock_guard lock(impl_->journalMutex);
    impl_->journal.clear();
}

bool Line::waitForFrames(size_t n, int timeoutMs) const {
    std::unique_lock lock(impl_->journalMutex);
    return impl_->journalGrew.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [&] { return impl_->journal.size() >= n; });
}

Device *Line::device(uint8_t address) {
    std::lock_guard lock(impl_->devicesMutex);
    for (const auto &d : impl_->devices)
        if (d->address() == address) return d.get();
    return nullptr;
}

Device *Line::addDevice(std::unique_ptr<Device> device) {
    std::lock_guard lock(impl_->devicesMutex);
    impl_->devices.push_back(std::move(device));
    return impl_->devices.back().get();
}

void Line::Impl::serve() {
    const LineWriter writer(pty.master, wake[0]);
    RequestScanner scanner;
    uint8_t buffer[256];
    while (true) {
        pollfd fds[2] = {{pty.master, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::perror("pwsim: poll");
            return;
        }
        if (fds[1].revents) return;
        const ssize_t n = read(pty.master, buffer, sizeof buffer);
        const auto arrived = std::chrono::system_clock::now();
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            std::perror("pwsim: read");
            return;
        }
        for (const auto &frame : scanner.feed(std::span(buffer, static_cast<size_t>(n))))
            onFrame(frame, writer, arrived);
    }
}

void Line::Impl::onFrame(const RequestBytes &bytes, const LineWriter &writer,
                         std::chrono::system_clock::time_point wallAt) {
    const uint32_t baud = lineSpeed(pty.master);
    const ReceivedFrame frame = describe(bytes, baud, wallAt);
    const bool lost = takeLostRequest(frame.command);
    Answers answers = frame.crcOk && !lost ? dispatch(decodeRequest(bytes), baud) : Answers{};
    // Recorded once the devices have acted on it, so a waiter sees the effects.
    record(frame);
    std::vector<FaultSpec> faults = takeFaults(answers.first.has_value());
    applyFilters(frame.command, answers, faults);
    const Transmission t = planTransmission(bytes, answers, faults);

    // On a paced line the request takes its own time on the wire (the
    // pseudo-terminal delivered it at once): the reply starts when its last
    // byte would have arrived, and its bytes keep to a schedule counted from
    // there, so a late wake-up is caught up instead of added.
    const auto heard = pacing && baud ? frame.at + byteTimes(bytes.size(), baud) : LineWriter::Clock::now();
    if (!writer.send(t.echo, 0)) return;
    if (t.stream.count() > 0) {
        const uint32_t streamBaud = baud ? baud : kFallbackBaud;
        writer.send(fillerBytes(t.stream.count() * streamBaud / 10'000), streamBaud);
        return;
    }
    if (t.reply.empty()) return;
    const auto replyStart = heard + answers.latency + t.delay;
    if (replyStart > LineWriter::Clock::now() && !writer.sleepUntil(replyStart)) return;
    writer.send(t.reply, pacing ? baud : 0, replyStart);
}

// Every device at the line's speed that the request names runs it; on a
// broadcast only the first (lowest address) answers, as the devices are
// built to keep out of each other's way.
Answers Line::Impl::dispatch(const Request &request, uint32_t baud) {
    std::lock_guard lock(devicesMutex);
    // A fronting converter passes frames on only at its RS232 speed, and
    // the devices behind it talk at its RS485 speed.
    const InterfaceConverter *front = nullptr;
    for (const auto &d : devices)
        if (const auto *c = dynamic_cast<const InterfaceConverter *>(d.get()); c && c->fronts()) front = c;
    auto hears = [&](const Device *d) {
        if (!front || d == front) return d->baud() == baud;
        return front->baud() == baud && d->baud() == front->rs485Baud();
    };
    std::vector<Device *> targets;
    for (const auto &d : devices)
        if (hears(d.get()) && (request.address == IO5309_BROADCAST || request.address == d->address()))
            targets.push_back(d.get());
    std::stable_sort(targets.begin(), targets.end(),
                     [](const Device *a, const Device *b) { return a->address() < b->address(); });

    std::vector<Reply> replies;
    Answers answers;
    for (Device *d : targets) {
        auto reply = d->handle(request);
        if (!reply) continue;
        if (replies.empty()) answers.latency = std::chrono::milliseconds(d->latencyMs());
        replies.push_back(std::move(*reply));
    }

    if (!replies.empty()) answers.first = replies[0];
    if (replies.size() > 1) {
        answers.second = replies[1];
        answers.collided = request.address != IO5309_BROADCAST;
    }
    return answers;
}

std::vector<FaultSpec> Line::Impl::takeFaults(bool replying) {
    std::lock_guard lock(faultsMutex);
    std::vector<FaultSpec> inForce;
    for (auto &fault : faults) {
        if (fault.kind == Fault::LostRequest) continue;
        const bool usedUp = replying || isPerRequest(fault.kind);
        if (fault.skip > 0) {
            if (usedUp) --fault.skip;
        } else if (usedUp) {
            inForce.push_back(fault);
            --fault.count;
        } else if (fault.kind == Fault::Echo) {
            inForce.push_back(fault);
        }
    }
    std::erase_if(faults, [](const FaultSpec &f) { return f.count <= 0; });
    return inForce;
}

// A lost request counts the requests the line hears (of its command, when it names one).
bool Line::Impl::takeLostRequest(uint8_t command) {
    std::lock_guard lock(faultsMutex);
    for (auto &fault : faults) {
        if (fault.kind != Fault::LostRequest || (fault.command != 0 && fault.command != command)) continue;
        if (fault.skip > 0) {
            --fault.skip;
            continue;
        }
        --fault.count;
        std::erase_if(faults, [](const FaultSpec &f) { return f.count <= 0; });
        return true;
    }
    return false;
}

// Filters watch the replies to their command: a device answered, so the
// reply is counted, and the filter whose turn it is spoils it or changes
// one of its data bytes (the device's own state stays as it was).
void Line::Impl::applyFilters(uint8_t command, Answers &answers, std::vector<FaultSpec> &inForce) {
    if (!answers.first) return;
    std::lock_guard lock(faultsMutex);
    for (auto &filter : filters) {
        const ReplyFilter &rule = filter.rule;
        if (rule.command != command) continue;
        ++filter.seen;
        if (rule.record != 0 && filter.seen != rule.record) continue;
        if (rule.fault) inForce.push_back({*rule.fault, 1, rule.delayMs});
        std::vector<uint8_t> &data = answers.first->data;
        if (rule.change != ByteChange::None && rule.byte < data.size())
            data[rule.byte] = rule.change == ByteChange::Xor ? data[rule.byte] ^ rule.value : rule.value;
    }
    std::erase_if(filters, [](const Filter &f) { return f.rule.record != 0 && f.seen >= f.rule.record; });
}

void Line::Impl::record(const ReceivedFrame &frame) {
    {
        std::lock_guard lock(journalMutex);
        journal.push_back(frame);
    }
    journalGrew.notify_all();
}

}  // namespace devsim
