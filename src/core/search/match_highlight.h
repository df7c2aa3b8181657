#pragma once

#include <QString>

// Marks the places a query occurs in a piece of rich text (the markdown renderer's HTML) the
// way find-in-conversation compares texts (TextFolding): the words, not the whole message.
namespace MatchHighlight {
/// `html` with every match of `query` inside a text run wrapped in <span style="`style`">.
/// Tags and entities are never cut; a match across two runs (half bold) is not marked. `html`
/// as it is for a blank query.
QString inRichText(const QString &html, const QString &query, const QString &style);
} // namespace MatchHighlight
