#pragma once

#include <QLoggingCategory>

// One logging category per area. Debug lines are off unless the user enables a category
// (QT_LOGGING_RULES="quillmate.chat.debug=true"); warnings always print. Keys, conversations
// and attachment contents never go into a line as they are.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcChat)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
