// Identity and address of any device on the line, transducer or module,
// and the status reset that every data-reading module understands.
#include <cstring>

#include "decode/transducer_identity.h"
#include "decode/wire_bytes.h"
#include "module_exchange.h"

namespace io5309::modules {
namespace {

// Where kvGetType puts a module's fields in the 32-byte SensorType.
namespace at {
constexpr size_t kType = 0;
constexpr size_t kHardVersion = 2;
constexpr size_t kSoftVersion = 3;
constexpr size_t kSerial = 4;
constexpr size_t kDiscreteInputs = 6;
constexpr size_t kDiscreteOutputs = 8;
constexpr size_t kCounters = 10;
constexpr size_t kRs232Ports = 11;
constexpr size_t kRs485Ports = 12;
}  // namespace at

uint16_t typeCodeOf(const DeviceInfo &info) {
    return static_cast<uint16_t>(info.TypeCode[0] << 8 | info.TypeCode[1]);  // high byte first
}

void decodeModuleIdentity(const DeviceInfo &info, SensorType *type) {
    auto *bytes = reinterpret_cast<uint8_t *>(type);
    const uint16_t code = typeCodeOf(info);
    wire::storeUnaligned(bytes + at::kType, code);
    bytes[at::kHardVersion] = info.HardVersion;
    bytes[at::kSoftVersion] = info.SoftVersion;
    wire::storeUnaligned(bytes + at::kSerial, wire::readU16(info.SerialNumber));
    if (code == 0x7301) bytes[at::kDiscreteOutputs] = 8;
    if (code == 0x7302) {
        bytes[at::kDiscreteInputs] = 8;
        bytes[at::kCounters] = 4;
    }
    bytes[at::kRs232Ports] = 1;
    bytes[at::kRs485Ports] = 1;
}

// The data-reading command of each module type that has a status byte,
// and where that byte sits in the reply.
struct StatusReader {
    uint32_t type;
    uint8_t command;
    size_t statusAt;
};

constexpr StatusReader kStatusReaders[] = {
    {0x7301, IO5309_7301_GET_OUTPUTS, 9}, {0x7302, IO5309_7302_GET_INPUTS, 9}, {0x7307, IO5309_7307_GET_DATA, 9},
    {0x7310, IO5309_7310_GET_DATA, 1},    {0x7320, IO5309_7320_GET_DATA, 9},
};

}  // namespace
}  // namespace io5309::modules

using namespace io5309;
using namespace io5309::modules;

extern "C" uint32_t kvGetInfo(PortHandle canal, uint16_t address, DeviceInfo *info) {
    if (!info) return 0;
    std::memset(info, 0, sizeof *info);
    // Read aside, so that a failed read leaves the caller's record cleared.
    DeviceInfo reply{};
    if (!run(canal, address, IO5309_MOD_GET_TYPE, Params(), &reply, sizeof reply)) return 0;
    *info = reply;
    const uint16_t code = typeCodeOf(reply);
    if (code == IO5309_TRANSDUCER_TYPE) return IO5309_KIND_TRANSDUCER;
    if (code >> 8 == IO5309_MODULE_FAMILY) return IO5309_KIND_MODULE;
    return IO5309_KIND_FOREIGN;
}

extern "C" uint32_t kvGetType(PortHandle canal, uint16_t address, SensorType *type) {
    if (!type) return 0;
    std::memset(type, 0, sizeof *type);
    DeviceInfo info{};
    const uint32_t kind = kvGetInfo(canal, address, &info);
    switch (kind) {
        case IO5309_KIND_TRANSDUCER:
            decodeTransducerIdentity(reinterpret_cast<const uint8_t *>(&info), type);
            break;
        case IO5309_KIND_MODULE:
            decodeModuleIdentity(info, type);
            break;
        case IO5309_KIND_FOREIGN:
            type->Model = typeCodeOf(info);
            break;
        default:
            break;
    }
    return kind;
}

extern "C" int kvGetAddress(PortHandle canal, uint16_t address, uint16_t *out) {
    uint8_t reply[2] = {};
    if (!run(canal, address, IO5309_CMD_GET_ADDRESS, Params(), reply, sizeof reply)) return 0;
    if (out) *out = wire::readU16(reply);
    return 1;
}

extern "C" int kvSetAddress(PortHandle canal, uint16_t address, uint16_t newAddress) {
    return write(canal, address, IO5309_CMD_SET_ADDRESS, Params().ownAddress(0, address).word(2, newAddress));
}

extern "C" int kvChangeAddress(PortHandle canal, uint16_t address, uint16_t newAddress) {
    uint16_t actual = 0;
    if (!kvGetAddress(canal, address, &actual)) return 0;
    if (!kvSetAddress(canal, actual, newAddress)) return 0;
    uint16_t confirmed = 0;
    return kvGetAddress(canal, newAddress, &confirmed);
}

extern "C" int kvSetPassword(PortHandle canal, uint16_t address, uint8_t selector, uint32_t oldValue,
                             uint32_t newValue) {
    return write(canal, address, IO5309_CMD_SET_PASSWORD, Params(selector).dword(1, oldValue).dword(5, newValue));
}

extern "C" int usoResetStatus(PortHandle canal, uint16_t address, uint32_t moduleType, uint8_t *status) {
    for (const StatusReader &reader : kStatusReaders) {
        if (reader.type != moduleType) continue;
        // Every data reply is at least the 10 bytes a reply header carries,
        // so reading all ten reaches the status byte of any type.
        uint8_t reply[IO5309_HEADER_DATA] = {};
        const Params params = Params().byte(8, IO5309_RESET_STATUS_FLAG);
        if (!run(canal, address, reader.command, params, reply, sizeof reply)) return 0;
        if (status) *status = reply[reader.statusAt];
        return 1;
    }
    return 0;
}
