#pragma once

#include <QCoreApplication>
#include <QString>

// The text of a rendered reply as the reader sees it, without its markup: no emphasis marks,
// fences, table pipes, quote marks or link addresses. Copying an answer "as plain text" and what
// a screen reader reads for it both come from here, so the two never disagree.
class MarkdownPlainText
{
    Q_DECLARE_TR_FUNCTIONS(MarkdownPlainText)
public:
    enum class CodeBlocks {
        Verbatim,  ///< a code block is its text alone (copying)
        Announced, ///< a code block is introduced as "code block, LANGUAGE" (a screen reader)
    };

    /// The plain text of a whole message, as MarkdownRenderer::render() draws it: paragraphs and
    /// blocks apart by a blank line, list items one a line after "•" or their number, table
    /// cells apart by a tab and rows one a line, links as their text, pictures left out.
    static QString fromMarkdown(const QString &markdown, CodeBlocks codeBlocks = CodeBlocks::Verbatim);
};
