#pragma once

// The profile's and the account's view of the settings store.

#include <QHash>
#include <QString>

namespace quorvel {

class AppState;

class MeStore {
public:
    virtual ~MeStore() = default;
    virtual QString choice(const QString &key, const QString &fallback) const = 0;
    virtual void set(const QString &key, const QString &value) = 0;
    // True only when the stored text is "on".
    virtual bool flag(const QString &key) const { return choice(key, QString()) == QLatin1String("on"); }
    virtual void setFlag(const QString &key, bool on) { set(key, on ? QStringLiteral("on") : QStringLiteral("off")); }
};

// Over the app's settings.
class AppMeStore : public MeStore {
public:
    explicit AppMeStore(AppState &state) : state(state) {}
    QString choice(const QString &key, const QString &fallback) const override;
    void set(const QString &key, const QString &value) override;

    AppState &state;
};

// In memory only; what the account holds before its start.
class MemoryMeStore : public MeStore {
public:
    QString choice(const QString &key, const QString &fallback) const override { return _values.value(key, fallback); }
    void set(const QString &key, const QString &value) override { _values.insert(key, value); }

private:
    QHash<QString, QString> _values;
};

} // namespace quorvel
