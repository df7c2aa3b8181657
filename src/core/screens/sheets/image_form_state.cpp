/*
 * Keeps the style, resolution and image count chosen in a form and starts the image generator with
 * them. The prompt itself is read from the chat state at the moment of generate(). The count is
 * held twice, as typed text and as the number derived from it, and the two change together.
 * generate() leaves the choices in place; going back to the defaults takes a call to reset().
 */
#include "image_form_state.h"

#include "model/generation_forms.h"
#include "screens/chat/chat_screen_state.h"
#include "prompts/prompt_fields.h"
#include "screens/chat/tool_runner.h"

ImageFormState::ImageFormState(QObject *parent) : QObject(parent)
{
    // Style and resolution have no initial value in the class, so reset() supplies the first ones.
    reset();
}

void ImageFormState::setChatState(ChatScreenState *state)
{
    if (m_chatState == state)
        return;
    m_chatState = state;
    Q_EMIT chatStateChanged();
}

void ImageFormState::setStyle(const QString &value)
{
    m_style = value;
    Q_EMIT changed();
}

void ImageFormState::setResolution(const QString &value)
{
    m_resolution = value;
    Q_EMIT changed();
}

void ImageFormState::setCountText(const QString &text)
{
    m_countText = text;
    // The number is derived on each edit while the text stays untouched, so the box is not
    // rewritten under the user's typing.
    m_imageCount = GenerationForms::imageCountFromText(text);
    Q_EMIT changed();
}

QVariantList ImageFormState::styles() const
{
    return GenerationForms::toVariantList(GenerationForms::imageStyles());
}

QVariantList ImageFormState::resolutions() const
{
    return GenerationForms::toVariantList(GenerationForms::imageResolutions());
}

void ImageFormState::reset()
{
    // The first entry of each list is the default; first() needs a non-empty list, so both must
    // keep at least one entry.
    m_style = GenerationForms::imageStyles().first().value;
    m_resolution = GenerationForms::imageResolutions().first().value;
    m_countText.clear();
    m_imageCount = GenerationForms::kMinImages;
    Q_EMIT changed();
}

bool ImageFormState::generate()
{
    if (!m_chatState)
        return false;
    const QString prompt = m_chatState->promptFields()->imagePrompt();
    if (prompt.isEmpty()) {
        m_chatState->showNotice(tr("Image description cannot be empty."));
        return false;
    }
    // Directly connected listeners run here, before the generator starts. The choices are read
    // from the members again on the next line, so a listener must not call reset().
    Q_EMIT generatorStarted(prompt, m_style, m_resolution, m_imageCount);
    m_chatState->tools()->startGenerateImage(prompt, m_style, m_resolution, m_imageCount);
    return true;
}
