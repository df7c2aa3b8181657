// The single-instance socket in one process: what a later start hands over arrives as a link.

#include "platform/local_deep_link_source.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestLocalDeepLinkSource : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString socketPath() const { return m_dir.filePath(QStringLiteral("links")); }

private Q_SLOTS:
    void linkArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link"); // null: none
        QTest::addRow("nothing") << QStringList {} << QString();
        QTest::addRow("a link") << QStringList { "quillmate://auth?api_key=K" } << "quillmate://auth?api_key=K";
        QTest::addRow("after an option") << QStringList { "--verbose", "quillmate:auth?api_key=K" } << "quillmate:auth?api_key=K";
        QTest::addRow("first of two") << QStringList { "quillmate://a", "quillmate://b" } << "quillmate://a";
        QTest::addRow("another scheme is still a link") << QStringList { "https://x.example/" } << "https://x.example/";
        QTest::addRow("a word") << QStringList { "hello" } << QString();
        QTest::addRow("a windows path") << QStringList { "C:\\Users\\me" } << QString();
        QTest::addRow("an option with a colon") << QStringList { "--base-url=http://x" } << QString();
    }

    void linkArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        const std::optional<QString> found = LocalDeepLinkSource::linkArgument(arguments);
        QCOMPARE(found.has_value(), !link.isNull());
        if (found)
            QCOMPARE(*found, link);
    }

    void nobodyListening()
    {
        QVERIFY(!LocalDeepLinkSource::handOver(socketPath(), QStringLiteral("quillmate://x"), 500));
    }

    void handedOverLinksArrive_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("received");
        QTest::addRow("one") << QStringList { "quillmate://auth?api_key=K1" } << QStringList { "quillmate://auth?api_key=K1" };
        QTest::addRow("encoded key kept as sent")
            << QStringList { "quillmate://auth?api_key=a%2Bb%20c" } << QStringList { "quillmate://auth?api_key=a%2Bb%20c" };
        QTest::addRow("several in turn") << QStringList { "quillmate://a", "quillmate://b" }
                                         << QStringList { "quillmate://a", "quillmate://b" };
        QTest::addRow("plain start brings none") << QStringList { "" } << QStringList {};
        QTest::addRow("a newline cannot split a link")
            << QStringList { "quillmate://a?x=1\nquillmate://b" } << QStringList { "quillmate://a?x=1%0Aquillmate://b" };
        QTest::addRow("utf-8") << QStringList { QStringLiteral("quillmate://a?k=é") }
                               << QStringList { QStringLiteral("quillmate://a?k=%C3%A9") };
    }

    void handedOverLinksArrive()
    {
        QFETCH(QStringList, sent);
        QFETCH(QStringList, received);
        LocalDeepLinkSource source(socketPath());
        QVERIFY(source.listen());
        QVERIFY(!source.takeInitialLink()); // a screen is listening from now on
        QSignalSpy links(&source, &DeepLinkSource::linkReceived);
        QSignalSpy errors(&source, &DeepLinkSource::streamError);
        for (const QString &link : sent)
            QVERIFY(LocalDeepLinkSource::handOver(socketPath(), link, 2000));
        if (received.isEmpty()) {
            QTest::qWait(100);
        } else {
            QTRY_COMPARE(links.size(), received.size());
        }
        QCOMPARE(links.size(), received.size());
        for (int i = 0; i < received.size(); ++i)
            QCOMPARE(links.at(i).first().toUrl().toEncoded(), received.at(i).toUtf8());
        QVERIFY(errors.isEmpty());
    }

    // Until a screen has asked for the start link, a handed-over link becomes it.
    void linkBeforeAnyScreenBecomesTheStartLink()
    {
        LocalDeepLinkSource source(socketPath());
        QVERIFY(source.listen());
        QSignalSpy links(&source, &DeepLinkSource::linkReceived);
        QVERIFY(LocalDeepLinkSource::handOver(socketPath(), QStringLiteral("quillmate://auth?api_key=K"), 2000));
        QTRY_VERIFY(source.initialLink().has_value());
        QCOMPARE(source.takeInitialLink()->toEncoded(), QByteArray("quillmate://auth?api_key=K"));
        QVERIFY(!source.takeInitialLink());
        QVERIFY(links.isEmpty());
    }

    void staleSocketFileIsReplaced()
    {
        {
            QFile stale(socketPath());
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        QVERIFY(!LocalDeepLinkSource::handOver(socketPath(), QStringLiteral("quillmate://x"), 500));
        LocalDeepLinkSource source(socketPath());
        QVERIFY(source.listen());
        QVERIFY(source.isListening());
        source.takeInitialLink();
        QSignalSpy links(&source, &DeepLinkSource::linkReceived);
        QVERIFY(LocalDeepLinkSource::handOver(socketPath(), QStringLiteral("quillmate://x"), 2000));
        QTRY_COMPARE(links.size(), 1);
    }

    void socketIsPrivateToTheUser()
    {
        LocalDeepLinkSource source(socketPath());
        QVERIFY(source.listen());
        const QFileDevice::Permissions others = QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
        QCOMPARE(QFile::permissions(socketPath()) & others, QFileDevice::Permissions());
    }

    void overlongMessageIsDropped()
    {
        LocalDeepLinkSource source(socketPath());
        QVERIFY(source.listen());
        source.takeInitialLink();
        QSignalSpy links(&source, &DeepLinkSource::linkReceived);
        QSignalSpy errors(&source, &DeepLinkSource::streamError);
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(QByteArray(200 * 1024, 'a'));
        socket.flush();
        QTRY_VERIFY(!errors.isEmpty());
        QVERIFY(links.isEmpty());
        // The next start is heard again.
        QVERIFY(LocalDeepLinkSource::handOver(socketPath(), QStringLiteral("quillmate://y"), 2000));
        QTRY_COMPARE(links.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLocalDeepLinkSource)
#include "tst_local_deep_link_source.moc"
