/*
 * Drives one WebRTC call through a GStreamer pipeline built around webrtcbin. To send, a
 * transceiver's appsrc takes RTP packets from an encoder it may share with other connections,
 * behind a valve of its own. What arrives is decoded in a branch built on the streaming thread,
 * and reaches the UI thread as a track. Native signals and promise replies cross threads through a
 * bridge or queued calls, and the coroutines check after waiting that the connection still exists.
 * Candidates that come too early wait for the remote description. close() takes everything apart
 * in a fixed order, and may be called again.
 */
#include "stelvane_voice/gst/peer_connection.h"

#include "stelvane_voice/gst/decoder_fec.h"
#include "stelvane_voice/gst/gst_internal.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/sdp_check.h"
#include "stelvane_voice/gst/sdp_lines.h"
#include "stelvane_voice/gst/shared_encoder.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <QCoreApplication>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace stelvane::voice::gst {

namespace {

// Numbers both the connections and the received tracks, so a number is not used twice between
// them. It is atomic because tookPad counts it up on a streaming thread.
std::atomic<int> g_serial{0};
// Read each time a received branch is built: a change reaches the tracks that arrive later, not
// those already playing.
PlaybackSinks g_sinks;
// Read while a connection is constructed, so a change counts for later connections.
QStringList g_localAddresses;

// The two payload numbers are also written out in the codec preferences in addTransceiver. Change
// them together, or the packets would carry a number the description does not announce for the
// codec.
constexpr int kOpusPayload = 96;
constexpr int kVp8Payload = 97;
// Packets a sender holds while its connection takes none: about 200 ms of
// sound in 10 ms packets, and of pictures at a few megabits a second.
constexpr int kQueuedSoundPackets = 20;
// Both limits count packets, not time: with 60 ms packets, the twenty sound packets come to 1.2 s.
constexpr int kQueuedPicturePackets = 200;

// The value's name belongs to the enum class, so it is copied before the class reference is given
// back. A number the enum does not know gives an empty string.
QString nick(GType type, int value)
{
    GEnumClass *klass = static_cast<GEnumClass *>(g_type_class_ref(type));
    GEnumValue *v = g_enum_get_value(klass, value);
    QString out = v ? QString::fromUtf8(v->value_nick) : QString();
    g_type_class_unref(klass);
    return out;
}

// A 32-bit unsigned value is widened to a signed 64-bit one, so that 4000000000 stays positive.
// Enum types are asked for last and by ancestry, since each enum has a type of its own. A type not
// handled here gives an invalid variant, which statsOfReply leaves out of its report.
QVariant fromGValue(const GValue *value)
{
    const GType t = G_VALUE_TYPE(value);
    if (t == G_TYPE_STRING)
        return fromGChar(g_value_get_string(value));
    if (t == G_TYPE_BOOLEAN)
        return bool(g_value_get_boolean(value));
    if (t == G_TYPE_INT)
        return g_value_get_int(value);
    if (t == G_TYPE_UINT)
        return qint64(g_value_get_uint(value));
    if (t == G_TYPE_INT64)
        return qint64(g_value_get_int64(value));
    if (t == G_TYPE_UINT64)
        return quint64(g_value_get_uint64(value));
    if (t == G_TYPE_DOUBLE)
        return g_value_get_double(value);
    if (t == G_TYPE_FLOAT)
        return double(g_value_get_float(value));
    if (G_TYPE_IS_ENUM(t))
        return nick(t, g_value_get_enum(value));
    return {};
}

// The switch has no default label, so a compiler can warn when the enum gains a value. A number
// outside the enum ends as "new".
QString stateName(GstWebRTCPeerConnectionState s)
{
    switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return QStringLiteral("new");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return QStringLiteral("connecting");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return QStringLiteral("connected");
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return QStringLiteral("disconnected");
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return QStringLiteral("failed");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return QStringLiteral("closed");
    }
    return QStringLiteral("new");
}

// Text that is not one of the three names, also empty text, gives sendrecv, the default direction
// in WebRTC.
GstWebRTCRTPTransceiverDirection directionOf(const QString &d)
{
    if (d == u"sendonly")
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
    if (d == u"recvonly")
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
    if (d == u"inactive")
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
    return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
}

// User name and credential stand before the host in a TURN URI, where a bare ':' or '@' would be
// read as a separator: "a:b@c" becomes "a%3Ab%40c".
QString percent(const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

// A promise whose reply reaches the thread that made it, through a small
// object of that thread's that goes with the answer (not the connection: a
// connection freed meanwhile must not leave its awaiting task hanging). The
// pending answer gets a copy of the reply structure (or none) and owns it.
// webrtcbin may free a promise it never answered (an operation dropped as
// the element closes): the answer is then an error.
using Reply = std::shared_ptr<GstStructure>;
// Shared by the promise's change function and its destroy notify. The notify deletes the hold,
// while home deletes itself once the answer is delivered. As home is created together with the
// hold, it belongs to the thread that asked, and that thread needs a running event loop for the
// answer to arrive.
struct PromiseHold {
    std::shared_ptr<Pending<Reply>> pending;
    QObject *home = new QObject;
    std::atomic<bool> answered{false};
};
// The deleter tests for null because a shared_ptr built from a null pointer with a deleter still
// calls it. Such a reply counts as false, which is how the callers recognise an answer without a
// structure.
Reply owned(GstStructure *s)
{
    return Reply(s, [](GstStructure *r) { if (r) gst_structure_free(r); });
}
// The call is queued even when the reply comes on the asking thread, so the waiting task does not
// resume in the middle of the signal that was emitted. home is captured by value, since the hold
// may be deleted before the queued call runs.
void deliver(const PromiseHold &hold, Reply reply)
{
    QObject *home = hold.home;
    QMetaObject::invokeMethod(home, [slot = hold.pending, reply, home] {
        slot->complete(reply);
        home->deleteLater();
    }, Qt::QueuedConnection);
}
// The caller gets one reference to the promise and gives it back after emitting the signal. From
// then on the promise's own callbacks look after the hold, whether or not a reply comes.
GstPromise *promiseInto(std::shared_ptr<Pending<Reply>> pending)
{
    auto *hold = new PromiseHold{std::move(pending)};
    return gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            auto *h = static_cast<PromiseHold *>(data);
            // The change function may run for a reply, an interruption or an expiry. The first run
            // takes the flag and answers; a later one must not complete the same pending answer
            // again.
            if (h->answered.exchange(true))
                return;
            // The reply structure belongs to the promise and goes with it, hence the copy.
            const GstStructure *reply = gst_promise_get_reply(promise);
            deliver(*h, owned(reply ? gst_structure_copy(reply) : nullptr));
        },
        hold, [](gpointer data) {
            auto *h = static_cast<PromiseHold *>(data);
            // The made-up error has the same shape as webrtcbin's own, an "error" field holding a
            // GError, so throwIfError reports it without a special case. The structure copies the
            // error, so the local one is freed at once.
            if (!h->answered) {
                GError *error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "it was never answered");
                GstStructure *s = gst_structure_new("unanswered", "error", G_TYPE_ERROR, error, nullptr);
                g_error_free(error);
                deliver(*h, owned(s));
            }
            delete h;
        });
}

// A missing reply passes as success, because setting a description may be answered without a
// structure. A caller that needs a result, such as describe, has to test for the null itself.
void throwIfError(const Reply &reply, const QString &what)
{
    if (!reply)
        return;
    const GError *error = nullptr;
    // Reading a boxed field hands out a copy, so the error has to be freed here, before the throw.
    // Its text goes through withoutIceServers first, because the TURN URIs given to webrtcbin
    // carry the user name and credential.
    if (gst_structure_has_field(reply.get(), "error")
        && gst_structure_get(reply.get(), "error", G_TYPE_ERROR, &error, nullptr) && error) {
        const QString why = fromGChar(error->message);
        g_error_free(const_cast<GError *>(error));
        throw MediaError(QStringLiteral("%1 failed: %2").arg(what, withoutIceServers(why)));
    }
}

// The received sound before its volume, as 48 kHz 16-bit mono for the
// track's sound tap (recording), from the "heard" tee of a sound branch.
// The gate is shut while nothing taps the track: the branch then wakes no
// thread and converts nothing.
QString soundTapBranch()
{
    // The shut valve still forwards sticky events, so caps and segment are already known
    // downstream when it opens. The leaky queue lets old sound go when the tap is slow, so the tap
    // does not hold up playback, which shares the tee. With async=false the appsink does not wait
    // for a first buffer; behind a shut gate none would come, and the pipeline's state change
    // would stay unfinished.
    return QStringLiteral("heard. ! valve name=tapgate drop=true drop-mode=forward-sticky-events "
                          "! queue leaky=downstream max-size-buffers=100 ! audioconvert ! audioresample "
                          "! audio/x-raw,format=S16LE,rate=48000,channels=1 "
                          "! appsink name=tap sync=false async=false max-buffers=100 drop=true");
}

