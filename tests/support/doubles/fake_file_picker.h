#pragma once

#include "platform/file_picker.h"

#include <QList>

// Test double: hands out the queued picks in order (nullopt = the user cancelled; an empty queue
// also cancels) and records the extensions each call offered.
class FakeFilePicker : public FilePicker
{
public:
    QCoro::Task<std::optional<Picked>> pickFile(QStringList extensions) override;

    QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName, QStringList extensions) override;

    QList<std::optional<Picked>> picks;
    QList<std::optional<QString>> saveLocations; // answers to pickSaveLocation, in order
    QStringList suggestedNames;
    QList<QStringList> offered;
};
