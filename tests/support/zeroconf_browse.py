"""Browses one DNS-SD service type with python-zeroconf over IPv6 and prints each instance it
resolves, one line each: name, port, addresses (comma-separated) and the TXT strings in their
order, separated by tabs. Ends after the given number of seconds, or as soon as the given
number of instances were printed.

Arguments: service type (e.g. _aurik-gw-can._udp), seconds, instance count.
"""
import sys
import time

from zeroconf import IPVersion, ServiceBrowser, ServiceListener, Zeroconf


def txt_strings(info):
    # The TXT record as sent: length-prefixed strings, in order.
    raw, items, at = info.text or b"", [], 0
    while at < len(raw):
        length = raw[at]
        items.append(raw[at + 1 : at + 1 + length].decode("utf-8", "replace"))
        at += 1 + length
    return items


def main():
    service_type, seconds, wanted = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    full_type = service_type.rstrip(".") + ".local."
    zc = Zeroconf(ip_version=IPVersion.V6Only)
    seen = {}

    class Listener(ServiceListener):
        def add_service(self, zc, type_, name):
            seen.setdefault(name, None)

        def update_service(self, zc, type_, name):
            seen.setdefault(name, None)

        def remove_service(self, zc, type_, name):
            pass

    ServiceBrowser(zc, full_type, Listener())
    deadline = time.monotonic() + seconds
    printed = 0
    while time.monotonic() < deadline and printed < wanted:
        for name in list(seen):
            if seen[name] is not None:
                continue
            info = zc.get_service_info(full_type, name, timeout=1000)
            if info is None:
                continue
            seen[name] = info
            addresses = ",".join(info.parsed_scoped_addresses(IPVersion.V6Only))
            label = name[: -len(full_type) - 1] if name.endswith("." + full_type) else name
            print("\t".join([label, str(info.port), addresses] + txt_strings(info)), flush=True)
            printed += 1
        time.sleep(0.1)
    zc.close()


if __name__ == "__main__":
    main()
