#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// The fixed choices of the image, quiz and article forms and the image count rule.
namespace GenerationForms {
struct Choice
{
    QString text;  // what the chooser shows
    QString value; // what the generator receives
};

const QList<Choice> &imageStyles();
const QList<Choice> &imageResolutions();
const QList<Choice> &quizAudiences();
const QList<Choice> &quizTones();
const QList<Choice> &quizStructures();
const QList<Choice> &articleTones();
const QList<Choice> &articleWritingStyles();
/// The article form's own model list (its second entry reads "GPT-4o Mini").
const QList<Choice> &articleModels();

/// The choices as [{text, value}] for a QML chooser.
QVariantList toVariantList(const QList<Choice> &choices);

inline constexpr int kMinImages = 1;
inline constexpr int kMaxImages = 3;
/// The image count asked for by the text of "Number of Images (Max: 3)": a whole number (sign
/// and surrounding spaces allowed), 1 when empty or not a number, clamped to 1..3.
int imageCountFromText(const QString &text);
} // namespace GenerationForms
