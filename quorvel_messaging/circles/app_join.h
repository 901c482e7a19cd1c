#pragma once

// The app's join entry: a text the user gives (a link or a word) led to the
// circle or blend it names.

#include "quorvel_messaging/circles/circle.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvel {

class Circles;

struct JoinFound {
    enum class Kind {
        nothing,     // no link or word in the text
        blend,       // a blend invite, now among the blend offers
        circle,      // a circle, now held
        unknownWord, // a word no circle has claimed
    };
    Kind kind = Kind::nothing;
    std::optional<Circle> circle;
};

// Tries, in order, a blend invite, a circle join link, an invite-word link
// and a bare word; a word is resolved in the relay directory, whose failure
// (InviteRelayError) reaches the caller.
QCoro::Task<JoinFound> joinByText(Circles *circles, QString text);

} // namespace quorvel