// The tap's appsink hands its buffers to the track; the track outlives the
// branch (the connection drops its pipeline before its tracks).
void feedSoundTap(GstElement *bin, MediaTrack *track)
{
    // Only a chain with the sound tap's branch has this appsink; for pictures or an unknown codec
    // there is nothing to connect.
    GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "tap");
    if (!sink)
        return;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *s, gpointer data) -> GstFlowReturn {
        GstSample *sample = gst_app_sink_pull_sample(s);
        if (!sample)
            return GST_FLOW_OK;
        auto *heard = static_cast<MediaTrack *>(data);
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        // Buffers may still stand in the queue after the gate shuts, so the tap is asked about
        // again for each one. The map gives bytes and the tap counts 16-bit samples: 10 ms of
        // sound is 960 bytes, handed on as 480 samples.
        if (buffer && heard->soundTapped() && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            heard->tapSound(reinterpret_cast<const qint16 *>(map.data), qsizetype(map.size / 2));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, track, nullptr);
    gst_object_unref(sink);
}

// The section a native transceiver was given (G_MAXUINT before any).
guint mlineOfNative(GstWebRTCRTPTransceiver *native)
{
    // Callers compare the result as an int, where G_MAXUINT becomes -1 and so matches no real
    // section.
    guint m = G_MAXUINT;
    g_object_get(native, "mlineindex", &m, nullptr);
    return m;
}

} // namespace

// There is one STUN property, so the first STUN address wins and later ones are passed over, while
// every TURN address is kept. A STUN address loses all from its question mark on; a TURN address
// keeps it, since the transport is chosen there. Addresses with another scheme are ignored.
GstIceServers gstIceServers(const QVariantList &iceServers)
{
    GstIceServers out;
    for (const QVariant &server : iceServers) {
        const QVariantMap map = server.toMap();
        QStringList urls;
        const QVariant u = map.value(QStringLiteral("urls"));
        // As in a browser's configuration, urls may be one string or a list of them; both end as a
        // list here.
        if (u.typeId() == QMetaType::QVariantList || u.typeId() == QMetaType::QStringList)
            urls = u.toStringList();
        else if (!u.toString().isEmpty())
            urls << u.toString();
        for (const QString &url : urls) {
            if (url.startsWith(u"stun:") && out.stun.isEmpty()) {
                out.stun = QStringLiteral("stun://") + url.mid(5).section(u'?', 0, 0);
            } else if (url.startsWith(u"turn:") || url.startsWith(u"turns:")) {
                // The cut depends on the scheme's length: "turn:" has five characters and "turns:"
                // six. What is left is put back behind the scheme, the encoded user name and the
                // encoded credential.
                const bool secure = url.startsWith(u"turns:");
                const QString rest = url.mid(secure ? 6 : 5);
                out.turns << QStringLiteral("%1://%2:%3@%4")
                                 .arg(secure ? QStringLiteral("turns") : QStringLiteral("turn"),
                                      percent(map.value(QStringLiteral("username")).toString()),
                                      percent(map.value(QStringLiteral("credential")).toString()), rest);
            }
        }
    }
    return out;
}

// The send side of one transceiver: an entry point for encoded packets
// from the capture's shared encoder, and a valve.
struct SendBranch {
    // The four native pointers of a branch are references it owns, released in its destructor.
    GstElement *src = nullptr;     // appsrc of RTP packets
    GstElement *valve = nullptr;
    GstPad *pad = nullptr;         // webrtcbin's sink pad
    GstWebRTCRTPTransceiver *native = nullptr;
    // mirrorOpus fills this from the descriptions and encodeClass reads it. A key stays until a
    // later description names it again.
    std::map<QString, QString> opus; // mirrored fmtp parameters
    FeedRef feed;
    // Null while the sender sends nothing. Holding it is what makes this branch one of the
    // encoder's users.
    std::shared_ptr<SharedEncoder> encoder;

    // May be called again at no cost: close() detaches the branches first, and the destructor does
    // so once more and finds no encoder.
    void detach()
    {
        if (encoder)
            encoder->remove(feed);
        encoder.reset();
    }
    ~SendBranch()
    {
        // The feed has to leave the encoder before the appsrc it wraps is released below.
        detach();
        for (GstElement *e : {src, valve})
            if (e)
                gst_object_unref(e);
        if (pad)
            gst_object_unref(pad);
        if (native)
            gst_object_unref(native);
    }
};

// A received track: its level element feeds it from the bus.
class RemoteTrack : public MediaTrack {
public:
    using MediaTrack::MediaTrack;
    // These elements are looked up by name in the received bin, and each reference found is the
    // track's to release. A chain without such an element leaves its pointer null, as for volume
    // and level on a picture track.
    GstElement *volume = nullptr;
    GstElement *level = nullptr;
    GstElement *decoder = nullptr;
    GstElement *tapGate = nullptr; // set before the track is handed out
    // Counted on the streaming thread and read by receivedSoundPackets elsewhere, hence atomic.
    std::atomic<qint64> packets{0}; // RTP packets in, before the decoder
    DecoderFec fec; // on the branch's streaming thread only
    // A received packet, before the decoder: counted, and the decoder's
    // error correction follows the loss and what the packets carry.
    void notePacket(GstBuffer *buffer)
    {
        // Counted before anything is looked at, so a packet counts even when there is no Opus
        // decoder or its header cannot be mapped.
        ++packets;
        if (!decoder)
            return;
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
            return;
        const guint size = gst_rtp_buffer_get_payload_len(&rtp);
        const auto *payload = static_cast<const guint8 *>(gst_rtp_buffer_get_payload(&rtp));
        const guint16 sequence = gst_rtp_buffer_get_seq(&rtp);
        const bool has = size > 0 && payload;
        // The first payload byte of an Opus packet tells its mode and frame size. It is copied out
        // here because the payload pointer is no longer valid after the unmap. The 0xff only fills
        // the variable for an empty packet and does not reach the error correction, as has is
        // false then.
        const quint8 toc = has ? payload[0] : 0xff;
        gst_rtp_buffer_unmap(&rtp);
        // The monotonic clock counts microseconds, so dividing by 1000 gives milliseconds. The
        // decoder's property is written only when note returns true, not for every packet.
        if (has && fec.note(sequence, toc, g_get_monotonic_time() / 1000)) {
            // Set while playing, the decoder announces no new latency.
            g_object_set(decoder, "use-inband-fec", gboolean(fec.on()), nullptr);
        }
    }
    ~RemoteTrack() override
    {
        if (tapGate)
            gst_object_unref(tapGate);
        if (decoder)
            gst_object_unref(decoder);
        if (volume)
            gst_object_unref(volume);
        if (level)
            gst_object_unref(level);
    }

protected:
    // The valve's property says the opposite of what is asked: sound wanted means drop is false.
    // This runs under the taps' lock, so it must not set or clear a tap itself.
    void wantSound(bool on) override
    {
        if (tapGate)
            g_object_set(tapGate, "drop", gboolean(!on), nullptr);
    }
};

struct PeerConnection::Impl {
    // The connection owns a reference to both the pipeline and the webrtcbin in it. close() gives
    // them back and sets them to null.
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    BridgeRef bridge = std::make_shared<Bridge>();
    // Guards the map below: tookPad adds to it, close() clears it, and the bus handler reads it on
    // whichever thread posted a level message.
    std::mutex levelsLock;
    // The keys serve to recognise the source of a message and hold no reference. The weak pointers
    // keep an entry from prolonging a track's life.
    std::map<GstElement *, std::weak_ptr<MediaTrack>> levels; // level element → track
    // Keeps the received tracks alive while probes and appsink callbacks use them through bare
    // pointers. It may be emptied only after the pipeline has stopped.
    std::vector<std::shared_ptr<RemoteTrack>> remote;
};

// Defined where SendBranch is a complete type, which destroying _branch needs.
Transceiver::~Transceiver() = default;

// Empty until negotiation has given the transceiver a mid, and again after close() has taken the
// branch away. The native string is a copy and has to be freed.
QString Transceiver::mid() const
{
    if (!_branch || !_branch->native)
        return {};
    gchar *mid = nullptr;
    g_object_get(_branch->native, "mid", &mid, nullptr);
    QString out = fromGChar(mid);
    g_free(mid);
    return out;
}

// The wish is remembered even without a native transceiver. As in WebRTC generally, the new
// direction takes effect with the next negotiation.
void Transceiver::setDirection(const QString &direction)
{
    _direction = direction;
    if (_branch && _branch->native)
        g_object_set(_branch->native, "direction", directionOf(direction), nullptr);
}

// close() clears the owner, so a transceiver that outlives its connection answers with an empty
// id.
QString Transceiver::senderConnectionId() const { return _owner ? _owner->nativeId() : QString(); }

void Transceiver::replaceTrack(TrackRef track)
{
    if (_owner && _owner->closed())
        throw MediaError(QStringLiteral("The connection is closed."));
    // The kind has to stay the same because the codec and the section were fixed when the
    // transceiver was made. A null track is allowed: it stops the sending and needs no
    // negotiation.
    if (track && track->kind() != _kind)
        throw MediaError(QStringLiteral("A %1 track cannot replace a %2 track.").arg(track->kind(), _kind));
    _track = std::move(track);
    // Only a local capture is marked with this connection's id; a received track keeps the id of
    // the connection it came from.
    if (_track && _owner)
        if (auto now = std::dynamic_pointer_cast<LocalTrack>(_track))
            now->setPeerConnectionId(senderConnectionId());
    applyToBranch();
}

