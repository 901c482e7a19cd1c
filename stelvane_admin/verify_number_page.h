#pragma once

// Verifying a phone number for the profile: the relay texts a code to the
// number typed, and the code typed back links the number.

#include "stelvane_admin/handover_pages.h"

#include <QPointer>

class QLineEdit;

namespace quorvel {
class Me;
}

namespace stelvane::admin {

class VerifyNumberPage : public HandoverPage {
    Q_OBJECT
public:
    explicit VerifyNumberPage(quorvel::Me *me, QWidget *parent = nullptr);
    QLineEdit *numberField() const { return _number; }
    QLineEdit *codeField() const { return _code; }
    // Asks the relay to text a code to the number typed.
    void text();
    // Sends the code typed back.
    void check();

protected:
    void closeHandover() override;

private:
    friend struct VerifyNumberRun;
    QPointer<quorvel::Me> _me;
    QString _texted; // the number as the relay texted it
    QLineEdit *_number;
    quorvel::PairButton *_send;
    QWidget *_codeBox;
    QLineEdit *_code;
    quorvel::PairButton *_check;
    bool _busy = false;
};

} // namespace stelvane::admin
