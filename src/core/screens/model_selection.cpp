/*
 * Holds the chosen mode and model, starting from the catalogue defaults. Setters store the key or
 * id as given and signal only a real change, so a view that writes back the value it was just told
 * causes no loop. Display names and lists come from ChatCatalogues on each call.
 */
#include "model_selection.h"

#include "model/chat_catalogues.h"

ModelSelection::ModelSelection(QObject *parent)
    : QObject(parent)
    , m_selectedMode(QString::fromLatin1(ChatCatalogues::kDefaultMode))
    , m_selectedModel(QString::fromLatin1(ChatCatalogues::kDefaultModel))
{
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
