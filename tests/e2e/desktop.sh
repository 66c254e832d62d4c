#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays the built program on a real desktop: GNOME's compositor mutter, KDE's kwin, sway or weston
# nested in an X display (the program on Wayland), or openbox managing it (the program on X). The
# X display is always one of its own (with_display.sh, which ends it); the compositor, a D-Bus
# session with the accessibility bus (dbus-run-session), and the program are started for this run
# alone and ended by their process ids (desktop_play.py tells what each play does).
#
# usage: desktop.sh mutter|kwin|sway|weston|openbox[-xwayland] keys|mouse|maximise <zorven executable> <shots directory>
set -euo pipefail

here=$(dirname "${BASH_SOURCE[0]}")
if [ -z "${ZORVEN_DESKTOP_DISPLAY:-}" ]; then
  ZORVEN_DESKTOP_DISPLAY=1 exec "$here/with_display.sh" "$0" "$@"
fi

rm -rf "$4"
mkdir -p "$4"
tool_of_desktop=${1%%-*}
[ "$tool_of_desktop" = kwin ] && tool_of_desktop=kwin_wayland
for tool in dbus-run-session xdotool import "$tool_of_desktop"; do
  command -v "$tool" >/dev/null || { echo "desktop: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
# The accessibility client is Debian's (python3-pyatspi), whatever python3 comes first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
# dbus-run-session ends the session's bus (and with it the accessibility bus) when the play ends.
exec dbus-run-session -- "$python" "$here/desktop_play.py" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
