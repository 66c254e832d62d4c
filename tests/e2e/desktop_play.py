# SPDX-License-Identifier: MIT
"""Plays the built program on a real desktop nested in the X display of the caller (an Xvfb that
desktop.sh started for this run alone): GNOME's compositor mutter or the reference compositor
weston (the program on Wayland), or openbox (the program on X). Run inside a D-Bus session of its
own (dbus-run-session): the compositor, the accessibility bus and the program use it alone.

Input goes as X input (xdotool) into the compositor's window, as a player's keyboard and mouse
would; the program's state is read through the accessibility bus (AT-SPI: window names, the
active window, the texts and places of the controls), window places from the compositor where
X cannot see them. Every wait is bounded; the script starts the compositor and ends it by its
process id.

  keys      a whole default game from the keyboard: every move report confirmed with Return,
            after the first turn help, the standings and the stop dialog opened and left by
            their ways back to the game, the result, the play-again dialog and "やめちゃう";
            exit status 0
  mouse     the same with clicks only
  maximise  (weston) a maximise of each kind of window: title, settings, game, graph and a move
            report; the program runs on and each window's picture is the same afterwards

usage: desktop_play.py mutter|weston|openbox keys|mouse|maximise <zorven executable> <shots dir>
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

DESKTOP, PLAY, EXE, SHOTS = sys.argv[1:5]
# mutter-xwayland, weston-xwayland: the compositor with its X server for X programs; the program
# then runs on the platform ZORVEN_E2E_QPA names (xcb, wayland), or on the one it picks itself.
COMPOSITOR = DESKTOP.split("-")[0]
XWAYLAND = DESKTOP.endswith("-xwayland")
QPA = os.environ.get("ZORVEN_E2E_QPA", "" if XWAYLAND else ("xcb" if COMPOSITOR == "openbox" else "wayland"))
x_display = None
# The compositor's output, inside the Xvfb of with_display.sh (1024x768).
WIDTH, HEIGHT = 1000, 740
# A window system answers in milliseconds; the bound only ends a wait that would never end.
BOUND = 10.0

TITLE = "ZORVEN for WINDOWS"
SETTINGS = "「ZORVEN for WINDOWS」 ゲーム設定"
GAME = "ZORVEN for WINDOWS 0.59P"
GRAPH = "ZORVEN WIN 0.55 / グラフ"
RESULT = re.compile("結果発表")
REPLAY = "リプレイ確認"
HELP = "ZORVEN FOR WIN ヘルプ"
STANDINGS = re.compile("途中経過")
STOP = "ゲーム終了の確認"

started = []  # (name, Popen) of every process this script started, ended in reverse order
program = None
step = 0


def log(*args):
    print("desktop:", *args, flush=True)


def shot(name):
    global step
    step += 1
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "%02d-%s.png" % (step, name))],
                   check=False)


def fail(message):
    log("FAILED:", message)
    shot("failure")
    log("windows:", describe())
    if program is not None and program.poll() is None:
        log("the program still runs")
    with open(os.path.join(SHOTS, "zorven.log"), errors="replace") as f:
        log("program output:\n" + f.read())
    sys.exit(1)


# (time, name) of each window of the program the accessibility bus told active (window:activate,
# what a screen reader announces), in order.
activations = []


def on_activate(event):
    try:
        if event.source.get_application().get_process_id() != program.pid:
            return
        name = event.source.name
    except Exception:
        return
    activations.append((time.monotonic(), name))


def pause(seconds):
    """Sleeps, taking in the accessibility bus's events meanwhile."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        left = end - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(0.02, left))


def activated(pattern, since, until=None):
    """The times the window named so was told active from since on (up to until)."""
    pause(0)
    return [t for t, n in activations
            if t >= since and (until is None or t < until) and matches(n, pattern)]


def wait(what, done, bound=BOUND, ending=False):
    """Polls done() until it gives something true, within the bound; fails naming what, and
    when the program ends on the way (unless that is what is awaited)."""
    end = time.monotonic() + bound
    while True:
        if not ending and program is not None and program.poll() is not None:
            fail("the program ended (status %s) while waiting for %s" % (program.returncode, what))
        value = done()
        if value:
            return value
        if time.monotonic() > end:
            fail("no %s within %.0f s" % (what, bound))
        pause(0.1)


def wait_quietly(done, bound):
    """As wait, but only tells whether done() came true within the bound."""
    end = time.monotonic() + bound
    while time.monotonic() < end:
        if program.poll() is not None or done():
            return program.poll() is None
        pause(0.1)
    return False


def start(name, argv, **kw):
    p = subprocess.Popen(argv, **kw)
    started.append((name, p))
    return p


def end_all():
    for name, p in reversed(started):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


# ---- the desktop -----------------------------------------------------------------------------

runtime = tempfile.mkdtemp(prefix="zorven-desk-")
os.chmod(runtime, 0o700)
env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
# No sound server of the program's own for this run.
with open(os.path.join(runtime, "client.conf"), "w") as f:
    f.write("autospawn = no\n")
