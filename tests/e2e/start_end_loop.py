# SPDX-License-Identifier: MIT
"""Starts and ends the built program again and again on one desktop, to catch crashes of its
start and its end (the sound module loading, its audio thread, the sound server going away).
Run by start_end_loop.sh, inside an X display and a D-Bus session of its own.

Each run starts the program and ends it at a random moment by one of two ways, turn about:
  buttons  "ゲームへ", "確定してｹﾞｰﾑへ", "ゲーム中断", "終わっちゃう" pressed through the
           accessibility bus (AT-SPI) with random pauses between them: the sound module loads,
           the first sounds play, the program ends from its stop dialog;
  close    (X alone) the title window closed as a window manager's close button does, at a
           random moment of its first second: the end races the module's loading.
and with one of three sound set-ups, turn about: no sound server; a server that runs all along;
a server of the run's own, ended at a random moment while the program runs.
Every run must end by itself with status 0, and leave no sanitizer report (a sanitizer build run
with TSAN_OPTIONS=log_path=tsan, say, writes its reports to the run's directory). A run that does
not keeps its directory (the program's output and a core dump, with every thread's backtrace read
from it by gdb when gdb is there); the loop goes on, and the script ends with status 1 after telling them all.

usage: start_end_loop.py x|mutter|weston RUNS <zorven executable> <wm_close executable> <out dir>
"""

import os
import random
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import pyatspi

DESKTOP, RUNS = sys.argv[1], int(sys.argv[2])
EXE, WM_CLOSE, OUT = (os.path.abspath(a) for a in sys.argv[3:6])
BOUND = 20.0  # seconds: a wait that would never end, on a loaded machine
TITLE = "ZORVEN for WINDOWS"
SETTINGS = "「ZORVEN for WINDOWS」 ゲーム設定"
GAME = "ZORVEN for WINDOWS 0.59P"
STOP = "ゲーム終了の確認"

started = []  # (name, Popen) of the long-lived processes this script started
runtime = tempfile.mkdtemp(prefix="zorven-loop-")
os.chmod(runtime, 0o700)
env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
with open(os.path.join(runtime, "client.conf"), "w") as f:
    f.write("autospawn = no\n")
env["PULSE_CLIENTCONFIG"] = os.path.join(runtime, "client.conf")
socket_name = "zorven-loop-" + DESKTOP


def log(*args):
    print("loop:", *args, flush=True)


def end(p):
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def end_all():
    for _, p in reversed(started):
        end(p)
    shutil.rmtree(runtime, ignore_errors=True)


def listening(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
        return True
    except OSError:
        return False
    finally:
        s.close()


def until(done, bound=BOUND):
    end_at = time.monotonic() + bound
    while time.monotonic() < end_at:
        value = done()
        if value:
            return value
        time.sleep(0.05)
    return None


def start_desktop():
    out = open(os.path.join(OUT, DESKTOP + ".log"), "w")
    if DESKTOP == "weston":
        argv = ["weston", "--backend=x11-backend.so", "--width=1000", "--height=740",
                "--socket=" + socket_name, "--idle-time=0"]
        cenv = env
    elif DESKTOP == "mutter":
        argv = ["mutter", "--nested", "--wayland", "--no-x11", "--wayland-display=" + socket_name]
        cenv = dict(env, GSETTINGS_BACKEND="memory", MUTTER_DEBUG_DUMMY_MODE_SPECS="1000x740")
    else:
        return
    p = subprocess.Popen(argv, env=cenv, stdout=out, stderr=subprocess.STDOUT)
    started.append((DESKTOP, p))
    if not until(lambda: listening(os.path.join(runtime, socket_name))):
        log("FAILED: %s did not come up" % DESKTOP)
        end_all()
        sys.exit(1)


def start_server(directory):
    """A PulseAudio server with a null sink, its socket in directory; None if it cannot start."""
    os.makedirs(directory, exist_ok=True)
    senv = dict(env, XDG_RUNTIME_DIR=directory, HOME=directory)
    p = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                          "--disallow-exit", "--use-pid-file=no",
                          "--load=module-native-protocol-unix socket=%s/native" % directory,
                          "--load=module-null-sink sink_name=loop_null"],
                         env=senv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if until(lambda: listening(os.path.join(directory, "native")), 10):
        return p
    end(p)
    return None


def app(pid):
    for a in pyatspi.Registry.getDesktop(0):
        try:
            if a is not None and a.get_process_id() == pid:
                return a
        except Exception:
            continue
    return None


def window(pid, name):
    a = app(pid)
    if a is None:
        return None
    for w in a:
        try:
            if w is not None and w.name == name and w.getState().contains(pyatspi.STATE_SHOWING):
                return w
        except Exception:
            continue
    return None


def descendants(o):
    for c in o:
        if c is None:
            continue
        yield c
        yield from descendants(c)


