/*
 * Runs the QML sheet tests with a SheetsTestHelper registered as the singleton SheetsHelper,
 * created before the engine and released in cleanupTestCase().
 */
#include "sheets_test_helper.h"

#include <QQmlEngine>
#include <QTemporaryDir>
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
        // Set before the helper is built, so that code looking up the runtime directory from then
        // on finds the temporary one.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_helper = std::make_unique<SheetsTestHelper>();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Qt 6.4 puts the module's qmldir at qrc:/Quillmate, outside the default import paths.
        engine->addImportPath(QStringLiteral("qrc:/"));
        QmlWarnings::watch(engine);
        qmlRegisterSingletonInstance("QuillmateSheetsTest", 1, 0, "SheetsHelper", m_helper.get());
    }
    void cleanupTestCase() { m_helper.reset(); }

private:
    QTemporaryDir m_runtime;
    std::unique_ptr<SheetsTestHelper> m_helper;
};

QUILLMATE_QUICK_TEST_MAIN(sheets, Setup)
#include "tst_sheets_qml.moc"
