// The coefficient file on any content: loading takes the bytes it holds
// (up to 35) over a block, an empty file none; saving the block over the
// same content keeps what follows byte 35; the saved content loads back the
// same block. Every input goes through the in-memory steps; one in 256
// also through real files (the disk would set the pace otherwise).
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "factory/coefficient_file.h"

namespace {

using pw::AdjustmentCoefficients;

QString scratch() {
    static const QString path = [] {
        const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return QString::fromLatin1(dir) + QStringLiteral("/pw-fuzz-k-%1.s").arg(getpid());
    }();
    return path;
}

void check(const QByteArray &content, const AdjustmentCoefficients &before, const AdjustmentCoefficients &block,
           bool loaded, const QByteArray &saved) {
    const size_t size = static_cast<size_t>(content.size());
    if (loaded != (size > 0)) abort();
    for (int i = 0; i < AdjustmentCoefficients::Size; ++i) {
        const uint8_t expected =
            static_cast<size_t>(i) < size ? static_cast<uint8_t>(content[i]) : before.bytes[static_cast<size_t>(i)];
        if (block.bytes[static_cast<size_t>(i)] != expected) abort();
    }
    const qsizetype length = std::max<qsizetype>(content.size(), AdjustmentCoefficients::Size);
    if (saved.size() != length) abort();
    if (std::memcmp(saved.constData(), block.bytes.data(), AdjustmentCoefficients::Size) != 0) abort();
    if (saved.mid(AdjustmentCoefficients::Size) != content.mid(AdjustmentCoefficients::Size)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    AdjustmentCoefficients before;
    for (int i = 0; i < AdjustmentCoefficients::Size; ++i)
        before.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA5 ^ i);

    AdjustmentCoefficients block = before;
    const bool loaded = pw::factory::blockFromFileBytes(content, block);
    const QByteArray saved = pw::factory::fileBytesWithBlock(content, block);
    check(content, before, block, loaded, saved);
    AdjustmentCoefficients back;
    if (!pw::factory::blockFromFileBytes(saved, back) || !(back == block)) abort();

    static unsigned sample = 0;
    if (++sample % 256 != 0) return 0;
    const QString path = scratch();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) abort();
    }
    AdjustmentCoefficients fromFile = before;
    const bool fileLoaded = pw::factory::loadCoefficientFile(path, fromFile);
    if (!pw::factory::saveCoefficientFile(path, fromFile)) abort();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) abort();
    check(content, before, fromFile, fileLoaded, f.readAll());
    return 0;
}
