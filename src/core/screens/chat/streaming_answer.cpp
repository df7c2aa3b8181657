#include "streaming_answer.h"

#include <QStringListModel>

// A placeholder until the live bubble is drawn: nothing is shown while an answer streams.
namespace {
QStringListModel *emptyBlocks()
{
    static auto *model = new QStringListModel;
    return model;
}
} // namespace

StreamingAnswer::StreamingAnswer(QObject *parent) : QObject(parent) { }
StreamingAnswer::~StreamingAnswer() = default;
bool StreamingAnswer::isActive() const { return false; }
QAbstractListModel *StreamingAnswer::blocks() const { return emptyBlocks(); }
void StreamingAnswer::begin(const QString &) { }
void StreamingAnswer::append(const QString &, const QString &) { }
void StreamingAnswer::end(const QString &) { }
void StreamingAnswer::setShownSession(const QString &) { }
