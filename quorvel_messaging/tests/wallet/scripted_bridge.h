#pragma once

// The relay's Quintar bridge, scripted: each kind of request (the path after
// /quintar) takes the next of its answers, the last one staying; the kinds
// and bodies asked are kept in order.

#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <utility>

namespace quorvel::testing {

struct ScriptedBridge {
    // What an answer waits for first.
    enum class Turn {
        none,  // nothing: answered within the call
        clock, // a millisecond of the app's clock, as one over a socket would
        real,  // a real turn of the loop, whatever clock the test set
    };

    QHash<QString, QList<std::pair<int, stelvane::Json>>> script;
    QList<std::pair<QString, stelvane::Json>> asked; // kind, body
    stelvane::crypto::NetKeys keys = stelvane::crypto::NetKeys::generate();
    Turn turn = Turn::none;

    void answer(const QString &kind, stelvane::Json body, int status = 200) {
        script[kind] = {{status, std::move(body)}};
    }
    void then(const QString &kind, stelvane::Json body, int status = 200) {
        script[kind].append(std::pair<int, stelvane::Json>(status, std::move(body)));
    }
    int count(const QString &kind) const {
        int n = 0;
        for (const auto &a : asked)
            n += a.first == kind;
        return n;
    }
    QuintarBridgeApi api() {
        return QuintarBridgeApi(QStringLiteral("ws://relay.example/hub"),
                                std::make_shared<stelvane::crypto::KeysSigner>(keys), fetch());
    }
    // Requests to the script, as a client's way to the bridge.
    QuintarBridgeApi::Fetch fetch() {
        return [this](QUrl url, stelvane::web::HttpRequest request,
                                               stelvane::web::HttpClientOptions) -> QCoro::Task<stelvane::web::HttpResponse> {
            QString kind = url.path().mid(QStringLiteral("/quintar").size());
            if (kind.startsWith(u'/'))
                kind = kind.mid(1);
            asked.append({kind, stelvane::parseJson(request.body).value_or(stelvane::Json())});
            if (turn == Turn::clock) {
                auto wait = stelvane::sleepFor(1);
                co_await std::move(wait);
            } else if (turn == Turn::real) {
                auto wait = QCoro::sleepFor(std::chrono::milliseconds(1));
                co_await std::move(wait);
            }
            QList<std::pair<int, stelvane::Json>> &list = script[kind];
            std::pair<int, stelvane::Json> next{404, stelvane::Json{{"ok", false}, {"error", "off"}}};
            if (!list.isEmpty())
                next = list.size() > 1 ? list.takeFirst() : list.first();
            stelvane::web::HttpResponse r;
            r.status = next.first;
            r.body = stelvane::dumpJson(next.second);
            co_return r;
        };
    }
};

} // namespace quorvel::testing
