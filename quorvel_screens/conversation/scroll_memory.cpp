/*
 * Remembers per chat how far from the newest end its list was left, and brings the list back there
 * over as many frames as its content needs to grow. JumpLogic::begin turns the stored spot into
 * _target, the first laidOut may discard it, and afterFrame jumps towards it until it is reached
 * or the content stops growing. While _target is set, scrolled leaves the stored spot alone, so a
 * half-finished return does not overwrite it. JumpLogic holds the ScrollMemory by reference, so
 * the memory has to outlive it.
 */
#include "quorvel_screens/conversation/scroll_memory.h"

#include "stelvane_view/row_heights.h"

#include <algorithm>
#include <cmath>

namespace quorvel::conversation {

ScrollMemory::ScrollMemory() : heights(std::make_shared<stelvane::view::RowHeightCache>()) {}
ScrollMemory::~ScrollMemory() = default;

std::optional<Spot> ScrollMemory::of(const QString &key) const {
    const auto it = _spots.constFind(key);
    if (it == _spots.constEnd())
        return std::nullopt;
    return *it;
}

void ScrollMemory::keep(const QString &key, std::optional<QString> fit, QVariant seen, double offset) {
    const auto it = _spots.find(key);
    if (offset <= kEnd) {
        // At the end only a held count is worth keeping.
        if (it != _spots.end()) {
            if (it->held)
                *it = Spot{std::nullopt, it->held, 0, QVariant()};
            else
                _spots.erase(it);
        }
        return;
    }
    // The insert below replaces the whole spot, so the count set by hold is carried over by hand.
    const std::optional<qint64> held = it != _spots.end() ? it->held : std::nullopt;
    _spots.insert(key, Spot{std::move(fit), held, offset, std::move(seen)});
}

void ScrollMemory::hold(const QString &key, qint64 held) {
    auto it = _spots.find(key);
    if (it == _spots.end())
        it = _spots.insert(key, Spot{});
    it->held = held;
}

void ScrollMemory::forget(const QString &key) {
    _spots.remove(key);
    if (heights)
        heights->forgetChat(key);
    if (forgot)
        forgot(key);
}

void ScrollMemory::forgetAll(const QString &prefix) {
    // A copy of the keys, because forget removes entries from _spots while the loop runs.
    const QStringList keys = _spots.keys();
    for (const QString &k : keys)
        if (k.startsWith(prefix))
            forget(k);
}

QString fitOf(double maxWidth, const QString &preset, double sizeFor100) {
    // A width that is not finite has no whole number and counts as 0. A width of 359.6 with no
    // preset and a size of 100 gives "360|quorvel|100".
    const qint64 width = std::isfinite(maxWidth) ? qint64(std::llround(maxWidth)) : 0;
    return QString::number(width) + QLatin1Char('|') + (preset.isEmpty() ? QStringLiteral("quorvel") : preset) +
           QLatin1Char('|') + QString::number(qint64(std::llround(sizeFor100)));
}

JumpLogic::JumpLogic(ScrollMemory &memory, Position position) : _memory(memory), _pos(std::move(position)) {}

namespace {
// A spot that places the list: one away from the newest end (a spot at the
// end keeps only a held count).
std::optional<Spot> placing(const ScrollMemory &memory, const QString &key) {
    auto s = memory.of(key);
    if (s && s->offset <= ScrollMemory::kEnd)
        return std::nullopt;
    return s;
}
} // namespace

void JumpLogic::begin(const QString &key) {
    _key = key;
    const auto s = placing(_memory, key);
    _target = s ? s->offset : 0.0;
    _offset = *_target;
    const bool exists = s.has_value();
    _away = exists;
    const bool was = _shown;
    _shown = exists;
    _seenKnown = exists;
    _fitCheckDue = exists;
    _seen = s ? s->seen : QVariant();
    _largestExtent = -std::numeric_limits<double>::infinity();
    _growthAt.reset();
    _checksWithoutGrowth = 0;
    _largestViewport = 0;
    if (!exists)
        markSeen();
    if (was != _shown && shownChanged)
        shownChanged(_shown);
}

void JumpLogic::switchTo(const QString &key) {
    if (key == _key)
        return;
    if (!_key.isEmpty())
        keepSpot(_target.value_or(_offset));
    const auto s = placing(_memory, key);
    if (_pos.jumpTo) {
        // _fit is still the fit of the last layout; an offset measured under another one would
        // land on other messages, so the list starts at the end.
        const bool otherFit = s && s->fit && *s->fit != _fit;
        _pos.jumpTo(!s || otherFit ? 0.0 : s->offset);
    }
    _forceJump = true;
    begin(key);
}

void JumpLogic::setIncoming(QStringList incoming) {
    setIncoming([keys = std::move(incoming)](const std::function<bool(const QString &)> &visit) {
        for (const QString &key : keys)
            if (!visit(key))
                return;
    });
}

void JumpLogic::setIncoming(IncomingWalk incoming) {
    _incoming = std::move(incoming);
    // A reader standing at the end sees new keys as they come, so they never count as unread.
    if (_offset <= ScrollMemory::kEnd && !_away)
        markSeen();
}

void JumpLogic::laidOut(const QString &fit) {
    _fit = fit;
    if (!_fitCheckDue)
        return;
    _fitCheckDue = false;
    const auto s = _memory.of(_key);
    if (s && s->fit && *s->fit != fit) {
        _memory.forget(_key);
        _target = 0.0;
        _offset = 0;
        _away = false;
        if (_shown) {
            _shown = false;
            if (shownChanged)
                shownChanged(false);
        }
    }
}

void JumpLogic::afterFrame(qint64 nowMs) {
    if (_target && _pos.pixels) {
        const std::optional<double> extent = _pos.maxExtent ? _pos.maxExtent() : std::nullopt;
        const double target = *_target;
        // With a target of 5000 and 2000 px of content the list goes to 2000 and keeps its target;
        // at 4999 or more the target counts as reached.
        const double goal = extent ? std::min(target, *extent) : target;
        bool skip = false;
        if (goal >= target - 1) {
            _target.reset();
        } else if (extent) {
            if (!_growthAt)
                _growthAt = nowMs;
            if (*extent > _largestExtent + 1) {
                _largestExtent = *extent;
                _growthAt = nowMs;
                _checksWithoutGrowth = 0;
            } else {
                ++_checksWithoutGrowth;
                // Both limits must pass, so neither a burst of quick frames nor one slow frame
                // ends the return while rows are still loading.
                if (_checksWithoutGrowth >= 3 && nowMs - *_growthAt >= 1500)
                    _target.reset(); // the content stopped growing
            }
        }
        if (!_forceJump && std::abs(_pos.pixels() - goal) <= 1)
            skip = true;
        if (!skip && _pos.jumpTo) {
            _forceJump = false;
            _jumping = true;
            // jumpTo may report a scroll start; userMoved ignores it while the flag is set. The
            // destructor clears the flag even if jumpTo throws.
            struct Clear {
                bool &flag;
                ~Clear() { flag = false; }
            } clear{_jumping};
            _pos.jumpTo(goal);
        }
    }
    scrolled();
}

void JumpLogic::scrolled() {
    if (!_pos.pixels)
        return;
    _offset = _pos.pixels();
    const bool atEnd = _offset <= ScrollMemory::kEnd;
    if (atEnd && !_target) {
        _away = false;
        markSeen();
    }
    if (!_target)
        keepSpot(_offset);
    if (_pos.viewport)
        if (const auto v = _pos.viewport())
            _largestViewport = std::max(_largestViewport, *v);
    bool show;
    if (atEnd)
        show = false;
    else if (_shown || _away)
        show = true;
    else if (unread() >= 1)
        show = true;
    else
        show = _offset > std::max(400.0, _largestViewport > 0 ? _largestViewport : 600.0);
    if (show != _shown) {
        _shown = show;
        if (shownChanged)
            shownChanged(show);
    }
}

void JumpLogic::userMoved() {
    if (!_jumping)
        _target.reset();
}

std::optional<double> JumpLogic::jumpPressed() {
    _target.reset();
    std::optional<double> first;
    const double viewport = _pos.viewport && _pos.viewport() ? *_pos.viewport() : 600.0;
    // With a viewport of 800, a list at 2500 is first put at 800, while one at 2400 gets no first
    // jump.
    if (_pos.pixels && _pos.pixels() > 3 * viewport)
        first = viewport;
    _away = false;
    markSeen();
    return first;
}

void JumpLogic::close() {
    if (!_key.isEmpty())
        keepSpot(_target.value_or(_offset));
}

int JumpLogic::unread() const {
    if (!_seenKnown || !_incoming)
        return 0;
    // The keys newer than the seen one, at most 100; none when the seen one
    // is gone. It may lie further back than the first 100.
    const QString seen = _seen.isValid() ? _seen.toString() : QString();
    int before = 0;
    bool found = false;
    _incoming([&](const QString &key) {
        if (_seen.isValid() && key == seen) {
            found = true;
            return false;
        }
        ++before;
        return _seen.isValid() || before < 100;
    });
    if (!_seen.isValid())
        return std::min(before, 100);
    return found ? std::min(before, 100) : 0;
}

std::optional<QString> JumpLogic::newestIncoming() const {
    std::optional<QString> first;
    if (_incoming)
        _incoming([&](const QString &key) {
            first = key;
            return false;
        });
    return first;
}

void JumpLogic::markSeen() {
    if (const std::optional<QString> first = newestIncoming()) {
        _seen = *first;
        _seenKnown = true;
    } else if (_seenKnown) {
        // Known but invalid means that no key was seen, so each later arrival counts as unread.
        _seen = QVariant();
    }
}

void JumpLogic::keepSpot(double offset) {
    if (_key.isEmpty())
        return;
    _memory.keep(_key, _fit.isEmpty() ? std::nullopt : std::optional<QString>(_fit), _seen, offset);
}

} // namespace quorvel::conversation
