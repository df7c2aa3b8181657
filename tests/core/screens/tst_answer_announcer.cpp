// What a screen reader is told and when: the policy between read-aloud and announcements, and
// the announcer that follows the conversation's new messages.
#include "conversation/message_list_model.h"
#include "doubles/fake_assistive_technology.h"
#include "doubles/fake_text_to_speech.h"
#include "screens/chat/answer_announcer.h"

#include <QSignalSpy>
#include <QTest>

using Source = AnnouncementPolicy::Source;
using Decision = AnnouncementPolicy::Decision;
// Lets the enum be the type of a data column, which QTest stores by its meta type.
Q_DECLARE_METATYPE(Source)

namespace {
// The arguments stand in the order of the last three columns of policy_data(), so a row can be
// passed straight through.
Decision decision(bool now, bool hold, bool stop)
{
    Decision d;
    d.announceNow = now;
    d.holdBack = hold;
    d.stopReadAloud = stop;
    return d;
}

ChatMessage picture()
{
    ChatMessage m = ChatMessage::bot(QString());
    // bot() was given a text, even if an empty one. Clearing it leaves a message that has an image
    // and no text, as a picture answer does.
    m.text.reset();
    m.image = QByteArray("iVBORw0KGgo=");
    return m;
}
} // namespace

