#!/usr/bin/env python3
"""Opens a serial port, finds the first IPC 5309 transducer on the line and
prints its measurements, through the library's C interface (ctypes).

    read_transducer.py [DEVICE]

DEVICE is the serial port's device path (default: COM1's, that is
$IO5309_COM1 or /dev/ttyS0). $IO5309_LIBRARY names the library file when it
is not the installed libio5309.so.1. Exit status: 0 measurements printed,
1 no port or no transducer.
"""
import ctypes
import os
import struct
import sys

PORT = 1
CANAL_DIRECT = 1
RTS_NONE = 3
INVALID_HANDLE = -1
TRANSDUCER = 0x5309
# Phases A, B, C (instantaneous values) and the frequency.
MASK = 0x0001 | 0x0002 | 0x0004 | 0x0080


class SensorType(ctypes.Structure):
    """The 32-byte identity record (packed)."""
    _pack_ = 1
    _fields_ = [
        ("Model", ctypes.c_uint16), ("ModelNumber", ctypes.c_uint8), ("SubModType", ctypes.c_uint8),
        ("SoftVersion", ctypes.c_uint8), ("Revision", ctypes.c_uint8), ("Version", ctypes.c_uint8),
        ("AnalogKind", ctypes.c_uint8), ("CurveIsYes", ctypes.c_uint8), ("SerialNumber", ctypes.c_uint16),
        ("InputVoltage", ctypes.c_uint8), ("InputCurrent", ctypes.c_uint8), ("AnalogCurrent", ctypes.c_uint8),
        ("PowerVoltage", ctypes.c_uint8), ("StatusCount", ctypes.c_uint8), ("StatusSize", ctypes.c_uint8),
        ("StatusType", ctypes.c_uint8), ("CountPhase", ctypes.c_uint8), ("CountProc", ctypes.c_uint8),
        ("CountTC", ctypes.c_uint8), ("CountTU", ctypes.c_uint8), ("CountAI", ctypes.c_uint8),
        ("SupplyConstant", ctypes.c_uint8), ("ImpKWh", ctypes.c_uint16), ("Reserved", ctypes.c_uint8 * 6),
    ]


assert ctypes.sizeof(SensorType) == 32


def load():
    lib = ctypes.CDLL(os.environ.get("IO5309_LIBRARY", "libio5309.so.1"), use_errno=True)
    lib.comSetPortPath.argtypes = [ctypes.c_uint32, ctypes.c_char_p]
    lib.comGetPortPath.argtypes = [ctypes.c_uint32]
    lib.comGetPortPath.restype = ctypes.c_char_p
    lib.comOpenDevice.argtypes = [ctypes.c_uint32] * 4 + [ctypes.c_char_p]
    lib.comOpenDevice.restype = ctypes.c_int32
    lib.comCloseDevice.argtypes = [ctypes.c_int32]
    lib.comCheckDeviceAllSpeed.argtypes = [ctypes.c_int32, ctypes.POINTER(ctypes.c_uint32)]
    lib.comSetSpeed.argtypes = [ctypes.c_int32, ctypes.c_uint32]
    lib.ipcGetType.argtypes = [ctypes.c_int32, ctypes.c_uint16, ctypes.POINTER(SensorType)]
    lib.datGetRealDataSize.argtypes = [ctypes.c_uint16]
    lib.datGetRealDataSize.restype = ctypes.c_uint32
    lib.ipcGetRealData.argtypes = [ctypes.c_int32, ctypes.c_uint16, ctypes.c_uint16, ctypes.c_void_p, ctypes.c_uint32]
    lib.errGetLastError.restype = ctypes.c_uint32
    lib.errGetTextErrorUtf8.argtypes = [ctypes.c_uint32]
    lib.errGetTextErrorUtf8.restype = ctypes.c_char_p
    return lib


def main(argv):
    if len(argv) > 2:
        print(f"usage: {argv[0]} [DEVICE]", file=sys.stderr)
        return 1
    lib = load()
    if len(argv) == 2 and not lib.comSetPortPath(PORT, os.fsencode(argv[1])):
        print(f"cannot use {argv[1]}", file=sys.stderr)
        return 1
    path = (lib.comGetPortPath(PORT) or b"COM1").decode()
    canal = lib.comOpenDevice(PORT, 9600, CANAL_DIRECT, RTS_NONE, None)
    if canal == INVALID_HANDLE:
        print(f"cannot open {path}: {os.strerror(ctypes.get_errno())}", file=sys.stderr)
        return 1
    try:
        speed = ctypes.c_uint32(0)
        if not lib.comCheckDeviceAllSpeed(canal, ctypes.byref(speed)) or not lib.comSetSpeed(canal, speed.value):
            print(f"no device answers on {path}", file=sys.stderr)
            return 1
        found = None
        for address in range(1, 255):
            t = SensorType()
            if lib.ipcGetType(canal, address, ctypes.byref(t)) and t.Model == TRANSDUCER:
                found = (address, t)
                break
        if not found:
            print(f"no transducer on the line at {speed.value} baud", file=sys.stderr)
            return 1
        address, t = found
        print(f"transducer {t.Model:X}-{t.ModelNumber:02X} at address {address:02X}, "
              f"serial number {t.SerialNumber}, {speed.value} baud")
        size = lib.datGetRealDataSize(MASK)
        decoded = ctypes.create_string_buffer(size)
        if not lib.ipcGetRealData(canal, address, MASK, decoded, size):
            why = lib.errGetTextErrorUtf8(lib.errGetLastError())
            print(f"reading the measurements failed: {(why or b'no reply').decode()}", file=sys.stderr)
            return 1
        # Per phase current (A), voltage (V), active (W) and reactive (var)
        # power as f32, then the frequency (Hz).
        v = struct.unpack_from("<13f", decoded.raw)
        for p, name in enumerate("ABC"):
            i, u, pw, q = v[4 * p:4 * p + 4]
            print(f"phase {name}: I={i:.3f} A U={u:.2f} V P={pw:.1f} W Q={q:.1f} var")
        print(f"frequency: {v[12]:.3f} Hz")
        return 0
    finally:
        lib.comCloseDevice(canal)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
