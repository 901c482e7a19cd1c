#pragma once

// What this device last learned about the official relays: whether each
// answered, how fast, and how each sees its links to the others. It asks
// only while somebody listens.

#include "quorvel_messaging/net/official_relays.h"
#include "stelvane_base/json.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class Tunnel;

struct RelayLink {
    std::optional<int> ms;
    bool up = false;
};

struct RelayStatus {
    bool up = false;
    std::optional<int> ms;
    std::map<QString, RelayLink> links; // by relay code
};

// One relay's answer: its "/mesh" object, when it sent one, and the time.
struct MeshAnswer {
    std::optional<stelvane::Json> mesh;
    int ms = 0;
};

struct RelayPairLink {
    QString a, b;
    std::optional<int> ms;
    bool up = false;
};

class OfficialRelays : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 closeEveryMs = 20000;
    static constexpr qint64 calmEveryMs = 120000;

    explicit OfficialRelays(QObject *parent = nullptr);
    ~OfficialRelays() override;

    std::optional<RelayStatus> statusOf(const OfficialRelay &relay) const;
    bool asked() const { return !_status.isEmpty(); }
    std::vector<RelayPairLink> links() const;
    QCoro::Task<void> refresh();

    // A listener that watches from afar (every 120 s) or closely (every 20 s).
    void addListener();
    void removeListener();
    void addCloseLooker();
    void removeCloseLooker();
    int listening() const { return _listening; }
    int lookers() const { return _lookers; }
    bool busy() const { return _busy; }
    // The refresh period running now, 0 when none.
    qint64 period() const;

    static std::map<QString, RelayLink> linksFrom(const std::optional<stelvane::Json> &mesh);
    static std::optional<stelvane::Json> meshFrom(const QString &text);
    static bool windowHidden();

    // The way out the asks leave by while it runs; none: directly.
    QPointer<Tunnel> wayOut;
    // Replaces the asking of the relays (tests).
    std::function<QCoro::Task<std::optional<MeshAnswer>>(OfficialRelay relay)> ask;
    std::function<bool()> hidden = &OfficialRelays::windowHidden;

Q_SIGNALS:
    void changed();

private:
    void _looking(int delta);
    void _retime();
    void _tick();

    QHash<QString, RelayStatus> _status;
    int _listening = 0;
    int _lookers = 0;
    bool _busy = false;
    std::optional<qint64> _askedAt; // monotonic
    std::unique_ptr<stelvane::Timer> _timer;
};

namespace official_relays_io {

// The twenty answers in table order; none for a relay not reached.
// Through the way out while it runs; none: directly.
QCoro::Task<std::vector<std::optional<MeshAnswer>>> askRelays(Tunnel *way);
// Four GETs on one connection: the best time and the last 200 body; through
// the way out given, else directly.
QCoro::Task<std::optional<std::pair<int, std::optional<QString>>>> askMesh(QUrl url, Tunnel *way,
                                                                              qint64 connectWithinMs,
                                                                              qint64 allWithinMs);

} // namespace official_relays_io
} // namespace quorvel
