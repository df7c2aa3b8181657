// The window's look (theme and text size, kept in quillmate.conf unless fixed), the shortcut
// table, the last answer the copy shortcut takes, and the model remembered across runs.
#include "conversation/conversation.h"
#include "conversation/message_list_model.h"
#include "doubles/fake_clipboard.h"
#include "model/chat_catalogues.h"
#include "doubles/fake_color_scheme_source.h"
#include "screens/settings/appearance.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/chat_shortcut_actions.h"
#include "screens/chat/model_selection.h"
#include "screens/sheets/shortcut_list_model.h"
#include "screens/settings/theme_colors.h"
#include "settings/settings.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPalette>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

// Runs the look, shortcut, copy and model-selection classes directly against fakes and a temporary
// environment, with no window shown. Most tests are table driven: a slot ending in _data declares
// columns and rows, and Qt Test runs the slot of the same base name once per row, where QFETCH
// reads the columns by name. Tests that check persistence write through one object and then build
// a second one on the same file, standing in for a restart. State outside the test object matters
// too: the application palette, and the clipboard and preference store reached through static
// setInstance calls. The macro here lets SettingOrigin travel through a test table column.
Q_DECLARE_METATYPE(SettingOrigin)

namespace {
QByteArray fileBytes(const QString &path)
{
    // A file that is missing or cannot be opened reads as empty, so a test that expects nothing to
    // be written also passes when the file was never created.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Only the two look fields are set; the rest of Settings keeps its defaults. The percent is passed
// on unchecked, so tests can hand Appearance a size outside its range.
Settings withLook(const QString &theme, int percent)
{
    Settings s;
    s.theme = theme;
    s.textSizePercent = percent;
    return s;
}
} // namespace

// The private slots are the tests, found through the meta-object, so a new test must be declared
// in this section to run. Qt Test calls init and cleanup around every data row, not just around
// each function.
class TestAppearance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A new environment for each row keeps files and preferences written by one row from being
    // seen by the next.
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }

    void theme_data();
    void theme();
    void followsTheDesktopLive();
    void switchingThemeChangesColoursAndLinks();
    void textSize_data();
    void textSize();
    void keptInTheConfigFile();
    void fixedSettingsAreNotKept_data();
    void fixedSettingsAreNotKept();

    void shortcutTable_data();
    void shortcutTable();
    void shortcutModelIsSound();
    void lastAnswer_data();
    void lastAnswer();

    void modelRemembered_data();
    void modelRemembered();

private:
    // Valid only between init and cleanup, since the path lies in the current environment's
    // directory.
    QString conf() const { return m_env->dir.filePath(QStringLiteral("quillmate.conf")); }
    std::unique_ptr<TestEnv> m_env;
};

void TestAppearance::theme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("desktopDark");
    QTest::addColumn<bool>("dark");
    // The first two rows set the desktop against the chosen theme, so a fixed theme that wrongly
    // followed the desktop would fail. The system rows must give the desktop's own value.
    QTest::addRow("light on a dark desktop") << "light" << true << false;
    QTest::addRow("dark on a light desktop") << "dark" << false << true;
    QTest::addRow("system, light desktop") << "system" << false << false;
    QTest::addRow("system, dark desktop") << "system" << true << true;
}

void TestAppearance::theme()
{
    QFETCH(QString, theme);
    QFETCH(bool, desktopDark);
    QFETCH(bool, dark);
    FakeColorSchemeSource desktop;
    desktop.setPrefersDark(desktopDark);
    Appearance look(withLook(theme, 100), {}, QString(), &desktop);
    QCOMPARE(look.isDark(), dark);
    // The whole colour table must match, not just the dark flag, so the two cannot disagree.
    QCOMPARE(look.colors(), ThemeColors::colors(dark));
}

void TestAppearance::followsTheDesktopLive()
{
    FakeColorSchemeSource desktop;
    Appearance look(withLook(QStringLiteral("system"), 100), {}, QString(), &desktop);
    // The spy is attached after construction, so it counts later changes only. The first is the
    // desktop going dark, the second the move from dark to the fixed light theme.
    QSignalSpy dark(&look, &Appearance::darkChanged);
    desktop.setPrefersDark(true);
    QCOMPARE(dark.size(), 1);
    QVERIFY(look.isDark());
    // A fixed choice ignores the desktop.
    look.setTheme(QStringLiteral("light"));
    QCOMPARE(dark.size(), 2);
    // Two changes, ending on dark: if the desktop were still followed, the count would pass 2 and
    // the look would end up dark.
    desktop.setPrefersDark(false);
    desktop.setPrefersDark(true);
    QCOMPARE(dark.size(), 2);
    QVERIFY(!look.isDark());
}