def press(pid, window_name, button):
    """Presses the button of the window once it is shown; whether it was pressed."""
    def found():
        w = window(pid, window_name)
        if w is None:
            return None
        for c in descendants(w):
            if c.name == button:
                return c
        return None
    c = until(found)
    if c is None:
        return False
    try:
        c.queryAction().doAction(0)
    except Exception:
        pass  # the last press ends the program before it answers
    return True


def backtrace(run_dir, core):
    if shutil.which("gdb") is None:
        return
    with open(os.path.join(run_dir, "backtrace.txt"), "w") as f:
        subprocess.run(["gdb", "-batch", "-nx", "-ex", "thread apply all bt", EXE, core],
                       stdout=f, stderr=subprocess.STDOUT, timeout=120)


def one_run(i, shared_server):
    run_dir = os.path.join(OUT, "run-%04d" % i)
    os.makedirs(run_dir)
    way = "close" if DESKTOP == "x" and i % 2 == 1 else "buttons"
    sound = ("none", "running", "going")[i % 3]
    penv = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    penv.pop("QT_QPA_PLATFORM", None)
    if DESKTOP == "x":
        penv["QT_QPA_PLATFORM"] = "xcb"
    else:
        penv["QT_QPA_PLATFORM"] = "wayland"
        penv["WAYLAND_DISPLAY"] = socket_name
    own_server = None
    if sound == "none":
        penv["PULSE_SERVER"] = "unix:" + os.path.join(runtime, "no-server")
    elif sound == "running":
        penv["PULSE_SERVER"] = "unix:" + os.path.join(shared_server, "native")
    else:
        own_dir = os.path.join(runtime, "pulse-%d" % i)
        own_server = start_server(own_dir)
        penv["PULSE_SERVER"] = "unix:" + os.path.join(own_dir, "native")
    with open(os.path.join(run_dir, "zorven.log"), "w") as out:
        program = subprocess.Popen([EXE], env=penv, cwd=run_dir, stdout=out,
                                   stderr=subprocess.STDOUT)
    server_end = time.monotonic() + random.uniform(0.0, 2.0)
    steps = []
    if way == "close":
        steps.append(("close", None))
    else:
        steps += [(TITLE, "ゲームへ"), (SETTINGS, "確定してｹﾞｰﾑへ"), (GAME, "ゲーム中断"),
                  (STOP, "終わっちゃう")]
    note = ""
    for window_name, button in steps:
        if own_server is not None and time.monotonic() > server_end:
            end(own_server)
        time.sleep(random.uniform(0.0, 0.4))
        if window_name == "close":
            time.sleep(random.uniform(0.0, 1.0))
            def title_id():
                if program.poll() is not None:
                    return "gone"
                r = subprocess.run(["xdotool", "search", "--pid", str(program.pid), "--name",
                                    "^%s$" % TITLE], capture_output=True, text=True)
                return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None
            wid = until(title_id)
            if wid is None:
                note = "no title window"
                break
            if wid != "gone":
                time.sleep(random.uniform(0.0, 0.6))
                subprocess.run([WM_CLOSE, wid], env=penv, capture_output=True)
        elif program.poll() is None and not press(program.pid, window_name, button):
            note = "no '%s' in '%s'" % (button, window_name)
            break
    try:
        status = program.wait(BOUND)
    except subprocess.TimeoutExpired:
        note = note or "did not end"
        program.send_signal(signal.SIGABRT)  # for a core dump of where it hangs
        status = program.wait()
    if own_server is not None:
        end(own_server)
    cores = [os.path.join(run_dir, n) for n in os.listdir(run_dir) if n.startswith("core")]
    # A sanitizer's reports, where its log_path names files in the working directory (the game
    # leaves with _Exit, so a report does not change its status).
    if not note and any(n.startswith(("tsan.", "asan.", "ubsan.")) for n in os.listdir(run_dir)):
        note = "a sanitizer report"
    if status == 0 and not cores and not note:
        shutil.rmtree(run_dir)
        return True
    log("run %d (%s, sound %s): status %s%s%s" % (i, way, sound, status,
                                                 ", " + note if note else "",
                                                 ", core dumped" if cores else ""))
    for core in cores:
        backtrace(run_dir, core)
    return False


def main():
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    os.makedirs(OUT, exist_ok=True)
    start_desktop()
    shared_dir = os.path.join(runtime, "pulse-shared")
    shared = start_server(shared_dir)
    if shared is None:
        log("FAILED: no sound server could start")
        end_all()
        sys.exit(1)
    started.append(("pulseaudio", shared))
    failed = 0
    t0 = time.monotonic()
    for i in range(RUNS):
        if not one_run(i, shared_dir):
            failed += 1
        if (i + 1) % 50 == 0:
            log("%d runs on %s, %d failed, %.0f s" % (i + 1, DESKTOP, failed, time.monotonic() - t0))
    end_all()
    log("%d runs on %s: %d failed" % (RUNS, DESKTOP, failed))
    sys.exit(1 if failed else 0)


try:
    main()
finally:
    end_all()
