#!/usr/bin/env bash
# The README's run against the simulator, end to end: the saved log holds every frame the
# simulator sent, in order, on bus 2 (also under a comma locale), and the window's picture is there.
set -euo pipefail
top="$1"
build="$2"
frames=3000
unset DISPLAY
for locale in C.UTF-8 de_DE.UTF-8; do
LC_ALL="$locale" AUR_BUSPROBE="$build/apps/busprobe/busprobe" AUR_GATEWAY_SIM="$build/tools/gateway-sim/gateway-sim" \
  AUR_X11_SHOT="$build/tools/x11-shot/x11-shot" "$top/scripts/busprobe-demo" "$frames"
test -s "$top/build/busprobe-demo.png"
/usr/bin/python3 - "$top/build/busprobe-demo.asc" "$frames" <<'PY'
import sys, can
messages = list(can.ASCReader(sys.argv[1]))
frames = int(sys.argv[2])
assert len(messages) == frames, f"{len(messages)} frames of {frames}"
assert all(b - a >= 0 for a, b in zip([m.timestamp for m in messages], [m.timestamp for m in messages][1:])), "in order"
# python-can counts channels from 0: the file says 2.
assert all(m.channel == 1 for m in messages), "bus 2"
print(f"{len(messages)} frames read back")
PY
done
