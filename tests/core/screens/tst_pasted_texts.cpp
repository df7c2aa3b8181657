// Long pastes of the composer, folded into one marker character of the field: when a paste
// folds, what the message is after edits around the marker, and the chips' rows.
#include "screens/chat/composer_state.h"
#include "doubles/fake_clipboard.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
const QChar kFirst(u'\u2460'); // ①
const QChar kSecond(u'\u2461'); // ②

QString repeated(const QString &pattern, qsizetype chars)
{
    QString out;
    while (out.size() < chars)
        out += pattern;
    out.truncate(chars);
    return out;
}

// The paste used where its content does not matter: exactly at the folding length.
QString longPaste()
{
    return repeated(QStringLiteral("line of a log\n"), PastedTexts::kFoldChars);
}

QStringList rows(const PastedTexts *model, int role)
{
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i)
        out.append(model->data(model->index(i), role).toString());
    return out;
}
} // namespace

class TestPastedTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void paste_data();
    void paste();
    void pasteOverTheSizeLimit_data();
    void pasteOverTheSizeLimit();
    void editsAroundTheMarker_data();
    void editsAroundTheMarker();
    void undoingADeletionBringsThePasteBack();
    void shortPasteHoldingAMarkerIsFolded();
    void markersRunOut();
    void replacedText_data();
    void replacedText();
    void replacingForgetsThePastes();
    void copyUnfolded_data();
    void copyUnfolded();
    void chipRows_data();
    void chipRows();

private:
    FakeClipboard m_clipboard;
    std::unique_ptr<ComposerState> m_composer;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // Pastes `text` at the end of the field as the composer's paste does; the marker, or "".
    QString pasteAtEnd(const QString &text)
    {
        m_clipboard.textToPaste = text;
        const QString marker = m_composer->foldPaste().toString();
        if (!marker.isEmpty())
            m_composer->setFieldText(m_composer->fieldText() + marker);
        return marker;
    }
};

void TestPastedTexts::init()
{
    m_clipboard = FakeClipboard();
    Clipboard::setInstance(&m_clipboard);
    m_composer = std::make_unique<ComposerState>();
    m_tester = std::make_unique<QAbstractItemModelTester>(m_composer->pastedTexts(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestPastedTexts::cleanup()
{
    m_tester.reset();
    m_composer.reset();
    Clipboard::setInstance(nullptr);
}

// What a paste does with the clipboard's text: "" leaves it to the field (it pastes as usual).
void TestPastedTexts::paste_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("marker");

    const qsizetype limit = PastedTexts::kFoldChars;
    QTest::addRow("short text") << QString() << QStringLiteral("hello") << QString();
    QTest::addRow("empty clipboard") << QStringLiteral("typed") << QString() << QString();
    QTest::addRow("one character short of folding") << QString() << repeated(QStringLiteral("ab\n"), limit - 1)
                                                    << QString();
    QTest::addRow("exactly the folding length") << QString() << repeated(QStringLiteral("ab\n"), limit)
                                                << QString(kFirst);
    QTest::addRow("a megabyte on one line") << QStringLiteral("see: ") << repeated(QStringLiteral("x"), 1 << 20)
                                            << QString(kFirst);
    // A circled number typed in the field stays a plain character: the paste takes the next.
    QTest::addRow("the field holds a plain circled one") << QStringLiteral("step \u2460 ")
                                                         << repeated(QStringLiteral("ab\n"), limit) << QString(kSecond);
}

void TestPastedTexts::paste()
{
    QFETCH(QString, field);
    QFETCH(QString, clipboard);
    QFETCH(QString, marker);
    m_composer->setFieldText(field);
    QSignalSpy notices(m_composer.get(), &ComposerState::noticeRequested);
    m_clipboard.textToPaste = clipboard;
    const QVariant answer = m_composer->foldPaste();
    // Undefined in QML: the field pastes the text itself.
    QCOMPARE(answer.isValid(), !marker.isEmpty());
    QCOMPARE(answer.toString(), marker);
    QVERIFY(notices.isEmpty());
    if (marker.isEmpty()) {
        QCOMPARE(m_composer->fieldText(), field);
        QCOMPARE(m_composer->pastedTexts()->rowCount(), 0);
        return;
    }
    m_composer->setFieldText(field + marker);
    QCOMPARE(m_composer->text(), field + clipboard);
    QCOMPARE(m_composer->pastedText(marker), clipboard);
    QCOMPARE(rows(m_composer->pastedTexts(), PastedTexts::MarkerRole), QStringList { marker });
}

// The field after an edit, "#" standing for the paste's marker, and the message it makes ("#" for
// the pasted text).
// A paste larger than an attachment may be is refused with the attachment's notice; the field
// keeps what it had.
void TestPastedTexts::pasteOverTheSizeLimit_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("refused");

    const qsizetype limit = ComposerState::kMaxAttachmentBytes;
    QTest::addRow("exactly 7 MB") << repeated(QStringLiteral("abcdefg\n"), limit) << false;
    QTest::addRow("one byte over") << repeated(QStringLiteral("abcdefg\n"), limit + 1) << true;
    // 3.5 M characters, but 7 MB and two bytes in UTF-8.
    QTest::addRow("over in UTF-8 only") << repeated(QStringLiteral("\u00e9"), limit / 2 + 1) << true;
}

void TestPastedTexts::pasteOverTheSizeLimit()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, refused);
    m_composer->setFieldText(QStringLiteral("typed"));
    QSignalSpy notices(m_composer.get(), &ComposerState::noticeRequested);
    m_clipboard.textToPaste = clipboard;
    const QVariant answer = m_composer->foldPaste();
    QVERIFY(answer.isValid()); // handled either way: the field never takes it unfolded
    if (!refused) {
        QCOMPARE(answer.toString(), QString(kFirst));
        QVERIFY(notices.isEmpty());
        return;
    }
    QCOMPARE(answer.toString(), QString());
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), QStringLiteral("File size exceeds the 7MB limit."));
    QCOMPARE(m_composer->text(), QStringLiteral("typed"));
    QCOMPARE(m_composer->pastedTexts()->rowCount(), 0);
}

