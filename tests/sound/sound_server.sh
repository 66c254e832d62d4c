#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The sound tests' own PulseAudio server, as a CTest fixture: "start DIR" starts a private server
# whose only sink is a null sink (nothing is heard, its monitor can be recorded) and whose socket
# is DIR/native, with its runtime and home directories in DIR; "stop DIR" ends it by the process
# id recorded at its start and removes DIR. No client may start a server of its own meanwhile
# (DIR/client.conf says so), since that one would open the real devices. Started as root too.
#
# usage: sound_server.sh start|stop DIR
set -euo pipefail

what=$1
dir=$2

# Ends the server recorded in DIR, if it still runs: politely, then at once after five seconds.
stop_server() {
  local pid
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  # Only the server this script started: its command line names DIR.
  grep -qF -- "$dir/native" "/proc/$pid/cmdline" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

case $what in
start)
  for tool in pulseaudio pactl; do
    command -v "$tool" >/dev/null || {
      echo "sound server: $tool is missing (scripts/install-deps installs it)" >&2
      exit 1
    }
  done
  # A server left by a run that was interrupted before its stop.
  stop_server
  rm -rf "$dir"
  mkdir -p "$dir/runtime" "$dir/home"
  chmod 700 "$dir/runtime"
  printf 'autospawn = no\n' >"$dir/client.conf"
  export HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/home/.config
  export PULSE_CLIENTCONFIG=$dir/client.conf PULSE_SERVER=unix:$dir/native
  # Its own session, and no stream of CTest's: the setup test ends while the server runs on.
  setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
    --load="module-null-sink sink_name=zorven_null" \
    </dev/null >"$dir/pulse.log" 2>&1 &
  echo $! >"$dir/pid"
  # A loaded machine may take a while to bring it up; bounded all the same.
  for _ in $(seq 300); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  if ! pactl set-default-sink zorven_null >/dev/null 2>&1; then
    echo "sound server: PulseAudio with a null sink did not start; its log:" >&2
    cat "$dir/pulse.log" >&2
    stop_server
    exit 1
  fi
  echo "sound server: PulseAudio with the null sink zorven_null at $dir/native"
  ;;
stop)
  stop_server
  rm -rf "$dir"
  ;;
*)
  echo "usage: sound_server.sh start|stop DIR" >&2
  exit 2
  ;;
esac
