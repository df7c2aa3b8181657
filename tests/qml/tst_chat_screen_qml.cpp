/*
 * Runs the chat screen's QML tests against one shared ScreenTestHelper, which Setup creates once
 * the application exists, registers with the engine as TestHelper, and destroys after the last
 * test.
 */
#include "screen_test_helper.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "qml_warnings.h"

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        // Set before the helper is built, so everything it creates sees the temporary runtime
        // folder.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_helper = std::make_unique<ScreenTestHelper>();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The static Quillmate module keeps its qmldir in the resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
        QmlWarnings::watch(engine);
        qmlRegisterSingletonInstance("QuillmateTest", 1, 0, "TestHelper", m_helper.get());
    }
    void cleanupTestCase() { m_helper.reset(); }

private:
    QTemporaryDir m_runtime;
    std::unique_ptr<ScreenTestHelper> m_helper;
};

QUILLMATE_QUICK_TEST_MAIN(chat_screen, Setup)
#include "tst_chat_screen_qml.moc"
