/*
 * Logs each call by name before answering from the fields a test sets, so a failing listen() is
 * logged too.
 */
#include "fake_speech_recognizer.h"

#include <stdexcept>

QCoro::Task<bool> FakeSpeechRecognizer::hasPermission()
{
    calls.append(QStringLiteral("hasPermission"));
    co_return permissionGranted;
}

QCoro::Task<bool> FakeSpeechRecognizer::requestPermission()
{
    calls.append(QStringLiteral("requestPermission"));
    // A refusal leaves permissionGranted alone: if it was already true, hasPermission() still
    // answers true afterwards.
    if (grantOnRequest)
        permissionGranted = true;
    co_return grantOnRequest;
}

QCoro::Task<bool> FakeSpeechRecognizer::initialize()
{
    calls.append(QStringLiteral("initialize"));
    co_return available;
}

QCoro::Task<> FakeSpeechRecognizer::listen()
{
    calls.append(QStringLiteral("listen"));
    if (!listenFailsWith.isEmpty())
        throw std::runtime_error(listenFailsWith.toStdString());
    // Not reached when listen() throws, so listening keeps its earlier value.
    listening = true;
    co_return;
}

QCoro::Task<> FakeSpeechRecognizer::stop()
{
    calls.append(QStringLiteral("stop"));
    listening = false;
    co_return;
}
