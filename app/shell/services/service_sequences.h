// The transducer service sequences: counter resets, start values, the
// speed and flash tests, address and password changes. Each runs as a job
// (job_runner.h) on one canal and one address, reports through the job in
// the one message its steps name, and stops before its next frame when a
// stop is requested. The menu side (prompts, polling pause) is in
// service_commands.h; factory adjustment runs the flash and speed tests
// as steps of its own sequence.
//
// Worker thread only (a Job's thread).
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "io5309.h"

namespace pw {

class Job;

// The counter block of data mask 0x40: four energy counters, then two
// impulse counters.
using Counters = std::array<uint32_t, 6>;
enum class CounterKind { Energy, Impulses, All };

// Reads the counter block; nothing when the device does not answer.
std::optional<Counters> readCounters(PortHandle canal, uint16_t address);
// Whether a reset of `kind` took: each counter of the kind is 0 or below
// its reading from before the reset (a loaded transducer counts again at
// once, so "all 0" alone would call a good reset failed).
bool countersReset(const Counters &before, const Counters &after, CounterKind kind);
bool countersZero(const Counters &counters, CounterKind kind);

// "Счетчики энергии" / "Счетчики импульсов": read, the password prompt
// (skipped when the counters are 0 already), the drop, 200 ms, the verdict.
void resetCounters(Job &job, PortHandle canal, uint16_t address, CounterKind kind);

// "Стартовые значения" with the password given: both counter drops and, on
// a "-17", every accumulating journal.
void restoreStartValues(Job &job, PortHandle canal, uint16_t address, uint32_t password);

// The quick detection: the first speed (1200 … 115200) at which the
// addressed device answers its identity; 0 when none. The canal is left at
// the speed found.
uint32_t findDeviceSpeed(Job &job, PortHandle canal, uint16_t address);
// The speed test from startSpeed over 1200 … 19200: every speed tried,
// "Ошибка скорости:%d" for each that fails, then device and canal back at
// startSpeed (also after a stop). True when every speed passed and the
// device answers at startSpeed again.
bool testSpeeds(Job &job, PortHandle canal, uint16_t address, uint32_t startSpeed);
// The whole "Тестирование скорости": detection, then the test.
bool speedTest(Job &job, PortHandle canal, uint16_t address);

// "Тестирование флеш памяти": the information of journals 1, 4, 9–13; true
// when every one was read and none is all 0xFF.
bool flashTest(Job &job, PortHandle canal, uint16_t address);
// Whether a journal information record reads erased flash (0xFFFF, 0xFFFF, 0xFF).
bool flashErased(const uint8_t info[IO5309_JOURNAL_INFO_SIZE]);

// "Задать адрес": the device answering the broadcast address gets `address`.
bool setBroadcastAddress(Job &job, PortHandle canal, uint16_t address);
// "Сменить адрес". True when the device took the new address.
bool changeAddress(Job &job, PortHandle canal, uint16_t oldAddress, uint16_t newAddress);
// "Запросить адрес".
void queryAddress(Job &job, PortHandle canal);

// Which password a password command changes.
enum class PasswordKind { Setpoints, Counters };
// The password change: the presence check, the old-and-new-password
// prompt, the change.
void changePassword(Job &job, PortHandle canal, uint16_t address, PasswordKind kind);
// "Сброс паролей" (model 4, software 6 or later).
void clearPasswords(Job &job, PortHandle canal, uint16_t address);
// The register clear sent directly (not riding on the polling): presence
// check, then the clear; code 1 telecontrol latch, 2 processor error register.
void clearRegister(Job &job, PortHandle canal, uint16_t address, uint8_t code);

// "Устройство %X-%X-%X данную функцию не поддерживает".
QString functionNotSupported(const SensorType &type);

}  // namespace pw
