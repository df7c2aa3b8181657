/*
 * Supplies the option lists of the generation forms and reads the number of images from typed
 * text. Each list is built on its first request and then handed out by const reference;
 * toVariantList() copies any of them into the shape QML reads. Labels and values are written out
 * side by side, except where sameText() uses one text for both.
 */
#include "generation_forms.h"

#include <QVariantMap>

#include <algorithm>

namespace GenerationForms {
namespace {
// Makes choices whose label and value are identical. The texts are read as Latin-1, so they should
// stay plain ASCII; a UTF-8 literal with accents would come out garbled.
QList<Choice> sameText(std::initializer_list<const char *> texts)
{
    QList<Choice> out;
    for (const char *text : texts)
        out.append({ QString::fromLatin1(text), QString::fromLatin1(text) });
    return out;
}
} // namespace

const QList<Choice> &imageStyles()
{
    // A function-local static is initialised once, even with several threads, and the reference
    // returned stays valid until the program's statics are destroyed.
    static const QList<Choice> list = {
        { QStringLiteral("Realistic"), QStringLiteral("realistic") },
        { QStringLiteral("Cartoon"), QStringLiteral("cartoon") },
        { QStringLiteral("Abstract"), QStringLiteral("abstract") },
        { QStringLiteral("Vintage"), QStringLiteral("vintage") },
        { QStringLiteral("Fantasy"), QStringLiteral("fantasy") },
    };
    return list;
}

const QList<Choice> &imageResolutions()
{
    static const QList<Choice> list = {
        { QStringLiteral("1:1 (256x256)"), QStringLiteral("256x256") },
        { QStringLiteral("1:1 (512x512)"), QStringLiteral("512x512") },
        { QStringLiteral("1:1 (1024x1024)"), QStringLiteral("1024x1024") },
    };
    return list;
}

const QList<Choice> &quizAudiences()
{
    // The value cannot be derived from the label: "General Audience" stands for "general". A new
    // entry needs both written out.
    static const QList<Choice> list = {
        { QStringLiteral("Students"), QStringLiteral("students") },
        { QStringLiteral("General Audience"), QStringLiteral("general") },
        { QStringLiteral("Experts"), QStringLiteral("experts") },
        { QStringLiteral("Children"), QStringLiteral("children") },
        { QStringLiteral("Teens"), QStringLiteral("teens") },
    };
    return list;
}

const QList<Choice> &quizTones()
{
    static const QList<Choice> list = {
        { QStringLiteral("Educational"), QStringLiteral("educational") },
        { QStringLiteral("Engaging"), QStringLiteral("engaging") },
        { QStringLiteral("Challenging"), QStringLiteral("challenging") },
        { QStringLiteral("Light-hearted"), QStringLiteral("light-hearted") },
    };
    return list;
}

const QList<Choice> &quizStructures()
{
    static const QList<Choice> list = {
        { QStringLiteral("Multiple Choice"), QStringLiteral("multiple-choice") },
        { QStringLiteral("True/False"), QStringLiteral("true-false") },
        { QStringLiteral("Short Answer"), QStringLiteral("short-answer") },
    };
    return list;
}

const QList<Choice> &articleTones()
{
    // Values keep their capital letter here ("Formal"), unlike the lower-case ones in quizTones().
    static const QList<Choice> list = sameText({ "Neutral", "Formal", "Casual", "Persuasive", "Friendly" });
    return list;
}

const QList<Choice> &articleWritingStyles()
{
    static const QList<Choice> list = sameText({ "Informative", "Narrative", "Technical" });
    return list;
}

const QList<Choice> &articleModels()
{
    // Holds the same ids in the same order as ChatCatalogues::models(), but with the label first
    // and the id second. The tables are separate, so a model added to one does not appear in the
    // other.
    static const QList<Choice> list = {
        { QStringLiteral("Gemini 1.5"), QStringLiteral("gemini-1.5-flash") },
        { QStringLiteral("GPT-4o Mini"), QStringLiteral("gpt-4o-mini") },
        { QStringLiteral("GPT-4"), QStringLiteral("gpt-4") },
        { QStringLiteral("GPT-4o"), QStringLiteral("gpt-4o") },
        { QStringLiteral("Grok-2"), QStringLiteral("grok-2") },
        { QStringLiteral("Gemini 1.5 Pro"), QStringLiteral("gemini-1.5-pro") },
        { QStringLiteral("Deepseek R1"), QStringLiteral("deepseek-reasoner") },
        { QStringLiteral("Deepseek V3"), QStringLiteral("deepseek-chat") },
        { QStringLiteral("Gemini 2"), QStringLiteral("gemini-2.0-flash") },
        { QStringLiteral("Gemini 2 Pro"), QStringLiteral("gemini-2.0-pro") },
    };
    return list;
}

QVariantList toVariantList(const QList<Choice> &choices)
{
    // The maps hold copies, so changing the result leaves the shared list alone. The keys "text"
    // and "value" are the names QML has to use.
    QVariantList out;
    for (const Choice &choice : choices)
        out.append(QVariantMap { { QStringLiteral("text"), choice.text },
                                 { QStringLiteral("value"), choice.value } });
    return out;
}

int imageCountFromText(const QString &text)
{
    bool ok = false;
    // toLongLong takes one leading sign and ignores surrounding white space; "12abc" is no number.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    // Reached for empty text, for words and for numbers too large for 64 bits, so a string of
    // thirty nines gives 1, not 3.
    if (!ok)
        return kMinImages;
    // Clamping in 64 bits before narrowing keeps big numbers from wrapping: "5000000000" gives 3,
    // "-4" gives 1 and "2" stays 2. The template argument is spelled out because the limits are
    // int while `n` is not.
    return static_cast<int>(std::clamp<qlonglong>(n, kMinImages, kMaxImages));
}
} // namespace GenerationForms
