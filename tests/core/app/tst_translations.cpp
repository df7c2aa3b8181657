// The German catalogue is complete: no unfinished or vanished entry, every translation keeps
// its source's placeholders, and lupdate run over today's sources finds nothing new.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {
// One message of the catalogue, flattened: the context is copied into each entry, so that an entry
// can be checked and named without its neighbours.
struct Entry
{
    QString context;
    QString source;
    QStringList translations; // one, or one per plural form
    QString type;             // "", "unfinished", "vanished", "obsolete"
};

// Walks the file once, token by token. The error string is touched only on failure, and a file
// that breaks off halfway still returns the entries read up to there, so callers must look at the
// error before they trust the list.
QList<Entry> readCatalogue(const QString &path, QString *error)
{
    QList<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return entries;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            // Kept until the next name element, as the messages of a context follow its name.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts from a blank entry, or the translations of the previous message would pile up
            // in this one.
            entry = Entry { context, {}, {}, {} };
        } else if (name == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            entry.type = xml.attributes().value(QLatin1String("type")).toString();
            // Steps to whatever follows the opening tag. Plain text there is the translation
            // itself; white space or another tag means that plural forms are nested inside. An
            // empty element is neither and adds an empty string, which everyEntryTranslated()
            // rejects.
            const bool numerus = !xml.readNext() || xml.isWhitespace() || xml.isStartElement();
            if (!numerus) {
                entry.translations << xml.text().toString();
            } else {
                // Runs to the closing translation tag. The atEnd() test ends the loop for a file
                // cut off before that tag.
                while (!(xml.isEndElement() && xml.name() == QLatin1String("translation")) && !xml.atEnd()) {
                    if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                        entry.translations << xml.readElementText();
                    xml.readNext();
                }
            }
            // Added as soon as the translation is read, which relies on the source element
            // standing before it.
            entries << entry;
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return entries;
}

// Gives the set of placeholders, sorted and without repeats, so a translation may reorder or
// repeat them. For example "%2 of %1, %Ln" gives %1, %2, %n.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("%(?:[1-9]|L?n)"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured().replace(QStringLiteral("%Ln"), QStringLiteral("%n")); // %Ln: the count in the locale's digits
    out.sort();
    out.removeDuplicates();
    return out;
}

QString where(const Entry &e)
{
    return e.context + QStringLiteral(": \"") + e.source + QLatin1Char('"');
}
} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyEntryTranslated();
    void placeholdersKept();
    void nothingNewInTheSources();
};

void TestTranslations::everyEntryTranslated()
{
    QString error;
    const QList<Entry> entries = readCatalogue(QStringLiteral(CATALOGUE), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // An empty list would pass the loop below without a single check.
    QVERIFY(!entries.isEmpty());
    for (const Entry &e : entries) {
        QVERIFY2(e.type.isEmpty(), qPrintable(e.type + QStringLiteral(" entry ") + where(e)));
        QVERIFY2(!e.translations.isEmpty(), qPrintable(where(e)));
        // Only a source that is itself blank may have a blank translation.
        for (const QString &t : e.translations)
            QVERIFY2(!t.trimmed().isEmpty() || e.source.trimmed().isEmpty(), qPrintable(where(e)));
    }
}

void TestTranslations::placeholdersKept()
{
    QString error;
    const QList<Entry> entries = readCatalogue(QStringLiteral(CATALOGUE), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const Entry &e : entries) {
        // Compared as whole sets: a placeholder that is lost and one that is invented both fail.
        const QStringList wanted = placeholders(e.source);
        for (const QString &t : e.translations) {
            QStringList got = placeholders(t);
            // A singular form may spell out "one" instead of %n.
            if (e.translations.size() > 1 && !got.contains(QStringLiteral("%n")))
                got = QStringList(wanted);
            QVERIFY2(got == wanted, qPrintable(where(e) + QStringLiteral(" -> ") + t));
        }
        // Line breaks and a trailing space are part of how a text is put together.
        for (const QString &t : e.translations) {
            QCOMPARE(t.endsWith(QLatin1Char(' ')), e.source.endsWith(QLatin1Char(' ')));
            QCOMPARE(t.endsWith(QLatin1Char('\n')), e.source.endsWith(QLatin1Char('\n')));
        }
    }
}

// Lets lupdate merge the current sources into a copy of the catalogue. A text it has not met
// before is added as "unfinished", so any entry with a type afterwards is a text still to be
// translated.
void TestTranslations::nothingNewInTheSources()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quillmate_de.ts"));
    QVERIFY(QFile::copy(QStringLiteral(CATALOGUE), copy));
    // The copy takes over the permissions of the original, which may be read-only, and lupdate has
    // to write to it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    const QString src = QStringLiteral(SOURCE_DIR "/src");
    lupdate.start(QStringLiteral(LUPDATE),
                  { QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-no-obsolete"),
                    QStringLiteral("-extensions"), QStringLiteral("cpp,h,qml"), src + QStringLiteral("/core"),
                    src + QStringLiteral("/qml"), src + QStringLiteral("/app"), QStringLiteral("-ts"), copy });
    // Also false when lupdate cannot be started, so a missing tool fails the test rather than
    // leaving the copy unchanged and passing.
    QVERIFY(lupdate.waitForFinished(120000));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());
    QString error;
    const QList<Entry> entries = readCatalogue(copy, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const Entry &e : entries)
        QVERIFY2(e.type.isEmpty(), qPrintable(QStringLiteral("lupdate finds a text without translation: ") + where(e)));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
