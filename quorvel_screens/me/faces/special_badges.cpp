/*
 * Works out which badge a person shows and paints it. Relay answers enter through heard(), which
 * files badge lists and showcase choices under separate id and name keys and emits changed once if
 * anything differs. SpecialBadgeMarks listens, asks shownOf() again and updates its tip, label,
 * visibility and size from the result. The user's own badges skip that store and are read from Me.
 * Stored ids turn into badges by way of the fixed table, so an id the table lacks shows nothing.
 */
#include "quorvel_screens/me/faces/special_badges.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/hover_tip.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/official_relays.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace quorvel::faces {

namespace {
// The product's mark on the icons' 256-unit grid: a four-pointed star in a ring.
const stelvane::icons::LucideIcon kStelvaneMark{
    u"stelvane", u"",
    u"M128 20C138 92 164 118 236 128C164 138 138 164 128 236C118 164 92 138 20 128C92 118 118 92 128 20Z"
    u"M128 6a122 122 0 1 1-0.01 0ZM128 22a106 106 0 1 0 0.01 0Z"};

// Looks the icon up by name at run time, so a name missing from the icon set still leaves the
// badge with something to paint.
stelvane::icons::LucideIcon iconOr(const char *name, const stelvane::icons::LucideIcon &fallback) {
    return stelvane::icons::iconNamed(QString::fromLatin1(name)).value_or(fallback);
}
} // namespace

QString SpecialBadge::tip() const {
    // Translated at each call, so asking again after a language change gives the new words.
    const QString shown = stelvane::words::t(title);
    return about.isEmpty() ? shown : shown + u'\n' + stelvane::words::t(about);
}

const QList<SpecialBadge> &specialBadgeTable() {
    using namespace stelvane::icons;
    // Built once, on the first call, so the titles stay untranslated here; translating them in the
    // table would freeze the first language. The order matters too: shownOf() falls back to the
    // first badge held, so earlier rows win.
    static const QList<SpecialBadge> table = {
        {QStringLiteral("team"), QStringLiteral("Stelvane team"), QStringLiteral("Makes Stelvane"), kStelvaneMark,
         QStringLiteral("indigo")},
        {QStringLiteral("founder"), QStringLiteral("Founder"), QStringLiteral("Here from the very start"),
         lucide::crown, QStringLiteral("amber")},
        {QStringLiteral("bughunter"), QStringLiteral("Bug hunter"), QStringLiteral("Found and reported bugs"),
         iconOr("bug", lucide::sparkles), QStringLiteral("coral")},
        {QStringLiteral("alpha"), QStringLiteral("Alpha tester"), QStringLiteral("Tried it before anyone else"),
         iconOr("flask-conical", lucide::sparkles), QStringLiteral("purple")},
        {QStringLiteral("helper"), QStringLiteral("Helper"), QStringLiteral("Helps others find their way"),
         lucide::sparkles, QStringLiteral("teal")},
        {QStringLiteral("supporter"), QStringLiteral("Supporter"), QStringLiteral("Supports Stelvane"),
         iconOr("heart", lucide::sparkles), QStringLiteral("rose")},
    };
    return table;
}

std::optional<SpecialBadge> specialBadge(const QString &id) {
    for (const SpecialBadge &b : specialBadgeTable())
        if (b.id == id)
            return b;
    return std::nullopt;
}

QList<SpecialBadge> specialBadgesOf(const QStringList &ids) {
    QList<SpecialBadge> out;
    // Walking the table instead of ids is what sorts the result and drops repeats and unknown ids:
    // "helper", "x", "team", "helper" gives team, then helper.
    for (const SpecialBadge &b : specialBadgeTable())
        if (ids.contains(b.id))
            out.append(b);
    return out;
}

