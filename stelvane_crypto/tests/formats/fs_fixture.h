#pragma once

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/forward_secrecy.h"

#include <memory>

namespace fs_test {

using namespace stelvane;
using namespace stelvane::crypto;

constexpr qint64 kHour = 3'600'000;
constexpr qint64 kDay = 24 * kHour;

inline QString hexId(char c, int digits = 32) { return QString(digits, QLatin1Char(c)); }

// One device: its forward-secrecy layer over two stores in memory.
struct Device {
    explicit Device(QString id = hexId('a'))
        : settings(std::make_shared<MemoryFsStore>()), secrets(std::make_shared<MemoryFsStore>()),
          fs(std::make_unique<ForwardSecrecy>(id, settings, secrets)) {}

    // A second layer over the same stores (a restart).
    std::unique_ptr<ForwardSecrecy> reopened() const {
        return std::make_unique<ForwardSecrecy>(fs->deviceId(), settings, secrets);
    }
    void load() { stelvane::testing::waitFor(fs->load()); }

    std::shared_ptr<MemoryFsStore> settings;
    std::shared_ptr<MemoryFsStore> secrets;
    std::unique_ptr<ForwardSecrecy> fs;
};

// A bundle object as another device would publish it.
inline Json peerBundle(const QString &device, const QString &prekey, qint64 made,
                       const QByteArray &key = NetKeys::generate().publicKey()) {
    Json j = Json::object();
    j["d"] = toStd(device);
    j["p"] = toStd(prekey);
    j["k"] = key.toBase64().toStdString();
    j["m"] = made;
    j["v"] = 2;
    return j;
}

} // namespace fs_test
