#pragma once

#include <QObject>

// What happened to the user's sign-in. Screens and services report here; the app decides which
// screen follows (auth never navigates).
class AuthEvents : public QObject
{
    Q_OBJECT
public:
    static AuthEvents *instance();

Q_SIGNALS:
    /// A key was stored by the shown sign-in screen: the chat follows.
    void signedIn();
    /// The shown chat screen signed out, or found no key: the sign-in screen follows.
    void signedOut();

private:
    explicit AuthEvents(QObject *parent = nullptr) : QObject(parent) { }
};