env["PULSE_CLIENTCONFIG"] = os.path.join(runtime, "client.conf")
socket_name = "zorven-" + DESKTOP


def listening(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
        return True
    except OSError:
        return False
    finally:
        s.close()


# sway refuses to run as root: it runs as a user of its own, with a runtime directory of that
# user's; the program (root, as the test) reaches its socket by the socket's path.
SWAY_USER = "zorven-sway"
sway_runtime = None


def wayland_socket():
    if COMPOSITOR == "sway":
        return os.path.join(sway_runtime, "wayland-1")
    return os.path.join(runtime, socket_name)


def start_sway(log_file):
    global sway_runtime
    import pwd
    try:
        user = pwd.getpwnam(SWAY_USER)
    except KeyError:
        if os.getuid() != 0:
            fail("no user %s for sway (made by this test when it runs as root)" % SWAY_USER)
        subprocess.run(["useradd", "--system", "--create-home", "--shell", "/usr/sbin/nologin",
                        SWAY_USER], check=True)
        user = pwd.getpwnam(SWAY_USER)
    sway_runtime = tempfile.mkdtemp(prefix="zorven-sway-")
    os.chown(sway_runtime, user.pw_uid, user.pw_gid)
    os.chmod(sway_runtime, 0o700)
    config = os.path.join(sway_runtime, "config")
    # sway's defaults, an output of the size of the others' and title bars on every window.
    with open(config, "w") as f:
        f.write("output * resolution %dx%d\ndefault_border normal\n" % (WIDTH, HEIGHT))
    os.chmod(config, 0o644)
    senv = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": user.pw_dir,
            "DISPLAY": os.environ["DISPLAY"], "XDG_RUNTIME_DIR": sway_runtime,
            "WLR_BACKENDS": "x11", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
    return start("sway", ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
                          "--init-groups", "sway", "-c", config], env=senv, stdout=log_file,
                 stderr=subprocess.STDOUT)


def start_desktop():
    log_file = open(os.path.join(SHOTS, DESKTOP + ".log"), "w")
    global x_display
    if COMPOSITOR == "weston":
        comp = start("weston", ["weston", "--backend=x11-backend.so", "--width=%d" % WIDTH,
                                "--height=%d" % HEIGHT, "--socket=" + socket_name, "--idle-time=0",
                                "--debug"] + (["--xwayland"] if XWAYLAND else []),
                     env=env, stdout=log_file, stderr=subprocess.STDOUT)
    elif COMPOSITOR == "mutter":
        # New windows centred on the screen, so that the test knows where they are (Wayland
        # tells no client where its windows went).
        config = os.path.join(runtime, "config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write("[org/gnome/mutter]\ncenter-new-windows=true\n")
        comp = start("mutter", ["mutter", "--nested", "--wayland",
                                "--wayland-display=" + socket_name] + ([] if XWAYLAND else ["--no-x11"]),
                     env=dict(env, GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=config,
                              MUTTER_DEBUG_DUMMY_MODE_SPECS="%dx%d" % (WIDTH, HEIGHT)),
                     stdout=log_file, stderr=subprocess.STDOUT)
    elif COMPOSITOR == "kwin":
        # A copy of the binary: the installed one carries a file capability that a sandbox may
        # refuse ("Operation not permitted"); a copy has none. Its settings are its defaults
        # (an empty configuration directory), its window frame Breeze's (kwin-style-breeze).
        kwin = os.path.join(runtime, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        config = os.path.join(runtime, "config")
        os.makedirs(config)
        kenv = dict(env, XDG_CONFIG_HOME=config, QT_LOGGING_RULES="kwin_scripting=true")
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            kenv.pop(name, None)
        comp = start("kwin", [kwin, "--x11-display", os.environ["DISPLAY"], "--socket", socket_name,
                              "--width", str(WIDTH), "--height", str(HEIGHT)]
                     + (["--xwayland"] if XWAYLAND else []),
                     env=kenv, stdout=log_file, stderr=subprocess.STDOUT)
    elif COMPOSITOR == "sway":
        comp = start_sway(log_file)
    else:
        comp = start("openbox", ["openbox", "--sm-disable"], env=env, stdout=log_file,
                     stderr=subprocess.STDOUT)

    def up():
        if comp.poll() is not None:
            fail("%s ended at start (status %s)" % (DESKTOP, comp.returncode))
        if COMPOSITOR == "openbox":
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                               text=True)
            return "window id" in r.stdout
        return listening(wayland_socket())

    wait(DESKTOP + " to come up", up, 20)
    if XWAYLAND:
        def display():
            with open(os.path.join(SHOTS, DESKTOP + ".log"), errors="replace") as f:
                m = re.search(r"(?:xserver listening on display|Using public X11 display) (:\d+)", f.read())
            return m.group(1) if m else None
        x_display = wait("the compositor's X server", display, 20)
    if COMPOSITOR != "openbox":
        # The compositor's own window in X; the pointer over it gives it the X keyboard.
        wid = wait(DESKTOP + "'s window", lambda: xdotool_out("search", "--pid", str(comp.pid),
                                                                 "--onlyvisible", "--name", ".*"))
        x_window = wid.split()[0]
        subprocess.run(["xdotool", "windowmove", x_window, "0", "0"], check=False)
    subprocess.run(["xdotool", "mousemove", str(WIDTH - 5), str(HEIGHT - 5)], check=True)
    return comp


def xdotool_out(*args):
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else ""


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "30", *keys], check=True)