SpecialBadges::SpecialBadges(Me *me, std::function<QString()> relayAddress, QObject *parent)
    : QObject(parent), _me(me), _relay(std::move(relayAddress)) {
    // The hook has room for one listener. A store that finds it taken leaves it alone, and _hooked
    // stays false so that its destructor won't clear another's hook.
    if (_me && !_me->specialBadgesHeard) {
        _hooked = true;
        // The hook lives in Me and can be called after this store is gone, hence the guarded
        // pointer instead of a plain this.
        _me->specialBadgesHeard = [self = QPointer<SpecialBadges>(this)](const Me::SpecialBadgeNews &n) {
            if (self)
                self->heard(n.special, n.specialNames, n.ids, n.names, n.show, n.showNames);
        };
    }
}

SpecialBadges::~SpecialBadges() {
    // _me is null here if the model was destroyed first.
    if (_hooked && _me)
        _me->specialBadgesHeard = nullptr;
}

Me *SpecialBadges::me() const { return _me.data(); }

bool SpecialBadges::fromOfficialRelay() const {
    // Asks for the address anew each time, so a switch of relay counts from the next answer on.
    // With no address function, no answer is taken.
    return _relay && official_relays::officialRelayAt(_relay()).has_value();
}

bool SpecialBadges::put(const QString &key, const QStringList &list) {
    const auto it = _badges.constFind(key);
    // A key met for the first time counts as a change even with an empty list, and so does the
    // same list in another order.
    const bool changed = it == _badges.cend() || it->join(u',') != list.join(u',');
    _badges.insert(key, list);
    return changed;
}

bool SpecialBadges::show(const QString &key, const std::optional<QString> &value) {
    const auto it = _showing.constFind(key);
    // No entry and an empty string are different states: nullopt removes the key, while an empty
    // string is stored as a choice.
    const std::optional<QString> before = it == _showing.cend() ? std::nullopt : std::optional<QString>(*it);
    if (!value)
        _showing.remove(key);
    else
        _showing.insert(key, *value);
    return before != value;
}

void SpecialBadges::heard(const QMap<QString, QStringList> &specialById, const QMap<QString, QStringList> &specialByName,
                          const QStringList &ids, const QStringList &names, const QMap<QString, QString> &showById,
                          const QMap<QString, QString> &showByName) {
    // Badges say who works on the network: only its own relays may tell.
    if (!fromOfficialRelay())
        return;
    // Keeps a missing key apart from an empty value, which QMap::value() would merge into one.
    auto maybe = [](const QMap<QString, QString> &m, const QString &k) {
        const auto it = m.constFind(k);
        return it == m.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    bool changed = false;
    for (const QString &id : ids)
        changed |= show(QStringLiteral("i:") + id, maybe(showById, id.toLower()));
    for (const QString &n : names)
        changed |= show(QStringLiteral("u:") + n.toLower(), maybe(showByName, n.toLower()));
    for (const QString &id : ids)
        changed |= put(QStringLiteral("i:") + id, specialById.value(id.toLower(), specialById.value(id)));
    for (const QString &n : names) {
        const QString lower = n.toLower();
        changed |= put(QStringLiteral("u:") + lower,
                       specialByName.contains(lower) ? specialByName.value(lower) : specialByName.value(n));
    }
    // Sent once and after all the storing, so listeners that read back at once see the complete
    // answer.
    if (changed)
        Q_EMIT this->changed();
}

QList<SpecialBadge> SpecialBadges::of(const QString &id, bool mine, const QString &username) const {
    QStringList held;
    if (mine) {
        if (_me)
            held = _me->special();
    } else {
        // The id's list and the name's list are simply joined; specialBadgesOf() removes the
        // overlap. "helper" by id with "helper" and "team" by name gives team, then helper.
        held = _badges.value(QStringLiteral("i:") + id);
        if (!username.isEmpty())
            held += _badges.value(QStringLiteral("u:") + username.toLower());
    }
    return specialBadgesOf(held);
}

std::optional<SpecialBadge> SpecialBadges::shownOf(const QString &id, bool mine, const QString &username) const {
    const QList<SpecialBadge> list = of(id, mine, username);
    if (list.isEmpty())
        return std::nullopt;
    std::optional<QString> shown;
    if (mine) {
        if (_me)
            shown = _me->showcase();
    } else if (const auto it = _showing.constFind(QStringLiteral("i:") + id); it != _showing.cend()) {
        shown = *it;
    } else if (!username.isEmpty()) {
        if (const auto u = _showing.constFind(QStringLiteral("u:") + username.toLower()); u != _showing.cend())
            shown = *u;
    }
    // A choice counts only while that badge is held. With founder and helper held and "alpha"
    // chosen, nothing matches and founder shows, being first in table order.
    for (const SpecialBadge &b : list)
        if (shown && b.id == *shown)
            return b;
    return list.first();
}

SpecialBadgeMarks::SpecialBadgeMarks(SpecialBadges *badges, QString id, QString username, bool mine, double size,
                                     QWidget *parent)
    : QWidget(parent), _badges(badges), _id(std::move(id)), _username(std::move(username)), _mine(mine),
      _size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (_badges)
        connect(_badges, &SpecialBadges::changed, this, &SpecialBadgeMarks::follow);
    // The user's own badges and showcase live in the profile model.
    if (_mine && _badges && _badges->me())
        connect(_badges->me(), &Me::changed, this, &SpecialBadgeMarks::follow);
    // Sets the first state, since the signals connected above tell of later changes alone.
    follow();
}

