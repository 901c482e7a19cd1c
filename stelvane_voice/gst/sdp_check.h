#pragma once

#include <QString>
#include <QStringList>

namespace stelvane::voice::gst::sdp {

// What a session description from the far side is made of, once it passed
// the checks.
struct Shape {
    QStringList kinds; // by section: "audio", "video", "application"
    QStringList mids;  // by section
    QString ufrag, pwd; // the ICE credentials, one pair for the bundle
};

struct ShapeRules {
    int maxSections = 8;
    QStringList kinds{QStringLiteral("audio"), QStringLiteral("video"), QStringLiteral("application")};
};

// Reads a description a peer wrote, with no native parser, and refuses it
// (MediaError) unless it is sound: text of at most 64 KiB in lines ended by
// CR LF, no other control characters, "v=0" first; at most maxSections
// sections, each of a kind the rules know, with a port and a transport;
// every RTP payload type (in m= lines and a=rtpmap, a=fmtp, a=rtcp-fb lines
// and "apt=" parameters) a whole number from 0 to 127; each section a mid
// of its own (1 to 32 of A-Z a-z 0-9 . _ -); one ICE user fragment (4 to
// 256 characters) and password (22 to 256) for every section.
Shape checkedShape(const QString &sdp, const ShapeRules &rules = {});

// Whether an offer renegotiates the connection that took `before`, or
// needs a connection of its own: new ICE credentials, other mids or
// another number of sections.
bool sameSession(const Shape &before, const Shape &offer);

} // namespace stelvane::voice::gst::sdp
