#!/bin/sh
# Builds a program outside CMake from the pkg-config line alone and runs it; then shows that a
# link line missing one part of the window system fails instead of linking a program that
# would run without it.
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PKG_CONFIG_PATH="$build"
cflags=$(pkg-config --cflags aur-window-system)
libs=$(pkg-config --libs aur-window-system)
# shellcheck disable=SC2086
c++ $cflags -o "$work/program" "$source" $libs
AUR_HEADLESS=1 "$work/program"
without=$(echo "$libs" | sed 's|[^ ]*libaur_controls\.a||')
# shellcheck disable=SC2086
if c++ $cflags -o "$work/broken" "$source" $without 2>"$work/link.log"; then
  echo "a link line without the controls linked"
  exit 1
fi
grep -q "aur_controls_classes" "$work/link.log"
echo "missing part reported: $(grep -m1 aur_controls_classes "$work/link.log")"