void TestPastedTexts::editsAroundTheMarker_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("chips");

    QTest::addRow("typed after") << QStringLiteral("#abc") << QStringLiteral("#abc") << 1;
    QTest::addRow("typed before and after") << QStringLiteral("Look:\n#\nWhy?") << QStringLiteral("Look:\n#\nWhy?") << 1;
    QTest::addRow("marker deleted") << QStringLiteral("abc") << QStringLiteral("abc") << 0;
    QTest::addRow("everything deleted") << QString() << QString() << 0;
    QTest::addRow("marker moved") << QStringLiteral("abc #") << QStringLiteral("abc #") << 1;
    QTest::addRow("marker doubled") << QStringLiteral("#+#") << QStringLiteral("#+#") << 1;
}

void TestPastedTexts::editsAroundTheMarker()
{
    QFETCH(QString, edited);
    QFETCH(QString, message);
    QFETCH(int, chips);
    const QString pasted = longPaste();
    const QString marker = pasteAtEnd(pasted);
    QCOMPARE(marker, QString(kFirst));

    QSignalSpy textChanged(m_composer.get(), &ComposerState::textChanged);
    QSignalSpy fieldChanged(m_composer.get(), &ComposerState::fieldTextChanged);
    m_composer->setFieldText(QString(edited).replace(QLatin1Char('#'), marker));
    QCOMPARE(m_composer->text(), QString(message).replace(QLatin1String("#"), pasted));
    QCOMPARE(m_composer->pastedTexts()->rowCount(), chips);
    QCOMPARE(textChanged.size(), 1);
    QCOMPARE(fieldChanged.size(), 1);
    // The same field again (a binding echoing it back) changes nothing.
    m_composer->setFieldText(m_composer->fieldText());
    QCOMPARE(textChanged.size(), 1);
    QCOMPARE(fieldChanged.size(), 1);
}

void TestPastedTexts::undoingADeletionBringsThePasteBack()
{
    const QString pasted = longPaste();
    const QString marker = pasteAtEnd(pasted);
    m_composer->setFieldText(QStringLiteral("a") + marker + QStringLiteral("b"));
    m_composer->setFieldText(QStringLiteral("ab"));
    QCOMPARE(m_composer->text(), QStringLiteral("ab"));
    QCOMPARE(m_composer->pastedTexts()->rowCount(), 0);
    // The field's undo puts the marker back; the paste comes with it.
    m_composer->setFieldText(QStringLiteral("a") + marker + QStringLiteral("b"));
    QCOMPARE(m_composer->text(), QStringLiteral("a") + pasted + QStringLiteral("b"));
    QCOMPARE(m_composer->pastedTexts()->rowCount(), 1);
    // A later paste does not take the deleted paste's marker while undo may still restore it.
    m_composer->setFieldText(QStringLiteral("ab"));
    QCOMPARE(pasteAtEnd(longPaste()), QString(kSecond));
}

void TestPastedTexts::shortPasteHoldingAMarkerIsFolded()
{
    const QString pasted = longPaste();
    pasteAtEnd(pasted);
    // "see ①" copied from elsewhere would read as the paste if it went into the field as it is.
    const QString literal = QStringLiteral("see ") + kFirst;
    QCOMPARE(pasteAtEnd(literal), QString(kSecond));
    QCOMPARE(m_composer->text(), pasted + literal);
}

void TestPastedTexts::markersRunOut()
{
    QString whole;
    for (int i = 0; i < PastedTexts::kMaxPastes; ++i) {
        const QString pasted = repeated(QString::number(i) + QLatin1Char('\n'), PastedTexts::kFoldChars);
        QCOMPARE(pasteAtEnd(pasted), QString(QChar(char16_t(kFirst.unicode() + i))));
        whole += pasted;
    }
    QCOMPARE(m_composer->pastedTexts()->rowCount(), PastedTexts::kMaxPastes);
    // One more is left to the field, unfolded: slow, but nothing is lost.
    QCOMPARE(pasteAtEnd(longPaste()), QString());
    QCOMPARE(m_composer->text(), whole);
}

