#!/usr/bin/python3
"""A gateway written apart from the C++ code, from the wire tables alone, for framing tests.

It binds a UDP socket on [::1], prints "ready <port>" and then takes commands on stdin, one a
line, answering each with one line:
  answer <kind>   how to answer every later request other than a keep-alive (see answer());
                  received records are numbered from 0 again
  log             the requests seen since the last log: code:sequence:session per packet, and
                  "bad:<reason>" for every packet whose framing is wrong; then the datagram sizes
Keep-alives (code 2) are always answered with status 0.
"""

import binascii
import socket
import sys
import threading

SYNC = b"\x80\x81\x86"
lock = threading.Lock()
answer_kind = "good"
next_record = 0
seen = []
sizes = []


def crc16(data, start=0xFFFF):
    # CRC-16/CCITT-FALSE: polynomial 0x1021, most significant bit first, no final XOR.
    return binascii.crc_hqx(data, start)


def frame(command, session, sequence, payload, length=None, bad_crc=False):
    """A response: the sync bytes, L, command byte, session, sequence, payload, CRC of L bytes."""
    body = bytes([command, session, sequence]) + bytes(payload)
    length = len(body) + 1 if length is None else length
    covered = bytes([length & 0xFF]) + body
    crc = crc16(covered)
    if bad_crc:
        crc ^= 0x0001
    return SYNC + covered + crc.to_bytes(2, "big")


def memory_bytes(address, count):
    return bytes(((address + i) * 7 + 3) & 0xFF for i in range(count))


def parse_requests(datagram):
    """Splits a datagram into request packets, checking each against the wire tables."""
    packets = []
    at = 0
    while at < len(datagram):
        if datagram[at:at + 3] != SYNC:
            seen.append("bad:sync")
            return packets
        length = datagram[at + 3]
        end = at + 3 + length + 2
        if length < 4 or end > len(datagram):
            seen.append("bad:length")
            return packets
        covered = datagram[at + 3:at + 3 + length]
        if crc16(covered) != int.from_bytes(datagram[end - 2:end], "big"):
            seen.append("bad:crc")
        command, session, sequence = covered[1], covered[2], covered[3]
        if command & 0x10:
            seen.append("bad:response-flag")
        payload = covered[4:]
        code = command & 0x0F
        data = b""
        if code in (3, 8):
            # Set: address, length, space, options; transmit: length, transmit byte, options.
            count = int.from_bytes(payload[4:6] if code == 3 else payload[0:2], "big")
            options = payload[7] if code == 3 else (payload[3] if len(payload) > 3 else 0)
            data = datagram[end:end + count]
            end += count
            if not options & 1:
                if crc16(data) != int.from_bytes(datagram[end:end + 2], "big"):
                    seen.append("bad:data-crc")
                end += 2
            if end > len(datagram):
                seen.append("bad:data-length")
        packets.append((command, session, sequence, payload, data))
        seen.append("%d:%d:%d" % (code, sequence, session))
        at = end
    return packets


def answer(command, session, sequence, payload, data, kind):
    """The datagram (or datagrams) that answer one request."""
    reply = command | 0x10
    code = command & 0x0F
    if code == 2:
        return [frame(reply, session, sequence, [0])]
    if code == 15:
        good = frame(reply, session, sequence, [0, 9, 3])
        table = {
            "good": [good],
            "silent": [],
            "length-33": [frame(reply, session, sequence, [0, 9, 3] + [0] * 26)],
            "length-32": [frame(reply, session, sequence, [0, 9, 3] + [0] * 25)],
            "length-3": [SYNC + bytes([3, reply, session]) + crc16(bytes([3, reply, session])).to_bytes(2, "big")],
            "header-crc": [frame(reply, session, sequence, [0, 9, 3], bad_crc=True)],
            "error-23": [frame(reply, session, sequence, [0x23])],
            "no-flag": [frame(command, session, sequence, [0, 9, 3])],
            "two-bytes": [SYNC[:2]],
            "cut": [good[:-1]],
            "no-sync": [b"\x00" + good[1:]],
            "oversized": [good + bytes(range(256)) * 8],
            "stray-then-good": [frame(reply, session, (sequence - 1) & 0xFF, [0, 1, 1]) + good],
            "wrong-sequence": [frame(reply, session, (sequence + 5) & 0xFF, [0, 9, 3])],
            "wrong-command": [frame(reply ^ 0x01, session, sequence, [0, 9, 3])],
            "empty": [b""],
        }
        return table[kind]
    if code == 4:
        address = int.from_bytes(payload[0:4], "big")
        count = int.from_bytes(payload[4:6], "big")
        options = payload[7]
        if kind == "examine-long":
            count += 3
        elif kind == "examine-short":
            count -= 1
        elif kind == "examine-none":
            count = 0
        block = memory_bytes(address, count)
        crc = crc16(block)
        if kind == "examine-data-crc":
            crc ^= 0x8000
        header = frame(reply, session, sequence, [0] + list(count.to_bytes(2, "big")))
        tail = b"" if options & 1 or count == 0 else crc.to_bytes(2, "big")
        if kind == "examine-error-short":
            return [frame(reply, session, sequence, [0x23])]
        if kind == "examine-length-8":
            return [frame(reply, session, sequence, [0] + list(count.to_bytes(2, "big")) + [0])]
        return [header + block + tail]
    if code == 9:
        # Receive (V3: no wait or options byte): whole 17-byte records, numbered on from 0.
        global next_record
        count = int.from_bytes(payload[0:2], "big") // 17
        if kind == "receive-extra":
            count += 1
        elif kind == "receive-fewer":
            count = 3
        block = b""
        for _ in range(count):
            n = next_record
            next_record += 1
            block += (0x80000000 | n).to_bytes(4, "big") + bytes([8]) + bytes((n + i) & 0xFF for i in range(8))
            block += (1000 + n).to_bytes(4, "big")
        header = frame(reply, session, sequence, [0] + list(len(block).to_bytes(2, "big")))
        return [header + block + crc16(block).to_bytes(2, "big")]
    if code == 3:
        return [frame(reply, session, sequence, [0])]
    return [frame(reply, session, sequence, [0x7F])]


def serve(sock):
    while True:
        datagram, peer = sock.recvfrom(65536)
        with lock:
            sizes.append(len(datagram))
            packets = parse_requests(datagram)
            kind = answer_kind
        for command, session, sequence, payload, data in packets:
            for reply in answer(command, session, sequence, payload, data, kind):
                sock.sendto(reply, peer)


def main():
    global answer_kind, next_record
    sock = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
    sock.bind(("::1", 0))
    threading.Thread(target=serve, args=(sock,), daemon=True).start()
    print("ready %d" % sock.getsockname()[1], flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        with lock:
            if words[0] == "answer":
                answer_kind = words[1]
                next_record = 0
                print("ok", flush=True)
            elif words[0] == "log":
                print(" ".join(seen) + " | " + " ".join(str(s) for s in sizes), flush=True)
                seen.clear()
                sizes.clear()
            else:
                print("unknown", flush=True)


if __name__ == "__main__":
    main()
