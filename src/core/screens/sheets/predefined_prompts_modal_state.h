#pragma once

#include "model/prompt_entry.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <qcorotask.h>

#include "screens/chat/chat_screen_state.h"
#include "prompts/prompt_list_model.h"

// The quick-prompts sheet: the catalogue fetched from the service, the favourites kept in the
// preference store, the chosen category, and the filling-in of a chosen template.
class PredefinedPromptsModalState : public QObject
{
    Q_OBJECT
    /// The chat state that receives the chosen prompt and fills the placeholders.
    Q_PROPERTY(ChatScreenState *chatState READ chatState WRITE setChatState NOTIFY chatStateChanged)
    /// True while the catalogue is being fetched (the sheet shows only a spinner).
    Q_PROPERTY(bool isLoadingPrompts READ isLoadingPrompts NOTIFY isLoadingPromptsChanged)
    /// The category whose entries are listed ("Generic" at opening).
    Q_PROPERTY(QString selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY listChanged)
    /// Index of selectedCategory in categories; -1 shows the hint "Select Category".
    Q_PROPERTY(int selectedCategoryIndex READ selectedCategoryIndex NOTIFY listChanged)
    /// The distinct categories of the catalogue, sorted by character code.
    Q_PROPERTY(QStringList categories READ categories NOTIFY listChanged)
    /// The favourite titles, in the order they were marked.
    Q_PROPERTY(QStringList favorites READ favorites NOTIFY listChanged)
    /// The cards of the current category, favourites first.
    Q_PROPERTY(PromptListModel *prompts READ prompts CONSTANT)

public:
    explicit PredefinedPromptsModalState(QObject *parent = nullptr);

    ChatScreenState *chatState() const { return m_chatState; }
    void setChatState(ChatScreenState *state);
    bool isLoadingPrompts() const { return m_isLoadingPrompts; }
    QString selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const QString &category);
    int selectedCategoryIndex() const { return static_cast<int>(m_categories.indexOf(m_selectedCategory)); }
    QStringList categories() const { return m_categories; }
    QStringList favorites() const { return m_favorites; }
    PromptListModel *prompts() const { return m_model; }
    const PromptEntries &catalogue() const { return m_prompts; }
    QVariantMap configValues() const { return m_configValues; }
    void setConfigValues(const QVariantMap &values) { m_configValues = values; }

    /// The sheet opened: takes the placeholder values from the chat state, then starts loading
    /// the favourites and fetching the catalogue, waiting for neither.
    Q_INVOKABLE void load();
    QCoro::Task<> loadFavorites();
    QCoro::Task<> fetchPromptsJson();
    QCoro::Task<> toggleFavorite(QString title);
    /// The star of a card.
    Q_INVOKABLE void startToggleFavorite(const QString &title);
    /// A card was tapped: fills its template, hands it to the chat state and answers it.
    Q_INVOKABLE QString choose(int row);


Q_SIGNALS:
    void chatStateChanged();
    void isLoadingPromptsChanged();
    void listChanged();
    /// A template was chosen and filled in.
    void promptSelected(const QString &text);

private:
    void setIsLoadingPrompts(bool loading);
    void rebuild();

    QPointer<ChatScreenState> m_chatState;
    PromptEntries m_prompts;
    QStringList m_favorites;
    bool m_isLoadingPrompts = true;
    QString m_selectedCategory = QStringLiteral("Generic");
    QStringList m_categories;
    QVariantMap m_configValues;
    PromptListModel *m_model = nullptr;
};
