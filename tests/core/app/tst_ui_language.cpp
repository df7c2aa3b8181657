// The window's language: where the setting comes from (option, environment, quillmate.conf,
// the system), which catalogues are installed, the dates that follow it, and the weather and
// news reports that do not.
#include "app/ui_language.h"
#include "engine/reports.h"
#include "model/stored_texts.h"
#include "screens/sheets/backup_list_model.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {
// The language a run of the program would choose for these inputs.
QString chosenLocale(const QStringList &arguments, const QProcessEnvironment &environment,
                     const QString &configFile, QString *error)
{
    // Follows two steps: loadSettings() settles which source wins, then localeFor() turns the
    // winner into a full locale, such as "de" into de_DE. A refused setting yields an empty name
    // and fills the error.
    const SettingsLoadResult loaded = loadSettings(arguments, environment, configFile);
    if (!loaded.settings) {
        *error = loaded.error;
        return {};
    }
    return UiLanguage::localeFor(loaded.settings->language).name();
}

// What the program should pick when nothing is set. A bare C locale, common on build machines,
// names no language, so American English stands in for it; any other system locale is taken as it
// is.
QString systemChoice()
{
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QStringLiteral("en_US") : system.name();
}

// A forecast with fractions everywhere a locale could put a decimal comma.
const char *const kForecast = R"({"location":{"name":"Köln","country":"Germany"},)"
    R"("current":{"temp_c":7.5,"temp_f":45.5,"wind_kph":11.2,"wind_dir":"WSW","humidity":81,)"
    R"("last_updated":"2024-11-14 09:45","air_quality":{"pm2_5":8.199999809265137,"pm10":15.0072,"us-epa-index":1}},"forecast":{"forecastday":[{"date":"2024-11-14",)"
    R"("day":{"maxtemp_c":9.4,"mintemp_c":3.1,"daily_chance_of_rain":12,"condition":{"text":"Partly cloudy"}}}]}})";
// The total, the title and the description all hold numbers that German would write differently:
// 1234 as 1.234, 2.5 as 2,5. A report that followed the locale would therefore differ.
const char *const kNews = R"({"status":"ok","totalResults":1234,"articles":[{"title":"Mars 2.5","description":"1,000.5 km",)"
    R"("url":"https://n.example/1","publishedAt":"2024-11-14T09:45:00Z","source":{"name":"N"}}]})";
} // namespace

// The installed language belongs to the whole process: install() puts translators on the
// application and changes the default QLocale. The tests therefore depend on each other unless the
// language is taken out after each one.
class TestUiLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after every row, also after one that failed halfway, so the next starts in
    // English. It also runs when nothing was installed or the test has already uninstalled, so
    // uninstall() must bear being called again.
    void cleanup() { UiLanguage::uninstall(*QCoreApplication::instance()); }
    void precedence_data();
    void precedence();
    void catalogues_data();
    void catalogues();
    void pluralForms_data();
    void pluralForms();
    void qtOwnTexts();
    void datesFollowTheLanguage_data();
    void datesFollowTheLanguage();
    void reportsStayEnglish();
    void storedTextsShownTranslated_data();
    void storedTextsShownTranslated();

private:
    // Shared by all rows of the object, so files from an earlier row are still there.
    QTemporaryDir m_dir;
};

void TestUiLanguage::precedence_data()
{
    QTest::addColumn<QString>("option");      // "" : not given
    QTest::addColumn<QString>("environment"); // "" : not set
    QTest::addColumn<QString>("file");        // "" : no language= line
    QTest::addColumn<QString>("locale");      // "system": the system's; "" : refused
    // Each source names a different language, so the result tells which one won.
    QTest::addRow("option over all") << "de" << "fr" << "it" << "de_DE";
    // A country that was asked for is kept and not replaced by the language's main one, de_DE.
    QTest::addRow("option with a country") << "de_AT" << "" << "" << "de_AT";
    QTest::addRow("environment over the file") << "" << "fr" << "it" << "fr_FR";
    QTest::addRow("file alone") << "" << "" << "de" << "de_DE";
    // English counts as a real choice. Were it treated as "nothing set", the German below it would
    // win.
    QTest::addRow("English by option over German") << "en" << "de" << "de" << "en_US";
    QTest::addRow("nothing: the system's") << "" << "" << "" << "system";
    QTest::addRow("not a language") << "klingon" << "" << "" << "";
    // A bad value is refused and not skipped: falling back to the system's language would leave
    // the user's mistake unnoticed.
    QTest::addRow("not a language in the file") << "" << "" << "zz-top" << "";
}

