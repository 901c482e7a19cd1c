#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace stelvane::testing {

// Points every per-user place the code reads (HOME, the XDG folders, the
// runtime and temporary folders, the session bus, STELVANE_ADMIN_DIR) into
// one temporary folder for the life of the test program, and remembers what
// the real home held, so that a test writing there is caught.
class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    bool ready() const { return _ready; }
    // The temporary home (what HOME now says).
    QString home() const;
    // Paths in the real home that appeared since start: new entries of the
    // home and of its data, config, cache and state folders, and anything
    // new inside this system's own folders there.
    QStringList leftInRealHome() const;

private:
    QSet<QString> snapshot() const;

    QTemporaryDir _root;
    QStringList _watched; // the real home and its per-user folders
    QSet<QString> _before;
    bool _ready = false;
};

} // namespace stelvane::testing
