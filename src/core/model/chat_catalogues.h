#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

// The fixed choices of the chat header: chat modes and the models the service accepts.
namespace ChatCatalogues {
inline constexpr const char *kDefaultMode = "Default";
inline constexpr const char *kDefaultModel = "gemini-2.0-flash";

/// Mode key -> display name, in selector order.
const QList<QPair<QString, QString>> &modes();
/// Model identifier -> display name, in selector order.
const QList<QPair<QString, QString>> &models();
/// The display name of a model id; the id itself when it is not in the catalogue.
QString modelDisplayName(const QString &id);

/// [{key, name}] of the modes for a QML chooser.
QVariantList modesForView();
/// [{id, name}] of the models for a QML chooser.
QVariantList modelsForView();
} // namespace ChatCatalogues
