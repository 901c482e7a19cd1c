/*
 * Turns SVG path text into painter paths and keeps the results by text. svgPath asks the cache
 * first; on a miss a Reader goes through the text once, command by command, carrying the current
 * point, the start of the subpath and the last control point for the shorthand curves. Arcs are
 * rewritten as cubic curves on the way. Malformed text throws SvgPathError and is not stored. The
 * cache is one shared object without a lock, so calls that touch it must not overlap between
 * threads.
 */
#include "stelvane_icons/src/svg_path.h"

#include <QHash>

#include <cmath>
#include <deque>
#include <numbers>
#include <optional>

namespace stelvane::icons {
namespace {

constexpr int kCacheLimit = 4096;
constexpr int kCacheTrim = 1024;

bool isSeparator(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u','; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
// The letter e is kept out because it belongs to exponents such as 1e3. Other letters that mean
// nothing in SVG pass here and are refused in command.
bool isCommand(QChar c) {
    return ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) && c != u'e' && c != u'E';
}

QString quoted(const QString &s) { return u'"' + s + u'"'; }

// Adds an SVG endpoint arc as cubic segments (radii corrected as SVG says).
void arcTo(QPainterPath &path, QPointF from, double rx, double ry, double angle, bool large, bool sweep, QPointF to) {
    // SVG leaves out an arc whose ends coincide; its centre would be undefined.
    if (from == to) return;
    // A negative radius counts as its absolute value. Zero must not get this far, since the radii
    // are divided by below.
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double phi = angle * std::numbers::pi / 180;
    const double cosP = std::cos(phi), sinP = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    // Half the chord, turned back by the arc's rotation, so that the ellipse's axes lie along x
    // and y.
    const double x1 = cosP * dx + sinP * dy, y1 = -sinP * dx + cosP * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to span the chord grow just enough. For a circle of radius 3 and ends 10
    // apart, lambda is 25/9, so both radii are multiplied by 5/3 and become 5.
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After such scaling num should be zero but may round to slightly below it, and the square
    // root would then give NaN.
    double co = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses of these radii pass through both ends; the flags choose the centre on one side
    // of the chord or the other.
    if (large == sweep) co = -co;
    const double cx1 = co * rx * y1 / ry, cy1 = -co * ry * x1 / rx;
    const double cx = cosP * cx1 - sinP * cy1 + (from.x() + to.x()) / 2;
    const double cy = sinP * cx1 + cosP * cy1 + (from.y() + to.y()) / 2;
    auto angleOf = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double t1 = angleOf(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double dt = angleOf((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // atan2 gives the shorter way round. A full turn is added or taken off when that runs against
    // the sweep flag.
    if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
    else if (sweep && dt < 0) dt += 2 * std::numbers::pi;
    // Each piece covers at most a quarter turn. The small subtraction keeps an exact quarter,
    // nudged up by rounding, from being split in two.
    const int segments = std::max(1, int(std::ceil(std::abs(dt) / (std::numbers::pi / 2) - 1e-9)));
    const double step = dt / segments;
    // Handle length for a cubic that follows the arc, about 0.552 for a quarter turn. It takes the
    // sign of step, so the handles also fit arcs drawn backwards.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t) {
        const double ex = rx * std::cos(t), ey = ry * std::sin(t);
        return QPointF(cosP * ex - sinP * ey + cx, sinP * ex + cosP * ey + cy);
    };
    auto deriv = [&](double t) {
        const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
        return QPointF(cosP * ex - sinP * ey, sinP * ex + cosP * ey);
    };
    double t = t1;
    for (int i = 0; i < segments; ++i) {
        const double tn = t + step;
        // The last piece ends on the given point itself, not on a computed one, so rounding cannot
        // open a gap before the next command.
        const QPointF p0 = point(t), p3 = i == segments - 1 ? to : point(tn);
        path.cubicTo(p0 + k * deriv(t), point(tn) - k * deriv(tn), p3);
        t = tn;
    }
}

// Parses one text, once: the position only moves forward and the path grows with it. It holds a
// reference, so the text must outlive the reader.
class Reader {
public:
    explicit Reader(const QString &text) : _s(text) {}

    QPainterPath run() {
        skip();
        if (_i >= _s.size()) return _path;
        if (!isCommand(_s[_i])) throw SvgPathError(QStringLiteral("no command in %1").arg(quoted(_s)));
        // Set in the first round of the loop, since the check above has made sure that a command
        // comes first.
        QChar cmd;
        while (true) {
            skip();
            if (_i >= _s.size()) break;
            if (isCommand(_s[_i])) {
                cmd = _s[_i++];
            } else if (cmd == u'Z' || cmd == u'z') {
                // Numbers straight after a close have nothing to repeat.
                throw SvgPathError(QStringLiteral("no command at %1 in %2").arg(_i).arg(quoted(_s)));
            } else if (cmd == u'M') {
                // Further pairs after a move are lines: "M0 0 10 0" moves to (0, 0) and then draws
                // to (10, 0).
                cmd = u'L';
            } else if (cmd == u'm') {
                cmd = u'l';
            }
            // Also reached with no new letter, to repeat the last command. Each repeat reads a
            // number or throws, so the loop always moves on.
            command(cmd);
        }
        return _path;
    }

private:
    void skip() {
        while (_i < _s.size() && isSeparator(_s[_i])) ++_i;
    }

    // Stops at a second point or a sign, since SVG lets numbers touch: ".5.5" is 0.5 twice, and
    // "10-5" is 10 and -5.
    double number() {
        skip();
        const qsizetype start = _i;
        qsizetype j = _i;
        if (j < _s.size() && (_s[j] == u'-' || _s[j] == u'+')) ++j;
        bool digits = false, point = false;
        while (j < _s.size()) {
            if (isDigit(_s[j])) {
                digits = true;
            } else if (_s[j] == u'.' && !point) {
                point = true;
            } else {
                break;
            }
            ++j;
        }
        // A lone sign or point is no number either.
        if (!digits) throw SvgPathError(QStringLiteral("no number at %1 in %2").arg(start).arg(quoted(_s)));
        if (j < _s.size() && (_s[j] == u'e' || _s[j] == u'E')) {
            qsizetype k = j + 1;
            if (k < _s.size() && (_s[k] == u'-' || _s[k] == u'+')) ++k;
            // The exponent is taken only when a digit follows; otherwise the e stays unread and
            // the next read reports it.
            if (k < _s.size() && isDigit(_s[k])) {
                while (k < _s.size() && isDigit(_s[k])) ++k;
                j = k;
            }
        }
        _i = j;
        return QStringView(_s).mid(start, j - start).toDouble();
    }

    bool flag() {
        skip();
        if (_i >= _s.size()) throw SvgPathError(QStringLiteral("no number at %1 in %2").arg(_i).arg(quoted(_s)));
        // Takes a single character, because flags may be written without a gap: "0110" is flag 0,
        // flag 1 and then the number 10.
        return _s[_i++] == u'1';
    }

    QPointF point(bool relative) {
        const double x = number();
        const double y = number();
        return relative ? _start + QPointF(x, y) : QPointF(x, y);
    }

    void command(QChar cmd) {
        const bool rel = cmd.isLower();
        // The relative pairs of a command all count from where it began, not from one another.
        _start = _current;
        const char up = char(cmd.toUpper().unicode());
        switch (up) {
        case 'M': {
            const QPointF p = point(rel);
            _path.moveTo(p);
            _current = _subpath = p;
            _cubic.reset();
            _quad.reset();
            return;
        }
        case 'L': lineTo(point(rel)); return;
        case 'H': {
            const double x = number();
            lineTo(QPointF(rel ? _start.x() + x : x, _current.y()));
            return;
        }
        case 'V': {
            const double y = number();
            lineTo(QPointF(_current.x(), rel ? _start.y() + y : y));
            return;
        }
        case 'C': {
            // Declarators run from left to right, matching the order in the text. As arguments of
            // one call the three reads could happen in any order.
            const QPointF c1 = point(rel), c2 = point(rel), p = point(rel);
            cubic(c1, c2, p);
            return;
        }
        case 'S': {
            // Mirrors the last control point through the current point: at (10, 0) with control
            // (8, 3) it gives (12, -3). Without a cubic just before, the current point itself
            // serves.
            const QPointF c1 = _cubic ? 2 * _current - *_cubic : _current;
            const QPointF c2 = point(rel), p = point(rel);
            cubic(c1, c2, p);
            return;
        }
        case 'Q': {
            const QPointF c = point(rel), p = point(rel);
            quad(c, p);
            return;
        }
        case 'T': {
            // The mirrored point is stored again by quad, so a run of T commands carries the curve
            // on.
            const QPointF c = _quad ? 2 * _current - *_quad : _current;
            quad(c, point(rel));
            return;
        }
        case 'A': {
            const double rx = number(), ry = number(), rot = number();
            const bool large = flag();
            const bool sweep = flag();
            const QPointF p = point(rel);
            if (rx == 0 || ry == 0) _path.lineTo(p);
            else arcTo(_path, _current, rx, ry, rot, large, sweep, p);
            _current = p;
            _cubic.reset();
            _quad.reset();
            return;
        }
        case 'Z':
            _path.closeSubpath();
            // A relative command after a close counts from the subpath's start, not from the last
            // point drawn.
            _current = _subpath;
            _cubic.reset();
            _quad.reset();
            return;
        default:
            throw SvgPathError(QStringLiteral("unknown command %1 in %2").arg(cmd).arg(quoted(_s)));
        }
    }

    void lineTo(QPointF p) {
        _path.lineTo(p);
        _current = p;
        _cubic.reset();
        _quad.reset();
    }
    // At most one of _cubic and _quad is set, so S after a quadratic, or T after a cubic, finds
    // nothing to mirror.
    void cubic(QPointF c1, QPointF c2, QPointF p) {
        _path.cubicTo(c1, c2, p);
        _current = p;
        _cubic = c2;
        _quad.reset();
    }
    void quad(QPointF c, QPointF p) {
        _path.quadTo(c, p);
        _current = p;
        _quad = c;
        _cubic.reset();
    }

    const QString &_s;
    qsizetype _i = 0;
    QPainterPath _path;
    QPointF _current, _subpath, _start;
    std::optional<QPointF> _cubic, _quad;
};

// Both members hold the same texts, order with the oldest first, and must change together. A hit
// does not move a text back, so eviction goes by age, not by use.
struct PathCache {
    QHash<QString, QPainterPath> paths;
    std::deque<QString> order;
};

PathCache &cache() {
    static PathCache c;
    return c;
}

} // namespace

// Goes past the cache: parses anew each time and stores nothing.
QPainterPath parseSvgPath(const QString &text) { return Reader(text).run(); }

QPainterPath svgPath(const QString &text) {
    PathCache &c = cache();
    if (const auto it = c.paths.constFind(text); it != c.paths.cend()) return *it;
    // Parsed before anything is evicted or stored, so a throw leaves the cache as it was.
    QPainterPath path = parseSvgPath(text);
    // At 4096 entries the oldest 1024 go, leaving 3072 before the new one is added, so trimming
    // comes once in many misses.
    if (c.paths.size() >= kCacheLimit) {
        for (int i = 0; i < kCacheTrim && !c.order.empty(); ++i) {
            c.paths.remove(c.order.front());
            c.order.pop_front();
        }
    }
    c.paths.insert(text, path);
    c.order.push_back(text);
    // The caller gets its own value and may set a fill rule on it without touching the cached
    // path.
    return path;
}

int svgPathCacheSize() { return int(cache().paths.size()); }
void clearSvgPathCache() {
    cache().paths.clear();
    cache().order.clear();
}
bool svgPathCached(const QString &text) { return cache().paths.contains(text); }

} // namespace stelvane::icons
