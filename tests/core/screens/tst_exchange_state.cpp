// The header menu's export, import and restore through the file picker: what is written where,
// the notice each ends with, the session list reloaded, cancels that do nothing, and an import
// handed over by a later start.
#include "app/navigator.h"
#include "doubles/fake_deep_link_source.h"
#include "doubles/fake_file_picker.h"
#include "exchange/conversation_archive.h"
#include "run_task.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/sheets/exchange_state.h"
#include "storage/backups.h"
#include "storage/chat_storage.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Each test drives an ExchangeState against real stored sessions, with fakes standing in for the
// file dialogs and for the link source. The fakes are scripted before a flow runs and inspected
// after it.
class TestExchangeState : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Both fakes are installed by address, so they are members that outlive every test function;
    // what the picker has recorded is cleared in init().
    FakeFilePicker picker;
    FakeDeepLinkSource links;

    // The notice text is the signal's first argument. With no notice the result is an empty
    // string, so a comparison fails with a readable message instead of touching an empty list.
    QString lastNotice(QSignalSpy &spy) { return spy.isEmpty() ? QString() : spy.last().first().toString(); }

    // A chat screen showing session "10" with two messages, and session "11" stored too.
    std::unique_ptr<ChatScreenState> openChat()
    {
        // Both sessions are stored before the screen state exists, so the two loads below find
        // them. The row counts in the tests start from these two.
        runTask(ChatStorage::saveSession(QStringLiteral("10"),
                                         { ChatMessage::user(QStringLiteral("Grüße")), ChatMessage::markdown(QStringLiteral("**hi**")) },
                                         QStringLiteral("Grüße")));
        runTask(ChatStorage::saveSession(QStringLiteral("11"), { ChatMessage::user(QStringLiteral("other")) },
                                         QStringLiteral("other")));
        Navigator::instance()->showChat();
        auto state = std::make_unique<ChatScreenState>();
        runTask(state->conversation()->loadAllSessions());
        // Session "10" becomes the one shown, which is what a single export writes and what a
        // restore may replace.
        runTask(state->conversation()->loadSession(QStringLiteral("10")));
        return state;
    }

