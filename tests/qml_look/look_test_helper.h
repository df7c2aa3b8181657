#pragma once

#include "doubles/fake_clipboard.h"
#include "doubles/fake_color_scheme_source.h"
#include "test_env.h"
#include "test_server.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

class Appearance;

// What the QML tests of the look, the shortcuts and the settings need from C++: a fresh world
// per test, the desktop's colour scheme, the clipboard, a scripted service, and a restart.
class LookTestHelper : public QObject
{
    Q_OBJECT
public:
    LookTestHelper();
    ~LookTestHelper() override;

    /// A fresh world: empty store, signed in, dark theme at 100 %, clipboard empty.
    Q_INVOKABLE void reset();
    /// The desktop switches between light and dark.
    Q_INVOKABLE void setDesktopDark(bool dark) { m_desktop.setPrefersDark(dark); }
    Q_INVOKABLE QString clipboardText() const { return m_clipboard.text; }
    /// Every chat request is answered with `content` after `delayMs`.
    Q_INVOKABLE void scriptChat(const QString &content, int delayMs);
    Q_INVOKABLE int chatRequests() const;
    /// quillmate.conf as written so far ("" when there is none).
    Q_INVOKABLE QString configText() const;
    /// A restart as far as the stored data goes: everything reaches the disk and a new store
    /// reads it back.
    Q_INVOKABLE void restart();
    /// The window speaks `language` ("en", "de") from now on: the catalogues are swapped and the
    /// engine of `item` translates its texts again. False when the catalogue is missing.
    Q_INVOKABLE bool setLanguage(const QString &language, QObject *item);
    /// Stores a conversation of a question and its answer under `id`.
    Q_INVOKABLE void saveConversation(const QString &id, const QString &title);

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Appearance> m_appearance;
    QTemporaryDir m_configDir;
    TestServer m_server;
    FakeClipboard m_clipboard;
    FakeColorSchemeSource m_desktop;
};
