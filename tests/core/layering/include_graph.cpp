/*
 * Walks a source tree, takes the include directives out of its .h and .cpp files and turns those
 * that break a layer table into lines of text. checkLayers() drives the work: it sorts the files,
 * has parseIncludes() strip comments and match directives, then maps quoted headers to top-level
 * folders. Upward includes, unknown folders and QML headers are reported on the spot. Includes
 * between folders of one layer are only collected, and cycles() judges them after the last file,
 * because a cycle shows only in the whole graph.
 */
#include "include_graph.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace Layering {

// Only the order of the numbers matters, not their distance. A new folder needs an entry here, or
// checkLayers() reports its files and the quoted includes that lead to it.
LayerTable coreLayers()
{
    return {
        {QStringLiteral("base"), 0},
        {QStringLiteral("model"), 1},
        {QStringLiteral("settings"), 1},
        {QStringLiteral("platform"), 1},
        {QStringLiteral("net"), 2},
        {QStringLiteral("storage"), 2},
        {QStringLiteral("auth"), 3},
        {QStringLiteral("markdown"), 3},
        {QStringLiteral("prompts"), 3},
        {QStringLiteral("engine"), 3},
        {QStringLiteral("conversation"), 4},
        {QStringLiteral("search"), 4},
        {QStringLiteral("exchange"), 4},
        {QStringLiteral("screens"), 5},
        {QStringLiteral("app"), 6},
    };
}

namespace {

// Blanks out comments but keeps string and character literals, so a "/*" inside a string
// (e.g. "image/*") does not swallow the rest of the file. Raw strings are not understood.
QString stripComments(QStringView line, bool &inBlock)
{
    // inBlock carries an open block comment from one line to the next, so a file's lines must be
    // passed in order with one flag that starts false.
    QString code;
    code.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        // At the end of the line this is a null character, which matches neither comment mark.
        const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
        if (inBlock) {
            if (c == u'*' && next == u'/') {
                inBlock = false;
                // A whole comment becomes one blank, as in C++, so the text on its two sides does
                // not run together.
                code += u' ';
                i += 2;
            } else {
                ++i;
            }
        } else if (c == u'/' && next == u'/') {
            break;
        } else if (c == u'/' && next == u'*') {
            inBlock = true;
            i += 2;
        } else if (c == u'"' || (c == u'\'' && !(i > 0 && line[i - 1].isLetterOrNumber()))) {
            // A quote after a digit or letter is a digit separator (1'000) or prefix, not a literal.
            const qsizetype start = i++;
            // A backslash takes the next character with it, so \" does not end the literal.
            while (i < line.size() && line[i] != c)
                i += line[i] == u'\\' ? 2 : 1;
            // Takes in the closing quote. The cap matters for an unclosed literal or a backslash
            // at the line's end: with size 5 and a backslash at 4, i jumps to 6 and is brought
            // back to 5.
            i = qMin(i + 1, line.size());
            code += line.mid(start, i - start);
        } else {
            code += c;
            ++i;
        }
    }
    return code;
}

QString firstComponent(const QString &path)
{
    // net/detail/pool.h gives net. A path without a slash comes back whole, so missing.h later
    // fails the table lookup as an unknown folder.
    return path.section(u'/', 0, 0);
}

// The core folder a quoted include lands in. Like the compiler, look beside the including
// file first, then below the root.
QString targetFolder(const QDir &root, const QString &fromFile, const QString &header)
{
    const QString beside = QDir::cleanPath(QFileInfo(fromFile).path() + u'/' + header);
    // A path that still starts with .. has left the root, and one without a slash names no folder;
    // neither can be placed in a layer.
    if (!beside.startsWith(QLatin1String("..")) && beside.contains(u'/')
        && QFileInfo::exists(root.filePath(beside)))
        return firstComponent(beside);
    // No existence check here: a header that is absent from the tree is still judged by the first
    // part of its name.
    return firstComponent(QDir::cleanPath(header));
}

QSet<QString> reachableFrom(const QString &start, const QMap<QString, QMap<QString, QString>> &edges)
{
    // start is not entered up front, so it appears in the result only if some path leads back to
    // it. cycles() relies on this to recognise a folder on a cycle.
    QSet<QString> seen;
    QStringList todo{start};
    while (!todo.isEmpty()) {
        // A folder without recorded includes yields an empty map, which ends that branch.
        const QStringList next = edges.value(todo.takeLast()).keys();
        for (const QString &folder : next) {
            if (!seen.contains(folder)) {
                seen.insert(folder);
                todo << folder;
            }
        }
    }
    return seen;
}

// One line per group of same-layer folders that reach each other, citing every include between
// them. edges: from folder -> to folder -> where the first such include is.
QStringList cycles(const QMap<QString, QMap<QString, QString>> &edges, const LayerTable &layers)
{
    // Only folders with an outgoing edge get an entry; one without cannot lie on a cycle.
    QMap<QString, QSet<QString>> reach;
    for (auto it = edges.cbegin(); it != edges.cend(); ++it)
        reach.insert(it.key(), reachableFrom(it.key(), edges));

    QStringList found;
    QSet<QString> reported;
    for (auto it = reach.cbegin(); it != reach.cend(); ++it) {
        const QString &folder = it.key();
        if (reported.contains(folder) || !it.value().contains(folder))
            continue;
        QStringList members{folder};
        // Two folders belong together only if each reaches the other. With auth and markdown
        // including each other and auth also including prompts, prompts is reached but does not
        // lead back, so it stays out.
        for (const QString &other : it.value())
            if (other != folder && reach.value(other).contains(folder))
                members << other;
        // A QSet has no fixed order; sorting keeps the message the same from run to run.
        members.sort();
        QStringList evidence;
        for (const QString &from : std::as_const(members)) {
            // Marking all members keeps the outer loop from reporting the same group again under
            // another name.
            reported.insert(from);
            const QMap<QString, QString> out = edges.value(from);
            for (auto e = out.cbegin(); e != out.cend(); ++e)
                if (members.contains(e.key()))
                    evidence << e.value();
        }
        // Edges join folders of equal layer, so any member's layer is that of the group. The two
        // texts go in through one arg() call, so a percent sign in one is not taken for a
        // placeholder.
        found << QStringLiteral("cycle in layer %1 between %2: %3")
                     .arg(layers.value(folder))
                     .arg(members.join(QLatin1String(", ")), evidence.join(QLatin1String("; ")));
    }
    return found;
}

} // namespace

