// Layering of src/core: the include checker on small trees, then on the real core.
#include "include_graph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Tree = QMap<QString, QString>; // path below the root -> file contents

namespace {

// Small on purpose: one folder at the bottom, two per middle layer, one on top.
const Layering::LayerTable kLayers{
    {QStringLiteral("base"), 0},
    {QStringLiteral("net"), 1},     {QStringLiteral("storage"), 1},
    {QStringLiteral("auth"), 2},    {QStringLiteral("markdown"), 2},
    {QStringLiteral("prompts"), 2}, {QStringLiteral("app"), 3},
};

// Returns a bool instead of using QVERIFY, which can only return from a void function; check()
// verifies the result.
bool writeTree(const QString &root, const Tree &tree)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = root + u'/' + it.key();
        // Creates missing parents and also succeeds when the folder is already there, so several
        // files may share one.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value().toUtf8()) < 0)
            return false;
    }
    return true;
}

// Turns an include into one comparable line holding number, delimiters and header, such as 2
// <QString>, so a wrong line or a wrong kind of include shows up in a text comparison.
QStringList shown(const QList<Layering::Include> &includes)
{
    QStringList lines;
    for (const Layering::Include &inc : includes)
        lines << QStringLiteral("%1 %2%3%4")
                     .arg(QString::number(inc.line), inc.angled ? u"<"_s : u"\""_s, inc.header,
                          inc.angled ? u">"_s : u"\""_s);
    return lines;
}

} // namespace

// Three groups of tests: the line parser alone, the whole check on trees written to a temporary
// folder, and the check of the real sources, which depends on the first two being right.
class TestLayering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseIncludes_data();
    void parseIncludes();
    void check_data();
    void check();
    void missingRootIsReported();
    void coreFollowsTheLayers();
};

void TestLayering::parseIncludes_data()
{
    // The expected lines have the form that shown() builds: line number, blank, header in its
    // delimiters.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("quoted and angled")
        << u"#include \"a/b.h\"\n#include <QString>\n"_s
        << QStringList{u"1 \"a/b.h\""_s, u"2 <QString>"_s};
    // Blanks may stand before and after the # and before the header, or be left out before the
    // delimiter.
    QTest::addRow("spaces and tabs in the directive")
        << u"  #  include   \"a.h\"\n#\tinclude<b.h>\n# include\"c.h\"\n"_s
        << QStringList{u"1 \"a.h\""_s, u"2 <b.h>"_s, u"3 \"c.h\""_s};
    // The result is numbered 4, so skipped lines still count. The header named in the trailing
    // comment must not be picked up.
    QTest::addRow("line comments")
        << u"// #include \"a.h\"\n//#include <b.h>\nint x; // #include \"c.h\"\n"
           "#include \"d.h\" // was \"e.h\"\n"_s
        << QStringList{u"4 \"d.h\""_s};
    // The open comment has to survive the line break, which tests the flag handed from line to
    // line.
    QTest::addRow("block comment over lines")
        << u"/*\n#include \"a.h\"\n*/\n#include \"b.h\"\n"_s << QStringList{u"4 \"b.h\""_s};
    // The comment shrinks to a blank, and the directive may start after blanks.
    QTest::addRow("include after a closed block comment")
        << u"/* note */ #include \"a.h\"\n"_s << QStringList{u"1 \"a.h\""_s};
    // Real core code has "data:image/*;base64," in a string.
    QTest::addRow("comment opener inside a string")
        << u"auto mime = \"image/*\";\n#include \"a.h\"\n"_s << QStringList{u"2 \"a.h\""_s};
    QTest::addRow("escaped quote inside a string")
        << u"auto s = \"\\\" /* \";\n#include \"a.h\"\n"_s << QStringList{u"2 \"a.h\""_s};
    QTest::addRow("quote as a character")
        << u"char q = '\"'; /*\n#include \"a.h\"\n*/\n#include \"b.h\"\n"_s
        << QStringList{u"4 \"b.h\""_s};
    // Taken as the start of a literal, the mark in 1'000 would hide the comment opener, and the
    // include inside the comment would be listed.
    QTest::addRow("digit separator is not a character")
        << u"int n = 1'000; /*\n#include \"a.h\"\n*/\n"_s << QStringList{};
    // Splitting at \n leaves the \r on the line; the pattern does not reach to the line's end, so
    // it does no harm.
    QTest::addRow("CRLF line endings")
        << u"#include \"a.h\"\r\n#include <b.h>\r\n"_s
        << QStringList{u"1 \"a.h\""_s, u"2 <b.h>"_s};
    // A quoted header name after another directive is no include, and include_next does not match
    // either.
    QTest::addRow("other directives")
        << u"#define HEADER \"a.h\"\n#include_next <b.h>\n#pragma once\n"_s << QStringList{};
}

void TestLayering::parseIncludes()
{
    QFETCH(QString, source);
    QFETCH(QStringList, expected);
    QCOMPARE(shown(Layering::parseIncludes(source)).join(u'\n'), expected.join(u'\n'));
}

