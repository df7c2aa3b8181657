// Which links may sign the user in: only quillmate://auth with a key that is printable text of
// sane length. Every other link and key is refused: nothing stored, a debug line that never holds
// the key, and a message on the sign-in screen.

#include "app/navigator.h"
#include "auth/sign_in_link.h"
#include "screens/sign_in/sign_in_screen_state.h"
#include "doubles/fake_deep_link_source.h"
#include "platform/local_deep_link_source.h"
#include "test_env.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString kKeyName = QStringLiteral("quillmate_api_key");
const QString kRefused = QStringLiteral("The sign-in link was not valid. Please sign in again.");
const QString kSignedIn = QStringLiteral("Signed in by deep link: chat screen shown");
// Every refused key carries this, so a test can tell it never reached a log line or the screen.
const QString kMarker = QStringLiteral("S3CR3T");

// As a link arrives from the socket or the command line.
QUrl link(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode);
}

// The sign-in link with `encodedKey` as written in the query.
QUrl withKey(const QByteArray &encodedKey)
{
    return link(QStringLiteral("quillmate://auth?api_key=") + QString::fromLatin1(encodedKey));
}

QString refusedLine(const QString &why)
{
    return QStringLiteral("Refused a sign-in link: ") + why;
}
} // namespace

class TestSignInLinks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakeDeepLinkSource> m_links;

    void assertMarkerNowhere(const SignInScreenState &state)
    {
        for (const QString &line : m_env->log)
            QVERIFY2(!line.contains(kMarker), qPrintable(QStringLiteral("key in log: ") + line.left(300)));
        QVERIFY(!state.errorMessage().contains(kMarker));
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_links = std::make_unique<FakeDeepLinkSource>();
        DeepLinkSource::setInstance(m_links.get());
        Navigator::instance()->showSignIn();
    }

    void cleanup()
    {
        DeepLinkSource::setInstance(nullptr);
        m_links.reset();
        m_env.reset();
        Navigator::instance()->reset();
    }

    void links_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("storedKey"); // null: nothing stored, the screen shows the message
        QTest::addColumn<QString>("logLine");

        const QByteArray s = kMarker.toLatin1();
        auto refused = [&](const char *name, const QUrl &url, const QString &line) {
            QTest::newRow(name) << url << QString() << line;
        };
        auto badKey = [&](const char *name, const QByteArray &encodedKey, const QString &why) {
            QTest::newRow(name) << withKey(encodedKey) << QString() << refusedLine(why);
        };
        auto signsIn = [&](const char *name, const QUrl &url, const QString &key) {
            QTest::newRow(name) << url << key << kSignedIn;
        };

        // Where the link points.
        signsIn("sign-in link", link("quillmate://auth?api_key=K1"), "K1");
        signsIn("sign-in link with a slash", link("quillmate://auth/?api_key=K2"), "K2");
        signsIn("upper-case scheme and host", link("QUILLMATE://AUTH?api_key=K3"), "K3");
        signsIn("key among other parameters", link("quillmate://auth?a=1&api_key=K4&b=2"), "K4");
        refused("other host", link("quillmate://evil?api_key=S3CR3T"),
                "Ignored a link not meant for sign-in: quillmate://evil?api_key=***");
        refused("other path", link("quillmate://auth/steal?api_key=S3CR3T&x=1"),
                "Ignored a link not meant for sign-in: quillmate://auth/steal?api_key=***&x=***");
        refused("other host and path", link("quillmate://x/y?a=1&api_key=S3CR3T&b=2"),
                "Ignored a link not meant for sign-in: quillmate://x/y?a=***&api_key=***&b=***");
        refused("no host", link("quillmate:auth?api_key=S3CR3T"),
                "Ignored a link not meant for sign-in: quillmate:auth?api_key=***");
        refused("key in the path too", link("quillmate://auth/S3CR3T?api_key=S3CR3T"),
                "Ignored a link not meant for sign-in: quillmate://auth/***?api_key=***");
        refused("a port", link("quillmate://auth:8080?api_key=S3CR3T"),
                "Ignored a link not meant for sign-in: quillmate://auth:8080?api_key=***");
        refused("user info", link("quillmate://someone:S3CR3T@auth?api_key=S3CR3T"),
                "Ignored a link not meant for sign-in: quillmate://auth?api_key=***");
        refused("other scheme", link("https://auth?api_key=S3CR3T"), "Ignored a link of another scheme: https");
        refused("file link", link("file:///tmp/auth?api_key=S3CR3T"), "Ignored a link of another scheme: file");

        // Whether a key is there.
        refused("missing key", link("quillmate://auth"), refusedLine("the link carries no key"));
        refused("other parameter only", link("quillmate://auth?key=S3CR3T"), refusedLine("the link carries no key"));
        refused("empty key", link("quillmate://auth?api_key="), refusedLine("the link carries no key"));
        refused("two keys", link("quillmate://auth?api_key=S3CR3T&api_key=K"),
                refusedLine("the link carries more than one key"));

        // What the key may hold.
        signsIn("percent-encoded symbols", withKey("a%2Bb%3D%26%C3%A9%2F"), QStringLiteral("a+b=&é/"));
        signsIn("plus stays a plus", withKey("a+b"), "a+b");
        signsIn("inner space", withKey("a%20b"), "a b");
        signsIn("emoji (a surrogate pair)", withKey("%F0%9F%98%80k"), QStringLiteral("\U0001F600k"));
        badKey("blank", "%20%20%20", "the key is blank");
        badKey("leading space", "%20" + s, "the key has spaces around it");
        badKey("trailing space", s + "%20", "the key has spaces around it");
        badKey("no-break space around", s + "%C2%A0", "the key has spaces around it");
        badKey("line feed", s + "%0Ax", "the key holds a control character (U+000A)");
        badKey("trailing line feed", s + "%0A", "the key holds a control character (U+000A)");
        badKey("carriage return", s + "%0D%0Ax", "the key holds a control character (U+000D)");
        badKey("tab", s + "%09x", "the key holds a control character (U+0009)");
        badKey("nul", s + "%00x", "the key holds a control character (U+0000)");
        badKey("del", s + "%7Fx", "the key holds a control character (U+007F)");
        badKey("next line (C1)", s + "%C2%85x", "the key holds a control character (U+0085)");
        badKey("line separator", s + "%E2%80%A8x", "the key holds a control character (U+2028)");
        badKey("paragraph separator", s + "%E2%80%A9x", "the key holds a control character (U+2029)");
        badKey("right-to-left override", s + "%E2%80%AEx", "the key holds a control character (U+202E)");
        badKey("zero-width space", s + "%E2%80%8Bx", "the key holds a control character (U+200B)");
        badKey("byte-order mark in front", "%EF%BB%BF" + s, "the key holds a control character (U+FEFF)");
        badKey("lone surrogate", s + "%ED%A0%80", "the key is not UTF-8 text");
        badKey("invalid utf-8", s + "%FF", "the key is not UTF-8 text");
        // Bytes that were not UTF-8 and that a decoder on the way (a command line, the link
        // socket of an older start) turned into U+FFFD.
        badKey("replacement characters, encoded", s + "%EF%BF%BD%EF%BF%BD",
               "the key holds a replacement character (U+FFFD): it was not UTF-8 text");
        refused("replacement characters, decoded",
                link(QStringLiteral("quillmate://auth?api_key=S3CR3T\uFFFD\uFFFD")),
                refusedLine(QStringLiteral("the key holds a replacement character (U+FFFD): it was not UTF-8 text")));
        // Unencoded control characters in the link text are encoded by QUrl, then refused alike.
        refused("raw line feed", link(QStringLiteral("quillmate://auth?api_key=S3CR3T\nx")),
                refusedLine("the key holds a control character (U+000A)"));
        refused("raw tab", link(QStringLiteral("quillmate://auth?api_key=S3CR3T\tx")),
                refusedLine("the key holds a control character (U+0009)"));
        refused("raw nul", link(QStringLiteral("quillmate://auth?api_key=S3CR3T") + QChar(0) + QStringLiteral("x")),
                refusedLine("the key holds a control character (U+0000)"));
        refused("raw del", link(QStringLiteral("quillmate://auth?api_key=S3CR3T\x7Fx")),
                refusedLine("the key holds a control character (U+007F)"));

        // How long the key may be.
        signsIn("4096 bytes", withKey(QByteArray(4096, 'k')), QString(4096, QLatin1Char('k')));
        badKey("4097 bytes", s + QByteArray(4091, 'k'), "the key is too long (4097 bytes)");
        signsIn("4096 bytes of two-byte letters", withKey(QByteArray("%C3%A9").repeated(2048)),
                QString(2048, QChar(0xE9)));
        badKey("4097 bytes with two-byte letters", s + "k" + QByteArray("%C3%A9").repeated(2045),
                "the key is too long (4097 bytes)");
        badKey("a megabyte", s + QByteArray(1024 * 1024 - 6, 'k'), "the key is too long (1048576 bytes)");
    }

    void links()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, storedKey);
        QFETCH(QString, logLine);

        SignInScreenState state;
        QSignalSpy message(&state, &SignInScreenState::errorMessageChanged);
        m_links->send(url);
        QCoreApplication::processEvents();

        if (storedKey.isNull()) {
            QVERIFY(m_env->credentials.entries.isEmpty());
            QVERIFY(m_env->credentials.calls.isEmpty());
            QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
            QCOMPARE(state.errorMessage(), kRefused);
            QCOMPARE(message.size(), 1);
        } else {
            QCOMPARE(m_env->credentials.entries.value(kKeyName), storedKey);
            QCOMPARE(Navigator::instance()->screen(), Navigator::Chat);
            QCOMPARE(state.errorMessage(), QString());
        }
        QCOMPARE(m_env->log, QStringList { logLine });
        assertMarkerNowhere(state);
    }

    // The link the program started with is read by the same rules.
    void refusedStartLink()
    {
        m_links->setInitialLink(link(QStringLiteral("quillmate://auth?api_key=S3CR3T%0A")));
        SignInScreenState state;
        QCoreApplication::processEvents();
        QVERIFY(m_env->credentials.entries.isEmpty());
        QCOMPARE(state.errorMessage(), kRefused);
        QCOMPARE(m_env->log, QStringList { refusedLine(QStringLiteral("the key holds a control character (U+000A)")) });
        assertMarkerNowhere(state);
    }

    // A start link the program could not take at all (too long) is refused out loud, once.
    void refusedUnreadableStartLink()
    {
        m_links->setStartLinkRefused();
        {
            SignInScreenState state;
            QCoreApplication::processEvents();
            QVERIFY(m_env->credentials.entries.isEmpty());
            QCOMPARE(state.errorMessage(), kRefused);
        }
        Navigator::instance()->showSignIn();
        SignInScreenState again;
        QCoreApplication::processEvents();
        QCOMPARE(again.errorMessage(), QString());
    }

    // The user tries again: a good link clears the message and signs in.
    void goodLinkAfterARefusedOne()
    {
        SignInScreenState state;
        m_links->send(link(QStringLiteral("quillmate://elsewhere?api_key=S3CR3T")));
        QCOMPARE(state.errorMessage(), kRefused);
        m_links->send(link(QStringLiteral("quillmate://auth?api_key=K1")));
        QCoreApplication::processEvents();
        QCOMPARE(state.errorMessage(), QString());
        QCOMPARE(m_env->credentials.entries.value(kKeyName), QStringLiteral("K1"));
        QCOMPARE(Navigator::instance()->screen(), Navigator::Chat);
    }

    // A screen the app has already replaced shows nothing, but the refusal is still logged.
    void refusedLinkAfterTheScreenHasClosed()
    {
        SignInScreenState state;
        Navigator::instance()->showSignIn();
        m_links->send(link(QStringLiteral("quillmate://auth?api_key=%20")));
        QCoreApplication::processEvents();
        QCOMPARE(state.errorMessage(), QString());
        QVERIFY(m_env->credentials.entries.isEmpty());
        QCOMPARE(m_env->log, QStringList { refusedLine(QStringLiteral("the key is blank")) });
    }

    // The debug line of a hostile link stays short however long the link.
    void longLinkIsLoggedShort()
    {
        SignInScreenState state;
        const QString path = QString(5000, QLatin1Char('p'));
        QString query;
        for (int i = 0; i < 20; ++i)
            query += QStringLiteral("&n%1=v").arg(i);
        m_links->send(link(QStringLiteral("quillmate://evil/") + path + QStringLiteral("?api_key=S3CR3T") + query));
        QCOMPARE(m_env->log.size(), 1);
        QVERIFY2(m_env->log.first().size() < 500, qPrintable(m_env->log.first().left(600)));
        QVERIFY(m_env->log.first().endsWith(QStringLiteral("?api_key=***&n0=***&n1=***&n2=***&n3=***&n4=***&n5=***&n6=***&...")));
        assertMarkerNowhere(state);
    }

    // Lines handed over the link socket by another program: what cannot be read as a sign-in
    // link shows the same message on the screen as a refused key, and stores nothing.
    void linesOverTheSocket_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("storedKey"); // null: refused
        const QByteArray big(70 * 1024, 'k');
        QTest::newRow("a sign-in link") << QByteArray("quillmate://auth?api_key=K1\n") << QStringLiteral("K1");
        QTest::newRow("invalid utf-8 in the key")
            << QByteArray("quillmate://auth?api_key=S3CR3T\xff\xfe\n") << QString();
        QTest::newRow("invalid utf-8 elsewhere")
            << QByteArray("quillmate://auth?x=\xc3\x28&api_key=S3CR3T\n") << QString();
        QTest::newRow("invalid utf-8, no line end") << QByteArray("quillmate://auth?api_key=S3CR3T\xff") << QString();
        QTest::newRow("replacement characters")
            << QByteArray("quillmate://auth?api_key=S3CR3T\xef\xbf\xbd\xef\xbf\xbd\n") << QString();
        QTest::newRow("too long, line ended") << "quillmate://auth?api_key=S3CR3T" + big + "\n" << QString();
        QTest::newRow("too long, no line end") << "quillmate://auth?api_key=S3CR3T" + big << QString();
        QTest::newRow("not a link") << QByteArray("quillmate://[S3CR3T\n") << QString();
    }

    void linesOverTheSocket()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, storedKey);
        QTemporaryDir dir;
        const QString socketPath = dir.filePath(QStringLiteral("links"));
        LocalDeepLinkSource source(socketPath);
        QVERIFY(source.listen());
        DeepLinkSource::setInstance(&source);
        SignInScreenState state;
        {
            QLocalSocket socket;
            socket.connectToServer(socketPath);
            QVERIFY(socket.waitForConnected(2000));
            socket.write(bytes);
            socket.flush();
            QTest::qWait(50);
            socket.disconnectFromServer();
        }
        if (storedKey.isNull()) {
            QTRY_COMPARE(state.errorMessage(), kRefused);
            QVERIFY(m_env->credentials.entries.isEmpty());
            QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
        } else {
            QTRY_COMPARE(m_env->credentials.entries.value(kKeyName), storedKey);
            QCOMPARE(state.errorMessage(), QString());
        }
        assertMarkerNowhere(state);
        DeepLinkSource::setInstance(m_links.get());
    }

    void keyProblem_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("sound");
        QTest::addRow("ascii") << QByteArray("sk-abc_123") << true;
        QTest::addRow("printable symbols") << QByteArray("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~") << true;
        QTest::addRow("empty") << QByteArray() << false;
        QTest::addRow("only spaces") << QByteArray("   ") << false;
        QTest::addRow("vertical tab") << QByteArray("a\vb") << false;
        QTest::addRow("escape") << QByteArray("a\x1b[31mb") << false;
        QTest::addRow("private use") << QByteArray("a\xEE\x80\x80") << false;
        QTest::addRow("overlong utf-8 slash") << QByteArray("a\xC0\xAF") << false;
        QTest::addRow("replacement character") << QByteArray("abc\xEF\xBF\xBD") << false;
        QTest::addRow("invalid utf-8 bytes") << QByteArray("abc\xFF\xFE") << false;
        QTest::addRow("other symbols") << QByteArray("abc\xE2\x82\xAC\xC2\xA7") << true;
    }

    void keyProblem()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, sound);
        QCOMPARE(SignInLink::keyProblem(key).isEmpty(), sound);
    }
};

QTEST_GUILESS_MAIN(TestSignInLinks)
#include "tst_sign_in_links.moc"
