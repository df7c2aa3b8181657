/*
 * Checks the rules of the image, quiz and article forms without any QML. Each form is tied to a
 * ChatScreenState, through which it raises its notices; the image prompt, the quiz topic and the
 * header's model are held there, the other choices in the form. The tests fill these in, call
 * generate(), and compare its result with the notices and with the arguments of generatorStarted.
 * Other tests pin the choice lists, the count parsing and what reset() restores.
 */
#include "app/navigator.h"
#include "model/chat_catalogues.h"
#include "screens/sheets/article_form_state.h"
#include "model/chat_catalogues.h"
#include "screens/chat/chat_screen_state.h"
#include "model/chat_catalogues.h"
#include "model/generation_forms.h"
#include "model/chat_catalogues.h"
#include "screens/sheets/image_form_state.h"
#include "model/chat_catalogues.h"
#include "screens/sheets/quiz_form_state.h"
#include "model/chat_catalogues.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QtTest>

class TestGenerationForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and data row, so each begins on the chat screen whatever the
    // one before it left shown.
    void init() { Navigator::instance()->showChat(); }

    // The count is kept between 1 and 3: 7 becomes 3, while 0 and -2 become 1. Text that is not a
    // whole number, such as 2.5 or 2a, gives 1, and white space around the digits is ignored.
    void imageCountRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addRow("7") << "7" << 3;
        QTest::addRow("0") << "0" << 1;
        QTest::addRow("-2") << "-2" << 1;
        QTest::addRow("' 2 '") << " 2 " << 2;
        QTest::addRow("abc") << "abc" << 1;
        QTest::addRow("empty") << "" << 1;
        QTest::addRow("+3") << "+3" << 3;
        QTest::addRow("2.5") << "2.5" << 1;
        QTest::addRow("2a") << "2a" << 1;
        // Digits beyond the range of an int give 1, like unreadable text, and not the upper limit
        // that 7 gives.
        QTest::addRow("huge") << "99999999999999999999999" << 1;
        QTest::addRow("tab and newline") << "\t2\n" << 2;
    }

    void imageCountRule()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        // The rule is checked twice, on the bare function and through the form, so the form can't
        // drift from it.
        QCOMPARE(GenerationForms::imageCountFromText(text), count);
        ImageFormState form;
        form.setCountText(text);
        QCOMPARE(form.imageCount(), count);
        QCOMPARE(form.countText(), text); // the field keeps what was typed
    }

    // Sizes and single positions are pinned because the order of a list is the order of its
    // choices; moving an entry fails here even if none is lost.
    void choiceLists()
    {
        using namespace GenerationForms;
        QCOMPARE(imageStyles().size(), 5);
        QCOMPARE(imageResolutions().last().text, QStringLiteral("1:1 (1024x1024)"));
        QCOMPARE(quizAudiences().at(1).value, QStringLiteral("general"));
        QCOMPARE(quizTones().last().value, QStringLiteral("light-hearted"));
        QCOMPARE(quizStructures().at(1).text, QStringLiteral("True/False"));
        QCOMPARE(articleModels().size(), 10);
        QCOMPARE(articleModels().at(1).text, QStringLiteral("GPT-4o Mini"));
        // Entry for entry the chat state's catalogue, but for the second entry's shown name.
        for (int i = 0; i < articleModels().size(); ++i)
            QCOMPARE(articleModels().at(i).value, ChatCatalogues::models().at(i).first);
    }

    void imageEmptyPromptCheck()
    {
        // The order of declaration matters in these tests: locals are destroyed in reverse, so the
        // form goes before the chat state it points to, and the environment goes last.
        TestEnv env;
        ChatScreenState chat;
        ImageFormState form;
        form.setChatState(&chat);
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        QSignalSpy started(&form, &ImageFormState::generatorStarted);
        // A refused generate() returns false and raises one notice on the chat state, and the
        // start signal stays silent.
        QVERIFY(!form.generate());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Image description cannot be empty."));
        QCOMPARE(started.size(), 0);

        // A single space is enough to start, as the check looks for an empty text and does not
        // trim.
        chat.promptFields()->setImagePrompt(QStringLiteral(" "));
        form.setStyle(QStringLiteral("vintage"));
        form.setResolution(QStringLiteral("512x512"));
        form.setCountText(QStringLiteral("7"));
        QVERIFY(form.generate());
        QCOMPARE(started.size(), 1);
        // The signal carries prompt, style, resolution and count in this order. The typed 7
        // arrives as 3.
        QCOMPARE(started[0], QVariantList({ " ", "vintage", "512x512", 3 }));
        QCOMPARE(chat.promptFields()->imagePrompt(), QStringLiteral(" ")); // no form clears it
    }

    void quizEmptyTopicCheck()
    {
        TestEnv env;
        ChatScreenState chat;
        QuizFormState form;
        form.setChatState(&chat);
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        QSignalSpy started(&form, &QuizFormState::generatorStarted);
        QVERIFY(!form.generate());
        // value() yields a default for a missing entry, so an absent notice fails the comparison
        // instead of reading past the end of the list.
        QCOMPARE(notices.value(0).value(0).toString(), QStringLiteral("Quiz topic cannot be empty."));
        chat.promptFields()->setQuizTopic(QStringLiteral("   "));
        QVERIFY(form.generate());
        // The spaces are passed on untouched, and the other three arguments are the form's
        // defaults.
        QCOMPARE(started[0], QVariantList({ "   ", "students", "educational", "multiple-choice" }));
    }

    void articleEmptyChecks_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<bool>("starts");
        QTest::addRow("both empty") << "" << "" << false;
        // One missing field is enough to refuse; the two are not alternatives.
        QTest::addRow("no keywords") << "Bamboo" << "" << false;
        QTest::addRow("no topic") << "" << "eco" << false;
        QTest::addRow("spaces count") << " " << " " << true;
    }

    void articleEmptyChecks()
    {
        QFETCH(QString, topic);
        QFETCH(QString, keywords);
        QFETCH(bool, starts);
        TestEnv env;
        ChatScreenState chat;
        ArticleFormState form;
        form.setChatState(&chat);
        form.setTopic(topic);
        form.setKeywords(keywords);
        // The spies are attached after the fields are filled, so they hold just what generate()
        // emits.
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        QSignalSpy started(&form, &ArticleFormState::generatorStarted);
        QCOMPARE(form.generate(), starts);
        // The start signal must agree with the returned value: one emission for true, none for
        // false.
        QCOMPARE(started.size(), starts ? 1 : 0);
        if (!starts) {
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices[0][0].toString(), QStringLiteral("Topic and Keywords cannot be empty"));
            QCOMPARE(form.topic(), topic); // the form keeps its texts
            QCOMPARE(form.keywords(), keywords);
        }
    }

    void articleDefaultsSendHeaderModel()
    {
        TestEnv env;
        ChatScreenState chat;
        // The header's model is chosen before reset(), which is where the form takes it over.
        chat.selection()->setSelectedModel(QStringLiteral("gpt-4o"));
        ArticleFormState form;
        form.setChatState(&chat);
        form.reset();
        QCOMPARE(form.model(), QStringLiteral("gpt-4o"));
        // gpt-4o is already among the listed models, so no extra entry is added.
        QCOMPARE(form.models().size(), 10);
        form.setTopic(QStringLiteral("Bamboo"));
        form.setKeywords(QStringLiteral("eco"));
        QSignalSpy started(&form, &ArticleFormState::generatorStarted);
        QVERIFY(form.generate());
        // Order of the arguments: topic, keywords, tone, audience, writing style, model. The
        // audience is empty by default and is still sent, as an empty string.
        QCOMPARE(started[0], QVariantList({ "Bamboo", "eco", "Neutral", "", "Informative", "gpt-4o" }));
    }

    void articleModelChoiceLeavesHeaderModel()
    {
        TestEnv env;
        ChatScreenState chat;
        ArticleFormState form;
        form.setChatState(&chat);
        form.reset();
        // Nothing was selected here, so this is the model a new chat state starts with.
        QCOMPARE(form.model(), QStringLiteral("gemini-2.0-flash"));
        form.setAdvancedShown(true);
        form.setModel(QStringLiteral("deepseek-chat"));
        form.setAudience(QStringLiteral("kids"));
        form.setAdvancedShown(false); // hidden, but what was typed is still sent
        form.setTopic(QStringLiteral("t"));
        form.setKeywords(QStringLiteral("k"));
        QSignalSpy started(&form, &ArticleFormState::generatorStarted);
        QVERIFY(form.generate());
        QCOMPARE(started[0][3].toString(), QStringLiteral("kids"));
        QCOMPARE(started[0][5].toString(), QStringLiteral("deepseek-chat"));
        // The form's choice stays in the form: deepseek-chat was sent, yet the header keeps its
        // own model.
        QCOMPARE(chat.selection()->selectedModel(), QStringLiteral("gemini-2.0-flash"));
    }

    void articleUnlistedModelShownAndSentAsIs()
    {
        TestEnv env;
        ChatScreenState chat;
        chat.selection()->setSelectedModel(QStringLiteral("o3-experimental"));
        ArticleFormState form;
        form.setChatState(&chat);
        form.reset();
        const QVariantList models = form.models();
        // The ten listed models plus the unlisted one, appended at the end with its identifier as
        // the shown text. Without that entry the form would have a model its list can't show.
        QCOMPARE(models.size(), 11);
        QCOMPARE(models.last().toMap().value("text").toString(), QStringLiteral("o3-experimental"));
        QCOMPARE(form.model(), QStringLiteral("o3-experimental"));
        form.setTopic(QStringLiteral("t"));
        form.setKeywords(QStringLiteral("k"));
        QSignalSpy started(&form, &ArticleFormState::generatorStarted);
        QVERIFY(form.generate());
        QCOMPARE(started[0][5].toString(), QStringLiteral("o3-experimental"));
    }

    void reopeningRestoresDefaults()
    {
        TestEnv env;
        ChatScreenState chat;
        ImageFormState image;
        image.setChatState(&chat);
        image.setStyle(QStringLiteral("fantasy"));
        image.setResolution(QStringLiteral("1024x1024"));
        image.setCountText(QStringLiteral("3"));
        chat.promptFields()->setImagePrompt(QStringLiteral("a cat"));
        // reset() restores what the form itself holds. The prompt belongs to the chat state's
        // fields and so survives.
        image.reset();
        QCOMPARE(image.style(), QStringLiteral("realistic"));
        QCOMPARE(image.resolution(), QStringLiteral("256x256"));
        QCOMPARE(image.countText(), QString());
        // The count text is empty again, which the count rule reads as 1.
        QCOMPARE(image.imageCount(), 1);
        QCOMPARE(chat.promptFields()->imagePrompt(), QStringLiteral("a cat"));

        QuizFormState quiz;
        quiz.setChatState(&chat);
        quiz.setAudience(QStringLiteral("teens"));
        quiz.setTone(QStringLiteral("engaging"));
        quiz.setStructure(QStringLiteral("short-answer"));
        chat.promptFields()->setQuizTopic(QStringLiteral("Rome"));
        quiz.reset();
        QCOMPARE(quiz.audience(), QStringLiteral("students"));
        QCOMPARE(quiz.tone(), QStringLiteral("educational"));
        QCOMPARE(quiz.structure(), QStringLiteral("multiple-choice"));
        // The quiz topic also lives in the chat state and stays, unlike the three choices.
        QCOMPARE(chat.promptFields()->quizTopic(), QStringLiteral("Rome"));

        ArticleFormState article;
        article.setChatState(&chat);
        article.setTopic(QStringLiteral("x"));
        article.setKeywords(QStringLiteral("y"));
        article.setTone(QStringLiteral("Casual"));
        article.setAudience(QStringLiteral("z"));
        article.setWritingStyle(QStringLiteral("Technical"));
        article.setAdvancedShown(true);
        // Changed just before reset() to show that the article's model comes from the header at
        // that moment and not from a fixed default.
        chat.selection()->setSelectedModel(QStringLiteral("grok-2"));
        article.reset();
        // Topic and keywords are the article form's own fields, so here they are cleared, in
        // contrast to the image prompt and the quiz topic.
        QCOMPARE(article.topic(), QString());
        QCOMPARE(article.keywords(), QString());
        QCOMPARE(article.tone(), QStringLiteral("Neutral"));
        QCOMPARE(article.audience(), QString());
        QCOMPARE(article.writingStyle(), QStringLiteral("Informative"));
        QCOMPARE(article.model(), QStringLiteral("grok-2"));
        QVERIFY(!article.advancedShown());
    }
};

QTEST_MAIN(TestGenerationForms)
#include "model/chat_catalogues.h"
#include "tst_generation_forms.moc"
