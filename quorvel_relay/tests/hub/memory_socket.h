/*
 * Connects a test to a Hub within one process: what the hub sends is stored in vectors, and what
 * the test says is emitted as received. MemoryDevice plays the client's side of sign-in, signing
 * the challenge from the hello. It reads each reply right after the call that causes it, so the
 * hub must answer synchronously.
 */
#pragma once

#include "quorvel_relay/hub/hub.h"
#include "stelvane_base/json.h"
#include "quorvel_relay/tests/common/test_keys.h"

#include <gtest/gtest.h>

namespace quorvel::relay::testing {

using stelvane::Json;

// An in-process socket for driving the relay core without a network, where a
// test steps the clock through days.
class MemorySocket : public HubSocket {
public:
    void addText(const QString &text) override
    {
        // Text that does not parse leaves no entry.
        if (auto j = stelvane::parseJson(text.toUtf8()))
            texts.push_back(*j);
    }
    void addBinary(const QByteArray &bytes) override { binaries.push_back(bytes); }
    void close(int code, const QString &reason) override
    {
        // A repeated close keeps the first code and reason and emits no second ended().
        if (!open)
            return;
        open = false;
        closeCode = code;
        closeReason = reason;
        emit ended();
    }
    bool isOpen() const override { return open; }

    void say(const Json &j) { emit textReceived(QString::fromUtf8(stelvane::dumpJson(j))); }
    void sayBinary(const QByteArray &b) { emit binaryReceived(b); }
    Json last() const { return texts.empty() ? Json() : texts.back(); }

    std::vector<Json> texts;
    std::vector<QByteArray> binaries;
    bool open = true;
    int closeCode = -1;
    QString closeReason;
};

// One device of an account on a MemorySocket; the core owns the socket.
struct MemoryDevice {
    // Copies of a device share the key, and so the account.
    std::shared_ptr<TestKey> key = std::make_shared<TestKey>();
    MemorySocket *socket = nullptr;

    QString account() const { return key->account(); }
    QByteArray accountBytes() const { return QByteArray::fromHex(account().toLatin1()); }

    Json signIn(Hub &hub, Json extra = Json::object(), const QString &place = {})
    {
        socket = new MemorySocket;
        hub.attach(socket, place);
        const QByteArray challenge =
            QByteArray::fromHex(QByteArray::fromStdString(socket->texts.at(0)["hello"].get<std::string>()));
        Json h = {{"id", stelvane::toStd(account())},
                  {"key", key->publicKey().toBase64().toStdString()},
                  {"sig", key->sign(Hub::signedV1(challenge)).toBase64().toStdString()}};
        // Extra fields come last, so a test can replace even the id or signature.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            h[it.key()] = it.value();
        socket->say(h);
        // Entry 0 is the hello; a null Json means no answer came.
        return socket->texts.size() > 1 ? socket->texts[1] : Json();
    }
};

} // namespace quorvel::relay::testing
