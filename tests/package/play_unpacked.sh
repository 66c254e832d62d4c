#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packaged game played as a player would: cpack builds the Debian package from this build,
# dpkg -x unpacks it into a scratch directory, and the unpacked usr/games/zorven plays two whole
# default games with real clicks and keys (the end-to-end driver), play-again and quit included.
#
# usage: play_unpacked.sh <cpack> <binary dir> <e2e driver> <shots directory>
set -euo pipefail

cpack=$1
binary_dir=$2
driver=$3
shots=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$cpack" --config "$binary_dir/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  exit 1
}
debs=("$scratch"/out/*.deb)
[ -f "${debs[0]}" ] || { echo "package: cpack made no .deb" >&2; exit 1; }
dpkg -x "${debs[0]}" "$scratch/root"

exe="$scratch/root/usr/games/zorven"
[ -x "$exe" ] || { echo "package: the .deb holds no usr/games/zorven" >&2; exit 1; }
[ -f "$scratch/root/usr/share/zorven/sounds/CHIMES.WAV" ] || {
  echo "package: the .deb holds no sounds" >&2
  exit 1
}
[ -f "$scratch/root/usr/lib/zorven/libzorven_sound.so" ] || {
  echo "package: the .deb holds no sound player module" >&2
  exit 1
}
"$driver" "$exe" "$shots"
