#pragma once

// The export, import and restore actions of the chat header's menu.

#include "screens/sheets/backup_list_model.h"
#include "screens/sheets/exchange_state.h"

#include <QtQml/qqmlregistration.h>

struct ExchangeStateForeign
{
    Q_GADGET
    QML_FOREIGN(ExchangeState)
    QML_NAMED_ELEMENT(ExchangeState)
};

struct BackupListModelForeign
{
    Q_GADGET
    QML_FOREIGN(BackupListModel)
    QML_NAMED_ELEMENT(BackupListModel)
    QML_UNCREATABLE("The exchange state owns its backup list")
};
