#pragma once

// A report about a person or one of their messages, sealed on the
// reporter's device to the network's reviewer keys and signed by the
// reporter, so the marketplace that holds it never reads it. A reviewer
// opens it through the holder of the review key: the holder unwraps the
// report's key slot itself and the private scalar never leaves it.

#include "quorvel_messaging/conversation/pieces/report.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {
class SmsCalls;
}

namespace quorvel::market {

struct AbuseReport {
    QString kind = QStringLiteral("message"); // "message" or "person"
    QString reason = QStringLiteral("other");
    QString note;
    QString personId;
    QString personUsername;
    QString personName;
    QString whereKind = QStringLiteral("chat"); // "space", "chat" or another
    QString whereName;
    QList<conversation::ReportedMessage> messages;
    QString reporterUsername;
    qint64 at = 0; // ms since the epoch
    QString platform;
    QString appVersion;

    bool isMessage() const { return kind == QStringLiteral("message"); }
    stelvane::Json toJson() const;
    // None unless an object with the types written by toJson.
    static std::optional<AbuseReport> fromJson(const stelvane::Json &value);
};

struct OpenedReport {
    AbuseReport report;
    QByteArray reporterKey; // 33 bytes, compressed
    bool signatureOk = false;
    QString reporterId;
};

// Holds a key pair and opens key slots sealed to its public key; it never
// gives the private scalar out.
class SealOpener {
public:
    virtual ~SealOpener() = default;
    virtual QByteArray publicKey() const = 0;
    // The key in a slot made by key_seal::wrap, or none when it is not
    // this holder's or damaged.
    virtual QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray oneTimePublic, QByteArray wrapped) = 0;
};

// The phone link's identity as a holder: "openSealed" is answered where the
// identity is kept.
class LinkSealOpener : public SealOpener {
public:
    LinkSealOpener(std::shared_ptr<SmsCalls> calls, QByteArray publicKey);
    QByteArray publicKey() const override { return _public; }
    QCoro::Task<std::optional<QByteArray>> openSlot(QByteArray oneTimePublic, QByteArray wrapped) override;

private:
    std::shared_ptr<SmsCalls> _calls;
    QByteArray _public;
};

namespace abuse_report {

// The signed text is "quorvel-abuse-report v1\n" followed by the report's
// compact JSON.
QByteArray signedText(const QByteArray &reportJson);

// Base64 text, sealed to each of the reviewer keys (compressed P-256; a key
// that is no point is skipped, and none left throws UserError). At most 255
// keys.
QCoro::Task<QString> seal(AbuseReport report, QList<QByteArray> reviewerKeys,
                          std::shared_ptr<stelvane::crypto::NetSigner> signer);

// None when the text is damaged, not sealed to the holder's key, does not
// open, or its contents don't read as a report. Never throws.
QCoro::Task<std::optional<OpenedReport>> openReport(QString sealed, std::shared_ptr<SealOpener> keys);

} // namespace abuse_report

} // namespace quorvel::market
