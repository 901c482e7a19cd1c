#pragma once

// The vouching choices a friend's menu offers, as plain records the menu
// turns into its entries, in the language in use.

#include <QDateTime>
#include <QList>
#include <QString>

namespace quorvel {

class Buddies;
struct Buddy;

struct VouchChoice {
    QString label;
    QString icon;   // "user-check" or "undo-2"
    QString detail;
    bool yes = true; // vouches, or takes the vouch back
};

namespace vouch_choices {
// "19 Dec 2026": the day without a leading zero, the month's English
// abbreviation and the year, in local time.
QString vouchDay(const QDateTime &when);
QList<VouchChoice> choicesFor(Buddies &list, const Buddy &record);
// The toast after a choice went through.
QString doneWords(const VouchChoice &choice, const Buddy &record);
} // namespace vouch_choices

} // namespace quorvel
