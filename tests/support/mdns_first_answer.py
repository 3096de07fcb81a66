"""Watches how a DNS-SD service first appears on a link: a python-zeroconf browser of its type,
and beside it a reader of every mDNS response that asks for the type's PTR records every 50 ms,
so that some question falls while the service is still being probed.

Arguments: interface, service type (e.g. _aurik-gw-can._udp), seconds. Prints "ready" once
both listen. Once the first response that names an instance of the type has come and the
browser has heard of the instance, prints one line "<instance>: <kinds>; <resolved>" and ends:
the instance's name in lower case, the kinds of that instance's records in that first response
among PTR, SRV, TXT and AAAA (the address of the SRV record's host: in that response, or in one
of the second before it, as a responder does not repeat a record it has just sent), in that
order, and
"resolved" when the browser's cache held the SRV, TXT and address records as it heard of the
instance, else "unresolved". Prints "nothing" when the seconds pass first.
"""
import socket
import struct
import sys
import threading
import time

from zeroconf import IPVersion, ServiceBrowser, ServiceInfo, ServiceListener, Zeroconf

MDNS = ("ff02::fb", 5353)
PTR, TXT, AAAA, SRV = 12, 16, 28, 33


def read_name(data, at):
    labels, jumped, end = [], False, at
    for _ in range(64):
        length = data[at]
        if length == 0:
            return ".".join(labels).lower(), (end if jumped else at + 1)
        if length & 0xC0 == 0xC0:
            if not jumped:
                end = at + 2
            jumped = True
            at = ((length & 0x3F) << 8) | data[at + 1]
            continue
        labels.append(data[at + 1:at + 1 + length].decode("utf-8", "replace"))
        at += 1 + length
    raise ValueError("name loops")


def records(data):
    """(name, type, rdata name or None) of every record of a response."""
    flags, questions = struct.unpack("!HH", data[2:6])
    if not flags & 0x8000:
        return []
    count = sum(struct.unpack("!HHH", data[6:12]))
    at, out = 12, []
    for _ in range(questions):
        _, at = read_name(data, at)
        at += 4
    for _ in range(count):
        name, at = read_name(data, at)
        kind, _, _, length = struct.unpack("!HHIH", data[at:at + 10])
        at += 10
        target = None
        if kind == PTR:
            target, _ = read_name(data, at)
        elif kind == SRV:
            target, _ = read_name(data, at + 6)
        out.append((name, kind & 0x7FFF, target))
        at += length
    return out


def question(full_type):
    name = b"".join(bytes([len(l)]) + l.encode() for l in full_type.rstrip(".").split(".")) + b"\0"
    return struct.pack("!HHHHHH", 0, 0, 1, 0, 0, 0) + name + struct.pack("!HH", PTR, 1)


def main():
    interface, service_type, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    full_type = service_type.rstrip(".") + ".local."
    suffix = "." + full_type.rstrip(".").lower()
    index = socket.if_nametoindex(interface)
    reader = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
    reader.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    reader.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    reader.bind(("::", 5353))
    reader.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP,
                      socket.inet_pton(socket.AF_INET6, MDNS[0]) + struct.pack("@I", index))
    reader.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_IF, index)
    reader.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_HOPS, 255)
    reader.settimeout(0.05)

    lock = threading.Lock()
    state = {"browser": None, "first": None}
    zc = Zeroconf(ip_version=IPVersion.V6Only)

    class Listener(ServiceListener):
        def add_service(self, zc, type_, name):
            info = ServiceInfo(type_, name)
            resolved = info.load_from_cache(zc) and bool(info.parsed_scoped_addresses(IPVersion.V6Only))
            instance = (name[:-len(full_type) - 1] if name.endswith("." + full_type) else name).lower()
            with lock:
                if state["browser"] is None:
                    state["browser"] = "resolved" if resolved else "unresolved"

        def update_service(self, zc, type_, name):
            pass

        def remove_service(self, zc, type_, name):
            pass

    ask = question(full_type)
    # Ready once questions leave: until the link has its address, sending fails.
    for _ in range(200):
        try:
            reader.sendto(ask, (MDNS[0], MDNS[1], 0, index))
            break
        except OSError:
            time.sleep(0.05)
    ServiceBrowser(zc, full_type, Listener())
    print("ready", flush=True)
    deadline = time.monotonic() + seconds
    next_ask = 0.0
    addressed = {}  # host name: when its AAAA record was last heard
    while time.monotonic() < deadline:
        with lock:
            if state["browser"] and state["first"]:
                print("%s; %s" % (state["first"], state["browser"]), flush=True)
                break
        if time.monotonic() >= next_ask:
            try:
                reader.sendto(ask, (MDNS[0], MDNS[1], 0, index))
            except OSError:
                pass  # the link is not up yet
            next_ask = time.monotonic() + 0.05
        try:
            data = reader.recv(9000)
        except socket.timeout:
            continue
        try:
            found = records(data)
        except (ValueError, IndexError, struct.error):
            continue
        now = time.monotonic()
        for name, kind, _ in found:
            if kind == AAAA:
                addressed[name] = now
        instances = [t for n, k, t in found if k == PTR and n == full_type.rstrip(".").lower() and t]
        instances += [n for n, k, _ in found if k in (SRV, TXT) and n.endswith(suffix)]
        if not instances:
            continue
        instance = instances[0]
        kinds = set()
        hosts = set()
        for name, kind, target in found:
            if kind == PTR and target == instance:
                kinds.add("PTR")
            elif kind == SRV and name == instance:
                kinds.add("SRV")
                hosts.add(target)
            elif kind == TXT and name == instance:
                kinds.add("TXT")
        if any(now - addressed.get(h, -10.0) <= 1.0 for h in hosts):
            kinds.add("AAAA")
        order = [k for k in ("PTR", "SRV", "TXT", "AAAA") if k in kinds]
        with lock:
            if state["first"] is None:
                state["first"] = "%s: %s" % (instance[:-len(suffix)], " ".join(order))
    else:
        print("nothing", flush=True)
    zc.close()


if __name__ == "__main__":
    main()
