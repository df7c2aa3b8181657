#pragma once

// What the bubbles read about sent attachments and chosen reactions, and the composer's folded
// pastes.

#include "screens/chat/message_reactions.h"
#include "screens/chat/pasted_texts.h"
#include "screens/chat/sent_attachments.h"

#include <QtQml/qqmlregistration.h>

struct SentAttachmentsForeign
{
    Q_GADGET
    QML_FOREIGN(SentAttachments)
    QML_NAMED_ELEMENT(SentAttachments)
    QML_UNCREATABLE("Part of the composer state")
};

struct PastedTextsForeign
{
    Q_GADGET
    QML_FOREIGN(PastedTexts)
    QML_NAMED_ELEMENT(PastedTexts)
    QML_UNCREATABLE("Part of the composer state")
};

struct MessageReactionsForeign
{
    Q_GADGET
    QML_FOREIGN(MessageReactions)
    QML_NAMED_ELEMENT(MessageReactions)
    QML_UNCREATABLE("Part of the message actions")
};
