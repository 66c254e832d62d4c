#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two options every desktop program answers: --help prints the usage, --version the version,
# each on standard output with status 0, before the toolkit starts, so with no display at all
# (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset). The first of the two given is answered;
# any other argument is ignored, so the game starts as it does without one.
#
# usage: command_line.sh <zorven executable> <project version, as 0.59>
set -uo pipefail

exe=$1
project_version=$2
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

version_line="zorven 0.59P"
case $version_line in
"zorven $project_version"*) ;;
*) fail "the version printed ($version_line) does not start with the project's ($project_version)" ;;
esac

usage=$(
  cat <<'USAGE'
Usage: zorven [--help | --version]
A small card race for one to three players; its texts are Japanese.

  --help     print this help and exit
  --version  print the version and exit

Any other argument is ignored.
USAGE
)

# Runs the program without any display (or with DISPLAY=$absent_display, one that is not there);
# sets out, err and status.
absent_display=
run_headless() {
  local o e
  o=$(mktemp) e=$(mktemp)
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${absent_display:+DISPLAY=$absent_display} \
    timeout 10 "$exe" "$@" >"$o" 2>"$e"
  status=$?
  out=$(cat "$o") err=$(cat "$e")
  rm -f "$o" "$e"
}

# arguments | expected standard output
cases=(
  "--help|$usage"
  "--version|$version_line"
  "--version --help|$version_line"
  "--help --version|$usage"
  "-x --help extra|$usage"
  "--bogus --version|$version_line"
)
for c in "${cases[@]}"; do
  args=${c%%|*}
  expected=${c#*|}
  # shellcheck disable=SC2086 # the arguments are split on purpose
  run_headless $args
  [ "$status" -eq 0 ] || fail "zorven $args: status $status (stderr: $err)"
  [ "$out" = "$expected" ] || fail "zorven $args printed:
$out
expected:
$expected"
  [ -z "$err" ] || fail "zorven $args wrote to standard error: $err"
done

# An answer that cannot be written is a failure, not a success, and is said on standard error:
# standard output closed, a full device, and a pipe whose reader has gone (which must not kill
# the program with SIGPIPE: python restores the signal's default action in the child).
for opt in --help --version; do
  for where in closed full pipe; do
    e=$(mktemp)
    case $where in
    closed) env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$exe" "$opt" >&- 2>"$e" ;;
    full)
      [ -w /dev/full ] || { rm -f "$e"; continue; }
      env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$exe" "$opt" >/dev/full 2>"$e"
      ;;
    pipe)
      python3 - "$exe" "$opt" 2>"$e" <<'PY'
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
p = subprocess.run(sys.argv[1:], stdout=w, env=env, timeout=10, restore_signals=True)
sys.exit(p.returncode if p.returncode >= 0 else 128 - p.returncode)
PY
      ;;
    esac
    status=$?
    err=$(cat "$e")
    rm -f "$e"
    [ "$status" -eq 1 ] || fail "zorven $opt, standard output $where: status $status, not 1"
    case $err in
    "zorven: $opt: cannot write to standard output: "?*) ;;
    *) fail "zorven $opt, standard output $where: standard error said: $err" ;;
    esac
  done
done

# Any other argument is ignored: the game starts and runs until it is stopped (on the offscreen
# platform, with no sound device needed), instead of printing anything.
o=$(mktemp)
QT_QPA_PLATFORM=offscreen timeout 3 "$exe" --bogus -h help >"$o" 2>/dev/null
status=$?
[ "$status" -eq 124 ] || fail "zorven --bogus -h help: status $status, not still running after 3 s"
[ ! -s "$o" ] || fail "zorven --bogus -h help printed: $(cat "$o")"
rm -f "$o"

# Started with no display at all, or with one that is not there, the game says so in one line
# and how to start it, and ends with status 1, not with the toolkit's abort.
for absent_display in "" ":$((900 + RANDOM % 99))"; do
  run_headless
  [ "$status" -eq 1 ] || fail "no display (DISPLAY=$absent_display): status $status (stderr: $err)"
  lines=$(printf '%s\n' "$err" | grep -c .)
  { [ "$lines" -eq 1 ] && [[ $err == *"no display"*"xvfb-run"* ]]; } ||
    fail "no display (DISPLAY=$absent_display): stderr is not the one line that says so: $err"
done
absent_display=

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "command line: all cases passed"
