/*
 * Plays the user's side of the file dialogs: each call records what it was offered, then uses up
 * the front answer of its own queue.
 */
#include "fake_file_picker.h"

QCoro::Task<std::optional<FilePicker::Picked>> FakeFilePicker::pickFile(QStringList extensions)
{
    offered.append(extensions);
    if (picks.isEmpty())
        co_return std::nullopt;
    co_return picks.takeFirst();
}

QCoro::Task<std::optional<QString>> FakeFilePicker::pickSaveLocation(QString suggestedName, QStringList extensions)
{
    suggestedNames.append(suggestedName);
    offered.append(extensions);
    if (saveLocations.isEmpty())
        co_return std::nullopt;
    co_return saveLocations.takeFirst();
}
