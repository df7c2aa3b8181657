/*
 * Finds its target by scanning the message list, then hands the work to the screen's own copy and
 * new-session methods, returning false when it had nothing to act on.
 */
#include "chat_shortcut_actions.h"

#include "conversation/message_list_model.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/message_actions.h"

int ChatShortcutActions::lastAnswerRow(const MessageListModel *messages)
{
    // Scans upwards, so trailing rows without answer text are passed over: text answer, question,
    // picture gives row 0.
    for (int row = messages->rowCount() - 1; row >= 0; --row) {
        const ChatMessage &m = messages->at(row);
        if (!m.isUser() && m.text && !m.text->isEmpty())
            return row;
    }
    return -1;
}

bool ChatShortcutActions::copyLastAnswer(ChatScreenState *state)
{
    if (!state)
        return false;
    const int row = lastAnswerRow(state->messages());
    if (row < 0)
        return false;
    state->messageActions()->copyMessage(row);
    return true;
}

bool ChatShortcutActions::startNewConversation(ChatScreenState *state)
{
    if (!state || state->messages()->rowCount() == 0)
        return false;
    state->startNewSessionConfirmed();
    return true;
}
