/*
 * Keeps the three choices of the quiz form and hands them, with the topic read from the chat
 * state, to the quiz generator. The choosers and the defaults come from the same GenerationForms
 * lists, so a default is an offered option.
 */
#include "quiz_form_state.h"

#include "model/generation_forms.h"
#include "screens/chat/chat_screen_state.h"
#include "prompts/prompt_fields.h"
#include "screens/chat/tool_runner.h"

QuizFormState::QuizFormState(QObject *parent) : QObject(parent)
{
    reset();
}

void QuizFormState::setChatState(ChatScreenState *state)
{
    if (m_chatState == state)
        return;
    m_chatState = state;
    Q_EMIT chatStateChanged();
}

void QuizFormState::setAudience(const QString &value)
{
    m_audience = value;
    Q_EMIT changed();
}

void QuizFormState::setTone(const QString &value)
{
    m_tone = value;
    Q_EMIT changed();
}

void QuizFormState::setStructure(const QString &value)
{
    m_structure = value;
    Q_EMIT changed();
}

QVariantList QuizFormState::audiences() const
{
    return GenerationForms::toVariantList(GenerationForms::quizAudiences());
}

QVariantList QuizFormState::tones() const
{
    return GenerationForms::toVariantList(GenerationForms::quizTones());
}

QVariantList QuizFormState::structures() const
{
    return GenerationForms::toVariantList(GenerationForms::quizStructures());
}

void QuizFormState::reset()
{
    // The first option is the default, so reordering a list changes it. Each list needs at least
    // one entry, because first() must not be called on an empty one.
    m_audience = GenerationForms::quizAudiences().first().value;
    m_tone = GenerationForms::quizTones().first().value;
    m_structure = GenerationForms::quizStructures().first().value;
    Q_EMIT changed();
}

bool QuizFormState::generate()
{
    // Also the case once the chat state has been destroyed; there is then nowhere to show a
    // notice.
    if (!m_chatState)
        return false;
    const QString topic = m_chatState->promptFields()->quizTopic();
    if (topic.isEmpty()) {
        m_chatState->showNotice(tr("Quiz topic cannot be empty."));
        return false;
    }
    Q_EMIT generatorStarted(topic, m_audience, m_tone, m_structure);
    m_chatState->tools()->startGenerateQuiz(topic, m_audience, m_tone, m_structure);
    return true;
}
