/*
 * Gives the browser's sources a per-tab record that coroutines can wait on, and small makers of
 * text and error blocks. An event passed to saw is remembered in seen and wakes whoever waits for
 * it. A call to until answers at once for a remembered event, else parks a Pending in waiters that
 * saw or a timer completes. So an event that arrives before its wait begins still counts.
 */
#pragma once

// What the browser's own files share: its tabs, its failures and the small
// helpers that make content blocks. Not for use outside the browser.

#include "quorvel_messaging/assistant/claude_browser.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"

#include <QSet>

#include <map>
#include <stdexcept>
#include <vector>

namespace quorvel::browser_inner {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kKeptShots = 40;

inline QString textIn(const stelvane::Json &j, const char *key) {
    if (j.is_object() && j.contains(key) && j[key].is_string())
        return stelvane::toQString(j[key].get<std::string>());
    return {};
}

inline QString number(double v) {
    // Up to ten significant digits without trailing zeros: 3.0 gives "3", 12.5 gives "12.5".
    return QString::number(v, 'g', 10);
}

inline stelvane::Json textBlock(const QString &text) {
    return stelvane::Json{{"type", "text"}, {"text", stelvane::toStd(text)}};
}

inline ClaudeToolResult errorResult(const QString &words) {
    return ClaudeToolResult{true, stelvane::Json::array({textBlock(words)})};
}

} // namespace quorvel::browser_inner

namespace quorvel {

class ClaudeBrowser::Fail : public std::runtime_error {
public:
    explicit Fail(const QString &words) : std::runtime_error(words.toStdString()) {}
};

struct ClaudeBrowser::Tab {
    QString id;
    QString target;
    QString session;
    QString title;
    QString address = QStringLiteral("about:blank");
    bool loading = false;
    std::optional<qint64> context;
    std::map<QString, std::vector<std::shared_ptr<stelvane::Pending<bool>>>> waiters;
    QSet<QString> seen;

    void saw(const QString &event) {
        seen.insert(event);
        auto it = waiters.find(event);
        if (it == waiters.end())
            return;
        // The list leaves the map before anyone is woken, so code that runs on complete can change
        // waiters without upsetting this loop.
        auto list = std::move(it->second);
        waiters.erase(it);
        for (auto &w : list)
            w->complete(true);
    }
    QCoro::Task<bool> until(QString event, qint64 ms) {
        if (seen.contains(event))
            co_return true;
        auto w = std::make_shared<stelvane::Pending<bool>>();
        waiters[event].push_back(w);
        // The timer holds w itself, not the tab.
        stelvane::Clock::instance().singleShot(ms, nullptr, [w] { w->complete(false); });
        auto waiting = stelvane::outcome(w);
        co_return co_await std::move(waiting);
    }
};

} // namespace quorvel
