#pragma once

// A friend's safety number: the panel with the 60 digits and their QR code,
// and the sheet that offers marking the friend verified (or, when a pick is
// given, choosing these keys among contested ones).

#include "quorvel_screens/kit/restyle.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace stelvane::view {
class Route;
}

namespace quorvel {

class AppState;
class Buddies;
class Sms;
struct Buddy;

// The number's panel, the sheet's header: the digits in lines of four
// groups, the scan code as a QR code and the words on how to compare.
class FriendSafetyNumber : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    FriendSafetyNumber(QString number, QString name, QWidget *parent = nullptr);
    const QString &number() const { return _number; }
    // "Safety number: 12345, 67890, …", what screen readers read.
    QString spoken() const;
    // The centred lines of digits, four groups each, two spaces apart.
    static QStringList lines(const QString &number);

private:
    void applyTokens(const brisomar::Tokens &tk) override;
    QString _number;
    QString _name;
    QWidget *_digits = nullptr;
    QList<QLabel *> _lines;
    QLabel *_words = nullptr;
};

namespace safety_number_ui {

// What the sheet reads and writes; the client root hands them in.
struct SafetyServices {
    QPointer<Buddies> buddies; // the user's own id and key
    AppState *state = nullptr; // the verified marks
    QPointer<Sms> phone;       // scanning, on phones only
    // The desktop program never offers scanning.
    bool canScan = false;
};

struct SafetySheetOptions {
    // After the verified mark changed.
    std::function<void()> onChanged = {};
    // When set, the sheet chooses these keys instead of marking them.
    std::function<void()> onPick = {};
};

// Shows the sheet for a friend record; none when the own identity is not
// known yet or either key is no identity key.
stelvane::view::Route *showFriendSafetyNumber(QWidget *context, const SafetyServices &services, const Buddy &record,
                                              SafetySheetOptions options = {});

// The choice between the claims on a contested friend's old keys: one
// "Compare new keys {n}" per claim, each opening the safety number of that
// claim in its choosing form. Confirming follows that claim and blocks the
// others; a toast says so while context is still shown. None when the
// friend has no contested keys.
stelvane::view::Route *showContestedFriend(QWidget *context, const SafetyServices &services, const Buddy &record);

// What a scanned text does: the toast it shows (none for a cancelled scan)
// and whether the friend counts as verified now.
struct ScanOutcome {
    std::optional<QString> toast;
    bool danger = false;
    bool matched = false;
};
ScanOutcome scanned(bool refused, const std::optional<QString> &text, const QString &number, const QString &name);

} // namespace safety_number_ui

} // namespace quorvel