QString SpecialBadgeMarks::tipText() const { return _badge ? _badge->tip() : QString(); }

void SpecialBadgeMarks::follow() {
    // Everything below derives from this one value. It is a copy, so painting doesn't go back to
    // the store.
    _badge = _badges ? _badges->shownOf(_id, _mine, _username) : std::nullopt;
    setObjectName(_badge ? QStringLiteral("special-") + _badge->id + u'-' + _id : QString());
    setAccessibleName(_badge ? stelvane::words::t(_badge->title) : QString());
    // The tip is built with its text, so it is replaced whenever the badge or language may have
    // changed, and left out when there is no badge.
    delete _tip;
    _tip = _badge ? new kit::HoverTip(this, tipText()) : nullptr;
    // Shown only under a parent: a window of its own would hide again as it
    // is placed in its row.
    if (!_badge)
        hide();
    else if (parentWidget())
        show();
    // The size hint jumps between nothing and full size with the badge, so the layout has to ask
    // again.
    updateGeometry();
    update();
}

void SpecialBadgeMarks::changeEvent(QEvent *e) {
    // Another language: the label and tip in its words.
    if (e->type() == QEvent::LanguageChange)
        follow();
    QWidget::changeEvent(e);
}

QSize SpecialBadgeMarks::sizeHint() const {
    if (!_badge)
        return QSize(0, 0);
    // This default stands when no theme is found. The gap is part of the mark's own width, and
    // both parts are rounded up: a size of 15.5 with a gap of 4 gives 20 by 16.
    double gap = 4;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<SpecialBadgeMarks *>(this)))
            gap = t->space(1);
    });
    const int side = int(std::ceil(_size));
    return QSize(int(std::ceil(gap)) + side, side);
}

void SpecialBadgeMarks::paintEvent(QPaintEvent *) {
    if (!_badge)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        QColor hue = palette().color(QPalette::WindowText);
        bool pixel = false;
        if (t) {
            // The badge's hue is set on a child theme first, so that var(--hue) resolves to this
            // badge's colour and the surrounding theme isn't touched. Without a theme the
            // palette's text colour is used.
            hue = t->child({{QStringLiteral("hue"), _badge->hue}})->colorOf(QStringLiteral("var(--hue, var(--app-ink))"));
            pixel = t->raw(QStringLiteral("app-icons")).value_or(QString()) == u"pixel";
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(_badge->icon, hue, 2, true, pixel, rtl);
        // Puts the gap on the leading side. At 20 wide and size 15.5 the icon starts at 4.5, or at
        // 0 in a right-to-left layout, where the gap falls on the right.
        p.translate(rtl ? 0 : width() - _size, (height() - _size) / 2);
        plan.painter.paint(p, QSizeF(_size, _size));
    });
}

} // namespace quorvel::faces
