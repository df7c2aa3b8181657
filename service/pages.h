#pragma once

#include <string>

// The web pages the client opens in the system browser. Each hands an API key back to Quillmate by
// navigating to quillmate://auth?api_key=KEY (the link is also shown, for browsers that ask first).
namespace Pages {
// "/registration?action=quillmate": one button that issues a key (POST /registration/issue).
std::string registration();
// "/log-in" without a GitHub application configured, or when the GitHub step failed: says so and
// offers the same local sign-in. `reason` is plain text (it is escaped).
std::string loginUnavailable(const std::string &reason);
// "/log-in" refused: `reason` (plain text) says why; with `startAgain` it links to a new sign-in.
std::string loginRefused(const std::string &reason, bool startAgain);
// After a successful GitHub sign-in: hands `key` back at once.
std::string handBack(const std::string &key);
std::string htmlEscape(const std::string &text);
} // namespace Pages
