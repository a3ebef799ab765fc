/*
 * Moves the 35-byte adjustment block between memory and a coefficient file; the byte functions do
 * the merging, and the file functions read or write whole contents around them.
 */
#include "factory/coefficient_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace pw::factory {

QString fileNotFoundText() { return QStringLiteral("Файл не найден"); }
QString fileNotWrittenText() { return QStringLiteral("Файл не записан"); }

bool blockFromFileBytes(const QByteArray &bytes, AdjustmentCoefficients &block) {
    const qsizetype n = std::min<qsizetype>(bytes.size(), AdjustmentCoefficients::Size);
    // Empty input returns false and leaves block untouched; shorter input replaces only its first
    // bytes, e.g. 10 bytes change bytes 0-9.
    if (n <= 0) return false;
    std::memcpy(block.bytes.data(), bytes.constData(), static_cast<size_t>(n));
    return true;
}

QByteArray fileBytesWithBlock(const QByteArray &old, const AdjustmentCoefficients &block) {
    QByteArray content = old;
    // A shorter file grows to 35 bytes, all then overwritten; a longer file keeps its bytes beyond
    // 35.
    if (content.size() < AdjustmentCoefficients::Size) content.resize(AdjustmentCoefficients::Size);
    std::memcpy(content.data(), block.bytes.data(), block.bytes.size());
    return content;
}

bool loadCoefficientFile(const QString &path, AdjustmentCoefficients &block) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return blockFromFileBytes(file.read(AdjustmentCoefficients::Size), block);
}

bool saveCoefficientFile(const QString &path, const AdjustmentCoefficients &block) {
    QByteArray content;
    QFile old(path);
    if (old.exists()) {
        // An existing file that cannot be read fails before anything is written, so its tail is
        // never lost.
        if (!old.open(QIODevice::ReadOnly)) return false;
        content = old.readAll();
        old.close();
    }
    content = fileBytesWithBlock(content, block);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(content) != content.size()) {
        // cancelWriting keeps a short write from replacing the existing file.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace pw::factory
