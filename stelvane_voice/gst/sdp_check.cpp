/*
 * Checks the text of a session description and boils it down to its section kinds, its mids and
 * one ICE credential pair. checkedShape scans the raw characters first, then walks the lines once,
 * filling a Section for each m= line, and at last settles the credentials and compares the
 * sections with each other. A failed check throws through refuse, so a caller gets a complete
 * Shape or none. sameSession compares two such results; no state is kept between calls.
 */
#include "stelvane_voice/gst/sdp_check.h"

#include "stelvane_voice/gst/gst_runtime.h"

#include <optional>

namespace stelvane::voice::gst::sdp {

namespace {

constexpr qsizetype kMaxText = 64 * 1024;

[[noreturn]] void refuse(const QString &why)
{
    throw MediaError(QStringLiteral("The call's session description was refused: %1.").arg(why));
}

bool payloadType(QStringView text)
{
    // The length limit keeps toInt far from overflow, and the digit test bars signs, spaces and
    // digits of other scripts. Leading zeros pass: "007" reads as 7, while "128" fails the last
    // line.
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return text.toInt() <= 127;
}

bool iceChars(const QString &s, int least)
{
    if (s.size() < least || s.size() > 256)
        return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'+' && c != u'/')
            return false;
    return true;
}

bool midChars(const QString &s)
{
    if (s.isEmpty() || s.size() > 32)
        return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'_' && c != u'-')
            return false;
    return true;
}

// The payload type that starts an attribute's value ("96 opus/48000/2").
void checkAttributeType(const QString &value, bool starAllowed)
{
    // An empty value gives an empty first word, which payloadType refuses, so a bare a=rtpmap ends
    // here as well.
    const QString first = value.section(u' ', 0, 0);
    if (starAllowed && first == u"*")
        return;
    if (!payloadType(first))
        refuse(QStringLiteral("a payload type outside 0 to 127"));
}

struct Section {
    QString kind;
    QString mid;
    // Unset means no such line was seen yet, which lets the walk refuse a second one and lets the
    // last pass fall back to the session's value.
    std::optional<QString> ufrag, pwd;
};

} // namespace

