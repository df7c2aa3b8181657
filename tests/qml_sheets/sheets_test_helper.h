#pragma once

#include "doubles/fake_global_shortcuts.h"
#include "doubles/fake_url_launcher.h"
#include "test_env.h"
#include "test_server.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <memory>

// The QML sheet tests' world: a fresh TestEnv and a loopback server holding the prompt
// catalogue, a URL launcher double, and the chat screen shown.
class SheetsTestHelper : public QObject
{
    Q_OBJECT
    /// Where screenshots go ("" = none): SHEETS_SCREENSHOT_DIR.
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)
public:
    SheetsTestHelper();
    ~SheetsTestHelper() override;

    QString screenshotDir() const;

    /// A new world; the catalogue answers `status` with `body` (the default catalogue when empty).
    Q_INVOKABLE void reset(int status = 200, const QString &body = {});
    /// The stored "favorite_prompts".
    Q_INVOKABLE QStringList favorites() const;
    /// Requests made to the catalogue.
    Q_INVOKABLE int catalogueRequests() const;
    /// The URLs the launcher opened.
    Q_INVOKABLE int launches() const;
    /// Store a preference boolean (for the review tests).
    Q_INVOKABLE bool hasReviewed() const;
    /// The body of the last report request.
    Q_INVOKABLE QString lastReportBody() const;
    /// A base64 PNG for the report preview.
    Q_INVOKABLE QString pngBase64() const;
    /// The desktop's global shortcuts: "none" (no portal at all), "unavailable" (a portal
    /// without them) or "available".
    Q_INVOKABLE void useGlobalShortcuts(const QString &desktop);
    /// The registrations asked of the desktop: [{id, description, preferredTrigger}].
    Q_INVOKABLE QVariantList shortcutRegistrations() const;
    /// The desktop answers the last registration: bound to `trigger`, or refused for `reason`.
    Q_INVOKABLE void answerShortcut(const QString &trigger) { m_shortcuts.answer(trigger); }
    Q_INVOKABLE void refuseShortcut(const QString &reason) { m_shortcuts.refuse(reason); }

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<TestServer> m_server;
    FakeUrlLauncher m_launcher;
    FakeGlobalShortcuts m_shortcuts;
};
