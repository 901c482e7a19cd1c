#pragma once

#include "quorvel_messaging/look.h"
#include "quorvel_messaging/net/choice_store.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <utility>

namespace quorvel {

class Sms;

// The one settings store of the system: an ordered, change-notifying map of
// text keys to text values. Every write goes through to the phone link's
// preferences (on the console, the standalone store's file).
class AppState : public ChoiceStore {
    Q_OBJECT
public:
    using Entries = QList<std::pair<QString, QString>>;

    // On a phone link of its own (the native channel), or on the one given.
    explicit AppState(QObject *parent = nullptr);
    explicit AppState(Sms &phone, QObject *parent = nullptr);

    // The phone link every write goes through.
    Sms &phone() const { return *_phone; }

    // How the retired-look step after loading tells a custom theme in use;
    // given by start-up before the first load.
    void setThemeCheck(Look::ThemeCheck check) { _themeCheck = std::move(check); }
    // Adds every preference the phone link gives; never fails, never notifies.
    QCoro::Task<void> load();
    // Replaces the store with the phone link's preferences and notifies; on
    // any failure nothing changes.
    QCoro::Task<void> reload();

    QString choice(const QString &key, const QString &fallback) const override;
    bool has(const QString &key) const override { return _values.contains(key); }
    bool flag(const QString &key, bool fallback = true) const override;
    void set(const QString &key, const QString &value) override;
    void keep(const QString &key, const QString &value) override;
    Entries withPrefix(const QString &prefix) const;
    Entries entries() const;

    int pluginGeneration() const { return _pluginGeneration; }

    QString bubble() const { return choice(QStringLiteral("bubble"), QStringLiteral("white")); }
    void setBubble(const QString &v) { set(QStringLiteral("bubble"), v); }
    QString emoji() const { return choice(QStringLiteral("emoji"), QStringLiteral("system")); }
    void setEmoji(const QString &v) { set(QStringLiteral("emoji"), v); }
    QString font() const { return choice(QStringLiteral("font"), QStringLiteral("default")); }
    void setFont(const QString &v) { set(QStringLiteral("font"), v); }
    QString theme() const { return choice(QStringLiteral("theme"), QStringLiteral("system")); }
    void setTheme(const QString &v) { set(QStringLiteral("theme"), v); }
    bool readReports() const { return flag(QStringLiteral("read_reports")); }
    void setReadReports(bool on) { setFlag(QStringLiteral("read_reports"), on); }
    bool enterSends() const;
    bool foldReactions() const { return flag(QStringLiteral("fold_reactions")); }
    bool effects() const { return flag(QStringLiteral("effects")); }
    void setEffects(bool on) { setFlag(QStringLiteral("effects"), on); }
    bool bigEmoji() const { return flag(QStringLiteral("big_emoji")); }
    QString textSize() const { return choice(QStringLiteral("text_size"), QStringLiteral("default")); }
    int textPercent() const;
    void setTextPercent(double percent);
    void setLook(Look look);

    // p / 5 rounded half away from zero, times 5, clamped to 80..150.
    static int textStep(double percent);

Q_SIGNALS:
    void changed();

private:
    bool store(const QString &key, const QString &value);

    Sms *_phone;
    Look::ThemeCheck _themeCheck;
    QList<QString> _order;
    QHash<QString, QString> _values;
    int _pluginGeneration = 0;
};

} // namespace quorvel
