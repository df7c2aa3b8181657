/*
 * Puts the app's process-wide objects into a known state for each QML test and lets the test steer
 * and observe them. reset() builds a new TestEnv on the one scripted server and installs the
 * clipboard double, while the Appearance made on the first call is reused and set back. Tests then
 * script chat answers, change the language or the desktop scheme, and read back requests,
 * clipboard and config text. restart() replaces just the preference store, leaving the server and
 * the rest of the environment in place.
 */
#include "look_test_helper.h"

#include "app/navigator.h"
#include "app/ui_language.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "screens/settings/appearance.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlEngine>

#include <nlohmann/json.hpp>

LookTestHelper::LookTestHelper()
{
    reset();
}

LookTestHelper::~LookTestHelper()
{
    // The installed clipboard is a member of this object, so it is uninstalled before that member
    // is destroyed.
    Clipboard::setInstance(nullptr);
}

void LookTestHelper::reset()
{
    // The old environment goes first. Assigning alone would build the new one while the old one
    // still existed.
    m_env.reset();
    m_env = std::make_unique<TestEnv>();
    m_env->useServer(m_server);
    m_env->signIn(QStringLiteral("test-key"));
    // The review dialog would cover the screen from the second start on.
    m_env->prefs->setBool(QStringLiteral("has_reviewed"), true);
    m_server.clearRequests();
    m_clipboard.text.clear();
    m_clipboard.history.clear();
    Clipboard::setInstance(&m_clipboard);
    m_desktop.setPrefersDark(false);
    QFile::remove(m_configDir.filePath(QStringLiteral("quillmate.conf")));
    // One Appearance for the whole run: the QML singleton holds on to it.
    if (!m_appearance) {
        Settings look;
        look.theme = QStringLiteral("dark");
        m_appearance = std::make_unique<Appearance>(look, SettingOrigins(),
                                                    m_configDir.filePath(QStringLiteral("quillmate.conf")),
                                                    &m_desktop);
        Appearance::setInstance(m_appearance.get());
    }
    m_appearance->setTheme(QStringLiteral("dark"));
    m_appearance->resetTextSize();
    // Removed a second time because the setters above may have written it; configText() thus
    // starts out empty.
    QFile::remove(m_configDir.filePath(QStringLiteral("quillmate.conf")));
    Navigator::instance()->showChat();
}

bool LookTestHelper::setLanguage(const QString &language, QObject *item)
{
    // The old catalogue is taken out before the new one goes in. An item without a QML engine gets
    // no retranslation, but the result still tells whether the catalogue was found.
    UiLanguage::uninstall(*QCoreApplication::instance());
    const bool found = UiLanguage::install(*QCoreApplication::instance(), UiLanguage::localeFor(language));
    if (QQmlEngine *engine = qmlEngine(item))
        engine->retranslate();
    return found;
}

void LookTestHelper::saveConversation(const QString &id, const QString &title)
{
    runTask(ChatStorage::saveSession(id,
                                     { ChatMessage::user(QStringLiteral("How do I make pancakes?")),
                                       ChatMessage::markdown(QStringLiteral("Flour, milk and eggs.")) },
                                     title));
}

void LookTestHelper::scriptChat(const QString &content, int delayMs)
{
    nlohmann::ordered_json answer;
    // The nested braces give one choice holding one message object, so the text sits at
    // choices[0].message.content.
    answer["choices"] = nlohmann::ordered_json::array(
        { { { "message", { { "role", "assistant" }, { "content", content.toStdString() } } } } });
    // JSON replies name their charset: without one the client reads ISO-8859-1.
    TestServer::Response response = TestServer::text(QByteArray::fromStdString(answer.dump()),
                                                     "application/json; charset=utf-8");
    response.delayMs = delayMs;
    m_server.on("POST", "/openai/v1/chat/completions", response);
}

int LookTestHelper::chatRequests() const
{
    return int(m_server.requestsTo("/openai/v1/chat/completions").size());
}

QString LookTestHelper::configText() const
{
    QFile f(m_configDir.filePath(QStringLiteral("quillmate.conf")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The flush has to come before the new store is built on the same path, or it would read old data.
// The instance is cleared first, since the assignment destroys the store it pointed to.
void LookTestHelper::restart()
{
    const QString path = m_env->prefsPath();
    m_env->prefs->flush();
    PreferenceStore::setInstance(nullptr);
    m_env->prefs = std::make_unique<PreferenceStore>(path);
    PreferenceStore::setInstance(m_env->prefs.get());
}
