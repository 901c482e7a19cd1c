#pragma once

// The account's on-chain Quintar record as a card: what the linked wallet
// holds, what is locked, coming, being spent or held back, a warning when
// another wallet is linked, and linking this device's own wallet.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/me/souls.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quorvel::quintar {
class QuintarV2;
}

namespace quorvel::wallet_screens {

class ChainQuintarCard : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    ChainQuintarCard(ChainQuintar record, QPointer<quintar::QuintarV2> v2, QWidget *parent = nullptr);

    void setRecord(const ChainQuintar &record);
    const ChainQuintar &record() const { return _record; }
    bool busy() const { return _busy; }
    const std::optional<QString> &failure() const { return _failure; }
    // Whether the link button stands in the card.
    bool offersLink() const;
    QString linkLabel() const;
    QCoro::Task<void> link();

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void soon();
    void rebuild();

    ChainQuintar _record;
    QPointer<quintar::QuintarV2> _v2;
    bool _busy = false;
    std::optional<QString> _failure;
    bool _scheduled = false;
    bool _building = false;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _body;
};

} // namespace quorvel::wallet_screens
