#pragma once

// The words every marketplace page says the same way: dates, submission
// states, long issue lists, the relay that stops a developer submitting,
// and the length rule of its text boxes (UTF-16 units, as the service counts).

#include "quorvel_messaging/market/market_review.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel::market {

struct MarketEdit {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    int composingStart = -1; // both ends 0 or more: an input method is composing
    int composingEnd = -1;
};

struct MarketWords {
    // "5 Mar 2025" in local time; "" below 1.
    static QString date(qint64 ms);
    static QString statusWords(const SubmissionView &s);
    // The first 100 lines, then "And <n> more.".
    static QStringList issueLines(int count, const std::function<QString(int)> &line);
    // phone: this device is the phone itself.
    static QString serverWords(const QString &address, bool phone);
    // The value a box of at most `most` units takes for an edit.
    static MarketEdit limitEdit(const MarketEdit &before, const MarketEdit &after, int most);
};

} // namespace quorvel::market
