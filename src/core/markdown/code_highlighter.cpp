/*
 * Colours code blocks. A tag is mapped to a definition file of the Source-highlight library, the
 * library splits the code line by line, and the byte runs it reports become tokens in UTF-16
 * offsets, which html() turns into styled spans. The library's formatters receive only text, so
 * they all write to one shared sink whose cursor supplies the positions. That sink, the token
 * cache and the file lookup belong to a singleton and are used under its mutex. An empty token
 * list means the block stays plain.
 */
#include "code_highlighter.h"

#include "base/logging.h"

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <exception>
#include <string>
#include <vector>

namespace {
// Tags answers use that the library's lang.map does not know, or maps to something else. A
// value naming a file Quillmate ships itself is looked up in its own folder first.
struct Alias
{
    // Compared with the trimmed, lower-cased tag, so entries must be lower case.
    const char *tag;
    // A bare file name; folderOf() decides which folder it comes from.
    const char *file;
};
// These win over lang.map. The lookup runs through the whole table, so of two entries with the
// same tag the later one would count.
constexpr Alias kAliases[] = {
    { "c++", "cpp.lang" },       { "cxx", "cpp.lang" },        { "hpp", "cpp.lang" },
    { "cc", "cpp.lang" },        { "hxx", "cpp.lang" },        { "h", "cpp.lang" },
    { "py3", "python.lang" },    { "python3", "python.lang" }, { "js", "javascript.lang" },
    { "jsx", "javascript.lang" }, { "mjs", "javascript.lang" }, { "cjs", "javascript.lang" },
    { "ts", "javascript.lang" }, { "tsx", "javascript.lang" }, { "typescript", "javascript.lang" },
    { "node", "javascript.lang" }, { "rust", "rust.lang" },    { "golang", "go.lang" },
    { "sh", "sh.lang" },         { "bash", "sh.lang" },        { "shell", "sh.lang" },
    { "console", "sh.lang" },    { "shellscript", "sh.lang" }, { "zsh", "zsh.lang" },
    { "yml", "yaml.lang" },      { "yaml", "yaml.lang" },      { "htm", "html.lang" },
    { "xhtml", "html.lang" },    { "svg", "xml.lang" },        { "jsonc", "json.lang" },
    { "postgres", "sql.lang" },  { "postgresql", "sql.lang" }, { "mysql", "sql.lang" },
    { "sqlite", "sql.lang" },    { "kt", "java.lang" },        { "cs", "csharp.lang" },
    { "c#", "csharp.lang" },     { "rb", "ruby.lang" },        { "pl", "perl.lang" },
    { "dockerfile", "sh.lang" }, { "make", "makefile.lang" },  { "mk", "makefile.lang" },
};

// Definitions of the library that would colour ordinary prose: a block tagged "text" or "log"
// reads as it was written.
const QSet<QString> kPlainFiles = { QStringLiteral("nohilite.lang"), QStringLiteral("log.lang"),
                                    QStringLiteral("changelog.lang"), QStringLiteral("default.lang") };

// Folds the library's element names into the few kinds the app colours; unknown names are Plain. A
// name added here must also be added to the list in Library's constructor, or its text goes
// through the default formatter and stays Plain.
CodeTokenKind kindOf(const std::string &element)
{
    static const std::unordered_map<std::string, CodeTokenKind> kinds = {
        { "keyword", CodeTokenKind::Keyword },
        { "type", CodeTokenKind::Type },
        { "usertype", CodeTokenKind::Type },
        { "classname", CodeTokenKind::Type },
        { "string", CodeTokenKind::String },
        { "regexp", CodeTokenKind::String },
        { "specialchar", CodeTokenKind::String },
        { "valquote", CodeTokenKind::String },
        { "comment", CodeTokenKind::Comment },
        { "todo", CodeTokenKind::Comment },
        { "number", CodeTokenKind::Number },
        { "preproc", CodeTokenKind::Preprocessor },
        { "function", CodeTokenKind::Function },
        { "predef_func", CodeTokenKind::Function },
        { "variable", CodeTokenKind::Variable },
        { "predef_var", CodeTokenKind::Variable },
        { "key", CodeTokenKind::Variable },
        { "keyquote", CodeTokenKind::Variable },
        { "property", CodeTokenKind::Variable },
        { "label", CodeTokenKind::Variable },
        { "newfile", CodeTokenKind::Inserted },
        { "oldfile", CodeTokenKind::Removed },
        { "difflines", CodeTokenKind::Heading },
    };
    const auto it = kinds.find(element);
    return it == kinds.end() ? CodeTokenKind::Plain : it->second;
}

// Runs as the library reports them, in bytes of the code's UTF-8.
struct ByteRun
{
    // Counted from the start of the whole code, not of the line.
    size_t start;
    size_t length;
    CodeTokenKind kind;
};

// Collects the runs without gaps: cursor is the number of bytes reported so far and so the start
// of the next run. Adding Keyword 3, Plain 1 and Plain 2 gives the runs (0, 3, Keyword) and (3, 3,
// Plain) with the cursor at 6.
struct RunSink
{
    std::vector<ByteRun> runs;
    size_t cursor = 0;

