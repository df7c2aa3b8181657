/*
 * Log what is asked of speech, clipboard and sharing, and do nothing else. No call here waits or
 * fails, so each coroutine runs to its end at once and its record is there as soon as the call
 * returns. Tests read the public lists, which keep the order of the calls.
 */
#pragma once

#include "platform/clipboard.h"
#include "platform/share_service.h"
#include "platform/text_to_speech.h"

#include <QByteArray>
#include <QStringList>
#include <QTimer>

// Small recording doubles of the platform facilities the chat screen's actions use.

class RecordingTts : public TextToSpeech
{
public:
    QCoro::Task<> setLanguage(QString language) override
    {
        calls << QStringLiteral("setLanguage:") + language;
        co_return;
    }
    QCoro::Task<> setPitch(double pitch) override
    {
        // A whole number is logged without decimals: 1.0 gives "setPitch:1", while 0.5 gives
        // "setPitch:0.5".
        calls << QStringLiteral("setPitch:%1").arg(pitch);
        co_return;
    }
    QCoro::Task<> setSpeechRate(double rate) override
    {
        calls << QStringLiteral("setSpeechRate:%1").arg(rate);
        co_return;
    }
    QCoro::Task<> speak(QString text) override
    {
        calls << QStringLiteral("speak:") + text;
        co_return;
    }
    // Emits no signal, and neither does speak(): code that waits for the end of speech gets
    // nothing from this double.
    QCoro::Task<> stop() override
    {
        calls << QStringLiteral("stop");
        co_return;
    }
    QCoro::Task<> pause() override
    {
        calls << QStringLiteral("pause");
        co_return;
    }
    QStringList calls;
};

class RecordingClipboard : public Clipboard
{
public:
    void setText(const QString &t) override { texts << t; }
    QStringList texts;
};

class RecordingShare : public ShareService
{
public:
    struct Shared
    {
        QString text;
        QByteArray bytes;
        QString mimeType;
        // Tells a file share from a text share even when the file's bytes are empty.
        bool isFile = false;
    };
    QCoro::Task<> shareText(QString text) override
    {
        shared.append({ text, {}, {}, false });
        co_return;
    }
    QCoro::Task<> shareFile(QByteArray bytes, QString mimeType, QString text) override
    {
        shared.append({ text, bytes, mimeType, true });
        co_return;
    }
    QList<Shared> shared;
};
