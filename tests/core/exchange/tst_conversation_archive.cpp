// ConversationArchive: export-all and import round trips, copies for identifiers already taken,
// malformed archives refused with nothing changed, and the snapshot an import writes first.
#include "exchange/conversation_archive.h"
#include "exchange_fixture.h"
#include "run_task.h"
#include "storage/backups.h"
#include "storage/chat_storage.h"
#include "test_env.h"

#include <QDir>
#include <QTest>

using namespace ExchangeFixture;
using nlohmann::ordered_json;

namespace {
// Waits for the save to finish, so consecutive calls fix the order of the session list. A TestEnv
// has to exist first, because the storage belongs to it.
void store(const ConversationExport::Conversation &c)
{
    runTask(ChatStorage::saveSession(c.id, c.messages, c.title));
}

// Three conversations: the fixture, an empty one, one with escapes in its title.
QList<ConversationExport::Conversation> threeConversations()
{
    // The order matters to the malformed rows, which address these by index: 0 is the fixture with
    // its picture, 1 has no messages, and 2 has exactly two.
    return { conversation(),
             { QStringLiteral("1700000000001"), QStringLiteral("New Chat"), {} },
             { QStringLiteral("1700000000002"), QStringLiteral("Quote \" and \\ slash"),
               { ChatMessage::user(QStringLiteral("hi")), ChatMessage::bot(QStringLiteral("hello")) } } };
}

// Starts from a valid archive and applies one change, so a refusal can be put down to that change
// alone. The fixed export time keeps the bytes the same from run to run.
QByteArray archiveWith(const std::function<void(ordered_json &)> &change)
{
    ordered_json doc = ordered_json::parse(
        ConversationArchive::build(threeConversations(), QDateTime::fromSecsSinceEpoch(0)).toStdString());
    change(doc);
    return QByteArray::fromStdString(doc.dump());
}

// The file is flushed and closed when the QFile goes out of scope, before the caller gets to
// import it. The name is fixed, so a second call with the same directory overwrites the first
// archive.
QString writeTemp(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("archive.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QStringList storedIds()
{
    return runTask(ChatStorage::getAllSessions());
}
} // namespace

// Slots ending in _data supply the rows for the test of the same name. Storage comes from a
// TestEnv local to each test, so no conversations carry over between tests.
class TestConversationArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void archiveLayout();
    void roundTripIntoEmptyProfile();
    void sameIdsBecomeCopies();
    void duplicateIdsInsideOneArchive();
    void keepsWhatIsStoredAndAppends();
    void malformed_data();
    void malformed();
    void oversizedFileIsNotRead();
    void snapshotBeforeImport();
    void unreadableStoredSessionIsLeftOut();
};

void TestConversationArchive::archiveLayout()
{
    // A fixed UTC time makes the exported text predictable: 1765960000 seconds is 08:26:40 on 17
    // December 2025.
    const QByteArray bytes = ConversationArchive::build({ conversation() }, QDateTime::fromSecsSinceEpoch(1765960000, Qt::UTC));
    const ordered_json doc = ordered_json::parse(bytes.toStdString());
    // Member order is part of the format.
    std::vector<std::string> members;
    // This check needs ordered_json, which keeps members as they stand in the file. The plain json
    // type would sort them by name and hide a change in their order.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        members.push_back(it.key());
    QCOMPARE(members, (std::vector<std::string> { "format", "version", "exported_at", "conversations" }));
    QCOMPARE(doc["format"].get<std::string>(), std::string("quillmate-archive"));
    QCOMPARE(doc["version"].get<int>(), 1);
    QCOMPARE(doc["exported_at"].get<std::string>(), std::string("2025-12-17T08:26:40Z"));
    // Each conversation is the single-conversation JSON export, member for member.
    QCOMPARE(QByteArray::fromStdString(doc["conversations"][0].dump(2) + "\n"), ConversationExport::toJson(conversation()));
}

void TestConversationArchive::roundTripIntoEmptyProfile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("all.json"));
    QByteArray listBefore;
    QList<QByteArray> documentsBefore;
    {
        // The first profile lives only inside this block and is gone before the second one is
        // created. The temporary directory is declared outside, so the archive outlives the
        // profile it came from.
        TestEnv env;
        for (const auto &c : threeConversations())
            store(c);
        int written = 0;
        // An empty string means success; otherwise the result is the error text. The count comes
        // back through the pointer, which sameIdsBecomeCopies leaves out.
        QCOMPARE(ConversationArchive::exportAll(path, &written), QString());
        QCOMPARE(written, 3);
        // Documents are read as raw stored strings rather than parsed messages, so a lost unknown
        // member or a changed member order would show up.
        for (const QString &id : storedIds())
            documentsBefore.append(env.prefs->getString(ChatStorage::documentKey(id))->toUtf8());
        listBefore = storedIds().join(QLatin1Char(',')).toUtf8();
    }
    TestEnv env;
    const auto report = ConversationArchive::importFile(path);
    QVERIFY2(report.ok(), qPrintable(report.error));
    // "added" counts conversations that kept their identifier and "copied" those that were given a
    // new one. In an empty profile nothing collides, so all three are added.
    QCOMPARE(report.added, 3);
    QCOMPARE(report.copied, 0);
    QCOMPARE(storedIds().join(QLatin1Char(',')).toUtf8(), listBefore);
    QList<QByteArray> documentsAfter;
    for (const QString &id : storedIds())
        documentsAfter.append(env.prefs->getString(ChatStorage::documentKey(id))->toUtf8());
    // Byte for byte as ChatStorage wrote them, extra members and member order included.
    QCOMPARE(documentsAfter, documentsBefore);
    // And on disk as the session store writes documents: strings under their keys.
    const ordered_json file = ordered_json::parse(env.prefsFileBytes().toStdString());
    // On disk the preference names carry a qm.pref. prefix that the calls through env.prefs leave
    // out.
    QCOMPARE(file["qm.pref.all_sessions"].size(), std::size_t(3));
    QVERIFY(file["qm.pref.session_1765960000000"].is_string());
}