void Transceiver::setParameters(const SendParameters &parameters)
{
    if (_owner && _owner->closed())
        throw MediaError(QStringLiteral("The connection is closed."));
    // As in a browser, the number of encodings is fixed once there are some; only their contents
    // may change.
    if (parameters.encodings.size() != _parameters.encodings.size() && !_parameters.encodings.empty())
        throw MediaError(QStringLiteral("The number of encodings cannot change."));
    _parameters = parameters;
    applyToBranch();
}

// What the sender's parameters and the negotiated Opus settings ask of an
// encoder.
EncodeClass Transceiver::encodeClass() const
{
    // Only the first encoding counts, and an empty list behaves like one encoding with default
    // values.
    const SendEncoding encoding = _parameters.encodings.empty() ? SendEncoding{} : _parameters.encodings.front();
    EncodeClass cls;
    cls.kind = _kind;
    if (_kind == u"audio") {
        const auto &opus = _branch->opus;
        // The far side's limit and the sender's own both apply, and the lower one wins: a
        // negotiated 64000 with a maxBitrate of 32000 gives 32000. The clamp comes last, so a
        // negotiated 1000 ends as 4000, and so does text that is no number, which reads as 0.
        qint64 bitrate = 510000;
        if (auto it = opus.find(QStringLiteral("maxaveragebitrate")); it != opus.end())
            bitrate = it->second.toLongLong();
        if (encoding.maxBitrate)
            bitrate = std::min(bitrate, *encoding.maxBitrate);
        cls.bitrate = std::clamp<qint64>(bitrate, 4000, 650000);
        const int ptime = encoding.ptime.value_or(10);
        // The wished packet length is rounded down to one of four sizes, with 10 ms as the floor:
        // 30 gives 20, 50 gives 40, and 5 gives 10.
        cls.frameMs = ptime >= 60 ? 60 : ptime >= 40 ? 40 : ptime >= 20 ? 20 : 10;
        // A parameter nobody negotiated takes the fallback; one that is present counts as on only
        // when it is exactly "1". Error correction is therefore on until a description says
        // otherwise, while constant bitrate and silence suppression have to be asked for.
        const auto flag = [&](const char *name, bool fallback) {
            auto it = opus.find(QString::fromLatin1(name));
            return it == opus.end() ? fallback : it->second == u"1";
        };
        cls.cbr = flag("cbr", false);
        cls.dtx = flag("usedtx", false);
        cls.fec = flag("useinbandfec", true);
        return cls;
    }
    // A bitrate of 0 means that the sender set no limit. A limit that is set stays between 100
    // kbit/s and 100 Mbit/s. The frame rate is rounded, so 29.97 becomes 30, which is also the
    // value when none is given. A scale below 1 is raised to 1, so pictures are not enlarged.
    cls.bitrate = encoding.maxBitrate ? std::clamp<qint64>(*encoding.maxBitrate, 100000, 100000000) : 0;
    cls.maxRate = encoding.maxFramerate && *encoding.maxFramerate > 0 ? int(std::lround(*encoding.maxFramerate)) : 30;
    cls.scale = std::max(1.0, encoding.scaleResolutionDownBy.value_or(1.0));
    return cls;
}

// The sender takes the shared encoder of its capture and class; only the
// valve (active, a track at all) is its own.
void Transceiver::applyToBranch()
{
    // After close() there is no branch, and a call changes only the stored settings.
    if (!_branch)
        return;
    const SendEncoding encoding = _parameters.encodings.empty() ? SendEncoding{} : _parameters.encodings.front();
    // The valve is set before the encoder is looked at, so a sender that was switched off is shut
    // even if packets are still under way to it.
    g_object_set(_branch->valve, "drop", gboolean(!_track || !encoding.active), nullptr);
    // Only a local capture can be encoded. A received track or no track at all gives null here,
    // and the branch then leaves its encoder.
    auto local = std::dynamic_pointer_cast<LocalTrack>(_track);
    // An inactive encoding sends nothing, so it takes no encoder either (the
    // last sender of a capture and class to leave ends that encoder's work).
    if (!local || local->ended() || !encoding.active) {
        _branch->detach();
        return;
    }
    const EncodeClass cls = encodeClass();
    // Settings that come to the same class keep the running encoder. A ptime changed from 20 to
    // 30, for instance, still means 20 ms packets, so nothing restarts and no key frame is lost to
    // it.
    if (_branch->encoder && _branch->encoder->encodes(local.get()) && _branch->encoder->encodeClass() == cls)
        return;
    // The new encoder is fetched before the old one is left: if fetching it throws, the branch
    // still has the encoder it had.
    std::shared_ptr<SharedEncoder> next = SharedEncoder::of(local, cls);
    _branch->detach();
    next->add(_branch->feed);
    _branch->encoder = std::move(next);
    // The feed keeps the loss last reported for it, and the encoder it has just joined has to take
    // that into account.
    _branch->encoder->retuneLoss();
}

void Transceiver::setReportedLoss(double fraction)
{
    // The fraction becomes whole percent, rounded up, so a loss of 0.001 already counts as 1. The
    // tiny subtraction takes away rounding noise: 0.07 times 100 is slightly above 7 in a double
    // and would otherwise become 8. A value that is no finite number is ignored, as it has no
    // meaningful percentage.
    if (_kind != u"audio" || !_branch || !_branch->feed || !std::isfinite(fraction))
        return;
    // Every report, also an unchanged one: the encoder times how long the
    // loss has been gone.
    _branch->feed->loss = int(std::ceil(std::clamp(fraction, 0.0, 1.0) * 100.0 - 1e-9));
    if (_branch->encoder)
        _branch->encoder->retuneLoss();
}

// Both values come from the shared encoder, so they describe what it does for its feeds together.
// Without an encoder they are 0.
int Transceiver::expectedLoss() const { return _branch && _branch->encoder ? _branch->encoder->expectedLoss() : 0; }
int Transceiver::packetMs() const { return _branch && _branch->encoder ? _branch->encoder->packetMs() : 0; }

void PeerConnection::setPlaybackSinks(PlaybackSinks sinks) { g_sinks = std::move(sinks); }
void PeerConnection::setLocalAddresses(QStringList addresses) { g_localAddresses = std::move(addresses); }

namespace {

// The STUN server, the TURN servers and the local addresses a call may use.
void useIceServers(GstElement *webrtc, const GstIceServers &servers)
{
    // STUN is a property holding one server, while each TURN server is added by a signal. A
    // refused TURN server is logged, and the call goes on with the others.
    if (!servers.stun.isEmpty())
        g_object_set(webrtc, "stun-server", servers.stun.toUtf8().constData(), nullptr);
    for (const QString &turn : servers.turns) {
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added)
            devLog(u"rtc", QStringLiteral("a TURN server was refused"));
    }
    if (!g_localAddresses.isEmpty()) {
        GObject *ice = nullptr;
        g_object_get(webrtc, "ice-agent", &ice, nullptr);
        for (const QString &address : g_localAddresses) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        if (ice)
            g_object_unref(ice);
    }
}

// The ICE agent under webrtcbin's ICE object, referenced; null when this
// GStreamer does not show it.
GObject *niceAgentOf(GstElement *webrtc)
{
    // The property is looked up before it is read, since GObject only warns about an unknown one.
    // The caller has to release the agent it gets.
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return nullptr;
    GObject *agent = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        g_object_get(ice, "agent", &agent, nullptr);
    g_object_unref(ice);
    return agent;
}

// A call asks no router on the local network to open ports for it, so it
// never announces itself there (UPnP on UDP 1900).
void keepOffUpnp(GstElement *webrtc)
{
    GObject *agent = niceAgentOf(webrtc);
    if (!agent)
        return;
    // An agent without this property has nothing to switch off. The connection calls this before
    // its pipeline plays, so the setting is in place before candidates are gathered.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
        g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
}

// A level message's "rms" (one dB value per channel, in a GValueArray) as
// the mean amplitude, 0 to 1.
double levelOfRms(const GValue *rms)
{
    // The values may come as a GStreamer array or as GLib's older boxed array, and both are read
    // into one list. Each dB value becomes an amplitude before averaging: channels at 0 and -20 dB
    // give (1 + 0.1) / 2 = 0.55, where averaging the dB values would give about 0.32. Silence at
    // minus infinity gives 0, and so does an empty list.
    std::vector<double> db;
    if (GST_VALUE_HOLDS_ARRAY(rms)) {
        for (guint i = 0; i < gst_value_array_get_size(rms); ++i)
            db.push_back(g_value_get_double(gst_value_array_get_value(rms, i)));
    } else if (G_VALUE_HOLDS_BOXED(rms)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto *array = static_cast<GValueArray *>(g_value_get_boxed(rms));
        for (guint i = 0; array && i < array->n_values; ++i)
            db.push_back(g_value_get_double(g_value_array_get_nth(array, i)));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    const auto n = db.size();
    double sum = 0;
    for (double v : db)
        sum += std::pow(10.0, v / 20.0);
    return n ? std::clamp(sum / n, 0.0, 1.0) : 0.0;
}

} // namespace