// A text set as a whole (an edited message, a quick prompt, dictation): a long one shows folded.
void TestPastedTexts::replacedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("folded");

    QTest::addRow("short") << QStringLiteral("hello") << false;
    QTest::addRow("plain circled numbers") << QStringLiteral("\u2460 first \u2461 second") << false;
    QTest::addRow("one character short") << repeated(QStringLiteral("ab "), PastedTexts::kFoldChars - 1) << false;
    QTest::addRow("long") << repeated(QStringLiteral("ab "), PastedTexts::kFoldChars) << true;
}

void TestPastedTexts::replacedText()
{
    QFETCH(QString, text);
    QFETCH(bool, folded);
    QSignalSpy fieldChanged(m_composer.get(), &ComposerState::fieldTextChanged);
    m_composer->setText(text);
    QCOMPARE(m_composer->text(), text);
    QCOMPARE(m_composer->fieldText(), folded ? QString(kFirst) : text);
    QCOMPARE(m_composer->pastedTexts()->rowCount(), folded ? 1 : 0);
    QCOMPARE(fieldChanged.size(), 1);
    // The same text again is no change.
    m_composer->setText(text);
    QCOMPARE(fieldChanged.size(), 1);
}

void TestPastedTexts::replacingForgetsThePastes()
{
    pasteAtEnd(longPaste());
    m_composer->setText(QString()); // sent
    QCOMPARE(m_composer->pastedTexts()->rowCount(), 0);
    // A circled one typed now is a plain character.
    m_composer->setFieldText(QString(kFirst));
    QCOMPARE(m_composer->text(), QString(kFirst));
    QCOMPARE(m_composer->pastedTexts()->rowCount(), 0);
}

// Copy or cut of a selection: with a folded paste in it the whole text goes on the clipboard.
void TestPastedTexts::copyUnfolded_data()
{
    QTest::addColumn<QString>("selected"); // "#" for the marker
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("copied");   // "#" for the pasted text

    QTest::addRow("the marker with text around") << QStringLiteral("a#b") << true << QStringLiteral("a#b");
    QTest::addRow("the marker alone") << QStringLiteral("#") << true << QStringLiteral("#");
    QTest::addRow("typed text only") << QStringLiteral("ab") << false << QString();
    QTest::addRow("a plain circled two") << QStringLiteral("a\u2461") << false << QString();
}

void TestPastedTexts::copyUnfolded()
{
    QFETCH(QString, selected);
    QFETCH(bool, handled);
    QFETCH(QString, copied);
    const QString pasted = longPaste();
    const QString marker = pasteAtEnd(pasted);
    QCOMPARE(m_composer->copyUnfolded(QString(selected).replace(QLatin1Char('#'), marker)), handled);
    QCOMPARE(m_clipboard.text, QString(copied).replace(QLatin1String("#"), pasted));
}

// The chips: one per paste the field shows, in field order, with the size in KB (UTF-8, rounded up).
void TestPastedTexts::chipRows_data()
{
    QTest::addColumn<QStringList>("pastes");
    QTest::addColumn<QString>("field"); // "1", "2"... stand for the pastes' markers
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("kilobytes");

    const QString ascii20k = repeated(QStringLiteral("a"), 20 * 1024);
    const QString ascii20kAndOne = repeated(QStringLiteral("a"), 20 * 1024 + 1);
    const QString accented = repeated(QStringLiteral("\u00e9"), 20000); // 40,000 bytes
    QTest::addRow("sizes") << QStringList { ascii20k, ascii20kAndOne, accented } << QStringLiteral("123")
                           << QStringList { "1", "2", "3" } << QStringList { "20", "21", "40" };
    QTest::addRow("field order") << QStringList { ascii20k, accented } << QStringLiteral("2 then 1")
                                 << QStringList { "2", "1" } << QStringList { "40", "20" };
    QTest::addRow("one deleted") << QStringList { ascii20k, accented } << QStringLiteral("x2")
                                 << QStringList { "2" } << QStringList { "40" };
    QTest::addRow("shown twice, one chip") << QStringList { ascii20k } << QStringLiteral("1 and 1")
                                           << QStringList { "1" } << QStringList { "20" };
}

void TestPastedTexts::chipRows()
{
    QFETCH(QStringList, pastes);
    QFETCH(QString, field);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, kilobytes);
    QStringList markers;
    for (const QString &paste : pastes)
        markers.append(pasteAtEnd(paste));
    for (int i = 0; i < markers.size(); ++i)
        field.replace(QString::number(i + 1), markers.at(i));
    m_composer->setFieldText(field);
    QCOMPARE(rows(m_composer->pastedTexts(), PastedTexts::NumberRole), numbers);
    QCOMPARE(rows(m_composer->pastedTexts(), PastedTexts::KilobytesRole), kilobytes);
}

QTEST_GUILESS_MAIN(TestPastedTexts)
#include "tst_pasted_texts.moc"