void TestAppearance::switchingThemeChangesColoursAndLinks()
{
    Appearance look(withLook(QStringLiteral("dark"), 100), {}, QString(), nullptr);
    // Saved before the switch, because colors() answers for the theme current at the time of the
    // call.
    const QColor darkBackground = look.colors().value(QStringLiteral("background")).value<QColor>();
    // Checked before any setTheme call: constructing Appearance must already have put the dark
    // link colour into the application-wide palette.
    QCOMPARE(QGuiApplication::palette().color(QPalette::Link),
             ThemeColors::colors(true).value(QStringLiteral("link")).value<QColor>());
    QSignalSpy theme(&look, &Appearance::themeChanged);
    look.setTheme(QStringLiteral("light"));
    QCOMPARE(theme.size(), 1);
    QVERIFY(look.colors().value(QStringLiteral("background")).value<QColor>() != darkBackground);
    QCOMPARE(QGuiApplication::palette().color(QPalette::Link),
             ThemeColors::colors(false).value(QStringLiteral("link")).value<QColor>());
    // An unknown name must leave the current theme in place and emit nothing, so the spy's count
    // stays at 1.
    look.setTheme(QStringLiteral("purple")); // not a theme: ignored
    QCOMPARE(look.theme(), QStringLiteral("light"));
    QCOMPARE(theme.size(), 1);
}

void TestAppearance::textSize_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    // One step is 10 points, and the result is held within 80 to 200 however it is reached: a step
    // at the limit stays put, and a direct 250 becomes 200.
    QTest::addRow("larger") << 100 << "increase" << 110;
    QTest::addRow("smaller") << 100 << "decrease" << 90;
    QTest::addRow("reset") << 150 << "reset" << 100;
    QTest::addRow("no larger than 200") << 200 << "increase" << 200;
    QTest::addRow("no smaller than 80") << 80 << "decrease" << 80;
    QTest::addRow("set above the range") << 100 << "set 250" << 200;
    QTest::addRow("set below the range") << 100 << "set 10" << 80;
    // The action "none" matches no branch in the test, so the 500 has to be brought down to 200 by
    // the constructor itself.
    QTest::addRow("a stored size out of range") << 500 << "none" << 200;
}

void TestAppearance::textSize()
{
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(int, expected);
    Appearance look(withLook(QStringLiteral("dark"), start), {}, QString(), nullptr);
    if (action == QLatin1String("increase"))
        look.increaseTextSize();
    else if (action == QLatin1String("decrease"))
        look.decreaseTextSize();
    else if (action == QLatin1String("reset"))
        look.resetTextSize();
    else if (action.startsWith(QLatin1String("set ")))
        look.setTextSizePercent(action.mid(4).toInt());
    // For "set 250", mid(4) drops the four characters of "set " and leaves 250 to convert; the
    // expected size is then 200 and the scale 2.0.
    QCOMPARE(look.textSizePercent(), expected);
    QCOMPARE(look.textScale(), expected / 100.0);
}

void TestAppearance::keptInTheConfigFile()
{
    {
        // The inner block closes the file, which flushes the text to disk before Appearance works
        // on the same path.
        QFile f(conf());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# mine\nsite-name=Mine\n");
    }
    {
        Appearance look(withLook(QStringLiteral("system"), 100), {}, conf(), nullptr);
        look.setTheme(QStringLiteral("light"));
        look.increaseTextSize();
        look.increaseTextSize();
    }
    // Compares every byte: the comment line and the unrelated key must survive, the new keys
    // follow them, and two steps from 100 leave a single text-size line holding 120.
    QCOMPARE(fileBytes(conf()), QByteArray("# mine\nsite-name=Mine\ntheme=light\ntext-size=120\n"));
    // The next start reads them back.
    const SettingsLoadResult next = loadSettings({ QStringLiteral("quillmate") }, QProcessEnvironment(), conf());
    // The arguments hold only the program name and the environment is empty, so the look can come
    // only from the file or the defaults. This check also returns before the dereference below
    // when loading failed.
    QVERIFY2(next.settings, qPrintable(next.error));
    Appearance again(*next.settings, next.origins, conf(), nullptr);
    QCOMPARE(again.theme(), QStringLiteral("light"));
    QCOMPARE(again.textSizePercent(), 120);
}

