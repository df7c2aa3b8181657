/*
 * Checks the form that picks languages, tone and temperature for a prompt, driven through its
 * state object without a view. The slider tests call static helpers that need no form: steps,
 * snapping and labels. The save tests connect a form to a ChatScreenState, call save(), and
 * compare both the map it returns and the chat's prompt fields it writes to. A choice nobody made
 * is null in that map and leaves its field alone.
 */
#include "app/navigator.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/sheets/configure_prompt_modal_state.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QtTest>

class TestConfigurePrompt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Navigator is one instance for the whole process, so this puts every test and every data row
    // back on the chat screen, whichever screen an earlier one left.
    void init() { Navigator::instance()->showChat(); }

    void sliderSteps_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        // Eleven steps share ten labels: k=5 is 0.55 and k=6 is 0.64, and both read 0.6 at one
        // decimal.
        const char *labels[] = { "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.6", "0.7", "0.8", "0.9", "1.0" };
        // The range from 0.1 to 1.0 is cut into ten parts of 0.09 each, so k=3 gives (10 + 27) /
        // 100.0 = 0.37.
        for (int k = 0; k <= 10; ++k)
            QTest::addRow("k=%d", k) << k << (10 + 9 * k) / 100.0 << QString::fromLatin1(labels[k]);
    }

    void sliderSteps()
    {
        QFETCH(int, k);
        QFETCH(double, value);
        QFETCH(QString, label);
        QCOMPARE(ConfigurePromptModalState::stepValue(k), value);
        QCOMPARE(ConfigurePromptModalState::labelFor(ConfigurePromptModalState::stepValue(k)), label);
        // A slider position near the step snaps onto it.
        QCOMPARE(ConfigurePromptModalState::snap(value + 0.03), value);
        // Half a step is 0.045, so 0.03 off still belongs to the same step. For k=0 this asks
        // about 0.07, below the range, and must get 0.1.
        QCOMPARE(ConfigurePromptModalState::snap(value - 0.03), value);
    }

    void sliderEnds()
    {
        QCOMPARE(ConfigurePromptModalState::snap(0.0), 0.1);
        QCOMPARE(ConfigurePromptModalState::snap(-3.0), 0.1);
        QCOMPARE(ConfigurePromptModalState::snap(1.0), 1.0);
        QCOMPARE(ConfigurePromptModalState::snap(2.0), 1.0);
        // 0.7 is the form's starting temperature but no step (its neighbours are 0.64 and 0.73),
        // so labels must work off the grid too.
        QCOMPARE(ConfigurePromptModalState::labelFor(0.7), QStringLiteral("0.7"));
    }

    void lists()
    {
        QCOMPARE(ConfigurePromptModalState::languages().size(), 10);
        QCOMPARE(ConfigurePromptModalState::languages().first(), QStringLiteral("English"));
        QCOMPARE(ConfigurePromptModalState::languages().last(), QStringLiteral("Korean"));
        QCOMPARE(ConfigurePromptModalState::tones(),
                 QStringList({ "Professional", "Conversational", "Humorous", "Empathic", "Simple",
                               "Academic", "Creative" }));
    }

    void saveWithNothingTouched()
    {
        TestEnv env;
        ChatScreenState chat;
        chat.promptFields()->setLanguage(QStringLiteral("Latin"));
        chat.promptFields()->setLanguage2(QStringLiteral("Greek"));
        chat.promptFields()->setTone(QStringLiteral("Stern"));
        ConfigurePromptModalState form;
        form.setChatState(&chat);
        QSignalSpy saved(&form, &ConfigurePromptModalState::saved);
        const QVariantMap configuration = form.save();
        QCOMPARE(saved.size(), 1);
        // QVariantMap keeps its keys sorted, hence the alphabetical order. Lists without a choice
        // still have their key, with a null value.
        QCOMPARE(configuration.keys(),
                 QStringList({ "primaryLanguage", "secondaryLanguage", "temperature", "tone" }));
        QVERIFY(configuration.value("primaryLanguage").isNull());
        QVERIFY(configuration.value("secondaryLanguage").isNull());
        QVERIFY(configuration.value("tone").isNull());
        QCOMPARE(configuration.value("temperature").toDouble(), 0.7);
        // Lists left without a choice leave their fields as they were.
        QCOMPARE(chat.promptFields()->language(), QStringLiteral("Latin"));
        QCOMPARE(chat.promptFields()->language2(), QStringLiteral("Greek"));
        QCOMPARE(chat.promptFields()->tone(), QStringLiteral("Stern"));
        // The temperature has no unchosen state: an untouched form reports 0.7.
        QCOMPARE(chat.promptFields()->temperature(), 0.7);
    }

    void saveWritesTheThreeFields()
    {
        TestEnv env;
        ChatScreenState chat;
        chat.promptFields()->setTone(QStringLiteral("Stern"));
        ConfigurePromptModalState form;
        form.setChatState(&chat);
        form.setPrimaryLanguage(QStringLiteral("French"));
        form.setSecondaryLanguage(QStringLiteral("Korean"));
        form.setTemperature(ConfigurePromptModalState::snap(0.0));
        const QVariantMap configuration = form.save();
        QCOMPARE(configuration.value("primaryLanguage").toString(), QStringLiteral("French"));
        QCOMPARE(configuration.value("temperature").toDouble(), 0.1);
        QCOMPARE(chat.promptFields()->language(), QStringLiteral("French"));
        QCOMPARE(chat.promptFields()->language2(), QStringLiteral("Korean"));
        // No tone was picked in the form, so this one survives while the languages beside it are
        // overwritten.
        QCOMPARE(chat.promptFields()->tone(), QStringLiteral("Stern"));
        QCOMPARE(chat.promptFields()->temperature(), 0.1);

        // The same form can be saved again, and a choice made in between reaches its field then.
        form.setTone(QStringLiteral("Humorous"));
        form.save();
        QCOMPARE(chat.promptFields()->tone(), QStringLiteral("Humorous"));
    }

    void reopeningStartsAfresh()
    {
        ConfigurePromptModalState form;
        form.setPrimaryLanguage(QStringLiteral("French"));
        form.setTone(QStringLiteral("Simple"));
        form.setTemperature(0.19);
        // Works without a chat state, and drops the temperature 0.19 along with the two choices.
        form.reset();
        QCOMPARE(form.primaryLanguage(), QString());
        QCOMPARE(form.secondaryLanguage(), QString());
        QCOMPARE(form.tone(), QString());
        QCOMPARE(form.temperature(), 0.7);
        QCOMPARE(form.temperatureLabel(), QStringLiteral("0.7"));
    }
};

QTEST_MAIN(TestConfigurePrompt)
#include "tst_configure_prompt.moc"
