#!/usr/bin/env python3
"""Writes the SIMULATION firmware image "hesk.mot" (Motorola S-records: S0, S2, S8).

It is not adapter firmware: no real image is carried by this project. Only the simulated
adapter of the tests accepts it. It fills program memory from 0x0C0000 with the version tag
"Hesk V2.26 " and a pattern, enough bytes after the tag for the loader to count it.
"""
import sys


def record(kind, address_bytes, address, data):
    body = bytes([len(data) + address_bytes + 1]) + address.to_bytes(address_bytes, "big") + data
    checksum = (~sum(body)) & 0xFF
    return "S%d%s%02X" % (kind, body.hex().upper(), checksum)


def main(path):
    start = 0x0C0000
    payload = b"SIMULATION IMAGE, NOT ADAPTER FIRMWARE. Hesk V2.26 (simulated)\0"
    payload += bytes((i * 13 + 7) & 0xFF for i in range(1024))
    lines = [record(0, 2, 0, b"hesk.mot simulation")]
    for offset in range(0, len(payload), 32):
        lines.append(record(2, 3, start + offset, payload[offset:offset + 32]))
    lines.append(record(8, 3, start, b""))
    with open(path, "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