def click_at(x, y):
    # Weston's pointer follows X's by the motion, and stops at its edges: pushed to the corner
    # first, it then lands where X's does.
    if COMPOSITOR == "weston":
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    # From a pixel aside, a moment before: a compositor may learn which window is under a
    # pointer that has not moved only at its next motion, and takes two moves close together
    # as one.
    subprocess.run(["xdotool", "mousemove", str(x - 1), str(y - 1)], check=True)
    time.sleep(0.05)
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    time.sleep(0.05)  # the compositor's pointer follows before the button
    # Held for a moment, as a player's finger holds it.
    subprocess.run(["xdotool", "mousedown", "1"], check=True)
    time.sleep(0.08)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)


# ---- the program's windows through AT-SPI ----------------------------------------------------

def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for a in desktop:
        try:
            if a is not None and (a.get_process_id() == program.pid or
                                  (os.environ.get("ZORVEN_E2E_WRAP") and a.name == "ZORVEN")):
                return a
        except Exception:
            continue
    return None


def windows():
    """[(name, role, active, accessible)] of the program's shown windows."""
    a = app()
    out = []
    if a is None:
        return out
    for w in a:
        try:
            if w is None:
                continue
            st = w.getState()
            if not st.contains(pyatspi.STATE_SHOWING):
                continue
            out.append((w.name, w.getRoleName(), st.contains(pyatspi.STATE_ACTIVE), w))
        except Exception:
            continue
    return out


def describe():
    try:
        return [(n, r, "active" if act else "") for n, r, act, _ in windows()]
    except Exception as e:
        return "unreadable (%s)" % e


def matches(name, pattern):
    return pattern.search(name) is not None if hasattr(pattern, "search") else name == pattern


def find(pattern):
    for n, r, act, w in windows():
        if r != "alert" and matches(n, pattern):
            return w
    return None


def active_window(pattern):
    """The window named so, once it is the active window (the one with the keyboard)."""
    def done():
        for n, r, act, w in windows():
            if act and r != "alert" and matches(n, pattern):
                return w
        return None
    return done


def active_box():
    for n, r, act, w in windows():
        if r == "alert" and act:
            return w
    return None


def descendants(o):
    for c in o:
        if c is None:
            continue
        yield c
        yield from descendants(c)


def control(window, name_test):
    for c in descendants(window):
        if name_test(c.name or ""):
            return c
    fail("no control to match in '%s' among %r" % (window.name, [c.name for c in descendants(window)]))


def size(window):
    e = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.width, e.height


def weston_views():
    """{title: (x, y) of the client area} from weston's scene graph, top of the stack first."""
    r = subprocess.run(["weston-debug", "scene-graph"], env=dict(env, WAYLAND_DISPLAY=wayland_socket()),
                       capture_output=True, text=True, timeout=10)
    views = []
    current = None
    for line in r.stdout.splitlines():
        m = re.search(r"top-level window '(.*)' of", line)
        if m:
            current = [m.group(1), None, None]
            views.append(current)
            continue
        if current is None:
            continue
        m = re.search(r"position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)", line)
        if m and current[1] is None:
            current[1] = tuple(int(v) for v in m.groups())
            continue
        m = re.search(r"opaque: \((-?\d+), (-?\d+)\)", line)
        if m and current[2] is None:
            current[2] = (int(m.group(1)), int(m.group(2)))
    return views


kwin_asks = 0


