/*
 * Holds the settings in memory as texts by key and writes each change through to the phone link.
 * load() merges the stored settings in, while reload() replaces everything with them. set() and
 * keep() both go through store(), but only set() announces the change. The text size and the look
 * are worked out from these same settings.
 */
#include "quorvel_messaging/app_state.h"

#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/dev_log.h"

#include <cmath>

namespace quorvel {
namespace {

const QString kPlugin = QStringLiteral("plugin");

bool isVariant(Look l) { return l.isPack(); }

} // namespace

AppState::AppState(QObject *parent) : ChoiceStore(parent), _phone(new Sms(nullptr, this)) {}

// The link is only pointed to and stays the caller's, so it must outlive this object.
AppState::AppState(Sms &phone, QObject *parent) : ChoiceStore(parent), _phone(&phone) {}

QCoro::Task<void> AppState::load() {
    QHash<QString, QString> read;
    bool ok = true;
    try {
        read = co_await _phone->prefs();
    } catch (const std::exception &e) {
        ok = false;
        stelvane::devLog(u"settings", QStringLiteral("could not read the settings: %1").arg(QString::fromUtf8(e.what())));
    }
    if (ok) {
        // Stored values win over those already held, and keys missing from the store stay. QHash
        // has no fixed order, so newly read keys join _order in an arbitrary one.
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            if (!_values.contains(it.key()))
                _order.append(it.key());
            _values.insert(it.key(), it.value());
        }
    }
    // Runs after a failed read too, then working on what memory holds.
    Look::settle(*this, _themeCheck);
}

QCoro::Task<void> AppState::reload() {
    QHash<QString, QString> read;
    try {
        read = co_await _phone->prefs();
    } catch (const std::exception &e) {
        stelvane::devLog(u"settings", QStringLiteral("could not read the settings again: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    // Cleared only after the read succeeded; a failed one has returned above with the settings
    // untouched.
    _order.clear();
    _values.clear();
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        _order.append(it.key());
        _values.insert(it.key(), it.value());
    }
    ++_pluginGeneration;
    Q_EMIT changed();
}

QString AppState::choice(const QString &key, const QString &fallback) const {
    auto it = _values.constFind(key);
    return it == _values.cend() ? fallback : *it;
}

// Only the exact text "on" is true. Any other stored value is false, even when the fallback is
// true.
bool AppState::flag(const QString &key, bool fallback) const {
    auto it = _values.constFind(key);
    return it == _values.cend() ? fallback : *it == u"on";
}

// Returns whether anything changed. An equal value is not written again, and set() then sends no
// signal.
bool AppState::store(const QString &key, const QString &value) {
    auto it = _values.find(key);
    if (it != _values.end()) {
        if (*it == value)
            return false;
        *it = value;
    } else {
        _values.insert(key, value);
        _order.append(key);
    }
    // The write-through is not waited for; the phone link tracks it.
    auto write = _phone->setPref(key, value);
    Q_UNUSED(write);
    return true;
}

void AppState::set(const QString &key, const QString &value) {
    if (!store(key, value))
        return;
    // Raised before the signal, so listeners already see the new generation.
    if (key.startsWith(kPlugin))
        ++_pluginGeneration;
    Q_EMIT changed();
}

// For values that nobody needs to be told about at once: neither the signal nor the plugin
// generation moves.
void AppState::keep(const QString &key, const QString &value) { store(key, value); }

AppState::Entries AppState::withPrefix(const QString &prefix) const {
    Entries out;
    for (const QString &k : _order)
        if (k.startsWith(prefix))
            out.append({k, _values.value(k)});
    return out;
}

AppState::Entries AppState::entries() const { return withPrefix(QString()); }

bool AppState::enterSends() const {
    // Enter sends by default unless the phone's own channel answers.
    return flag(QStringLiteral("enter_sends"), _phone->remote());
}

// Rounds to steps of 5 and keeps within 80 to 150: 92 gives 90, 112.5 gives 115 and 200 gives 150.
// NaN and infinity give 100, as they have no valid conversion to int.
int AppState::textStep(double percent) {
    if (!std::isfinite(percent))
        return 100;
    const double steps = std::round(percent / 5.0); // halves away from zero
    return int(std::clamp(steps * 5.0, 80.0, 150.0));
}

// A readable number in text_scale wins; the named size counts only without one.
int AppState::textPercent() const {
    bool ok = false;
    const double scale = choice(QStringLiteral("text_scale"), QString()).toDouble(&ok);
    // Qt reads "nan" and "inf" as numbers; neither is a size.
    if (ok && std::isfinite(scale))
        return textStep(scale);
    const QString size = textSize();
    if (size == u"small")
        return textStep(90);
    if (size == u"large")
        return textStep(115);
    if (size == u"larger")
        return textStep(130);
    return textStep(100);
}

void AppState::setTextPercent(double percent) {
    set(QStringLiteral("text_scale"), QString::number(textStep(percent)));
}

void AppState::setLook(Look look) {
    const Look current = Look::of(*this);
    if (look == current)
        return;
    // The bubble is remembered only on leaving the Quorvel look, and before it is overwritten
    // below.
    if (current == Look(Look::Quorvel) && bubble() != u"theme")
        set(QStringLiteral("bubble_before_look"), bubble());
    // Remembers for each base which of its packs was in use, or an empty text for the base itself.
    // The new look is kept second, so it wins when both share a base.
    keep(QStringLiteral("look_pack_") + current.base().name(), isVariant(current) ? current.name() : QString());
    keep(QStringLiteral("look_pack_") + look.base().name(), isVariant(look) ? look.name() : QString());
    set(QStringLiteral("theme_bubble"), look.bubbleName());
    set(QStringLiteral("look"), look.name());
    // Quorvel gets its remembered bubble back, or white if there is none; every other look uses
    // the "theme" bubble.
    if (look == Look(Look::Quorvel)) {
        if (bubble() == u"theme")
            setBubble(choice(QStringLiteral("bubble_before_look"), QStringLiteral("white")));
    } else if (bubble() != u"theme") {
        setBubble(QStringLiteral("theme"));
    }
}

} // namespace quorvel
