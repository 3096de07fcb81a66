#!/usr/bin/env python3
"""How soon findery's bridged adapter is seen on the link, and how soon it is gone after each
orderly end, as two other mDNS implementations see it: python-zeroconf and an avahi-daemon with
avahi-browse, both on the far end of a veth pair. findery runs on the near end, started on demand
by a client, with the simulated adapter library and one adapter.

The desktop's ways out (the tray menu's Exit, the dialog's Exit and Yes) are taken with xdotool on
an Xvfb display of the script's own, with trayer as the system tray.

Run as root from the build folder (or give it): bench/findery_mdns_timing.py [build] [runs].
Prints one line per figure: the median and the range over the runs, in seconds. "Seen" is the
first answer that names the gateway; "resolved" is when python-zeroconf has its SRV, TXT and
address records.
"""
import os
import queue
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
FINDERY = os.path.join(BUILD, "service/findery/findery")
CLIENT = os.path.join(BUILD, "service/findery/tests/findery_event_client")
GATEWAY_TYPE = "_aurik-gw-can._udp"
NEAR, FAR = "aur-timing-near", "aur-timing-far"

ZEROCONF_WATCH = r"""
import sys, threading, time
from zeroconf import IPVersion, ServiceBrowser, ServiceListener, Zeroconf
def resolve(zc, t, n):
    if zc.get_service_info(t, n, timeout=5000):
        print("resolved %.6f %s" % (time.time(), n), flush=True)
class L(ServiceListener):
    def add_service(self, zc, t, n):
        print("add %.6f %s" % (time.time(), n), flush=True)
        threading.Thread(target=resolve, args=(zc, t, n), daemon=True).start()
    def update_service(self, zc, t, n): pass
    def remove_service(self, zc, t, n): print("remove %.6f %s" % (time.time(), n), flush=True)
zc = Zeroconf(ip_version=IPVersion.V6Only)
ServiceBrowser(zc, sys.argv[1] + ".local.", L())
print("ready", flush=True)
sys.stdin.read()
zc.close()
"""


def ip(*args):
    subprocess.run(["ip"] + list(args), check=True)


def make_link():
    for ns in (NEAR, FAR):
        subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)
        ip("netns", "add", ns)
        ip("-n", ns, "link", "set", "lo", "up")
    ip("link", "add", "aurveth0", "netns", NEAR, "type", "veth", "peer", "name", "aurveth1", "netns", FAR)
    ip("-n", NEAR, "addr", "add", "fe80::1/64", "dev", "aurveth0", "nodad")
    ip("-n", FAR, "addr", "add", "fe80::2/64", "dev", "aurveth1", "nodad")
    ip("-n", NEAR, "link", "set", "aurveth0", "up")
    ip("-n", FAR, "link", "set", "aurveth1", "up")


class Lines:
    """A process whose output lines are stamped as they come (by a thread of their own)."""

    def __init__(self, argv, env=None):
        self.p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env,
                                  bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            self.lines.put((time.time(), line.rstrip("\n")))
        self.lines.put((time.time(), None))

    def wait_for(self, test, seconds=30):
        end = time.time() + seconds
        while True:
            try:
                stamp, line = self.lines.get(timeout=max(0.0, end - time.time()))
            except queue.Empty:
                return None, None
            if line is None:
                return None, None
            if test(line):
                return stamp, line

    def write(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def stop(self):
        try:
            self.p.stdin.close()
        except OSError:
            pass
        try:
            self.p.wait(10)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()


def findery_pid(runtime):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) != os.path.realpath(FINDERY):
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if ("XDG_RUNTIME_DIR=" + runtime).encode() in f.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    return None


def xdotool(env, *args):
    return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True, text=True).stdout