void TestConversationArchive::sameIdsBecomeCopies()
{
    TestEnv env;
    for (const auto &c : threeConversations())
        store(c);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("all.json"));
    QCOMPARE(ConversationArchive::exportAll(path), QString());
    const QStringList before = storedIds();
    QList<QByteArray> originals;
    for (const QString &id : before)
        originals.append(env.prefs->getString(ChatStorage::documentKey(id))->toUtf8());

    const auto report = ConversationArchive::importFile(path);
    QVERIFY2(report.ok(), qPrintable(report.error));
    // The profile already holds all three identifiers, so each imported conversation collides and
    // none counts as added.
    QCOMPARE(report.added, 0);
    QCOMPARE(report.copied, 3);
    const QStringList after = storedIds();
    QCOMPARE(after.size(), 6);
    QCOMPARE(after.mid(0, 3), before); // the originals stay first and untouched
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(env.prefs->getString(ChatStorage::documentKey(before[i]))->toUtf8(), originals[i]);
        // Copies are appended in archive order, so the copy of before[i] is found at position 3 +
        // i.
        const QString copy = after[3 + i];
        QVERIFY(!before.contains(copy));
        bool numeric = false;
        copy.toLongLong(&numeric);
        QVERIFY2(numeric, qPrintable(copy)); // a clock identifier like every other
        // The documents are equal although the identifiers differ, which shows that the identifier
        // lives in the storage key and not in the document.
        QCOMPARE(env.prefs->getString(ChatStorage::documentKey(copy))->toUtf8(), originals[i]);
    }
    // Six distinct identifiers also means that the three new ones differ from each other. That is
    // not a given for clock values taken in quick succession.
    QCOMPARE(QSet<QString>(after.begin(), after.end()).size(), 6);
}

void TestConversationArchive::duplicateIdsInsideOneArchive()
{
    TestEnv env;
    const auto one = conversation();
    QTemporaryDir dir;
    // The first entry takes the free identifier and the second then finds it in use. Identifiers
    // handed out during the same import must therefore count as taken, or the second would
    // overwrite the first.
    const QString path = writeTemp(dir, ConversationArchive::build({ one, one }, QDateTime::currentDateTimeUtc()));
    const auto report = ConversationArchive::importFile(path);
    QVERIFY2(report.ok(), qPrintable(report.error));
    QCOMPARE(report.added, 1);
    QCOMPARE(report.copied, 1);
    QCOMPARE(storedIds().size(), 2);
    QCOMPARE(storedIds().first(), one.id);
}

