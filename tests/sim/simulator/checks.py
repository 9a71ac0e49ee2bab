"""Check values the device families put on the wire."""


def xor8(data: bytes) -> int:
    """XOR of all bytes, starting from 0."""
    value = 0
    for b in data:
        value ^= b
    return value


def sum8(data: bytes) -> int:
    """The XMODEM block checksum: the byte sum modulo 256."""
    return sum(data) & 0xFF


def crc16_xmodem(data: bytes) -> int:
    """CRC-16 as XMODEM uses it: polynomial 0x1021, start 0, no reflection."""
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc
