// The message list as QML sees it: pictures reach the view only as keys into MessageImages,
// registered while their message is listed and forgotten after.
#include "conversation/message_images.h"
#include "conversation/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {
// Kept as base64 text, and the tests treat it that way: what they look for in the roles and in the
// registry is this text, not decoded image bytes.
const QByteArray kPicture = QByteArrayLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

// Reads the key through data() as a view would. A row without a picture gives an empty string,
// which is also what an invalid QVariant converts to.
QString keyAt(const MessageListModel &model, int row)
{
    return model.data(model.index(row), MessageListModel::ImageKeyRole).toString();
}
} // namespace

// MessageImages is reached through static calls and shared by the models of the process, so the
// tests that count its entries take the count first and compare against that instead of expecting
// zero.
class TestMessageListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noRoleCarriesThePicture_data();
    void noRoleCarriesThePicture();
    void keysFollowTheList();
    void keysNeverReused();
    void modelGoneForgetsItsPictures();
};

void TestMessageListModel::noRoleCarriesThePicture_data()
{
    QTest::addColumn<ChatMessage>("message");
    QTest::addColumn<bool>("hasKey");
    QTest::addRow("picture") << ChatMessage::picture(kPicture) << true;
    // A key is handed out without checking the encoding: the two bytes "%%" are registered and
    // must come back unchanged.
    QTest::addRow("picture that is no base64") << ChatMessage::picture("%%") << true;
    QTest::addRow("text") << ChatMessage::user(QStringLiteral("hello")) << false;
    QTest::addRow("markdown") << ChatMessage::markdown(QStringLiteral("**hi**")) << false;
}

void TestMessageListModel::noRoleCarriesThePicture()
{
    QFETCH(ChatMessage, message);
    QFETCH(bool, hasKey);
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset({ message });
    const QModelIndex index = model.index(0);
    const QHash<int, QByteArray> roles = model.roleNames();
    QVERIFY(!roles.values().contains("image"));
    // Goes through every role the model declares, so a role added later is covered without
    // touching the test. The picture is dereferenced only after the check that there is one; a
    // text message passes here straight away.
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        const QString value = model.data(index, it.key()).toString();
        QVERIFY2(!message.image || !value.contains(QString::fromLatin1(*message.image)), it.value().constData());
    }
    QCOMPARE(model.data(index, MessageListModel::HasImageRole).toBool(), hasKey);
    const QString key = keyAt(model, 0);
    QCOMPARE(!key.isEmpty(), hasKey);
    // The role and the direct call must agree, also on the empty string of a row without a
    // picture.
    QCOMPARE(model.imageKey(0), key);
    if (hasKey)
        QCOMPARE(MessageImages::find(key), message.image);
}

void TestMessageListModel::keysFollowTheList()
{
    const int before = MessageImages::count();
    MessageListModel model;
    model.reset({ ChatMessage::picture(kPicture), ChatMessage::user(QStringLiteral("q")), ChatMessage::picture("QUJD") });
    QCOMPARE(MessageImages::count(), before + 2);
    const QString first = keyAt(model, 0);
    const QString third = keyAt(model, 2);
    QVERIFY(first != third);
    QCOMPARE(MessageImages::find(third), QByteArray("QUJD"));

    model.append(ChatMessage::picture("REVG"));
    QCOMPARE(MessageImages::count(), before + 3);
    QCOMPARE(MessageImages::find(keyAt(model, 3)), QByteArray("REVG"));
    model.append(ChatMessage::bot(QStringLiteral("no picture")));
    QCOMPARE(MessageImages::count(), before + 3);
    QVERIFY(keyAt(model, 4).isEmpty());

    // Another conversation: the previous pictures are gone, the new one registered.
    model.reset({ ChatMessage::user(QStringLiteral("x")), ChatMessage::picture("R0hJ") });
    // The three pictures listed before are forgotten and one is added, so the count falls from
    // before + 3 to before + 1.
    QCOMPARE(MessageImages::count(), before + 1);
    QCOMPARE(MessageImages::find(first), std::nullopt);
    QCOMPARE(MessageImages::find(third), std::nullopt);
    QCOMPARE(MessageImages::find(keyAt(model, 1)), QByteArray("R0hJ"));
    model.reset({});
    QCOMPARE(MessageImages::count(), before);
}

void TestMessageListModel::keysNeverReused()
{
    // A view still holding an old address must never be shown another picture.
    MessageListModel model;
    model.reset({ ChatMessage::picture("QUJD") });
    const QString old = keyAt(model, 0);
    // Same model, same row: a key built from the row number, or from a count started again at each
    // reset, would repeat here.
    model.reset({ ChatMessage::picture("REVG") });
    QVERIFY(keyAt(model, 0) != old);
    QCOMPARE(MessageImages::find(old), std::nullopt);
}

void TestMessageListModel::modelGoneForgetsItsPictures()
{
    const int before = MessageImages::count();
    // Declared outside the block so that it outlives the model and can be looked up after the
    // destructor has run.
    QString key;
    {
        MessageListModel model;
        model.reset({ ChatMessage::picture("QUJD") });
        key = keyAt(model, 0);
        QCOMPARE(MessageImages::count(), before + 1);
    }
    QCOMPARE(MessageImages::count(), before);
    QCOMPARE(MessageImages::find(key), std::nullopt);
}

QTEST_GUILESS_MAIN(TestMessageListModel)
#include "tst_message_list_model.moc"
