"""Announces one DNS-SD service with python-zeroconf until its standard input closes.

Arguments: service type (e.g. _aurik-gw-can._udp), instance name, port, IPv6 address to
announce, then the TXT items as key=value. Prints "ready" once registered; on end of input it
unregisters (sending goodbye packets) and prints "gone".
"""
import socket
import sys

from zeroconf import IPVersion, ServiceInfo, Zeroconf


def main():
    service_type, name, port, address = sys.argv[1:5]
    items = {}
    for item in sys.argv[5:]:
        key, _, value = item.partition("=")
        items[key] = value
    full_type = service_type + ".local."
    info = ServiceInfo(
        full_type,
        name + "." + full_type,
        port=int(port),
        properties=items,
        server="aurik-peer.local.",
        addresses=[socket.inet_pton(socket.AF_INET6, address)],
    )
    zc = Zeroconf(ip_version=IPVersion.V6Only)
    zc.register_service(info)
    print("ready", flush=True)
    sys.stdin.read()
    zc.unregister_service(info)
    zc.close()
    print("gone", flush=True)


if __name__ == "__main__":
    main()
