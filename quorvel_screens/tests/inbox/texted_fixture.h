/*
 * Builds a circle whose first space is marked as texted by the owner, then sets up SmsSpaces over
 * it. The constructor runs in a fixed order: the calls are loaded, the circle is made, the mark is
 * published, and only then are circle and space read for the tests. Numbers that would be texted
 * are collected in texted. The functions it hands out point back to the object, so it must not be
 * copied or moved.
 */
#pragma once

// A circle with one space carried by text from the user's own device, and
// the space service over it, held in memory.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/sms_space.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"

namespace quorvel::inbox_screens_testing {

struct TextedSpace {
    TextedSpace() {
        using stelvane::Json;
        using stelvane::testing::waitFor;
        calls = StandaloneCalls::on(folder.files());
        waitFor(calls->loadAgain());
        phone.setCalls(calls);
        phone.setStandalone(true);
        CirclesSetup s;
        s.signer = [this] { return owner; };
        s.secrets = std::make_shared<stelvane::crypto::MemoryFsStore>();
        s.moves = &moves;
        waitFor(circles.start(&state, std::move(s)));
        circle = *waitFor(circles.make({.name = QStringLiteral("Tea club")}));
        const QString general = circle.manifest.spaces[0].id;
        const QString by = owner->id();
        // The mark goes into a copy of the manifest's spaces, and next() makes the following
        // manifest from it. The "by" id is the owner's, which makes this user the texter.
        waitFor(circles.publish(circle, [general, by](const CircleManifest &m) {
            std::vector<CircleSpace> spaces = m.spaces;
            for (CircleSpace &x : spaces)
                if (x.id == general)
                    x.extra["sms"] = Json{{"by", by.toStdString()}};
            return m.next({.spaces = spaces});
        }));
        // The circle held here was copied before the publish and lacks the mark, so it is read
        // again before the space is taken from it.
        circle = *circles.bySeed(circle.seed);
        space = circle.channelOf(*circle.space(general));
        spaces.circles = [this] { return &circles; };
        spaces.setStore(&state);
        spaces.me = [this] { return owner->id(); };
        spaces.myNumber = [] { return std::optional<QString>(QStringLiteral("+15550000001")); };
        // A fixed time, so results don't depend on when the test runs.
        spaces.clock = [] { return qint64(1'700'000'000'000); };
        // Keeps the number, drops the words and sends nothing.
        spaces.sendOne = [this](QString number, QString) -> QCoro::Task<void> {
            texted << number;
            co_return;
        };
    }

    quorvel::testing::StoreFolder folder;
    std::shared_ptr<StandaloneCalls> calls;
    Moves moves;
    Sms phone;
    AppState state{phone};
    Circles circles;
    std::shared_ptr<stelvane::crypto::KeysSigner> owner =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    Circle circle;
    VoiceChannel space;
    SmsSpaces spaces;
    QStringList texted;
};

} // namespace quorvel::inbox_screens_testing