    void add(CodeTokenKind kind, size_t length)
    {
        if (length == 0)
            return;
        if (!runs.empty() && runs.back().kind == kind)
            runs.back().length += length;
        else
            runs.push_back({ cursor, length, kind });
        cursor += length;
    }
};

// Carries one fixed kind, because format() is not told which element the text belongs to. It
// writes nothing out and only passes the byte count to the sink, which must outlive it.
class KindFormatter : public srchilite::Formatter
{
public:
    KindFormatter(RunSink &sink, CodeTokenKind kind) : m_sink(sink), m_kind(kind) { }
    void format(const std::string &s, const srchilite::FormatterParams *) override { m_sink.add(m_kind, s.size()); }

private:
    RunSink &m_sink;
    CodeTokenKind m_kind;
};

QString ownDefinitionsDir()
{
    // build/bin/.. or /usr/bin/..: share/quillmate/source-highlight beside the program's folder.
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../share/quillmate/source-highlight"));
}
} // namespace

// The order of the members matters: definitions takes the address of ruleFactory, and formatters
// refer to sink. Members are destroyed in reverse order, so each user goes before what it uses.
struct CodeHighlighter::Library
{
    srchilite::RegexRuleFactory ruleFactory;
    srchilite::LangDefManager definitions { &ruleFactory };
    std::string dataDir;
    std::string ownDir;
    std::unique_ptr<srchilite::LangMap> langMap;
    RunSink sink;
    std::unique_ptr<srchilite::FormatterManager> formatters;

    Library()
    {
        dataDir = srchilite::Settings::retrieveDataDir();
        // Resolves the "..": a program in /usr/bin gives /usr/share/quillmate/source-highlight.
        ownDir = QDir::cleanPath(ownDefinitionsDir()).toStdString();
        langMap = std::make_unique<srchilite::LangMap>(dataDir, "lang.map");
        try {
            // A map that cannot be opened is only logged, so the tags in kAliases still work.
            langMap->open();
        } catch (const std::exception &e) {
            qCWarning(lcChat) << "Code highlighting has no language map:" << e.what();
        }
        // The default formatter takes text of elements without one of their own. It has to report
        // that text too, or the cursor would fall behind.
        formatters = std::make_unique<srchilite::FormatterManager>(
            srchilite::FormatterPtr(new KindFormatter(sink, CodeTokenKind::Plain)));
        for (const char *element : { "keyword", "type", "usertype", "classname", "string", "regexp",
                                     "specialchar", "valquote", "comment", "todo", "number", "preproc",
                                     "function", "predef_func", "variable", "predef_var", "key",
                                     "keyquote", "property", "label", "newfile", "oldfile", "difflines" }) {
            formatters->addFormatter(element, srchilite::FormatterPtr(new KindFormatter(sink, kindOf(element))));
        }
    }

    // The folder that holds `file`: Quillmate's own first, then the library's.
    std::string folderOf(const std::string &file) const
    {
        // Tested per file, so a definition in the app's folder replaces the library's file of the
        // same name while all others still come from dataDir.
        if (QFileInfo::exists(QString::fromStdString(ownDir + '/' + file)))
            return ownDir;
        return dataDir;
    }
};

CodeHighlighter &CodeHighlighter::instance()
{
    // Built on first use; C++ guarantees that this happens once even when several threads arrive
    // together.
    static CodeHighlighter highlighter;
    return highlighter;
}

CodeHighlighter::CodeHighlighter()
{
    // Entries cost their number of runs plus one: 40 runs cost 41, and an empty result still costs
    // 1, so failures cannot pile up for free.
    m_cache.setMaxCost(256 * 1024); // runs, about 6 MB
}

// Defined here, where Library is a complete type, because destroying the pointer to it needs that.
CodeHighlighter::~CodeHighlighter() = default;

