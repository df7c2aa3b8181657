#pragma once

#include "platform/file_picker.h"

#include <QList>

// Test double: hands out the queued picks in order (nullopt = the user cancelled; an empty queue
// also cancels) and records the extensions each call offered.
class FakeFilePicker : public FilePicker
{
public:
    QCoro::Task<std::optional<Picked>> pickFile(QStringList extensions) override;

    QList<std::optional<Picked>> picks;
    QList<QStringList> offered;
};
