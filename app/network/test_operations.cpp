/*
 * Holds the widget-free parts of the test operations: turning a radio choice into an area code and
 * a block count, building the report and pass-label texts, running the three pass-counter queries,
 * and keeping the appending report file. A run opens that file with start, feeds it with append
 * and closes it with stop.
 */
#include "network/test_operations.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "shell/services/cp1251.h"
#include "shell/services/date_texts.h"
#include "shell/services/settings.h"

namespace pw::net {

InsideDataChoice insideDataChoice(int index) {
    // Index 0 and any out-of-range index give code 0x01 and 10 blocks. Index 3 gives 1 << 3 = 0x08
    // and 14 blocks, so insideDataChoiceText(3) is "4-0x08".
    if (index <= 0 || index >= kInsideDataChoices) return {0x01, 10};
    return {static_cast<uint8_t>(1u << index), 14};
}

QString insideDataChoiceText(int index) {
    return QString::asprintf("%d-0x%.2X", index + 1, insideDataChoice(index).code);
}

bool readsInsideData(const SensorType &identity) {
    return +identity.Model == 0x5309 && +identity.ModelNumber == 4 && +identity.SoftVersion >= 6;
}

QString insideDataLine(int cycle, uint8_t code, const std::array<uint8_t, IO5309_INSIDE_DATA_SIZE> &bytes) {
    QString line = QString::asprintf("Run %.2d-%.2X: ", cycle, code);
    for (uint8_t b : bytes) line += QString::asprintf("%.2X, ", b);
    return line + QStringLiteral("End");
}

QString passLabelText(uint32_t passes, uint16_t address) {
    // Only the low byte of the address is shown: passLabelText(12, 0x1A3) gives "12  pcАдрес-A3".
    return QString::number(passes) + QStringLiteral("  pcАдрес-") + QString::asprintf("%.2X", address & 0xFFu);
}

PassChecks runPassChecks(PortHandle canal) {
    PassChecks failed;
    uint16_t address = 0;
    // All three queries run whatever the earlier ones returned; a flag is set when its call did
    // not return 1.
    failed.address = ipcGetAddress(canal, 255, &address) != 1;
    SensorType type{};
    failed.type = ipcGetType(canal, 1, &type) != 1;
    uint8_t data[64] = {};
    failed.data = ipcGetData(canal, 1, 0x0007, data, sizeof data) != 1;
    return failed;
}

QString InsideDataReport::filePath() { return QDir(Settings::reportDir()).filePath(QStringLiteral("DataXXX.txt")); }

bool InsideDataReport::start(const SysTime &now) {
    if (file_.isOpen()) file_.close();
    const QString path = filePath();
    // The report directory is created if needed before the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    return write(QStringLiteral("Старт: ") + longDateTimeText(now));
}

bool InsideDataReport::append(const QString &line) { return write(line); }

void InsideDataReport::stop(const SysTime &now) {
    if (!file_.isOpen()) return;
    write(QStringLiteral("Стоп : ") + longDateTimeText(now));
    file_.close();
}

bool InsideDataReport::write(const QString &line) {
    if (!file_.isOpen()) return false;
    const QByteArray bytes = toCp1251(line + QStringLiteral("\r\n"));
    const bool ok = file_.write(bytes) == bytes.size();
    // Each line is flushed at once, so the lines already written stay in the file if the run stops
    // early.
    file_.flush();
    return ok;
}


}  // namespace pw::net
