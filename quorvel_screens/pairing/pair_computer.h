#pragma once

// The phone's screen "Pair a computer": the code typed from the computer,
// the wait, the code both show, how the two connect from then on, and the
// result; what leaving it tells the phone.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace stelvane {
class Timer;
}

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class Sms;
}

namespace quorvel::pairing {

// The pairing methods of the phone link the screen uses.
class PairingLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<PairingState> pairing() = 0;
    virtual QCoro::Task<PairingState> beginPairing(QString code) = 0;
    virtual QCoro::Task<PairingState> setPairingMode(QString mode) = 0;
    virtual QCoro::Task<void> confirmPairing() = 0;
    virtual QCoro::Task<void> cancelPairing() = 0;
    virtual QCoro::Task<void> pairingShown() = 0;
};

// The link over the phone link's channel.
class SmsPairing : public PairingLink {
    Q_OBJECT
public:
    explicit SmsPairing(Sms *sms, QObject *parent = nullptr);
    QCoro::Task<PairingState> pairing() override;
    QCoro::Task<PairingState> beginPairing(QString code) override;
    QCoro::Task<PairingState> setPairingMode(QString mode) override;
    QCoro::Task<void> confirmPairing() override;
    QCoro::Task<void> cancelPairing() override;
    QCoro::Task<void> pairingShown() override;

private:
    QPointer<Sms> _sms;
};

class PairComputerScreen : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    // How often the pairing's state is asked again while the screen shows.
    static constexpr int kLookMs = 1000;
    explicit PairComputerScreen(PairingLink *link, QWidget *parent = nullptr);
    ~PairComputerScreen() override;
    QString usagePage() const { return QStringLiteral("settings/pair-computer"); }
    const PairingState &state() const { return _state; }
    brisomar::BrisomarInput *codeField() const { return _code; }
    // Hands the typed code to the phone.
    void begin();
    // The connection mode of the pending pairing.
    void _mode(const QString &mode);
    void confirm();
    void cancel();
    // Asks the phone how the pairing stands.
    void look();
    // How many answers of the phone came in.
    int heard() const { return _heard; }

private:
    void applyTokens(const brisomar::Tokens &t) override;
    static QCoro::Task<void> ask(QPointer<PairComputerScreen> self, QPointer<PairingLink> link, int what, QString arg);
    void heardState(PairingState state);
    void build();
    QPointer<PairingLink> _link;
    PairingState _state;
    stelvane::Timer *_timer = nullptr;
    brisomar::BrisomarInput *_code = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_column = nullptr;
    bool _asking = false;
    bool _started = false;
    int _heard = 0;
};

} // namespace quorvel::pairing
