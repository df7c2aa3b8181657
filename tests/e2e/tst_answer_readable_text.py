#!/usr/bin/python3
"""What a screen reader reads for a rendered answer in the real Quillmate window, over AT-SPI.

For each markdown answer of the table below, the answer's bubble must carry as its accessible name
"Quillmate: " and the answer's text as shown: no emphasis marks, fences, table pipes or link
targets, a code block introduced as "code block, LANGUAGE". The announcement of a new answer
reads the same text.

Needs what scripts/headless.sh provides (an X display, a private D-Bus session and keyring); it
skips itself elsewhere. Usage: tst_answer_readable_text.py QUILLMATE_BINARY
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
    QML_WARNING_MARKS,
    wait_for,
    find_app,
    walk,
    pyatspi,
)

CHAT_PATH = "/openai/v1/chat/completions"
KEY = "a11y-readable-key"
# How qtkeychain files the key in the Secret Service.
KEY_ATTRIBUTES = ["user", "quillmate_api_key", "server", "Quillmate"]

# question -> (the service's markdown answer, what a screen reader must read for it)
CASES = {
    "emphasis": ("w0 **bold** and *slanted* ~~struck~~", "w0 bold and slanted struck"),
    "link": ("See [the guide](https://example.org/secret-path) now", "See the guide now"),
    "heading and list": ("## Steps\n\n1. **Open** it\n2. Close `it`\n\n- a\n- b",
                         "Steps\n\n1. Open it\n2. Close it\n\n\u2022 a\n\u2022 b"),
    "code": ("Run this:\n\n```python\nprint('hi')\n```\n\nDone.",
             "Run this:\n\ncode block, python\nprint('hi')\n\nDone."),
    "code without language": ("```\nls -l\n```", "code block\nls -l"),
    "table": ("| Name | Age |\n|:--|--:|\n| **Ann** | 31 |\n| Bob | 4 |", "Name\tAge\nAnn\t31\nBob\t4"),
    "quote and entity": ("> Fish &amp; chips\n> are *fine*", "Fish & chips are fine"),
}


class Service(http.server.BaseHTTPRequestHandler):
    """Answers each chat request with the markdown its question names."""
    questions = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path.split("?")[0] != CHAT_PATH:
            self.send_error(404)
            return
        content = json.loads(body)["messages"][-1]["content"]
        question = content if isinstance(content, str) else content[0]["text"]
        Service.questions.append(question)
        answer = CASES.get(question, ("unknown question",))[0]
        reply = json.dumps({"choices": [{"message": {"content": answer}}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def do_GET(self):
        self.send_error(404)

    def log_message(self, *args):
        pass


def nodes(app, role):
    found = []
    for node in walk(app):
        try:
            if node.getRole() == role:
                found.append(node)
        except Exception:
            continue
    return found


def named(app, role, name):
    return next((n for n in nodes(app, role) if n.name == name), None)


def main():
    binary = sys.argv[1]
    root = tempfile.mkdtemp(prefix="quillmate-readable-")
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
        "QUILLMATE_STREAM_ANSWERS": "off",
    })
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env["QUILLMATE_BASE_URL"] = "http://127.0.0.1:%d" % server.server_address[1]

    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["secret-tool", "clear"] + KEY_ATTRIBUTES, check=False)
    log = open(os.path.join(root, "app.log"), "w+")
    app_process = subprocess.Popen([binary], env=env, stdout=log, stderr=subprocess.STDOUT)
    announced = []

    def on_name_change(event):
        try:
            if event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
                announced.append(event.source.name)
        except Exception:
            pass

    failures = []
    try:
        app = wait_for(lambda: find_app() if find_app() and find_app().childCount > 0 else None, 30,
                       "Quillmate on the accessibility bus")
        wait_for(lambda: named(app, pyatspi.ROLE_PUSH_BUTTON, "Continue with GitHub"), 20, "the sign-in screen")
        subprocess.run([binary, "quillmate://auth?api_key=" + KEY], env=env, timeout=20, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        composer = wait_for(lambda: named(app, pyatspi.ROLE_TEXT, "Message") or named(app, pyatspi.ROLE_ENTRY, "Message"),
                            30, "the composer on the chat screen")
        wait_for(lambda: composer.getState().contains(pyatspi.STATE_FOCUSED), 10, "the composer to have focus")
        pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")

        for question, (markdown, readable) in CASES.items():
            try:
                composer.queryEditableText().setTextContents(question)
            except Exception:  # Qt 6.4 offers no editable-text interface on a TextArea
                subprocess.run(["xdotool", "type", "--delay", "10", question], check=True, timeout=20)
            wait_for(lambda: composer.queryText().getText(0, -1) == question, 10, "%r in the composer" % question)
            send = wait_for(lambda: named(app, pyatspi.ROLE_PUSH_BUTTON, "Send Message"), 20, "the send button")
            action = send.queryAction()
            action.doAction([action.getName(i).lower() for i in range(action.nActions)].index("press"))
            expected = "Quillmate: " + readable
            try:
                wait_for(lambda: named(app, pyatspi.ROLE_LIST_ITEM, expected), 20, "the bubble of %r" % question)
                wait_for(lambda: expected in announced, 10, "the announcement of %r" % question)
            except AssertionError as failure:
                names = [n.name for n in nodes(app, pyatspi.ROLE_LIST_ITEM) if n.name.startswith("Quillmate: ")]
                failures.append("%s\n    expected %r\n    bubbles read %r\n    announced %r"
                                % (failure, expected, names[-2:], announced[-2:]))
            else:
                print("PASS %s: %r" % (question, readable))
            wait_for(lambda: named(app, pyatspi.ROLE_PUSH_BUTTON, "Send Message"), 20, "the send button again")

        app_process.terminate()
        app_process.wait(10)
        log.flush()
        log.seek(0)
        warnings = [line.strip() for line in log.read().splitlines() if any(m in line for m in QML_WARNING_MARKS)]
        if warnings:
            failures.append("QML warnings are faults:\n" + "\n".join(warnings))
        if failures:
            raise AssertionError("\n".join(failures))
        return 0
    except AssertionError as failure:
        log.flush()
        log.seek(0)
        print("FAIL: %s\n--- Quillmate's output ---\n%s" % (failure, log.read()[-4000:]))
        return 1
    finally:
        if app_process.poll() is None:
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
