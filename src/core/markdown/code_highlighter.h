#pragma once

#include <QCache>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>

// What a run of code is, as far as its colour goes. The theme names a colour for each kind but
// Plain (which keeps the text colour), so that a theme switch only redraws and never re-reads.
enum class CodeTokenKind {
    Plain,
    Keyword,
    Type,
    String,
    Comment,
    Number,
    Preprocessor,
    Function,
    Variable,
    Inserted, // a diff's added line
    Removed,  // a diff's removed line
    Heading,  // a diff's hunk header
};

struct CodeToken
{
    qsizetype start = 0; // UTF-16 offset in the code
    qsizetype length = 0;
    CodeTokenKind kind = CodeTokenKind::Plain;

    bool operator==(const CodeToken &other) const = default;
};

// Splits the code of a fenced block into coloured runs by its language tag, through the
// language definitions of the system's source-highlight library (found where the library looks
// for them, /usr/share/source-highlight by default) and the few Quillmate ships beside itself
// (share/quillmate/source-highlight next to the program's folder). Only tags that name a known
// language are highlighted: a missing or unknown tag gives no runs, so prose in an untagged
// block is never coloured by a guess.
//
// Runs are cached per (language, code); the library's state is shared, so every call takes one
// lock and the class may be used from any thread.
class CodeHighlighter
{
public:
    static CodeHighlighter &instance();
    ~CodeHighlighter();

    /// The language definition file a fence's language tag names ("cpp.lang"), "" when none.
    QString languageFile(const QString &tag);
    /// The runs of `code` in the language `tag` names, covering the code from start to end with
    /// neighbours of one kind merged; empty when the tag names no language, the code is too large
    /// to colour, or nothing in it is more than plain text.
    QList<CodeToken> tokens(const QString &tag, const QString &code);

    /// "keyword", "string", ...: the kind's name, as the theme's colour "code" + Name is named.
    static QString kindName(CodeTokenKind kind);
    /// Rich text of `code` with each run in the colour `colors` holds for its kind (the theme's
    /// "codeKeyword", "codeString", ...; a kind without one stays in the text colour); every
    /// character escaped, white space kept, comments in italics. "" when `tokens` is empty.
    static QString html(const QString &code, const QList<CodeToken> &tokens, const QVariantMap &colors);

    /// Code longer than this (UTF-16 units) stays plain: the library's regular expressions take
    /// time in proportion to it on the thread that draws.
    static constexpr qsizetype kMaxCodeLength = 64 * 1024;

private:
    CodeHighlighter();
    struct Library;
    QList<CodeToken> highlightLocked(const QString &file, const QString &code);

    QMutex m_mutex;
    std::unique_ptr<Library> m_library;
    QHash<QString, QString> m_files;    // tag -> language file ("" when none), as looked up
    QSet<QString> m_brokenFiles;        // definitions the library failed to read
    QCache<QByteArray, QList<CodeToken>> m_cache; // key: hash of file and code
};