// Needs GStreamer and its WebRTC plugins, and throws without them. The servers, handlers and bus
// are all set up before the pipeline plays, so that no early signal or message is missed.
PeerConnection::PeerConnection(const QVariantMap &configuration, QObject *parent)
    : QObject(parent), _impl(std::make_unique<Impl>())
{
    ensureGst();
    requireElements({QStringLiteral("webrtcbin"), QStringLiteral("nicesrc"), QStringLiteral("dtlssrtpenc")});
    _nativeId = QStringLiteral("rtc-connection-%1").arg(++g_serial);
    _impl->bridge->target = this;
    _impl->pipeline = gst_pipeline_new(_nativeId.toUtf8().constData());
    trackPipeline(_impl->pipeline);
    _impl->webrtc = makeElement("webrtcbin", "webrtc");
    // The bin takes over the element's first reference. This second one is the connection's own
    // and is given back in close().
    gst_object_ref(_impl->webrtc);
    gst_bin_add(GST_BIN(_impl->pipeline), _impl->webrtc);
    // All media share one transport, so there is one set of candidates to check and one port to
    // keep open.
    gst_util_set_object_arg(G_OBJECT(_impl->webrtc), "bundle-policy", "max-bundle");
    // How long webrtcbin's jitter buffers hold packets, in milliseconds: more rides out a rougher
    // network, at the price of delay.
    g_object_set(_impl->webrtc, "latency", guint(kLatencyMs), nullptr);

    const GstIceServers servers = gstIceServers(configuration.value(QStringLiteral("iceServers")).toList());
    _stun = servers.stun;
    _turns = servers.turns;
    keepOffUpnp(_impl->webrtc);
    useIceServers(_impl->webrtc, servers);
    // Any other policy leaves webrtcbin's default, which allows direct candidates too.
    if (configuration.value(QStringLiteral("iceTransportPolicy")).toString() == u"relay")
        gst_util_set_object_arg(G_OBJECT(_impl->webrtc), "ice-transport-policy", "relay");

    // Runs on a thread of webrtcbin's. The candidate's text is lent for the call only, so it is
    // copied before the step is posted. The mid and fragment are looked up in the posted step,
    // where the local description may be read without a race with setDescription.
    g_signal_connect_data(_impl->webrtc, "on-ice-candidate",
                          G_CALLBACK(+[](GstElement *, guint mline, gchar *candidate, gpointer data) {
                              const QString text = fromGChar(candidate);
                              bridgeOf(data).post([t = bridgeOf(data).target, mline, text] {
                                  auto *self = static_cast<PeerConnection *>(t);
                                  const QString mid = sdp::midOf(self->_localSdp, int(mline));
                                  // The fragment tells the far side which of this link's
                                  // descriptions the candidate belongs to.
                                  QVariantMap c{{QStringLiteral("candidate"), text},
                                                {QStringLiteral("sdpMid"), mid},
                                                {QStringLiteral("sdpMLineIndex"), int(mline)}};
                                  if (const QString ufrag = sdp::ufragOf(self->_localSdp, int(mline)); !ufrag.isEmpty())
                                      c.insert(QStringLiteral("usernameFragment"), ufrag);
                                  Q_EMIT self->iceCandidate(c);
                              });
                          }),
                          bridgeData(_impl->bridge), bridgeRelease, GConnectFlags(0));
    // The state is read here and posted by name, so each step carries the state of its own moment.
    // noteState then leaves out repeats.
    g_signal_connect_data(_impl->webrtc, "notify::connection-state",
                          G_CALLBACK(+[](GstElement *webrtc, GParamSpec *, gpointer data) {
                              GstWebRTCPeerConnectionState state{};
                              g_object_get(webrtc, "connection-state", &state, nullptr);
                              const QString name = stateName(state);
                              bridgeOf(data).post([t = bridgeOf(data).target, name] {
                                  static_cast<PeerConnection *>(t)->noteState(name);
                              });
                          }),
                          bridgeData(_impl->bridge), bridgeRelease, GConnectFlags(0));
    // Handled at once and not posted like the other signals, because the pad has to be linked
    // before its first packets are pushed. The bridge's lock is held for as long as tookPad uses
    // the connection, and nothing is done when there is no target.
    g_signal_connect_data(_impl->webrtc, "pad-added",
                          G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer data) {
                              std::lock_guard guard(bridgeOf(data).lock);
                              if (auto *self = static_cast<PeerConnection *>(bridgeOf(data).target))
                                  self->tookPad(pad);
                          }),
                          bridgeData(_impl->bridge), bridgeRelease, GConnectFlags(0));

    GstBus *bus = gst_element_get_bus(_impl->pipeline);
    // Handles messages on the thread that posts them and drops every one, so no main loop has to
    // read the bus and no messages pile up. The handler has a bare pointer to the Impl, which is
    // why close() takes it off before the Impl goes.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            auto *impl = static_cast<Impl *>(data);
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
                const GstStructure *s = gst_message_get_structure(message);
                if (s && gst_structure_has_name(s, "level")) {
                    std::lock_guard guard(impl->levelsLock);
                    // The element that posted the message tells which track it measures. The weak
                    // pointer is turned into a shared one under the lock, so the track stays alive
                    // while its level is noted.
                    auto it = impl->levels.find(GST_ELEMENT(GST_MESSAGE_SRC(message)));
                    auto track = it == impl->levels.end() ? nullptr : it->second.lock();
                    const GValue *rms = gst_structure_get_value(s, "rms");
                    GstClockTime duration = 0;
                    gst_structure_get_clock_time(s, "duration", &duration);
                    // The duration comes in nanoseconds and is passed on in seconds: the 50000000
                    // ns between two readings of a received track become 0.05.
                    if (track && rms)
                        track->noteLevel(levelOfRms(rms), double(duration) / GST_SECOND);
                }
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                const QString why = withoutIceServers(fromGChar(error ? error->message : nullptr));
                if (error)
                    g_error_free(error);
                // The lock covers the test and the queued call together, so the target cannot be
                // cut between them. Qt discards the queued call if the target is destroyed before
                // it runs.
                std::lock_guard guard(impl->bridge->lock);
                if (impl->bridge->target)
                    QMetaObject::invokeMethod(impl->bridge->target, [why] { devLog(u"rtc", QStringLiteral("media error: ") + why); },
                                              Qt::QueuedConnection);
            }
            // A dropped message is the handler's to release: each one holds
            // its source element, and through it the whole pipeline.
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        _impl.get(), nullptr);
    gst_object_unref(bus);

    watchDataChannels();

    if (gst_element_set_state(_impl->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // A constructor that throws does not run the destructor, so the native objects have to be
        // released here.
        close();
        throw MediaError(QStringLiteral("The call connection would not start."));
    }
}

// Covers a connection that was not closed by hand; after an explicit close() this returns at once.
PeerConnection::~PeerConnection() { close(); }

void PeerConnection::watchDataChannels()
{
    g_signal_connect_data(_impl->webrtc, "on-data-channel",
                          G_CALLBACK(+[](GstElement *, GstWebRTCDataChannel *native, gpointer data) {
                              // The signal only lends the channel, so a reference travels with the
                              // posted step and is given back at its end.
                              gst_object_ref(native);
                              bridgeOf(data).post([t = bridgeOf(data).target, native] {
                                  auto *self = static_cast<PeerConnection *>(t);
                                  if (!self->_closed)
                                      Q_EMIT self->dataChannel(self->keepChannel(native));
                                  gst_object_unref(native);
                              });
                          }),
                          bridgeData(_impl->bridge), bridgeRelease, GConnectFlags(0));
}

DataChannel *PeerConnection::keepChannel(GstWebRTCDataChannel *native)
{
    // The list lets close() cut every channel and report it closed. The callers give back their
    // own reference to the native channel once this has returned.
    auto *channel = new DataChannel(native, this);
    _channels.push_back(channel);
    return channel;
}

DataChannel *PeerConnection::createDataChannel(const QString &label, const DataChannelInit &init)
{
    // What WebRTC does not allow is turned away before anything native is made, so a refused call
    // leaves nothing to undo.
    if (_closed)
        throw MediaError(QStringLiteral("The connection is closed."));
    if (init.maxPacketLifeTime && init.maxRetransmits)
        throw MediaError(QStringLiteral("A data channel takes a packet lifetime or a number of retransmits, not both."));
    if (init.negotiated && !init.id)
        throw MediaError(QStringLiteral("A negotiated data channel needs an id."));
    GstStructure *options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, gboolean(init.ordered), "negotiated",
                                              G_TYPE_BOOLEAN, gboolean(init.negotiated), nullptr);
    // Each optional setting goes into the options only when it was given, so webrtcbin's own
    // default holds for the rest.
    if (init.maxPacketLifeTime)
        gst_structure_set(options, "max-packet-lifetime", G_TYPE_INT, *init.maxPacketLifeTime, nullptr);
    if (init.maxRetransmits)
        gst_structure_set(options, "max-retransmits", G_TYPE_INT, *init.maxRetransmits, nullptr);
    if (!init.protocol.isEmpty())
        gst_structure_set(options, "protocol", G_TYPE_STRING, init.protocol.toUtf8().constData(), nullptr);
    if (init.id)
        gst_structure_set(options, "id", G_TYPE_INT, *init.id, nullptr);
    GstWebRTCDataChannel *native = nullptr;
    // The channel comes back with a reference of the caller's, released below once the wrapper
    // exists. Null means that webrtcbin refused it.
    g_signal_emit_by_name(_impl->webrtc, "create-data-channel", label.toUtf8().constData(), options, &native);
    gst_structure_free(options);
    if (!native)
        throw MediaError(QStringLiteral("The data channel could not be made."));
    DataChannel *channel = keepChannel(native);
    gst_object_unref(native);
    return channel;
}