// Gives the definition file for a tag, or an empty string for plain text. The order is pattern,
// remembered answers, aliases, lang.map and finally a check that the file exists.
QString CodeHighlighter::languageFile(const QString &tag)
{
    const QString key = tag.trimmed().toLower();
    // A tag is a word, never a path: anything else names no language.
    static const QRegularExpression word(QStringLiteral("^[a-z0-9][a-z0-9+#._-]{0,31}$"));
    // "C++ " becomes "c++" and passes; "../x" fails on its first character. At most 32 characters
    // are accepted.
    if (!word.match(key).hasMatch())
        return {};
    QMutexLocker lock(&m_mutex);
    const auto known = m_files.constFind(key);
    if (known != m_files.constEnd())
        return *known;
    // Loading the library's data waits until the first well-formed tag and happens under the lock,
    // so it is done once.
    if (!m_library)
        m_library = std::make_unique<Library>();
    QString file;
    for (const Alias &alias : kAliases) {
        if (key == QLatin1String(alias.tag))
            file = QString::fromLatin1(alias.file);
    }
    if (file.isEmpty()) {
        try {
            file = QString::fromStdString(m_library->langMap->getMappedFileName(key.toStdString()));
        } catch (const std::exception &) {
            file.clear();
        }
    }
    // folderOf() falls back to dataDir without looking, so existence is checked here. An empty
    // name stays empty whichever way this goes.
    if (kPlainFiles.contains(file)
        || !QFileInfo::exists(QString::fromStdString(m_library->folderOf(file.toStdString()) + '/')
                              + file))
        file.clear();
    // Misses are stored as well, so an unknown tag does not search the map and the disk again.
    m_files.insert(key, file);
    return file;
}

QList<CodeToken> CodeHighlighter::tokens(const QString &tag, const QString &code)
{
    if (code.isEmpty() || code.size() > kMaxCodeLength)
        return {};
    // languageFile() locks the mutex itself, so the lock below may be taken only after it has
    // returned.
    const QString file = languageFile(tag);
    if (file.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    return highlightLocked(file, code);
}

// The caller must hold the mutex, and the file must come from languageFile(): a non-empty name
// from there also means that m_library exists.
QList<CodeToken> CodeHighlighter::highlightLocked(const QString &file, const QString &code)
{
    if (m_brokenFiles.contains(file))
        return {};
    // The cache key covers the file name, a zero byte as separator and the code as UTF-16, two
    // bytes per unit. The same code under another language therefore gets its own entry.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(file.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(code.constData()), code.size() * 2));
    const QByteArray key = hash.result();
    // Returned as a copy, since the cache may delete its own list on a later insert.
    if (const QList<CodeToken> *cached = m_cache.object(key))
        return *cached;

    const QByteArray utf8 = code.toUtf8();
    Library &lib = *m_library;
    RunSink &sink = lib.sink;
    // The sink is shared by all blocks and may still hold runs of the previous one, or of one that
    // failed halfway.
    sink.runs.clear();
    sink.cursor = 0;
    try {
        const std::string name = file.toStdString();
        // One highlighter serves all lines of the block, so that a comment or string spanning
        // lines carries over to the next line.
        srchilite::SourceHighlighter highlighter(lib.definitions.getHighlightState(lib.folderOf(name), name));
        highlighter.setFormatterManager(lib.formatters.get());
        // The sink already joins neighbouring runs of one kind, so the library need not gather
        // them first.
        highlighter.setOptimize(false);
        srchilite::FormatterParams params;
        highlighter.setFormatterParams(&params);
        qsizetype lineStart = 0;
        // For "a\nb" the lines are bytes 0 to 1 and 2 to 3, then lineStart is 4 and the loop ends.
        // The <= lets code that ends in a line break have its last, empty line.
        while (lineStart <= utf8.size()) {
            qsizetype lineEnd = utf8.indexOf('\n', lineStart);
            if (lineEnd < 0)
                lineEnd = utf8.size();
            params.start = 0;
            highlighter.highlightParagraph(std::string(utf8.constData() + lineStart, size_t(lineEnd - lineStart)));
            if (sink.cursor != size_t(lineEnd)) // every byte of the line must have been reported
                throw std::runtime_error("the highlighter skipped part of a line");
            // The line break is not part of the text given to the library, so it is counted here;
            // otherwise every later run would start too early.
            if (lineEnd < utf8.size())
                sink.add(CodeTokenKind::Plain, 1);
            lineStart = lineEnd + 1;
        }
    } catch (const std::exception &e) {
        // A definition that does not parse, or an expression that gives up on odd input: the
        // block stays plain. A broken definition is not read again.
        qCDebug(lcChat) << "Code highlighting with" << file << "failed:" << e.what();
        // A failure before anything was reported is put down to the definition, which is then
        // skipped for all later code. A failure further on condemns only this block.
        if (sink.cursor == 0)
            m_brokenFiles.insert(file);
        // The empty result is cached so that the same block is not tried again while the entry
        // lasts.
        m_cache.insert(key, new QList<CodeToken>(), 1);
        return {};
    }

    // Byte offsets to UTF-16 offsets; a run boundary inside a multi-byte character moves to the
    // character's start.
    std::vector<qsizetype> utf16At(size_t(utf8.size()) + 1, 0);
    qsizetype units = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto byte = uchar(utf8.at(i));
        // Continuation bytes have the form 10xxxxxx; all others begin a character.
        if ((byte & 0xC0) != 0x80) { // a character starts here
            utf16At[size_t(i)] = units;
            // Lead bytes from 0xF0 begin four-byte characters, which take a surrogate pair in
            // UTF-16. "é😀x" is 7 bytes and gives the offsets 0, 0, 1, 1, 1, 1, 3 and the end 4.
            units += byte >= 0xF0 ? 2 : 1;
        } else {
            // i is at least 1 here, because the output of toUtf8() never begins with a
            // continuation byte.
            utf16At[size_t(i)] = utf16At[size_t(i - 1)];
        }
    }
    // The extra slot serves runs that reach the end of the code.
    utf16At[size_t(utf8.size())] = units;
    auto *runs = new QList<CodeToken>();
    bool coloured = false;
    for (const ByteRun &run : sink.runs) {
        const qsizetype start = utf16At[run.start];
        const qsizetype end = utf16At[run.start + run.length];
        // A run that covered only part of a character can shrink to nothing once its ends have
        // moved.
        if (end <= start)
            continue;
        coloured = coloured || run.kind != CodeTokenKind::Plain;
        // Dropping such a run can bring two runs of one kind together, so they are joined again
        // here.
        if (!runs->isEmpty() && runs->last().kind == run.kind)
            runs->last().length = end - runs->last().start;
        else
            runs->append({ start, end - start, run.kind });
    }
    // All-plain code is returned as an empty list, the same answer as for code that was not
    // highlighted.
    if (!coloured)
        runs->clear();
    // Copied before the insert: the cache takes ownership of the pointer and deletes the list at
    // once if its cost exceeds the maximum.
    const QList<CodeToken> result = *runs;
    m_cache.insert(key, runs, int(runs->size()) + 1);
    return result;
}

