"""Announces one DNS-SD service with python-zeroconf until its standard input closes.

Arguments: service type (e.g. _aurik-gw-can._udp), instance name, port, the address to
announce (IPv6, or IPv4 for a service no IPv6 client can resolve), then the TXT items as
key=value, or one item "raw:" followed by the whole TXT record in hexadecimal, sent as it
stands (malformed records included). A first argument "--count=N" announces N instances
instead, named after the instance name with " 1" to " N" appended; "--server=NAME" announces
the services on host NAME (a ".local." name) instead of aurik-peer.local. Prints "ready" once the announcements have been
sent; on end of input it unregisters, waits until every goodbye packet has gone out, and
prints "gone". (The synchronous API only schedules the goodbyes, and closing straight after
may drop them.)
"""
import asyncio
import socket
import sys

from zeroconf import IPVersion, ServiceInfo
from zeroconf.asyncio import AsyncZeroconf


async def run():
    args = sys.argv[1:]
    count = 0
    server = "aurik-peer.local."
    while args and args[0].startswith("--"):
        option, _, value = args[0].partition("=")
        if option == "--count":
            count = int(value)
        elif option == "--server":
            server = value
        args = args[1:]
    service_type, name, port, address = args[0:4]
    items = {}
    for item in args[4:]:
        if item.startswith("raw:"):
            items = bytes.fromhex(item[4:])
            break
        key, _, value = item.partition("=")
        items[key] = value
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    full_type = service_type + ".local."
    names = [name] if count == 0 else ["%s %d" % (name, i) for i in range(1, count + 1)]
    infos = [
        ServiceInfo(
            full_type,
            n + "." + full_type,
            port=int(port),
            properties=items,
            server=server,
            addresses=[socket.inet_pton(family, address)],
        )
        for n in names
    ]
    zc = AsyncZeroconf(ip_version=IPVersion.V6Only)
    registered = [await zc.async_register_service(info) for info in infos]
    for task in registered:
        await task
    print("ready", flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    unregistered = [await zc.async_unregister_service(info) for info in infos]
    for task in unregistered:
        await task
    await zc.async_close()
    print("gone", flush=True)


if __name__ == "__main__":
    asyncio.run(run())
