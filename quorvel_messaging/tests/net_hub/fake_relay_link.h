/*
 * Stands in for the relay on the other end of a HubCarrier, with no network. The fixture replaces
 * the carrier's dial, so each connection is a FakeLink that records what the carrier says and lets
 * the test speak as the relay through signals. ScriptedLink answers by itself instead. A test
 * starts the carrier, signs in, then reads what was said and sends replies.
 */
#pragma once

#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

namespace quorvel::testing {

using stelvane::Json;

// A relay link the test speaks for.
class FakeLink : public HubLink {
public:
    // Texts must be JSON, since the parsed value is used without a check.
    void say(const QString &text) override { texts.push_back(*stelvane::parseJson(text.toUtf8())); }
    void say(const QByteArray &bytes) override { frames.push_back(bytes); }
    // Only notes that the carrier asked to close. gone isn't emitted here; a test that wants the
    // link to end calls end.
    QCoro::Task<> close() override
    {
        closed = true;
        co_return;
    }
    std::optional<int> closeCode() const override { return code; }

    void relay(const Json &m) { Q_EMIT saidText(QString::fromUtf8(stelvane::dumpJson(m))); }
    void relayRaw(const QString &text) { Q_EMIT saidText(text); }
    void relay(const QByteArray &frame) { Q_EMIT saidBytes(frame); }
    // The relay ends the link.
    void end(std::optional<int> closeCode = 1000)
    {
        // Set before the signal, so whoever handles gone can already read closeCode.
        code = closeCode;
        Q_EMIT gone();
    }
    // Texts said since the last call.
    std::vector<Json> fresh()
    {
        // Copies from where the last call stopped; texts itself keeps everything said.
        std::vector<Json> out(texts.begin() + qsizetype(_taken), texts.end());
        _taken = texts.size();
        return out;
    }

    std::vector<Json> texts;
    std::vector<QByteArray> frames;
    bool closed = false;
    std::optional<int> code;

private:
    size_t _taken = 0;
};

// A relay that answers the sign-in and the question as scripted.
class ScriptedLink : public FakeLink {
public:
    std::optional<Json> okWith = Json(true);
    std::optional<Json> answer;
    bool hangUpAfterHello = false;
    std::function<void()> afterAnswer;

    void say(const QString &text) override {
        FakeLink::say(text);
        const Json m = texts.back();
        QPointer<ScriptedLink> self(this);
        // Answers from the event loop, so the reply comes after say has returned, as it would from
        // a network. With okWith empty the sign-in goes unanswered.
        if (m.contains("sig") && okWith)
            QTimer::singleShot(0, this, [this] { relay(Json{{"ok", *okWith}}); });
        if (m.value("dir", "") == "whois" && answer)
            QTimer::singleShot(0, this, [this] {
                relay(*answer);
                // Runs right after the answer was handed over, so a test can act at that very
                // moment.
                if (afterAnswer)
                    afterAnswer();
            });
    }
};

inline const QString kChallenge = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// A relay carrier on fake links and the fake clock.
class HubFixture : public ::testing::Test {
protected:
    void make(const QString &url = QStringLiteral("ws://127.0.0.1:9/hub"))
    {
        hub = std::make_unique<HubCarrier>(signer, url, way);
        // Failed dials are counted too, but throw before a link is made, so links holds only those
        // that were handed out.
        hub->dial = [this](QString) -> QCoro::Task<HubLink *> {
            ++dials;
            if (failDials)
                throw stelvane::web::WebError(QStringLiteral("connection refused"));
            auto *l = new FakeLink;
            links.push_back(l);
            co_return l;
        };
    }
    void start()
    {
        if (!hub)
            make();
        stelvane::testing::waitFor(hub->start());
    }
    // The newest link, or null when none was dialled or it has been deleted since, which the
    // QPointer notices.
    FakeLink *link() { return links.empty() ? nullptr : links.back().data(); }
    // Starts (when needed) and signs in on the current link.
    void signIn(Json hello = Json::object(), Json answer = {{"ok", true}})
    {
        if (!hub || !hub->started())
            start();
        hello["hello"] = stelvane::toStd(kChallenge);
        link()->relay(hello);
        link()->relay(answer);
        // Drops the texts of the sign-in, so the test's next fresh gives only what came after.
        link()->fresh();
    }
    static QString hexId(char c) { return QString(32, QChar(c)); }
    // The digit must be hexadecimal: 'a' makes 32 of them, which is 16 bytes of 0xaa.
    static QByteArray idBytes(char c) { return QByteArray::fromHex(hexId(c).toLatin1()); }
    static Peer peer(char c) { return Peer{hexId(c), std::nullopt, std::nullopt, std::nullopt}; }

    stelvane::FakeClock clock;
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    Tunnel way;
    std::unique_ptr<HubCarrier> hub;
    std::vector<QPointer<FakeLink>> links;
    int dials = 0;
    bool failDials = false;
};

} // namespace quorvel::testing
