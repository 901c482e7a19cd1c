#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace stelvane::voice::gst {

// Small readings of a session description's text, by media section
// (m-line index, from 0).
namespace sdp {

int mediaCount(const QString &sdp);
// The a=mid of a section, or "".
QString midOf(const QString &sdp, int mline);
// The section whose a=mid is mid, or none.
std::optional<int> mlineOf(const QString &sdp, const QString &mid);
// The ICE username fragment a section goes by (its own a=ice-ufrag, else
// the session's), or "".
QString ufragOf(const QString &sdp, int mline);
// The section's kind from its m= line ("audio", "video", "application").
QString kindOf(const QString &sdp, int mline);

// The stream ids and the track id a section announces with a=msid
// ("a=msid:<stream> <track>"); the track id is "" when absent.
struct Msid {
    QStringList streams;
    QString track;
};
Msid msidOf(const QString &sdp, int mline);

// The Opus fmtp parameters of the first Opus payload type, by name.
QMap<QString, QString> opusParameters(const QString &sdp);

// The section of a text with a=msid lines for the given stream and track
// added where webrtcbin left them out (it only writes them in a=ssrc lines).
QString withMsid(const QString &sdp, int mline, const QString &stream, const QString &track);

} // namespace sdp
} // namespace stelvane::voice::gst