void TestConversationArchive::keepsWhatIsStoredAndAppends()
{
    TestEnv env;
    store({ QStringLiteral("5"), QStringLiteral("Mine"), { ChatMessage::user(QStringLiteral("mine")) } });
    // An unrelated preference in the same store shows that an import adds to the preferences
    // instead of replacing them.
    env.prefs->setString(QStringLiteral("other_setting"), QStringLiteral("kept"));
    QTemporaryDir dir;
    const QString path = writeTemp(dir, ConversationArchive::build({ conversation() }, QDateTime::currentDateTimeUtc()));
    QVERIFY(ConversationArchive::importFile(path).ok());
    // The stored conversation keeps its place at the front, and the imported one goes after it.
    QCOMPARE(storedIds(), (QStringList { QStringLiteral("5"), conversation().id }));
    QCOMPARE(env.prefs->getString(QStringLiteral("other_setting")), QStringLiteral("kept"));
}

void TestConversationArchive::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // part of the message
    QTest::addRow("not JSON") << QByteArray("{\"format\":") << "it is not JSON";
    QTest::addRow("empty file") << QByteArray() << "it is not JSON";
    // This text is valid JSON, but the top level must be an object, and anything else gets the
    // same message as unparsable text.
    QTest::addRow("an array") << QByteArray("[]") << "it is not JSON";
    QTest::addRow("another format") << archiveWith([](ordered_json &d) { d["format"] = "other-archive"; })
                                    << "not a Quillmate archive";
    QTest::addRow("no format") << archiveWith([](ordered_json &d) { d.erase("format"); }) << "not a Quillmate archive";
    // Only the number 1 is accepted: a higher version is refused, and so is the text "1" in the
    // next row.
    QTest::addRow("version 2") << archiveWith([](ordered_json &d) { d["version"] = 2; }) << "version";
    QTest::addRow("version as text") << archiveWith([](ordered_json &d) { d["version"] = "1"; }) << "version";
    QTest::addRow("no conversations") << archiveWith([](ordered_json &d) { d.erase("conversations"); })
                                      << "lacks its list";
    QTest::addRow("conversations an object") << archiveWith([](ordered_json &d) { d["conversations"] = ordered_json::object(); })
                                             << "lacks its list";
    // Messages count from 1 while the code indexes from 0, so damaging entry 1 must be reported as
    // conversation 2.
    QTest::addRow("conversation not an object") << archiveWith([](ordered_json &d) { d["conversations"][1] = 5; })
                                                << "conversation 2";
    QTest::addRow("no id") << archiveWith([](ordered_json &d) { d["conversations"][2].erase("id"); }) << "conversation 3";
    QTest::addRow("numeric id") << archiveWith([](ordered_json &d) { d["conversations"][0]["id"] = 17; }) << "conversation 1";
    // The identifier becomes part of a storage key, so being text is not enough: one with path
    // characters is refused, as is an empty one.
    QTest::addRow("id with a path") << archiveWith([](ordered_json &d) { d["conversations"][0]["id"] = "../x"; })
                                    << "conversation 1";
    QTest::addRow("empty id") << archiveWith([](ordered_json &d) { d["conversations"][0]["id"] = ""; }) << "conversation 1";
    // Assigning nullptr stores a JSON null, which keeps the member present but with the wrong
    // type. It is refused, not replaced by a default title.
    QTest::addRow("title not text") << archiveWith([](ordered_json &d) { d["conversations"][0]["title"] = nullptr; })
                                    << "conversation 1";
    QTest::addRow("messages not a list") << archiveWith([](ordered_json &d) { d["conversations"][0]["messages"] = "x"; })
                                         << "conversation 1";
    // A fault in a message is reported with both positions, again counted from 1.
    QTest::addRow("message not an object") << archiveWith([](ordered_json &d) { d["conversations"][2]["messages"][1] = "hi"; })
                                           << "message 2 of conversation 3";
    QTest::addRow("text a number") << archiveWith([](ordered_json &d) { d["conversations"][2]["messages"][0]["text"] = 3; })
                                   << "message 1 of conversation 3";
    QTest::addRow("role a list") << archiveWith([](ordered_json &d) { d["conversations"][2]["messages"][0]["role"] = ordered_json::array(); })
                                 << "message 1 of conversation 3";
    // This relies on the third message of the fixture; moving its messages means adjusting the
    // index and the expected text.
    QTest::addRow("picture not base64") << archiveWith([](ordered_json &d) { d["conversations"][0]["messages"][2]["image"] = "**"; })
                                        << "message 3 of conversation 1";
    QTest::addRow("folder a number") << archiveWith([](ordered_json &d) { d["conversations"][1]["folder"] = 3; })
                                     << "conversation 2 has a folder that is not text";
    // Null does not count as "no folder": it is refused like the number in the row above.
    QTest::addRow("folder null") << archiveWith([](ordered_json &d) { d["conversations"][0]["folder"] = nullptr; })
                                 << "conversation 1 has a folder";
    QTest::addRow("view mode a bool") << archiveWith([](ordered_json &d) { d["conversations"][0]["messages"][1]["viewMode"] = true; })
                                      << "message 2 of conversation 1";
}

