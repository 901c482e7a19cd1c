/*
 * Reads the built-in coastline table into rings and draws them as one path through a projection.
 * If the table can't be opened the list is empty, and so is the path.
 */
#include "quorvel_messaging/world_map/world_land.h"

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
        // A level plus at least three number pairs: an odd count, seven or more.
        if (parts.size() < 7 || parts.size() % 2 == 0)
            continue;
        Ring ring;
        ring.level = parts[0].toInt();
        // Each pair is a step from the last point in hundredths of a degree, summed as integers so
        // no rounding builds up: "1 1000 2000 50 0 0 50" gives (10, 20), (10.5, 20), (10.5, 20.5).
        qint64 lon = 0, lat = 0;
        for (qsizetype i = 1; i + 1 < parts.size(); i += 2) {
            lon += parts[i].toLongLong();
            lat += parts[i + 1].toLongLong();
            ring.points << QPointF(double(lon) / 100, double(lat) / 100);
        }
        out.push_back(std::move(ring));
    }
    return out;
}

QPainterPath worldPath(const std::vector<Ring> &rings, const world_map::Projection &projection) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const Ring &ring : rings) {
        QPolygonF projected;
        projected.reserve(ring.points.size() + 1);
        for (const QPointF &p : ring.points)
            projected << projection(p.x(), p.y());
        // Closes the ring. first() needs a point, and rings() yields at least three.
        projected << projected.first();
        path.addPolygon(projected);
    }
    return path;
}

} // namespace quorvel::world_land