TransceiverRef PeerConnection::addTransceiver(const QString &kind, TrackRef track, const TransceiverInit &init)
{
    if (_closed)
        throw MediaError(QStringLiteral("The connection is closed."));
    const bool sound = kind == u"audio";
    if (!sound && kind != u"video")
        throw MediaError(QStringLiteral("Unknown media kind %1.").arg(kind));
    // The transceiver's index is used for the element names, so the lookup by name below has to
    // use the same number.
    const int n = int(_transceivers.size());
    // Encoded packets from the capture's shared encoder (one per capture
    // and send class, whatever the number of connections). The entry
    // point's own thread carries them into the connection: a queue more
    // would only wake another thread for each packet. While the connection
    // cannot take them (not yet linked), the oldest give way.
    const QString chain = QStringLiteral("appsrc name=src%1 is-live=true do-timestamp=true format=time leaky-type=downstream "
                                         "max-buffers=%2 ! valve name=valve%1 drop-mode=forward-sticky-events")
                              .arg(n)
                              .arg(sound ? kQueuedSoundPackets : kQueuedPicturePackets);
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(chain.toUtf8().constData(), FALSE, &error);
    // The parser may return a bin as well as an error, and then both have to be released.
    if (error) {
        const QString why = fromGChar(error->message);
        g_error_free(error);
        if (bin)
            gst_object_unref(bin);
        throw MediaError(QStringLiteral("The %1 sender could not be made: %2").arg(kind, why));
    }
    // From here on the branch owns what it looks up, and an exception would release it.
    auto branch = std::make_unique<SendBranch>();
    const auto child = [&](const char *base) {
        return gst_bin_get_by_name(GST_BIN(bin), QStringLiteral("%1%2").arg(QString::fromLatin1(base)).arg(n).toUtf8().constData());
    };
    branch->src = child("src");
    branch->valve = child("valve");
    // A random source number for this sender. The caps and the feed both get it, because packets
    // from an encoder that serves several connections have to carry the number and payload type
    // this connection announces.
    const auto ssrc = std::uint32_t(g_random_int());
    const int payload = sound ? kOpusPayload : kVp8Payload;
    GstCaps *rtpCaps = sound
        ? gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING, "OPUS",
                              "clock-rate", G_TYPE_INT, 48000, "payload", G_TYPE_INT, payload, "encoding-params", G_TYPE_STRING, "2",
                              "ssrc", G_TYPE_UINT, ssrc, nullptr)
        : gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING, "VP8",
                              "clock-rate", G_TYPE_INT, 90000, "payload", G_TYPE_INT, payload, "ssrc", G_TYPE_UINT, ssrc, nullptr);
    g_object_set(branch->src, "caps", rtpCaps, nullptr);
    gst_caps_unref(rtpCaps);
    branch->feed = std::make_shared<EncodedFeed>(GST_APP_SRC(branch->src), ssrc, payload);
    if (!sound) {
        // A receiver that lost pictures asks for a key frame: the shared
        // encoder makes one for everybody.
        GstPad *srcPad = gst_element_get_static_pad(branch->src, "src");
        // The probe may outlast the feed, so it holds only a weak pointer; a request that comes
        // too late finds nothing and is ignored. The pointer itself lives on the heap and is
        // deleted along with the probe. The event is passed on in any case.
        gst_pad_add_probe(
            srcPad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
            [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
                if (gst_video_event_is_force_key_unit(GST_PAD_PROBE_INFO_EVENT(info)))
                    if (auto feed = static_cast<std::weak_ptr<EncodedFeed> *>(data)->lock())
                        feed->requestKey();
                return GST_PAD_PROBE_OK;
            },
            new std::weak_ptr<EncodedFeed>(branch->feed),
            [](gpointer data) { delete static_cast<std::weak_ptr<EncodedFeed> *>(data); });
        gst_object_unref(srcPad);
    }
    // The bin was parsed without automatic ghost pads, so its one way out is made here by hand.
    // Without it the valve could not be linked to webrtcbin across the bin's border.
    GstPad *outPad = gst_element_get_static_pad(branch->valve, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", outPad));
    gst_object_unref(outPad);
    gst_bin_add(GST_BIN(_impl->pipeline), bin);

    // Asking for a sink pad is what makes webrtcbin create the transceiver, which is then read
    // back from the pad. The pad is a reference that has to be released through webrtcbin, as
    // close() does.
    branch->pad = gst_element_request_pad_simple(_impl->webrtc, "sink_%u");
    if (!init.streams.isEmpty())
        g_object_set(branch->pad, "msid", init.streams.first().toUtf8().constData(), nullptr);
    g_object_get(branch->pad, "transceiver", &branch->native, nullptr);
    // Limits the section to the one codec the encoders make. The "(string)" matters: without it
    // the parser would take the 2 for an integer, and the caps would not match those of the
    // packets.
    GstCaps *codec = gst_caps_from_string(
        sound ? "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=96,encoding-params=(string)2"
              : "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=97");
    g_object_set(branch->native, "codec-preferences", codec, "direction", directionOf(init.direction), nullptr);
    gst_caps_unref(codec);
    GstPad *binPad = gst_element_get_static_pad(bin, "src");
    gst_pad_link(binPad, branch->pad);
    gst_object_unref(binPad);
    // Started only after linking: an appsrc that pushes into an unlinked pad stops with an error.
    gst_element_set_state(bin, GST_STATE_PLAYING);

    TransceiverRef t(new Transceiver());
    t->_owner = this;
    t->_kind = kind;
    t->_direction = init.direction;
    t->_streams = init.streams;
    t->_senderId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // There is at least one encoding from the start, so the number that setParameters holds
    // callers to is defined even when none was asked for.
    t->_parameters.encodings = init.sendEncodings.empty() ? std::vector<SendEncoding>{SendEncoding{}} : init.sendEncodings;
    t->_parameters.degradationPreference = QStringLiteral("balanced");
    t->_branch = std::move(branch);
    _transceivers.push_back(t);
    // Comes last because it uses the owner, kind, parameters and branch set above. It also puts
    // the valve into its first state: with no track it is shut.
    t->replaceTrack(std::move(track));
    return t;
}

QCoro::Task<QString> PeerConnection::createOffer() { return describe(true); }
QCoro::Task<QString> PeerConnection::createAnswer() { return describe(false); }

