"""A DNS-SD peer for the discovery engine's tests, with python-zeroconf.

publish <type> <names> <port> <addresses> [key=value ...]
    Announces one service per comma-separated name, at the comma-separated addresses (IPv4
    and/or IPv6), until standard input closes; prints "ready", then "gone" after the goodbyes.
browse <type> [<type> ...]
    Prints one line per change: "add|<name>|<port>|<TXT strings in wire order, '|'-separated>",
    "update|..." in the same form, "remove|<name>". Runs until standard input closes.
"""
import asyncio
import socket
import sys
import threading

from zeroconf import IPVersion, ServiceBrowser, ServiceInfo, ServiceStateChange, Zeroconf
from zeroconf.asyncio import AsyncZeroconf


def txt_strings(raw):
    items, i = [], 0
    while i < len(raw):
        length = raw[i]
        items.append(raw[i + 1:i + 1 + length].decode("utf-8", "replace"))
        i += 1 + length
    return items


async def publish(service_type, names, port, addresses, items):
    full_type = service_type + ".local."
    packed = []
    v4 = False
    for a in addresses.split(","):
        if ":" in a:
            packed.append(socket.inet_pton(socket.AF_INET6, a))
        else:
            packed.append(socket.inet_pton(socket.AF_INET, a))
            v4 = True
    properties = {}
    for item in items:
        key, _, value = item.partition("=")
        properties[key] = value
    infos = [ServiceInfo(full_type, name + "." + full_type, port=int(port), properties=properties,
                         server="aurik-peer.local.", addresses=packed) for name in names.split(",")]
    zc = AsyncZeroconf(ip_version=IPVersion.All if v4 else IPVersion.V6Only)
    for info in infos:
        await (await zc.async_register_service(info, allow_name_change=False))
    print("ready", flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    for info in infos:
        await (await zc.async_unregister_service(info))
    await zc.async_close()
    print("gone", flush=True)


def browse(types):
    zc = Zeroconf(ip_version=IPVersion.V6Only)
    lock = threading.Lock()

    def changed(zeroconf, service_type, name, state_change):
        short = name[:-len(service_type) - 1] if name.endswith("." + service_type) else name
        if state_change is ServiceStateChange.Removed:
            line = "remove|" + short
        else:
            info = zeroconf.get_service_info(service_type, name, timeout=3000)
            if info is None:
                return
            kind = "add" if state_change is ServiceStateChange.Added else "update"
            line = "|".join([kind, short, str(info.port)] + txt_strings(info.text or b""))
        with lock:
            print(line, flush=True)

    ServiceBrowser(zc, [t + ".local." for t in types], handlers=[changed])
    print("ready", flush=True)
    sys.stdin.read()
    zc.close()
    print("gone", flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "publish":
        asyncio.run(publish(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:]))
    else:
        browse(sys.argv[2:])