void TestUiLanguage::precedence()
{
    QFETCH(QString, option);
    QFETCH(QString, environment);
    QFETCH(QString, file);
    QFETCH(QString, locale);
    const QString conf = m_dir.filePath(QStringLiteral("quillmate.conf"));
    QFile f(conf);
    // Truncated because the rows share one file, and a longer line from the row before would leave
    // its tail behind.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Without a language the file still exists and holds another key, so the row tests a missing
    // line and not a missing file. The spaces around the equals sign make the reader trim both
    // sides.
    f.write(file.isEmpty() ? QByteArray("theme=dark\n") : ("language = " + file + "\n").toUtf8());
    f.close();
    // The program's name comes first, as in the arguments of a real start.
    QStringList arguments = { QStringLiteral("quillmate") };
    if (!option.isEmpty())
        arguments << QStringLiteral("--language") << option;
    // Starts empty rather than from the system, or a QUILLMATE_LANGUAGE set on the machine would
    // decide the rows that leave it out.
    QProcessEnvironment env;
    if (!environment.isEmpty())
        env.insert(QStringLiteral("QUILLMATE_LANGUAGE"), environment);

    QString error;
    const QString chosen = chosenLocale(arguments, env, conf, &error);
    if (locale.isEmpty()) {
        QVERIFY(chosen.isEmpty());
        // The message names the option even when the bad value came from the file.
        QVERIFY2(error.startsWith(QStringLiteral("--language: \"")), qPrintable(error));
        QVERIFY(error.contains(QStringLiteral("is not a language code")));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(chosen, locale == QLatin1String("system") ? systemChoice() : locale);
}

void TestUiLanguage::catalogues_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    // A text is found only if context and source match to the letter. When they do not,
    // translate() returns the source, so a renamed context shows up as English in the failure.
    QTest::addRow("German: sign-in") << "de" << true << "SignInScreen" << "Login & Signup" << "Anmelden & Registrieren";
    QTest::addRow("German: composer") << "de" << true << "Composer" << "Message Quillmate..." << "Nachricht an Quillmate …";
    QTest::addRow("German: C++ notice") << "de" << true << "ToolRunner" << "No API key found. Please log in again."
                                        << "Kein API-Schlüssel gefunden. Bitte melde dich erneut an.";
    // The texts come from the German catalogue while the locale stays de_AT, which the test checks
    // through QLocale().
    QTest::addRow("Austrian German takes German") << "de_AT" << true << "SessionDrawer" << "Trash" << "Papierkorb";
    // Reported as found although the text equals the source: English needs its own plural forms,
    // as the rows of pluralForms() show.
    QTest::addRow("English: the source") << "en" << true << "SessionDrawer" << "Trash" << "Trash";
    QTest::addRow("no catalogue: English") << "fr" << false << "SessionDrawer" << "Trash" << "Trash";
}