// The names also form the colour keys in html(), so changing one here changes the key looked up
// there.
QString CodeHighlighter::kindName(CodeTokenKind kind)
{
    switch (kind) {
    case CodeTokenKind::Plain: return QStringLiteral("plain");
    case CodeTokenKind::Keyword: return QStringLiteral("keyword");
    case CodeTokenKind::Type: return QStringLiteral("type");
    case CodeTokenKind::String: return QStringLiteral("string");
    case CodeTokenKind::Comment: return QStringLiteral("comment");
    case CodeTokenKind::Number: return QStringLiteral("number");
    case CodeTokenKind::Preprocessor: return QStringLiteral("preprocessor");
    case CodeTokenKind::Function: return QStringLiteral("function");
    case CodeTokenKind::Variable: return QStringLiteral("variable");
    case CodeTokenKind::Inserted: return QStringLiteral("inserted");
    case CodeTokenKind::Removed: return QStringLiteral("removed");
    case CodeTokenKind::Heading: return QStringLiteral("heading");
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new kind is not handled above.
    return QStringLiteral("plain");
}

// Writes only the text the tokens cover, so they must cover the code in order and without gaps, as
// those from tokens() do. No tokens give an empty string, not an empty div.
QString CodeHighlighter::html(const QString &code, const QList<CodeToken> &tokens, const QVariantMap &colors)
{
    if (tokens.isEmpty())
        return {};
    QString out;
    out.reserve(code.size() * 2 + tokens.size() * 32);
    // pre-wrap keeps spaces, tabs and line ends as they are and still wraps long lines.
    out += QStringLiteral("<div style=\"white-space:pre-wrap\">");
    for (const CodeToken &token : tokens) {
        // Cut out before escaping, because the offsets count the raw code; afterwards "<" is four
        // characters longer as part of "&lt;" and the positions would no longer fit.
        const QString text = code.mid(token.start, token.length).toHtmlEscaped();
        if (token.kind == CodeTokenKind::Plain) {
            out += text;
            continue;
        }
        QString name = kindName(token.kind);
        // "keyword" becomes "Keyword", so its colour is looked up as "codeKeyword".
        name[0] = name.at(0).toUpper();
        // A missing entry yields an invalid colour, and the text then gets no colour style.
        // Comments are still set in italics.
        const QColor colour = colors.value(QStringLiteral("code") + name).value<QColor>();
        QString style;
        if (colour.isValid())
            style += QStringLiteral("color:") + colour.name(QColor::HexRgb) + QLatin1Char(';');
        if (token.kind == CodeTokenKind::Comment)
            style += QStringLiteral("font-style:italic;");
        if (style.isEmpty()) {
            out += text;
            continue;
        }
        out += QStringLiteral("<span style=\"") + style + QStringLiteral("\">") + text + QStringLiteral("</span>");
    }
    out += QStringLiteral("</div>");
    return out;
}
