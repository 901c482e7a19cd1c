#pragma once

// The one sheet on which the user approves a send or a contract call from
// the own wallet, after the wallet priced it. Nothing is signed unless it
// answers true.

#include "quorvel_messaging/wallet/own_wallet.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace quorvel::own_approve {

// The sheet's words for a quote: its title, the choice's label and hint,
// and the summary's values.
struct ApproveWords {
    QString title;
    QString choice;
    QString hint;
    QStringList to;  // "To", line by line; the receiver last unless a deposit
    bool toAddress = false;
    QString amount;  // "Amount"
    QString fee;     // "Network fee"
    QString on;      // "On"
    // "Sent before": an earlier transfer that was told as maybe sent went
    // out, and this one goes on top of it. Empty when there is none.
    QString earlier;
    static ApproveWords of(const wallet::OwnSendQuote &quote, const QString &name = {});
};

// The quote's summary, the sheet's header: four labelled rows.
class OwnSendSummary : public QWidget {
    Q_OBJECT
public:
    explicit OwnSendSummary(const ApproveWords &words, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *e) override;

private:
    // The address reads left to right and stands at the start edge under
    // the name it is sent to.
    void placeAddress();
    QLabel *_address = nullptr;
};

// True only when the approve choice was picked; false when the sheet
// closed any other way (Escape, a tap outside, back). Never fails.
QCoro::Task<bool> approveOwnSend(QWidget *context, wallet::OwnSendQuote quote, QString name = {});
// The same sheet on words worked out already.
QCoro::Task<bool> approveWith(QWidget *context, ApproveWords words);

} // namespace quorvel::own_approve
