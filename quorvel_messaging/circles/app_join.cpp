/*
 * Tries the given text as one kind of invitation after another and returns at the first that
 * settles the matter, waiting only when a word has to be looked up.
 */
#include "quorvel_messaging/circles/app_join.h"

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/invite_word.h"

#include <QPointer>

namespace quorvel {

QCoro::Task<JoinFound> joinByText(Circles *to, QString text) {
    QPointer<Circles> circles(to);
    if (!circles)
        co_return JoinFound{};
    if (BlendInvite::isIn(text)) {
        // A blend invite that is not accepted as an offer ends as nothing; it is not tried as a
        // circle link or a word.
        if (circles->blends()->offer(text, QString()))
            co_return JoinFound{JoinFound::Kind::blend, std::nullopt};
        co_return JoinFound{};
    }
    if (auto link = Circles::linkIn(text))
        if (auto held = circles->joinLink(*link))
            co_return JoinFound{JoinFound::Kind::circle, held};
    std::optional<QString> word = inviteWordIn(text);
    // Text with a slash is never taken as a bare word, so an unrecognised link is not looked up.
    if (!word && !text.contains(u'/'))
        word = tidyInviteWord(text);
    if (!word)
        co_return JoinFound{};
    auto resolving = InviteWords::resolve(circles->directory(), *word);
    const std::optional<QString> link = co_await std::move(resolving);
    // The circles may have gone during the lookup.
    if (!circles)
        co_return JoinFound{};
    if (!link)
        co_return JoinFound{JoinFound::Kind::unknownWord, std::nullopt};
    JoinFound found{JoinFound::Kind::unknownWord, std::nullopt};
    if (auto held = circles->joinLink(*link)) {
        found.kind = JoinFound::Kind::circle;
        found.circle = held;
    }
    co_return found;
}

} // namespace quorvel
