#pragma once

// Signing in to the two networks that need the user's own account here:
// Telegram's steps (number, code, two-step password, or approval from the
// phone), and the code Signal on the phone scans to link this device.

#include "quorvel_messaging/inbox/inbox_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class InboxNetwork;
class Net;
class PairRoom;
class Sms;
class Telegram;
class Signal;


namespace inbox_screens {

// The form of one Telegram step: title, text, placeholder, action.
struct TelegramStepForm {
    QString title;
    QString text;
    QString placeholder;
    QString action;
};
TelegramStepForm telegramStepForm(InboxStep step, const std::optional<QString> &codeSentTo,
                                  const std::optional<QString> &hint);

// Pushes the sign-in screen of a Telegram or Signal connection over
// context; false for any other network.
bool openSignIn(QWidget *context, InboxNetwork *network, QPointer<Sms> phone, QPointer<Net> net = {});
// Whether this app has a screen to sign in to the network (Telegram's steps,
// Signal's code).
bool hasSignInScreen(const InboxNetwork *network);
// Fills a new profile from another network ("telegram" or "signal"): when
// the inbox has it and it is not ready, its sign-in screen is pushed over
// context and waited for until it closes; once the network is ready, its
// own profile. None for any other network, or when it is still not ready.
QCoro::Task<std::optional<InboxProfile>> signUpFrom(QPointer<QWidget> context, QPointer<InboxNetwork> network,
                                                    QPointer<Sms> phone = {}, QPointer<Net> net = {});

class TelegramSignInScreen : public QWidget {
    Q_OBJECT
public:
    // phone: the phone link, asked whether the phone is signed in to
    // Telegram when it is not the native channel; may be none.
    TelegramSignInScreen(Telegram &telegram, QPointer<Sms> phone, QWidget *parent = nullptr);
    ~TelegramSignInScreen() override;

    brisomar::BrisomarInput *field() const { return _field; }
    bool busy() const { return _busy; }
    bool phoneReady() const { return _phoneReady; }
    // Sends the field's answer to the step shown.
    QCoro::Task<void> go();
    QCoro::Task<void> byPhone();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void changed();
    void rebuild();
    QCoro::Task<void> phoneStatus();
    bool approvalShown() const;

    QPointer<Telegram> _telegram;
    QPointer<Sms> _phone;
    QVBoxLayout *_column = nullptr;
    brisomar::BrisomarInput *_field = nullptr;
    std::optional<InboxStep> _step;
    bool _started = false;
    bool _busy = false;
    bool _phoneReady = false;
    std::optional<QString> _phoneAccount;
    std::optional<QString> _approveError;
    bool _waiting = false;
    bool _done = false;
};

class SignalLinkScreen : public QWidget {
    Q_OBJECT
public:
    // net: the network the screen's pairing room stands on; none: no room.
    explicit SignalLinkScreen(Signal &signal, QPointer<Net> net = {}, QWidget *parent = nullptr);
    ~SignalLinkScreen() override;
    // The device-pairing room, made closed with the screen and closed with it.
    PairRoom *pairRoom() const { return _room; }

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void changed();
    void rebuild();

    QPointer<Signal> _signal;
    PairRoom *_room = nullptr;
    QVBoxLayout *_column = nullptr;
    bool _started = false;
    bool _done = false;
};

} // namespace inbox_screens
} // namespace quorvel
