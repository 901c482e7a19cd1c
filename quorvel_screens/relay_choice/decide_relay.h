#pragma once

// The sheet shown after a relay was tested and before the device moves to
// it: what moving means, what kind of relay it is, its pass phrase, and
// "Use this relay" when it can be used.

#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace quorvel::relay_host_section {

struct DecideTexts {
    QString title;
    QStringList paragraphs;
    bool canUse = false;
    bool asksPass = false;
    QString subtitle; // of the choice, when it can be used
};

// What the sheet says for the relay at address, tested as check, while the
// device is on hubUrl; siteHost: the network's public site; hostedHere: the
// id of the relay this app hosts, if any.
DecideTexts decideTexts(const QString &address, const RelayCheck &check, const QString &hubUrl,
                        const QString &siteHost, const std::optional<QString> &hostedHere = std::nullopt);

// Shows the sheet over context's navigator and gives the user's answer.
QCoro::Task<Net::RelayDecision> decideRelay(QWidget *context, QString address, RelayCheck check, QString hubUrl,
                                            std::optional<QString> hostedHere = std::nullopt);

} // namespace quorvel::relay_host_section
