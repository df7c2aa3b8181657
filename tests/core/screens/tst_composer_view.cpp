// The composer as drawn: its field, its buttons and the rules for while a request runs.
#include "screens/chat/chat_screen_state.h"
#include "qml_warnings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Pulls the statically built QML module into the test binary; without a reference to its plugin,
// "import Quillmate" in init() could not be resolved.
Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

class TestComposerView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QmlWarnings::record(); }
    void init();
    void cleanup();
    void fieldFollowsTheState();
    void buttons_data();
    void buttons();
    void whileLoading();
    void listeningColoursTheMicrophone();

private:
    // Searches the whole tree below the root by objectName, so renaming an item in QML breaks
    // these tests. The result is null when no name matches.
    QQuickItem *child(const char *name) const { return m_root->findChild<QQuickItem *>(QLatin1String(name)); }

    // Members are destroyed in reverse order, root, state, engine, the same order cleanup() uses:
    // the item points at the state and runs in the engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ChatScreenState> m_state;
    std::unique_ptr<QQuickItem> m_root;
};

void TestComposerView::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_state = std::make_unique<ChatScreenState>();
    QQmlComponent component(m_engine.get());
    // The inline source has no URL of its own, so Composer is found through the module import and
    // the import path set above.
    component.setData("import Quillmate\nComposer {}", QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // chatState is given at creation, so the first evaluation of the bindings already finds it. It
    // is a raw pointer: m_state keeps ownership and must outlive m_root.
    QObject *object = component.createWithInitialProperties({ { "chatState", QVariant::fromValue(m_state.get()) } });
    QVERIFY2(object, qPrintable(component.errorString()));
    // The cast gives null if the root is not a visual item, which the check below turns into a
    // failure.
    m_root.reset(qobject_cast<QQuickItem *>(object));
    QVERIFY(m_root);
}

void TestComposerView::cleanup()
{
    // The item goes first, while the state its bindings read and the engine that runs them still
    // exist.
    m_root.reset();
    m_state.reset();
    m_engine.reset();
    // Placed after the teardown so that warnings raised while the item is destroyed count too.
    QUILLMATE_FAIL_ON_QML_WARNINGS();
}

void TestComposerView::fieldFollowsTheState()
{
    QQuickItem *input = child("messageInput");
    QVERIFY(input);
    QCOMPARE(input->property("placeholderText").toString(), QStringLiteral("Message Quillmate..."));
    // The text is set on the state and read from the field, which proves the binding in that
    // direction.
    m_state->composer()->setText(QStringLiteral("from a suggestion"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("from a suggestion"));
    QVERIFY(input->isEnabled());
    QVERIFY(!child("attachmentPreview")->isVisible());
}

void TestComposerView::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::addRow("new chat") << "newChatButton" << "Start New Chat";
    QTest::addRow("attach") << "attachButton" << "Attach File";
    QTest::addRow("configure") << "configurePromptButton" << "Configure Prompt";
    QTest::addRow("quick prompts") << "quickPromptsButton" << "Quick Prompts";
    QTest::addRow("voice") << "voiceButton" << "Voice Input";
    QTest::addRow("send") << "sendButton" << "Send Message";
}

void TestComposerView::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, tip);
    // The temporary byte array lives until the end of this statement, long enough for the lookup.
    QQuickItem *button = child(name.toLatin1().constData());
    QVERIFY(button);
    QCOMPARE(button->property("tip").toString(), tip);
    QVERIFY(button->isEnabled());
}

void TestComposerView::whileLoading()
{
    QSignalSpy configure(m_state.get(), &ChatScreenState::configurePromptModalRequested);
    QSignalSpy quick(m_state.get(), &ChatScreenState::predefinedPromptsModalRequested);
    // The signal is declared in QML and has no C++ member to point at, so it is connected by its
    // string form.
    QSignalSpy newChat(m_root.get(), SIGNAL(newChatRequested()));
    // The guard marks the state as loading for as long as it lives; the pointer lets the test end
    // that halfway through.
    auto busy = std::make_unique<ChatScreenState::BusyGuard>(m_state.get());
    QVERIFY(!child("sendButton")->isEnabled());
    QVERIFY(!child("voiceButton")->isVisible());
    // The parent is checked because isVisible() reports effective visibility, and it is the
    // spinner's container that comes and goes.
    QVERIFY(child("voiceSpinner")->parentItem()->isVisible());
    QVERIFY(child("messageInput")->isEnabled());
    for (const char *name : { "newChatButton", "attachButton", "configurePromptButton", "quickPromptsButton" })
        QVERIFY2(child(name)->isEnabled(), name);
    // Emits the button's signal directly, so the handlers run without a window or mouse events.
    QMetaObject::invokeMethod(child("configurePromptButton"), "clicked");
    QMetaObject::invokeMethod(child("quickPromptsButton"), "clicked");
    QMetaObject::invokeMethod(child("newChatButton"), "clicked");
    // One click gives exactly one request, even while loading.
    QCOMPARE(configure.size(), 1);
    QCOMPARE(quick.size(), 1);
    QCOMPARE(newChat.size(), 1);

    // Destroying the guard ends the loading state, and everything checked above as changed must
    // swap back.
    busy.reset();
    QVERIFY(child("sendButton")->isEnabled());
    QVERIFY(child("voiceButton")->isVisible());
    QVERIFY(!child("voiceSpinner")->parentItem()->isVisible());
}

void TestComposerView::listeningColoursTheMicrophone()
{
    QQuickItem *voice = child("voiceButton");
    QCOMPARE(voice->property("iconName").toString(), QStringLiteral("micNone"));
    QCOMPARE(voice->property("iconColor").value<QColor>(), QColor(Qt::white));
    // One flag drives both icon and colour: micNone in white becomes mic in red. The button
    // pointer is kept across the change.
    m_state->composer()->setIsListening(true);
    QCOMPARE(voice->property("iconName").toString(), QStringLiteral("mic"));
    QCOMPARE(voice->property("iconColor").value<QColor>(), QColor(Qt::red));
}

// The class has Q_OBJECT inside a .cpp file, so the generated moc code has to be included below.
QTEST_MAIN(TestComposerView)
#include "tst_composer_view.moc"
