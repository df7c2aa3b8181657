/*
 * Registers the core's classes with QML through small structs: each names one class in QML_FOREIGN
 * and carries the macros that would otherwise sit in that class. The navigator is a singleton
 * shared with C++, the chat screen state is created by QML itself, and the remaining types are
 * registered by name only. Those names let QML use the types' properties and enums on objects it
 * is handed.
 */
#pragma once

// Exposes the core's controllers and models to QML without the core depending on QML.

#include "app/navigator.h"
#include "conversation/conversation.h"
#include "conversation/message_list_model.h"
#include "conversation/session_list_model.h"
#include "prompts/prompt_fields.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/composer_state.h"
#include "screens/chat/feedback_state.h"
#include "screens/chat/message_actions.h"
#include "screens/chat/model_selection.h"
#include "screens/chat/tool_runner.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

struct NavigatorForeign
{
    Q_GADGET
    QML_FOREIGN(Navigator)
    QML_NAMED_ELEMENT(Navigator)
    QML_SINGLETON
public:
    // The engine calls this once, at the singleton's first use, and keeps the pointer for its
    // lifetime.
    static Navigator *create(QQmlEngine *, QJSEngine *)
    {
        Navigator *navigator = Navigator::instance();
        // A singleton from create() belongs to the engine unless marked otherwise; without this
        // line, closing the engine would delete the navigator that C++ still uses.
        QJSEngine::setObjectOwnership(navigator, QJSEngine::CppOwnership);
        return navigator;
    }
};

// With neither QML_SINGLETON nor QML_UNCREATABLE, each element written in QML makes its own state
// object.
struct ChatScreenStateForeign
{
    Q_GADGET
    QML_FOREIGN(ChatScreenState)
    QML_NAMED_ELEMENT(ChatScreenState)
};

struct MessageListModelForeign
{
    // Writing this element in QML fails with the text below as the error.
    Q_GADGET
    QML_FOREIGN(MessageListModel)
    QML_NAMED_ELEMENT(MessageListModel)
    QML_UNCREATABLE("The conversation owns its messages")
};

// The chat screen's parts: QML only receives them from its ChatScreenState.

struct ConversationForeign
{
    Q_GADGET
    QML_FOREIGN(Conversation)
    QML_NAMED_ELEMENT(Conversation)
    QML_UNCREATABLE("Part of the chat screen state")
};

struct SessionListModelForeign
{
    Q_GADGET
    QML_FOREIGN(SessionListModel)
    QML_NAMED_ELEMENT(SessionListModel)
    QML_UNCREATABLE("Part of the chat screen state")
};

struct ComposerStateForeign
{
    Q_GADGET
    QML_FOREIGN(ComposerState)
    QML_NAMED_ELEMENT(ComposerState)
    QML_UNCREATABLE("Part of the chat screen state")
};

struct QueuedMessagesForeign
{
    Q_GADGET
    QML_FOREIGN(QueuedMessages)
    QML_NAMED_ELEMENT(QueuedMessages)
    QML_UNCREATABLE("Part of the chat screen state")
};

struct StreamingAnswerForeign
{
    Q_GADGET
    QML_FOREIGN(StreamingAnswer)
    QML_NAMED_ELEMENT(StreamingAnswer)
    QML_UNCREATABLE("Part of the chat screen state")
};

struct ModelSelectionForeign
{
    Q_GADGET
    QML_FOREIGN(ModelSelection)
    QML_NAMED_ELEMENT(ModelSelection)
    QML_UNCREATABLE("Part of the chat screen state")
};

struct PromptFieldsForeign
{
    Q_GADGET
    QML_FOREIGN(PromptFields)
    QML_NAMED_ELEMENT(PromptFields)
    QML_UNCREATABLE("Part of the chat screen state")
};

struct MessageActionsForeign
{
    Q_GADGET
    QML_FOREIGN(MessageActions)
    QML_NAMED_ELEMENT(MessageActions)
    QML_UNCREATABLE("Part of the chat screen state")
};

struct ToolRunnerForeign
{
    Q_GADGET
    QML_FOREIGN(ToolRunner)
    QML_NAMED_ELEMENT(ToolRunner)
    QML_UNCREATABLE("Part of the chat screen state")
};

// A further part added to the screen state needs its own struct like this one before QML can name
// its type.
struct FeedbackStateForeign
{
    Q_GADGET
    QML_FOREIGN(FeedbackState)
    QML_NAMED_ELEMENT(FeedbackState)
    QML_UNCREATABLE("Part of the chat screen state")
};
