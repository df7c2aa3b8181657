#pragma once

#include <QString>
#include <QUrl>

// What a link handed to Quillmate means for sign-in. The web sign-in ends by opening
// quillmate://auth?api_key=<key>; any other link, and any key that is not plain printable text of
// sane length, must not sign the user in. Other programs can open any link with us.
namespace SignInLink {
inline constexpr const char *kScheme = "quillmate";
inline constexpr const char *kHost = "auth";
inline constexpr const char *kKeyParameter = "api_key";
/// The longest key kept, in UTF-8 bytes.
inline constexpr qsizetype kMaxKeyBytes = 4096;

enum class Verdict {
    SignIn, ///< our sign-in link with an acceptable key
    OtherScheme, ///< not a quillmate: link at all
    OtherTarget, ///< a quillmate: link to another host or path (or with a port or user)
    NoKey, ///< the sign-in link carries no key, or an empty one
    BadKey, ///< the key is there but not acceptable
};

struct Reading
{
    Verdict verdict = Verdict::OtherScheme;
    QString key; ///< only with SignIn
    QString why; ///< for the debug log; never holds the key
};

Reading read(const QUrl &link);

/// Why `utf8` cannot be an API key, or an empty string when it can: at most kMaxKeyBytes, valid
/// UTF-8, not blank, no control, format or line-break characters, no U+FFFD (bytes that were not
/// UTF-8 before some decoder replaced them), no spaces around it.
QString keyProblem(const QByteArray &utf8);

/// The link for a debug line: scheme, host and path (cut short), and the query's names with
/// every value masked.
QString describe(const QUrl &link);
} // namespace SignInLink
