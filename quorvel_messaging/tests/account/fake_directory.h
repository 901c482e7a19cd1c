#pragma once

// The network's account and handle directories, as a relay on loopback
// answers them for the tests.

#include "stelvane_base/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel::testing {

class FakeDirectory {
public:
    struct Account {
        QString seed, pw, pwv, id, key;
        stelvane::Json devices = stelvane::Json::array();
    };

    // The answer to one request of a signed-in identity, or none.
    std::optional<stelvane::Json> said(const QString &identity, const stelvane::Json &request);

    QHash<QString, Account> accounts;   // lower-case address
    QHash<QString, QString> names;      // username -> identity id
    QHash<QString, QString> keys;       // identity id -> base64 key
    QList<stelvane::Json> heard;        // every request, in order
    QList<stelvane::Json> watches;      // "watch" requests
    QHash<QString, QString> blobs;      // "kept" and "curl-kept" answers
    // Changes an answer before it goes (by request kind).
    std::function<void(const QString &kind, stelvane::Json &answer)> tweak;
    // Kinds that are never answered.
    QSet<QString> silent;
    // Answers the kinds the directory itself does not know (the relay's
    // Quintar, say); none: they go unanswered.
    std::function<std::optional<stelvane::Json>(const QString &kind, const stelvane::Json &request)> other;
    int count(const QString &kind) const;

private:
    std::optional<QString> signerOf(const stelvane::Json &request, stelvane::Json &body);
    QString accountOfIdentity(const QString &identity) const;
};

} // namespace quorvel::testing