def kwin_windows():
    """{caption: (x, y, width, height) of the client area, active} from kwin, through a script
    that kwin runs (loaded over D-Bus) and that prints into kwin's log."""
    global kwin_asks
    kwin_asks += 1
    mark = "ZORVEN-WINDOW-%d" % kwin_asks
    path = os.path.join(runtime, "where-%d.js" % kwin_asks)
    with open(path, "w") as f:
        f.write("""var cs = workspace.clientList();
for (var i = 0; i < cs.length; ++i) {
  var b = cs[i].bufferGeometry;
  print("%s\\t" + cs[i].caption + "\\t" + b.x + "\\t" + b.y + "\\t" + b.width + "\\t" +
        b.height + "\\t" + (workspace.activeClient === cs[i]));
}
print("%s-end");
""" % (mark, mark))
    name = "zorven-where-%d" % kwin_asks
    send = ["dbus-send", "--session", "--dest=org.kde.KWin", "--print-reply", "/Scripting"]
    subprocess.run(send + ["org.kde.kwin.Scripting.loadScript", "string:" + path, "string:" + name],
                   capture_output=True, timeout=10)
    subprocess.run(send + ["org.kde.kwin.Scripting.start"], capture_output=True, timeout=10)
    found = {}

    def printed():
        with open(os.path.join(SHOTS, DESKTOP + ".log"), errors="replace") as f:
            text = f.read()
        if mark + "-end" not in text:
            return False
        for line in text.splitlines():
            parts = line.split("\t")
            if parts[0].endswith(mark) and len(parts) == 7:
                # kwin tells apart windows of one caption as "ZORVEN <2>": the active one wins.
                caption = re.sub(r" <\d+>$", "", parts[1])
                if caption not in found or parts[6] == "true":
                    found[caption] = (tuple(int(float(v)) for v in parts[2:6]), parts[6] == "true")
        return True
    wait("kwin's list of windows", printed, 5)
    subprocess.run(send + ["org.kde.kwin.Scripting.unloadScript", "string:" + name],
                   capture_output=True, timeout=10)
    return found


def sway_windows():
    """{name: ((x, y, width, height) of the client area, focused, floating)} from sway."""
    import json
    sock = [n for n in os.listdir(sway_runtime) if n.startswith("sway-ipc.")]
    if not sock:
        fail("sway has no IPC socket")
    r = subprocess.run(["swaymsg", "-s", os.path.join(sway_runtime, sock[0]), "-t", "get_tree",
                        "-r"], capture_output=True, text=True, timeout=10)
    found = {}

    def walk(node, floating):
        if node.get("pid") and node.get("name") is not None:
            r, w = node["rect"], node["window_rect"]
            found[node["name"]] = ((r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]),
                                   node.get("focused", False), floating)
        for c in node.get("nodes", []):
            walk(c, floating)
        for c in node.get("floating_nodes", []):
            walk(c, True)
    walk(json.loads(r.stdout), False)
    return found


def places():
    """{caption: (x, y, width, height)} of the program's windows on the screen, where the
    desktop tells (under mutter only the test's own centring does: None)."""
    if QPA == "xcb":
        out = {}
        for n, r, act, w in windows():
            e = w.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            out[n] = (e.x, e.y, e.width, e.height)
        return out
    if COMPOSITOR == "kwin":
        return {k: v[0] for k, v in kwin_windows().items()}
    if COMPOSITOR == "sway":
        return {k: v[0] for k, v in sway_windows().items()}
    if COMPOSITOR == "weston":
        out = {}
        for n, r, act, w in windows():
            for name, pos, opaque in weston_views():
                if name == n and pos is not None:
                    x, y = opaque if opaque is not None else (pos[0] + 3, pos[1] + 30)
                    out[n] = (x, y) + size(w)
        return out
    return None


def client_origin(window, title):
    """Where the window's client area is on the screen."""
    if QPA == "xcb":
        # X tells the program where its windows are (through XWayland: the compositor's places).
        e = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y
    if COMPOSITOR in ("kwin", "sway"):
        where = places()
        if title in where:
            return where[title][:2]
        fail("%s shows no window '%s' (it shows %r)" % (COMPOSITOR, title, where))
    w, h = size(window)
    if COMPOSITOR == "mutter":
        # Centred, the toolkit's own frame (3 pixels each side, a 30-pixel caption bar) around it.
        return (WIDTH - (w + 6)) // 2 + 3, (HEIGHT - (h + 33)) // 2 + 30
    for name, pos, opaque in weston_views():
        if name == title and pos is not None:
            if opaque is not None:
                return opaque
            return pos[0] + 3, pos[1] + 30
    fail("weston shows no window '%s'" % title)


