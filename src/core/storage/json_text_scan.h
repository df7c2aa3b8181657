#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// One pass over the text of a JSON object that finds its members without building them: the
// preference file is read at start, and most of it (session documents, pictures) is not needed
// then. Strings are checked as strictly as nlohmann's parser checks them (escapes, control
// characters, UTF-8), so a file the parser would refuse is refused here too; other values are only
// delimited, and their reader parses and checks them.
namespace JsonTextScan {
struct Member
{
    std::string_view keyLiteral; ///< with its quotes and escapes
    std::string_view valueText;  ///< the value exactly as in the text
    bool isString = false;
    /// A string written exactly as nlohmann's dump() (no ASCII escaping) writes it: it can be
    /// written back as it is.
    bool isCanonicalString = false;
};

/// The members of `text`, a JSON object (leading byte-order mark and surrounding white space
/// allowed), in order; nullopt when it is not one.
std::optional<std::vector<Member>> objectMembers(std::string_view text);

/// Hands each member of `text` to `sink` as soon as it has been scanned, with the offset where
/// the text after it starts (everything before it has been read); false when `text` is not an
/// object or `sink` answered false. A caller can let go of the bytes behind it as it goes.
using MemberSink = std::function<bool(const Member &member, size_t scannedTo)>;
bool forEachMember(std::string_view text, const MemberSink &sink);
} // namespace JsonTextScan