void TestAppearance::fixedSettingsAreNotKept_data()
{
    QTest::addColumn<SettingOrigin>("origin");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("note");
    // A size given by option or environment is fixed: the note names its source and the file is
    // left without it. A size from the file or the default has an empty note and may be saved.
    QTest::addRow("option") << SettingOrigin::CommandLine << false << "set by --text-size";
    QTest::addRow("environment") << SettingOrigin::Environment << false << "set by QUILLMATE_TEXT_SIZE";
    QTest::addRow("file") << SettingOrigin::ConfigFile << true << "";
    QTest::addRow("default") << SettingOrigin::Default << true << "";
}

void TestAppearance::fixedSettingsAreNotKept()
{
    QFETCH(SettingOrigin, origin);
    QFETCH(bool, kept);
    QFETCH(QString, note);
    SettingOrigins origins;
    // Only text-size gets an origin, so the theme note must stay empty: being fixed is tracked per
    // setting.
    origins.set(QStringLiteral("text-size"), origin);
    Appearance look(withLook(QStringLiteral("dark"), 100), origins, conf(), nullptr);
    QCOMPARE(look.textSizeFixedNote(), note);
    QCOMPARE(look.themeFixedNote(), QString());
    look.increaseTextSize();
    QCOMPARE(look.textSizePercent(), 110); // applies for this run either way
    QCOMPARE(fileBytes(conf()).contains("text-size=110"), kept);
}

void TestAppearance::shortcutTable_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("sequences");
    QTest::addColumn<QString>("description");
    QTest::addRow("new") << "newChat" << QStringList { "Ctrl+N" } << "New conversation";
    QTest::addRow("composer") << "focusComposer" << QStringList { "Ctrl+L" } << "Write a message";
    QTest::addRow("conversations") << "conversations" << QStringList { "Ctrl+Shift+S" }
                                   << "Show the conversations";
    QTest::addRow("move to folder") << "moveToFolder" << QStringList { "Ctrl+Shift+M" }
                                    << "Move the conversation to a folder";
    QTest::addRow("search") << "search" << QStringList { "Ctrl+K" } << "Search conversations";
    QTest::addRow("find") << "find" << QStringList { "Ctrl+F" } << "Find in conversation";
    QTest::addRow("copy") << "copyLastAnswer" << QStringList { "Ctrl+Shift+C" } << "Copy the last answer";
    QTest::addRow("escape") << "closeOrStop" << QStringList { "Esc" }
                            << "Close the open sheet, or stop the answer being written";
    // Two sequences for one action; both must be returned, but the help list shows just the first.
    QTest::addRow("larger") << "textLarger" << QStringList { "Ctrl+=", "Ctrl++" } << "Larger text";
    QTest::addRow("smaller") << "textSmaller" << QStringList { "Ctrl+-" } << "Smaller text";
    QTest::addRow("reset") << "textReset" << QStringList { "Ctrl+0" } << "Text at normal size";
    QTest::addRow("settings") << "settings" << QStringList { "Ctrl+," } << "Settings";
    QTest::addRow("help") << "shortcuts" << QStringList { "F1" } << "Keyboard shortcuts";
}

void TestAppearance::shortcutTable()
{
    QFETCH(QString, action);
    QFETCH(QStringList, sequences);
    QFETCH(QString, description);
    ShortcutListModel model;
    // Sequences are compared as portable text such as "Ctrl+N", while the keys shown in the list
    // are compared in the platform's native form.
    QCOMPARE(model.sequences(action), sequences);
    for (const QString &s : sequences)
        QVERIFY2(!QKeySequence(s).isEmpty(), qPrintable(s));
    // Without this flag, an action missing from the model would skip every row and pass.
    bool listed = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex i = model.index(row);
        if (i.data(ShortcutListModel::ActionRole).toString() != action)
            continue;
        listed = true;
        QCOMPARE(i.data(ShortcutListModel::DescriptionRole).toString(), description);
        QCOMPARE(i.data(ShortcutListModel::KeysRole).toString(),
                 QKeySequence(sequences.first()).toString(QKeySequence::NativeText));
    }
    QVERIFY(listed);
}

void TestAppearance::shortcutModelIsSound()
{
    ShortcutListModel model;
    // The tester runs its consistency checks on the model as it is constructed and reports a
    // breach as a test failure, so it needs no further call.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.sequences(QStringLiteral("nothing")), QStringList());
    // No key sequence does two things.
    QSet<QString> seen;
    // The set spans all rows, so a sequence repeated under another action fails and the message
    // names it.
    for (int row = 0; row < model.rowCount(); ++row) {
        for (const QString &s : model.index(row).data(ShortcutListModel::SequencesRole).toStringList()) {
            QVERIFY2(!seen.contains(s), qPrintable(s));
            seen.insert(s);
        }
    }
}

