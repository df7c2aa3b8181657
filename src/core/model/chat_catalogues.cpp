/*
 * Keeps two fixed, ordered tables and copies them into lists of maps for QML. The tables are built
 * on first use and then shared by reference. Mode names stay in English there and are translated
 * whenever modesForView() runs, while model names pass through as written.
 */
#include "chat_catalogues.h"

#include <QCoreApplication>
#include <QVariantMap>

const QList<QPair<QString, QString>> &ChatCatalogues::modes()
{
    // QT_TRANSLATE_NOOP only marks a name for the translation tools and leaves the English literal
    // in place, so this table, built once, does not freeze the language in use at the first call.
    static const QList<QPair<QString, QString>> modes = {
        { QStringLiteral("Default"), QStringLiteral(QT_TRANSLATE_NOOP("ChatCatalogues", "Chatbot")) },
        { QStringLiteral("aiArticle"), QStringLiteral(QT_TRANSLATE_NOOP("ChatCatalogues", "AI Article")) },
        { QStringLiteral("aiQuiz"), QStringLiteral(QT_TRANSLATE_NOOP("ChatCatalogues", "AI Quiz")) },
        { QStringLiteral("aiImage"), QStringLiteral(QT_TRANSLATE_NOOP("ChatCatalogues", "AI Image")) },
    };
    return modes;
}

const QList<QPair<QString, QString>> &ChatCatalogues::models()
{
    static const QList<QPair<QString, QString>> models = {
        { QStringLiteral("gemini-1.5-flash"), QStringLiteral("Gemini 1.5") },
        { QStringLiteral("gpt-4o-mini"), QStringLiteral("GPT4o Mini") },
        { QStringLiteral("gpt-4"), QStringLiteral("GPT-4") },
        { QStringLiteral("gpt-4o"), QStringLiteral("GPT-4o") },
        { QStringLiteral("grok-2"), QStringLiteral("Grok-2") },
        { QStringLiteral("gemini-1.5-pro"), QStringLiteral("Gemini 1.5 Pro") },
        { QStringLiteral("deepseek-reasoner"), QStringLiteral("Deepseek R1") },
        { QStringLiteral("deepseek-chat"), QStringLiteral("Deepseek V3") },
        { QStringLiteral("gemini-2.0-flash"), QStringLiteral("Gemini 2") },
        { QStringLiteral("gemini-2.0-pro"), QStringLiteral("Gemini 2 Pro") },
    };
    return models;
}

QString ChatCatalogues::modelDisplayName(const QString &id)
{
    // The comparison is exact and case-sensitive: "gpt-4" gives "GPT-4", while "GPT-4" matches no
    // id and comes back as it is.
    for (const auto &[modelId, name] : models()) {
        if (modelId == id)
            return name;
    }
    return id;
}

QVariantList ChatCatalogues::modesForView()
{
    QVariantList out;
    // The context given to translate() has to equal the one in the QT_TRANSLATE_NOOP marks of
    // modes(), or the lookup finds nothing and the English name is shown.
    for (const auto &[key, name] : modes())
        out.append(QVariantMap { { QStringLiteral("key"), key },
                                 { QStringLiteral("name"),
                                   QCoreApplication::translate("ChatCatalogues", name.toUtf8().constData()) } });
    return out;
}

QVariantList ChatCatalogues::modelsForView()
{
    QVariantList out;
    for (const auto &[id, name] : models())
        out.append(QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("name"), name } });
    return out;
}
