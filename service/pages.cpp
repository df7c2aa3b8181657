#include "pages.h"

namespace {
// %TITLE% is the one placeholder, filled in by head(). The text ends with the head element, so
// each page has to write its own body and close the document.
const char *kHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%TITLE% · Quillmate</title>
<style>
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         background: #121212; color: #eeeeee; font-family: Inter, ui-sans-serif, system-ui, sans-serif; }
  main { max-width: 30rem; padding: 2rem; background: #1f1f1f; border-radius: 12px; text-align: center; }
  h1 { font-size: 1.6rem; margin-top: 0; }
  p { line-height: 1.5; color: #cccccc; }
  button { background: #3a4db7; color: white; border: 0; border-radius: 6px; padding: .8rem 1.4rem;
           font-size: 1rem; cursor: pointer; }
  button:disabled { opacity: .6; cursor: default; }
  a { color: #8ea2ff; word-break: break-all; }
  .note { font-size: .9rem; color: #999999; }
</style>
</head>
)html";

// Issues a key, shows the hand-back link and follows it. The page records its progress in
// body[data-state] ("ready", "issuing", "handed-back", "failed") for scripts and tests.
const char *kIssueScript = R"html(<script>
(function () {
  var button = document.getElementById('issue');
  var status = document.getElementById('status');
  var link = document.getElementById('open-link');
  button.addEventListener('click', function () {
    button.disabled = true;
    document.body.dataset.state = 'issuing';
    status.textContent = 'Creating your key…';
    fetch('/registration/issue', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                   body: '{"action":"quillmate"}' })
      .then(function (r) { return r.json().then(function (data) { return { ok: r.ok, data: data }; }); })
      .then(function (result) {
        if (!result.ok || !result.data.api_key) throw new Error(result.data.error || 'no key in the answer');
        var target = 'quillmate://auth?api_key=' + encodeURIComponent(result.data.api_key);
        link.href = target;
        link.textContent = 'Open Quillmate';
        link.hidden = false;
        status.textContent = 'Your key is ready. Opening Quillmate… If nothing happens, use the link below.';
        document.body.dataset.state = 'handed-back';
        window.location.href = target;
      })
      .catch(function (error) {
        status.textContent = 'Could not create a key: ' + error.message;
        document.body.dataset.state = 'failed';
        button.disabled = false;
      });
  });
  document.body.dataset.state = 'ready';
})();
</script>
)html";

// The text to replace must not be empty: an empty one is found at every position and the loop
// would not end. The search resumes after the inserted text, so a replacement that contains the
// searched text is not replaced again.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

std::string head(const std::string &title)
{
    return replaced(kHead, "%TITLE%", title);
}

// The ids issue, status and open-link are the ones kIssueScript looks up, so both must change
// together. The link stays hidden and without an address until the script has a key.
std::string signInBlock()
{
    return R"html(  <p><button id="issue" type="button">Create my key and open Quillmate</button></p>
  <p id="status" class="note" aria-live="polite"></p>
  <p><a id="open-link" hidden></a></p>
)html";
}
} // namespace

std::string Pages::htmlEscape(const std::string &text)
{
    std::string out;
    // One pass over the input, so the ampersands written here are not escaped again. Quotes are
    // covered too because handBack() puts the result inside an attribute.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// kIssueScript has to come after signInBlock(): it runs as soon as it is parsed and would not find
// the button if it stood earlier. It also turns data-state from loading into ready.
std::string Pages::registration()
{
    return head("Sign in") + "<body data-state=\"loading\">\n<main>\n  <h1>Sign in to Quillmate</h1>\n"
           "  <p>This Quillmate service runs on your own computer. One click creates a personal API key and "
           "hands it to the Quillmate app.</p>\n"
           + signInBlock()
           + "  <p class=\"note\">The key is stored in your system's keyring by Quillmate; this page does not "
             "keep it.</p>\n</main>\n"
           + kIssueScript + "</body>\n</html>\n";
}

std::string Pages::loginUnavailable(const std::string &reason)
{
    return head("Log in") + "<body data-state=\"loading\">\n<main>\n  <h1>GitHub sign-in is not available</h1>\n"
           "  <p>" + htmlEscape(reason) + "</p>\n"
           "  <p>You can sign in locally instead: it creates a personal API key on this service and hands it to "
           "Quillmate.</p>\n"
           + signInBlock() + "</main>\n" + kIssueScript + "</body>\n</html>\n";
}

std::string Pages::loginRefused(const std::string &reason, bool startAgain)
{
    return head("Log in") + "<body data-state=\"refused\">\n<main>\n  <h1>Sign-in refused</h1>\n"
           "  <p id=\"status\">" + htmlEscape(reason) + "</p>\n"
           + (startAgain ? "  <p><a id=\"start-again\" href=\"/log-in\">Sign in with GitHub again</a></p>\n" : "")
           + "</main>\n</body>\n</html>\n";
}

std::string Pages::handBack(const std::string &key)
{
    // The key is written into the page once, as part of the link's address. The script reads it
    // back from the element, where the browser has already undone the HTML escaping, so it needs
    // no second escaping for JavaScript.
    const std::string target = "quillmate://auth?api_key=" + htmlEscape(key);
    return head("Signed in") + "<body data-state=\"handed-back\">\n<main>\n  <h1>Signed in with GitHub</h1>\n"
           "  <p id=\"status\">Opening Quillmate… If nothing happens, use the link below.</p>\n"
           "  <p><a id=\"open-link\" href=\"" + target + "\">Open Quillmate</a></p>\n</main>\n"
           "<script>window.location.href = document.getElementById('open-link').href;</script>\n</body>\n</html>\n";
}
