// The circles' start-up read: what the secrets and the settings keep, in
// the order the steps below take it.

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle_owner_moves.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_relays.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/fs_store.h"

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;

namespace {

// One JSON secret; none when unread, empty or not JSON.
QCoro::Task<std::optional<Json>> readKeptJson(std::shared_ptr<stelvane::crypto::FsStore> secrets, QString name) {
    std::optional<QString> text;
    try {
        auto t = secrets->read(name);
        text = co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("secret %1 not read: %2").arg(name, QString::fromUtf8(e.what())));
    }
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return stelvane::parseJson(text->toUtf8());
}

std::optional<Json> keptSetting(const AppState &state, const char *key, const char *fallback) {
    return stelvane::parseJson(state.choice(QString::fromLatin1(key), QString::fromLatin1(fallback)).toUtf8());
}

} // namespace

QCoro::Task<void> Circles::load() {
    QPointer<Circles> self(this);
    auto secrets = _setup.secrets;
    auto rc = readKeptJson(secrets, QStringLiteral("circles"));
    const std::optional<Json> circles = co_await std::move(rc);
    auto rg = readKeptJson(secrets, QStringLiteral("circles_gone"));
    const std::optional<Json> gone = co_await std::move(rg);
    auto ri = readKeptJson(secrets, QStringLiteral("circle_invites"));
    const std::optional<Json> invites = co_await std::move(ri);
    auto rs = readKeptJson(secrets, QStringLiteral("circles_system"));
    std::optional<Json> system = co_await std::move(rs);
    std::optional<QString> blendsText;
    try {
        auto rb = secrets->read(QStringLiteral("circles_blends"));
        blendsText = co_await std::move(rb);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("secret circles_blends not read: %1").arg(QString::fromUtf8(e.what())));
    }
    if (self) {
        auto bk = blends()->keys->keepIn(secrets);
        co_await std::move(bk);
    }
    if (!self || !_state)
        co_return;
    restoreCircles(circles, gone);
    _joins->restore();
    restoreMovesAndAsks();
    relays()->load();
    blends()->load(blendsText.value_or(QString()));
    auto notes = _notes->restore(std::move(system));
    co_await std::move(notes);
    if (!self || !_state)
        co_return;
    _joins->recordTimes(_circles);
    restoreInvites(invites);
}

// In each step a record of the wrong shape ends the step: the records after
// it are not read.

// The circles, the ones left, the seen marks, the former ids and the last joins.
void Circles::restoreCircles(const std::optional<Json> &circles, const std::optional<Json> &gone) {
    if (circles && !circles->is_array())
        return;
    std::vector<Circle> list;
    if (circles)
        for (const Json &e : *circles)
            if (auto c = Circle::fromJson(e))
                list.push_back(*c);
    _circles = std::move(list);
    if (gone && !gone->is_array())
        return;
    if (gone)
        for (const Json &e : *gone)
            if (e.is_string())
                _gone << toQString(e.get<std::string>());
    auto seen = keptSetting(*_state, "circles_seen", "{}");
    if (!seen || !seen->is_object())
        return;
    _names->restoreSeen(*seen);
    auto was = keptSetting(*_state, "circles_was", "{}");
    if (!was || !was->is_object())
        return;
    _names->restoreWas(*was);
    _joins->restoreLast();
}

// The account moves already carried, the admins' asks and the owners' moves.
void Circles::restoreMovesAndAsks() {
    auto done = keptSetting(*_state, "circles_moves_done", "[]");
    if (!done || !done->is_array())
        return;
    _fold->restore(*done);
    auto asks = keptSetting(*_state, "circles_admin_asks", "[]");
    if (!asks || !asks->is_array())
        return;
    _adminAsks->restore(*asks);
    auto om = keptSetting(*_state, "circles_owner_moves", "{}");
    if (!om || !om->is_object())
        return;
    _ownerMoves->restore(*om, [this](const QString &key) { return seedOfStored(key); });
}

// The invitations kept, but none to a circle the user is in.
void Circles::restoreInvites(const std::optional<Json> &invites) {
    if (!invites || !invites->is_array())
        return;
    std::vector<CircleInvite> list;
    for (const Json &e : *invites)
        if (auto in = CircleInvite::fromJson(e); in && !bySeed(in->circle.seed))
            list.push_back(*in);
    _invites = std::move(list);
}

} // namespace quorvel
