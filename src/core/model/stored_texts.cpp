/*
 * Recognises stored English texts and gives their translation for display. buildSources() turns
 * each known text into a prefix and, if it has placeholders, a pattern that captures the
 * arguments. shown() tries them in list order, and the first full match supplies the arguments for
 * the translated text.
 */
#include "stored_texts.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>

namespace {
struct Source
{
    QString text;        // the English source
    QString prefix;      // the text before its first placeholder, for a quick test
    QRegularExpression pattern; // the whole source with each %N capturing; invalid: no placeholder
};

QList<Source> buildSources()
{
    const QList<QString> texts = {
        StoredTexts::noApiKey(),       StoredTexts::errorTryLater(),   StoredTexts::noValidResponse(),
        StoredTexts::emptyResponse(),  StoredTexts::unnamedServiceError(), StoredTexts::noQuiz(),
        StoredTexts::imageFailed(),    StoredTexts::noPictures(),      StoredTexts::connectionError(),
        StoredTexts::articleRequest(), StoredTexts::quizProgress(),    StoredTexts::weatherProgress(),
        StoredTexts::newsProgress(),   StoredTexts::modelSwitch(),     StoredTexts::unknownTool(),
    };
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    QList<Source> sources;
    for (const QString &text : texts) {
        Source s;
        s.text = text;
        const qsizetype first = text.indexOf(placeholder);
        // "Connection error: %1" gets the prefix "Connection error: "; a text without placeholders
        // is its own prefix.
        s.prefix = first < 0 ? text : text.left(first);
        if (first >= 0) {
            // Every source numbers its placeholders in the order they appear.
            QString regex = QStringLiteral("\\A");
            qsizetype from = 0;
            for (auto it = placeholder.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                // The fixed parts are escaped so that characters such as "(" or "." match
                // literally. Each capture is lazy and ends at the first place where the rest of
                // the pattern still fits.
                regex += QRegularExpression::escape(text.mid(from, m.capturedStart() - from))
                    + QStringLiteral("(.*?)");
                from = m.capturedEnd();
            }
            regex += QRegularExpression::escape(text.mid(from)) + QStringLiteral("\\z");
            // Lets an argument span several lines, as a reason or an error message may.
            s.pattern = QRegularExpression(regex, QRegularExpression::DotMatchesEverythingOption);
        }
        sources.append(std::move(s));
    }
    return sources;
}
} // namespace

QString StoredTexts::shown(const QString &stored)
{
    // The patterns are compiled once; translate() runs on each match, so a change of language
    // takes effect without rebuilding them.
    static const QList<Source> sources = buildSources();
    for (const Source &s : sources) {
        if (!stored.startsWith(s.prefix))
            continue;
        const QByteArray source = s.text.toUtf8();
        // A default-constructed pattern is empty but counts as valid, so the empty test is what
        // picks out texts without placeholders. Those must match in full, not just by prefix.
        if (!s.pattern.isValid() || s.pattern.pattern().isEmpty()) {
            if (stored == s.text)
                return QCoreApplication::translate(kContext, source.constData());
            continue;
        }
        const QRegularExpressionMatch m = s.pattern.match(stored);
        if (!m.hasMatch())
            continue;
        // All arguments at once: a stored argument holding "%2" stays as it is.
        const QString shown = QCoreApplication::translate(kContext, source.constData());
        // Each capture takes part in a match, even when empty, so the last index equals the number
        // of placeholders. The default branch serves three; a source with four would need its own
        // case.
        switch (m.lastCapturedIndex()) {
        case 1:
            return shown.arg(m.captured(1));
        case 2:
            return shown.arg(m.captured(1), m.captured(2));
        default:
            return shown.arg(m.captured(1), m.captured(2), m.captured(3));
        }
    }
    return stored;
}
