#pragma once

#include "platform/url_launcher.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// Test double: records every URL and answers as told, at once or when the test releases it.
class FakeUrlLauncher : public QObject, public UrlLauncher
{
    Q_OBJECT
public:
    enum class Answer { Opened, NotOpened, Fails };

    QCoro::Task<bool> launch(QUrl url) override;
    QCoro::Task<bool> canLaunch(QUrl url) override;

    /// What launch() answers: true, false, or throwing std::runtime_error(failText).
    Answer answer = Answer::Opened;
    QString failText = QStringLiteral("No browser");
    /// When set, launch() waits for release() before answering.
    bool hold = false;
    /// The URLs handed to launch(), in order.
    QList<QUrl> launched;
    /// How many launches are waiting for release().
    int pending() const { return m_pending; }

public Q_SLOTS:
    /// Lets every held launch answer.
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();
    void launchStarted();

private:
    int m_pending = 0;
};
