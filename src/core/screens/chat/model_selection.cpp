#include "model_selection.h"

#include "model/chat_catalogues.h"
#include "storage/preference_store.h"

#include <algorithm>

namespace {
bool isKnownModel(const QString &id)
{
    const auto &models = ChatCatalogues::models();
    return std::any_of(models.cbegin(), models.cend(), [&](const auto &m) { return m.first == id; });
}
} // namespace

ModelSelection::ModelSelection(QObject *parent)
    : QObject(parent)
    , m_selectedMode(QString::fromLatin1(ChatCatalogues::kDefaultMode))
    , m_selectedModel(QString::fromLatin1(ChatCatalogues::kDefaultModel))
{
    // At start the file may still be read on its worker: the selector shows the default until
    // it has been, rather than holding up the first frame.
    PreferenceStore *store = PreferenceStore::instance();
    if (store->isLoadingInBackground())
        connect(store, &PreferenceStore::loaded, this, [this] {
            if (!m_chosenThisRun)
                takeStoredModel();
        }, Qt::SingleShotConnection);
    else
        takeStoredModel();
}

void ModelSelection::takeStoredModel()
{
    // The model chosen in an earlier run, unless the catalogue no longer offers it.
    const std::optional<QString> stored = PreferenceStore::instance()->getString(QLatin1String(kStoredModelKey));
    if (stored && isKnownModel(*stored) && *stored != m_selectedModel) {
        m_selectedModel = *stored;
        Q_EMIT selectedModelChanged();
    }
}

void ModelSelection::setSelectedMode(const QString &key)
{
    if (m_selectedMode == key)
        return;
    m_selectedMode = key;
    Q_EMIT selectedModeChanged();
}

void ModelSelection::setSelectedModel(const QString &id)
{
    m_chosenThisRun = true;
    if (m_selectedModel == id)
        return;
    m_selectedModel = id;
    PreferenceStore::instance()->setString(QLatin1String(kStoredModelKey), id);
    Q_EMIT selectedModelChanged();
}

void ModelSelection::selectForThisRun(const QString &id)
{
    m_chosenThisRun = true;
    if (m_selectedModel == id)
        return;
    m_selectedModel = id;
    Q_EMIT selectedModelChanged();
}

QString ModelSelection::selectedModelName() const
{
    return ChatCatalogues::modelDisplayName(m_selectedModel);
}

QVariantList ModelSelection::modes() const
{
    return ChatCatalogues::modesForView();
}

QVariantList ModelSelection::models() const
{
    return ChatCatalogues::modelsForView();
}
