/*
 * Exercises the sheet of ready-made prompts, from the HTTP fetch of the catalogue to the text that
 * lands in the chat's composer. A local TestServer plays the service; the sheet loads from it,
 * filters by category, puts favourites from the preferences first and reports failures as notices
 * through the ChatScreenState it was given. Choosing a prompt fills its placeholders from the
 * chat's prompt fields and asks for a delayed scroll. Tests that talk to the server declare it
 * before DropConnections, and wait on isLoadingPrompts() or on the fetch task before they look at
 * the list.
 */
#include "prompts/prompt_catalogue.h"
#include "app/navigator.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/sheets/predefined_prompts_modal_state.h"
#include "prompts/prompt_list_model.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"
#include "net/http.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Declared after a TestServer: drops keep-alive connections so the server stops at once.
struct DropConnections
{
    // Locals are destroyed in reverse order of declaration, so this runs while the server is still
    // alive.
    ~DropConnections() { Http::manager()->clearConnectionCache(); }
};
const QByteArray kPath = "/betav2/prompts-ajax.json";

// Five of the nine entries are usable: Blog, Ad, Tweet, Lower and Email. The others lack a prompt,
// have a number or null where a string belongs, or are no object. "generic" differs from "Generic"
// in case alone and is a category of its own.
const QByteArray kCatalogue = R"([
 {"prompt_category":"Generic","prompt_title":"Blog","prompt":"Write about $topic","id":1},
 {"prompt_category":"Marketing","prompt_title":"Ad","prompt":"Sell $keyword"},
 {"prompt_category":"Generic","prompt_title":"Tweet","prompt":"Tweet on $topic in $tone"},
 {"prompt_category":"generic","prompt_title":"Lower","prompt":"x"},
 {"prompt_category":"Generic","prompt_title":"Email","prompt":"Mail $target"},
 {"prompt_category":"Generic","prompt_title":"NoPrompt"},
 {"prompt_category":"Broken","prompt_title":"Num","prompt":5},
 {"prompt_category":null,"prompt_title":"Null","prompt":"y"},
 "not an object"
])";

// Reads through index() and data() as a view would, so the result shows the order on screen as
// well as the content.
QStringList titles(const PromptListModel *model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out.append(model->index(r).data(PromptListModel::TitleRole).toString());
    return out;
}
} // namespace

class TestPredefinedPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Navigator::instance()->showChat(); }

    void fetchSendsPlainGetAndListsGenericFavouritesFirst()
    {
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        // A key that is easy to recognise, so the header and log checks below would find it if the
        // request carried or logged it.
        env.signIn(QStringLiteral("SECRET-KEY"));
        server.on("GET", kPath, TestServer::json(kCatalogue));
        // Favourites are stored by prompt title alone, in a list of strings.
        env.prefs->setStringList(QStringLiteral("favorite_prompts"), { QStringLiteral("Email") });

        ChatScreenState chat;
        PredefinedPromptsModalState sheet;
        // Attached before the load, so that it also checks the signals the model sends while its
        // rows change.
        QAbstractItemModelTester tester(sheet.prompts());
        sheet.setChatState(&chat);
        // The sheet already counts as loading before load() is called.
        QVERIFY(sheet.isLoadingPrompts());
        QCOMPARE(sheet.selectedCategory(), QStringLiteral("Generic"));
        QSignalSpy loading(&sheet, &PredefinedPromptsModalState::isLoadingPromptsChanged);
        sheet.load();
        QTRY_VERIFY(!sheet.isLoadingPrompts());

        const auto requests = server.requestsTo(kPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QCOMPARE(requests[0].target, kPath); // no query at all
        QVERIFY(requests[0].rawQuery.isEmpty());
        QVERIFY(requests[0].body.isEmpty());
        // Being signed in makes no difference to this request: the key must not be in any header.
        for (const auto &value : requests[0].headers)
            QVERIFY(!value.contains("SECRET-KEY"));

        // Entries lacking a key or holding a non-string value are left out, and so are their
        // categories; capitals sort before small letters.
        QCOMPARE(sheet.categories(),
                 QStringList({ QStringLiteral("Generic"), QStringLiteral("Marketing"), QStringLiteral("generic") }));
        // The catalogue keeps the usable entries of every category; the list model below holds
        // only the selected one's.
        QCOMPARE(sheet.catalogue().size(), 5);
        // Email is the favourite and moves to the top; Blog and Tweet keep their catalogue order
        // behind it.
        QCOMPARE(titles(sheet.prompts()),
                 QStringList({ QStringLiteral("Email"), QStringLiteral("Blog"), QStringLiteral("Tweet") }));
        QCOMPARE(sheet.prompts()->index(0).data(PromptListModel::IsFavoriteRole).toBool(), true);
        QCOMPARE(sheet.prompts()->index(1).data(PromptListModel::IsFavoriteRole).toBool(), false);
        QCOMPARE(sheet.prompts()->index(1).data(PromptListModel::PromptRole).toString(),
                 QStringLiteral("Write about $topic"));
        // The index counts in the sorted category list, where "Generic" comes before "Marketing"
        // and "generic".
        QCOMPARE(sheet.selectedCategoryIndex(), 0);

        sheet.setSelectedCategory(QStringLiteral("Marketing"));
        QCOMPARE(titles(sheet.prompts()), QStringList({ QStringLiteral("Ad") }));
        QVERIFY(env.log.join('\n').indexOf(QStringLiteral("SECRET-KEY")) < 0);
    }

    void failuresStopSpinnerAndNotify_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        // The body is a valid, empty array, so it is the status alone that makes this a failure.
        QTest::addRow("non-200") << 500 << QByteArray("[]")
                                 << QStringLiteral("Failed to load prompts: Exception: Failed to load prompts");
        // Even a complete catalogue is refused when it comes with a status other than 200.
        QTest::addRow("404 json") << 404 << QByteArray(kCatalogue)
                                  << QStringLiteral("Failed to load prompts: Exception: Failed to load prompts");
        QTest::addRow("object body") << 200 << QByteArray(R"({"prompt":"x"})")
                                     << QStringLiteral("Failed to load prompts: The prompt catalogue is not a JSON array");
        // The expected text stops after the parser's error id, because the check compares only the
        // start of the notice and the rest depends on the input.
        QTest::addRow("html body") << 200 << QByteArray("<html>")
                                   << QStringLiteral("Failed to load prompts: [json.exception.parse_error.101]");
    }

    void failuresStopSpinnerAndNotify()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        server.on("GET", kPath, TestServer::json(body, status));

        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        PredefinedPromptsModalState sheet;
        sheet.setChatState(&chat);
        sheet.load();
        QTRY_VERIFY(!sheet.isLoadingPrompts());
        // One failed load gives exactly one notice.
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0][0].toString().startsWith(notice), qPrintable(notices[0][0].toString()));
        QVERIFY(sheet.categories().isEmpty());
        QCOMPARE(sheet.prompts()->rowCount(), 0);
        // Without categories the selected one has no place in the list, which reads as -1.
        QCOMPARE(sheet.selectedCategoryIndex(), -1);
    }

    void connectionRefusedNotifies()
    {
        TestEnv env;
        {
            // This server lives only to the end of the block. Its address stays in the settings,
            // but nobody listens there by the time the sheet connects.
            TestServer closed;
            env.useServer(closed);
        }
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        PredefinedPromptsModalState sheet;
        sheet.setChatState(&chat);
        sheet.load();
        QTRY_VERIFY(!sheet.isLoadingPrompts());
        QCOMPARE(notices.size(), 1);
        // Only the prefix is fixed; what follows is the network error's own text.
        QVERIFY(notices[0][0].toString().startsWith(QStringLiteral("Failed to load prompts: ")));
    }

    void favouritesArrivingAfterCatalogueMoveToTop()
    {
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        server.on("GET", kPath, TestServer::json(kCatalogue));
        PredefinedPromptsModalState sheet;
        QAbstractItemModelTester tester(sheet.prompts());
        // Fetches the catalogue without the favourites, so the list comes in catalogue order
        // first.
        runTask(sheet.fetchPromptsJson());
        QCOMPARE(titles(sheet.prompts()),
                 QStringList({ QStringLiteral("Blog"), QStringLiteral("Tweet"), QStringLiteral("Email") }));

        // "Gone" matches no prompt in the catalogue and must not produce a row.
        env.prefs->setStringList(QStringLiteral("favorite_prompts"),
                                 { QStringLiteral("Tweet"), QStringLiteral("Email"), QStringLiteral("Gone") });
        runTask(sheet.loadFavorites());
        QCOMPARE(titles(sheet.prompts()),
                 QStringList({ QStringLiteral("Tweet"), QStringLiteral("Email"), QStringLiteral("Blog") }));
    }

    void toggleFavoriteStoresInMarkingOrder()
    {
        TestEnv env;
        PredefinedPromptsModalState sheet;
        // Before the first toggle the key is absent, not an empty list.
        QVERIFY(!env.prefs->containsKey(QStringLiteral("favorite_prompts")));
        runTask(sheet.toggleFavorite(QStringLiteral("A")));
        runTask(sheet.toggleFavorite(QStringLiteral("B")));
        QCOMPARE(env.prefs->getStringList(QStringLiteral("favorite_prompts")),
                 QStringList({ QStringLiteral("A"), QStringLiteral("B") }));
        // The first call takes A out, leaving B; the second appends it at the end. Marking again
        // therefore gives B, A and not the old order.
        runTask(sheet.toggleFavorite(QStringLiteral("A")));
        runTask(sheet.toggleFavorite(QStringLiteral("A")));
        QCOMPARE(env.prefs->getStringList(QStringLiteral("favorite_prompts")),
                 QStringList({ QStringLiteral("B"), QStringLiteral("A") }));
        QVERIFY(env.prefsFileBytes().contains("favorite_prompts"));

        // A new sheet reads them back: the star stays filled.
        PredefinedPromptsModalState again;
        runTask(again.loadFavorites());
        QCOMPARE(again.favorites(), QStringList({ QStringLiteral("B"), QStringLiteral("A") }));
    }

    void replacePlaceholders_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("expected");
        const QVariantMap filled { { "topic", "bamboo" }, { "language", "English" }, { "language2", "French" } };
        QTest::addRow("languages") << "Write about $topic in $language and $language2" << filled
                                   << "Write about bamboo in English and French";
        // A placeholder without a value becomes empty text, and the spaces around it stay: hence
        // the double spaces.
        QTest::addRow("all empty") << "Write about $topic in $language and $language2" << QVariantMap {}
                                   << "Write about  in  and ";
        // Placeholders are replaced one name after another, topic before tone. "About $topic"
        // becomes "About a $tone piece", and the later turn of $tone fills that in as well.
        QTest::addRow("value holding a later placeholder")
            << "About $topic" << QVariantMap { { "topic", "a $tone piece" }, { "tone", "witty" } }
            << "About a witty piece";
        // The other way round: when $tone brings in "$topic", the turn of $topic is over, so it
        // stays as written.
        QTest::addRow("value holding an earlier placeholder stays")
            << "$tone" << QVariantMap { { "tone", "$topic" }, { "topic", "x" } } << "$topic";
        // A name in other capitals, an unknown name and a lone dollar sign are plain text.
        QTest::addRow("every occurrence, case-sensitive")
            << "$text $text $Text $unknown $" << QVariantMap { { "text", "T" } } << "T T $Text $unknown $";
        // If $language were replaced first as a bare prefix, $language2 would turn into "62"; the
        // 7 expected here rules that out.
        QTest::addRow("all nine")
            << "$topic|$keyword|$industry|$highlights|$target|$language|$language2|$tone|$text"
            << QVariantMap { { "topic", "1" }, { "keyword", "2" }, { "industry", "3" }, { "highlights", "4" },
                             { "target", "5" }, { "language", "6" }, { "language2", "7" }, { "tone", "8" },
                             { "text", "9" } }
            << "1|2|3|4|5|6|7|8|9";
        // No word boundary is needed after a name: $keyword is replaced inside $keywords and the
        // "s" remains.
        QTest::addRow("keywords") << "$keywords" << QVariantMap { { "keyword", "k" } } << "ks";
    }

    void replacePlaceholders()
    {
        QFETCH(QString, templ);
        QFETCH(QVariantMap, values);
        QFETCH(QString, expected);
        QCOMPARE(PromptCatalogue::replacePlaceholders(templ, values), expected);
    }

    void chooseFillsComposerFromTrimmedFieldsAndScrollsLater()
    {
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        server.on("GET", kPath, TestServer::json(kCatalogue));
        ChatScreenState chat;
        // The field keeps its spaces and line break; they are trimmed when the sheet collects its
        // values.
        chat.promptFields()->setTopic(QStringLiteral("  bamboo \n"));
        chat.promptFields()->setTone(QStringLiteral("dry"));
        chat.composer()->setText(QStringLiteral("old text"));
        PredefinedPromptsModalState sheet;
        sheet.setChatState(&chat);
        sheet.load();
        QTRY_VERIFY(!sheet.isLoadingPrompts());
        QCOMPARE(sheet.configValues().value(QStringLiteral("topic")).toString(), QStringLiteral("bamboo"));

        QSignalSpy scroll(&chat, &ChatScreenState::scrollToBottomRequested);
        QSignalSpy selected(&sheet, &PredefinedPromptsModalState::promptSelected);
        QElapsedTimer timer;
        timer.start();
        // The row counts in the filtered list (Blog, Tweet, Email), so 1 is Tweet. The result
        // replaces "old text" instead of being added to it.
        QCOMPARE(sheet.choose(1), QStringLiteral("Tweet on bamboo in dry"));
        QCOMPARE(chat.composer()->text(), QStringLiteral("Tweet on bamboo in dry"));
        QCOMPARE(selected.size(), 1);
        // The scroll request is not sent within choose(); it needs the event loop, which
        // scroll.wait() runs.
        QCOMPARE(scroll.size(), 0);
        QVERIFY(scroll.wait(1000));
        // The clock started before choose(), so this is a lower bound on the delay up to the
        // scroll request.
        QVERIFY(timer.elapsed() >= 90);
        // A row past the end gives an empty text.
        QCOMPARE(sheet.choose(99), QString());
    }

    void openOnlyWhileChatShown()
    {
        TestEnv env;
        ChatScreenState chat;
        QSignalSpy opened(&chat, &ChatScreenState::predefinedPromptsModalRequested);
        chat.openPredefinedPromptsModal();
        QCOMPARE(opened.size(), 1);
        // With another screen shown, the same call sends no signal, so the count stays at 1.
        Navigator::instance()->showSignIn();
        chat.openPredefinedPromptsModal();
        QCOMPARE(opened.size(), 1);
    }

    void noScrollAfterScreenClosed()
    {
        TestEnv env;
        ChatScreenState chat;
        QSignalSpy scroll(&chat, &ChatScreenState::scrollToBottomRequested);
        chat.applyPredefinedPrompt(QStringLiteral("x"));
        // The text has been set by now, but the scroll is still pending. Leaving the screen must
        // cancel it; init() brings the chat back for the next test.
        Navigator::instance()->showSignIn();
        QTest::qWait(200);
        QCOMPARE(scroll.size(), 0);
        QCOMPARE(chat.composer()->text(), QStringLiteral("x"));
    }
};

QTEST_MAIN(TestPredefinedPrompts)
#include "tst_predefined_prompts.moc"
