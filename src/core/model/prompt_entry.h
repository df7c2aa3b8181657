#pragma once

#include <QList>
#include <QString>

// One template of the prompt catalogue, as the quick-prompts sheet reads it.
struct PromptEntry
{
    QString category; // "prompt_category"
    QString title;    // "prompt_title"; favourites are remembered by it
    QString prompt;   // "prompt": the template with its "$..." placeholders
};
using PromptEntries = QList<PromptEntry>;
