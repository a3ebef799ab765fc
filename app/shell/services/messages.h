// The ready-made message texts (and those of the working canal). "XX" is an address in two hexadecimal digits, "YYYY" a
// value in four. Show them with Ui::showError / Ui::showInfo as the kind column says.
//
// Any thread (text builders).
#pragma once

#include <QString>
#include <cstdint>

namespace pw::msg {

// information
QString countersZeroEnergy(uint32_t address);
QString countersZeroImpulses(uint32_t address);
QString countersAlreadyZero(uint32_t address);
QString newAddress(uint32_t address);
QString passwordChanged(const QString &what);
// error
QString noAnswer(uint32_t address);
QString nothingAtSpeed(const QString &portName, uint32_t speed);
QString networkError(int systemError, const QString &serverName);
QString noOpenPort();
QString wrongPassword(uint32_t address);
QString passwordRefused();
QString sensorExists(uint32_t address);
QString sensorMissing(uint32_t address);
QString addressNotSet();
QString transferFailed();
QString badAddress();
QString noFreePort();
QString deviceNotFound();
QString readError(const QString &what);
QString writeReadMismatch(const QString &what);
QString wrongModuleModel(uint32_t address, uint32_t found, uint32_t expected);
QString journalReadError(uint32_t journal);
QString journalWriteError(uint32_t journal);
QString journalClearError(uint32_t journal);
QString configReadError(uint32_t deviceType, uint32_t address);
// the working canal and the device checks
QString noActiveCanal();  // "В системе нет активных каналов связи"
QString openFailed(int systemError, const QString &port, const QString &reason);
// Added to openFailed when the port's device node refused this user: how to
// get access through the node's group (`group`, e.g. "dialout").
QString portAccessHint(const QString &devicePath, const QString &group);
QString modelNotSupported(uint32_t model, uint32_t modelNumber);
QString curveNotSupported(uint32_t model, uint32_t modelNumber);
QString unknownDeviceType(uint32_t code);
// files the program writes
QString fileNotWritten(const QString &path);  // "Не удалось записать файл <path>"

}  // namespace pw::msg
