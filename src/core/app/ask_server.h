#pragma once

#include "settings/ask_options.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AskPrinter;
class StartLock;
class QLocalServer;
class QLocalSocket;

// Questions of `quillmate --ask` while a window runs: the window owns the store, so the command
// hands its question over a socket of the user's (beside the single-instance one) and the window
// asks it in the right conversation, through its own chat screen, and streams back what happens.
// The wire: the command writes one line, a compact JSON object {"ask":..., "session":...,
// "continue":..., "model":...}; the window answers with one JSON object a line: {"piece":text},
// {"message":record,"stored":bool}, {"notice":text}, {"failed":kind}, and last {"end":true} or
// {"error":text,"code":n}. `quillmate --quick-ask` writes {"quickAsk":true} instead: the window
// shows its quick-ask window and answers {"end":true} (a window of an older release, which does
// not know the member, answers with an error, and the start goes on as a plain second start).
class AskServer : public QObject
{
    Q_OBJECT
public:
    explicit AskServer(QString serverName, QObject *parent = nullptr);
    ~AskServer() override;

    /// The socket of this user's window for questions.
    static QString defaultServerName();
    /// Starts listening; false with `error` filled when it cannot.
    bool listen(QString *error = nullptr);

    /// The command's end: hands the question to the window listening on `serverName` and prints
    /// what comes back through `printer`. The exit code; nullopt when no window listens.
    /// `startLock`, when given, is let go as soon as a window has taken the question.
    static std::optional<int> askWindow(const QString &serverName, const AskOptions &options, const QString &text,
                                        AskPrinter *printer, StartLock *startLock = nullptr);
    /// The start of `quillmate --quick-ask`: asks the window listening on `serverName` to show
    /// its quick-ask window. False when no window listens or it cannot show one.
    static bool showQuickAsk(const QString &serverName, int timeoutMs = 3000);

Q_SIGNALS:
    /// A later start asked for the quick-ask window.
    void quickAskRequested();

private:
    void accept();
    void read(QLocalSocket *socket);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
};