QList<Include> parseIncludes(QStringView source)
{
    // Compiled once and reused. The name must be followed by a quote or < with at most blanks
    // between, which rules out #include_next.
    static const QRegularExpression directive(
        QStringLiteral(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re"));
    QList<Include> includes;
    bool inBlock = false;
    int lineNumber = 0;
    for (QStringView line : source.split(u'\n')) {
        ++lineNumber;
        // Runs for lines without a directive too, since any of them may open or close a block
        // comment.
        const QString code = stripComments(line, inBlock);
        const QRegularExpressionMatch m = directive.match(code);
        if (!m.hasMatch())
            continue;
        // The second group needs at least one character, so it is non-empty exactly when the <...>
        // form matched.
        const bool angled = m.capturedLength(2) > 0;
        includes << Include{lineNumber, m.captured(angled ? 2 : 1), angled};
    }
    return includes;
}

bool isQmlHeader(const QString &header)
{
    if (header.startsWith(QLatin1String("QtQml")) || header.startsWith(QLatin1String("QtQuick")))
        return true;
    // Lower-case forms (qqmlengine.h) count too, but QJsonObject / qjsonvalue.h are Core.
    const QString name = header.section(u'/', -1).toLower();
    // qjsengine.h passes the qjs test and counts, while qjsondocument.h also starts with qjson and
    // is let off.
    return name.startsWith(QLatin1String("qqml")) || name.startsWith(QLatin1String("qquick"))
        || (name.startsWith(QLatin1String("qjs")) && !name.startsWith(QLatin1String("qjson")));
}

QStringList checkLayers(const QString &rootDir, const LayerTable &layers, const QString &shownRoot)
{
    const QDir root(rootDir);
    // A wrong path must not pass as "no violations".
    if (!root.exists())
        return {QStringLiteral("%1: no such directory").arg(rootDir)};

    QStringList files;
    QDirIterator it(rootDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    // The directory iterator promises no order. Sorting fixes the order of the report and which
    // include counts as the first between two folders.
    files.sort();

    QStringList violations;
    QMap<QString, QMap<QString, QString>> sameLayer;
    for (const QString &file : std::as_const(files)) {
        const QString shown = shownRoot + u'/' + file;
        const QString folder = file.contains(u'/') ? firstComponent(file) : QString();
        const bool layered = layers.contains(folder);
        if (folder.isEmpty())
            violations << QStringLiteral("%1: lies directly in %2, folder not in the layer table")
                              .arg(shown, shownRoot);
        else if (!layered)
            violations << QStringLiteral("%1: folder %2 not in the layer table").arg(shown, folder);

        // Files outside the table are still read, because the ban on QML headers holds for them as
        // well.
        QFile source(root.filePath(file));
        if (!source.open(QIODevice::ReadOnly)) {
            violations << QStringLiteral("%1: cannot be read").arg(shown);
            continue;
        }
        const QList<Include> includes = parseIncludes(QString::fromUtf8(source.readAll()));
        for (const Include &inc : includes) {
            const QString where = QStringLiteral("%1:%2").arg(shown).arg(inc.line);
            // Tested before angled includes are skipped, since QML headers mostly come in that
            // form.
            if (isQmlHeader(inc.header)) {
                const QString written = inc.angled ? u'<' + inc.header + u'>'
                                                   : u'"' + inc.header + u'"';
                violations << QStringLiteral("%1: %2 includes QML/Quick header %3")
                                  .arg(where, folder.isEmpty() ? shownRoot : folder, written);
                // Without this a quoted QML header would be reported a second time as an unknown
                // folder.
                continue;
            }
            // Files outside the table have no layer to check against; they are reported above.
            if (inc.angled || !layered)
                continue;
            const int from = layers.value(folder);
            const QString target = targetFolder(root, file, inc.header);
            if (!layers.contains(target)) {
                violations << QStringLiteral("%1: %2 (layer %3) includes %4 (unknown folder)")
                                  .arg(where, folder).arg(from).arg(inc.header);
                continue;
            }
            const int to = layers.value(target);
            if (to > from) {
                violations << QStringLiteral("%1: %2 (layer %3) includes %4 (%5 layer %6)")
                                  .arg(where, folder)
                                  .arg(from)
                                  .arg(inc.header, target)
                                  .arg(to);
            } else if (to == from && target != folder && !sameLayer[folder].contains(target)) {
                // Only the first include per pair of folders is kept, so a cycle message cites one
                // place for each direction.
                sameLayer[folder].insert(
                    target, QStringLiteral("%1 includes %2").arg(where, inc.header));
            }
        }
    }
    return violations + cycles(sameLayer, layers);
}

} // namespace Layering
