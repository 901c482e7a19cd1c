/*
 * Rewrites the Opus settings of a session description and, independently, picks video send limits
 * from a peer count. The rewrite takes two passes over the lines: the first collects the payload
 * types mapped to Opus, the second merges the wanted settings into their fmtp lines or adds such a
 * line after the rtpmap. Other lines keep their text and order.
 */
#include "stelvane_voice/media/highest_opus.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <utility>
#include <vector>

namespace stelvane::voice {

QString highestOpus(const QString &sdp, int kbps, bool fec, bool stereo)
{
    const QStringList lines = sdp.split(QStringLiteral("\r\n"));
    static const QRegularExpression rtpmap(QStringLiteral(R"(^a=rtpmap:(\d+) opus/48000)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fmtp(QStringLiteral(R"(^a=fmtp:(\d+) (.*)\z)"));
    // Collected before the rewrite starts, so an fmtp line is recognised even when it stands ahead
    // of its rtpmap line.
    QSet<QString> opus;
    for (const QString &line : lines) {
        const auto m = rtpmap.match(line);
        if (m.hasMatch())
            opus.insert(m.captured(1));
    }
    if (opus.isEmpty())
        return sdp;
    const QString st = stereo ? QStringLiteral("1") : QStringLiteral("0");
    // The rate is widened before multiplying and given in bits per second: 510 kbps becomes
    // 510000.
    const std::vector<std::pair<QString, QString>> wanted{
        {QStringLiteral("minptime"), QStringLiteral("10")},
        {QStringLiteral("useinbandfec"), fec ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("stereo"), st},
        {QStringLiteral("sprop-stereo"), st},
        {QStringLiteral("maxaveragebitrate"), QString::number(qint64(kbps) * 1000)},
        {QStringLiteral("maxplaybackrate"), QStringLiteral("48000")},
        {QStringLiteral("cbr"), QStringLiteral("1")},
        {QStringLiteral("usedtx"), QStringLiteral("0")},
    };
    const auto joined = [](const std::vector<std::pair<QString, QString>> &params) {
        QStringList parts;
        for (const auto &[name, value] : params)
            parts << name + u'=' + value;
        return parts.join(u';');
    };
    QStringList out;
    for (const QString &line : lines) {
        const auto f = fmtp.match(line);
        if (f.hasMatch() && opus.contains(f.captured(1))) {
            std::vector<std::pair<QString, QString>> params;
            for (const QString &part : f.captured(2).split(u';')) {
                // Searching from index 1 demands at least one character of name; a part without
                // such an equals sign is dropped.
                const int eq = part.indexOf(u'=', 1);
                if (eq < 1)
                    continue;
                const QString name = part.left(eq).trimmed();
                const QString value = part.mid(eq + 1).trimmed();
                auto it = std::find_if(params.begin(), params.end(), [&](const auto &p) { return p.first == name; });
                if (it != params.end())
                    it->second = value;
                else
                    params.emplace_back(name, value);
            }
            // Wanted values overwrite in place and missing names go to the end; other parameters
            // survive. So minptime=20;foo=1 begins minptime=10;foo=1;useinbandfec= after the
            // merge.
            for (const auto &[name, value] : wanted) {
                auto it = std::find_if(params.begin(), params.end(), [&](const auto &p) { return p.first == name; });
                if (it != params.end())
                    it->second = value;
                else
                    params.emplace_back(name, value);
            }
            out << QStringLiteral("a=fmtp:") + f.captured(1) + u' ' + joined(params);
            continue;
        }
        out << line;
        const auto r = rtpmap.match(line);
        if (r.hasMatch()) {
            const QString prefix = QStringLiteral("a=fmtp:") + r.captured(1) + u' ';
            // The prefix ends in a space, so type 11 does not match a line for type 111.
            const bool has = std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
            if (!has)
                out << prefix + joined(wanted);
        }
    }
    return out.join(QStringLiteral("\r\n"));
}

// A count of zero or less gets the single-peer limits; 3 and 4 peers share 2,000,000 bits per
// second at scale 2.0.
VideoLimits videoFor(int peers)
{
    const QString balanced = QStringLiteral("balanced");
    if (peers <= 1)
        return {12'000'000, balanced, 1.0};
    if (peers == 2)
        return {4'000'000, balanced, 1.5};
    if (peers <= 4)
        return {2'000'000, balanced, 2.0};
    return {1'000'000, balanced, 3.0};
}

} // namespace stelvane::voice
