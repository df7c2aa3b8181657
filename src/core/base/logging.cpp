/*
 * Gives each category declared in logging.h its one definition, with QtWarningMsg as the lowest
 * level on by default, so info lines stay off too.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcApp, "quillmate.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAuth, "quillmate.auth", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChat, "quillmate.chat", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNet, "quillmate.net", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlatform, "quillmate.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSpeech, "quillmate.speech", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStorage, "quillmate.storage", QtWarningMsg)
