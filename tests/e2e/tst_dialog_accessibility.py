#!/usr/bin/python3
"""Dialogs and sheets of the real Quillmate window as a screen reader sees them over AT-SPI.

When a dialog opens, the screen reader must hear a dialog with its name and the control that
now has the keyboard focus inside it: the composer's "Start New Chat?" question (focus on
"Yes", which Enter then gives) and the settings sheet (Ctrl+,; focus on its first field). After
each closes, focus is back in the composer.

Needs what scripts/headless.sh provides (an X display, a private D-Bus session and keyring); it
skips itself elsewhere. Usage: tst_dialog_accessibility.py QUILLMATE_BINARY
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from atspi_support import (
    qml_warnings_after_quit,
    wait_for,
    find_app,
    walk,
    showing,
    describe,
    named,
    pyatspi,
)

CHAT_PATH = "/openai/v1/chat/completions"
ANSWER = "Noted."
KEY = "a11y-test-key"
# How qtkeychain files the key in the Secret Service.
KEY_ATTRIBUTES = ["user", "quillmate_api_key", "server", "Quillmate"]


# --- the service: answers every chat request and records it ---
class Service(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        Service.requests.append((self.path, body))
        if self.path.split("?")[0] == CHAT_PATH:
            reply = json.dumps({"choices": [{"message": {"content": ANSWER}}]}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)
        else:
            self.send_error(404)

    def do_GET(self):
        self.send_error(404)

    def log_message(self, *args):
        pass


def focused_node(app):
    """The innermost focused node: a focus scope around the control (the dialog) is focused too."""
    found = None
    for node in walk(app):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED) and showing(node):
                found = node
        except Exception:
            continue
    return found


def dialog_of(node):
    cur = node
    for _ in range(40):
        if cur is None:
            return None
        try:
            if cur.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT):
                return cur
            cur = cur.parent
        except Exception:
            return None
    return None


def check_dialog(app, name, focused_role_names, focused_name):
    """The focused control sits in a showing dialog named `name`; it has the role and name given."""
    def found():
        node = focused_node(app)
        dialog = dialog_of(node)
        return (node, dialog) if dialog is not None and dialog.name == name else None
    try:
        node, dialog = wait_for(found, 10, "focus inside a dialog named %r" % name)
    except AssertionError:
        node = focused_node(app)
        raise AssertionError("no dialog named %r around the focus; focus is on %s" % (
            name, describe(node) if node is not None else "nothing"))
    assert showing(dialog), "the dialog %r is not showing" % name
    assert node.getRoleName() in focused_role_names, "focus in %r is on a %s (%s)" % (
        name, node.getRoleName(), describe(node))
    if focused_name is not None:
        assert node.name == focused_name, "focus in %r is on %r, not %r" % (name, node.name, focused_name)
    print("%r: a dialog, focus on %s" % (name, describe(node)))


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True, timeout=20)


def main():
    binary = sys.argv[1]
    root = tempfile.mkdtemp(prefix="quillmate-dialogs-")
    env = dict(os.environ)
    for name in ("data", "config", "cache", "runtime"):
        os.makedirs(os.path.join(root, name), mode=0o700)
    env.update({
        "XDG_DATA_HOME": os.path.join(root, "data"),
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_CACHE_HOME": os.path.join(root, "cache"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_ACCESSIBILITY": "1",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_FORCE_STDERR_LOGGING": "1",
        "QUILLMATE_LANGUAGE": "en",
    })

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env["QUILLMATE_BASE_URL"] = "http://127.0.0.1:%d" % server.server_address[1]

    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["secret-tool", "clear"] + KEY_ATTRIBUTES, check=False)

    log = open(os.path.join(root, "app.log"), "w+")
    app_process = subprocess.Popen([binary], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        app = wait_for(lambda: find_app() if find_app() and find_app().childCount > 0 else None, 30,
                       "Quillmate on the accessibility bus")
        wait_for(lambda: named(app, pyatspi.ROLE_PUSH_BUTTON, "Continue with GitHub"), 20, "the sign-in screen")
        subprocess.run([binary, "quillmate://auth?api_key=" + KEY], env=env, timeout=20, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        composer = wait_for(lambda: named(app, pyatspi.ROLE_TEXT, "Message") or named(app, pyatspi.ROLE_ENTRY, "Message"),
                            30, "the composer on the chat screen")
        wait_for(lambda: composer.getState().contains(pyatspi.STATE_FOCUSED), 10, "the composer to have focus")

        # --- "Start New Chat?" from the composer's button, answered with Enter ---
        button = named(app, pyatspi.ROLE_PUSH_BUTTON, "Start a new chat")
        assert button, "no showing push button named 'Start a new chat'"
        action = button.queryAction()
        names = [action.getName(i).lower() for i in range(action.nActions)]
        action.doAction(names.index("press"))
        check_dialog(app, "Start New Chat?", ("push button",), "Yes")
        key("Return")
        wait_for(lambda: not named(app, pyatspi.ROLE_PUSH_BUTTON, "Yes"), 10, "the question to close on Enter")
        wait_for(lambda: composer.getState().contains(pyatspi.STATE_FOCUSED), 10,
                 "focus back in the composer after the question")

        # --- the settings sheet, Ctrl+, then Escape ---
        key("ctrl+comma")
        check_dialog(app, "Settings", ("combo box", "push button", "text", "entry"), "Theme")
        key("Escape")
        wait_for(lambda: composer.getState().contains(pyatspi.STATE_FOCUSED), 10,
                 "focus back in the composer after the settings sheet")
        print("both dialogs were announced with their focused control; focus came back to the composer")
        warnings = qml_warnings_after_quit(app_process, log)
        assert not warnings, "QML warnings are faults:\n" + "\n".join(warnings)
        return 0
    except AssertionError as failure:
        log.flush()
        log.seek(0)
        print("FAIL: %s\n--- Quillmate's output ---\n%s" % (failure, log.read()[-4000:]))
        return 1
    finally:
        app_process.terminate()
        try:
            app_process.wait(10)
        except subprocess.TimeoutExpired:
            app_process.kill()
        server.shutdown()
        subprocess.run(["secret-tool", "clear"] + KEY_ATTRIBUTES, check=False)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
