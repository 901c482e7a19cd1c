#pragma once

// One person's side of a call on an open floor, without media: a call
// session whose messages are opened and kept, and can be handed to another
// side's session as if the relay had carried them.

#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/floor_media.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace quorvel::floor_testing {

using stelvane::Json;

// A test clock whose steady time can jump without firing timers, as when
// the event loop stalls.
class JumpClock : public stelvane::FakeClock {
public:
    qint64 jump = 0;
    qint64 monotonicMs() const override { return FakeClock::monotonicMs() + jump; }
};

// The floor gains as the media holds them.
class FloorGainsSeen : public stelvane::voice::FloorMedia {
public:
    std::map<QString, double> gains;
    int applied = 0;
    void setFloorGain(const QString &person, double gain) override {
        gains[person] = gain;
        ++applied;
    }
    bool removeFloorGain(const QString &person) override {
        if (!gains.erase(person))
            return false;
        ++applied;
        return true;
    }
};

struct FloorSide {
    FloorSide(const VoiceChannel &space, const QString &id, stelvane::voice::RtcMedia *rtc = nullptr)
        : id(id), session(space, nullptr, rtc, id.toUpper(), 510, true, std::nullopt,
                          [](const QString &) { return false; }) {
        session.me = [id] { return id; };
        session.sendPort = [this, space](const QString &, const QByteArray &bytes) {
            const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
            ASSERT_TRUE(plain);
            const auto m = stelvane::parseJson(*plain);
            ASSERT_TRUE(m);
            sent.push_back(*m);
            for (FloorSide *other : linked) {
                auto t = other->session._act(this->id, bytes);
                Q_UNUSED(t);
            }
        };
        session.joined = true;
    }
    ~FloorSide() { floor.reset(); }

    OpenSpace &open(std::shared_ptr<AppOpenStore> store = {}) {
        floor = std::make_unique<OpenSpace>(&session, &media, std::move(store));
        QCoreApplication::processEvents();
        return *floor;
    }
    void memberCame(const QString &person) {
        session.addMember(person);
        Q_EMIT session.changed();
    }
    void memberWent(const QString &person) {
        std::erase_if(session.members, [&](const auto &m) { return m.first == person; });
        Q_EMIT session.changed();
    }
    // What was sent of one kind.
    std::vector<Json> sentOf(const char *t) const {
        std::vector<Json> out;
        for (const Json &m : sent)
            if (m.value("t", std::string()) == t)
                out.push_back(m);
        return out;
    }
    // A message from someone else, as the call hands it over.
    void hear(const QString &from, const Json &message) { floor->_heard(from, message); }

    QString id;
    VoiceSession session;
    FloorGainsSeen media;
    std::unique_ptr<OpenSpace> floor;
    std::vector<Json> sent;
    std::vector<FloorSide *> linked;
};

inline Json placeMessage(double x, double y) { return Json{{"t", "os"}, {"x", x}, {"y", y}, {"d", 0}}; }

inline OpenSpaceGroup groupAt(const QString &id, double x, double y, qint64 stamp = 1, const QString &name = "G") {
    OpenSpaceGroup g;
    g.id = id;
    g.name = name;
    g.at = {x, y};
    g.hue = QStringLiteral("purple");
    g.stamp = stamp;
    return g;
}

} // namespace quorvel::floor_testing