def wait_until(test, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if test():
            return True
        time.sleep(0.02)
    return False


def desktop_exit(path, env):
    """The person at the tray: the menu's Exit, or the dialog's Exit and Yes; when the last key went."""
    icon = []
    wait_until(lambda: icon.append(xdotool(env, "search", "--class", "aur-tray-icon").split()) or icon[-1])
    geometry = dict(l.split("=") for l in xdotool(env, "getwindowgeometry", "--shell", icon[-1][0]).split())
    x = str(int(geometry["X"]) + int(geometry["WIDTH"]) // 2)
    y = str(int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2)
    visible = lambda name: len(xdotool(env, "search", "--onlyvisible", "--name", "^%s$" % name).split())
    if path == "tray Exit":
        xdotool(env, "mousemove", x, y, "click", "3", "sleep", "0.5", "key", "Up")
        stamp = time.time()
        xdotool(env, "key", "Return")
        return stamp
    xdotool(env, "mousemove", x, y, "click", "--repeat", "2", "--delay", "80", "1")
    wait_until(lambda: visible("Aurik Device Discovery") == 2)
    xdotool(env, "key", "Tab", "key", "space")
    wait_until(lambda: visible("Exit Discovery\\?") == 1)
    stamp = time.time()
    xdotool(env, "key", "Return")
    return stamp


def one_run(path, env, avahi_env):
    zeroconf = Lines(["ip", "netns", "exec", FAR, "/usr/bin/python3", "-c", ZEROCONF_WATCH, GATEWAY_TYPE])
    zeroconf.wait_for(lambda l: l == "ready")
    avahi = Lines(["ip", "netns", "exec", FAR, "avahi-browse", "-p", GATEWAY_TYPE], env=avahi_env)
    time.sleep(0.5)
    start = time.time()
    client = Lines(["ip", "netns", "exec", NEAR, CLIENT], env=env)
    client.wait_for(lambda l: l == "ready")
    client.write("hesk 3")
    seen_zc, line = zeroconf.wait_for(lambda l: l.startswith("add ") and "Hesk USB-CAN" in l)
    seen_zc = float(line.split()[1]) if line else None
    _, line = zeroconf.wait_for(lambda l: l.startswith("resolved ") and "Hesk USB-CAN" in l)
    resolved_zc = float(line.split()[1]) if line else None
    seen_av, _ = avahi.wait_for(lambda l: l.startswith("+;") and "Hesk" in l)
    pid = findery_pid(env["XDG_RUNTIME_DIR"])
    ended = time.time()
    if path == "last client gone":
        client.stop()
    elif path in ("tray Exit", "dialog Exit, Yes"):
        ended = desktop_exit(path, env)
    else:
        os.kill(pid, {"SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT, "SIGHUP": signal.SIGHUP}[path])
    _, line = zeroconf.wait_for(lambda l: l.startswith("remove ") and "Hesk USB-CAN" in l, 10)
    gone_zc = float(line.split()[1]) if line else None
    gone_av, _ = avahi.wait_for(lambda l: l.startswith("-;") and "Hesk" in l, 10)
    client.stop()
    zeroconf.stop()
    avahi.p.terminate()
    avahi.stop()
    while findery_pid(env["XDG_RUNTIME_DIR"]):
        time.sleep(0.05)
    figure = lambda t, t0: None if t is None else t - t0
    return (figure(seen_zc, start), figure(resolved_zc, start), figure(seen_av, start), figure(gone_zc, ended),
            figure(gone_av, ended))


def main():
    if os.geteuid() != 0:
        sys.exit("run as root: the link is a veth pair between two network namespaces")
    work = tempfile.mkdtemp(prefix="aur-findery-timing-")
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "run"), AUR_REGISTRY_DIR=os.path.join(work, "reg"),
               XDG_CONFIG_HOME=os.path.join(work, "config"), HOME=os.path.join(work, "home"),
               LD_LIBRARY_PATH=os.path.join(BUILD, "ftdi_sim"), AUR_FTDI_SIM_ADAPTERS="81")
    env.pop("DBUS_SYSTEM_BUS_ADDRESS", None)
    for key in ("XDG_RUNTIME_DIR", "AUR_REGISTRY_DIR", "XDG_CONFIG_HOME", "HOME"):
        os.makedirs(env[key], mode=0o700)
    make_link()
    # The far side's avahi-daemon, under a name of its own, and avahi-browse on its bus.
    daemon = Lines(["ip", "netns", "exec", FAR, "/usr/bin/python3", os.path.join(SOURCE, "tests/support/avahi_peer.py"),
                    "--host-name=aur-far", "aurveth1", "_aurik-timing._udp", "timing", "5000"])
    _, bus = daemon.wait_for(lambda l: l.startswith("bus "), 30)
    daemon.wait_for(lambda l: l == "ready", 60)
    avahi_env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus[4:])
    subprocess.run([FINDERY, "-RegServerPerUser"], env=env, check=True)
    # A display with a tray for the desktop's ways out; findery finds it through DISPLAY.
    number = 180 + os.getpid() % 100
    xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env["DISPLAY"] = ":%d" % number
    env.pop("AUR_HEADLESS", None)
    wait_until(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number))
    tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height",
                             "32"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    figures = {}
    try:
        for path in ("SIGTERM", "SIGINT", "SIGHUP", "last client gone", "tray Exit", "dialog Exit, Yes"):
            for _ in range(RUNS):
                seen_zc, resolved_zc, seen_av, gone_zc, gone_av = one_run(path, env, avahi_env)
                figures.setdefault("start -> seen by python-zeroconf", []).append(seen_zc)
                figures.setdefault("start -> resolved by python-zeroconf", []).append(resolved_zc)
                figures.setdefault("start -> seen by avahi-browse", []).append(seen_av)
                figures.setdefault("%s -> removed at python-zeroconf" % path, []).append(gone_zc)
                figures.setdefault("%s -> removed at avahi-browse" % path, []).append(gone_av)
    finally:
        for process in (tray, xvfb):
            process.terminate()
            process.wait()
        subprocess.run([FINDERY, "-UnregServerPerUser"], env=env)
        daemon.stop()
        for ns in (NEAR, FAR):
            subprocess.run(["ip", "netns", "del", ns])
        subprocess.run(["rm", "-rf", work])
    for name, values in figures.items():
        got = [v for v in values if v is not None]
        if not got:
            print("%-45s never (%d runs)" % (name, len(values)))
            continue
        print("%-47s %.3f s median, %.3f-%.3f (%d of %d runs): %s" % (
            name, statistics.median(got), min(got), max(got), len(got), len(values),
            " ".join("%.3f" % v for v in got)))


if __name__ == "__main__":
    main()