QCoro::Task<QString> PeerConnection::describe(bool offer)
{
    // Tested before the promise is made, as webrtcbin is gone once the connection is closed.
    if (_closed)
        throw MediaError(QStringLiteral("The connection is closed."));
    auto pending = std::make_shared<Pending<Reply>>();
    // The connection may be freed while this waits, and then this object's members must not be
    // touched. The guarded pointer is a local of the coroutine, so it can still be asked.
    QPointer<PeerConnection> self(this);
    GstPromise *promise = promiseInto(pending);
    g_signal_emit_by_name(_impl->webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
    // The signal has taken the references it needs; this gives back the one from promiseInto.
    gst_promise_unref(promise);
    auto waiting = outcome<Reply>(pending);
    Reply reply = co_await std::move(waiting);
    // The connection may have been closed and freed meanwhile.
    if (!self || self->_closed)
        throw MediaError(QStringLiteral("The connection is gone."));
    const QString what = offer ? QStringLiteral("Making the offer") : QStringLiteral("Making the answer");
    throwIfError(reply, what);
    GstWebRTCSessionDescription *desc = nullptr;
    // An answer without an error may still lack the description, so its absence is an error of its
    // own. The description read from the structure is a copy, freed once its text has been taken.
    if (!reply || !gst_structure_get(reply.get(), offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr) || !desc)
        throw MediaError(what + QStringLiteral(" gave no description."));
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    QString sdpText = fromGChar(text);
    g_free(text);
    gst_webrtc_session_description_free(desc);
    // webrtcbin announces streams only inside a=ssrc lines once caps flow;
    // a browser reads a=msid, so each section names its stream and track.
    for (const TransceiverRef &t : _transceivers) {
        // A transceiver without a stream has no name to announce, and its section stays as
        // webrtcbin wrote it.
        if (t->_streams.isEmpty() || !t->_branch || !t->_branch->native)
            continue;
        guint mline = 0;
        g_object_get(t->_branch->native, "mlineindex", &mline, nullptr);
        // No section has been given to this transceiver yet, so there is no place in the text for
        // its name.
        if (mline == G_MAXUINT)
            continue;
        // The sender's id stands in the description as the track's id. tookTrack reads that same
        // field on the receiving end, so both sides call the track by one name.
        sdpText = sdp::withMsid(sdpText, int(mline), t->_streams.first(), t->_senderId);
    }
    co_return sdpText;
}

QCoro::Task<void> PeerConnection::setLocalDescription(QString type, QString sdp) { return setDescription(true, std::move(type), std::move(sdp)); }
QCoro::Task<void> PeerConnection::setRemoteDescription(QString type, QString sdp) { return setDescription(false, std::move(type), std::move(sdp)); }

QCoro::Task<void> PeerConnection::setDescription(bool local, QString type, QString sdpText)
{
    if (_closed)
        throw MediaError(QStringLiteral("The connection is closed."));
    // The native parser warns on empty text, and webrtcbin trusts what it
    // parsed: a far side's description is read and checked here first.
    if (sdpText.isEmpty())
        throw MediaError(QStringLiteral("The session description is empty."));
    if (!local)
        sdp::checkedShape(sdpText);
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray bytes = sdpText.toUtf8();
    // Until it is parsed, the message is this function's to free. The description made from it
    // below takes it over, and freeing the description then frees both.
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(bytes.constData()), guint(bytes.size()), message) != GST_SDP_OK) {
        gst_sdp_message_free(message);
        throw MediaError(QStringLiteral("The session description could not be read."));
    }
    // A type that is neither answer nor pranswer is handed on as an offer.
    const GstWebRTCSDPType kind = type == u"answer" ? GST_WEBRTC_SDP_TYPE_ANSWER
                                  : type == u"pranswer" ? GST_WEBRTC_SDP_TYPE_PRANSWER
                                                        : GST_WEBRTC_SDP_TYPE_OFFER;
    GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(kind, message);
    auto pending = std::make_shared<Pending<Reply>>();
    QPointer<PeerConnection> self(this);
    // Candidates start as soon as the local description is being set; they
    // take their mid from it.
    const QString before = _localSdp;
    if (local)
        _localSdp = sdpText;
    GstPromise *promise = promiseInto(pending);
    // While this is set, candidates may wait even though an older remote description is known. If
    // that one has a single section and the new one adds a second, a candidate for index 1 is out
    // of range for now, but will fit once the new description is in place.
    if (!local)
        _settingRemote = true;
    g_signal_emit_by_name(_impl->webrtc, local ? "set-local-description" : "set-remote-description", desc, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(desc);
    auto waiting = outcome<Reply>(pending);
    Reply reply = co_await std::move(waiting);
    // The flag and descriptions below belong to the connection, so its existence is tested before
    // they are touched.
    if (!self)
        throw MediaError(QStringLiteral("The connection is gone."));
    // Cleared before the error check, so that a refused description does not leave candidates
    // waiting for good.
    if (!local)
        _settingRemote = false;
    try {
        throwIfError(reply, local ? QStringLiteral("Setting the local description") : QStringLiteral("Setting the remote description"));
    } catch (const MediaError &) {
        // A refused local description gives way to the previous one, from which candidates take
        // their mid. After a refused remote one, the waiting candidates are dropped, as the
        // sections they were meant for did not come.
        if (local)
            _localSdp = before;
        else
            _earlyCandidates.clear();
        throw;
    }
    if (!local) {
        // The text has to be stored before the waiting candidates are added, because
        // addIceCandidate checks their section against it.
        _remoteSdp = sdpText;
        addEarlyCandidates();
    }
    mirrorOpus(sdpText);
}

void PeerConnection::addEarlyCandidates()
{
    // The list is taken and left empty before the loop, so adding a candidate cannot change the
    // list being walked. One that is refused is logged and does not keep the rest from being
    // added.
    const QList<QVariantMap> early = std::exchange(_earlyCandidates, {});
    for (const QVariantMap &candidate : early) {
        try {
            addIceCandidate(candidate);
        } catch (const MediaError &e) {
            devLog(u"rtc", QStringLiteral("an early candidate was not taken: ") + errorText(e));
        }
    }
}

void PeerConnection::mirrorOpus(const QString &sdpText)
{
    // Runs for local and remote descriptions alike, and for a parameter named in both the one set
    // last counts. The values go to every sound transceiver, whatever its section. A description
    // with useinbandfec=0, for example, turns fec off in the encode class, so applyToBranch moves
    // the sender to an encoder of that class.
    const auto params = sdp::opusParameters(sdpText);
    if (params.isEmpty())
        return;
    for (const TransceiverRef &t : _transceivers) {
        if (t->_kind != u"audio" || !t->_branch)
            continue;
        for (auto it = params.begin(); it != params.end(); ++it)
            t->_branch->opus[it.key()] = it.value();
        t->applyToBranch();
    }
}

void PeerConnection::addIceCandidate(const QVariantMap &candidate)
{
    if (_closed)
        throw MediaError(QStringLiteral("The connection is closed."));
    const QString text = candidate.value(QStringLiteral("candidate")).toString();
    // Empty text marks the end of the candidates in WebRTC and names no address, so there is
    // nothing to add.
    if (text.isEmpty())
        return;
    // A candidate is a single line from the far side. The limits on length and prefix keep out
    // other text, and the test for control characters keeps out a line break, which would start a
    // second line.
    if (text.size() > 1024 || !text.startsWith(u"candidate:")
        || std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; }))
        throw MediaError(QStringLiteral("The candidate is not sound."));
    // The mid is preferred, as it names the section directly; the index is used only when the mid
    // is missing or not found. With neither, the -1 stays and fails the range check below.
    int mline = -1;
    const QString mid = candidate.value(QStringLiteral("sdpMid")).toString();
    if (!mid.isEmpty()) {
        if (auto found = sdp::mlineOf(_remoteSdp, mid))
            mline = *found;
    }
    if (mline < 0 && candidate.contains(QStringLiteral("sdpMLineIndex")))
        mline = candidate.value(QStringLiteral("sdpMLineIndex")).toInt();
    // An index past the last section is as unusable as none. The waiting list has an upper limit,
    // so a far side that sends no description cannot make it grow without end; past the limit the
    // candidate is refused.
    if (mline < 0 || mline >= sdp::mediaCount(_remoteSdp)) {
        // Before the far side's description is in place, the candidate waits for it.
        if ((_remoteSdp.isEmpty() || _settingRemote) && _earlyCandidates.size() < kMostEarlyCandidates) {
            _earlyCandidates.append(candidate);
            return;
        }
        throw MediaError(QStringLiteral("The candidate names no media section."));
    }
    g_signal_emit_by_name(_impl->webrtc, "add-ice-candidate", guint(mline), text.toUtf8().constData());
}

// On a streaming thread, under the bridge's lock: the received branch is
// built here (the pad must be linked at once); the track reaches the UI
// thread afterwards.
namespace {

// Counts what arrives at a received track's bin: pictures at its appsink,
// sound at its volume.
void countArrivals(GstElement *bin, RemoteTrack *track)
{
    GstElement *volume = track->volume;
    // Sound is counted at the volume element's input, and anything else at the bin's first sink.
    // Both ways leave one reference in probeAt, so a single release at the end fits either.
    GstElement *probeAt = volume ? GST_ELEMENT(gst_object_ref(volume)) : nullptr;
    if (!probeAt) {
        GstIterator *it = gst_bin_iterate_sinks(GST_BIN(bin));
        GValue item = G_VALUE_INIT;
        if (gst_iterator_next(it, &item) == GST_ITERATOR_OK)
            probeAt = GST_ELEMENT(g_value_dup_object(&item));
        g_value_unset(&item);
        gst_iterator_free(it);
    }
    if (probeAt) {
        if (GST_IS_APP_SINK(probeAt)) {
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = [](GstAppSink *sink, gpointer data) -> GstFlowReturn {
                if (GstSample *sample = gst_app_sink_pull_sample(sink)) {
                    auto *track = static_cast<MediaTrack *>(data);
                    // Each sample counts, whether or not anyone draws it. offerFrame gets a sample
                    // it does not own, as the release follows right after.
                    track->noteBuffer();
                    if (track->kind() == u"video")
                        track->offerFrame(sample);
                    gst_sample_unref(sample);
                }
                return GST_FLOW_OK;
            };
            // At most two pictures wait and the oldest gives way, so slow drawing does not hold up
            // the decoder. Without sync a picture is passed on when it is decoded, not at its time
            // on the clock.
            g_object_set(probeAt, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
            // No destroy notify is given because the track is not the sink's: the connection's
            // list of received tracks keeps it alive.
            gst_app_sink_set_callbacks(GST_APP_SINK(probeAt), &callbacks, track, nullptr);
        } else {
            // The probe sits before the volume is applied, so a muted track goes on counting.
            GstPad *sinkPad = gst_element_get_static_pad(probeAt, "sink");
            gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER,
                              [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
                                  static_cast<MediaTrack *>(data)->noteBuffer();
                                  return GST_PAD_PROBE_OK;
                              },
                              track, nullptr);
            gst_object_unref(sinkPad);
        }
        gst_object_unref(probeAt);
    }
}

} // namespace