void TestUiLanguage::catalogues()
{
    QFETCH(QString, language);
    QFETCH(bool, found);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, shown);
    const QLocale locale = UiLanguage::localeFor(language);
    QCOMPARE(UiLanguage::install(*QCoreApplication::instance(), locale), found);
    // Holds for French too. The locale changes even when no catalogue is found, so dates and
    // numbers may follow a language the texts cannot.
    QCOMPARE(QLocale().name(), locale.name());
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), shown);
    // Plural forms are German ones, not the English source's "(s)".
    if (language.startsWith(QLatin1String("de"))) {
        // The count selects the form before it replaces %n: 1 takes the singular, 3 the plural.
        QCOMPARE(QCoreApplication::translate("RestoreBackupSheet", "%n conversation(s)", nullptr, 1),
                 QStringLiteral("1 Unterhaltung"));
        QCOMPARE(QCoreApplication::translate("RestoreBackupSheet", "%n conversation(s)", nullptr, 3),
                 QStringLiteral("3 Unterhaltungen"));
        // Counts are written the locale's way.
        if (language == QLatin1String("de"))
            QCOMPARE(QCoreApplication::translate("RestoreBackupSheet", "%n conversation(s)", nullptr, 12345),
                     QStringLiteral("12.345 Unterhaltungen"));
    }
    // Taking the language back out restores English.
    UiLanguage::uninstall(*QCoreApplication::instance());
    // Shows that the translator is really gone. For German the text must change back, from
    // "Papierkorb" to "Trash" for example.
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), source);
}

void TestUiLanguage::pluralForms_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    QTest::addRow("English: one match") << "en" << "SearchPopup" << "%n match(es)" << 1 << "1 match";
    QTest::addRow("English: two matches") << "en" << "SearchPopup" << "%n match(es)" << 2 << "2 matches";
    // Zero takes the plural in English.
    QTest::addRow("English: no match") << "en" << "SearchPopup" << "%n match(es)" << 0 << "0 matches";
    QTest::addRow("English: one conversation") << "en" << "RestoreBackupSheet" << "%n conversation(s)" << 1 << "1 conversation";
    // Only %n is filled in by translate(). The %1 stays in the text for the caller to replace.
    QTest::addRow("English: exported") << "en" << "ExchangeState" << "Exported %n conversation(s) to %1." << 3
                                       << "Exported 3 conversations to %1.";
    // The German word is the same for one and for many, so only the number tells this row from the
    // next.
    QTest::addRow("German: one match") << "de" << "SearchPopup" << "%n match(es)" << 1 << "1 Treffer";
    QTest::addRow("German: two matches") << "de" << "SearchPopup" << "%n match(es)" << 2 << "2 Treffer";
    // A language without a catalogue must still get proper English forms, not the bare "match(es)"
    // of the source.
    QTest::addRow("no catalogue: English forms") << "fr" << "SearchPopup" << "%n match(es)" << 1 << "1 match";
}

void TestUiLanguage::pluralForms()
{
    QFETCH(QString, language);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(int, count);
    QFETCH(QString, shown);
    UiLanguage::install(*QCoreApplication::instance(), UiLanguage::localeFor(language));
    // Fetched while the language is installed and kept as a string, so it can be compared after
    // the language is taken out.
    const QString text = QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData(), nullptr, count);
    UiLanguage::uninstall(*QCoreApplication::instance());
    QCOMPARE(text, shown);
}

void TestUiLanguage::qtOwnTexts()
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // These texts come from Qt's own catalogue, a separate package that may be absent. Its absence
    // says nothing about the program, so the test is skipped.
    if (!QFile::exists(dir + QStringLiteral("/qtbase_de.qm")))
        QSKIP("Qt's German catalogue (qt6-translations-l10n) is not installed");
    // One call has to bring in Qt's catalogue beside the program's own, or the built-in menus
    // would stay English in a German window.
    UiLanguage::install(*QCoreApplication::instance(), QLocale(QLocale::German, QLocale::Germany));
    // A text field's context menu, as Qt draws it.
    QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QStringLiteral("&Kopieren"));
}

void TestUiLanguage::datesFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    // The 17th cannot be read as a month, and 13:40 differs between 12 and 24 hours, so a swapped
    // order or a wrong clock shows in every row.
    QTest::addRow("English") << "en" << "12/17/26 1:40 PM";
    QTest::addRow("German") << "de" << "17.12.26 13:40";
    // Same language as the first row but another country: the format follows the whole locale.
    QTest::addRow("British English") << "en_GB" << "17/12/2026 13:40";
}

