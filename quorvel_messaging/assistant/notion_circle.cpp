/*
 * Ties a circle's "notion" plug-in setting to its integration token. Storing has a fixed order: a
 * throwaway reader tests the token with Notion, the injected setter publishes it, and the shared
 * readers are then dropped. Removal uses the same setter and drops the readers only if it reports
 * success.
 */
#include "quorvel_messaging/assistant/notion_circle.h"

#include <QRegularExpression>

#include <stdexcept>

namespace quorvel {

using stelvane::Json;

NotionCircle::NotionCircle(Notion::Send send, QString base, SetPlugin setPlugin, NotionReaders *readers)
    : _send(std::move(send)), _base(std::move(base)), _setPlugin(std::move(setPlugin)), _readers(readers) {}

bool NotionCircle::looksLikeToken(const QString &text) {
    // Tests the shape only, after trimming: "ntn_" with 20 more letters, digits or underscores
    // passes, with 19 it fails.
    static const QRegularExpression form(QStringLiteral("^(?:ntn_|secret_)[A-Za-z0-9_]{20,}\\z"));
    return form.match(text.trimmed()).hasMatch();
}

std::optional<QString> NotionCircle::tokenOf(const Circle &circle) {
    const auto all = circle.manifest.plugins();
    const auto it = all.find(QStringLiteral("notion"));
    if (it == all.end())
        return std::nullopt;
    return NotionReaders::tokenOf(it->second);
}

bool NotionCircle::on(const Circle &circle) { return circle.manifest.pluginOn(QStringLiteral("notion")).value_or(false); }

QCoro::Task<QString> NotionCircle::keep(Circle circle, QString token) {
    token = token.trimmed();
    // The token is tested before anything is stored: a refused one never is.
    QString name;
    {
        // A reader of its own keeps the untested token out of the shared readers. If check()
        // throws, the error leaves keep() here, before the setter runs.
        Notion trial(token, _send, _base);
        auto checking = trial.check();
        name = co_await std::move(checking);
    }
    // Stays false without a setter, so that case ends in the same error as a refused change.
    bool published = false;
    if (_setPlugin) {
        auto setting = _setPlugin(circle, QStringLiteral("notion"), true, Json{{"tok", token.toStdString()}});
        published = co_await std::move(setting);
    }
    if (!published)
        throw std::runtime_error((QStringLiteral("Your role in ") + circle.manifest.name +
                                  QStringLiteral(" can't change its plugins."))
                                     .toStdString());
    forget();
    co_return name;
}

QCoro::Task<bool> NotionCircle::remove(Circle circle) {
    if (!_setPlugin)
        co_return false;
    auto setting = _setPlugin(circle, QStringLiteral("notion"), false, Json{{"tok", ""}});
    const bool published = co_await std::move(setting);
    if (published)
        forget();
    co_return published;
}

// Clears the readers of every circle, not just one; a reader still held elsewhere lives on through
// its shared pointer.
void NotionCircle::forget() {
    if (_readers)
        _readers->forget();
}

} // namespace quorvel
