#pragma once

// One person of the friend list: a friend, a request either way, a blocked
// or a contested account. An immutable value with short JSON keys.

#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/own_links.h"
#include "stelvane_base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace quorvel {

// A stored or received record whose "a" is not a number.
class BuddyReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Buddy {
    static constexpr int kMostPicture = 48000;
    static constexpr int kMostLinks = 6;
    static constexpr int kMostLinkValue = 80;
    static constexpr int kMostFormer = 4;

    QString username;                // u
    QString id;                      // i, 32 lower-case hex digits
    QString key;                     // k, base64
    QString name;                    // n
    QString bio;                     // b
    QString state = QStringLiteral("yes"); // s
    qint64 a = 0;                    // made at, ms
    QString picture;                 // p
    QString status;                  // st
    QList<std::pair<QString, QString>> links; // l, named links in order
    Cosmetics cosmetics;             // cx
    std::optional<stelvane::Json> home; // h
    QString check;                   // ck: "ok", "other", "nobody" or ""
    QString banner;                  // bp
    QList<OwnLink> own;              // ol
    QStringList w;                   // former account ids
    std::optional<stelvane::Json> wallet; // sw, the signed wallet word as given

    // None for anything that is not a record; throws BuddyReadError for a
    // non-numeric "a".
    static std::optional<Buddy> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;

    QString shown() const;
    qint64 homeCount() const;
    bool checked() const { return check == QLatin1String("ok"); }
    QString homeHost() const;
    // The relay addresses of the home record ("h"), when it has a list there.
    std::optional<QStringList> homeAddresses() const;

    bool is(const char *s) const { return state == QLatin1String(s); }
};

// A list of records as stored: a JSON array text; unreadable elements are
// skipped one by one (reported through skipped when given).
QList<Buddy> buddiesFromText(const QString &text, int *skipped = nullptr);
QString buddiesToText(const QList<Buddy> &list);

} // namespace quorvel
