/*
 * Reads and writes the board's messages at byte level. Outgoing messages are built from the inside
 * out with MeshOut, each inner message becoming a length-prefixed field of the next, and frame()
 * puts the start marker and length in front. Incoming bytes go through MeshFramer, which keeps
 * incomplete frames between calls; each payload it returns can then be given to parseFromRadio().
 * All parsing rests on meshFields(), which throws on broken input; parseFromRadio() and
 * routingError() turn that into a return value.
 */
#include "stelvane_routes/lora/mesh_wire.h"

namespace stelvane::routes {

namespace {

constexpr char kStart1 = char(0x94);
constexpr char kStart2 = char(0xC3);

enum : int { kVarint = 0, kFixed64 = 1, kBytes = 2, kFixed32 = 5 };

// Starts at the last byte, so the first one ends up lowest: 02 B0 00 00 gives 0xB002. The caller
// must have checked that n bytes are there.
quint64 littleEndian(const char *at, int n)
{
    quint64 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | quint8(at[i]);
    return v;
}

// Walks once through a message, field by field. It holds only a reference, so the byte array must
// outlive the reader.
class FieldReader {
public:
    explicit FieldReader(const QByteArray &bytes) : _b(bytes) {}

    bool atEnd() const { return _at >= _b.size(); }

    // The key holds the field number above its low three bits, which are the wire type: 0x18 is
    // field 3 as a varint. Each case must move past its whole value, or the next key would be read
    // from the middle of it.
    MeshField next()
    {
        const quint64 key = varint();
        MeshField f;
        f.field = int(key >> 3);
        f.wireType = int(key & 7);
        switch (f.wireType) {
        case kVarint:
            f.value = varint();
            break;
        case kFixed64:
            f.value = littleEndian(take(8, "fixed64 cut short"), 8);
            break;
        case kBytes: {
            const quint64 n = varint();
            // Compared as unsigned 64-bit numbers before the cast, so a huge length cannot turn
            // negative and slip through.
            if (n > quint64(_b.size() - _at))
                throw MeshWireError(QStringLiteral("bytes cut short"));
            f.value = n;
            f.bytes = _b.mid(_at, qsizetype(n));
            _at += qsizetype(n);
            break;
        }
        case kFixed32:
            f.value = littleEndian(take(4, "fixed32 cut short"), 4);
            break;
        default:
            throw MeshWireError(QStringLiteral("unknown wire type"));
        }
        return f;
    }

private:
    // Takes seven bits per byte, lowest group first, until a byte has its top bit clear: AC 02
    // gives 0x2C + (2 << 7) = 300. Running out of input and ten bytes without an end both lead to
    // the same error.
    quint64 varint()
    {
        quint64 v = 0;
        for (int i = 0; i < 10; ++i) {
            if (_at >= _b.size())
                break;
            const quint8 byte = quint8(_b[_at++]);
            v |= quint64(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80))
                return v;
        }
        throw MeshWireError(QStringLiteral("varint cut short"));
    }
    // Checks the length before moving on, so the returned pointer has n readable bytes behind it.
    // It points into the reader's input and lives no longer than that.
    const char *take(qsizetype n, const char *cutShort)
    {
        if (_b.size() - _at < n)
            throw MeshWireError(QString::fromLatin1(cutShort));
        const char *at = _b.constData() + _at;
        _at += n;
        return at;
    }

    const QByteArray &_b;
    qsizetype _at = 0;
};

// Lets a number field arrive as a varint or at fixed width; callers ignore other wire types.
bool isNumber(const MeshField &f) { return f.wireType == kVarint || f.wireType == kFixed32 || f.wireType == kFixed64; }

// Fills in the packet readPacket() is building. A repeated field overwrites the earlier value, and
// numbers keep their low 32 bits.
void readData(const QByteArray &bytes, MeshPacket &p)
{
    for (const MeshField &f : meshFields(bytes)) {
        if (f.field == 1 && isNumber(f))
            p.port = quint32(f.value);
        else if (f.field == 2 && f.wireType == kBytes)
            p.payload = f.bytes;
        else if (f.field == 6 && isNumber(f))
            p.requestId = quint32(f.value);
    }
}

// An encrypted packet is only marked as such; its sealed bytes are not kept, so port and payload
// stay at their defaults unless field 4 is there too.
MeshPacket readPacket(const QByteArray &bytes)
{
    MeshPacket p;
    for (const MeshField &f : meshFields(bytes)) {
        if (f.field == 1 && isNumber(f))
            p.from = quint32(f.value);
        else if (f.field == 3 && isNumber(f))
            p.channel = quint32(f.value);
        else if (f.field == 4 && f.wireType == kBytes)
            readData(f.bytes, p);
        else if (f.field == 5)
            p.encrypted = true;
    }
    return p;
}

} // namespace

void MeshOut::raw(quint64 value)
{
    // The body runs at least once, so 0 is written as one 00 byte. 300 becomes AC 02: the low
    // seven bits with the top bit set, then the rest.
    do {
        quint8 byte = quint8(value & 0x7F);
        value >>= 7;
        if (value)
            byte |= 0x80;
        _bytes.append(char(byte));
    } while (value);
}

void MeshOut::varint(int field, quint64 value)
{
    raw(quint64(field) << 3 | kVarint);
    raw(value);
}

