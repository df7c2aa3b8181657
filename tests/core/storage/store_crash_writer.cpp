// A child for tst_store_crash: writes conversations through the real Conversation, ChatStorage
// and PreferenceStore path until it is killed. The store lives in the data folder the app would
// use (XDG_DATA_HOME chooses it). After each flush one line on stdout says what is now on disk:
//   session <id>          a session was started (stored empty)
//   message <id> <index>  the message at <index> of session <id>
//   clearing <id>         about to remove session <id> (not yet on disk)
//   cleared <id>          session <id> is removed on disk
// Usage: store_crash_writer <seed>
#include "conversation/conversation.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>

#include <unistd.h>

namespace {
constexpr int kKeptSessions = 6;

// One write(2) per line: a kill never leaves half a line in the pipe.
void announce(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

void startSession(Conversation &conversation, PreferenceStore *store)
{
    // Session identifiers come from the millisecond clock: never reuse the current one.
    const QString previous = conversation.sessionId();
    while (Conversation::newSessionId() == previous)
        QThread::usleep(200);
    runTask(conversation.startNewSession());
    store->flush();
    announce(QStringLiteral("session ") + conversation.sessionId());
}

void clearOldestSessions(Conversation &conversation, PreferenceStore *store)
{
    QStringList ids = runTask(ChatStorage::getAllSessions());
    while (ids.size() > kKeptSessions && ids.first() != conversation.sessionId()) {
        const QString oldest = ids.takeFirst();
        announce(QStringLiteral("clearing ") + oldest);
        runTask(ChatStorage::clearSession(oldest));
        store->flush();
        announce(QStringLiteral("cleared ") + oldest);
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quillmate"));
    QCoreApplication::setApplicationName(QStringLiteral("quillmate"));
    QRandomGenerator random(argc > 1 ? quint32(QByteArray(argv[1]).toUInt()) : 1u);

    PreferenceStore *store = PreferenceStore::instance();
    Conversation conversation;
    runTask(conversation.loadAllSessions());
    const QStringList ids = conversation.sessions()->ids();
    if (ids.isEmpty())
        startSession(conversation, store);
    else
        runTask(conversation.loadSession(ids.last()));

    for (;;) {
        if (random.bounded(25) == 0) {
            startSession(conversation, store);
            clearOldestSessions(conversation, store);
        }
        const QString id = conversation.sessionId();
        const int index = int(conversation.messageList().size());
        // Long enough that a write takes a while; the text says where it belongs.
        const QString text = QStringLiteral("%1/%2 ").arg(id).arg(index) + QString(120, QLatin1Char('x'));
        conversation.addMessage(index % 2 == 0 ? ChatMessage::user(text) : ChatMessage::bot(text));
        store->flush();
        announce(QStringLiteral("message %1 %2").arg(id).arg(index));
    }
}
