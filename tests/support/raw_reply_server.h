#pragma once

#include "test_server.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A loopback HTTP server, in the caller's thread, that answers with raw bytes: whatever a broken
// or hostile server could send (bad chunking, a body cut short, silence, an endless body). Each
// request gets the script its handler picks; one request per connection.
class RawReplyServer : public QObject
{
public:
    struct Step
    {
        int pauseMs = 0;
        QByteArray bytes;
    };
    struct Script
    {
        QList<Step> steps;
        // After the steps: this many filler bytes, written as fast as the client reads them, as
        // chunks of a chunked body or as plain body bytes.
        qint64 fillBytes = 0;
        bool fillChunked = false;
        bool closeAtEnd = true; // else the connection stays open, silent
    };
    using Handler = std::function<Script(const TestServer::Request &)>;

    explicit RawReplyServer(Handler handler);
    ~RawReplyServer() override;

    QString baseUrl() const;
    QList<TestServer::Request> requests;

    /// A whole answer: status line, Content-Type and Content-Length, "Connection: close", body.
    static QByteArray answer(int status, const QByteArray &contentType, const QByteArray &body,
                             const QList<QPair<QByteArray, QByteArray>> &headers = {});
    /// The status line and the given headers, up to the blank line.
    static QByteArray head(int status, const QList<QPair<QByteArray, QByteArray>> &headers);

private:
    void read(QTcpSocket *socket);
    void play(QTcpSocket *socket, const Script &script, int index);
    void fill(QTcpSocket *socket);

    // What a connection still has to write once its steps are played.
    struct Filler
    {
        qint64 left = 0;
        bool chunked = false;
        bool closeAtEnd = true;
    };

    QTcpServer m_server;
    Handler m_handler;
    QHash<QTcpSocket *, Filler> m_fillers;
};
