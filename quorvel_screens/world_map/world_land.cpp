/*
 * Reads the built-in coastline table, projects its rings and joins them into one path to fill.
 * With a box, rings outside it are dropped and those crossing its edge are cut. Nothing is cached
 * here, so a caller that paints often should keep both the rings and the path.
 */
#include "quorvel_screens/world_map/world_land.h"

#include <QFile>

namespace quorvel::world_land {

std::vector<Ring> rings() {
    std::vector<Ring> out;
    QFile file(QStringLiteral(":/world_map/world_land.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> parts = line.split(' ');
        // A level and at least three pairs make an odd count of seven or more; other lines are
        // skipped.
        if (parts.size() < 7 || parts.size() % 2 == 0)
            continue;
        Ring ring;
        ring.level = parts[0].toInt();
        qint64 lon = 0, lat = 0;
        for (qsizetype i = 1; i + 1 < parts.size(); i += 2) {
            // Each pair is a step from the point before, in hundredths of a degree: 1000 5000 then
            // 50 -20 gives (10, 50) and (10.5, 49.8). Summing whole numbers keeps rounding from
            // piling up.
            lon += parts[i].toLongLong();
            lat += parts[i + 1].toLongLong();
            ring.points << QPointF(double(lon) / 100, double(lat) / 100);
        }
        out.push_back(std::move(ring));
    }
    return out;
}

QPolygonF clippedTo(const QPolygonF &polygon, const QRectF &box) {
    // One edge of the box at a time: keep the points on its inner side and
    // put a point where an edge of the polygon crosses it.
    enum Side { left, right, top, bottom };
    auto inside = [&](QPointF p, Side s) {
        switch (s) {
        case left: return p.x() >= box.left();
        case right: return p.x() <= box.right();
        case top: return p.y() >= box.top();
        case bottom: return p.y() <= box.bottom();
        }
        return true;
    };
    auto crossing = [&](QPointF a, QPointF b, Side s) {
        const bool vertical = s == left || s == right;
        const double edge = s == left ? box.left() : s == right ? box.right() : s == top ? box.top() : box.bottom();
        // Called only when a and b lie on different sides, so the divisor is not zero. From x =
        // -10 to 30 with the edge at 0, t is 0.25.
        const double t = vertical ? (edge - a.x()) / (b.x() - a.x()) : (edge - a.y()) / (b.y() - a.y());
        return vertical ? QPointF(edge, a.y() + t * (b.y() - a.y())) : QPointF(a.x() + t * (b.x() - a.x()), edge);
    };
    QPolygonF out = polygon;
    // The loop joins last to first itself, so the closing point is dropped here and put back at
    // the end.
    if (out.size() > 1 && out.first() == out.last())
        out.removeLast();
    for (Side s : {left, right, top, bottom}) {
        if (out.isEmpty())
            break;
        const QPolygonF in = std::move(out);
        out = QPolygonF();
        out.reserve(in.size() + 4);
        QPointF prev = in.last();
        bool prevIn = inside(prev, s);
        for (const QPointF &p : in) {
            const bool pIn = inside(p, s);
            // The crossing goes in before p, which keeps the points in order round the outline.
            if (pIn != prevIn)
                out << crossing(prev, p, s);
            if (pIn)
                out << p;
            prev = p;
            prevIn = pIn;
        }
    }
    if (!out.isEmpty())
        out << out.first();
    return out;
}

QPainterPath worldPath(const std::vector<Ring> &rings, const world_map::Projection &projection,
                       std::optional<QRectF> within) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const Ring &ring : rings) {
        QPolygonF projected;
        projected.reserve(ring.points.size() + 1);
        for (const QPointF &p : ring.points)
            projected << projection(p.x(), p.y());
        // first() needs a point; rings() gives at least three to a ring.
        projected << projected.first();
        if (within) {
            const QRectF bounds = projected.boundingRect();
            if (!bounds.intersects(*within))
                continue;
            if (!within->contains(bounds))
                projected = clippedTo(projected, *within);
            // A closed triangle has four points; fewer enclose no area.
            if (projected.size() < 4)
                continue;
        }
        path.addPolygon(projected);
    }
    return path;
}

} // namespace quorvel::world_land
