#pragma once

// The settings as the network reads and writes them: text values under text
// keys. The app's settings store is one; start-up hands it to the network.

#include <QObject>
#include <QString>

namespace quorvel {

class ChoiceStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString choice(const QString &key, const QString &fallback) const = 0;
    virtual bool has(const QString &key) const = 0;
    // "on" is true; an unset key gives the fallback.
    virtual bool flag(const QString &key, bool fallback = true) const = 0;
    // Stores the value and tells the store's listeners.
    virtual void set(const QString &key, const QString &value) = 0;
    // Stores the value without telling anyone.
    virtual void keep(const QString &key, const QString &value) = 0;
    void setFlag(const QString &key, bool on) { set(key, on ? QStringLiteral("on") : QStringLiteral("off")); }
};

} // namespace quorvel
