#pragma once
// What the soundboard tests stand on: a phone store that answers nothing,
// the account's moves, one process's circles and the circle's owner; the
// circles started with a circle made, and the board's setup over them.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::board_testing {

class QuietPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

struct BoardGround : ::testing::Test {
    stelvane::FakeClock clock;
    QTemporaryDir dir;
    quorvel::Sms phone;
    std::shared_ptr<QuietPrefs> prefs = std::make_shared<QuietPrefs>();
    std::shared_ptr<stelvane::crypto::MemoryFsStore> secrets = std::make_shared<stelvane::crypto::MemoryFsStore>();
    Moves moves;
    AppState state{phone};
    Circles circles;
    std::shared_ptr<stelvane::crypto::KeysSigner> owner =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());

    // The circles started as the owner, with one circle made.
    Circle startTeaClub() {
        phone.setCalls(prefs);
        phone.setStandalone(true);
        CirclesSetup s;
        s.signer = [this] { return owner; };
        s.secrets = secrets;
        s.moves = &moves;
        s.shareSameAs = [](std::function<QString(const QString &)> sameAs) { HangoutRoom::sameAs = std::move(sameAs); };
        stelvane::testing::waitFor(circles.start(&state, std::move(s)));
        return *stelvane::testing::waitFor(circles.make({.name = QStringLiteral("Tea club")}));
    }

    // The board's setup over this state and these circles, with no call.
    SoundboardSetup boardSetup() {
        SoundboardSetup b;
        b.store = [this] { return &state; };
        b.liveCall = [] { return nullptr; };
        b.circles = &circles;
        return b;
    }
};

} // namespace quorvel::board_testing
