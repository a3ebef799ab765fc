/*
 * Device sequences that run inside a Job. Each talks to the device through the ipc/com calls,
 * treating a return of 1 as success, and reports through job.error, info and progress. Between
 * steps each checks job.stopRequested or job.wait, so a stop takes effect at the next step. The
 * counter commands read the six 32-bit counters before and after a reset and compare them to judge
 * the outcome. The speed test first finds the device's speed, then steps it through the test
 * speeds and moves it back to where it started.
 */
#include "shell/services/service_sequences.h"

#include <cstring>

#include "shell/services/job_runner.h"
#include "shell/services/messages.h"
#include "shell/services/text.h"

namespace pw {

namespace {

constexpr uint16_t kCounterMask = 0x40;
// Used as the "from" address when setting an address and as the target of the address query.
constexpr uint16_t kBroadcast = 0xFF;
// Tried upward from 1200, and the first speed at which the device answers wins.
constexpr uint32_t kDetectionSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// Stepped in order, each step starting from the speed the previous step left.
constexpr uint32_t kTestSpeeds[] = {1200, 2400, 4800, 9600, 19200};
constexpr uint8_t kFlashJournals[] = {1, 4, 9, 10, 11, 12, 13};

// Indices 0 to 3 are energy and 4 to 5 are impulses, so with Impulses index 2 is skipped and index
// 4 is checked.
bool ofKind(int index, CounterKind kind) {
    if (kind == CounterKind::All) return true;
    return kind == CounterKind::Energy ? index < 4 : index >= 4;
}

// Only whether the device answers matters; the type read is thrown away.
bool identityAnswers(PortHandle canal, uint16_t address) {
    SensorType type{};
    return ipcGetType(canal, address, &type) == 1;
}

// The canal at `speed` and the device answering there.
bool answersAt(PortHandle canal, uint16_t address, uint32_t speed) {
    // The identity query is sent only after the canal has switched.
    return comSetSpeed(canal, speed) == 1 && identityAnswers(canal, address);
}

// True when another device already answers to `address` (then its message).
bool addressTaken(Job &job, PortHandle canal, uint16_t address) {
    // Any result other than 1 counts as a free address.
    if (ipcCheckPresent(canal, address) != 1) return false;
    job.error(msg::sensorExists(address));
    return true;
}

}  // namespace

std::optional<Counters> readCounters(PortHandle canal, uint16_t address) {
    // 24 bytes: each counter is copied from the next four bytes.
    uint8_t raw[24] = {};
    if (ipcGetData(canal, address, kCounterMask, raw, sizeof raw) != 1) return std::nullopt;
    Counters c{};
    for (size_t i = 0; i < c.size(); ++i) std::memcpy(&c[i], raw + 4 * i, 4);  // little-endian on the wire and here
    return c;
}

bool countersZero(const Counters &counters, CounterKind kind) {
    // Only counters of the given kind are checked; All checks all six.
    for (int i = 0; i < 6; ++i)
        if (ofKind(i, kind) && counters[i] != 0) return false;
    return true;
}

bool countersReset(const Counters &before, const Counters &after, CounterKind kind) {
    // A counter passes when it is zero or below its old value, since it may have counted on in the
    // 200 ms wait. For example, 500 then 3 passes, while 500 then 510 fails.
    for (int i = 0; i < 6; ++i)
        if (ofKind(i, kind) && after[i] != 0 && after[i] >= before[i]) return false;
    return true;
}

void resetCounters(Job &job, PortHandle canal, uint16_t address, CounterKind kind) {
    const auto before = readCounters(canal, address);
    if (!before) return job.error(msg::noAnswer(address));
    if (countersZero(*before, kind)) return job.info(msg::countersAlreadyZero(address));
    // A cancelled dialog gives nullopt and the sequence ends without a message.
    const auto password = job.ask([](Ui &ui) {
        uint32_t p = 0;
        return ui.askPassword(p) ? std::optional<uint32_t>(p) : std::nullopt;
    });
    // Checked after the question, so a stop pressed during the dialog sends no reset.
    if (!password || job.stopRequested()) return;
    const uint32_t code = *password;
    // Any kind other than Energy, All included, drops the impulse counters.
    const int dropped = kind == CounterKind::Energy ? ipcDropCountEnergy(canal, address, code)
                                                    : ipcDropCountImpuls(canal, address, code);
    if (dropped != 1) return job.error(msg::transferFailed());
    // A false wait ends the sequence without reading the counters back.
    if (!job.wait(200)) return;
    const auto after = readCounters(canal, address);
    if (!after) return job.error(msg::noAnswer(address));
    // Counters that did not drop are reported as a wrong password.
    if (!countersReset(*before, *after, kind)) return job.error(msg::wrongPassword(address));
    job.info(kind == CounterKind::Energy ? msg::countersZeroEnergy(address) : msg::countersZeroImpulses(address));
}

void restoreStartValues(Job &job, PortHandle canal, uint16_t address, uint32_t password) {
    const uint32_t model = ipcGetVersion(canal, address);
    // A version of 0 is taken to mean the device did not answer.
    if (model == 0) return job.error(msg::noAnswer(address));
    job.progress(QStringLiteral("Счетчики энергии и импульсов..."));
    const auto before = readCounters(canal, address);
    if (!before) return job.error(msg::noAnswer(address));
    // The results of both drops are ignored; the read-back afterwards decides.
    ipcDropCountEnergy(canal, address, password);
    if (!job.wait(200)) return;
    ipcDropCountImpuls(canal, address, password);
    if (!job.wait(200)) return;
    const auto after = readCounters(canal, address);
    if (!after) return job.error(msg::noAnswer(address));
    if (!countersReset(*before, *after, CounterKind::All))
        return job.error(QStringLiteral("Счетчики энергии и импульсов не равны <0>"));
    // Journals are cleared only when the version equals 0x17, and a stop ends the sequence here
    // without a message.
    if (model != 0x17 || job.stopRequested()) return;
    job.progress(QStringLiteral("Накопительные журналы...."));
    uint32_t failed = 0;
    if (ipcMClearAll(canal, address, password, &failed) != 1) job.error(msg::journalClearError(failed));
}

uint32_t findDeviceSpeed(Job &job, PortHandle canal, uint16_t address) {
    job.progress(QStringLiteral("Поиск устройств..."));
    // Something must answer at the speed, and then our address must; 0 means none found or
    // stopped, and is never a real speed.
    for (uint32_t speed : kDetectionSpeeds) {
        if (job.stopRequested()) return 0;
        // Something answers at this speed; it counts when it is our device.
        if (comCheckDeviceSpeed(canal, speed, 0) == 1 && answersAt(canal, address, speed)) return speed;
    }
    return 0;
}

bool testSpeeds(Job &job, PortHandle canal, uint16_t address, uint32_t startSpeed) {
    bool passed = true;
    uint32_t deviceSpeed = startSpeed;  // where the device is believed to listen
    comSetSpeed(canal, startSpeed);
    for (uint32_t speed : kTestSpeeds) {
        if (job.stopRequested()) {
            passed = false;
            break;
        }
        job.progress(QStringLiteral("Проверка скорости:%1").arg(speed));
        // The device is told the new speed, the canal follows, and an identity query confirms it;
        // a failure at any of these fails the step.
        const bool ok = ipcSetSpeed(canal, address, speed) == 1 && comSetSpeed(canal, speed) == 1 &&
                        identityAnswers(canal, address);
        if (ok) {
            deviceSpeed = speed;
            continue;
        }
        job.error(QStringLiteral("Ошибка скорости:%1").arg(speed));
        passed = false;
        // Find the device before the next step: it took the new speed or kept the old one.
        if (answersAt(canal, address, speed))
            deviceSpeed = speed;
        else
            answersAt(canal, address, deviceSpeed);
    }
    // Back to where device and canal were; from the speed the device is at.
    comSetSpeed(canal, deviceSpeed);
    // The device is sent back to startSpeed from the speed it was last known at. For example,
    // starting at 9600 with every step passing, it ends at 19200, is told 9600, and the canal
    // follows. A missing final answer overrides a passed run.
    ipcSetSpeed(canal, address, startSpeed);
    comSetSpeed(canal, startSpeed);
    if (!identityAnswers(canal, address)) {
        job.error(msg::noAnswer(address));
        return false;
    }
    return passed;
}

bool speedTest(Job &job, PortHandle canal, uint16_t address) {
    const uint32_t startSpeed = findDeviceSpeed(job, canal, address);
    if (startSpeed == 0) {
        // A stopped search ends without a message.
        if (!job.stopRequested()) job.error(QStringLiteral("В канале нет устройств"));
        return false;
    }
    return testSpeeds(job, canal, address, startSpeed);
}

bool flashErased(const uint8_t info[IO5309_JOURNAL_INFO_SIZE]) {
    // The first five info bytes all 0xFF are taken as erased flash.
    return info[0] == 0xFF && info[1] == 0xFF && info[2] == 0xFF && info[3] == 0xFF && info[4] == 0xFF;
}

bool flashTest(Job &job, PortHandle canal, uint16_t address) {
    job.progress(QStringLiteral("Проверка Флеш-памяти"));
    // 200 ms before the first read and 50 ms between journals; the first failing journal ends the
    // test.
    if (!job.wait(200)) return false;
    for (uint8_t journal : kFlashJournals) {
        uint8_t info[IO5309_JOURNAL_INFO_SIZE] = {};
        if (ipcMGetInfo(canal, address, journal, info) != 1) {
            job.error(msg::journalReadError(journal));
            return false;
        }
        if (flashErased(info)) {
            job.error(QStringLiteral("Флеш память не работает !!!"));
            return false;
        }
        if (!job.wait(50)) return false;
    }
    return true;
}

bool setBroadcastAddress(Job &job, PortHandle canal, uint16_t address) {
    // The address check runs before the stop check, so a taken address is always reported.
    if (addressTaken(job, canal, address)) return false;
    if (job.stopRequested()) return false;
    if (ipcChangeAddress(canal, kBroadcast, address) != 1) {
        job.error(msg::addressNotSet());
        return false;
    }
    job.info(msg::newAddress(address));
    return true;
}

bool changeAddress(Job &job, PortHandle canal, uint16_t oldAddress, uint16_t newAddress) {
    // With equal addresses the check is skipped, since the device itself answers there.
    if (oldAddress != newAddress && addressTaken(job, canal, newAddress)) return false;
    if (job.stopRequested()) return false;
    if (ipcChangeAddress(canal, oldAddress, newAddress) != 1) {
        job.error(msg::noAnswer(newAddress));
        return false;
    }
    return true;
}

void queryAddress(Job &job, PortHandle canal) {
    uint16_t address = 0;
    // The address is read back from address 0xFF and shown as four hex digits.
    if (kvGetAddress(canal, kBroadcast, &address) != 1) return job.error(msg::noAnswer(kBroadcast));
    job.info(QStringLiteral("Адрес устройства: ") + hex4(address) + QStringLiteral(" (Hex)"));
}

void changePassword(Job &job, PortHandle canal, uint16_t address, PasswordKind kind) {
    if (ipcCheckPresent(canal, address) != 1) return job.error(msg::noAnswer(address));
    struct Answer {
        bool given = false;
        uint32_t oldPassword = 0, newPassword = 0;
    };
    const Answer answer = job.ask([](Ui &ui) {
        Answer a;
        a.given = ui.askOldNewPassword(a.oldPassword, a.newPassword);
        return a;
    });
    // Checked first, so a stopped job reports nothing, not even a refusal.
    if (job.stopRequested()) return;
    // A cancelled dialog is reported as a refusal.
    if (!answer.given) return job.error(msg::passwordRefused());
    const bool setpoints = kind == PasswordKind::Setpoints;
    const int done = setpoints ? ipcSetPasswordStatus(canal, address, answer.oldPassword, answer.newPassword)
                               : ipcSetPasswordDrop(canal, address, answer.oldPassword, answer.newPassword);
    // A refused change said nothing before; the user took it for done.
    if (done != 1) return job.error(msg::passwordRefused());
    job.info(msg::passwordChanged(setpoints ? QStringLiteral("доступа к уставкам")
                                            : QStringLiteral("сброса счетчиков,стирания журналов")));
}

// Unary + promotes each field to an integer so QString::number can format it in base 16; for
// example Model 0x5309 prints as "5309".
QString functionNotSupported(const SensorType &type) {
    return QStringLiteral("Устройство %1-%2-%3 данную функцию не поддерживает")
        .arg(QString::number(+type.Model, 16).toUpper(), QString::number(+type.ModelNumber, 16).toUpper(),
             QString::number(+type.SoftVersion, 16).toUpper());
}

void clearPasswords(Job &job, PortHandle canal, uint16_t address) {
    SensorType type{};
    if (ipcGetType(canal, address, &type) != 1) return job.error(msg::noAnswer(address));
    // Only this exact model and model number, from software version 6 on, are supported.
    const bool supported = type.Model == 0x5309 && type.ModelNumber == 4 && type.SoftVersion >= 6;
    // Success is silent; both an unsupported device and a failed clear show the "not supported"
    // message.
    if (supported && ipcXClearPassword(canal, address) == 1) return;
    job.error(functionNotSupported(type));
}

void clearRegister(Job &job, PortHandle canal, uint16_t address, uint8_t code) {
    if (ipcCheckPresent(canal, address) != 1) return job.error(msg::noAnswer(address));
    // The clear's result is not checked, so this sequence reports only a missing device.
    if (code == 1)
        ipcClearRegTU(canal, address);
    else
        ipcClearError(canal, address);
}

}  // namespace pw
