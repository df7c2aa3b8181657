#pragma once

#include "doubles/fake_clipboard.h"
#include "doubles/fake_share_service.h"
#include "doubles/fake_text_to_speech.h"
#include "screens/chat/chat_screen_state.h"
#include "test_env.h"
#include "test_server.h"

#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>

#include <memory>

class ChatScreenState;
class QQuickItem;
class QWindow;

// What the QML tests of the chat screen need from C++: a fresh store per test, the doubles'
// records, stored sessions, and a few state changes QML cannot make itself.
class ScreenTestHelper : public QObject
{
    Q_OBJECT
public:
    ScreenTestHelper();
    ~ScreenTestHelper() override;

    /// A fresh world: empty store, signed in, doubles cleared, the chat screen shown.
    Q_INVOKABLE void reset();
    /// Asks the window's file picker for a place to save `suggestedName` as the export does;
    /// the save dialog then answers (DialogFilePicker.cancel() ends the request).
    /// The process's working folder (where a file dialog without a folder opens).
    Q_INVOKABLE QString workingFolder() const;
    Q_INVOKABLE void requestSaveLocation(const QString &suggestedName, const QStringList &extensions);
    /// Stores a session document (messages as a JSON array text) and lists it.
    Q_INVOKABLE void saveSession(const QString &id, const QString &title, const QString &messagesJson);
    /// The stored document of a session ("" when none).
    Q_INVOKABLE QString storedSession(const QString &id);
    Q_INVOKABLE QStringList storedSessionIds();
    Q_INVOKABLE void setLoading(ChatScreenState *state, bool loading);
    /// Base64 of a small PNG picture.
    Q_INVOKABLE QString pngBase64(int width, int height);

    Q_INVOKABLE QString clipboardText() const { return m_clipboard.text; }
    Q_INVOKABLE int clipboardCount() const { return int(m_clipboard.history.size()); }
    /// [{text, isFile, mimeType, size}] of every share.
    Q_INVOKABLE QVariantList shares() const;
    Q_INVOKABLE QStringList ttsCalls() const { return m_tts.calls; }
    Q_INVOKABLE void finishSpeaking() { m_tts.finishSpeaking(); }
    Q_INVOKABLE int logoutRequests() const;
    /// Every chat request is answered with `content` as the reply text after `delayMs`; a
    /// `status` of 401 answers the service's invalid-key error instead.
    Q_INVOKABLE void scriptChat(const QString &content, int delayMs, int status = 200);
    /// Answers are asked for as a stream from now on, and every chat request is answered by a
    /// stream of `pieces` (one event each, then the end) after `delayMs`.
    Q_INVOKABLE void scriptStreamedChat(const QStringList &pieces, int delayMs = 0);
    /// The exact body the window sends for `text` as the first message of a new `sessionId` with
    /// `model`, plain or asking for a stream.
    Q_INVOKABLE QString expectedChatBody(const QString &text, const QString &model, const QString &sessionId,
                                         bool streamed) const;
    /// Types `text` into `window` (a window other than the test's own) key by key.
    Q_INVOKABLE void typeInWindow(QWindow *window, const QString &text);
    /// Presses and releases `key` with `modifiers` in `window`.
    Q_INVOKABLE void keyClickInWindow(QWindow *window, int key, int modifiers = 0);
    Q_INVOKABLE int chatRequests() const;
    /// Requests to the service's form endpoint (reports, ratings).
    Q_INVOKABLE int formRequests() const;
    /// Seconds a request may stay silent (settings of the running test).
    Q_INVOKABLE void setRequestTimeout(int seconds);

    /// The raw bodies of the chat requests, in order.
    Q_INVOKABLE QStringList chatRequestBodies() const;
    /// Puts a `width`×`height` picture on the clipboard double (0×0 takes it off).
    Q_INVOKABLE void putImageOnClipboard(int width, int height);
    /// Puts text on the system clipboard, from which the text field pastes, and on the clipboard
    /// double, from which the composer folds a long paste.
    Q_INVOKABLE void putTextOnSystemClipboard(const QString &text);
    /// Writes `size` bytes (a small PNG first when `name` ends in .png) to a file of this test
    /// run and gives its file URL.
    Q_INVOKABLE QUrl writeFile(const QString &name, int size);
    /// Drags `urls` from outside onto the middle of `target` and drops them there, as the
    /// desktop does; true when the drop was accepted.
    Q_INVOKABLE bool dropUrls(QQuickItem *target, const QList<QUrl> &urls);

    /// Plays the chat screen's part in a streamed answer: `action` "begin" (a new version of the
    /// answer in row `replacesRow`, or a new answer for -1), "append" (with `piece`) or "end" on
    /// the live answer of `state` for conversation `sessionId`.
    Q_INVOKABLE void streamAnswer(ChatScreenState *state, const QString &action, const QString &sessionId,
                                  const QString &piece = QString(), int replacesRow = -1);

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<ChatScreenState::BusyGuard> m_busy; // setLoading(true) until setLoading(false)
    TestServer m_server;
    FakeTextToSpeech m_tts;
    FakeClipboard m_clipboard;
    FakeShareService m_share;
};
