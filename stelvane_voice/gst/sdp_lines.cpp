/*
 * Reads single facts out of a session description and adds a missing a=msid line, working on the
 * text alone. Lookups by section go through section(), which counts m= lines from 0; the text is
 * split again on each call, so nothing is cached that a changed description could make stale.
 * Lines must end with CR LF to be told apart. Nothing here refuses a malformed text: a value that
 * is not found comes back empty, or as nullopt from mlineOf.
 */
#include "stelvane_voice/gst/sdp_lines.h"

#include <QRegularExpression>

#include <algorithm>

namespace stelvane::voice::gst::sdp {

namespace {

QStringList linesOf(const QString &sdp) { return sdp.split(QStringLiteral("\r\n")); }

// The lines of one media section (its m= line first), or none.
QStringList section(const QString &sdp, int mline)
{
    QStringList out;
    // An mline of -1 yields the lines before the first m= line, which ufragOf relies on; one past
    // the last section yields an empty list.
    int index = -1;
    for (const QString &line : linesOf(sdp)) {
        if (line.startsWith(u"m="))
            ++index;
        if (index == mline)
            out << line;
        else if (index > mline)
            break;
    }
    return out;
}

} // namespace

int mediaCount(const QString &sdp)
{
    int n = 0;
    for (const QString &line : linesOf(sdp))
        n += line.startsWith(u"m=") ? 1 : 0;
    return n;
}

QString midOf(const QString &sdp, int mline)
{
    for (const QString &line : section(sdp, mline))
        if (line.startsWith(u"a=mid:"))
            return line.mid(6).trimmed();
    return {};
}

std::optional<int> mlineOf(const QString &sdp, const QString &mid)
{
    const int n = mediaCount(sdp);
    for (int i = 0; i < n; ++i)
        if (midOf(sdp, i) == mid)
            return i;
    return std::nullopt;
}

QString ufragOf(const QString &sdp, int mline)
{
    // Section -1 is the session part, before the first m= line.
    for (const int at : {mline, -1})
        for (const QString &line : section(sdp, at))
            if (line.startsWith(u"a=ice-ufrag:"))
                return line.mid(12).trimmed();
    return {};
}

QString kindOf(const QString &sdp, int mline)
{
    const QStringList lines = section(sdp, mline);
    if (lines.isEmpty())
        return {};
    return lines.first().mid(2).section(u' ', 0, 0);
}

Msid msidOf(const QString &sdp, int mline)
{
    Msid out;
    for (const QString &line : section(sdp, mline)) {
        if (!line.startsWith(u"a=msid:"))
            continue;
        const QStringList parts = line.mid(7).split(u' ', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        // Several a=msid lines add up their streams, each id once, while the first track id found
        // is kept. "-" means no stream: "a=msid:- t1" gives track t1 and no streams.
        if (!out.streams.contains(parts[0]) && parts[0] != u"-")
            out.streams << parts[0];
        if (parts.size() > 1 && out.track.isEmpty())
            out.track = parts[1];
    }
    if (out.streams.isEmpty() && out.track.isEmpty()) {
        // The older form inside the source lines: a=ssrc:<n> msid:<stream> <track>.
        static const QRegularExpression ssrc(QStringLiteral(R"(^a=ssrc:\d+ msid:(\S+)(?: (\S+))?)"));
        for (const QString &line : section(sdp, mline)) {
            const auto m = ssrc.match(line);
            if (m.hasMatch()) {
                out.streams << m.captured(1);
                out.track = m.captured(2);
                break;
            }
        }
    }
    return out;
}

QMap<QString, QString> opusParameters(const QString &sdp)
{
    static const QRegularExpression rtpmap(QStringLiteral(R"(^a=rtpmap:(\d+) opus/48000)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString type;
    const QStringList lines = linesOf(sdp);
    for (const QString &line : lines) {
        const auto m = rtpmap.match(line);
        if (m.hasMatch()) {
            type = m.captured(1);
            break;
        }
    }
    QMap<QString, QString> out;
    if (type.isEmpty())
        return out;
    // The closing space keeps type 11 from matching the line of type 111.
    const QString prefix = QStringLiteral("a=fmtp:") + type + u' ';
    for (const QString &line : lines) {
        if (!line.startsWith(prefix))
            continue;
        for (const QString &part : line.mid(prefix.size()).split(u';')) {
            const int eq = part.indexOf(u'=');
            // Parts without a name or a "=" are skipped, and a name given twice keeps its later
            // value.
            if (eq > 0)
                out.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
        }
        break;
    }
    return out;
}

QString withMsid(const QString &sdp, int mline, const QString &stream, const QString &track)
{
    // A section that does not exist or already has an a=msid line leaves the text as it was, so a
    // second call adds nothing.
    const QStringList own = section(sdp, mline);
    if (own.isEmpty() || std::any_of(own.begin(), own.end(), [](const QString &l) { return l.startsWith(u"a=msid:"); }))
        return sdp;
    QStringList out;
    int index = -1;
    for (const QString &line : linesOf(sdp)) {
        if (line.startsWith(u"m="))
            ++index;
        out << line;
        // The new line is anchored to a=mid, so a section without one gets none.
        if (index == mline && line.startsWith(u"a=mid:"))
            out << QStringLiteral("a=msid:%1 %2").arg(stream, track);
    }
    // The split kept the empty piece after a final CR LF, so joining restores that ending.
    return out.join(QStringLiteral("\r\n"));
}

} // namespace stelvane::voice::gst::sdp