void TestLayering::check_data()
{
    // The trees hold only the files a case needs. Most included headers are absent, which works
    // because a header not found beside the file is judged by its first folder.
    QTest::addColumn<Tree>("files");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("lower layer include is fine")
        << Tree{{u"base/clock.h"_s, u"#pragma once\n"_s},
                {u"net/http.cpp"_s, u"#include \"base/clock.h\"\n#include <QString>\n"_s},
                {u"app/setup.cpp"_s, u"#include \"net/http.h\"\n#include \"base/clock.h\"\n"_s}}
        << QStringList{};
    // Here net/http.h has to exist: the short form http.h is resolved beside the including file,
    // and without that file it would count as an unknown folder.
    QTest::addRow("same folder include is fine")
        << Tree{{u"net/http.h"_s, u"#pragma once\n"_s},
                {u"net/http.cpp"_s, u"#include \"http.h\"\n#include \"net/http.h\"\n"_s}}
        << QStringList{};
    QTest::addRow("subfolder of the same folder is fine")
        << Tree{{u"net/http.h"_s, u"#pragma once\n"_s},
                {u"net/detail/pool.h"_s, u"#include \"../http.h\"\n"_s},
                {u"net/client.cpp"_s, u"#include \"detail/pool.h\"\n"_s}}
        << QStringList{};
    QTest::addRow("include reaching up a layer")
        << Tree{{u"net/http.cpp"_s, u"#include \"base/clock.h\"\n#include \"auth/token.h\"\n"_s}}
        << QStringList{u"src/core/net/http.cpp:2: net (layer 1) includes auth/token.h (auth layer 2)"_s};
    // app/setup.h must be in the tree, as the relative path is resolved only to an existing file.
    // Otherwise the first part would be .. and the report would say unknown folder.
    QTest::addRow("reaching up through a relative path")
        << Tree{{u"app/setup.h"_s, u"#pragma once\n"_s},
                {u"net/http.cpp"_s, u"#include \"../app/setup.h\"\n"_s}}
        << QStringList{u"src/core/net/http.cpp:1: net (layer 1) includes ../app/setup.h (app layer 3)"_s};
    // app is the top layer, so no layer rule can fire and the seven lines come from the header
    // test alone. The quoted one must not be reported as an unknown folder as well.
    QTest::addRow("QML header in core")
        << Tree{{u"app/view.cpp"_s,
                 u"#include <QQmlEngine>\n#include <QtQuick/QQuickItem>\n#include <QJSEngine>\n"
                 "#include <QtQml/qqml.h>\n#include <qquickwindow.h>\n"
                 "#include <QtQuickControls2/QQuickStyle>\n#include \"QQmlApplicationEngine\"\n"_s}}
        << QStringList{u"src/core/app/view.cpp:1: app includes QML/Quick header <QQmlEngine>"_s,
                       u"src/core/app/view.cpp:2: app includes QML/Quick header <QtQuick/QQuickItem>"_s,
                       u"src/core/app/view.cpp:3: app includes QML/Quick header <QJSEngine>"_s,
                       u"src/core/app/view.cpp:4: app includes QML/Quick header <QtQml/qqml.h>"_s,
                       u"src/core/app/view.cpp:5: app includes QML/Quick header <qquickwindow.h>"_s,
                       u"src/core/app/view.cpp:6: app includes QML/Quick header <QtQuickControls2/QQuickStyle>"_s,
                       u"src/core/app/view.cpp:7: app includes QML/Quick header \"QQmlApplicationEngine\""_s};
    // qjsondocument.h and QJsonObject share the first letters of QJSEngine, so this guards the
    // qjson exception.
    QTest::addRow("JSON headers are not QML")
        << Tree{{u"net/json.cpp"_s,
                 u"#include <QJsonObject>\n#include <QtCore/qjsondocument.h>\n#include <QJsonValue>\n"_s}}
        << QStringList{};
    // Each direction is cited once, by its first include.
    QTest::addRow("two same-layer folders include each other")
        << Tree{{u"net/http.cpp"_s, u"#include \"storage/cache.h\"\n#include \"storage/disk.h\"\n"_s},
                {u"storage/cache.cpp"_s, u"#include <QFile>\n#include \"net/http.h\"\n"_s}}
        << QStringList{u"cycle in layer 1 between net, storage: "
                       "src/core/net/http.cpp:1 includes storage/cache.h; "
                       "src/core/storage/cache.cpp:2 includes net/http.h"_s};
    // The include of base goes down a layer and is not recorded as an edge; storage to net alone
    // leads nowhere back.
    QTest::addRow("same-layer one direction is fine")
        << Tree{{u"net/http.cpp"_s, u"#include \"base/clock.h\"\n"_s},
                {u"storage/cache.cpp"_s, u"#include \"net/http.h\"\n"_s}}
        << QStringList{};
    QTest::addRow("three same-layer folders in a cycle")
        << Tree{{u"auth/a.cpp"_s, u"#include \"markdown/m.h\"\n"_s},
                {u"markdown/m.cpp"_s, u"#include \"prompts/p.h\"\n"_s},
                {u"prompts/p.cpp"_s, u"#include \"net/http.h\"\n#include \"auth/a.h\"\n"_s}}
        << QStringList{u"cycle in layer 2 between auth, markdown, prompts: "
                       "src/core/auth/a.cpp:1 includes markdown/m.h; "
                       "src/core/markdown/m.cpp:1 includes prompts/p.h; "
                       "src/core/prompts/p.cpp:2 includes auth/a.h"_s};
    QTest::addRow("one-way include out of a cycle is not part of it")
        << Tree{{u"auth/a.cpp"_s, u"#include \"markdown/m.h\"\n#include \"prompts/p.h\"\n"_s},
                {u"markdown/m.cpp"_s, u"#include \"auth/a.h\"\n"_s}}
        << QStringList{u"cycle in layer 2 between auth, markdown: "
                       "src/core/auth/a.cpp:1 includes markdown/m.h; "
                       "src/core/markdown/m.cpp:1 includes auth/a.h"_s};
    // A header without a folder is treated as a folder of its own name, so missing.h gets the same
    // message as widgets/button.h.
    QTest::addRow("unknown folder")
        << Tree{{u"app/setup.cpp"_s, u"#include \"widgets/button.h\"\n#include \"missing.h\"\n"_s}}
        << QStringList{u"src/core/app/setup.cpp:1: app (layer 3) includes widgets/button.h (unknown folder)"_s,
                       u"src/core/app/setup.cpp:2: app (layer 3) includes missing.h (unknown folder)"_s};
    // Covers the four places a comment can hide a header: both line forms, a block on one line, a
    // block over several lines, and text after a real include.
    QTest::addRow("commented-out include ignored")
        << Tree{{u"net/http.cpp"_s,
                 u"// #include \"app/setup.h\"\n//#include <QQmlEngine>\n"
                 "/* #include \"app/setup.h\" */\n/*\n#include \"auth/token.h\"\n*/\n"
                 "#include \"base/clock.h\" // not \"app/setup.h\"\n"_s}}
        << QStringList{};
    // The QML rule still applies to such a file, while its include of app is not judged, since the
    // file has no layer to compare with.
    QTest::addRow("file outside any folder")
        << Tree{{u"loose.h"_s, u"#include <QQuickView>\n#include \"app/setup.h\"\n"_s}}
        << QStringList{u"src/core/loose.h: lies directly in src/core, folder not in the layer table"_s,
                       u"src/core/loose.h:1: src/core includes QML/Quick header <QQuickView>"_s};
    // A folder missing from the table is flagged itself and cannot be used to reach around it.
    QTest::addRow("folder not in the layer table")
        << Tree{{u"chat/list.h"_s, u"#include \"app/setup.h\"\n"_s},
                {u"net/http.cpp"_s, u"#include \"chat/list.h\"\n"_s}}
        << QStringList{u"src/core/chat/list.h: folder chat not in the layer table"_s,
                       u"src/core/net/http.cpp:1: net (layer 1) includes chat/list.h (unknown folder)"_s};
    // CMakeLists.txt lies directly in the root and would be reported as a loose file if it were
    // read.
    QTest::addRow("only .h and .cpp are read")
        << Tree{{u"CMakeLists.txt"_s, u"#include \"app/setup.h\"\n"_s},
                {u"net/notes.md"_s, u"#include <QQmlEngine>\n"_s},
                {u"net/View.qml"_s, u"import QtQuick\n"_s}}
        << QStringList{};
}