void TestUiLanguage::datesFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, shown);
    UiLanguage::install(*QCoreApplication::instance(), UiLanguage::localeFor(language));
    BackupListModel backups;
    Backups::Entry entry;
    entry.path = m_dir.filePath(QStringLiteral("backup.json"));
    // Built as local time and shown as local time, so the machine's time zone does not shift the
    // expected hour.
    entry.created = QDateTime(QDate(2026, 12, 17), QTime(13, 40));
    entry.kind = QStringLiteral("daily");
    backups.reset({ entry });
    QCOMPARE(backups.data(backups.index(0), BackupListModel::DateRole).toString(), shown);
}

void TestUiLanguage::reportsStayEnglish()
{
    const auto forecast = nlohmann::ordered_json::parse(kForecast);
    const auto news = nlohmann::ordered_json::parse(kNews);
    QCoreApplication &app = *QCoreApplication::instance();
    // The English reports serve as the yardstick, so they are made first.
    UiLanguage::install(app, QLocale(QLocale::English, QLocale::UnitedStates));
    const QString weatherEnglish = Reports::weather(forecast);
    const QString newsEnglish = Reports::news(news);
    // These three checks make sure that the yardstick has content: two empty reports would also be
    // equal. The last one shows the rounding as well, 15.0072 to 15.0.
    QVERIFY(weatherEnglish.contains(QStringLiteral("7.5°C")));
    QVERIFY(weatherEnglish.contains(QStringLiteral("Condition: Partly cloudy")));
    QVERIFY(weatherEnglish.contains(QStringLiteral("PM10: 15.0")));

    // Installed straight over English, without uninstalling first. From here a number formatted by
    // the default locale would read 7,5 and break the comparison.
    UiLanguage::install(app, QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(Reports::weather(forecast), weatherEnglish);
    QCOMPARE(Reports::news(news), newsEnglish);
}

// Stored texts are finished English sentences with their arguments already filled in. To show one
// in German, it has to be recognised, its arguments lifted out and put into the translated
// sentence; what is not recognised stays as it is.
void TestUiLanguage::storedTextsShownTranslated_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown"); // in German
    QTest::addRow("fixed text") << "Received empty response from AI." << "Die KI hat eine leere Antwort geschickt.";
    QTest::addRow("one argument") << "Getting weather for New York" << "Wetter für New York wird abgerufen";
    // Only the words around the arguments are translated: "space", "kids" and "fun" pass through
    // unchanged.
    QTest::addRow("three arguments") << "Generating a quiz on space for kids with fun tone"
                                     << "Erstelle ein Quiz über space für kids im Tonfall „fun“";
    QTest::addRow("lines in the source") << "Switching to GPT-4o model.\n\n  Reason: long text"
                                         << "Wechsel zum Modell GPT-4o.\n\n  Grund: long text";
    // The first argument is itself "%2". Chained arg() calls would then put the second argument,
    // "a", in its place and lose the user's text.
    QTest::addRow("argument holding a placeholder") << "Generate an article on %2 with keywords: a"
                                                    << "Erstelle einen Artikel über %2 mit den Schlüsselwörtern: a";
    // Nothing follows "for", so there is no argument to lift out and the sentence does not count
    // as the program's own.
    QTest::addRow("the user's own words") << "Getting weather for" << "Getting weather for";
    // The whole text has to match. A known sentence at the start is not enough.
    QTest::addRow("more after a fixed text") << "Received empty response from AI. Really." << "Received empty response from AI. Really.";
    QTest::addRow("empty") << "" << "";
}

void TestUiLanguage::storedTextsShownTranslated()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // Run before the language is installed, this also proves that the row before left no German
    // behind.
    QCOMPARE(StoredTexts::shown(stored), stored); // English: as stored
    UiLanguage::install(*QCoreApplication::instance(), QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(StoredTexts::shown(stored), shown);
}

QTEST_GUILESS_MAIN(TestUiLanguage)
#include "tst_ui_language.moc"
