#pragma once

#include "base/platform_slot.h"

#include <QObject>
#include <QUrl>

#include <optional>
#include <utility>

// Links of Quillmate's own scheme: the one that started the program and those that arrive
// while it runs (handed over by a second start).
class DeepLinkSource : public QObject
{
    Q_OBJECT
    QM_PLATFORM_INSTANCE(DeepLinkSource)
public:
    using QObject::QObject;
    ~DeepLinkSource() override = default;
    /// The link given on the command line of this (first) instance, if any.
    virtual std::optional<QUrl> initialLink() const = 0;

    /// The start link the first time it is asked for, nullopt afterwards: a sign-in screen shown
    /// again after sign-out must not sign the user back in with the link the program started with.
    std::optional<QUrl> takeInitialLink()
    {
        if (m_initialLinkTaken)
            return std::nullopt;
        m_initialLinkTaken = true;
        return initialLink();
    }

    /// The program was started with a link it could not take (too long, not a link): the
    /// screen that takes the start link is told so, once, instead of getting a link.
    void setStartLinkRefused() { m_startLinkRefused = true; }
    bool takeStartLinkRefused() { return std::exchange(m_startLinkRefused, false); }

protected:
    bool initialLinkTaken() const { return m_initialLinkTaken; }

Q_SIGNALS:
    void linkReceived(const QUrl &link);
    /// A later start asked for an archive file to be imported ("quillmate --import FILE").
    void importRequested(const QString &path);
    void streamError(const QString &error);
    /// A link arrived but could not be read (too long, not a link, not UTF-8 text): the screen
    /// that waits for one says so. streamError gives the reason.
    void linkRefused();
    /// Another start handed over (a link or nothing): the window should come to the front.
    void activationRequested();

private:
    bool m_initialLinkTaken = false;
    bool m_startLinkRefused = false;
};
