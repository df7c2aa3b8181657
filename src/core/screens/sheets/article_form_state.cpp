/*
 * Holds the values of the article form from its opening until the generator is started. Setting
 * the chat state resets the form, because the starting model is read from that state's selection.
 * The setters share one signal, changed(), and generate() checks the required fields before
 * handing the values to the chat state's tools.
 */
#include "article_form_state.h"

#include "model/generation_forms.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/model_selection.h"
#include "screens/chat/tool_runner.h"

#include <QVariantMap>

#include <algorithm>

ArticleFormState::ArticleFormState(QObject *parent) : QObject(parent)
{
    // No chat state is set yet, so the model stays empty until setChatState() resets again.
    reset();
}

void ArticleFormState::setChatState(ChatScreenState *state)
{
    if (m_chatState == state)
        return;
    // Must be assigned before reset(), which reads the selected model from it. Whatever was typed
    // before is dropped.
    m_chatState = state;
    Q_EMIT chatStateChanged();
    reset();
}

// The setters do not compare with the old value: each call emits changed(), which also makes
// bindings on the model list read it again.
#define QM_FORM_SETTER(Setter, member, Type)                                                       \
    void ArticleFormState::Setter(Type value)                                                      \
    {                                                                                              \
        member = value;                                                                            \
        Q_EMIT changed();                                                                          \
    }
QM_FORM_SETTER(setTopic, m_topic, const QString &)
QM_FORM_SETTER(setKeywords, m_keywords, const QString &)
QM_FORM_SETTER(setTone, m_tone, const QString &)
QM_FORM_SETTER(setAudience, m_audience, const QString &)
QM_FORM_SETTER(setWritingStyle, m_writingStyle, const QString &)
QM_FORM_SETTER(setModel, m_model, const QString &)
QM_FORM_SETTER(setAdvancedShown, m_advancedShown, bool)
#undef QM_FORM_SETTER

QVariantList ArticleFormState::tones() const
{
    return GenerationForms::toVariantList(GenerationForms::articleTones());
}

QVariantList ArticleFormState::writingStyles() const
{
    return GenerationForms::toVariantList(GenerationForms::articleWritingStyles());
}

QVariantList ArticleFormState::models() const
{
    QVariantList out = GenerationForms::toVariantList(GenerationForms::articleModels());
    const auto &known = GenerationForms::articleModels();
    // Compares the model at opening, not the one now chosen, so an unlisted model stays in the
    // list after another is picked and can be chosen again.
    const bool listed = std::any_of(known.begin(), known.end(),
                                    [this](const auto &c) { return c.value == m_openedModel; });
    // A model switched to an identifier the form does not list is shown, and sent, as it is.
    if (!listed && !m_openedModel.isEmpty())
        out.append(QVariantMap { { QStringLiteral("text"), m_openedModel },
                                 { QStringLiteral("value"), m_openedModel } });
    return out;
}

void ArticleFormState::reset()
{
    m_topic.clear();
    m_keywords.clear();
    // The first entry is the default, so the order of the list matters and it must not be empty.
    // The same holds for the writing styles.
    m_tone = GenerationForms::articleTones().first().value;
    m_audience.clear();
    m_writingStyle = GenerationForms::articleWritingStyles().first().value;
    // Empty without a chat state, also once that object is destroyed, as QPointer then reads null;
    // models() adds no entry for it.
    m_openedModel = m_chatState ? m_chatState->selection()->selectedModel() : QString();
    m_model = m_openedModel;
    m_advancedShown = false;
    Q_EMIT changed();
}

bool ArticleFormState::generate()
{
    if (!m_chatState)
        return false;
    if (m_topic.isEmpty() || m_keywords.isEmpty()) {
        m_chatState->showNotice(tr("Topic and Keywords cannot be empty"));
        return false;
    }
    // Directly connected slots run before the generator starts. The members are read again on the
    // next line, so such a slot must not reset or edit the form.
    Q_EMIT generatorStarted(m_topic, m_keywords, m_tone, m_audience, m_writingStyle, m_model);
    m_chatState->tools()->startGenerateArticle(m_topic, m_keywords, m_tone, m_audience, m_writingStyle, m_model);
    return true;
}
