/*
 * Supplies the prompt picker with a downloaded catalogue, filtered by category and with favourites
 * first. initState() copies the chat's field values, loads the stored favourites and starts the
 * download; a change of prompts, category or favourites goes through rebuild(), which refills the
 * model. choose() fills a prompt's placeholders from the copied values and hands the text to the
 * chat. setChatState() has to come before initState(), or there are no values to copy.
 */
#include "predefined_prompts_modal_state.h"

#include "app/navigator.h"
#include "chat/chat_screen_state.h"
#include "net/http.h"
#include "net/key_mask.h"
#include "prompts/prompt_list_model.h"
#include "settings/settings.h"
#include "storage/preference_store.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {
const QString kLoadFailed = QStringLiteral("Failed to load prompts");

// Placeholders in replacement order: a longer name before any name it starts with.
const QList<QPair<QString, QString>> &placeholders()
{
    // The keys on the right must match those of configValuesOf(), since a key without a value is
    // replaced by nothing. Order matters for $language2: were $language replaced first by English,
    // the text would read English2.
    static const QList<QPair<QString, QString>> list = {
        { QStringLiteral("$topic"), QStringLiteral("topic") },
        { QStringLiteral("$keyword"), QStringLiteral("keyword") },
        { QStringLiteral("$industry"), QStringLiteral("industry") },
        { QStringLiteral("$highlights"), QStringLiteral("highlights") },
        { QStringLiteral("$target"), QStringLiteral("target") },
        { QStringLiteral("$language2"), QStringLiteral("language2") },
        { QStringLiteral("$language"), QStringLiteral("language") },
        { QStringLiteral("$tone"), QStringLiteral("tone") },
        { QStringLiteral("$text"), QStringLiteral("text") },
    };
    return list;
}
} // namespace

PredefinedPromptsModalState::PredefinedPromptsModalState(QObject *parent)
    : QObject(parent), m_model(new PromptListModel(this))
{
}

void PredefinedPromptsModalState::setChatState(ChatScreenState *state)
{
    if (m_chatState == state)
        return;
    m_chatState = state;
    Q_EMIT chatStateChanged();
}

void PredefinedPromptsModalState::setSelectedCategory(const QString &category)
{
    // Rebuilds even when the category is unchanged. A category that no prompt carries gives an
    // empty list, not an error.
    m_selectedCategory = category;
    rebuild();
}

void PredefinedPromptsModalState::setIsLoadingPrompts(bool loading)
{
    if (m_isLoadingPrompts == loading)
        return;
    m_isLoadingPrompts = loading;
    Q_EMIT isLoadingPromptsChanged();
}

void PredefinedPromptsModalState::initState()
{
    // A one-time copy: text typed into the chat's fields after this point does not reach the
    // placeholders until initState() runs again.
    if (m_chatState)
        m_configValues = configValuesOf(*m_chatState);
    // This coroutine has nothing to wait for and runs to its end here, so the favourites are in
    // place before the download starts.
    loadFavorites();
    fetchPromptsJson();
}

QCoro::Task<> PredefinedPromptsModalState::loadFavorites()
{
    const QStringList stored = PreferenceStore::instance()->getStringList(QLatin1String(kFavoritesKey))
                                   .value_or(QStringList {});
    // An ordered set: the first occurrence of a title keeps its place.
    QStringList unique;
    for (const QString &title : stored) {
        if (!unique.contains(title))
            unique.append(title);
    }
    m_favorites = unique;
    // On the first run no prompts have arrived yet and the list is empty; the rebuild after the
    // download applies these favourites.
    rebuild();
    co_return;
}