def click(window, title, name_test):
    """A click at the middle of the control, through the compositor's pointer."""
    c = control(window, name_test)
    ce = c.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    we = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    ox, oy = client_origin(window, title)
    click_at(ox + ce.x - we.x + ce.width // 2, oy + ce.y - we.y + ce.height // 2)


def box_in_top_left():
    """Whether a window covers the screen's top-left corner, where mutter shows only its desktop
    unless it put a window there: the light grey of the toolkit's frame, not the desktop's blue."""
    out = subprocess.run(["import", "-window", "root", "-crop", "1x1+60+12", "txt:-"],
                         capture_output=True, text=True, check=False).stdout
    m = re.search(r"\((\d+(?:\.\d+)?),(\d+(?:\.\d+)?),(\d+(?:\.\d+)?)", out.split("\n", 1)[-1])
    if not m:
        return False
    r, g, b = (float(v) for v in m.groups())
    scale = 257.0 if max(r, g, b) > 255 else 1.0
    r, g, b = r / scale, g / scale, b / scale
    return min(r, g, b) > 180 and max(r, g, b) - min(r, g, b) < 30


def box_in_top_left_within(seconds):
    """Whether a window comes to cover the top-left corner within the seconds given (a box's
    place settles a moment after it reports itself shown)."""
    until = time.monotonic() + seconds
    while True:
        if box_in_top_left():
            return True
        if time.monotonic() >= until:
            return False
        time.sleep(0.05)


def click_at_top_left(window, name_test):
    """A click at the middle of the control of a window mutter put in the screen's top-left
    corner (the toolkit's own frame: 3 pixels each side, a 30-pixel caption bar)."""
    c = control(window, name_test)
    ce = c.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    we = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(3 + ce.x - we.x + ce.width // 2, 30 + ce.y - we.y + ce.height // 2)


def box_text(box):
    for c in descendants(box):
        if c.getRoleName() == "label" and c.name:
            return c.name
    return box.name


def box_gone(text):
    """Whether no report reads text (a report that goes as it is read is gone)."""
    def gone():
        for _, r, _, w in windows():
            try:
                if r == "alert" and box_text(w) == text:
                    return False
            except Exception:
                continue
        return True
    return gone


# ---- a whole game ----------------------------------------------------------------------------

def confirm_box(by_mouse, who, name=None):
    box = wait("move report of player %d with the keyboard" % who, active_box)
    text = box_text(box)
    if not text.startswith("ﾌﾟﾚｰﾔｰ %d" % who):
        fail("the report of player %d reads %r" % (who, text))
    if name:
        shot(name)
    gone = box_gone(text)
    if by_mouse:
        # A compositor may not yet pass the pointer to a window that has just come up under
        # it: the click again, a few times, before the wait fails.
        for attempt in range(3):
            if COMPOSITOR == "mutter" and QPA != "xcb" and box_in_top_left_within(0.5):
                # mutter at times puts a box in the top-left corner of the screen instead of
                # over its window (a fault still open, told here, not hidden): its OK is
                # clicked there.
                log("mutter put player %d's report in the top-left corner" % who)
                click_at_top_left(box, lambda n: n == "OK")
            else:
                click(box, "ZORVEN", lambda n: n == "OK")
            confirmed = time.monotonic()
            if wait_quietly(gone, 1.5):
                return confirmed
            log("the click on OK of player %d's report was not taken; again" % who)
            shot("click-again-player%d" % who)
    else:
        key("Return")
        confirmed = time.monotonic()
    wait("report of player %d to go" % who, gone)
    return confirmed


def returns():
    """From the game window to help, the standings and the stop dialog by their buttons, and back
    by "ゲームに戻る", "ＯＫ" and "ゲームに戻っちゃう": each time the game window has the keyboard
    again. (The game window's focus starts on "ゲーム中断"; Tab goes on to "ヘルプ", "得点表示".)"""
    key("Tab")
    for opener, window, back in (("ヘルプ", HELP, "ゲームに戻る"), ("得点表示", STANDINGS, "ＯＫ"),
                                 ("ゲーム中断", STOP, "ゲームに戻っちゃう")):
        key("Return")
        wait("window of %s with the keyboard" % opener, active_window(window))
        shot("opened-" + opener)
        key("Return")  # the focus is on the way back
        returned = time.monotonic()
        game = wait("game window with the keyboard after %s" % back, active_window(GAME), 3)
        # A quick player's Tab 150 ms on reaches the game window: its focus moves on from the
        # opener. Where it need not (see QUICK_WAY_BACK) the Tab is sent again until it does,
        # and the time the keys took is told.
        time.sleep(max(0.0, returned + 0.15 - time.monotonic()))
        for attempt in range(1 if QUICK_WAY_BACK else 20):
            key("Tab")
            if wait_quietly(lambda: focused_control(game) not in (None, opener), 0.5):
                break
        else:
            fail("no Tab after %s reached the game window" % back)
        log("after %s by keys a Tab reached the game window %.0f ms on (Tab %d)"
            % (back, (time.monotonic() - returned) * 1000, attempt + 1))
        shot("back-by-" + back)
    return game


def mouse_returns(game):
    """The same ways there and back by clicks: "ヘルプ" and "ゲームに戻る", "得点表示" and "ＯＫ",
    "ゲーム中断" and "ゲームに戻っちゃう"."""
    for opener, window, back in (("ヘルプ", HELP, "ゲームに戻る"), ("得点表示", STANDINGS, "ＯＫ"),
                                 ("ゲーム中断", STOP, "ゲームに戻っちゃう")):
        # Clicked, the opener has the game window's focus (its focus policy is the toolkit's).
        click(game, GAME, lambda n, o=opener: n == o)
        w = wait("window of %s with the keyboard" % opener, active_window(window))
        focused = opener
        shot("opened-by-mouse-" + opener)
        title = w.name
        click(w, title, lambda n, b=back: n == b)
        clicked = time.monotonic()
        if QUICK_WAY_BACK:
            # A quick player's Tab 150 ms after the click reaches the game window: its focus
            # moves on.
            time.sleep(0.15)
            key("Tab")
            wait("the focus of the game window to move on from '%s' on a Tab 150 ms after the "
                 "click on %s" % (focused, back), lambda: focused_control(game) not in (None, focused), 3)
        game = wait("game window with the keyboard after a click on %s" % back,
                    active_window(GAME), 3)
        log("the game window had the keyboard %.0f ms after the click on %s"
            % ((time.monotonic() - clicked) * 1000, back))
        shot("back-by-mouse-" + back)
    return game


def focused_control(window):
    for c in descendants(window):
        try:
            if c.getState().contains(pyatspi.STATE_FOCUSED):
                return c.name
        except Exception:
            continue
    return None


def read_hand(game):
    """The hand card by card by the arrow keys, as a screen reader hears it: after each Right
    the focused control of the game window is the next card, its caption and its key read
    through the accessibility bus."""
    cards = {}
    for c in descendants(game):
        m = re.match(r"\s*([1-8])／", c.name or "")
        if m:
            cards[int(m.group(1))] = c.name
    if sorted(cards) != list(range(1, 9)):
        fail("the game window shows the cards %r" % sorted(cards))
    heard = []
    for n in range(1, 9):
        key("Right")
        wait("card %d focused after a Right" % n, lambda n=n: focused_control(game) == cards[n], 3)
        focused = [c for c in descendants(game) if c.name == cards[n]][0]
        heard.append("%s (%s)" % (focused.name, focused.description))
        if focused.description.replace(" ", "") != "キー%d" % n:
            fail("card %d tells its key as %r" % (n, focused.description))
    log("the hand by the arrow keys:", ", ".join(heard))


def stray_click(game, who):
    """A click on the game window beside the open report of player who: the report keeps (or
    takes back at once) the keyboard, and Return confirms it."""
    box = wait("move report of player %d with the keyboard" % who, active_box)
    text = box_text(box)
    ox, oy = client_origin(game, GAME)
    # The top-left corner of the game window's client area, beside the box centred over it.
    click_at(ox + 6, oy + 6)
    time.sleep(0.3)
    shot("stray-click")
    # The box keeps the keyboard, or has it back at once; where the compositor leaves it with
    # the game window, Return must still confirm the box.
    kept = wait_quietly(active_box, 1)
    log("after a click on the game window the report of player %d %s the keyboard"
        % (who, "has" if kept else "has not"))
    key("Return")
    wait("report of player %d to go on Return after the stray click" % who,
         box_gone(text))
    log("a click on the game window under the report of player %d: Return still confirmed it" % who)


def overlap(a, b):
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, w) * max(0, h)


# Where the windows' places are checked: wherever the desktop tells them, except kwin on
# Wayland, which centres every new window (game and graph alike) and takes no place from a
# program there (on KDE the game runs on X by default, see the README), and weston, which has
# no activation protocol and gives no window the keyboard when a box closes: the program maps
# the game window again after each move, weston places it anew, at random, and its keyboard
# comes about a second later (only told here, not checked; nor is the quick player there).
CHECK_PLACES = not ((COMPOSITOR == "kwin" and QPA == "wayland") or COMPOSITOR == "weston")
QUICK_PLAYER = COMPOSITOR != "weston"
# After a way back the keyboard reaches the game window at once on X and sway; under mutter
# (by mouse) and kwin (by keys) on Wayland the game window is told active at once, but keys sent
# 150 ms later are lost (by mouse under mutter they reach it some 0.3 to 0.5 s later): not
# checked there, the reason the game runs on X on GNOME and KDE.
QUICK_WAY_BACK = QPA == "xcb" or COMPOSITOR == "sway"


KEEPS_PLACE = CHECK_PLACES


# On X the graph is a window that takes no keyboard (WM_HINTS); a Wayland compositor activates
# every new window, and the program hands the keyboard back.
GRAPH_NEVER_ACTIVE = QPA == "xcb"


def check_places(first):
    """The graph and the game window overlap by at most a tenth of the graph, and the game
    window stays where it was (first: its place after the first move, or None)."""
    where = places()
    if where is None:
        return None
    game, graph = where.get(GAME), where.get(GRAPH)
    if game is None or graph is None:
        fail("no place of the game window or the graph among %r" % where)
    covered = overlap(game, graph) / float(graph[2] * graph[3])
    log("game window at %r, graph at %r: %.0f %% of the graph covered" % (game, graph, covered * 100))
    if CHECK_PLACES and covered > 0.10:
        fail("the game window covers %.0f %% of the graph" % (covered * 100))
    if first is not None and KEEPS_PLACE and game[:2] != first[:2]:
        fail("the game window moved from %r to %r" % (first, game))
    return game


def play(by_mouse):
    title = wait("title window with the keyboard", active_window(TITLE))
    shot("title")
    if by_mouse:
        click(title, TITLE, lambda n: n == "ゲームへ")
    else:
        key("Tab", "Return")  # from "このﾊﾞｰｼﾞｮﾝの制限" to "ゲームへ"

    settings = wait("settings window with the keyboard", active_window(SETTINGS))
    shot("settings")
    if by_mouse:
        click(settings, SETTINGS, lambda n: n == "確定してｹﾞｰﾑへ")
    else:
        key("Return")  # "確定してｹﾞｰﾑへ" has the focus

    game = wait("game window with the keyboard", active_window(GAME))
    shot("game")
    if x_display:
        log("windows X sees on %s (caption, x, y):" % x_display, placed())
    first_place = None
    for turn in range(1, 11):
        card = (turn - 1) % 8 + 1
        if by_mouse:
            is_card = (lambda n, c=card: n.strip().startswith("%d／" % c))
            click(game, GAME, is_card)
            # A compositor may take the first click on a window it has just given the keyboard
            # back to for itself (told, and clicked again; a box up meanwhile would take no click
            # on the window beneath, so a card is never played twice).
            if not wait_quietly(active_box, 3):
                log("the click on card %d in turn %d was not taken; again" % (card, turn))
                shot("card-again-turn%d" % turn)
                click(game, GAME, is_card)
        else:
            if turn == 10:
                read_hand(game)
            key(str(card) if turn % 2 else "KP_%d" % card)
        for who in (1, 2, 3):
            if who == 1:
                wait("move report of player 1 with the keyboard", active_box)
                first_report = time.monotonic()
            if turn == 2 and who == 2:
                stray_click(game, who)
                continue
            returned = confirm_box(by_mouse, who,
                                   "turn%d-player%d" % (turn, who) if turn in (1, 10) else None)
        # A screen reader announces the game window each time it is told active: never between
        # the reports of a turn (the keyboard goes from report to report), once after the last.
        # (In turn 2 the stray click activates it where the compositor gives it the keyboard.)
        between = activated(GAME, first_report, returned)
        if between and turn != 2:
            fail("the game window was told active %d times between the reports of turn %d"
                 % (len(between), turn))
        if turn == 1:
            graph = find(GRAPH)
            if graph is None:
                fail("no progress graph after the first move")
        if turn < 10:
            if not by_mouse and turn >= 3 and QUICK_PLAYER:
                # A quick player: the next card key 150 ms after the last Return, not waiting
                # for anything; the report of that move must come (confirm_box waits for it).
                time.sleep(max(0.0, returned + 0.15 - time.monotonic()))
                continue
            # The next card must not be lost: the game window has the keyboard at once.
            game = wait("game window with the keyboard after turn %d" % turn,
                        active_window(GAME), 3)
            log("turn %d: the game window had the keyboard %.0f ms after the last report went"
                % (turn, (time.monotonic() - returned) * 1000))
            placed_now = check_places(first_place)
            if first_place is None:
                first_place = placed_now
            if turn == 1:
                shot("after-turn1")
                game = mouse_returns(game) if by_mouse else returns()

    result = wait("result window with the keyboard", active_window(RESULT))
    shot("result")
    # The graph takes no keyboard: never told active, not even as it opens.
    graph_active = activated(GRAPH, 0)
    if graph_active and GRAPH_NEVER_ACTIVE:
        fail("the progress graph was told active %d times" % len(graph_active))
    log("the progress graph was told active %d times; the game window %d times in the game"
        % (len(graph_active), len(activated(GAME, 0))))
    if by_mouse:
        click(result, result.name, lambda n: n == "ゲーム終了")
    else:
        key("Return")  # "ゲーム終了"
    replay = wait("play-again dialog with the keyboard", active_window(REPLAY))
    shot("replay")
    if by_mouse:
        click(replay, REPLAY, lambda n: n == "やめちゃう")
    else:
        key("Tab", "Return")  # from "しちゃう" to "やめちゃう"
    wait("program to end on やめちゃう", lambda: program.poll() is not None, BOUND, ending=True)
    if program.returncode != 0:
        fail("the program ended with status %d" % program.returncode)


# ---- maximise under weston -------------------------------------------------------------------

def client_picture(title, window):
    """The pixels of the window's client area, as raw RGB bytes."""
    ox, oy = client_origin(window, title)
    w, h = size(window)
    r = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, ox, oy),
                        "rgb:-"], capture_output=True)
    return r.stdout