void PeerConnection::tookPad(GstPad *pad)
{
    // The pads requested for sending are announced by the same signal. Those are sinks and carry
    // nothing received.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    // The pad may not have its caps yet; the query then gives what it could carry, which names the
    // media and codec as well.
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    const QString media = fromGChar(gst_structure_get_string(s, "media"));
    const QString codec = fromGChar(gst_structure_get_string(s, "encoding-name")).toUpper();
    gst_caps_unref(caps);
    GstWebRTCRTPTransceiver *native = nullptr;
    g_object_get(pad, "transceiver", &native, nullptr);
    // Without a transceiver the section stays 0. It is only a first guess, which sectionFor checks
    // against the kind of media.
    guint mline = 0;
    if (native) {
        g_object_get(native, "mlineindex", &mline, nullptr);
        gst_object_unref(native);
    }
    const int serial = ++g_serial;
    // Media of an unknown codec ends in a fakesink: its pad still gets linked, and the stream is
    // thrown away instead of failing for want of a peer.
    QString chain;
    if (media == u"audio" && codec == u"OPUS")
        // A lost packet is concealed instead of leaving a hole. In-band
        // error correction is switched on later, only while it pays
        // (DecoderFec): started with it, the decoder would hold every sink
        // back by its longest packet.
        chain = QStringLiteral("rtpopusdepay ! opusdec name=dec plc=true ! audioconvert ! level name=level post-messages=true interval=50000000 "
                               "! tee name=heard ! queue ! volume name=volume ! audioconvert ! audioresample ! %1 %2")
                    .arg(g_sinks.audio, soundTapBranch());
    else if (media == u"video" && codec == u"VP8")
        // Drawn from the sink's samples (FrameHub), in the drawing format.
        chain = QStringLiteral("rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx ! %1").arg(g_sinks.video);
    else
        chain = QStringLiteral("fakesink");
    GError *error = nullptr;
    // The TRUE gives the bin a ghost pad for the depayloader's open input, the "sink" that is
    // linked below.
    GstElement *bin = gst_parse_bin_from_description(chain.toUtf8().constData(), TRUE, &error);
    if (error) {
        const QString why = fromGChar(error->message);
        g_error_free(error);
        if (bin)
            gst_object_unref(bin);
        // This is a streaming thread, so the log line is queued to the connection's own thread.
        // The pad stays unlinked, and no track is shown for it.
        QMetaObject::invokeMethod(this, [why] { devLog(u"rtc", QStringLiteral("received media not played: ") + why); }, Qt::QueuedConnection);
        return;
    }
    auto track = std::make_shared<RemoteTrack>(QStringLiteral("track-%1").arg(serial), media == u"video" ? QStringLiteral("video") : QStringLiteral("audio"));
    // The track was made on this streaming thread, but its signals and events belong on the
    // application's. Qt lets an object be moved only from the thread it lives in, so it happens
    // here.
    track->moveToThread(QCoreApplication::instance()->thread());
    track->setPeerConnectionId(_nativeId);
    track->volume = gst_bin_get_by_name(GST_BIN(bin), "volume");
    track->level = gst_bin_get_by_name(GST_BIN(bin), "level");
    track->decoder = gst_bin_get_by_name(GST_BIN(bin), "dec");
    track->tapGate = gst_bin_get_by_name(GST_BIN(bin), "tapgate");
    feedSoundTap(bin, track.get());
    // Entered before the branch plays, or the first level messages would find no track to go to.
    if (track->level) {
        std::lock_guard guard(_impl->levelsLock);
        _impl->levels[track->level] = track;
    }
    countArrivals(bin, track.get());
    // From here on the connection keeps the track alive for the callbacks and probes that hold it
    // by bare pointer.
    _impl->remote.push_back(track);
    gst_bin_add(GST_BIN(_impl->pipeline), bin);
    GstPad *binSink = gst_element_get_static_pad(bin, "sink");
    // Packets as they come, not the decoder's output: concealment goes on
    // making sound for a while after the far side went quiet.
    gst_pad_add_probe(binSink, GST_PAD_PROBE_TYPE_BUFFER,
                      [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
                          static_cast<RemoteTrack *>(data)->notePacket(GST_PAD_PROBE_INFO_BUFFER(info));
                          return GST_PAD_PROBE_OK;
                      },
                      track.get(), nullptr);
    gst_pad_link(pad, binSink);
    gst_object_unref(binSink);
    gst_element_set_state(bin, GST_STATE_PLAYING);
    TrackRef shown = track;
    // The queued call holds a reference to the track and is dropped if the connection is destroyed
    // first. By the time it runs, media may already be flowing through the branch.
    QMetaObject::invokeMethod(this, [this, mline, shown] { tookTrack(int(mline), shown); }, Qt::QueuedConnection);
}

int PeerConnection::sectionFor(int mline, const QString &kind) const
{
    if (sdp::kindOf(_remoteSdp, mline) == kind)
        return mline;
    // webrtcbin may hand over a pad whose first packets came before it knew
    // their section: it names the first transceiver then, whatever the
    // media. The packets' own kind picks the section instead, the first of
    // that kind still without a received track.
    std::optional<int> first;
    // With sound in section 0 and pictures in section 1, a picture pad that names section 0 fails
    // the test above and gets 1 here. If all sections of the kind are taken, the first of them is
    // used again; with no such section the result is -1.
    for (int m = 0, n = sdp::mediaCount(_remoteSdp); m < n; ++m) {
        if (sdp::kindOf(_remoteSdp, m) != kind)
            continue;
        if (!first)
            first = m;
        const bool taken = std::any_of(_transceivers.begin(), _transceivers.end(), [&](const TransceiverRef &t) {
            return t->_remote && t->_branch && t->_branch->native && int(mlineOfNative(t->_branch->native)) == m;
        });
        if (!taken)
            return m;
    }
    return first.value_or(-1);
}

void PeerConnection::tookTrack(int mline, TrackRef track)
{
    if (_closed)
        return;
    const int section = sectionFor(mline, track->kind());
    if (section != mline)
        devLog(u"rtc", QStringLiteral("received %1 came named after section %2; it belongs to section %3")
                           .arg(track->kind())
                           .arg(mline)
                           .arg(section));
    // A track without a section keeps the id it was made with, has no streams and is still
    // announced.
    const sdp::Msid msid = section < 0 ? sdp::Msid{} : sdp::msidOf(_remoteSdp, section);
    // The track id the far side announced, so that both ends name it alike.
    if (!msid.track.isEmpty())
        track->rename(msid.track);
    // Remembering the track on its transceiver is also what marks the section as taken for the
    // next call of sectionFor.
    for (const TransceiverRef &t : _transceivers)
        if (section >= 0 && t->_kind == track->kind() && t->_branch && t->_branch->native
            && int(mlineOfNative(t->_branch->native)) == section)
            t->_remote = track;
    Q_EMIT trackAdded(track, msid.streams);
}

bool PeerConnection::decodesWithFec() const
{
    // Asks the decoders themselves, as the tracks' own error correction state belongs to the
    // streaming threads.
    return std::any_of(_impl->remote.begin(), _impl->remote.end(), [](const auto &r) {
        gboolean on = FALSE;
        if (r->decoder)
            g_object_get(r->decoder, "use-inband-fec", &on, nullptr);
        return bool(on);
    });
}

bool PeerConnection::asksUpnp() const
{
    // After close() there is no element to ask, and the answer is false, as it is for an agent
    // without the property.
    GObject *agent = _impl->webrtc ? niceAgentOf(_impl->webrtc) : nullptr;
    if (!agent)
        return false;
    gboolean on = FALSE;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
        g_object_get(agent, "upnp", &on, nullptr);
    g_object_unref(agent);
    return on;
}

qint64 PeerConnection::receivedSoundPackets() const
{
    // Counts RTP packets and not decoded buffers, so it stands still when the far side falls
    // silent, even while the decoder conceals. After close() the list is empty and the sum is 0.
    qint64 n = 0;
    for (const auto &r : _impl->remote)
        if (r->kind() == u"audio")
            n += r->packets.load();
    return n;
}

void PeerConnection::noteState(const QString &state)
{
    // A repeated state raises no signal, and neither does a report that arrives after closing.
    if (_closed || state == _state)
        return;
    _state = state;
    Q_EMIT connectionStateChanged(state);
}

