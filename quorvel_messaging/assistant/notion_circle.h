#pragma once

// A circle's Notion token: tested against Notion, then kept in the circle's
// signed page (the "notion" plug-in's "tok") so every member reads with it.

#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/circles/circle.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class NotionCircle {
public:
    using SetPlugin = std::function<QCoro::Task<bool>(Circle circle, QString plugin, bool on, stelvane::Json choices)>;

    NotionCircle(Notion::Send send, QString base, SetPlugin setPlugin, NotionReaders *readers);

    // Notion's current and older integration-token prefixes.
    static QString currentPrefix() { return QStringLiteral("ntn_"); }
    static QString olderPrefix() { return QStringLiteral("secret_"); }
    static bool looksLikeToken(const QString &text);
    // The circle's trimmed token, none when blank; whether its plug-in is on.
    static std::optional<QString> tokenOf(const Circle &circle);
    static bool on(const Circle &circle);

    // Tests the token, then stores it; gives the integration's name. Fails
    // with NotionError, or with a std::runtime_error when the change is refused.
    QCoro::Task<QString> keep(Circle circle, QString token);
    QCoro::Task<bool> remove(Circle circle);
    void forget();

private:
    Notion::Send _send;
    QString _base;
    SetPlugin _setPlugin;
    NotionReaders *_readers;
};

} // namespace quorvel
