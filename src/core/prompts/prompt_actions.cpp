#include "app/navigator.h"
#include "chat/chat_screen_state.h"

#include <QPointer>
#include <QTimer>

namespace {
// The message list scrolls only after the new composer text has been laid out.
constexpr int kScrollAfterPromptMs = 100;
} // namespace

void ChatScreenState::openPredefinedPromptsModal()
{
    if (!Navigator::instance()->isShown(m_screenToken))
        return;
    Q_EMIT predefinedPromptsModalRequested();
}

void ChatScreenState::openConfigurePromptModal()
{
    Q_EMIT configurePromptModalRequested();
}

void ChatScreenState::applyPredefinedPrompt(const QString &text)
{
    // Emptied first, so a prompt equal to the current text still notifies the input field.
    m_messageController.clear();
    setMessageController(text);
    if (m_messageController.isEmpty())
        Q_EMIT messageControllerChanged();
    QPointer<ChatScreenState> self(this);
    QTimer::singleShot(kScrollAfterPromptMs, this, [self] {
        if (self && Navigator::instance()->isShown(self->m_screenToken))
            self->scrollToBottom();
    });
}
