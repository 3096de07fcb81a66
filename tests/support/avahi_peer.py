"""Announces one DNS-SD service with avahi-publish, through an avahi-daemon and a D-Bus bus of
its own, until its standard input closes.

Run inside a test network namespace (ip netns exec gives it a private mount namespace). It
mounts a tmpfs over /run so that the daemon's fixed runtime paths stay private, starts
dbus-daemon and avahi-daemon on the given interface, publishes, and stops all three again.
Arguments: interface, service type, instance name, port, then TXT items as key=value; a first
argument "--host-name=NAME" gives the daemon that host name instead of the system's. Prints
"bus <address>" (the daemon's D-Bus bus, for avahi-browse and the like) once the daemon is
asked to start, "ready" once the service is established and "gone" when everything has stopped.

With "--controlled" before the interface (and no service arguments), only the bus starts (its
"bus <address>" line follows); the daemon runs on it from a line "start" on standard input,
takes the name of a line "rename NAME" (avahi-set-host-name) and ends at a line "stop", which
prints "stopped". Each name it takes is printed as "name <host>.local".

With "--no-dbus" before the interface (and no service arguments), the daemon runs alone, with
no bus, as a responder that answers only for the host's name and addresses: "ready" comes once
it has its name, then "name <host>.local" each time it takes a name (again after a conflict).
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

DBUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

AVAHI_CONFIG = """[server]
use-ipv4=no
use-ipv6=yes
allow-interfaces={interface}
enable-dbus={dbus}
ratelimit-interval-usec=0
{host_name}[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-addresses=yes
[reflector]
enable-reflector=no
"""


def stop(process):
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def clean_up(work, *processes):
    """Stops the processes in order, gives /run back and removes the working folder."""
    for process in processes:
        stop(process)
    subprocess.run(["umount", "/run"])
    subprocess.run(["rm", "-rf", work])
    print("gone", flush=True)


def watch_names(daemon, on_first=None):
    """Prints "name <fqdn>" each time the daemon takes a name (read from its log)."""

    def report():
        first = True
        for line in daemon.stderr:
            match = re.search(r"Server startup complete\. Host name is ([^ ]+)\.( |$)", line)
            if match:
                if first and on_first:
                    on_first()
                first = False
                print("name " + match.group(1), flush=True)

    threading.Thread(target=report, daemon=True).start()


def run_alone(interface, host_name):
    """The daemon without a bus until standard input closes, reporting the names it takes."""
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"], check=True)
    work = tempfile.mkdtemp(prefix="aur-avahi-peer-")
    config = os.path.join(work, "avahi-daemon.conf")
    with open(config, "w") as f:
        f.write(AVAHI_CONFIG.format(interface=interface, host_name=host_name, dbus="no"))
    daemon = None
    try:
        daemon = subprocess.Popen(["avahi-daemon", "--no-chroot", "--no-drop-root", "--no-rlimits", "-f", config],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        watch_names(daemon, lambda: print("ready", flush=True))
        sys.stdin.read()
    finally:
        clean_up(work, daemon)
    return 0


def prepare(interface, host_name):
    """A private /run and a working folder with the bus's and the daemon's configurations."""
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"], check=True)
    work = tempfile.mkdtemp(prefix="aur-avahi-peer-")
    socket_path = os.path.join(work, "bus")
    with open(os.path.join(work, "dbus.conf"), "w") as f:
        f.write(DBUS_CONFIG.format(socket=socket_path))
    config = os.path.join(work, "avahi-daemon.conf")
    with open(config, "w") as f:
        f.write(AVAHI_CONFIG.format(interface=interface, host_name=host_name, dbus="yes"))
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + socket_path)
    return work, config, env


def start_bus(work, env):
    bus = subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile",
                            "--config-file=" + os.path.join(work, "dbus.conf")], env=env)
    for _ in range(200):
        if os.path.exists(os.path.join(work, "bus")):
            break
        time.sleep(0.05)
    return bus


def run_controlled(interface, host_name):
    """The bus at once, the daemon on it when told: reads "start", "rename NAME" and "stop"."""
    work, config, env = prepare(interface, host_name)
    bus = daemon = None
    try:
        bus = start_bus(work, env)
        print("bus " + env["DBUS_SYSTEM_BUS_ADDRESS"], flush=True)
        for line in sys.stdin:
            words = line.split()
            if words == ["start"] and daemon is None:
                daemon = subprocess.Popen(["avahi-daemon", "--no-chroot", "--no-drop-root", "--no-rlimits",
                                           "-f", config], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.PIPE, text=True)
                watch_names(daemon)
            elif len(words) == 2 and words[0] == "rename":
                subprocess.run(["avahi-set-host-name", words[1]], env=env)
            elif words == ["stop"] and daemon is not None:
                stop(daemon)
                daemon = None
                print("stopped", flush=True)
    finally:
        clean_up(work, daemon, bus)
    return 0


def main():
    args = sys.argv[1:]
    host_name = ""
    if args and args[0].startswith("--host-name="):
        host_name = "host-name=" + args[0].partition("=")[2] + "\n"
        args = args[1:]
    if args and args[0] == "--no-dbus":
        return run_alone(args[1], host_name)
    if args and args[0] == "--controlled":
        return run_controlled(args[1], host_name)
    interface, service_type, name, port = args[0:4]
    items = args[4:]
    work, config, env = prepare(interface, host_name)
    bus = daemon = publisher = None
    try:
        bus = start_bus(work, env)
        daemon = subprocess.Popen(["avahi-daemon", "--no-chroot", "--no-drop-root", "--no-rlimits",
                                   "-f", config], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print("bus " + env["DBUS_SYSTEM_BUS_ADDRESS"], flush=True)
        publisher = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            publisher = subprocess.Popen(["avahi-publish", "-s", name, service_type, port] + items, env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            line = publisher.stdout.readline()
            if line.startswith("Established"):
                break
            stop(publisher)
            publisher = None
            time.sleep(0.2)
        if publisher is None:
            print("failed", flush=True)
            return 1
        print("ready", flush=True)
        sys.stdin.read()
        # Unpublishing through the daemon sends the goodbye packets.
        stop(publisher)
        time.sleep(1)
    finally:
        clean_up(work, publisher, daemon, bus)
    return 0


if __name__ == "__main__":
    sys.exit(main())
