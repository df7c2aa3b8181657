/*
 * Loads the prompt catalogue and the favourites independently, and combines them with the chosen
 * category into the cards the sheet shows. A change to one of these three inputs ends in
 * rebuild(), which works out categories and cards from scratch, so it does not matter which load
 * finishes first. A chosen card travels the other way: choose() fills its template with the stored
 * placeholder values and passes the text on. The chat state is held weakly and tested before each
 * use.
 */
#include "predefined_prompts_modal_state.h"

#include "base/async.h"
#include "prompts/prompt_catalogue.h"
#include "prompts/prompt_fields.h"
#include "prompts/prompt_list_model.h"
#include "screens/screen_token.h"
#include "settings/known_secrets.h"

#include <QPointer>

#include <algorithm>
#include <set>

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

void PredefinedPromptsModalState::load()
{
    // The values are a snapshot: later edits in the chat state's fields reach choose() only after
    // another load() or a setConfigValues().
    if (m_chatState)
        m_configValues = m_chatState->promptFields()->placeholderValues();
    Async::start(loadFavorites());
    Async::start(fetchPromptsJson());
}

QCoro::Task<> PredefinedPromptsModalState::loadFavorites()
{
    m_favorites = PromptCatalogue::loadFavorites();
    rebuild();
    co_return;
}

QCoro::Task<> PredefinedPromptsModalState::fetchPromptsJson()
{
    // The sheet may be destroyed during the fetch, so this is tested after the wait, on success
    // and on failure, before a member is touched.
    QPointer<PredefinedPromptsModalState> self(this);
    setIsLoadingPrompts(true);
    QString failure;
    try {
        PromptEntries entries = co_await PromptCatalogue::fetch();
        if (!self)
            co_return;
        m_prompts = std::move(entries);
        // Set directly, not through the setter, so that the signal goes out only after rebuild()
        // has filled the model.
        m_isLoadingPrompts = false;
        rebuild();
        Q_EMIT isLoadingPromptsChanged();
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    setIsLoadingPrompts(false);
    if (m_chatState && ScreenToken::isCurrent(m_chatState->screenToken()))
        m_chatState->showNotice(tr("Failed to load prompts: ") + KeyMask::maskKnown(failure));
}

QCoro::Task<> PredefinedPromptsModalState::toggleFavorite(QString title)
{
    // Favourites are known by title alone, so entries with the same title share one star.
    if (m_favorites.contains(title))
        m_favorites.removeAll(title);
    else
        m_favorites.append(title);
    rebuild();
    PromptCatalogue::storeFavorites(m_favorites);
    co_return;
}

void PredefinedPromptsModalState::startToggleFavorite(const QString &title)
{
    Async::start(toggleFavorite(title));
}

QString PredefinedPromptsModalState::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const QString text = PromptCatalogue::replacePlaceholders(m_model->entry(row).prompt, m_configValues);
    Q_EMIT promptSelected(text);
    if (m_chatState)
        m_chatState->applyPredefinedPrompt(text);
    return text;
}

void PredefinedPromptsModalState::rebuild()
{
    std::set<QString> distinct; // ordered by UTF-16 code units: capitals before small letters
    for (const PromptEntry &e : std::as_const(m_prompts))
        distinct.insert(e.category);
    m_categories = QStringList(distinct.begin(), distinct.end());

    PromptEntries listed;
    for (const PromptEntry &e : std::as_const(m_prompts)) {
        if (e.category == m_selectedCategory)
            listed.append(e);
    }
    // Stable: within the favourites and within the others, catalogue order stays.
    std::stable_sort(listed.begin(), listed.end(), [this](const PromptEntry &a, const PromptEntry &b) {
        // True only for a favourite against a non-favourite: A, B, C, D with D and then B marked
        // become B, D, A, C.
        return m_favorites.contains(a.title) && !m_favorites.contains(b.title);
    });
    // Made after the sort, so that flag and card at the same position belong together.
    QList<bool> favorite;
    for (const PromptEntry &e : std::as_const(listed))
        favorite.append(m_favorites.contains(e.title));
    m_model->reset(std::move(listed), std::move(favorite));
    Q_EMIT listChanged();
}
