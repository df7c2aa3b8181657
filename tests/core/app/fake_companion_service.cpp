// Stands in for quillmate-service: notes how it was started in $FAKE_SERVICE_RECORD (its pid,
// then its arguments), then behaves as $FAKE_SERVICE_MODE says: "listen" (default) accepts
// connections on --host/--port until terminated, "exit" ends at once with an error, "silent"
// runs without listening.
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QFile record(qEnvironmentVariable("FAKE_SERVICE_RECORD"));
    if (record.open(QIODevice::Append)) {
        record.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        record.write(args.join(u' ').toUtf8() + '\n');
        record.close();
    }
    const QString mode = qEnvironmentVariable("FAKE_SERVICE_MODE", QStringLiteral("listen"));
    if (mode == QLatin1String("exit"))
        return 1;
    QTcpServer server;
    if (mode == QLatin1String("listen")) {
        const int host = args.indexOf(QStringLiteral("--host"));
        const int port = args.indexOf(QStringLiteral("--port"));
        if (host < 0 || port < 0 || port + 1 >= args.size()
            || !server.listen(QHostAddress(args.value(host + 1)), args.value(port + 1).toUShort()))
            return 2;
    }
    return app.exec();
}
