#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorvel {

// Choices when making an envelope; every one has a default.
struct EnvelopeInit {
    std::optional<QString> id{};       // 16 hex digits from 8 random bytes when unset
    stelvane::Json body = stelvane::Json::object();
    std::optional<qint64> at{};        // now when unset
    bool ack = true;                   // the recipient is asked to acknowledge it
    std::optional<stelvane::Json> fs{}; // the sender's forward-secrecy bundle
};

// One message as the switchboard carries it between accounts. Its wire form
// is one JSON object with the keys "i", "k", "a", then "b", "n", "f" when
// they apply. Immutable.
class Envelope {
public:
    static Envelope make(const QString &kind, EnvelopeInit init = {});
    // An empty envelope (no id, no kind); only as a placeholder.
    Envelope() = default;

    const QString &id() const { return _id; }
    const QString &kind() const { return _kind; }
    const stelvane::Json &body() const { return _body; }
    qint64 at() const { return _at; }
    bool ack() const { return _ack; }
    const std::optional<stelvane::Json> &fs() const { return _fs; }

    QByteArray encode() const;
    // None for anything that is not a well-formed envelope; never throws.
    static std::optional<Envelope> decode(const QByteArray &bytes);

    Envelope withFs(stelvane::Json fs) const;

    // Envelopes no person wrote: sent quiet and kept out of the seen record.
    bool nobodyWrote() const;

    // A text field of the body, or "" when it is missing or not text.
    QString bodyText(const char *key) const;

    QString toString() const;

    static constexpr int kLongestId = 64;

private:
    QString _id;
    QString _kind;
    stelvane::Json _body = stelvane::Json::object();
    qint64 _at = 0;
    bool _ack = true;
    std::optional<stelvane::Json> _fs;
};

} // namespace quorvel
