#pragma once

// The store a long-used installation has, for the start-up benchmarks: 200 conversations of 50
// messages with 20 pictures of 1 MB among them (about 23 MB on disk), written as the current
// build writes them (documents, the list and the index), plus the key as an earlier build left
// it in the store; the first start moves it to the keyring.
#include "auth/auth_service.h"
#include "model/session_document.h"
#include "storage/preference_store.h"
#include "storage/session_index.h"

#include <QStringList>

namespace LargeStore {
inline constexpr int kSessions = 200;
inline constexpr int kMessagesPerSession = 50;
inline constexpr int kPictures = 20;
inline constexpr int kPictureBytes = 1024 * 1024;

inline ChatMessages sessionMessages(int session)
{
    ChatMessages list;
    const bool picture = session < kPictures;
    for (int i = 0; i < kMessagesPerSession; ++i) {
        if (picture && i == 1) {
            list.append(ChatMessage::picture(QByteArray(kPictureBytes, char('A' + (session % 26)))));
        } else if (i % 2 == 0) {
            list.append(ChatMessage::user(QStringLiteral("Question %1 of session %2: how does this work?").arg(i).arg(session)));
        } else {
            list.append(ChatMessage::markdown(QStringLiteral("## Answer %1\n\nA reply of a few sentences, with **markdown**, "
                                                             "a list:\n- one\n- two\n\nand some more text.").arg(i)));
        }
    }
    return list;
}

// The store a long-used installation has: what the current build writes (documents, the list and
// the index), plus the key as an earlier build left it; the warm-up start moves it to the keyring.
inline void write(const QString &storePath)
{
    PreferenceStore store(storePath);
    PreferenceStore::Batch batch;
    QStringList ids;
    for (int s = 0; s < kSessions; ++s) {
        const QString id = QString::number(1700000000000LL + s);
        const QString title = QStringLiteral("Session %1").arg(s);
        const ChatMessages messages = sessionMessages(s);
        batch.setString(QStringLiteral("session_") + id, QString::fromStdString(SessionDocument::toJson(messages, title)));
        SessionIndex::of(&store)->put(batch, id, SessionIndexEntry { title, 1700000000000LL + s, int(messages.size()) });
        ids.append(id);
    }
    batch.setStringList(QStringLiteral("all_sessions"), ids);
    batch.setString(QString::fromLatin1(AuthService::kApiKeyName), QStringLiteral("sk-bench-0123456789"));
    store.apply(std::move(batch));
    store.flush();
}

} // namespace LargeStore
