#include "factory/coefficient_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

namespace pw::factory {

QString fileNotFoundText() { return QStringLiteral("Файл не найден"); }
QString fileNotWrittenText() { return QStringLiteral("Файл не записан"); }

bool loadCoefficientFile(const QString &path, AdjustmentCoefficients &block) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.read(AdjustmentCoefficients::Size);
    if (bytes.isEmpty()) return false;
    std::memcpy(block.bytes.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

bool saveCoefficientFile(const QString &path, const AdjustmentCoefficients &block) {
    QByteArray content;
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) return false;
        content = old.readAll();
        old.close();
    }
    if (content.size() < AdjustmentCoefficients::Size) content.resize(AdjustmentCoefficients::Size);
    std::memcpy(content.data(), block.bytes.data(), block.bytes.size());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace pw::factory