void TestLayering::check()
{
    QFETCH(Tree, files);
    QFETCH(QStringList, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The default shown root is used in the comparison, so the expected lines start with src/core
    // and do not depend on the temporary path.
    QVERIFY(writeTree(root.path(), files));
    // Joined so a failure prints both lists whole.
    QCOMPARE(Layering::checkLayers(root.path(), kLayers).join(u'\n'), expected.join(u'\n'));
}

void TestLayering::missingRootIsReported()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // A name inside a fresh temporary folder is sure not to exist. The message shows this real
    // path, not src/core, since nothing below it was looked at.
    const QString missing = parent.filePath(QStringLiteral("core"));
    QCOMPARE(Layering::checkLayers(missing, kLayers), QStringList{missing + u": no such directory"_s});
}

void TestLayering::coreFollowsTheLayers()
{
    // QUILLMATE_CORE_DIR must name the real core folder. A wrong path fails the test too, because
    // checkLayers() then returns a line of its own instead of an empty list.
    const QStringList violations = Layering::checkLayers(QString::fromUtf8(QUILLMATE_CORE_DIR),
                                                         Layering::coreLayers());
    // QtTest cuts a failure message at about a thousand characters; log each line so none is lost.
    for (const QString &violation : violations)
        qWarning().noquote() << violation;
    QVERIFY2(violations.isEmpty(),
             qPrintable(QStringLiteral("%1 layering violation(s) in src/core:\n").arg(violations.size())
                        + violations.join(u'\n')));
}

// The checker works on files and text only, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
