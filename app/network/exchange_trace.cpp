// The exchange monitor's lines.
#include "network/exchange_trace.h"

#include <QDateTime>

namespace pw::net {

// A null prefix counts as empty. A blank prefix of up to two characters means a request and a
// longer one a reply: "  " gives ">>", "    " gives "<<". Other words lose one trailing colon, so
// "Word:" gives "Word".
QString traceDirection(const char *prefix) {
    const QString p = QString::fromLatin1(prefix ? prefix : "");
    const QString word = p.trimmed();
    if (word.isEmpty()) return p.size() <= 2 ? QStringLiteral(">>") : QStringLiteral("<<");
    if (word == QLatin1String(">>") || word == QLatin1String("<<")) return word;
    return word.endsWith(u':') ? word.chopped(1) : word;
}

QString traceHex(const QByteArray &bytes) {
    QStringList parts;
    parts.reserve(bytes.size());
    // Each byte becomes two upper-case hex digits, 0x0A as "0A"; no bytes give an empty text.
    for (char c : bytes) parts << QStringLiteral("%1").arg(static_cast<uint8_t>(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(u' ');
}

QString traceHexAscii(const QByteArray &bytes) {
    QString ascii;
    for (char c : bytes) {
        const auto u = static_cast<uint8_t>(c);
        // Only 0x20 to 0x7E show as themselves; bytes 05 64 give "05 64  |.d|".
        ascii += u >= 0x20 && u < 0x7F ? QChar(u) : QChar(u'.');
    }
    return traceHex(bytes) + QStringLiteral("  |") + ascii + u'|';
}

QString traceTime(qint64 msecsSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("hh:mm:ss.zzz"));
}

ExchangeTrace::ExchangeTrace() = default;

ExchangeTrace::~ExchangeTrace() { uninstall(); }

void ExchangeTrace::install() {
    xSetTraceHook(&ExchangeTrace::hook, this);
    installed_ = true;
}

void ExchangeTrace::uninstall() {
    // Only a trace that installed the hook clears it, so the destructor after done() does not
    // clear it a second time.
    if (!installed_) return;
    xSetTraceHook(nullptr, nullptr);
    installed_ = false;
}

void ExchangeTrace::hook(void *context, PortHandle canal, const char *prefix, const uint8_t *bytes, uint32_t count) {
    static_cast<ExchangeTrace *>(context)->record(canal, prefix, bytes, count);
}

void ExchangeTrace::record(PortHandle canal, const char *prefix, const uint8_t *bytes, uint32_t count) {
    // The entry is built before the lock is taken, so the hook holds the lock only for one push.
    TraceEntry e;
    e.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    e.canal = canal;
    e.direction = traceDirection(prefix);
    if (bytes && count) e.bytes = QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(count));
    std::lock_guard<std::mutex> lock(mutex_);
    // Past 40 000 pending lines the oldest are erased down to kCapacity in one go: at 40 001, 20
    // 001 go and 20 000 stay.
    pending_.push_back(std::move(e));
    // Nobody takes them (paused, or a window slow to come): keep the last.
    if (pending_.size() > static_cast<size_t>(2 * kCapacity))
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_.size() - kCapacity));
}

int ExchangeTrace::take() {
    // While paused nothing is moved; record keeps the pending list bounded.
    if (paused_) return 0;
    std::vector<TraceEntry> lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap empties pending under a short lock; the name lookups run outside it.
        lines.swap(pending_);
    }
    for (TraceEntry &e : lines) {
        const char *name = e.canal == IO5309_INVALID_HANDLE ? nullptr : comGetPortName(e.canal);
        // Names are remembered per canal, so a canal whose name can no longer be looked up keeps
        // its last name; a canal never named shows "?".
        if (name) names_.insert(e.canal, QString::fromUtf8(name));
        e.port = names_.value(e.canal, QStringLiteral("?"));
        ring_.push_back(std::move(e));
        if (ring_.size() > static_cast<size_t>(kCapacity)) ring_.pop_front();
    }
    // The count of lines moved, not the ring's size.
    return static_cast<int>(lines.size());
}

void ExchangeTrace::clear() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.clear();
    }
    // Port names are kept.
    ring_.clear();
}

std::vector<const TraceEntry *> ExchangeTrace::filtered(const QString &port) const {
    std::vector<const TraceEntry *> out;
    for (const TraceEntry &e : ring_)
        if (port.isEmpty() || e.port == port) out.push_back(&e);
    return out;
}

QStringList ExchangeTrace::ports() const {
    QStringList out;
    for (const TraceEntry &e : ring_)
        if (!out.contains(e.port)) out << e.port;
    out.sort();
    return out;
}

QStringList ExchangeTrace::columns(const TraceEntry &e, const TraceEntry *previous, bool ascii) {
    // The gap is measured to the previous row within the same filter, and is 0 for the first row:
    // rows at 12:00:00.100 and 12:00:00.350 give 250.
    const qint64 delta = previous ? e.msecsSinceEpoch - previous->msecsSinceEpoch : 0;
    return {traceTime(e.msecsSinceEpoch), QString::number(delta), e.port, e.direction,
            ascii ? traceHexAscii(e.bytes) : traceHex(e.bytes)};
}

QStringList ExchangeTrace::saveLines(const QString &port, bool ascii) const {
    QStringList out;
    const TraceEntry *previous = nullptr;
    for (const TraceEntry *e : filtered(port)) {
        out << columns(*e, previous, ascii).join(u'\t');
        previous = e;
    }
    return out;
}

QString ExchangeTrace::saveFileName(qint64 msecsSinceEpoch) {
    return QStringLiteral("Exchange-") +
           QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("yyyyMMdd-hhmmss")) +
           QStringLiteral(".txt");
}

}  // namespace pw::net
