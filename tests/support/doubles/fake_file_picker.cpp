#include "fake_file_picker.h"

QCoro::Task<std::optional<FilePicker::Picked>> FakeFilePicker::pickFile(QStringList extensions)
{
    offered.append(extensions);
    if (picks.isEmpty())
        co_return std::nullopt;
    co_return picks.takeFirst();
}
