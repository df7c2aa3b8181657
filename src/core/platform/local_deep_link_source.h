#pragma once

#include "platform/deep_link_source.h"

#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

// Quillmate runs once per user. The first start listens on a per-user local socket; a later start
// (the operating system runs "quillmate <link>" when a quillmate: link is opened) hands its link
// over that socket and exits, and the first start delivers it through linkReceived.
// A line holding a file: URL instead of a link asks the first start to import that archive
// (importRequested); an older first start passes it on as a link of another scheme and ignores it.
// On macOS the link arrives as a QFileOpenEvent instead; the source filters the application's
// events for it.
class LocalDeepLinkSource : public DeepLinkSource
{
    Q_OBJECT
public:
    explicit LocalDeepLinkSource(QString serverName, QObject *parent = nullptr);
    ~LocalDeepLinkSource() override;

    enum class Start { Primary, HandedOver };
    /// Start-up: hands the command line's link to a running instance (HandedOver: exit now), or
    /// becomes the instance that receives links and installs itself as DeepLinkSource::instance().
    /// The caller holds the start lock, so that two starts at the same moment cannot both decide
    /// they are the first.
    static Start startSingleInstance(const QStringList &positional);
    /// Hands the command line's link (or, without one, just "another start") to a running
    /// instance; false when none answers. Needs no lock: it decides nothing.
    static bool handOverToRunning(const QStringList &positional);

    /// The socket of this user: inside the private runtime folder where there is one.
    static QString defaultServerName();
    /// Longest link taken, in UTF-8 bytes, however it arrives (socket, command line, open event).
    static constexpr qsizetype kMaxLinkBytes = 64 * 1024;
    /// The first command-line argument that is a link (it has a scheme), exactly as given; an
    /// argument longer than kMaxLinkBytes is passed over.
    static std::optional<QString> linkArgument(const QStringList &positional);
    /// The first command-line argument that starts like a link but is longer than kMaxLinkBytes:
    /// it is refused out loud, not passed over in silence.
    static std::optional<QString> overlongLinkArgument(const QStringList &positional);
    /// The link in `text` (surrounding whitespace ignored); nullopt for none (an empty text, a
    /// plain second start) or, with `error` filled, for one over kMaxLinkBytes or not a valid URL.
    static std::optional<QUrl> parseLink(const QString &text, QString *error = nullptr);
    /// Hands `link` (may be empty: just "another start") to the instance listening on
    /// `serverName`. False when no instance answers.
    static bool handOver(const QString &serverName, const QString &link, int timeoutMs = 3000);

    /// Starts listening for links from later starts; false with `error` filled when it cannot.
    bool listen(QString *error = nullptr);
    bool isListening() const;

    std::optional<QUrl> initialLink() const override { return m_initial; }
    void setInitialLink(std::optional<QUrl> link) { m_initial = std::move(link); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void deliver(const QByteArray &line);
    void receive(const QUrl &url);
    void refuse(const QString &why);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
    std::optional<QUrl> m_initial;
};
