// The actions on one message: the cleaning rules, copy, share, the markdown toggle, speech,
// the three-dots menu, edit and the sending suggestions.
#include "screens/chat/chat_screen_state.h"
#include "doubles/recording_doubles.h"
#include "run_task.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
ChatMessage record(std::initializer_list<std::pair<const char *, const char *>> keys)
{
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    for (const auto &[k, v] : keys)
        m[k] = v;
    return ChatMessage::fromJson(m);
}
} // namespace

// Each test builds its own ChatScreenState, acts on a message by its row, and then reads what the
// recording doubles, the signal spies or the stored record show. The doubles stand in for speech,
// clipboard and sharing, so nothing reaches the system.
class TestMessageActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. The doubles are installed here, before any
    // test body creates its state.
    void init()
    {
        env = std::make_unique<TestEnv>();
        TextToSpeech::setInstance(&tts);
        Clipboard::setInstance(&clipboard);
        ShareService::setInstance(&share);
    }
    // Runs after each row, also after a failed one. The doubles must be emptied because they live
    // as long as the test object, and the tests compare whole lists of calls: one left-over entry
    // would break the next row. The environment goes last, when the state of the test body is
    // already gone.
    void cleanup()
    {
        TextToSpeech::setInstance(nullptr);
        Clipboard::setInstance(nullptr);
        ShareService::setInstance(nullptr);
        tts.calls.clear();
        clipboard.texts.clear();
        share.shared.clear();
        env.reset();
    }

    // With markdown true the marks are stripped; with false the text keeps its marks and only runs
    // of line feeds and the outer blanks change.
    void copyCleaning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<QString>("expected");
        // The heading mark, the list hyphen and the asterisks go, and the link keeps its label but
        // loses its target.
        QTest::addRow("heading, list, bold, link") << "## Title\n- **bold** [site](x)" << true << "Title\nbold site";
        QTest::addRow("inline code") << "Run `ls -l` now" << true << "Run ls -l now";
        // A heading mark is at most six hashes with the blank after them. Of seven hashes the last
        // six go together with the blank, and the first one stays in front of the x.
        QTest::addRow("seven hashes keep one") << "####### x" << true << "#x";
        QTest::addRow("hash without space stays") << "#tag" << true << "#tag";
        // Each link has to end at its own bracket; a greedy match from the first "[" to the last
        // ")" would swallow the " and " between them.
        QTest::addRow("two links") << "[a](1) and [b](2)" << true << "a and b";
        QTest::addRow("hyphen without space stays") << "well-known" << true << "well-known";
        // Shortening runs of line feeds belongs to the raw branch only, so the four here stay
        // four.
        QTest::addRow("markdown keeps blank runs") << "a\n\n\n\nb" << true << "a\n\n\n\nb";
        QTest::addRow("raw: five line feeds become two") << "a\n\n\n\n\nb" << false << "a\n\nb";
        // Two line feeds are the length that longer runs are cut down to, so a single blank line
        // between paragraphs survives.
        QTest::addRow("raw: two line feeds stay") << "a\n\nb" << false << "a\n\nb";
        QTest::addRow("raw keeps marks") << "**a** `b` [c](d)" << false << "**a** `b` [c](d)";
        // Blanks, line feeds and the tab are all trimmed from both ends.
        QTest::addRow("trimmed") << "  \n hello \n\t" << false << "hello";
        QTest::addRow("empty") << "" << true << "";
    }
    void copyCleaning()
    {
        QFETCH(QString, text);
        QFETCH(bool, markdown);
        QFETCH(QString, expected);
        QCOMPARE(MessageActions::copyCleaning(text, markdown), expected);
    }

    // Speech cleaning removes the markdown marks as copying does, and also short codes and emoji,
    // which should not be read aloud.
    void speechCleaning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Removing the short code leaves the blanks on both sides of it, hence two inside the
        // result. The blank before the sun becomes the last character and is trimmed.
        QTest::addRow("short code and sun") << QString::fromUtf8("Hello :wave: world \u2600") << "Hello  world";
        QTest::addRow("markdown marks") << "## Title\n- **bold** [site](x) `c`" << "Title\nbold site c";
        // Both characters are the very ends of the removed range, so an exclusive bound on either
        // side would leave one of them in the text.
        QTest::addRow("pictograph range ends")
                << QString::fromUtf8("a\U0001F300b\U0001F9FFc") << "abc";
        // Each character lies one code point beyond a range: U+1FA00 above U+1F9FF, U+2700 above
        // U+26FF, and U+1F2FF below U+1F300. None may be removed.
        QTest::addRow("outside the ranges stays")
                << QString::fromUtf8("a\U0001FA00b\u2700c\U0001F2FF") << QString::fromUtf8("a\U0001FA00b\u2700c\U0001F2FF");
        QTest::addRow("misc symbols range ends") << QString::fromUtf8("\u2600x\u26FF") << "x";
        // A blank or a digit between the colons means that it is ordinary text, so both parts
        // stay.
        QTest::addRow("not a short code") << ":not a code: :a1:" << ":not a code: :a1:";
        // An underscore is allowed inside a short code, unlike the digit in the row above.
        QTest::addRow("underscored short code") << "hi :thumbs_up:!" << "hi !";
        // Once both emoji are gone only the blank between them is left, and trimming makes the
        // result empty.
        QTest::addRow("only emoji") << QString::fromUtf8("\U0001F600 \u263A") << "";
    }
    void speechCleaning()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MessageActions::speechCleaning(text), expected);
    }

    // The view mode decides whether the marks are stripped. An empty string in the column stands
    // for a message without a view mode, which copies with its marks, just as a raw one does.
    void copyPutsCleanedTextOnClipboardWithNotice_data()
    {
        QTest::addColumn<QString>("viewMode");
        QTest::addColumn<QString>("expected");
        QTest::addRow("markdown") << "markdown" << "Title\nbold site";
        QTest::addRow("raw") << "raw" << "## Title\n- **bold** [site](x)";
        QTest::addRow("absent") << "" << "## Title\n- **bold** [site](x)";
    }
    void copyPutsCleanedTextOnClipboardWithNotice()
    {
        QFETCH(QString, viewMode);
        QFETCH(QString, expected);
        ChatScreenState state;
        ChatMessage m = ChatMessage::bot(QStringLiteral("## Title\n- **bold** [site](x)"));
        // An empty value leaves the field unset instead of storing an empty view mode.
        if (!viewMode.isEmpty())
            m.viewMode = viewMode;
        state.conversation()->replaceMessages({ m });
        QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
        state.messageActions()->copyMessage(0);
        // Comparing the whole list also proves that the clipboard was written only once.
        QCOMPARE(clipboard.texts, QStringList { expected });
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Text copied to clipboard!"));
    }

    // Unlike copyMessage, these two commands fix the form of the text themselves, so the rows pair
    // each with different view modes to show that the mode has no influence.
    void copyVariantsPutTheirTextOnClipboard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("viewMode");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("expected");
        // One answer holds the cases that matter: heading, list, link, fenced code with two blanks
        // in a row, a long run of line feeds, a table and a final line feed.
        const QString answer = QStringLiteral("## Title\n\n- **bold** [site](https://x.org)\n\n```sh\nls  -l\n```\n\n\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n");
        // Nothing may be cleaned or trimmed here: the run of line feeds and the final one must
        // arrive on the clipboard as they are stored.
        QTest::addRow("markdown: stored text exactly") << answer << "markdown" << false << answer;
        QTest::addRow("markdown of a raw message: still the stored text") << answer << "raw" << false << answer;
        // The list hyphen becomes a bullet, the link keeps its label, and the code loses its fence
        // but keeps both blanks. Table cells are joined by a tab and the delimiter row disappears,
        // while the run of line feeds shrinks to one blank line.
        QTest::addRow("plain: rendered, no markup")
                << answer << "markdown" << true
                << QString::fromUtf8("Title\n\n\u2022 bold site\n\nls  -l\n\na\tb\n1\t2");
        QTest::addRow("plain of a raw message: rendered all the same")
                << answer << "raw" << true << QString::fromUtf8("Title\n\n\u2022 bold site\n\nls  -l\n\na\tb\n1\t2");
        // Asterisks within a code span are content: only the backticks go. Stripping marks by
        // pattern after rendering would lose them.
        QTest::addRow("plain keeps what only looks like markup in code")
                << "`**x**`" << "" << true << "**x**";
        // An empty answer is still copied, and the notice still appears.
        QTest::addRow("empty text") << "" << "markdown" << true << "";
    }
    void copyVariantsPutTheirTextOnClipboard()
    {
        QFETCH(QString, text);
        QFETCH(QString, viewMode);
        QFETCH(bool, plain);
        QFETCH(QString, expected);
        ChatScreenState state;
        ChatMessage m = ChatMessage::bot(text);
        if (!viewMode.isEmpty())
            m.viewMode = viewMode;
        // The question in front puts the answer on row 1, so a command that ignored its row
        // argument would copy "q" and fail.
        state.conversation()->replaceMessages({ ChatMessage::user(QStringLiteral("q")), m });
        QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
        if (plain)
            state.messageActions()->copyAsPlainText(1);
        else
            state.messageActions()->copyAsMarkdown(1);
        QCOMPARE(clipboard.texts, QStringList { expected });
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Text copied to clipboard!"));
        // A row that is not there copies nothing.
        state.messageActions()->copyAsPlainText(2);
        // Row 2 was just past the end of the two messages and -1 lies before the start; after both
        // calls the clipboard must still hold the single earlier text.
        state.messageActions()->copyAsMarkdown(-1);
        QCOMPARE(clipboard.texts.size(), 1);
    }

    // A picture has no text, so the clipboard receives an empty string rather than the base64
    // data, and the notice is shown as for any other copy.
    void copyOfImageMessageCopiesEmptyText()
    {
        ChatScreenState state;
        state.conversation()->replaceMessages({ ChatMessage::picture("aGVsbG8=") });
        QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
        state.messageActions()->copyMessage(0);
        QCOMPARE(clipboard.texts, QStringList { QString() });
        QCOMPARE(notices.size(), 1);
    }

    // Sharing passes on the stored text as it is. The outer blanks, the asterisks and the four
    // line feeds all stay, although the message is in markdown mode and copying would strip its
    // marks.
    void shareText()
    {
        ChatScreenState state;
        state.conversation()->replaceMessages({ ChatMessage::markdown(QStringLiteral("  **Hi**\n\n\n\nthere ")) });
        state.messageActions()->shareMessage(0);
        QCOMPARE(share.shared.size(), 1);
        QCOMPARE(share.shared.at(0).isFile, false);
        QCOMPARE(share.shared.at(0).text, QStringLiteral("  **Hi**\n\n\n\nthere "));
    }

    // The message stores the picture as base64, while the share target must receive the decoded
    // bytes as a file, with a type and a caption.
    void shareImageAsPng()
    {
        ChatScreenState state;
        // The length is given explicitly: eight bytes of PNG signature and the four of "fake" make
        // twelve.
        const QByteArray bytes("\x89PNG\r\n\x1a\nfake", 12);
        state.conversation()->replaceMessages({ ChatMessage::picture(bytes.toBase64()) });
        state.messageActions()->shareMessage(0);
        QCOMPARE(share.shared.size(), 1);
        QCOMPARE(share.shared.at(0).isFile, true);
        QCOMPARE(share.shared.at(0).bytes, bytes);
        QCOMPARE(share.shared.at(0).mimeType, QStringLiteral("image/png"));
        QCOMPARE(share.shared.at(0).text, QStringLiteral("Generated Image from Quillmate"));
    }

    // By default QByteArray::fromBase64 skips characters outside its alphabet, so a plain decode
    // of this text would share a file of meaningless bytes. The blanks and the exclamation mark
    // have to make the share fail instead.
    void shareOfInvalidBase64SharesNothing()
    {
        ChatScreenState state;
        state.conversation()->replaceMessages({ ChatMessage::picture("not base64 at all!") });
        state.messageActions()->shareMessage(0);
        QVERIFY(share.shared.isEmpty());
    }

    // The toggle flips what is shown; an answer without a view mode is shown rendered.
    void toggleViewModeWritesTheRecord_data()
    {
        // The records are JSON texts compared as strings, so key order counts as well: viewMode
        // has to be written after the existing keys.
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("rendered");
        QTest::addColumn<QString>("afterOne");
        QTest::addColumn<QString>("afterTwo");
        // Without a view mode an answer counts as rendered, so the first toggle writes "raw". The
        // second writes "markdown" and does not remove the key, so the record differs from the one
        // it started with.
        QTest::addRow("answer without view mode")
                << R"({"role":"bot","text":"a\n\n\n\n\nb"})" << true
                << R"({"role":"bot","text":"a\n\n\n\n\nb","viewMode":"raw"})"
                << R"({"role":"bot","text":"a\n\n\n\n\nb","viewMode":"markdown"})";
        QTest::addRow("answer stored raw")
                << R"({"role":"bot","text":"x","viewMode":"raw"})" << false
                << R"({"role":"bot","text":"x","viewMode":"markdown"})"
                << R"({"role":"bot","text":"x","viewMode":"raw"})";
        QTest::addRow("answer stored rendered")
                << R"({"role":"bot","text":"x","viewMode":"markdown"})" << true
                << R"({"role":"bot","text":"x","viewMode":"raw"})"
                << R"({"role":"bot","text":"x","viewMode":"markdown"})";
        // A question without a view mode is shown as written, so its first toggle goes to
        // "markdown", the opposite of an answer.
        QTest::addRow("question without view mode")
                << R"({"role":"user","text":"q"})" << false
                << R"({"role":"user","text":"q","viewMode":"markdown"})"
                << R"({"role":"user","text":"q","viewMode":"raw"})";
        // A bot message is rendered by default only if it has text; this picture starts as not
        // rendered.
        QTest::addRow("picture without view mode")
                << R"({"role":"bot","image":"aGk="})" << false
                << R"({"role":"bot","image":"aGk=","viewMode":"markdown"})"
                << R"({"role":"bot","image":"aGk=","viewMode":"raw"})";
        // Only "markdown" counts as rendered. The unknown value is treated like raw and is
        // overwritten by the first toggle.
        QTest::addRow("unknown view mode shows as written")
                << R"({"role":"bot","text":"x","viewMode":"fancy"})" << false
                << R"({"role":"bot","text":"x","viewMode":"markdown"})"
                << R"({"role":"bot","text":"x","viewMode":"raw"})";
    }
    void toggleViewModeWritesTheRecord()
    {
        QFETCH(QString, record);
        QFETCH(bool, rendered);
        QFETCH(QString, afterOne);
        QFETCH(QString, afterTwo);
        ChatScreenState state;
        // Watches the model through the whole test and turns any breach of the item model rules,
        // such as wrong row signals, into a test failure.
        QAbstractItemModelTester tester(state.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        state.conversation()->replaceMessages({ ChatMessage::fromJson(nlohmann::ordered_json::parse(record.toStdString())) });
        // Created after the messages are loaded, so it counts only what the toggles emit.
        QSignalSpy changed(state.messages(), &QAbstractItemModel::dataChanged);
        const QModelIndex idx = state.messages()->index(0);
        QCOMPARE(idx.data(MessageListModel::IsMarkdownRole).toBool(), rendered);

        state.messageActions()->toggleViewMode(0);
        // One toggle must announce itself once, or a view would keep the old rendering or redraw
        // needlessly.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(idx.data(MessageListModel::IsMarkdownRole).toBool(), !rendered);
        QCOMPARE(QString::fromStdString(state.conversation()->messageList().at(0).toJson().dump()), afterOne);

        state.messageActions()->toggleViewMode(0);
        QCOMPARE(idx.data(MessageListModel::IsMarkdownRole).toBool(), rendered);
        QCOMPARE(QString::fromStdString(state.conversation()->messageList().at(0).toJson().dump()), afterTwo);
    }

    // A toggle changes the record in memory only. It reaches the preferences with the next message
    // that is added, because that saves the whole conversation.
    void toggleIsNotSavedByItself()
    {
        ChatScreenState state;
        state.conversation()->addMessage(ChatMessage::user(QStringLiteral("hi")));
        state.conversation()->addMessage(ChatMessage::bot(QStringLiteral("raw reply")));
        // Sessions are stored under this prefix followed by the session id.
        const QString key = QStringLiteral("session_") + state.conversation()->sessionId();
        const auto before = env->prefs->getString(key);
        // The closing brace right after the text shows that no view mode has been stored yet;
        // without this check the later comparison would prove little.
        QVERIFY(before && before->contains(QStringLiteral(R"("text":"raw reply"})")));
        state.messageActions()->toggleViewMode(1);
        // Compares the entire stored string, so any write with changed content would be noticed.
        QCOMPARE(env->prefs->getString(key), before);
        state.conversation()->addMessage(ChatMessage::user(QStringLiteral("again")));
        // The answer was shown rendered: the toggle made it raw.
        QVERIFY(env->prefs->getString(key)->contains(QStringLiteral(R"("text":"raw reply","viewMode":"raw")")));
    }

    void speakAndStop()
    {
        ChatScreenState state;
        // The first message holds a short code and an emoji, so the recorded call also shows that
        // the text was cleaned for speech first.
        state.conversation()->replaceMessages({ ChatMessage::markdown(QString::fromUtf8("Hello :wave: world \u2600")),
                                ChatMessage::bot(QStringLiteral("other")) });
        QSignalSpy speaking(state.messageActions(), &MessageActions::isSpeakingChanged);
        state.messageActions()->speakMessage(0);
        // Speech may start only once the event loop runs, so the flag is waited for here, whereas
        // the stop below is expected to take effect at once.
        QTRY_VERIFY(state.messageActions()->isSpeaking());
        QCOMPARE(tts.calls, QStringList { QStringLiteral("speak:Hello  world") });

        // One flag for the whole screen: any bubble's button stops the speech.
        state.messageActions()->speakMessage(1);
        QVERIFY(!state.messageActions()->isSpeaking());
        // The second message is not spoken: while speech is running, the call only stops it, so
        // "speak:other" must not appear.
        QCOMPARE(tts.calls, (QStringList { QStringLiteral("speak:Hello  world"), QStringLiteral("stop") }));
        // One change when the flag rises and one when it falls.
        QCOMPARE(speaking.size(), 2);
    }

    void finishedSpeakingClearsFlag()
    {
        ChatScreenState state;
        // Runs to its end before speaking, as the rest of the test depends on the engine's
        // finished signal and not on a stop call.
        runTask(state.messageActions()->initTts());
        state.conversation()->replaceMessages({ ChatMessage::bot(QStringLiteral("hi")) });
        state.messageActions()->speakMessage(0);
        QTRY_VERIFY(state.messageActions()->isSpeaking());
        // The flag is checked right after the signal without waiting, so it has to be cleared
        // directly in response to it.
        Q_EMIT tts.finished();
        QVERIFY(!state.messageActions()->isSpeaking());
    }

    void menuNotices_data()
    {
        QTest::addColumn<bool>("like");
        QTest::addColumn<QString>("notice");
        QTest::addRow("like") << true << "You liked this response!";
        QTest::addRow("dislike") << false << "You disliked this response.";
    }
    void menuNotices()
    {
        QFETCH(bool, like);
        QFETCH(QString, notice);
        ChatScreenState state;
        state.conversation()->replaceMessages({ ChatMessage::bot(QStringLiteral("x")) });
        QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
        like ? state.messageActions()->likeMessage(0) : state.messageActions()->dislikeMessage(0);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), notice);
        // The opinion is only acknowledged by a notice; the message record must stay exactly as it
        // was.
        QCOMPARE(state.conversation()->messageList().at(0).toJson().dump(), R"({"role":"bot","text":"x"})");
    }

    // The dialog request carries three values: the content, whether it is an image, and whether
    // there is any content at all. An empty text and a missing text both arrive as an empty
    // string, and only the third value tells them apart.
    void reportPassesTextOrImage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addRow("text") << "text" << "some reply";
        QTest::addRow("image") << "image" << "aGVsbG8=";
        QTest::addRow("empty text") << "text" << "";
        QTest::addRow("neither") << "none" << "";
    }
    void reportPassesTextOrImage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        ChatScreenState state;
        // Starts as a text message and is then replaced by a picture or stripped of its text,
        // depending on the kind.
        ChatMessage message = ChatMessage::markdown(content);
        if (kind == QLatin1String("image"))
            message = ChatMessage::picture(content.toLatin1());
        else if (kind == QLatin1String("none"))
            message.text.reset();
        state.conversation()->replaceMessages({ message });
        QSignalSpy report(&state, &ChatScreenState::reportDialogRequested);
        state.messageActions()->reportMessage(0);
        QCOMPARE(report.size(), 1);
        QCOMPARE(report.at(0).at(0).toString(), content);
        QCOMPARE(report.at(0).at(1).toBool(), kind == QLatin1String("image"));
        QCOMPARE(report.at(0).at(2).toBool(), kind != QLatin1String("none"));
    }

    // Editing copies the question into the input, over whatever was typed there, and scrolls down
    // once. It removes nothing: the question and its answer both stay in the conversation.
    void editPutsTextInInputAndScrolls()
    {
        ChatScreenState state;
        state.conversation()->replaceMessages({ ChatMessage::user(QStringLiteral("old question")),
                                ChatMessage::bot(QStringLiteral("answer")) });
        state.composer()->setText(QStringLiteral("typed"));
        QSignalSpy scroll(&state, &ChatScreenState::scrollToBottomRequested);
        state.messageActions()->editMessage(0);
        QCOMPARE(state.composer()->text(), QStringLiteral("old question"));
        QCOMPARE(scroll.size(), 1);
        QCOMPARE(state.conversation()->messageList().size(), 2);
    }

    // A suggestion chosen while a request is running is not sent, but its text must not be lost:
    // it waits in the input, the suggestions are hidden and no message is added.
    void suggestionWhileLoadingKeepsPrompt()
    {
        ChatScreenState state;
        // The guard needs a name so that it holds the busy state until the end of the test; an
        // unnamed temporary would be destroyed at the end of this line.
        const ChatScreenState::BusyGuard busy(&state); // a request is running: the send declines
        state.sendPredefinedMessage(QStringLiteral("Help me plan my productive day"));
        QCOMPARE(state.composer()->text(), QStringLiteral("Help me plan my productive day"));
        QVERIFY(!state.showSuggestions());
        QVERIFY(state.conversation()->messageList().isEmpty());
    }

    // The conversation is empty, so even row 0 is out of range. Each action has to check its row
    // before it reads a message, and must not show a notice or touch a double.
    void outOfRangeRowsDoNothing()
    {
        ChatScreenState state;
        QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
        // One row before the start, one just past the end and one well beyond it.
        for (int row : { -1, 0, 3 }) {
            state.messageActions()->copyMessage(row);
            state.messageActions()->shareMessage(row);
            state.messageActions()->toggleViewMode(row);
            state.messageActions()->speakMessage(row);
            state.messageActions()->reportMessage(row);
            state.messageActions()->editMessage(row);
        }
        QVERIFY(notices.isEmpty());
        QVERIFY(clipboard.texts.isEmpty());
        QVERIFY(share.shared.isEmpty());
        QVERIFY(tts.calls.isEmpty());
    }

private:
    // Held by pointer because the test object lives through all tests, while each of them needs a
    // fresh environment from init().
    std::unique_ptr<TestEnv> env;
    // The doubles are members because init() hands out their addresses; they have to outlive each
    // state that may use them.
    RecordingTts tts;
    RecordingClipboard clipboard;
    RecordingShare share;
};

// The doubles make a GUI unnecessary, so a QCoreApplication with its event loop is enough, which
// the waiting checks rely on.
QTEST_GUILESS_MAIN(TestMessageActions)
#include "tst_message_actions.moc"