void TestConversationArchive::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TestEnv env;
    // One conversation is stored first so that there is something a faulty import could damage.
    // The file bytes are then taken as the reference for "nothing changed".
    store({ QStringLiteral("5"), QStringLiteral("Mine"), { ChatMessage::user(QStringLiteral("mine")) } });
    const QByteArray before = env.prefsFileBytes();
    QTemporaryDir dir;
    const auto report = ConversationArchive::importFile(writeTemp(dir, bytes));
    QVERIFY(!report.ok());
    QVERIFY2(report.error.contains(reason), qPrintable(report.error));
    QVERIFY2(report.error.contains(QStringLiteral("Nothing was changed")), qPrintable(report.error));
    // Both counts must be zero, even in rows where the conversations before the damaged one are
    // valid. The whole archive is checked before anything is stored.
    QCOMPARE(report.added + report.copied, 0);
    QCOMPARE(env.prefsFileBytes(), before);
    QCOMPARE(storedIds(), QStringList { QStringLiteral("5") });
    // Refused before anything happened: not even a backup.
    QVERIFY(Backups(env.prefs.get()).list().isEmpty());
}

void TestConversationArchive::oversizedFileIsNotRead()
{
    TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused.
    QVERIFY(file.resize(ConversationArchive::kMaxBytes + 1)); // sparse: costs no disk
    file.close();
    const auto report = ConversationArchive::importFile(path);
    QVERIFY(!report.ok());
    // The file holds only zero bytes, which would fail as JSON too. The wording of the error is
    // what proves that the size limit stopped the import.
    QVERIFY2(report.error.contains(QStringLiteral("larger than 512 MB")), qPrintable(report.error));
    QVERIFY(storedIds().isEmpty());
}

void TestConversationArchive::snapshotBeforeImport()
{
    TestEnv env;
    store({ QStringLiteral("5"), QStringLiteral("Mine"), { ChatMessage::user(QStringLiteral("mine")) } });
    // Taken after the first conversation is stored and before the import, so these are the exact
    // bytes the snapshot has to contain.
    const QByteArray before = env.prefsFileBytes();
    QTemporaryDir dir;
    QVERIFY(ConversationArchive::importFile(writeTemp(dir, ConversationArchive::build({ conversation() }, QDateTime::currentDateTimeUtc()))).ok());
    const auto backups = Backups(env.prefs.get()).list();
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups.first().kind, QStringLiteral("import"));
    QCOMPARE(readFile(backups.first().path), before);
    // The snapshot holds one conversation and the live file two, which shows that it was written
    // before the import touched the store.
    QCOMPARE(Backups::countConversations(backups.first().path), 1);
    // countConversations reads the file on disk, so changes still held in memory have to be
    // written out first.
    env.prefs->flush();
    QCOMPARE(Backups::countConversations(env.prefsPath()), 2);
}

void TestConversationArchive::unreadableStoredSessionIsLeftOut()
{
    TestEnv env;
    store(conversation());
    // Written past ChatStorage to get a document that does not parse. The session list below has
    // to name it as well, or it would not be looked up.
    env.prefs->setString(QStringLiteral("session_9"), QStringLiteral("not json"));
    env.prefs->setStringList(QStringLiteral("all_sessions"), { conversation().id, QStringLiteral("9") });
    int unreadable = 0;
    const auto all = ConversationArchive::readAllStored(&unreadable);
    // One damaged document does not stop the others from being read: it is skipped and reported
    // through the counter.
    QCOMPARE(all.size(), 1);
    QCOMPARE(unreadable, 1);
}

QTEST_MAIN(TestConversationArchive)
#include "tst_conversation_archive.moc"