def maximise(title, window, name, repainted=False):
    """super+shift+M, weston's maximise, on the window with the keyboard; the program runs on
    and the window comes back with its size and the same picture. The graph draws the state as
    it is at each paint (its text lines, the move of the player in turn), so its picture before
    is one painted afresh: after a first maximise."""
    size_before = size(window)
    if repainted:
        key("super+shift+m")
        wait("'%s' back to its size after a first maximise" % title,
             lambda: program.poll() is None and size(window) == size_before, 5)
    # The picture once it holds still for half a second (the window may still be drawing
    # itself, weston fading out a window that closed over it).
    pictures = [client_picture(title, window)]
    def still():
        time.sleep(0.25)
        pictures.append(client_picture(title, window))
        return len(pictures) >= 3 and pictures[-1] == pictures[-2] == pictures[-3]
    wait("'%s' to hold still" % title, still, 5)
    before = pictures[-1]
    with open(os.path.join(SHOTS, "before-%s.rgb" % name), "wb") as f:
        f.write(before)
    key("super+shift+m")
    time.sleep(0.3)  # weston's configure, the program's answer and its request to be normal
    wait("'%s' back to its size after the maximise" % title,
         lambda: program.poll() is None and client_picture(title, window) == before, 5)
    shot("maximised-" + name)
    with open(os.path.join(SHOTS, "after-%s.rgb" % name), "wb") as f:
        f.write(client_picture(title, window))
    key("super+shift+f")
    time.sleep(0.3)
    wait("'%s' back to its size after full screen" % title,
         lambda: program.poll() is None and client_picture(title, window) == before, 5)
    log("maximise and full screen of", name, "answered; the picture is the same")


