#include "local_deep_link_source.h"

#include "base/logging.h"
#include "platform/url_scheme_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {
const char *const kBufferProperty = "quillmateBuffer";
const char *const kDroppedProperty = "quillmateDropped";
const QString kTooLong = QStringLiteral("A link handed over was too long");
const QString kNotUtf8 = QStringLiteral("A link handed over was not UTF-8 text");

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A sequence cut short at the end would wait for more bytes instead of counting as an
    // error: the line end that was split off closes it. (decode() works only when converted.)
    const QString text = decoder.decode(bytes + '\n');
    Q_UNUSED(text);
    return !decoder.hasError();
}
} // namespace

LocalDeepLinkSource::LocalDeepLinkSource(QString serverName, QObject *parent)
    : DeepLinkSource(parent), m_serverName(std::move(serverName))
{
}

LocalDeepLinkSource::~LocalDeepLinkSource()
{
    if (m_server)
        m_server->close();
}

QString LocalDeepLinkSource::defaultServerName()
{
#ifdef Q_OS_WIN
    // Named pipes are per machine: the user's name keeps each user's instance apart.
    QString user = qEnvironmentVariable("USERNAME");
    return QStringLiteral("quillmate-links-") + user;
#else
    // The runtime folder is private to the user (0700), so only the user's own programs can
    // reach the socket there.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/quillmate-links");
#endif
}

std::optional<QString> LocalDeepLinkSource::linkArgument(const QStringList &positional)
{
    for (const QString &argument : positional) {
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        if (argument.toUtf8().size() > kMaxLinkBytes) {
            qCDebug(lcPlatform).noquote() << QStringLiteral("Passed over a command-line argument too long to be a link");
            continue;
        }
        const QUrl url(argument, QUrl::TolerantMode);
        // A one-letter scheme is a Windows drive ("C:\..."), not a link.
        if (url.isValid() && url.scheme().size() > 1)
            return argument;
    }
    return std::nullopt;
}

std::optional<QString> LocalDeepLinkSource::overlongLinkArgument(const QStringList &positional)
{
    for (const QString &argument : positional) {
        if (argument.startsWith(QLatin1Char('-')) || argument.toUtf8().size() <= kMaxLinkBytes)
            continue;
        const QUrl head(argument.left(256), QUrl::TolerantMode);
        if (head.isValid() && head.scheme().size() > 1)
            return argument;
    }
    return std::nullopt;
}

std::optional<QUrl> LocalDeepLinkSource::parseLink(const QString &text, QString *error)
{
    if (text.toUtf8().size() > kMaxLinkBytes) {
        if (error)
            *error = kTooLong;
        return std::nullopt;
    }
    const QString link = text.trimmed();
    if (link.isEmpty())
        return std::nullopt; // a plain second start, without a link
    QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid()) {
        if (error)
            *error = QStringLiteral("A link handed over was not a valid link");
        return std::nullopt;
    }
    return url;
}

bool LocalDeepLinkSource::handOver(const QString &serverName, const QString &link, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message = link.toUtf8();
    message.replace('\n', "%0A");
    socket.write(message + '\n');
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) { }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool LocalDeepLinkSource::listen(QString *error)
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &LocalDeepLinkSource::acceptConnections);
    }
    // Nobody answered on the socket (the caller tried), so a socket file left there is stale.
    QLocalServer::removeServer(m_serverName);
    if (m_server->listen(m_serverName))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

bool LocalDeepLinkSource::isListening() const
{
    return m_server && m_server->isListening();
}

void LocalDeepLinkSource::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readFrom(socket);
            const QByteArray rest = socket->property(kBufferProperty).toByteArray();
            if (!rest.isEmpty())
                deliver(rest);
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::errorOccurred, this, [this, socket](QLocalSocket::LocalSocketError e) {
            if (e != QLocalSocket::PeerClosedError)
                Q_EMIT streamError(socket->errorString());
        });
        readFrom(socket);
    }
}

