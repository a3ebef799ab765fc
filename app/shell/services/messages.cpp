/*
 * Builds the user-facing Russian message texts from addresses, codes and names. Nothing here keeps
 * state or shows anything; callers pass the result to Ui. Addresses mostly go through hex2, wider
 * values through hex4, and journal names through journalName, all from text.h.
 */
#include "shell/services/messages.h"

#include "shell/services/text.h"

namespace pw::msg {

// hex2 puts the sensor address in its two-digit form between the fixed halves, so each counter
// text stays a plain concatenation with no placeholder substitution.
QString countersZeroEnergy(uint32_t a) {
    return QStringLiteral("Счетчики энергии для датчика c адресом ") + hex2(a) +
           QStringLiteral(" (Hex) - установлены в '0'");
}
QString countersZeroImpulses(uint32_t a) {
    return QStringLiteral("Счетчики импульсов для датчика c адресом ") + hex2(a) +
           QStringLiteral(" (Hex) - установлены в '0'");
}
QString countersAlreadyZero(uint32_t a) {
    return QStringLiteral("Показания счетчиков для датчика c адресом ") + hex2(a) +
           QStringLiteral(" (Hex) - равны '0'");
}
QString newAddress(uint32_t a) {
    return QStringLiteral("Датчик ответивший на адрес FF получил новый адрес ") + hex2(a);
}
QString passwordChanged(const QString &what) { return QStringLiteral("Выполнена операция смены пароля ") + what; }
QString noAnswer(uint32_t a) {
    return QStringLiteral("Устройство c адресом ") + hex2(a) + QStringLiteral(" (Hex) - не ответило");
}
// The port name fills %1 before the speed fills %2, and the speed is printed in decimal.
QString nothingAtSpeed(const QString &portName, uint32_t speed) {
    return QStringLiteral("В канале %1  на скорости %2 устройства не обнаружены").arg(portName).arg(speed);
}
// Only codes 2 and 53 get their own texts, each naming the server in parentheses; every other
// code, 0 included, gives the same text without the server.
QString networkError(int e, const QString &server) {
    if (e == 2) return QStringLiteral("На компьютере (") + server + QStringLiteral(") отсутствует поддержка сервера");
    if (e == 53) return QStringLiteral("Компьютер с именем (") + server + QStringLiteral(") не найден");
    return QStringLiteral("Сетевой канал не активизирован");
}
QString noOpenPort() { return QStringLiteral("Нет открытого COM порта"); }
QString wrongPassword(uint32_t a) {
    return QStringLiteral("Неверный пароль доступа к датчику с адресом ") + hex2(a) + QStringLiteral(" (Hex)");
}
QString passwordRefused() { return QStringLiteral("Пароль не принят"); }
QString sensorExists(uint32_t a) {
    return QStringLiteral("Датчик с адресом ") + hex2(a) + QStringLiteral(" (Hex) уже существует");
}
QString sensorMissing(uint32_t a) {
    return QStringLiteral("Датчик с адресом ") + hex2(a) + QStringLiteral(" (Hex) не существует");
}
QString addressNotSet() { return QStringLiteral("Адрес не установлен"); }
QString transferFailed() { return QStringLiteral("Передача данных окончилась неуспешно"); }
QString badAddress() { return QStringLiteral("Адрес введен неверно. Возможный диапазон 0-FE (нех)"); }
// The first letter of "СOM" is the Cyrillic С.
QString noFreePort() { return QStringLiteral("В системе нет свободных \u0421OM портов"); }
QString deviceNotFound() { return QStringLiteral("Устройство не обнаружено"); }
QString readError(const QString &what) { return QStringLiteral("Ошибка операции чтения: ") + what; }
QString writeReadMismatch(const QString &what) {
    return what + QStringLiteral(": ") + QStringLiteral("Запись и чтение не адекватны");
}
// The address takes two hex digits but both models take four, so a mismatch such as found 0x12
// against expected 0x34 shows each in hex4 form.
QString wrongModuleModel(uint32_t a, uint32_t found, uint32_t expected) {
    return QStringLiteral("Устройство c адресом ") + hex2(a) + QStringLiteral(" модель серии ") + hex4(found) +
           QStringLiteral(", необходимо ") + hex4(expected);
}
// No space follows the colon, so the journal's name from journalName sits right against it.
QString journalReadError(uint32_t j) { return QStringLiteral("Ошибка чтения:") + journalName(j); }
QString journalWriteError(uint32_t j) { return QStringLiteral("Ошибка записи:") + journalName(j); }
QString journalClearError(uint32_t j) { return QStringLiteral("Ошибка очистки:") + journalName(j); }
// Unlike the other address texts, this one gives the address in four hex digits, like the device
// type.
QString configReadError(uint32_t type, uint32_t a) {
    return QStringLiteral("Ошибка чтения конфигурации:Устройство ") + hex4(type) + QStringLiteral(", Адрес:") + hex4(a);
}
QString noActiveCanal() { return QStringLiteral("В системе нет активных каналов связи"); }
QString openFailed(int e, const QString &port, const QString &reason) {
    // The code is decimal after "N". The port and reason go in through one multi-argument arg
    // call, so a "%3" inside the port text is not replaced again.
    return QStringLiteral("Phasewarden ERROR N%1: %2: %3").arg(e).arg(port, reason);
}
QString portAccessHint(const QString &devicePath, const QString &group) {
    // %2 appears twice and both get the group; the one arg call fills %1 with the device path and
    // %2 with the group.
    return QStringLiteral("Нет прав на чтение и запись %1. Устройство принадлежит группе %2: добавьте "
                          "пользователя в эту группу (sudo usermod -aG %2 $USER) и войдите в систему заново.")
        .arg(devicePath, group);
}
QString modelNotSupported(uint32_t model, uint32_t number) {
    // The model is upper-case hex with no padding and the number is in hex2 form: model 0x1a gives
    // "1A-" followed by hex2 of the number.
    return QStringLiteral("Устройство модели %1-%2 данную функцию не поддерживает")
        .arg(QString::number(model, 16).toUpper(), hex2(number));
}
QString curveNotSupported(uint32_t model, uint32_t number) {
    return QStringLiteral("Данная модификация модели %1-%2 не имеет поддержки кривой")
        .arg(QString::number(model, 16).toUpper(), hex2(number));
}
// The unknown code is shown in hex4 form directly after the colon, with no space.
QString unknownDeviceType(uint32_t code) { return QStringLiteral("Неизвестный тип устройства:") + hex4(code); }

QString fileNotWritten(const QString &path) { return QStringLiteral("Не удалось записать файл ") + path; }

}  // namespace pw::msg