def maximise_each():
    title = wait("title window with the keyboard", active_window(TITLE))
    maximise(TITLE, title, "title")
    key("Tab", "Return")
    settings = wait("settings window with the keyboard", active_window(SETTINGS))
    maximise(SETTINGS, settings, "settings")
    key("Return")
    game = wait("game window with the keyboard", active_window(GAME))
    maximise(GAME, game, "game")
    key("1")
    box = wait("move report with the keyboard", active_box)
    maximise("ZORVEN", box, "report")
    key("Return")
    for who in (2, 3):
        confirm_box(False, who)
    game = wait("game window with the keyboard", active_window(GAME))
    graph = wait("progress graph", lambda: find(GRAPH))
    # The graph takes no keyboard by itself: a click on it gives it weston's keyboard.
    ox, oy = client_origin(graph, GRAPH)
    click_at(ox + 20, oy + 150)
    # Weston draws its pointer into the picture: out of the way.
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    subprocess.run(["xdotool", "mousemove", str(WIDTH - 5), str(HEIGHT - 5)], check=True)
    wait("progress graph with the keyboard", active_window(GRAPH), 3)
    maximise(GRAPH, graph, "graph", repainted=True)
    click(game, GAME, lambda n: n.strip().startswith("2／"))
    for who in (1, 2, 3):
        confirm_box(False, who)
    wait("game window with the keyboard", active_window(GAME))
    if program.poll() is not None:
        fail("the program ended")