void TestAppearance::lastAnswer_data()
{
    QTest::addColumn<QStringList>("messages"); // "u:" user, "b:" bot, "p" picture
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("copied");
    QTest::addRow("none") << QStringList {} << -1 << "";
    QTest::addRow("only a question") << QStringList { "u:hi" } << -1 << "";
    QTest::addRow("answer last") << QStringList { "u:hi", "b:hello" } << 1 << "hello";
    // The row counts from 0 over all messages, not only answers: here the answer sits at 1, and
    // the later question at 2 must not hide it.
    QTest::addRow("question after the answer") << QStringList { "u:hi", "b:first", "u:more" } << 1 << "first";
    QTest::addRow("picture after the answer") << QStringList { "u:a", "b:words", "p" } << 1 << "words";
    QTest::addRow("two answers") << QStringList { "b:one", "u:q", "b:two" } << 2 << "two";
}

void TestAppearance::lastAnswer()
{
    QFETCH(QStringList, messages);
    QFETCH(int, row);
    QFETCH(QString, copied);
    FakeClipboard clipboard;
    // Installed before the copy action runs, so the text lands in the fake, which keeps the last
    // text and a history.
    Clipboard::setInstance(&clipboard);
    ChatScreenState state;
    ChatMessages list;
    for (const QString &m : messages) {
        // The picture marker has no prefix and must be tested first; anything that is neither "p"
        // nor "u:" becomes a bot message with its first two characters cut off.
        if (m == QLatin1String("p"))
            list.append(ChatMessage::picture("aGk="));
        else if (m.startsWith(QLatin1String("u:")))
            list.append(ChatMessage::user(m.mid(2)));
        else
            list.append(ChatMessage::bot(m.mid(2)));
    }
    state.conversation()->replaceMessages(list);
    QCOMPARE(ChatShortcutActions::lastAnswerRow(state.messages()), row);
    ChatShortcutActions actions;
    QCOMPARE(actions.copyLastAnswer(&state), row >= 0);
    QCOMPARE(clipboard.text, copied);
    // With no answer the clipboard must not be touched at all; the empty text alone could not tell
    // that from copying an empty string.
    QCOMPARE(clipboard.history.size(), row >= 0 ? 1 : 0);
    Clipboard::setInstance(nullptr);
}

void TestAppearance::modelRemembered_data()
{
    QTest::addColumn<QString>("stored"); // "" when nothing is stored
    QTest::addColumn<QString>("expected");
    const auto &models = ChatCatalogues::models();
    // The next lines read entries 0 and 1, and the second row needs a model other than the
    // default.
    QVERIFY(models.size() >= 2);
    // Picks a model that is not the default; otherwise the "known model" row would pass even if
    // the stored choice were ignored. If entry 1 is the default, entry 0 is taken.
    const QString other = models.at(1).first == QLatin1String(ChatCatalogues::kDefaultModel)
        ? models.at(0).first
        : models.at(1).first;
    QTest::addRow("nothing stored") << "" << QString::fromLatin1(ChatCatalogues::kDefaultModel);
    QTest::addRow("a known model") << other << other;
    QTest::addRow("a model no longer offered") << "retired-model-1" << QString::fromLatin1(ChatCatalogues::kDefaultModel);
}

void TestAppearance::modelRemembered()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    const QString path = m_env->prefsPath();
    if (!stored.isEmpty()) {
        ModelSelection first;
        first.setSelectedModel(stored);
    }
    // A restart: a new store reading the same file.
    m_env->prefs->flush();
    // Cleared first so that the static instance never points at the store the assignment destroys.
    PreferenceStore::setInstance(nullptr);
    m_env->prefs = std::make_unique<PreferenceStore>(path);
    PreferenceStore::setInstance(m_env->prefs.get());
    // Created only after the new store is installed, so the choice it reports has come through the
    // file.
    ModelSelection next;
    QCOMPARE(next.selectedModel(), expected);
    // The stored name must survive even when it is not offered: "retired-model-1" selects the
    // default but stays in the preferences.
    if (!stored.isEmpty())
        QCOMPARE(m_env->prefs->getString(QLatin1String(ModelSelection::kStoredModelKey)), stored);
}

// Supplies main with an application object, which the palette checks need.
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
