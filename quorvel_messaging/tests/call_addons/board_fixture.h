#pragma once
// What the soundboard tests stand on: a phone store that answers nothing,
// the account's moves, one process's circles and the circle's owner.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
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
};

} // namespace quorvel::board_testing
