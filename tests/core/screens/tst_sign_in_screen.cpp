// The sign-in screen as drawn: what it shows, and the buttons through a launch on both tabs.

#include "app/navigator.h"
#include "auth/auth_service.h"
#include "screens/sign_in/sign_in_screen_state.h"
#include "doubles/fake_deep_link_source.h"
#include "doubles/fake_url_launcher.h"
#include "run_task.h"
#include "test_env.h"
#include "qml_warnings.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
// What the system's keyring does in a row of keepForThisRunOnly.
enum Keyring { Works, MissingAtStart, RefusesTheKey };
} // namespace

class TestSignInScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakeUrlLauncher> m_launcher;
    std::unique_ptr<FakeDeepLinkSource> m_links;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_screen = nullptr;

    QQuickItem *item(const char *name, QQuickItem *in = nullptr) const
    {
        auto *found = (in ? in : m_screen)->findChild<QQuickItem *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no item %s", name);
        return found;
    }
    QQuickItem *button(const char *page, const char *name) const { return item(name, item(page)); }
    QList<QQuickItem *> allButtons() const
    {
        return { button("loginPage", "githubButton"), button("loginPage", "siteButton"),
                 button("registerPage", "githubButton"), button("registerPage", "siteButton") };
    }
    SignInScreenState *state() const { return m_screen->findChild<SignInScreenState *>(QStringLiteral("signInState")); }

    // A new sign-in screen in a new window, as the navigator shows one.
    void showScreen()
    {
        m_window.reset();
        m_screen = nullptr;
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine.get());
        component.setData("import Quillmate\nSignInScreen { width: 800; height: 640 }", QUrl());
        QObject *created = component.create();
        QVERIFY2(created, qPrintable(component.errorString()));
        m_screen = qobject_cast<QQuickItem *>(created);
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(800, 640);
        m_screen->setParentItem(m_window->contentItem());
        m_screen->setParent(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // A QML expression read in an item's own scope (its attached properties, e.g. Accessible.name).
    QVariant evaluate(QQuickItem *target, const char *expression) const
    {
        QQmlExpression read(qmlContext(target), target, QString::fromLatin1(expression));
        const QVariant value = read.evaluate();
        if (read.hasError())
            qWarning("%s", qPrintable(read.error().toString()));
        return value;
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    void initTestCase() { QmlWarnings::record(); }
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_env->settings.baseUrl = QUrl(QStringLiteral("https://quill.example"));
        m_env->settings.githubUrl = QUrl(QStringLiteral("https://github.example"));
        m_env->settings.githubClientId = QStringLiteral("Iv1abcdEFGH123456789");
        m_env->settings.siteName = QStringLiteral("Example Site");
        Settings::setCurrent(m_env->settings);
        m_launcher = std::make_unique<FakeUrlLauncher>();
        UrlLauncher::setInstance(m_launcher.get());
        m_links = std::make_unique<FakeDeepLinkSource>();
        DeepLinkSource::setInstance(m_links.get());
        Navigator::instance()->showSignIn();

        showScreen();
    }

    void cleanup()
    {
        m_window.reset();
        m_screen = nullptr;
        m_engine.reset();
        UrlLauncher::setInstance(nullptr);
        DeepLinkSource::setInstance(nullptr);
        m_links.reset();
        m_launcher.reset();
        m_env.reset();
        Navigator::instance()->reset();
        QUILLMATE_FAIL_ON_QML_WARNINGS();
    }

    void showsLogoTitleTabsAndButtons()
    {
        QQuickItem *logo = item("signInLogo");
        QVERIFY(logo);
        QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(logo->height(), 80.0);
        const QImage logoImage(QStringLiteral(":/assets/logo.png"));
        QVERIFY(logoImage.hasAlphaChannel());
        QCOMPARE(qAlpha(logoImage.pixel(2, 2)), 0); // the dark background shows around the mark
        QCOMPARE(item("signInTitle")->property("text").toString(), QStringLiteral("Login & Signup"));
        QVERIFY(item("signInTitle")->property("font").value<QFont>().bold());
        QCOMPARE(item("loginTab")->property("text").toString(), QStringLiteral("Login"));
        QCOMPARE(item("registerTab")->property("text").toString(), QStringLiteral("Register"));
        QCOMPARE(item("signInTabs")->property("currentIndex").toInt(), 0);
        QVERIFY(!item("signInError")->isVisible());
        for (const char *page : { "loginPage", "registerPage" }) {
            QCOMPARE(button(page, "githubButton")->property("label").toString(), QStringLiteral("Continue with GitHub"));
            QCOMPARE(button(page, "githubButton")->property("backgroundColor").value<QColor>(), QColor(Qt::black));
            QCOMPARE(button(page, "siteButton")->property("label").toString(), QStringLiteral("Continue with Example Site"));
            QCOMPARE(button(page, "siteButton")->property("backgroundColor").value<QColor>(), QColor(0x19, 0x76, 0xD2));
        }
        // Logo above title above tabs above the buttons.
        auto sceneY = [](QQuickItem *i) { return i->mapToScene(QPointF(0, 0)).y(); };
        QVERIFY(sceneY(item("signInLogo")) < sceneY(item("signInTitle")));
        QVERIFY(sceneY(item("signInTitle")) < sceneY(item("signInTabs")));
        QVERIFY(sceneY(item("signInTabs")) < sceneY(button("loginPage", "githubButton")));
        QVERIFY(sceneY(button("loginPage", "githubButton")) < sceneY(button("loginPage", "siteButton")));
    }

    void switchingTabsChangesOnlyThePage()
    {
        QVERIFY(button("loginPage", "githubButton")->isVisible());
        QVERIFY(!button("registerPage", "githubButton")->isVisible());
        click(item("registerTab"));
        QTRY_COMPARE(state()->currentTab(), 1);
        QVERIFY(button("registerPage", "githubButton")->isVisible());
        QVERIFY(!button("loginPage", "githubButton")->isVisible());
        QCOMPARE(button("registerPage", "siteButton")->property("label").toString(),
                 button("loginPage", "siteButton")->property("label").toString());
        QVERIFY(m_launcher->launched.isEmpty());
        QVERIFY(m_env->log.isEmpty());
        click(item("loginTab"));
        QTRY_COMPARE(state()->currentTab(), 0);
    }

    void launchThroughTheButtons_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("github");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("logPrefix");
        for (int tab : { 0, 1 }) {
            const char *tabName = tab ? "register" : "login";
            for (bool github : { false, true }) {
                const char *which = github ? "github" : "site";
                const QString prefix = github ? QStringLiteral("GitHub Sign-In Error: ") : QStringLiteral("Login Page Error: ");
                QTest::addRow("%s %s opened", tabName, which) << tab << github << int(FakeUrlLauncher::Answer::Opened) << QString();
                QTest::addRow("%s %s not opened", tabName, which)
                    << tab << github << int(FakeUrlLauncher::Answer::NotOpened) << prefix + QStringLiteral("Could not launch ");
                QTest::addRow("%s %s fails", tabName, which)
                    << tab << github << int(FakeUrlLauncher::Answer::Fails) << prefix + QStringLiteral("No browser");
            }
        }
    }

    void launchThroughTheButtons()
    {
        QFETCH(int, tab);
        QFETCH(bool, github);
        QFETCH(int, answer);
        QFETCH(QString, logPrefix);
        m_launcher->answer = FakeUrlLauncher::Answer(answer);
        m_launcher->hold = true;
        const char *page = tab ? "registerPage" : "loginPage";
        if (tab)
            click(item("registerTab"));
        QTRY_COMPARE(state()->currentTab(), tab);

        QQuickItem *pressed = button(page, github ? "githubButton" : "siteButton");
        const QString label = pressed->property("label").toString();
        click(pressed);
        QTRY_VERIFY(state()->isLaunching());
        QCOMPARE(m_launcher->launched.size(), 1);
        for (QQuickItem *b : allButtons()) {
            QVERIFY(!b->isEnabled());
            QVERIFY(item("authButtonSpinner", b)->property("running").toBool());
        }
        QVERIFY(item("authButtonSpinner", pressed)->isVisible());
        QCOMPARE(item("authButtonLabel", pressed)->property("text").toString(), label);
        // Pressing either button of the shown tab now does nothing.
        click(button(page, "githubButton"));
        click(button(page, "siteButton"));
        QCOMPARE(m_launcher->launched.size(), 1);

        m_launcher->release();
        QTRY_VERIFY(!state()->isLaunching());
        for (QQuickItem *b : allButtons()) {
            QVERIFY(b->isEnabled());
            QVERIFY(!item("authButtonSpinner", b)->isVisible());
        }
        QVERIFY(item("authButtonIcon", pressed)->property("item").value<QObject *>());
        const QString launched = QString::fromLatin1(m_launcher->launched.first().toEncoded());
        QVERIFY(launched.startsWith(github ? QStringLiteral("https://github.example/login/oauth/authorize?")
                                           : QStringLiteral("https://quill.example/registration?action=quillmate")));
        if (logPrefix.isEmpty()) {
            QVERIFY(m_env->log.isEmpty());
        } else {
            QCOMPARE(m_env->log.size(), 1);
            QVERIFY2(m_env->log.first().startsWith(logPrefix), qPrintable(m_env->log.first()));
            if (answer == int(FakeUrlLauncher::Answer::NotOpened))
                QCOMPARE(m_env->log.first(), logPrefix + launched);
        }
        QVERIFY(!item("signInError")->isVisible()); // the user sees no message
        QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
    }

    // Start-up could not read the stored key: the sign-in screen says why.
    void startupErrorIsShown()
    {
        const QString why = QStringLiteral("No keyring is available to keep the API key safe");
        m_env->credentials.failWith = why;
        runTask(Navigator::instance()->route());
        QCOMPARE(Navigator::instance()->startupError(), why);
        QQuickItem *error = item("signInError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(), why);
    }

    void failingCredentialStoreShowsTheMessage()
    {
        const QString why = QStringLiteral("No keyring is available to keep the API key safe");
        m_env->credentials.failWith = why;
        m_links->send(QUrl(QStringLiteral("quillmate://auth?api_key=K1")));
        QQuickItem *error = item("signInError");
        QTRY_VERIFY(error->isVisible());
        QVERIFY(error->property("text").toString().contains(why));
        QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
        for (QQuickItem *b : allButtons())
            QVERIFY(b->isEnabled());
    }

    void keepForThisRunOnly_data()
    {
        QTest::addColumn<int>("keyring");
        QTest::addRow("keyring works: no option") << int(Works);
        QTest::addRow("no keyring at the start: option, then the link") << int(MissingAtStart);
        QTest::addRow("keyring refuses the key: the link, then the option") << int(RefusesTheKey);
    }

    // Without a keyring the screen offers to keep the key for this run only and says what that
    // means; the key then signs in without reaching the keyring.
    void keepForThisRunOnly()
    {
        QFETCH(int, keyring);
        QQuickItem *choice = item("runOnlyChoice");
        QQuickItem *check = item("runOnlyCheck");
        QVERIFY(choice && check);
        QTRY_VERIFY(!choice->isVisible());
        const QUrl link(QStringLiteral("quillmate://auth?api_key=K-run-1"));
        if (keyring == Works) {
            m_links->send(link);
            QTRY_COMPARE(Navigator::instance()->screen(), Navigator::Chat);
            QVERIFY(!choice->isVisible());
            QCOMPARE(m_env->credentials.entries.value(QStringLiteral("quillmate_api_key")), QStringLiteral("K-run-1"));
            QVERIFY(!CredentialStore::keepsForThisRunOnly());
            return;
        }
        m_env->credentials.failWith = QStringLiteral("No keyring is available to keep the API key safe");
        if (keyring == MissingAtStart) {
            // Start-up could not read the key: the screen it shows offers the choice at once.
            runTask(Navigator::instance()->route());
            QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
            showScreen();
            choice = item("runOnlyChoice");
            check = item("runOnlyCheck");
            QVERIFY(choice->isVisible());
        } else {
            m_links->send(link);
        }
        QTRY_VERIFY(choice->isVisible());
        QCOMPARE(check->property("text").toString(), QStringLiteral("Keep the key for this run only"));
        QCOMPARE(evaluate(check, "Accessible.name").toString(), QStringLiteral("Keep the key for this run only"));
        const QString note = item("runOnlyNote")->property("text").toString();
        QVERIFY2(note.contains(QStringLiteral("never written anywhere")) && note.contains(QStringLiteral("gone when you quit")),
                 qPrintable(note));
        QCOMPARE(evaluate(check, "Accessible.description").toString(), note);
        QVERIFY(!check->property("checked").toBool());
        QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);

        click(check);
        QTRY_VERIFY(state()->keepKeyForThisRunOnly());
        if (keyring == MissingAtStart)
            m_links->send(link);
        QTRY_COMPARE(Navigator::instance()->screen(), Navigator::Chat);
        QCOMPARE(runTask(AuthService::getApiKey()), std::optional<QString>(QStringLiteral("K-run-1")));
        QVERIFY(m_env->credentials.entries.isEmpty()); // the keyring never got it
        for (const QString &line : std::as_const(m_env->log))
            QVERIFY2(!line.contains(QStringLiteral("K-run-1")), qPrintable(line));
    }

    void refusedLinkShowsTheMessage_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addRow("other host") << "quillmate://evil?api_key=S3CR3T";
        QTest::addRow("line break in the key") << "quillmate://auth?api_key=S3CR3T%0A";
        QTest::addRow("no key") << "quillmate://auth";
    }

    // The screen says so and stays usable; a good link then signs in.
    void refusedLinkShowsTheMessage()
    {
        QFETCH(QString, link);
        m_links->send(QUrl(link, QUrl::TolerantMode));
        QQuickItem *error = item("signInError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(),
                 QStringLiteral("The sign-in link was not valid. Please sign in again."));
        QVERIFY(m_env->credentials.entries.isEmpty());
        QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
        for (QQuickItem *b : allButtons())
            QVERIFY(b->isEnabled());
        for (const QString &line : m_env->log)
            QVERIFY(!line.contains(QStringLiteral("S3CR3T")));

        m_links->send(QUrl(QStringLiteral("quillmate://auth?api_key=K1")));
        QTRY_COMPARE(Navigator::instance()->screen(), Navigator::Chat);
        QVERIFY(!error->isVisible());
    }
};

QTEST_MAIN(TestSignInScreen)
#include "tst_sign_in_screen.moc"