void MeshOut::fixed32(int field, quint32 value)
{
    // The width follows from the wire type, so no length is written, and small values take four
    // bytes too.
    raw(quint64(field) << 3 | kFixed32);
    for (int i = 0; i < 4; ++i)
        _bytes.append(char((value >> (8 * i)) & 0xFF));
}

void MeshOut::bytesField(int field, const QByteArray &bytes)
{
    raw(quint64(field) << 3 | kBytes);
    raw(quint64(bytes.size()));
    _bytes.append(bytes);
}

// All or nothing: one broken field loses those read before it. Empty input gives an empty list.
std::vector<MeshField> meshFields(const QByteArray &bytes)
{
    std::vector<MeshField> out;
    FieldReader reader(bytes);
    while (!reader.atEnd())
        out.push_back(reader.next());
    return out;
}

namespace mesh_wire {

QByteArray frame(const QByteArray &message)
{
    if (message.size() > kMostFrame)
        throw MeshWireError(QStringLiteral("frame too long: ") + QString::number(message.size()));
    QByteArray out;
    out.reserve(message.size() + 4);
    out.append(kStart1).append(kStart2);
    // The length goes high byte first, as MeshFramer::add() reads it: 300 is written as 01 2C.
    out.append(char((message.size() >> 8) & 0xFF)).append(char(message.size() & 0xFF));
    out.append(message);
    return out;
}

// Nests the payload in data, data in a packet and the packet in the outer message. Field 1 of the
// packet, which readPacket() takes as the sender, is not written. The result still has to go
// through frame().
QByteArray sendPacket(quint32 id, const QByteArray &payload, quint32 to, bool wantAck)
{
    MeshOut data;
    data.varint(1, kPrivatePort);
    data.bytesField(2, payload);
    MeshOut packet;
    packet.fixed32(2, to);
    packet.varint(3, 0);
    packet.message(4, data.bytes());
    packet.fixed32(6, id);
    if (wantAck)
        packet.varint(10, 1);
    MeshOut toRadio;
    toRadio.message(1, packet.bytes());
    return toRadio.bytes();
}

QByteArray wantConfig(quint32 id)
{
    MeshOut toRadio;
    toRadio.varint(3, id);
    return toRadio.bytes();
}

QByteArray heartbeat()
{
    MeshOut toRadio;
    // The field is present but empty, which comes out as the two bytes 3A 00.
    toRadio.message(7, {});
    return toRadio.bytes();
}

QByteArray wake()
{
    return QByteArray(32, kStart2);
}

// Fields may come in any order, and unknown ones are skipped. An error at any depth discards the
// whole result; empty input gives a result with nothing set.
std::optional<FromRadio> parseFromRadio(const QByteArray &bytes)
{
    try {
        FromRadio out;
        for (const MeshField &f : meshFields(bytes)) {
            if (f.field == 2 && f.wireType == kBytes) {
                out.packet = readPacket(f.bytes);
            } else if (f.field == 3 && f.wireType == kBytes) {
                for (const MeshField &info : meshFields(f.bytes)) {
                    if (info.field == 1 && isNumber(info))
                        out.ownNode = quint32(info.value);
                }
            } else if (f.field == 7 && isNumber(f)) {
                out.configCompleteId = quint32(f.value);
            } else if (f.field == 8 && isNumber(f)) {
                out.rebooted = f.value != 0;
            } else if (f.field == 11 && f.wireType == kBytes) {
                (void)meshFields(f.bytes); // read through: a broken one spoils the message
            }
        }
        return out;
    } catch (const MeshWireError &) {
        return std::nullopt;
    }
}

int routingError(const QByteArray &payload)
{
    try {
        // The whole payload is read before field 3 is looked for, so damage after a good code also
        // gives -1. A lone 18 is a key without its value and gives -1 as well.
        for (const MeshField &f : meshFields(payload)) {
            if (f.field == 3)
                return int(f.value);
        }
        return 0;
    } catch (const MeshWireError &) {
        return -1;
    }
}

} // namespace mesh_wire

// Takes chunks cut at any point and returns the payloads that are now complete, possibly none or
// several. A marker, header or body that is cut off waits in the buffer for the next call.
QList<QByteArray> MeshFramer::add(const QByteArray &bytes)
{
    QList<QByteArray> out;
    _buffer.append(bytes);
    for (;;) {
        qsizetype start = -1;
        for (qsizetype i = 0; i + 1 < _buffer.size(); ++i) {
            if (_buffer[i] == kStart1 && _buffer[i + 1] == kStart2) {
                start = i;
                break;
            }
        }
        if (start < 0) {
            // A trailing 94 may be the first half of a marker whose C3 comes with the next chunk;
            // without it that frame would be lost.
            const bool keepLast = !_buffer.isEmpty() && _buffer.back() == kStart1;
            _buffer = keepLast ? QByteArray(1, kStart1) : QByteArray();
            break;
        }
        _buffer.remove(0, start);
        if (_buffer.size() < 4)
            break;
        const int length = (quint8(_buffer[2]) << 8) | quint8(_buffer[3]);
        if (length > mesh_wire::kMostFrame) {
            // Only the marker goes, not the claimed length, so a real frame close behind it is
            // still found.
            _buffer.remove(0, 2); // a false start
            continue;
        }
        if (_buffer.size() < 4 + length)
            break;
        out.push_back(_buffer.mid(4, length));
        _buffer.remove(0, 4 + length);
    }
    return out;
}

} // namespace stelvane::routes