QCoro::Task<> PredefinedPromptsModalState::fetchPromptsJson()
{
    // The object may be destroyed while the download is pending. The guarded pointer lives in the
    // coroutine frame and is tested after the wait, before any member is touched.
    QPointer<PredefinedPromptsModalState> self(this);
    setIsLoadingPrompts(true);
    QString failure;
    try {
        const QUrl url(Settings::current().serviceAddress(QLatin1String(kCataloguePath)));
        const HttpReply reply = co_await Http::get(url);
        if (!self)
            co_return;
        // Any status but 200 is thrown into the handler below, so it ends in the same notice as a
        // failed connection or malformed JSON.
        if (reply.status != 200)
            throw std::runtime_error(("Exception: " + kLoadFailed).toStdString());
        // JSON is UTF-8 unless the answer names another charset.
        const QByteArray json = reply.contentType.toLower().contains("charset=")
            ? reply.text().toUtf8()
            : reply.body;
        m_prompts = parseCatalogue(json);
        // Set directly and not through the setter, so that slots of listChanged() already see
        // loading as finished; its own signal follows the rebuild.
        m_isLoadingPrompts = false;
        rebuild();
        Q_EMIT isLoadingPromptsChanged();
        co_return;
    } catch (const std::exception &error) {
        // Copied out because the exception object is gone once the handler ends. A destroyed owner
        // is checked for again below, as the wait itself may have thrown.
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Prompts from an earlier successful load stay in place; only the loading flag is reset.
    setIsLoadingPrompts(false);
    // The notice appears only while the chat's screen is still shown, and the error text goes
    // through KeyMask first.
    if (m_chatState && Navigator::instance()->isShown(m_chatState->screenToken()))
        m_chatState->showNotice(QStringLiteral("Failed to load prompts: ") + KeyMask::maskKnown(failure));
}

// The title is taken by value: a coroutine's reference parameter could dangle if a wait were ever
// added.
QCoro::Task<> PredefinedPromptsModalState::toggleFavorite(QString title)
{
    if (m_favorites.contains(title))
        m_favorites.removeAll(title);
    else
        m_favorites.append(title);
    // The list is redrawn from memory first and the whole favourites list stored afterwards.
    // Favourites are matched by title alone, so entries sharing a title in different categories
    // are marked together.
    rebuild();
    PreferenceStore::instance()->setStringList(QLatin1String(kFavoritesKey), m_favorites);
    co_return;
}

// A plain function for callers that cannot await; the returned task is dropped and the toggle has
// finished on return.
void PredefinedPromptsModalState::startToggleFavorite(const QString &title)
{
    toggleFavorite(title);
}

QString PredefinedPromptsModalState::choose(int row)
{
    // The row counts within the list as shown, filtered and with favourites first, not within the
    // catalogue. A row out of range, such as -1 for no selection, gives an empty string and no
    // signal.
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const QString text = replacePlaceholders(m_model->entry(row).prompt, m_configValues);
    Q_EMIT promptSelected(text);
    if (m_chatState)
        m_chatState->applyPredefinedPrompt(text);
    return text;
}

// Derives everything shown from m_prompts, m_selectedCategory and m_favorites, so it must run
// after a change to any of them.
void PredefinedPromptsModalState::rebuild()
{
    std::set<QString> distinct; // ordered by UTF-16 code units: capitals before small letters
    for (const PromptEntry &e : std::as_const(m_prompts))
        distinct.insert(e.category);
    // Taken from all prompts, not just the listed ones, so that the other categories remain
    // available for selection.
    m_categories = QStringList(distinct.begin(), distinct.end());

    PromptEntries listed;
    for (const PromptEntry &e : std::as_const(m_prompts)) {
        if (e.category == m_selectedCategory)
            listed.append(e);
    }
    // Stable: within the favourites and within the others, catalogue order stays.
    std::stable_sort(listed.begin(), listed.end(), [this](const PromptEntry &a, const PromptEntry &b) {
        // True only when a is a favourite and b is not; two of a kind compare as equal. With A, B,
        // C in the catalogue and C a favourite, the order becomes C, A, B.
        return m_favorites.contains(a.title) && !m_favorites.contains(b.title);
    });
    // Built after the sort, so that flag i belongs to row i, and before `listed` is moved into the
    // model.
    QList<bool> favorite;
    for (const PromptEntry &e : std::as_const(listed))
        favorite.append(m_favorites.contains(e.title));
    m_model->reset(std::move(listed), std::move(favorite));
    Q_EMIT listChanged();
}

QVariantMap PredefinedPromptsModalState::configValuesOf(const ChatScreenState &state)
{
    return {
        { QStringLiteral("topic"), state.topicController().trimmed() },
        { QStringLiteral("keyword"), state.keywordController().trimmed() },
        { QStringLiteral("industry"), state.industryController().trimmed() },
        { QStringLiteral("highlights"), state.highlightsController().trimmed() },
        { QStringLiteral("target"), state.targetController().trimmed() },
        { QStringLiteral("language"), state.languageController().trimmed() },
        { QStringLiteral("language2"), state.language2Controller().trimmed() },
        { QStringLiteral("tone"), state.toneController().trimmed() },
        { QStringLiteral("text"), state.textController().trimmed() },
    };
}

QString PredefinedPromptsModalState::replacePlaceholders(const QString &text, const QVariantMap &configValues)
{
    QString out = text;
    // Replaces every occurrence, and only in exact case: $Topic stays as it is.
    for (const auto &[placeholder, key] : placeholders())
        out.replace(placeholder, configValues.value(key).toString(), Qt::CaseSensitive);
    return out;
}

PromptEntries PredefinedPromptsModalState::parseCatalogue(const QByteArray &json)
{
    // Malformed JSON throws an exception derived from std::exception, which fetchPromptsJson()
    // catches and shows.
    const auto doc = nlohmann::json::parse(json.constData(), json.constData() + json.size());
    if (!doc.is_array())
        throw std::runtime_error("The prompt catalogue is not a JSON array");
    PromptEntries out;
    for (const auto &item : doc) {
        // An unusable entry is skipped alone: in an array of one complete prompt and the number 5,
        // the prompt is kept. An empty array is valid and gives no prompts.
        if (!item.is_object())
            continue;
        const auto category = item.find("prompt_category");
        const auto title = item.find("prompt_title");
        const auto prompt = item.find("prompt");
        if (category == item.end() || title == item.end() || prompt == item.end()
            || !category->is_string() || !title->is_string() || !prompt->is_string())
            continue;
        out.append({ QString::fromStdString(category->get<std::string>()),
                     QString::fromStdString(title->get<std::string>()),
                     QString::fromStdString(prompt->get<std::string>()) });
    }
    return out;
}
