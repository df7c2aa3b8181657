#pragma once

// The drawer's session library and trash as seen from QML.

#include "conversation/session_library.h"
#include "conversation/trash_list_model.h"

#include <QtQml/qqmlregistration.h>

struct SessionLibraryForeign
{
    Q_GADGET
    QML_FOREIGN(SessionLibrary)
    QML_NAMED_ELEMENT(SessionLibrary)
    QML_UNCREATABLE("Part of the conversation")
};

struct TrashListModelForeign
{
    Q_GADGET
    QML_FOREIGN(TrashListModel)
    QML_NAMED_ELEMENT(TrashListModel)
    QML_UNCREATABLE("Part of the session library")
};