// Feeds an AnswerAnnouncer from a message model and reads back what it says, with fakes in place
// of speech and screen reader. The policy test checks the bare decision table; the others check
// that events in the model lead to those decisions.
class TestAnswerAnnouncer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The fakes are members and outlive each test, so their record and flags are cleared here.
        tts.calls.clear();
        tts.speaking = false;
        at.active = false;
        // Both fakes are installed before the announcer is made, so it finds them from the start.
        TextToSpeech::setInstance(&tts);
        AssistiveTechnology::setInstance(&at);
        messages = std::make_unique<MessageListModel>();
        announcer = std::make_unique<AnswerAnnouncer>();
        announcer->setMessages(messages.get());
    }
    void cleanup()
    {
        // The announcer goes before the model it follows, and the services are taken away only
        // when nobody uses them any more.
        announcer.reset();
        messages.reset();
        TextToSpeech::setInstance(nullptr);
        AssistiveTechnology::setInstance(nullptr);
    }

    void policy_data()
    {
        // Three inputs, then the three parts of the expected decision.
        QTest::addColumn<Source>("source");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<bool>("screenReader");
        QTest::addColumn<bool>("now");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("stop");
        QTest::addRow("answer, quiet, no reader") << Source::NewAnswer << false << false << true << false << false;
        QTest::addRow("answer, quiet, reader") << Source::NewAnswer << false << true << true << false << false;
        QTest::addRow("answer over read-aloud waits") << Source::NewAnswer << true << true << false << true << false;
        // A new answer waits for the reading to end with or without a screen reader; only a user's
        // action depends on whether one is active.
        QTest::addRow("answer over read-aloud, no reader, waits")
            << Source::NewAnswer << true << false << false << true << false;
        QTest::addRow("action, quiet") << Source::UserAction << false << true << true << false << false;
        QTest::addRow("action over read-aloud with reader stops it")
            << Source::UserAction << true << true << true << false << true;
        // Without a screen reader the announcement makes no second voice, so the reading is not
        // stopped.
        QTest::addRow("action over read-aloud, no reader, both go on")
            << Source::UserAction << true << false << true << false << false;
    }
    void policy()
    {
        QFETCH(Source, source);
        QFETCH(bool, speaking);
        QFETCH(bool, screenReader);
        QFETCH(bool, now);
        QFETCH(bool, hold);
        QFETCH(bool, stop);
        QVERIFY(AnnouncementPolicy::decide(source, speaking, screenReader) == decision(now, hold, stop));
    }

    // One event in a given situation: what is announced at once, what waits, whether read-aloud
    // is told to stop.
    void events_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<bool>("screenReader");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("heldBack");
        QTest::addColumn<bool>("stopped");
        QTest::addRow("answer") << "answer" << false << true << "Quillmate: Hello there" << "" << false;
        QTest::addRow("picture answer") << "picture" << false << true << "Quillmate sent a picture" << "" << false;
        QTest::addRow("own message is not announced") << "user" << false << true << "" << "" << false;
        // Loading goes through reset() and not append(), which is how old answers are told from
        // new ones.
        QTest::addRow("loaded conversation is not announced") << "load" << false << true << "" << "" << false;
        QTest::addRow("answer during read-aloud waits")
            << "answer" << true << true << "" << "Quillmate: Hello there" << false;
        QTest::addRow("notice during read-aloud with reader stops it")
            << "notice" << true << true << "Copied" << "" << true;
        QTest::addRow("notice during read-aloud without reader")
            << "notice" << true << false << "Copied" << "" << false;
        QTest::addRow("empty notice says nothing") << "empty notice" << false << true << "" << "" << false;
    }
    void events()
    {
        QFETCH(QString, event);
        QFETCH(bool, speaking);
        QFETCH(bool, screenReader);
        QFETCH(QString, announced);
        QFETCH(QString, heldBack);
        QFETCH(bool, stopped);
        at.active = screenReader;
        tts.speaking = speaking;
        // The speaking state is set twice: on the fake service and on the announcer, which is told
        // about it by call.
        announcer->setReadAloudSpeaking(speaking);

        if (event == QLatin1String("answer"))
            messages->append(ChatMessage::bot(QStringLiteral("Hello there")));
        else if (event == QLatin1String("picture"))
            messages->append(picture());
        else if (event == QLatin1String("user"))
            messages->append(ChatMessage::user(QStringLiteral("Hi")));
        else if (event == QLatin1String("load"))
            messages->reset({ ChatMessage::user(QStringLiteral("Hi")), ChatMessage::bot(QStringLiteral("Old")) });
        else if (event == QLatin1String("notice"))
            announcer->announce(QStringLiteral("Copied"));
        else if (event == QLatin1String("empty notice"))
            announcer->announce(QString());

        // An answer held back must not show in text() yet; it is found in heldBack() alone.
        QCOMPARE(announcer->text(), announced);
        QCOMPARE(announcer->heldBack(), heldBack);
        QCOMPARE(tts.calls.contains(QStringLiteral("stop")), stopped);
    }

    // A new answer is announced as it reads on screen: a rendered one without its markup.
    void announcedTextIsTheShownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("viewMode");
        QTest::addColumn<QString>("announced");
        // A link is announced by its label, without the address.
        QTest::addRow("rendered answer") << "w0 **bold** [site](https://x.org)" << "markdown" << "Quillmate: w0 bold site";
        // An empty column means the message has no view mode at all, and it is then treated as
        // rendered.
        QTest::addRow("answer without view mode is rendered") << "*a* `b`" << "" << "Quillmate: a b";
        QTest::addRow("raw answer as written") << "*a* `b`" << "raw" << "Quillmate: *a* `b`";
        QTest::addRow("code block announced")
                << "Try:\n\n```bash\nls\n```" << "markdown" << "Quillmate: Try:\n\ncode block, bash\nls";
        // Cells are parted by tabs and rows by line breaks; the dashed row of the table is not
        // spoken.
        QTest::addRow("table without pipes") << "| a | b |\n|---|---|\n| 1 | 2 |" << "markdown"
                                             << "Quillmate: a\tb\n1\t2";
    }
    void announcedTextIsTheShownText()
    {
        QFETCH(QString, text);
        QFETCH(QString, viewMode);
        QFETCH(QString, announced);
        at.active = true;
        ChatMessage answer = ChatMessage::bot(text);
        if (!viewMode.isEmpty())
            answer.viewMode = viewMode;
        messages->append(answer);
        QCOMPARE(announcer->text(), announced);
    }

    void heldBackAnswerFollowsTheEndOfReadAloud()
    {
        QSignalSpy changes(announcer.get(), &AnswerAnnouncer::textChanged);
        announcer->setReadAloudSpeaking(true);
        messages->append(ChatMessage::bot(QStringLiteral("First")));
        // Takes the place of "First": there is one held-back answer, not a queue.
        messages->append(ChatMessage::bot(QStringLiteral("Second")));
        QCOMPARE(changes.count(), 0);
        // The end of the reading is what releases the held-back answer; no new message is needed.
        announcer->setReadAloudSpeaking(false);
        // Only the latest: the earlier one is on screen and would only delay it.
        QCOMPARE(announcer->text(), QStringLiteral("Quillmate: Second"));
        QCOMPARE(changes.count(), 1);
        QVERIFY(announcer->heldBack().isEmpty());
        // Nothing is said again at the next end of speech.
        announcer->setReadAloudSpeaking(true);
        announcer->setReadAloudSpeaking(false);
        QCOMPARE(changes.count(), 1);
    }

    void sameAnswerTwiceIsAnnouncedTwice()
    {
        messages->append(ChatMessage::bot(QStringLiteral("Yes")));
        // Created after the first answer, so it counts only the signals of the second. The text is
        // the same both times, so the change must be signalled although the value ends up equal.
        QSignalSpy changes(announcer.get(), &AnswerAnnouncer::textChanged);
        messages->append(ChatMessage::bot(QStringLiteral("Yes")));
        // More than one signal is allowed, as the text may be cleared in between.
        QVERIFY(changes.count() >= 1);
        QCOMPARE(announcer->text(), QStringLiteral("Quillmate: Yes"));
    }

    void anotherModelReplacesTheFirst()
    {
        MessageListModel other;
        announcer->setMessages(&other);
        // The first model still exists and still grows, but the announcer must have let go of it.
        messages->append(ChatMessage::bot(QStringLiteral("Old model")));
        QVERIFY(announcer->text().isEmpty());
        other.append(ChatMessage::bot(QStringLiteral("New model")));
        QCOMPARE(announcer->text(), QStringLiteral("Quillmate: New model"));
        // "other" is a local and ends with this function, while the announcer lives until
        // cleanup(); it has to be detached first.
        announcer->setMessages(nullptr);
    }

private:
    FakeTextToSpeech tts;
    FakeAssistiveTechnology at;
    std::unique_ptr<MessageListModel> messages;
    std::unique_ptr<AnswerAnnouncer> announcer;
};

QTEST_GUILESS_MAIN(TestAnswerAnnouncer)
#include "tst_answer_announcer.moc"
