/*
 * Builds the world the sheet tests run in and reports what the sheets did to it. reset() replaces
 * the server and the environment, publishes the settings, scripts the catalogue and report
 * endpoints, and installs the launcher and shortcut doubles. The remaining methods mostly read the
 * results back: requests from the server, stored values from the preferences, launches and
 * registrations from the doubles. The doubles are members installed through global pointers, so
 * the destructor uninstalls them.
 */
#include "sheets_test_helper.h"

#include "app/navigator.h"
#include "net/http.h"
#include "screens/settings/quick_ask_shortcut_state.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace {
// Served when reset() gets no body. It has three Generic prompts and one each for Marketing and
// SEO, with differing sets of $ placeholders.
const QByteArray kCatalogue = R"([
 {"prompt_category":"Generic","prompt_title":"Blog Post","prompt":"Write a blog post about $topic in $language for $target."},
 {"prompt_category":"Generic","prompt_title":"Product Description","prompt":"Describe $topic, highlighting $highlights, in a $tone tone."},
 {"prompt_category":"Generic","prompt_title":"Tweet","prompt":"Write a tweet about $topic with $keyword."},
 {"prompt_category":"Marketing","prompt_title":"Ad Copy","prompt":"Write ad copy for $topic in the $industry industry."},
 {"prompt_category":"SEO","prompt_title":"Meta Description","prompt":"Write a meta description for $topic."}
])";
}

SheetsTestHelper::SheetsTestHelper()
{
    reset();
}

SheetsTestHelper::~SheetsTestHelper()
{
    QuickAskShortcutState::instance()->setFacility(nullptr);
    UrlLauncher::setInstance(nullptr);
    Http::manager()->clearConnectionCache();
}

QString SheetsTestHelper::screenshotDir() const
{
    return qEnvironmentVariable("SHEETS_SCREENSHOT_DIR");
}

void SheetsTestHelper::reset(int status, const QString &body)
{
    // Kept-alive connections belong to the server about to be destroyed; dropping them makes the
    // next request connect to the new one.
    Http::manager()->clearConnectionCache();
    m_server.reset();
    m_env.reset();
    m_env = std::make_unique<TestEnv>();
    m_server = std::make_unique<TestServer>();
    m_env->useServer(*m_server);
    m_env->settings.storeUrl = QUrl(QStringLiteral("https://store.example/quillmate"));
    // The store URL was changed in the environment's own settings, so they are made current again
    // for the app to see it.
    Settings::setCurrent(m_env->settings);
    m_env->signIn(QStringLiteral("KEY"));
    // An empty body selects the default catalogue whatever the status is: reset(500) answers 500
    // with kCatalogue as its body.
    m_server->on("GET", "/betav2/prompts-ajax.json",
                 TestServer::json(body.isEmpty() ? kCatalogue : body.toUtf8(), status));
    m_server->on("POST", "/api.php", TestServer::json(R"({"response_code":200})"));
    m_launcher.answer = FakeUrlLauncher::Answer::Opened;
    m_launcher.launched.clear();
    UrlLauncher::setInstance(&m_launcher);
    useGlobalShortcuts(QStringLiteral("none"));
    Navigator::instance()->showChat();
}

// With "none" the app has no facility at all. Any other word installs the double, which counts as
// available just for "available". Earlier registrations are forgotten in every case.
void SheetsTestHelper::useGlobalShortcuts(const QString &desktop)
{
    m_shortcuts.registrations.clear();
    m_shortcuts.setAvailable(desktop == QLatin1String("available"));
    QuickAskShortcutState::instance()->setFacility(desktop == QLatin1String("none") ? nullptr : &m_shortcuts);
}

QVariantList SheetsTestHelper::shortcutRegistrations() const
{
    // Each registration becomes a map, which QML reads as an object with named properties.
    QVariantList list;
    for (const FakeGlobalShortcuts::Registration &r : m_shortcuts.registrations)
        list.append(QVariantMap { { QStringLiteral("id"), r.id },
                                  { QStringLiteral("description"), r.description },
                                  { QStringLiteral("preferredTrigger"), r.preferredTrigger } });
    return list;
}

QStringList SheetsTestHelper::favorites() const
{
    // A preference that was not stored reads as an empty list, so a test needn't tell the two
    // apart.
    return m_env->prefs->getStringList(QStringLiteral("favorite_prompts")).value_or(QStringList {});
}

int SheetsTestHelper::catalogueRequests() const
{
    return static_cast<int>(m_server->requestsTo("/betav2/prompts-ajax.json").size());
}

int SheetsTestHelper::launches() const
{
    return static_cast<int>(m_launcher.launched.size());
}

QString SheetsTestHelper::lastReportBody() const
{
    const auto requests = m_server->requestsTo("/api.php");
    // Gives an empty string when no report was sent, since last() needs a non-empty list.
    return requests.isEmpty() ? QString() : QString::fromLatin1(requests.last().body);
}

bool SheetsTestHelper::hasReviewed() const
{
    return m_env->prefs->getBool(QStringLiteral("has_reviewed")).value_or(false);
}

QString SheetsTestHelper::pngBase64() const
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x4D, 0xB7));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}