private Q_SLOTS:
    void init()
    {
        // A fresh environment for each test keeps sessions and backups of one test out of the
        // counts of the next.
        env = std::make_unique<TestEnv>();
        picker.picks.clear();
        // An empty list is how the fake answers as a cancelled dialog, so a test that wants a file
        // must fill it.
        picker.saveLocations.clear();
        picker.suggestedNames.clear();
        picker.offered.clear();
        FilePicker::setInstance(&picker);
        DeepLinkSource::setInstance(&links);
        Navigator::instance()->reset();
    }
    void cleanup()
    {
        // The global instances are withdrawn before the environment goes, so neither points at a
        // fake once the test object is destroyed.
        FilePicker::setInstance(nullptr);
        DeepLinkSource::setInstance(nullptr);
        env.reset();
    }

    // The suggested name is the title plus the format as suffix. Session "10" gives "Grüße.md";
    // renamed to "Trip plans" it gives "Trip plans.md". The non-ASCII title also shows that such
    // letters survive into the file name.
    void exportConversation_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QByteArray>("contains");
        QTest::addColumn<QString>("customTitle"); // given through a rename, "" for none
        QTest::addRow("markdown") << "md" << "Grüße.md" << QByteArray("### Quillmate\n\n**hi**\n") << "";
        QTest::addRow("html") << "html" << "Grüße.html" << QByteArray("<b>hi</b>") << "";
        QTest::addRow("json") << "json" << "Grüße.json" << QByteArray("\"id\": \"10\"") << "";
        QTest::addRow("renamed, markdown") << "md" << "Trip plans.md" << QByteArray("**hi**") << "Trip plans";
        // The new title has to reach the content as well as the file name, here as the page title
        // and in the next row as the JSON title.
        QTest::addRow("renamed, html: page title")
            << "html" << "Trip plans.html" << QByteArray("<title>Trip plans</title>") << "Trip plans";
        QTest::addRow("renamed, json") << "json" << "Trip plans.json" << QByteArray("\"title\": \"Trip plans\"")
                                       << "Trip plans";
    }
    void exportConversation()
    {
        // The rename happens after the chat is open and before the export, so the flow has to use
        // the library's current title rather than the one the session was saved with.
        QFETCH(QString, format);
        QFETCH(QString, suggested);
        QFETCH(QByteArray, contains);
        QFETCH(QString, customTitle);
        auto chat = openChat();
        if (!customTitle.isEmpty())
            chat->conversation()->library()->rename(QStringLiteral("10"), customTitle);
        ExchangeState exchange;
        exchange.setChatState(chat.get());
        QSignalSpy notices(chat.get(), &ChatScreenState::noticeRequested);
        const QString path = env->dir.filePath(QStringLiteral("out.") + format);
        // The one answer the fake save dialog will give.
        picker.saveLocations = { path };
        // Runs the flow to its end, so the file and the notice can be checked straight after.
        runTask(exchange.exportConversationFlow(format));
        // A list of one entry checks two things: the name offered, and that the dialog was opened
        // only once.
        QCOMPARE(picker.suggestedNames, QStringList { suggested });
        // The dialog offers just the chosen format, for example a single list holding "md".
        QCOMPARE(picker.offered, QList<QStringList> { QStringList { format } });
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll().contains(contains), qPrintable(path));
        // The notice carries the bare file name, such as out.md, and not the full path.
        QCOMPARE(lastNotice(notices), QStringLiteral("Exported the conversation to out.%1.").arg(format));
        QVERIFY(!exchange.busy());
    }

    void cancelledSaveDoesNothing()
    {
        auto chat = openChat();
        ExchangeState exchange;
        exchange.setChatState(chat.get());
        QSignalSpy notices(chat.get(), &ChatScreenState::noticeRequested);
        // Neither picks nor save locations are set, so all three flows meet a cancelled dialog.
        // They must end without a notice and leave the state ready for the next one.
        runTask(exchange.exportConversationFlow(QStringLiteral("html")));
        runTask(exchange.exportAllFlow());
        runTask(exchange.importFlow());
        QVERIFY(notices.isEmpty());
        QVERIFY(!exchange.busy());
        // Only names containing "out" are counted, so other files in the environment's folder do
        // not matter.
        QVERIFY(QDir(env->dir.path()).entryList({ QStringLiteral("*.html"), QStringLiteral("*.json") }, QDir::Files)
                    .filter(QStringLiteral("out")).isEmpty());
    }

    void emptyConversationIsNotExported()
    {
        auto chat = openChat();
        // The new session has no messages, while "10" and "11" stay stored: what counts is the
        // conversation shown, not the store.
        runTask(chat->conversation()->startNewSession());
        ExchangeState exchange;
        exchange.setChatState(chat.get());
        QSignalSpy notices(chat.get(), &ChatScreenState::noticeRequested);
        // A location is ready, so an export would succeed if the dialog were reached. The empty
        // list of suggested names at the end shows that it was not.
        picker.saveLocations = { env->dir.filePath(QStringLiteral("never.md")) };
        runTask(exchange.exportConversationFlow(QStringLiteral("md")));
        QCOMPARE(lastNotice(notices), QStringLiteral("This conversation has nothing to export yet."));
        QVERIFY(picker.suggestedNames.isEmpty());
    }

    void exportAllThenImportMakesCopies()
    {
        auto chat = openChat();
        ExchangeState exchange;
        exchange.setChatState(chat.get());
        // Watches the session model for inconsistent row signals for the rest of the test,
        // including the reload after the import.
        QAbstractItemModelTester sessionsTester(chat->sessions());
        QSignalSpy notices(chat.get(), &ChatScreenState::noticeRequested);
        const QString archive = env->dir.filePath(QStringLiteral("all.json"));
        picker.saveLocations = { archive };
        runTask(exchange.exportAllFlow());
        QCOMPARE(lastNotice(notices), QStringLiteral("Exported 2 conversation(s) to all.json."));

        // The archive just written is picked again. Its ids "10" and "11" are both taken, so both
        // conversations come in as copies and the list grows from 2 to 4.
        picker.picks = { FilePicker::Picked { archive, QFileInfo(archive).size() } };
        runTask(exchange.importFlow());
        QCOMPARE(lastNotice(notices), QStringLiteral("Imported 2 conversation(s); 2 already here kept as copies."));
        QCOMPARE(chat->sessions()->rowCount(), 4); // the drawer shows them at once
        // The import reloads the list but leaves the conversation on screen alone.
        QCOMPARE(chat->conversation()->sessionId(), QStringLiteral("10"));
    }

    void importRefusedShowsWhy()
    {
        auto chat = openChat();
        ExchangeState exchange;
        exchange.setChatState(chat.get());
        QSignalSpy notices(chat.get(), &ChatScreenState::noticeRequested);
        const QString bad = env->dir.filePath(QStringLiteral("bad.json"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not json");
        file.close();
        // The size given is that of the text written above, 8 bytes.
        picker.picks = { FilePicker::Picked { bad, 8 } };
        runTask(exchange.importFlow());
        // Only the part of the notice that matters to the user is fixed here; the reason around it
        // may be worded freely.
        QVERIFY(lastNotice(notices).contains(QStringLiteral("Nothing was changed")));
        QCOMPARE(chat->sessions()->rowCount(), 2);
    }

    void importHandedOverByLaterStart()
    {
        auto chat = openChat();
        ExchangeState exchange;
        exchange.setChatState(chat.get());
        const QString archive = env->dir.filePath(QStringLiteral("one.json"));
        {
            // The inner scope closes the file, which flushes it, before the import reads it.
            QFile file(archive);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Id "77" is not among the stored ones, so this is a plain import and the notice has
            // no clause about copies. A conversation without messages is accepted too.
            file.write(ConversationArchive::build({ { QStringLiteral("77"), QStringLiteral("Handed"), {} } },
                                                  QDateTime::currentDateTimeUtc()));
        }
        // The spy has to exist before the request, as the flow may finish during the call.
        QSignalSpy finished(&exchange, &ExchangeState::finished);
        // Nothing is called on the exchange state itself: the request reaches it through the
        // installed link source.
        links.askImport(archive);
        // wait() only sees signals emitted after it starts, so it is skipped when the flow has
        // already finished.
        QVERIFY(finished.count() || finished.wait());
        QCOMPARE(finished.last().first().toString(), QStringLiteral("Imported 1 conversation(s)."));
        QVERIFY(chat->sessions()->ids().contains(QStringLiteral("77")));
    }

    void restoreReloadsSessions()
    {
        auto chat = openChat();
        ExchangeState exchange;
        exchange.setChatState(chat.get());
        // A copy holding session "11" only; the one shown ("10") is gone after the restore.
        const Backups::Result copy = Backups(env->prefs.get()).snapshot(QStringLiteral("clear"));
        // Saved after the snapshot, so the store now holds "10", "11" and "12" while the copy
        // knows nothing of "12".
        runTask(ChatStorage::saveSession(QStringLiteral("12"), {}, QStringLiteral("New Chat")));
        QFile file(copy.path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The ordered type keeps the keys in the order they had in the file.
        auto doc = nlohmann::ordered_json::parse(file.readAll().toStdString());
        // The list of ids and the session's own entry are changed together, so the copy does not
        // name a session it lacks.
        doc["qm.pref.all_sessions"] = nlohmann::ordered_json::array({ "11" });
        doc.erase("qm.pref.session_10");
        // Emptied before writing; otherwise the tail of a longer old text would remain and the
        // file would no longer parse.
        file.resize(0);
        file.write(QByteArray::fromStdString(doc.dump()));
        // Closing flushes the edit before the backup list and the restore read the file.
        file.close();

        exchange.loadBackups();
        QAbstractItemModelTester tester(exchange.backups());
        QCOMPARE(exchange.backups()->rowCount(), 1);
        // The rows are listed at once and their conversation counts follow later, so the count is
        // read only after this signal.
        QSignalSpy counted(exchange.backups(), &BackupListModel::countsReady);
        QVERIFY(counted.wait());
        // The count comes from the edited file, which lists just "11".
        QCOMPARE(exchange.backups()->data(exchange.backups()->index(0), BackupListModel::ConversationsRole).toInt(), 1);

        QSignalSpy notices(chat.get(), &ChatScreenState::noticeRequested);
        runTask(exchange.restoreFlow(copy.path));
        QCOMPARE(lastNotice(notices), QStringLiteral("Restored the conversations of the backup."));
        // Of the three stored sessions only "11" remains: "10" was cut from the copy and "12" came
        // after it. A restore replaces the sessions; it does not merge them.
        const QStringList ids = chat->sessions()->ids();
        QVERIFY(ids.contains(QStringLiteral("11")));
        QVERIFY(!ids.contains(QStringLiteral("10")));
        QVERIFY(!ids.contains(QStringLiteral("12")));
        // The conversation shown was not in the copy: a new one takes its place.
        QVERIFY(chat->conversation()->sessionId() != QStringLiteral("10"));
        QVERIFY(chat->conversation()->messageList().isEmpty());
    }

    // Each kind of copy reads as what it was made before, never as the raw kind.
    void backupKindLabels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addRow("daily") << "daily" << "Daily copy";
        QTest::addRow("clear") << "clear" << "Before a conversation was cleared";
        QTest::addRow("import") << "import" << "Before an import";
        QTest::addRow("restore") << "restore" << "Before a restore";
        QTest::addRow("delete") << "delete" << "Before a conversation was moved to the trash";
        QTest::addRow("erase") << "erase" << "Before a conversation was deleted for good";
        // A kind without a label of its own falls back to the general word, so the raw kind never
        // reaches the user.
        QTest::addRow("unknown kind") << "compact" << "Backup";
    }
    void backupKindLabels()
    {
        QFETCH(QString, kind);
        QFETCH(QString, label);
        auto chat = openChat(); // something stored to copy
        const Backups::Result copy = Backups(env->prefs.get()).snapshot(kind);
        QVERIFY2(copy.ok(), qPrintable(copy.error));
        ExchangeState exchange;
        exchange.loadBackups();
        QAbstractItemModelTester tester(exchange.backups());
        QCOMPARE(exchange.backups()->rowCount(), 1);
        const QModelIndex row = exchange.backups()->index(0);
        // The raw kind stays available under its own role beside the label.
        QCOMPARE(exchange.backups()->data(row, BackupListModel::KindRole).toString(), kind);
        QCOMPARE(exchange.backups()->data(row, BackupListModel::KindLabelRole).toString(), label);
        // QML delegates reach a role by this name, so changing it would break them without a
        // compile error.
        QVERIFY(exchange.backups()->roleNames().value(BackupListModel::KindLabelRole) == "kindLabel");
    }
};

QTEST_MAIN(TestExchangeState)
#include "tst_exchange_state.moc"
