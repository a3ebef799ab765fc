// The coefficient file on any content: loading takes the bytes it holds
// (up to 35) over a block, an empty file none; saving the block over the
// same content keeps what follows byte 35; the saved file loads back the
// same block.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "factory/coefficient_file.h"

namespace {

QString scratch(const char *name) {
    static const QString dir = [] {
        const char *shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return QString::fromLatin1(shm) + QStringLiteral("/pw-fuzz-k-%1-").arg(getpid());
    }();
    return dir + QLatin1String(name);
}

void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using pw::AdjustmentCoefficients;
    const QByteArray content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString path = scratch("in.s");
    put(path, content);

    AdjustmentCoefficients block;
    for (int i = 0; i < AdjustmentCoefficients::Size; ++i) block.bytes[i] = static_cast<uint8_t>(0xA5 ^ i);
    const AdjustmentCoefficients before = block;
    const bool loaded = pw::factory::loadCoefficientFile(path, block);
    if (loaded != (size > 0)) abort();
    for (int i = 0; i < AdjustmentCoefficients::Size; ++i) {
        const uint8_t expected = static_cast<size_t>(i) < size ? data[i] : before.bytes[i];
        if (block.bytes[i] != expected) abort();
    }

    if (!pw::factory::saveCoefficientFile(path, block)) abort();
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly)) abort();
    const QByteArray now = saved.readAll();
    saved.close();
    const qsizetype length = std::max<qsizetype>(content.size(), AdjustmentCoefficients::Size);
    if (now.size() != length) abort();
    if (std::memcmp(now.constData(), block.bytes.data(), AdjustmentCoefficients::Size) != 0) abort();
    if (now.mid(AdjustmentCoefficients::Size) != content.mid(AdjustmentCoefficients::Size)) abort();

    AdjustmentCoefficients back;
    if (!pw::factory::loadCoefficientFile(path, back) || !(back == block)) abort();
    return 0;
}
