#pragma once

#include <QCoreApplication>
#include <QString>

// Texts Quillmate itself puts into a conversation (progress lines, failures). They are stored,
// exported and sent as they are, in English, whatever the window's language: only their
// display is translated, by matching the stored text against these sources.
namespace StoredTexts {
inline constexpr const char *kContext = "StoredText";

inline QString noApiKey() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "No API key found. Please log in again.")); }
inline QString errorTryLater() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "An error occurred. Please try again later.")); }
inline QString noValidResponse() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "Failed to get a valid response.")); }
inline QString emptyResponse() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "Received empty response from AI.")); }
inline QString unnamedServiceError() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "The service reported an error without saying which.")); }
inline QString noQuiz() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "The quiz service sent no quiz. Please try again.")); }
inline QString imageFailed() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "Failed to generate image(s).")); }
inline QString noPictures() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "The image service sent no pictures. Please try again.")); }
inline QString connectionError() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "Connection error: %1")); }
inline QString articleRequest() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "Generate an article on %1 with keywords: %2")); }
inline QString quizProgress() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "Generating a quiz on %1 for %2 with %3 tone")); }
inline QString weatherProgress() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "Getting weather for %1")); }
inline QString newsProgress() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "Generating news on %1 in %2 language")); }
inline QString modelSwitch() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "Switching to %1 model.\n\n  Reason: %2")); }
inline QString unknownTool() { return QStringLiteral(QT_TRANSLATE_NOOP("StoredText", "The assistant asked for a tool Quillmate does not have (%1).")); }

/// The stored text as the window shows it: translated when it is one of the sources above
/// (its arguments kept as stored), else unchanged.
QString shown(const QString &stored);
} // namespace StoredTexts