namespace {

// Each report of a get-stats reply, its fields under their W3C names.
StatsReports statsOfReply(const GstStructure *reply)
{
    StatsReports out;
    if (!reply)
        return out;
    gst_structure_foreach(
        reply,
        [](GQuark, const GValue *value, gpointer data) -> gboolean {
            // A field that holds no structure is no report and is passed over. TRUE tells
            // GStreamer to go on with the next field, where FALSE would end the walk early.
            if (!GST_VALUE_HOLDS_STRUCTURE(value))
                return TRUE;
            const GstStructure *s = gst_value_get_structure(value);
            StatsReport report;
            gst_structure_foreach(
                s,
                [](GQuark field, const GValue *v, gpointer into) -> gboolean {
                    auto *r = static_cast<StatsReport *>(into);
                    // W3C names: "round-trip-time" becomes "roundTripTime".
                    QString name;
                    bool upper = false;
                    for (const char *c = g_quark_to_string(field); *c; ++c) {
                        if (*c == '-') {
                            upper = true;
                            continue;
                        }
                        name += upper ? QChar(*c).toUpper() : QChar(*c);
                        upper = false;
                    }
                    // The type is an enum in GStreamer and arrives here as its short name, such as
                    // "remote-inbound-rtp", which the later steps compare with. Fields of a type
                    // that fromGValue does not handle are left out.
                    const QVariant converted = fromGValue(v);
                    if (name == u"type")
                        r->type = converted.toString();
                    else if (converted.isValid())
                        r->values.insert(name, converted);
                    return TRUE;
                },
                &report);
            static_cast<StatsReports *>(data)->push_back(std::move(report));
            return TRUE;
        },
        &out);
    return out;
}

void nominatePairs(StatsReports &out)
{
    // webrtcbin 1.22 reports only the selected candidate pair, without a
    // round-trip time: it takes the one RTCP gave (remote-inbound-rtp).
    std::optional<double> rtt;
    // With several reports the longest time is taken: 0.04 and 0.09 s give 0.09.
    for (const StatsReport &r : out)
        if (r.type == u"remote-inbound-rtp" && r.values.contains(QStringLiteral("roundTripTime")))
            rtt = std::max(rtt.value_or(0.0), r.values.value(QStringLiteral("roundTripTime")).toDouble());
    for (StatsReport &r : out) {
        if (r.type != u"candidate-pair")
            continue;
        r.values.insert(QStringLiteral("nominated"), true);
        // A pair that brings a time of its own keeps it, and without any RTCP report the field
        // stays absent rather than 0.
        if (rtt && !r.values.contains(QStringLiteral("currentRoundTripTime")))
            r.values.insert(QStringLiteral("currentRoundTripTime"), *rtt);
    }
}

} // namespace

StatsReports PeerConnection::sourceStats() const
{
    StatsReports out;
    // One report per sound sender with a track, so a capture sent by two transceivers appears
    // twice.
    for (const TransceiverRef &t : _transceivers) {
        if (t->_kind == u"audio" && t->_track)
            out.push_back({QStringLiteral("media-source"),
                           {{QStringLiteral("kind"), QStringLiteral("audio")},
                            {QStringLiteral("trackIdentifier"), t->_track->id()},
                            {QStringLiteral("audioLevel"), t->_track->audioLevel()},
                            {QStringLiteral("totalAudioEnergy"), t->_track->totalEnergy()},
                            {QStringLiteral("totalSamplesDuration"), t->_track->totalDuration()}}});
    }
    return out;
}

void PeerConnection::receivedStats(StatsReports &out, bool concealed) const
{
    for (const auto &r : _impl->remote) {
        if (r->kind() != u"audio")
            continue;
        QVariantMap values{{QStringLiteral("kind"), QStringLiteral("audio")},
                           {QStringLiteral("trackIdentifier"), r->id()},
                           {QStringLiteral("audioLevel"), r->audioLevel()},
                           {QStringLiteral("totalAudioEnergy"), r->totalEnergy()},
                           {QStringLiteral("totalSamplesDuration"), r->totalDuration()}};
        // The samples the decoder made up for lost packets.
        if (concealed && r->decoder) {
            // The decoder hands out a copy of its statistics, to be freed here. If the count is
            // not among them, the value is left out, so a reader can tell unknown from zero.
            GstStructure *stats = nullptr;
            g_object_get(r->decoder, "stats", &stats, nullptr);
            guint64 made = 0;
            if (stats && gst_structure_get_uint64(stats, "plc-num-samples", &made))
                values.insert(QStringLiteral("concealedSamples"), quint64(made));
            if (stats)
                gst_structure_free(stats);
        }
        out.push_back({QStringLiteral("inbound-rtp"), values});
    }
}

StatsReports PeerConnection::levelStats() const
{
    // Asks webrtcbin nothing and so answers at once, which suits frequent level readings.
    // Concealed samples and network figures come only with getStats.
    StatsReports out = sourceStats();
    receivedStats(out, false);
    return out;
}

QCoro::Task<StatsReports> PeerConnection::getStats()
{
    if (_closed)
        throw MediaError(QStringLiteral("The connection is closed."));
    auto pending = std::make_shared<Pending<Reply>>();
    QPointer<PeerConnection> self(this);
    GstPromise *promise = promiseInto(pending);
    g_signal_emit_by_name(_impl->webrtc, "get-stats", nullptr, promise);
    gst_promise_unref(promise);
    auto waiting = outcome<Reply>(pending);
    Reply reply = co_await std::move(waiting);
    // The members used below are gone or emptied once the connection is freed or closed, so both
    // are tested before the reply is.
    if (!self || self->_closed)
        throw MediaError(QStringLiteral("The connection is closed."));
    throwIfError(reply, QStringLiteral("Reading the statistics"));
    StatsReports out = statsOfReply(reply.get());
    // Runs on webrtcbin's own reports, before the level reports are added. Those are appended and
    // not merged, so an inbound-rtp report from the levels may stand beside one from webrtcbin.
    nominatePairs(out);
    // Levels as the browser reports them, from the level readings.
    for (StatsReport &r : sourceStats())
        out.push_back(std::move(r));
    receivedStats(out, true);
    // What the far side reports lost of the sound sent, for its encoder.
    for (const StatsReport &r : out) {
        if (r.type != u"remote-inbound-rtp" || !r.values.contains(QStringLiteral("fractionLost")))
            continue;
        // Reading the statistics thus also steers the encoders: they learn of loss only as often
        // as getStats is called. A fraction of 0.05 reaches every sound sender as 5 percent.
        const double lost = r.values.value(QStringLiteral("fractionLost")).toDouble();
        for (const TransceiverRef &t : _transceivers)
            if (t->_kind == u"audio")
                t->setReportedLoss(lost);
    }
    co_return out;
}

void PeerConnection::setRemoteVolume(const TrackRef &track, double volume)
{
    // A local capture or a picture track has no volume element here, and asking for its volume is
    // an error. The factor is held between 0 and 6, where 1 leaves the sound as it is, so a wish
    // for 10 gives 6.
    auto *remote = dynamic_cast<RemoteTrack *>(track.get());
    if (!remote || !remote->volume)
        throw MediaError(QStringLiteral("That track is not a received sound track."));
    g_object_set(remote->volume, "volume", std::clamp(volume, 0.0, 6.0), nullptr);
}

void PeerConnection::setRemoteEnabled(const TrackRef &track, bool enabled)
{
    auto *remote = dynamic_cast<RemoteTrack *>(track.get());
    if (!remote)
        return;
    // The mute is separate from the volume, so the level set before comes back when the track is
    // enabled again. For pictures only the track's own flag changes.
    remote->setEnabled(enabled);
    if (remote->volume)
        g_object_set(remote->volume, "mute", gboolean(!enabled), nullptr);
}

void PeerConnection::close()
{
    if (_closed)
        return;
    // Set before anything is taken down, so a call that comes back in here meanwhile returns at
    // once. Cutting the bridge follows, ahead of the elements whose signals go through it.
    _closed = true;
    _impl->bridge->cut();
    // The senders leave their encoders while the appsrcs still exist and before they stop.
    for (const TransceiverRef &t : _transceivers)
        if (t->_branch)
            t->_branch->detach();
    if (_impl->pipeline) {
        // Going to NULL waits for the streaming threads to end. Only after that may the tracks go
        // which their callbacks use by bare pointer.
        gst_element_set_state(_impl->pipeline, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(_impl->pipeline);
        // The handler points into the Impl, so it is taken off here. Flushing then throws away
        // what the bus still holds, since a message keeps its source element alive.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_bus_set_flushing(bus, TRUE);
        gst_object_unref(bus);
    }
    for (const TransceiverRef &t : _transceivers) {
        // A request pad has to be given back to webrtcbin while both still exist, so this comes
        // before the branch drops its reference.
        if (t->_branch && t->_branch->pad)
            gst_element_release_request_pad(_impl->webrtc, t->_branch->pad);
        t->_branch.reset();
        // Others may hold the transceiver for longer than the connection lives; without an owner
        // it cannot reach back into freed memory.
        t->_owner = nullptr;
    }
    {
        std::lock_guard guard(_impl->levelsLock);
        _impl->levels.clear();
    }
    // Stopping comes before the list is emptied, as whoever still holds a track keeps the object
    // and has to find it ended.
    for (const auto &r : _impl->remote)
        r->stop();
    _impl->remote.clear();
    for (DataChannel *channel : _channels) {
        // Each channel is first cut off from the native side and then told its final state, so no
        // later native report can follow it.
        channel->cut();
        channel->noteState(QStringLiteral("closed"));
    }
    if (_impl->webrtc) {
        // The element's reference goes before the pipeline's; the last release of the pipeline
        // then frees the elements inside.
        gst_object_unref(_impl->webrtc);
        _impl->webrtc = nullptr;
    }
    if (_impl->pipeline) {
        gst_object_unref(_impl->pipeline);
        _impl->pipeline = nullptr;
    }
    // Set directly and without a signal: the one who closes the connection knows it already, and
    // noteState ignores reports from now on.
    _state = QStringLiteral("closed");
}

} // namespace stelvane::voice::gst