def placed():
    """[(caption, x, y)] of the program's windows that X sees (through XWayland)."""
    found = []
    xenv = dict(env, DISPLAY=x_display)
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.pid), "--name",
                        ".*"], env=xenv, capture_output=True, text=True)
    for wid in r.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", wid], env=xenv, capture_output=True,
                              text=True).stdout.strip()
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=xenv,
                             capture_output=True, text=True).stdout
        xy = dict(l.split("=") for l in geo.split() if "=" in l)
        if name:
            found.append((name, int(xy.get("X", -1)), int(xy.get("Y", -1))))
    return found


def main():
    global program
    os.makedirs(SHOTS, exist_ok=True)
    for tool in ["xdotool", "import", "dbus-send"] + (["xprop"] if COMPOSITOR == "openbox" else []):
        if shutil.which(tool) is None:
            fail("%s is missing (scripts/install-deps)" % tool)
    try:
        start_desktop()
        # The accessibility bus up before the program, which asks for it as it starts.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"], check=True,
                       stdout=subprocess.DEVNULL)
        penv = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        penv.pop("QT_QPA_PLATFORM", None)
        if QPA:
            penv["QT_QPA_PLATFORM"] = QPA
        if COMPOSITOR == "openbox":
            penv.pop("WAYLAND_DISPLAY", None)
        else:
            penv["WAYLAND_DISPLAY"] = wayland_socket()
            if COMPOSITOR == "sway":
                # As sway's session gives its programs: the way to its IPC socket.
                penv["SWAYSOCK"] = os.path.join(sway_runtime, [
                    n for n in os.listdir(sway_runtime) if n.startswith("sway-ipc.")][0])
            if x_display:
                penv["DISPLAY"] = x_display
                # mutter's X server admits the clients that hold its key, as a session's would.
                for name in os.listdir(runtime):
                    if name.startswith(".mutter-Xwaylandauth"):
                        penv["XAUTHORITY"] = os.path.join(runtime, name)
            else:
                penv.pop("DISPLAY", None)
        out = open(os.path.join(SHOTS, "zorven.log"), "w")
        wrap = os.environ.get("ZORVEN_E2E_WRAP", "").split()
        program = start("zorven", wrap + [EXE], env=penv, stdout=out, stderr=subprocess.STDOUT)
        pyatspi.Registry.registerEventListener(on_activate, "window:activate")
        if PLAY == "maximise":
            maximise_each()
        else:
            play(PLAY == "mouse")
        log("%s on %s: done; shots in %s" % (PLAY, DESKTOP, SHOTS))
    finally:
        end_all()
        shutil.rmtree(runtime, ignore_errors=True)
        if sway_runtime:
            shutil.rmtree(sway_runtime, ignore_errors=True)


main()
