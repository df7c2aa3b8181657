#!/usr/bin/python3
"""The real Quillmate window as a screen reader sees it over AT-SPI.

On the sign-in screen and on the chat screen with a conversation, every showing control a user
can operate (push and toggle buttons, menu items, check boxes, combo boxes, text fields, tabs)
must carry a name. A message typed into the composer and sent with the send button's accessible
action must reach the loopback server, and the answer must be announced as an AT-SPI event while
keyboard focus stays in the composer.

Needs what scripts/headless.sh provides (an X display, a private D-Bus session and keyring); it
skips itself elsewhere. Usage: tst_accessibility_tree.py QUILLMATE_BINARY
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
    showing,
    named,
    check_names,
    pyatspi,
)

CHAT_PATH = "/openai/v1/chat/completions"
ANSWER = "Forty-two is the answer."
QUESTION = "What is the answer"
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


def chat_requests():
    return [body for path, body in Service.requests if path.split("?")[0] == CHAT_PATH]


def main():
    binary = sys.argv[1]
    root = tempfile.mkdtemp(prefix="quillmate-a11y-")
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
    })

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env["QUILLMATE_BASE_URL"] = "http://127.0.0.1:%d" % server.server_address[1]

    # The accessibility bus of this private session, before the app looks for it.
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"], check=True, stdout=subprocess.DEVNULL)
    # No key from an earlier test: the sign-in screen must show.
    subprocess.run(["secret-tool", "clear"] + KEY_ATTRIBUTES, check=False)

    log = open(os.path.join(root, "app.log"), "w+")
    app_process = subprocess.Popen([binary], env=env, stdout=log, stderr=subprocess.STDOUT)
    events = []

    def on_name_change(event):
        try:
            events.append((event.source.getRole(), event.source.name))
        except Exception:
            pass

    try:
        app = wait_for(lambda: find_app() if find_app() and find_app().childCount > 0 else None, 30,
                       "Quillmate on the accessibility bus")

        # --- sign-in screen ---
        wait_for(lambda: named(app, pyatspi.ROLE_PUSH_BUTTON, "Continue with GitHub"), 20, "the sign-in screen")
        check_names(app, "sign-in", [(pyatspi.ROLE_PAGE_TAB, "Login"), (pyatspi.ROLE_PAGE_TAB, "Register")])

        # --- signing in through the link, as the desktop hands it over ---
        subprocess.run([binary, "quillmate://auth?api_key=" + KEY], env=env, timeout=20, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        composer = wait_for(lambda: named(app, pyatspi.ROLE_TEXT, "Message") or named(app, pyatspi.ROLE_ENTRY, "Message"),
                            30, "the composer on the chat screen")
        wait_for(lambda: composer.getState().contains(pyatspi.STATE_FOCUSED), 10, "the composer to have focus")
        stored = subprocess.run(["secret-tool", "lookup"] + KEY_ATTRIBUTES, capture_output=True, text=True).stdout
        assert stored.strip() == KEY, "the key from the link is not the one in the keyring"

        # --- a message typed and sent through the accessible interfaces ---
        pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")
        typed = False
        try:
            composer.queryEditableText().setTextContents(QUESTION)
            typed = True
        except Exception:  # Qt 6.4 offers no editable-text interface on a TextArea
            pass
        if not typed:
            subprocess.run(["xdotool", "type", "--delay", "20", QUESTION], check=True, timeout=20)
        wait_for(lambda: composer.queryText().getText(0, -1) == QUESTION, 10, "the typed text in the composer")
        send = named(app, pyatspi.ROLE_PUSH_BUTTON, "Send Message")
        assert send, "no showing push button named 'Send Message'"
        action = send.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        assert "Press" in names or "press" in [n.lower() for n in names], "the send button offers %r" % names
        action.doAction([n.lower() for n in names].index("press"))

        wait_for(lambda: len(chat_requests()) == 1, 20,
                 "the chat request at the server (paths seen: %r)" % [p.split("?")[0] for p, _ in Service.requests])
        sent = json.loads(chat_requests()[0])
        text = sent["messages"][-1]["content"]
        text = text if isinstance(text, str) else text[0]["text"]
        assert text == QUESTION, "the server got %r" % text

        announced = "Quillmate: " + ANSWER
        wait_for(lambda: any(role == pyatspi.ROLE_STATUS_BAR and name == announced for role, name in events), 20,
                 "the answer announced by the status bar (events seen: %r)" % events)
        assert composer.getState().contains(pyatspi.STATE_FOCUSED), "the announcement took focus from the composer"
        print("the answer was announced as an accessible-name change; focus stayed in the composer")

        # --- chat screen with the conversation ---
        wait_for(lambda: named(app, pyatspi.ROLE_LIST_ITEM, announced), 10, "the answer's bubble")
        check_names(app, "chat", [(pyatspi.ROLE_LIST_ITEM, "You: " + QUESTION),
                                  (pyatspi.ROLE_PUSH_BUTTON, "Copy message"),
                                  (pyatspi.ROLE_PUSH_BUTTON, "Read aloud"),
                                  (pyatspi.ROLE_PUSH_BUTTON, "Attach a file"),
                                  (pyatspi.ROLE_COMBO_BOX, "Model")])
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
