/*
 * Registers three classes with QML under their own names, through structs that hold no data or
 * code. The results model is barred from creation in QML and is still usable there as a type.
 */
#pragma once

// Search over the stored conversations and find-in-conversation, as seen from QML.

#include "screens/sheets/conversation_search_state.h"
#include "screens/chat/find_in_conversation_state.h"
#include "screens/sheets/search_results_model.h"

#include <QtQml/qqmlregistration.h>

struct ConversationSearchStateForeign
{
    Q_GADGET
    QML_FOREIGN(ConversationSearchState)
    QML_NAMED_ELEMENT(ConversationSearchState)
};

struct FindInConversationStateForeign
{
    Q_GADGET
    QML_FOREIGN(FindInConversationState)
    QML_NAMED_ELEMENT(FindInConversationState)
};

struct SearchResultsModelForeign
{
    Q_GADGET
    QML_FOREIGN(SearchResultsModel)
    QML_NAMED_ELEMENT(SearchResultsModel)
    QML_UNCREATABLE("The search state owns its results")
};
