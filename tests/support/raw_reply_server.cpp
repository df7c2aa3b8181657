/*
 * Serves scripted raw answers on loopback. Each accepted socket's bytes are gathered until the
 * head and the declared body are in, the handler then picks a script, and its steps are written
 * one timer at a time, followed by the optional filler. What is known of a connection lives in its
 * socket's "buffer" and "answered" properties and, while filling, in m_fillers. Signals and timers
 * drive it all, so nothing moves unless the owning thread runs an event loop.
 */
#include "raw_reply_server.h"

#include "net/http.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Both the size of one filler write and the queue length above which fill() waits for the client.
constexpr qint64 kFillPiece = 1024 * 1024;
} // namespace

RawReplyServer::RawReplyServer(Handler handler) : m_handler(std::move(handler))
{
    // No port is given, so the system picks a free one, which baseUrl() reads back.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, hence the loop.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

RawReplyServer::~RawReplyServer()
{
    Http::closeIdleConnections();
}

QString RawReplyServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QByteArray RawReplyServer::head(int status, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Http::standardReasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    return bytes + "\r\n";
}

QByteArray RawReplyServer::answer(int status, const QByteArray &contentType, const QByteArray &body,
                                  const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QList<QPair<QByteArray, QByteArray>> all = { { "Content-Type", contentType },
                                                 { "Content-Length", QByteArray::number(body.size()) },
                                                 { "Connection", "close" } };
    // Appended, not merged: a caller's header that repeats one of the three above goes out twice.
    all += headers;
    return head(status, all) + body;
}

void RawReplyServer::read(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (socket->property("answered").toBool())
        return; // the rest of a body already answered: dropped
    socket->setProperty("buffer", buffer);
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    TestServer::Request r;
    // Splitting at '\n' leaves a '\r' on each line, which the trimmed() calls remove.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // value() yields an empty array for a missing part, so a malformed request line still reaches
    // the handler.
    r.method = requestLine.value(0);
    r.target = requestLine.value(1);
    const qsizetype q = r.target.indexOf('?');
    r.path = q < 0 ? r.target : r.target.left(q);
    r.rawQuery = q < 0 ? QByteArray() : r.target.mid(q + 1);
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Text that is no number counts as 0. With the blank line found at 100 and a length of 20, the
    // request is complete at 124 bytes.
    const qsizetype length = r.header("content-length").toLongLong();
    if (buffer.size() < end + 4 + length)
        return;
    r.body = buffer.mid(end + 4, length);
    r.raw = buffer.left(end + 4 + length);
    // Set before the script starts, so bytes that arrive while it plays cannot call the handler
    // again.
    socket->setProperty("answered", true);
    socket->setProperty("buffer", QVariant());
    requests.append(r);
    play(socket, m_handler(r), 0);
}

void RawReplyServer::play(QTcpSocket *socket, const Script &script, int index)
{
    if (index == script.steps.size()) {
        if (script.fillBytes > 0) {
            m_fillers.insert(socket, Filler { script.fillBytes, script.fillChunked, script.closeAtEnd });
            // Drops the entry with its socket, so a later socket at the same address does not
            // inherit it.
            connect(socket, &QObject::destroyed, this, [this, socket] { m_fillers.remove(socket); });
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { fill(socket); });
            fill(socket);
        } else if (script.closeAtEnd) {
            socket->disconnectFromHost();
        }
        return;
    }
    // The socket deletes itself after a disconnect, which can happen during the pause.
    QPointer<QTcpSocket> guard(socket);
    // The script is captured by value because the caller's temporary is gone when the timer fires.
    QTimer::singleShot(script.steps.at(index).pauseMs, this, [this, guard, script, index] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        guard->write(script.steps.at(index).bytes);
        play(guard, script, index + 1);
    });
}

void RawReplyServer::fill(QTcpSocket *socket)
{
    Filler &filler = m_fillers[socket];
    if (socket->state() != QAbstractSocket::ConnectedState || filler.left <= 0)
        return;
    // Keeps about one piece queued: as fast as the client takes it, never the whole body held.
    if (socket->bytesToWrite() > kFillPiece)
        return;
    const qint64 size = std::min(kFillPiece, filler.left);
    const QByteArray piece(size, 'a');
    // A full chunked piece starts with "100000", its size in hex. No zero-size chunk follows the
    // last piece, so a chunked filler body is never formally ended.
    socket->write(filler.chunked ? QByteArray::number(size, 16) + "\r\n" + piece + "\r\n" : piece);
    filler.left -= size;
    if (filler.left <= 0 && filler.closeAtEnd)
        socket->disconnectFromHost();
}