void LocalDeepLinkSource::readFrom(QLocalSocket *socket)
{
    if (!socket->isOpen() || socket->property(kDroppedProperty).toBool())
        return; // dropped after an overlong message
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    // One link per line. A whole line can come in one read, so each line is measured, not only
    // the unterminated rest; an overlong line is dropped and the lines after it still count.
    qsizetype newline;
    while ((newline = buffer.indexOf('\n')) >= 0) {
        deliver(buffer.left(newline));
        buffer.remove(0, newline + 1);
    }
    // A sender that goes on past the limit without ending its line is not a Quillmate start.
    if (buffer.size() > kMaxLinkBytes) {
        // Marked first: aborting reports the disconnection, whose handler reads again.
        socket->setProperty(kBufferProperty, QByteArray());
        socket->setProperty(kDroppedProperty, true);
        refuse(kTooLong);
        socket->abort();
        return;
    }
    socket->setProperty(kBufferProperty, buffer);
}

void LocalDeepLinkSource::deliver(const QByteArray &line)
{
    if (line.size() > kMaxLinkBytes) {
        refuse(kTooLong);
        return;
    }
    Q_EMIT activationRequested();
    // Decoding would turn the bytes that are not UTF-8 into U+FFFD, and a key made of them
    // would sign in with a key nobody issued.
    if (!isUtf8(line)) {
        refuse(kNotUtf8);
        return;
    }
    QString error;
    if (const std::optional<QUrl> url = parseLink(QString::fromUtf8(line), &error)) {
        // A file: URL is an import asked for by "--import"; any other line is a link as before.
        if (url->isLocalFile())
            Q_EMIT importRequested(url->toLocalFile());
        else
            receive(*url);
    } else if (!error.isEmpty()) {
        refuse(error);
    }
}

void LocalDeepLinkSource::refuse(const QString &why)
{
    Q_EMIT streamError(why);
    Q_EMIT linkRefused();
}

void LocalDeepLinkSource::receive(const QUrl &url)
{
    // A link that comes while the program is still starting (no screen has asked for the start
    // link yet) would find nobody listening: it becomes the start link instead.
    if (!initialLinkTaken())
        m_initial = url;
    else
        Q_EMIT linkReceived(url);
}

bool LocalDeepLinkSource::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent *>(event)->url();
        if (!url.isLocalFile() && url.isValid()) {
            // macOS sends the link that started the program as an event just after start-up.
            // It is held to the same limits as a link handed over the socket.
            QString error;
            if (const std::optional<QUrl> link = parseLink(QString::fromUtf8(url.toEncoded()), &error))
                receive(*link);
            else if (!error.isEmpty())
                refuse(error);
            return true;
        }
    }
    return DeepLinkSource::eventFilter(watched, event);
}

bool LocalDeepLinkSource::handOverToRunning(const QStringList &positional)
{
    const std::optional<QString> link = linkArgument(positional);
    const std::optional<QString> overlong = link ? std::nullopt : overlongLinkArgument(positional);
    // An overlong link is handed over all the same: the running instance refuses it and says so.
    return handOver(defaultServerName(), link ? *link : overlong.value_or(QString()));
}

LocalDeepLinkSource::Start LocalDeepLinkSource::startSingleInstance(const QStringList &positional)
{
    const QString serverName = defaultServerName();
    const std::optional<QString> link = linkArgument(positional);
    const std::optional<QString> overlong = link ? std::nullopt : overlongLinkArgument(positional);
    if (handOverToRunning(positional))
        return Start::HandedOver;

    auto *source = new LocalDeepLinkSource(serverName, QCoreApplication::instance());
    QString why;
    if (link) {
        if (const std::optional<QUrl> url = parseLink(*link, &why))
            source->setInitialLink(url);
    } else if (overlong) {
        why = QStringLiteral("the link is too long");
    }
    if (!why.isEmpty()) {
        qCDebug(lcPlatform).noquote() << QStringLiteral("The start link was refused: ") + why;
        source->setStartLinkRefused();
    }
    QString error;
    if (!source->listen(&error))
        qCDebug(lcPlatform).noquote() << QStringLiteral("Links from other starts cannot be received: ") + error;
    DeepLinkSource::setInstance(source);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(source);
    registerUrlScheme();
    return Start::Primary;
}
