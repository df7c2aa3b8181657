"""What the AT-SPI tests share: the checks that they run where a screen reader could listen, and
walking, finding and naming the nodes of the real Quillmate window.

Importing it skips the test (exit 77) outside scripts/headless.sh: the tests need its X display,
private D-Bus session and keyring, and python3-pyatspi.
"""
import os
import subprocess
import sys
import time

SKIP = 77

# Warnings are faults: what marks a line the QML engine printed as a warning.
QML_WARNING_MARKS = (".qml:", "Binding loop", "TypeError", "ReferenceError", "Unable to assign")


def qml_warnings_after_quit(app_process, log):
    """Quits the program and gives the QML warnings it printed from start to quit."""
    app_process.terminate()
    try:
        app_process.wait(10)
    except subprocess.TimeoutExpired:
        app_process.kill()
    log.flush()
    log.seek(0)
    return [line.strip() for line in log.read().splitlines() if any(m in line for m in QML_WARNING_MARKS)]


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


if not os.environ.get("DISPLAY"):
    skip("no X display: run through scripts/headless.sh (it starts Xvfb)")
if not os.environ.get("QUILLMATE_HEADLESS_INNER"):
    skip("not inside scripts/headless.sh: this test signs in, which writes to the keyring")
try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    skip("python3-pyatspi is not installed (scripts/install-deps.sh installs it)")


def pump(seconds):
    """Runs the main loop (AT-SPI events arrive through it) for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.01)


def wait_for(predicate, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = predicate()
        except Exception:  # objects come and go while the window changes
            value = None
        if value:
            return value
        pump(0.1)
    raise AssertionError("timed out waiting for " + what)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "quillmate":
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 80:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


OPERABLE = {
    pyatspi.ROLE_PUSH_BUTTON: "push button",
    pyatspi.ROLE_TOGGLE_BUTTON: "toggle button",
    pyatspi.ROLE_MENU_ITEM: "menu item",
    pyatspi.ROLE_CHECK_MENU_ITEM: "check menu item",
    pyatspi.ROLE_RADIO_MENU_ITEM: "radio menu item",
    pyatspi.ROLE_CHECK_BOX: "check box",
    pyatspi.ROLE_RADIO_BUTTON: "radio button",
    pyatspi.ROLE_COMBO_BOX: "combo box",
    pyatspi.ROLE_ENTRY: "text field",
    pyatspi.ROLE_TEXT: "text field",
    pyatspi.ROLE_PASSWORD_TEXT: "password field",
    pyatspi.ROLE_PAGE_TAB: "tab",
}


def describe(node):
    path = []
    cur = node
    while cur is not None and len(path) < 6:
        try:
            path.append("%s[%s]" % (cur.getRoleName(), cur.name))
            cur = cur.parent
        except Exception:
            break
    return " < ".join(path)


def unnamed_controls(app):
    offenders = []
    for node in walk(app):
        try:
            role = node.getRole()
        except Exception:
            continue
        if role in OPERABLE and showing(node) and not (node.name or "").strip():
            offenders.append("%s: %s" % (OPERABLE[role], describe(node)))
    return offenders


def named(app, role, name):
    for node in walk(app):
        try:
            if node.getRole() == role and node.name == name and showing(node):
                return node
        except Exception:
            continue
    return None


def check_names(app, screen, expected):
    offenders = unnamed_controls(app)
    if offenders:
        raise AssertionError("unnamed controls on the %s screen:\n  %s" % (screen, "\n  ".join(offenders)))
    for role, name in expected:
        if not named(app, role, name):
            raise AssertionError("the %s screen has no showing %s named %r" % (screen, pyatspi.Role(role), name))
    print("the %s screen: every control is named" % screen)
