#pragma once

#include "platform/deep_link_source.h"

// Test double: a start link set by the test; links and errors arrive when the test says so.
class FakeDeepLinkSource : public DeepLinkSource
{
    Q_OBJECT
public:
    using DeepLinkSource::DeepLinkSource;

    std::optional<QUrl> initialLink() const override { return m_initial; }
    void setInitialLink(std::optional<QUrl> link) { m_initial = std::move(link); }

    /// Delivers `link` to the listeners, as a second start would.
    void send(const QUrl &link) { Q_EMIT linkReceived(link); }
    /// Asks for an import, as "quillmate --import FILE" would.
    void askImport(const QString &path) { Q_EMIT importRequested(path); }
    /// Reports an error on the stream.
    void fail(const QString &error) { Q_EMIT streamError(error); }

private:
    std::optional<QUrl> m_initial;
};