Shape checkedShape(const QString &sdp, const ShapeRules &rules)
{
    if (sdp.isEmpty())
        refuse(QStringLiteral("it is empty"));
    if (sdp.size() > kMaxText)
        refuse(QStringLiteral("it is too long"));
    // After this loop each CR stands directly before an LF and each LF directly after a CR, so the
    // split below leaves neither inside a line.
    for (qsizetype i = 0; i < sdp.size(); ++i) {
        const QChar c = sdp[i];
        if (c == u'\n' && (i == 0 || sdp[i - 1] != u'\r'))
            refuse(QStringLiteral("a line ends without CR LF"));
        if (c == u'\r' && (i + 1 >= sdp.size() || sdp[i + 1] != u'\n'))
            refuse(QStringLiteral("a stray CR"));
        if (c.unicode() < 0x20 && c != u'\r' && c != u'\n' && c != u'\t')
            refuse(QStringLiteral("a control character"));
    }
    QStringList lines = sdp.split(QStringLiteral("\r\n"));
    // A text that ends with CR LF splits into one empty piece too many. Only that one is dropped;
    // a further blank line fails the type=value test.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || lines.first() != u"v=0")
        refuse(QStringLiteral("it does not start with v=0"));

    std::optional<QString> sessionUfrag, sessionPwd;
    std::vector<Section> sections;
    for (const QString &line : std::as_const(lines)) {
        if (line.size() < 2 || line[1] != u'=')
            refuse(QStringLiteral("a line that is not type=value"));
        const QString value = line.mid(2);
        if (line.startsWith(u"m=")) {
            if (int(sections.size()) >= rules.maxSections)
                refuse(QStringLiteral("more than %1 media sections").arg(rules.maxSections));
            const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() < 4)
                refuse(QStringLiteral("a media line without port, transport and formats"));
            if (!rules.kinds.contains(parts[0]))
                refuse(QStringLiteral("a media section of kind %1").arg(parts[0].left(16)));
            bool portOk = false;
            // The port may carry a count: "9/2" is read as 9. Port 0 passes.
            const uint port = parts[1].section(u'/', 0, 0).toUInt(&portOk);
            if (!portOk || port > 65535)
                refuse(QStringLiteral("a media port that is not a port"));
            // Only RTP transports list payload types as their formats; a data section names a word
            // such as webrtc-datachannel there, which the number test would refuse.
            if (parts[2].contains(u"RTP")) {
                for (qsizetype i = 3; i < parts.size(); ++i)
                    if (!payloadType(parts[i]))
                        refuse(QStringLiteral("a payload type outside 0 to 127"));
            }
            sections.push_back({parts[0], {}, {}, {}});
            continue;
        }
        if (!line.startsWith(u"a="))
            continue;
        const QString name = value.section(u':', 0, 0);
        const QString rest = value.section(u':', 1);
        // Lines before the first m= line fill the session's slots, later ones those of the newest
        // section. The pointers are taken afresh for each line, since push_back may move the
        // sections.
        std::optional<QString> *ufragSlot = sections.empty() ? &sessionUfrag : &sections.back().ufrag;
        std::optional<QString> *pwdSlot = sections.empty() ? &sessionPwd : &sections.back().pwd;
        if (name == u"rtpmap") {
            checkAttributeType(rest, false);
        } else if (name == u"fmtp") {
            checkAttributeType(rest, false);
            for (const QString &param : rest.section(u' ', 1).split(u';')) {
                const QString p = param.trimmed();
                if (p.startsWith(u"apt=") && !payloadType(p.mid(4)))
                    refuse(QStringLiteral("a payload type outside 0 to 127"));
            }
        } else if (name == u"rtcp-fb") {
            checkAttributeType(rest, true);
        } else if (name == u"mid") {
            if (sections.empty())
                refuse(QStringLiteral("a mid outside a media section"));
            if (!sections.back().mid.isEmpty() || !midChars(rest))
                refuse(QStringLiteral("a media section's mid is not sound"));
            sections.back().mid = rest;
        } else if (name == u"ice-ufrag") {
            if (*ufragSlot || !iceChars(rest, 4))
                refuse(QStringLiteral("the ICE user fragment is not sound"));
            *ufragSlot = rest;
        } else if (name == u"ice-pwd") {
            if (*pwdSlot || !iceChars(rest, 22))
                refuse(QStringLiteral("the ICE password is not sound"));
            *pwdSlot = rest;
        }
    }
    if (sections.empty())
        refuse(QStringLiteral("it has no media section"));
    Shape out;
    for (const Section &s : sections) {
        if (s.mid.isEmpty())
            refuse(QStringLiteral("a media section has no mid"));
        if (out.mids.contains(s.mid))
            refuse(QStringLiteral("two media sections share a mid"));
        const QString ufrag = s.ufrag.value_or(sessionUfrag.value_or(QString()));
        const QString pwd = s.pwd.value_or(sessionPwd.value_or(QString()));
        if (ufrag.isEmpty() || pwd.isEmpty())
            refuse(QStringLiteral("a media section has no ICE credentials"));
        // out.ufrag is empty only at the first section, as an empty fragment was refused just
        // above; each later section must match the first one's pair.
        if (!out.ufrag.isEmpty() && (ufrag != out.ufrag || pwd != out.pwd))
            refuse(QStringLiteral("the media sections have different ICE credentials"));
        out.ufrag = ufrag;
        out.pwd = pwd;
        out.kinds << s.kind;
        out.mids << s.mid;
    }
    return out;
}

bool sameSession(const Shape &before, const Shape &offer)
{
    // The lists compare in order, so the same mids in swapped sections count as another session.
    return before.ufrag == offer.ufrag && before.pwd == offer.pwd && before.mids == offer.mids && before.kinds == offer.kinds;
}

} // namespace stelvane::voice::gst::sdp
