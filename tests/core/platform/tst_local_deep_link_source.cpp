// The single-instance socket in one process: what a later start hands over arrives as a link.

#include "platform/local_deep_link_source.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Drives a LocalDeepLinkSource from one thread, over one socket path in a temporary directory
// shared by the whole run. The static helpers (linkArgument, overlongLinkArgument, parseLink) are
// checked on plain values; the rest goes through handOver, a raw QLocalSocket or an open event and
// is read back with signal spies. A source keeps a link as the start link until takeInitialLink
// has been called, so the tests that expect a linkReceived signal call it first. Socket results
// need a running event loop and are awaited with the QTRY macros.
class TestLocalDeepLinkSource : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString socketPath() const { return m_dir.filePath(QStringLiteral("links")); }

    // A sign-in link of exactly `bytes` bytes.
    static QString linkOfSize(qsizetype bytes)
    {
        // The head is 25 ASCII characters, so linkOfSize(100) adds 75 times 'k'. With ASCII alone
        // the length of the string is also its length in UTF-8 bytes, which the limit tests count
        // on. `bytes` must be at least 25.
        const QString head = QStringLiteral("quillmate://auth?api_key=");
        return head + QString(bytes - head.size(), QLatin1Char('k'));
    }

    // `bytes` written in one piece, or in pieces of `chunk` bytes with the event loop running
    // between them so that the receiver reads each piece on its own.
    static void writeInPieces(QLocalSocket &socket, const QByteArray &bytes, qsizetype chunk)
    {
        // 0 asks for one write: the step becomes the whole size and the loop runs once. Empty
        // `bytes` leave the step at 0, but then the loop does not start.
        if (chunk <= 0)
            chunk = bytes.size();
        // The receiver may close the connection half-way, as it does with overlong lines, so the
        // state is checked before each piece. 2500 bytes in pieces of 1000 go out as 1000, 1000
        // and 500, because mid() stops at the end.
        for (qsizetype at = 0; at < bytes.size() && socket.state() == QLocalSocket::ConnectedState; at += chunk) {
            socket.write(bytes.mid(at, chunk));
            socket.flush();
            // Sender and receiver share this thread, so without this call the pieces would pile up
            // unread and a close by the receiver would go unnoticed until the end.
            QCoreApplication::processEvents();
        }
    }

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
        const QString longest = linkOfSize(LocalDeepLinkSource::kMaxLinkBytes);
        const QString overlong = linkOfSize(70 * 1024);
        QTest::addRow("a link at the limit") << QStringList { longest } << longest;
        QTest::addRow("an overlong link") << QStringList { overlong } << QString();
        // An overlong link is skipped and the search goes on, so the short link behind it is the
        // answer.
        QTest::addRow("a link after an overlong one") << QStringList { overlong, "quillmate://auth?api_key=K" }
                                                      << "quillmate://auth?api_key=K";
    }

    void linkArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        const std::optional<QString> found = LocalDeepLinkSource::linkArgument(arguments);
        // A null QString in the table stands for no result; has_value() is compared first so that
        // the optional is read only when it holds something.
        QCOMPARE(found.has_value(), !link.isNull());
        if (found)
            QCOMPARE(*found, link);
    }

    // A link too long to take is not passed over in silence: it is refused, and the screen says so.
    void overlongLinkArgument_data()
    {
        QTest::addColumn<QStringList>("positional");
        QTest::addColumn<bool>("found");
        const QString longest = linkOfSize(LocalDeepLinkSource::kMaxLinkBytes);
        const QString overlong = linkOfSize(LocalDeepLinkSource::kMaxLinkBytes + 1);
        QTest::addRow("nothing") << QStringList {} << false;
        QTest::addRow("a link at the limit") << QStringList { longest } << false;
        QTest::addRow("an overlong link") << QStringList { overlong } << true;
        QTest::addRow("after an option") << QStringList { "--verbose", overlong } << true;
        // Length alone is not enough: 71680 letters without a scheme are no link, and an argument
        // that starts with a dash is an option even with a link inside it.
        QTest::addRow("an overlong word") << QStringList { QString(70 * 1024, QLatin1Char('w')) } << false;
        QTest::addRow("an overlong option") << QStringList { "--x=quillmate://" + overlong } << false;
    }

    void overlongLinkArgument()
    {
        QFETCH(QStringList, positional);
        QFETCH(bool, found);
        const std::optional<QString> argument = LocalDeepLinkSource::overlongLinkArgument(positional);
        QCOMPARE(argument.has_value(), found);
        if (found)
            QCOMPARE(*argument, positional.constLast());
    }

    void nobodyListening()
    {
        // The slots run in the order they are declared, and no source has listened on this path
        // yet, so there is no socket to connect to. handOver must answer false instead of claiming
        // delivery.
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
        // The newline ends a line on the socket, so one inside a link has to travel as %0A; left
        // raw, the text would arrive as two links.
        QTest::addRow("a newline cannot split a link")
            << QStringList { "quillmate://a?x=1\nquillmate://b" } << QStringList { "quillmate://a?x=1%0Aquillmate://b" };
        // é is U+00E9, the two bytes C3 A9 in UTF-8, and so %C3%A9 once encoded.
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
        // Waiting for a count of 0 would succeed at once and prove nothing, so the empty case
        // gives a stray link 100 ms to turn up.
        if (received.isEmpty()) {
            QTest::qWait(100);
        } else {
            QTRY_COMPARE(links.size(), received.size());
        }
        QCOMPARE(links.size(), received.size());
        // Compared in encoded form, because toString() would decode parts such as %20 and hide a
        // change in the escapes.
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
        // initialLink() only looks, so it can be polled; takeInitialLink() then hands the link out
        // once and a second call finds nothing.
        QTRY_VERIFY(source.initialLink().has_value());
        QCOMPARE(source.takeInitialLink()->toEncoded(), QByteArray("quillmate://auth?api_key=K"));
        QVERIFY(!source.takeInitialLink());
        QVERIFY(links.isEmpty());
    }

    void staleSocketFileIsReplaced()
    {
        {
            // An ordinary file at the path plays the part of a socket left behind by a process
            // that is gone: connecting to it fails, but its name is still in the way of a new
            // server.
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
        // Only the group and other bits are looked at: with mode 0600 the mask leaves nothing,
        // with 0660 it leaves the two group bits and the test fails.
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
        // 204800 bytes without a newline: the error has to come from the amount held, as no line
        // end ever arrives.
        socket.write(QByteArray(200 * 1024, 'a'));
        socket.flush();
        QTRY_VERIFY(!errors.isEmpty());
        QVERIFY(links.isEmpty());
        // The next start is heard again.
        QVERIFY(LocalDeepLinkSource::handOver(socketPath(), QStringLiteral("quillmate://y"), 2000));
        QTRY_COMPARE(links.size(), 1);
    }

    // The limit holds however the bytes arrive: a line within it is delivered whole, a longer
    // one is dropped with an error, and the next start is heard again.
    void linkSizeLimit_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("chunk"); // 0: the whole line with its newline in one write
        QTest::addColumn<bool>("delivered");
        const int limit = int(LocalDeepLinkSource::kMaxLinkBytes);
        // The same sizes go through three ways of writing, because a line in one write may already
        // be whole when it is read, while pieces have to be put together across reads.
        for (const int chunk : { 0, 1000, 4096 }) {
            const QByteArray how = chunk ? "in pieces of " + QByteArray::number(chunk) : QByteArray("in one write");
            QTest::addRow("short link %s", how.constData()) << 100 << chunk << true;
            // The newline that linkSizeLimit adds is not part of the size: at the limit,
            // kMaxLinkBytes + 1 bytes go out and the link is still taken, while one more byte in
            // the link itself is too much.
            QTest::addRow("at the limit %s", how.constData()) << limit << chunk << true;
            QTest::addRow("one byte over %s", how.constData()) << limit + 1 << chunk << false;
            QTest::addRow("70 KB %s", how.constData()) << 70 * 1024 << chunk << false;
            QTest::addRow("a megabyte %s", how.constData()) << 1024 * 1024 << chunk << false;
        }
    }

    void linkSizeLimit()
    {
        QFETCH(int, bytes);
        QFETCH(int, chunk);
        QFETCH(bool, delivered);
        LocalDeepLinkSource source(socketPath());
        QVERIFY(source.listen());
        source.takeInitialLink();
        QSignalSpy links(&source, &DeepLinkSource::linkReceived);
        QSignalSpy errors(&source, &DeepLinkSource::streamError);
        const QString link = linkOfSize(bytes);
        {
            // The socket lives only in this block. The result is awaited before it closes, and it
            // is gone before handOver opens the next connection.
            QLocalSocket socket;
            socket.connectToServer(socketPath());
            QVERIFY(socket.waitForConnected(2000));
            writeInPieces(socket, link.toUtf8() + '\n', chunk);
            if (delivered)
                QTRY_COMPARE(links.size(), 1);
            else
                QTRY_COMPARE(errors.size(), 1);
        }
        if (delivered) {
            QCOMPARE(links.first().first().toUrl().toEncoded().size(), bytes);
            QVERIFY(errors.isEmpty());
        } else {
            QVERIFY(links.isEmpty());
            QCOMPARE(errors.first().first().toString(), QStringLiteral("A link handed over was too long"));
        }
        QVERIFY(LocalDeepLinkSource::handOver(socketPath(), QStringLiteral("quillmate://auth?api_key=NEXT"), 2000));
        // Counts are running totals: a delivered link plus NEXT makes 2, a dropped one leaves NEXT
        // alone with 1.
        QTRY_COMPARE(links.size(), delivered ? 2 : 1);
        QCOMPARE(links.last().first().toUrl().toEncoded(), QByteArray("quillmate://auth?api_key=NEXT"));
        QCOMPARE(errors.size(), delivered ? 0 : 1);
    }

    // A line ends where its newline is, so a dropped line does not swallow the ones after it.
    void goodLinkAfterADroppedOneOnTheSameConnection_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::addRow("in one write") << 0;
        QTest::addRow("in pieces") << 1000;
    }

    void goodLinkAfterADroppedOneOnTheSameConnection()
    {
        QFETCH(int, chunk);
        LocalDeepLinkSource source(socketPath());
        QVERIFY(source.listen());
        source.takeInitialLink();
        QSignalSpy links(&source, &DeepLinkSource::linkReceived);
        QSignalSpy errors(&source, &DeepLinkSource::streamError);
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        QVERIFY(socket.waitForConnected(2000));
        // Small pieces of an overlong line end the connection (no newline within the limit), so
        // only the one-write case can go on; the pieces case shows the connection is dropped.
        writeInPieces(socket, linkOfSize(70 * 1024).toUtf8() + "\nquillmate://auth?api_key=AFTER\n", chunk);
        QTRY_COMPARE(errors.size(), 1);
        if (chunk == 0) {
            QTRY_COMPARE(links.size(), 1);
            QCOMPARE(links.first().first().toUrl().toEncoded(), QByteArray("quillmate://auth?api_key=AFTER"));
        } else {
            QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
            QVERIFY(links.isEmpty());
        }
        // Checked again at the end: the rest of the dropped line must not raise a second error.
        QCOMPARE(errors.size(), 1);
    }

    void parseLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link"); // null: none
        QTest::addColumn<bool>("error");
        // Blank text is a plain start, not a fault: neither a link nor an error comes back.
        QTest::addRow("empty") << "" << QString() << false;
        QTest::addRow("only spaces") << " \t " << QString() << false;
        QTest::addRow("a link") << "quillmate://auth?api_key=K" << "quillmate://auth?api_key=K" << false;
        QTest::addRow("spaces around") << "  quillmate://auth?api_key=K\r" << "quillmate://auth?api_key=K" << false;
        QTest::addRow("at the limit") << linkOfSize(LocalDeepLinkSource::kMaxLinkBytes)
                                      << linkOfSize(LocalDeepLinkSource::kMaxLinkBytes) << false;
        QTest::addRow("over the limit") << linkOfSize(LocalDeepLinkSource::kMaxLinkBytes + 1) << QString() << true;
        // The limit counts bytes, not characters. é takes two bytes, so kMaxLinkBytes / 2 of them
        // fill the limit to within a byte and the 25 bytes in front carry it over, although the
        // string has fewer characters than the limit.
        QTest::addRow("over the limit in utf-8 bytes")
            << QStringLiteral("quillmate://auth?api_key=") + QString(LocalDeepLinkSource::kMaxLinkBytes / 2, QChar(0xE9))
            << QString() << true;
        // The bracket opens an IPv6 host that is never closed, which QUrl does not accept.
        QTest::addRow("not a valid link") << "quillmate://[bad" << QString() << true;
    }

    void parseLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(bool, error);
        QString why;
        const std::optional<QUrl> url = LocalDeepLinkSource::parseLink(text, &why);
        QCOMPARE(url.has_value(), !link.isNull());
        if (url)
            QCOMPARE(QString::fromUtf8(url->toEncoded()), link);
        // `why` starts empty, so it shows whether an error was reported. Three outcomes are told
        // apart: a link, nothing, or nothing with a reason.
        QCOMPARE(!why.isEmpty(), error);
    }

    // A link that comes as an open event (macOS) is held to the same limit.
    // Each line that cannot be taken as a link is refused out loud (the sign-in screen shows
    // it); the lines after it on the same connection still count.
    void unreadableLinesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error"); // null: the line is a link
        QTest::addRow("a link") << QByteArray("quillmate://auth?api_key=K") << QString();
        QTest::addRow("two invalid bytes") << QByteArray("quillmate://auth?api_key=abc\xff\xfe")
                                           << QStringLiteral("A link handed over was not UTF-8 text");
        // E2 opens a three-byte sequence, but only one more byte follows before the line ends.
        QTest::addRow("a truncated sequence") << QByteArray("quillmate://auth?api_key=abc\xe2\x82")
                                              << QStringLiteral("A link handed over was not UTF-8 text");
        // C0 AF spells '/' in two bytes where UTF-8 allows only the one byte 2F. The literal is
        // split because b is a hex digit and would otherwise be read as part of the \xaf escape.
        QTest::addRow("an overlong slash") << QByteArray("quillmate://auth?api_key=a\xc0\xaf" "b")
                                           << QStringLiteral("A link handed over was not UTF-8 text");
        // ED A0 80 would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
        QTest::addRow("a surrogate") << QByteArray("quillmate://auth?api_key=a\xed\xa0\x80")
                                     << QStringLiteral("A link handed over was not UTF-8 text");
        QTest::addRow("not a valid link") << QByteArray("quillmate://[bad")
                                          << QStringLiteral("A link handed over was not a valid link");
        QTest::addRow("one byte over the limit") << linkOfSize(LocalDeepLinkSource::kMaxLinkBytes + 1).toUtf8()
                                                 << QStringLiteral("A link handed over was too long");
    }

    void unreadableLinesAreRefused()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        LocalDeepLinkSource source(socketPath());
        QVERIFY(source.listen());
        source.takeInitialLink();
        QSignalSpy links(&source, &DeepLinkSource::linkReceived);
        QSignalSpy errors(&source, &DeepLinkSource::streamError);
        QSignalSpy refused(&source, &DeepLinkSource::linkRefused);
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(line + "\nquillmate://auth?api_key=NEXT\n");
        socket.flush();
        const int expectedLinks = error.isNull() ? 2 : 1;
        // Lines are taken in order, so once NEXT has arrived the first line has been dealt with
        // and the error counts can be compared without waiting.
        QTRY_COMPARE(links.size(), expectedLinks);
        QCOMPARE(links.last().first().toUrl().toEncoded(), QByteArray("quillmate://auth?api_key=NEXT"));
        if (error.isNull()) {
            QVERIFY(errors.isEmpty());
            QVERIFY(refused.isEmpty());
        } else {
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.first().first().toString(), error);
            QCOMPARE(refused.size(), 1);
        }
    }

    // What a connection may hold before its line ends is capped: past the cap the connection
    // is closed, at it the sender may still finish its line.
    void unfinishedLineIsCapped_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("closed");
        const int limit = int(LocalDeepLinkSource::kMaxLinkBytes);
        QTest::addRow("short") << 100 << false;
        QTest::addRow("at the cap") << limit << false;
        QTest::addRow("one byte past the cap") << limit + 1 << true;
        QTest::addRow("four megabytes") << 4 * 1024 * 1024 << true;
    }

    void unfinishedLineIsCapped()
    {
        QFETCH(int, bytes);
        QFETCH(bool, closed);
        LocalDeepLinkSource source(socketPath());
        QVERIFY(source.listen());
        source.takeInitialLink();
        QSignalSpy links(&source, &DeepLinkSource::linkReceived);
        QSignalSpy refused(&source, &DeepLinkSource::linkRefused);
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        QVERIFY(socket.waitForConnected(2000));
        // No newline is sent. Pieces of 65536 bytes make 64 writes of the four megabytes, unless
        // the connection is closed first, which ends the loop in writeInPieces.
        writeInPieces(socket, linkOfSize(bytes).toUtf8(), 64 * 1024);
        if (closed) {
            QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
            QCOMPARE(refused.size(), 1);
            QVERIFY(links.isEmpty());
        } else {
            // The open state is already true at this point, so the wait gives a wrong close the
            // time to show.
            QTest::qWait(100);
            QCOMPARE(socket.state(), QLocalSocket::ConnectedState);
            QVERIFY(refused.isEmpty());
            // The lone newline completes the line, and the link has to come out at its full size,
            // even when the connection was holding exactly the limit.
            socket.write("\n");
            socket.flush();
            QTRY_COMPARE(links.size(), 1);
            QCOMPARE(links.first().first().toUrl().toEncoded().size(), bytes);
        }
    }

    void fileOpenEvent_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("consumed");
        QTest::addRow("a link") << QUrl(QStringLiteral("quillmate://auth?api_key=K")) << true << true;
        QTest::addRow("at the limit") << QUrl(linkOfSize(LocalDeepLinkSource::kMaxLinkBytes)) << true << true;
        QTest::addRow("overlong") << QUrl(linkOfSize(70 * 1024)) << false << true;
        // A local file is not for this source: it lets the event pass and reports no error,
        // whereas the overlong link is kept from going further and reported.
        QTest::addRow("a local file") << QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt")) << false << false;
    }

    void fileOpenEvent()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, delivered);
        QFETCH(bool, consumed);
        LocalDeepLinkSource source(socketPath());
        source.takeInitialLink();
        // A filter on the application object sees events sent to other objects too, so `target`
        // can be a bare QObject. listen() is not needed, since open events do not come by the
        // socket.
        QCoreApplication::instance()->installEventFilter(&source);
        QSignalSpy links(&source, &DeepLinkSource::linkReceived);
        QSignalSpy errors(&source, &DeepLinkSource::streamError);
        QFileOpenEvent event(url);
        QObject target;
        // A plain QObject returns false for this event, so true can only mean that the filter
        // consumed it.
        const bool handled = QCoreApplication::sendEvent(&target, &event);
        // Removed before the first check, because a failed QCOMPARE leaves the function at once.
        QCoreApplication::instance()->removeEventFilter(&source);
        QCOMPARE(handled, consumed);
        QCOMPARE(links.size(), delivered ? 1 : 0);
        if (delivered)
            QCOMPARE(links.first().first().toUrl(), url);
        QCOMPARE(errors.size(), consumed && !delivered ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestLocalDeepLinkSource)
#include "tst_local_deep_link_source.moc"
