#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// The chat header's two selectors: the chat mode and the model every request names.
class ModelSelection : public QObject
{
    Q_OBJECT
    /// The chat mode key ("Default", "aiArticle", "aiQuiz", "aiImage").
    Q_PROPERTY(QString selectedMode READ selectedMode WRITE setSelectedMode NOTIFY selectedModeChanged)
    /// The model identifier sent with every request.
    Q_PROPERTY(QString selectedModel READ selectedModel WRITE setSelectedModel NOTIFY selectedModelChanged)
    /// Display name of the selected model (the identifier itself when it is not in the catalogue).
    Q_PROPERTY(QString selectedModelName READ selectedModelName NOTIFY selectedModelChanged)
    /// [{key, name}] of the chat modes, in selector order.
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    /// [{id, name}] of the model catalogue, in selector order.
    Q_PROPERTY(QVariantList models READ models CONSTANT)

public:
    /// The preference that keeps the chosen model across runs.
    static constexpr const char *kStoredModelKey = "selected_model";

    explicit ModelSelection(QObject *parent = nullptr);

    QString selectedMode() const { return m_selectedMode; }
    void setSelectedMode(const QString &key);
    QString selectedModel() const { return m_selectedModel; }
    void setSelectedModel(const QString &id);
    /// Selects `id` without remembering it as the choice for the next start (a command-line
    /// question's --model).
    void selectForThisRun(const QString &id);
    QString selectedModelName() const;
    QVariantList modes() const;
    QVariantList models() const;

Q_SIGNALS:
    void selectedModeChanged();
    void selectedModelChanged();

private:
    void takeStoredModel();

    QString m_selectedMode;
    QString m_selectedModel;
    bool m_chosenThisRun = false; // a choice of this run outranks the stored one arriving late
};
