/*
 * Keeps, for each navigation layer, the sheet, page and floor now showing, and boils them down to
 * one current sheet and one current screen. A change of either is captured as an event.
 * QuietAnalytics stamps both onto the events it queues, through withContext(). The static
 * functions are the guarded way in: they accept a null counter and log exceptions instead of
 * passing them on.
 */
#include "quorvel_messaging/analytics/analytics.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"

namespace quorvel {

void Analytics::report(Analytics *to, const QString &event) { report(to, event, stelvane::Json::object()); }

void Analytics::report(Analytics *to, const QString &event, const stelvane::Json &properties) {
    if (!to)
        return;
    try {
        // The hook runs inside the same try, so an event whose hook throws is logged and not
        // captured.
        if (to->_heard)
            to->_heard(event);
        to->capture(event, properties);
    } catch (const std::exception &e) {
        stelvane::devLog(u"analytics", QStringLiteral("counting ") + event + QStringLiteral(" failed: ") +
                                           QString::fromUtf8(e.what()));
    }
}

void Analytics::flushNow(Analytics *to) {
    if (!to)
        return;
    try {
        to->flush();
    } catch (const std::exception &e) {
        stelvane::devLog(u"analytics", QStringLiteral("flushing failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace quorvel

namespace quorvel {

using stelvane::Json;

void Analytics::sheetShows(UsageLayer layer, const std::optional<QString> &name) {
    if (name && !name->isEmpty())
        _sheets.insert(layer, *name);
    else
        _sheets.remove(layer);
    std::optional<QString> now;
    // The first layer with a sheet wins. With "A" on app and "B" on list, closing "A" makes "B"
    // current again, and "B" is counted as opened once more.
    for (UsageLayer l : {UsageLayer::app, UsageLayer::pane, UsageLayer::list})
        if (_sheets.contains(l)) {
            now = _sheets.value(l);
            break;
        }
    if (now == _sheet)
        return;
    _sheet = now;
    if (now)
        capture(QStringLiteral("sheet_opened"), Json{{"sheet", stelvane::toStd(*now)}});
}

void Analytics::layerShows(UsageLayer layer, const std::optional<QString> &name) {
    if (name && !name->isEmpty())
        _pages.insert(layer, *name);
    else
        _pages.remove(layer);
    _front();
}

void Analytics::floorShows(UsageLayer layer, const QString &name) {
    _floors.insert(layer, name);
    _front();
}

void Analytics::floorLeft(UsageLayer layer, const QString &name) {
    // The next screen may announce itself before the old one leaves; the name then no longer
    // matches and the newer floor stays.
    if (_floors.value(layer) == name)
        _floors.remove(layer);
    _front();
}

void Analytics::_front() {
    std::optional<QString> now;
    // Layer comes before kind: a page hides the floor of its own layer, but a floor on pane still
    // beats a page on list.
    for (UsageLayer l : {UsageLayer::app, UsageLayer::pane, UsageLayer::list}) {
        if (_pages.contains(l)) {
            now = _pages.value(l);
            break;
        }
        if (_floors.contains(l)) {
            now = _floors.value(l);
            break;
        }
    }
    if (now == _screen)
        return;
    // Set before capturing, so the screen event already carries the new screen as its context.
    _screen = now;
    if (now)
        capture(QStringLiteral("$screen"), Json{{"$screen_name", stelvane::toStd(*now)}});
}

void Analytics::withContext(const Json &properties, Json &out) const {
    out = Json::object();
    if (_screen)
        out["screen"] = stelvane::toStd(*_screen);
    if (_sheet)
        out["sheet"] = stelvane::toStd(*_sheet);
    // The event's own properties go in last and replace a context value under the same key;
    // anything but an object adds nothing.
    if (properties.is_object())
        for (auto it = properties.begin(); it != properties.end(); ++it)
            out[it.key()] = it.value();
}

void QuietAnalytics::capture(const QString &event, const Json &properties) {
    Json props;
    withContext(properties, props);
    const Json record{{"event", stelvane::toStd(event)}, {"properties", props}};
    _queue.push_back(stelvane::dumpJson(record));
    // The 1001st record cuts the queue to the newest 500, so trimming happens once in a while
    // rather than at each further event.
    if (_queue.size() > kMostQueued)
        _queue = _queue.mid(_queue.size() - kTrimmedTo);
}

} // namespace quorvel
