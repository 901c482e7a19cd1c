/*
 * Turns keys, ids, addresses and frames into the exact bytes used on the local network, and parses
 * beacons and frames back. Each mark, knock, proof and seal key is an HMAC over a label and joined
 * fields, so both devices must join the same fields in the same order. LanBeacon has a fixed
 * layout that decode() checks strictly. LanFramer alone keeps state between calls: the unfinished
 * tail of a stream and whether it has broken.
 */
#include "quorvel_messaging/net/lan/lan_words.h"

#include "stelvane_crypto/net_crypto.h"

#include <QStringList>

#include <algorithm>

namespace quorvel::lan {

using stelvane::crypto::NetCrypto;

namespace {

const QByteArray kMagic("\x51\x4C\x01", 3);

QByteArray idBytes(const QString &id)
{
    return QByteArray::fromHex(id.toLatin1());
}

// The four parts of a dotted address, -1 for a part that is not a number.
std::optional<QList<int>> partsOf(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    QList<int> out;
    for (const QString &p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        out << (ok ? n : -1);
    }
    for (int n : out) {
        if (n < 0 || n > 255)
            return std::nullopt;
    }
    return out;
}

quint32 readN32(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

} // namespace

namespace LanWords {

QByteArray keyOf(const QByteArray &peerKey)
{
    return NetCrypto::derive(peerKey, QStringLiteral("lan"));
}

quint32 bucketOf(qint64 ms)
{
    return quint32(ms / 600000);
}

QByteArray n32(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return out;
}

QByteArray n16(quint16 value)
{
    QByteArray out(2, '\0');
    out[0] = char(value >> 8);
    out[1] = char(value & 0xFF);
    return out;
}

std::optional<QByteArray> addressBytes(const QString &address)
{
    const auto parts = partsOf(address);
    if (!parts)
        return std::nullopt;
    QByteArray out;
    for (int n : *parts)
        out.append(char(n));
    return out;
}

std::optional<QByteArray> mark(const QByteArray &key, const QString &address, quint32 bucket, const QString &senderId,
                               const QByteArray &run, quint16 port, const QString &receiverId)
{
    const auto where = addressBytes(address);
    if (!where)
        return std::nullopt;
    // The mark covers sender, receiver, period, run, port and address, so a change in any of them
    // gives different bytes. It is cut to 8 to fit a beacon's slot.
    QByteArray data = QByteArrayLiteral("quorvel-lan beacon v2\n");
    data += idBytes(senderId) + idBytes(receiverId) + n32(bucket) + run + n16(port) + *where;
    return NetCrypto::hmac(key, data).left(8);
}

QByteArray noise(const QByteArray &noiseKey, const QString &address, quint32 bucket, quint32 index)
{
    QByteArray data = QByteArrayLiteral("quorvel-lan noise v1\n");
    // The address has no fixed length as text, so a zero byte ends it before the index. The index
    // sets apart noise marks made for one beacon.
    data += n32(bucket) + address.toUtf8() + QByteArray(1, '\0') + n32(index);
    return NetCrypto::hmac(noiseKey, data).left(8);
}

QByteArray knock(const QByteArray &key, quint32 bucket, const QByteArray &dialRun, const QString &dialId,
                 const QByteArray &answerRun, const QByteArray &dialNonce, const QString &answerId)
{
    QByteArray data = QByteArrayLiteral("quorvel-lan knock v1\n");
    // The ids go first here, though the parameters begin with the bucket and the dialler's run;
    // another order would give a different knock.
    data += idBytes(dialId) + idBytes(answerId) + dialRun + answerRun + dialNonce + n32(bucket);
    return NetCrypto::hmac(key, data).left(16);
}

QByteArray transcript(const QString &dialId, const QString &answerId, const QByteArray &dialRun,
                      const QByteArray &answerRun, const QByteArray &dialNonce, const QByteArray &answerNonce)
{
    // Both sides pass the dialler's values first, whichever side they are. Nothing separates the
    // fields, so their lengths must stay fixed.
    return idBytes(dialId) + idBytes(answerId) + dialRun + answerRun + dialNonce + answerNonce;
}

QByteArray proof(const QByteArray &key, const QByteArray &transcript, bool d)
{
    QByteArray data = QByteArrayLiteral("quorvel-lan link v1 ");
    // The letter gives the two sides different proofs over one transcript, so neither can return
    // the other's as its own.
    data += (d ? "d\n" : "l\n");
    return NetCrypto::hmac(key, data + transcript);
}

QByteArray sealKey(const QByteArray &key, const QByteArray &transcript, bool d)
{
    QByteArray data = QByteArrayLiteral("quorvel-lan key v1 ");
    data += (d ? "d\n" : "l\n");
    return NetCrypto::hmac(key, data + transcript);
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered without an early exit, so the time taken does not show where the
    // first one lies.
    uchar diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

} // namespace LanWords

bool isLanAddress(const QString &address)
{
    const auto parts = partsOf(address);
    if (!parts)
        return false;
    const int a = (*parts)[0];
    const int b = (*parts)[1];
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

bool sameNet(const QString &a, const QString &b)
{
    if (!isLanAddress(a) || !isLanAddress(b))
        return false;
    const QStringList x = a.split(QLatin1Char('.'));
    const QStringList y = b.split(QLatin1Char('.'));
    return x[0].toInt() == y[0].toInt() && x[1].toInt() == y[1].toInt();
}

int byBytes(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Compared unsigned, so 0x80 sorts after 0x7F even where char is signed.
        if (a[i] != b[i])
            return int(uchar(a[i])) - int(uchar(b[i]));
    }
    return int(a.size() - b.size());
}

QByteArray LanBeacon::encode() const
{
    QByteArray out = kMagic;
    out += run.left(8).leftJustified(8, '\0');
    out += LanWords::n16(port);
    out += LanWords::n32(bucket);
    // The count has one byte and marks follow without lengths, so decode() accepts the result only
    // with at most kMostMarks marks of 8 bytes each.
    out += char(marks.size());
    for (const QByteArray &m : marks)
        out += m;
    return out;
}

std::optional<LanBeacon> LanBeacon::decode(const QByteArray &bytes)
{
    // More than 17 bytes means the count at offset 17 can be read. The size must then match
    // exactly: 8 marks make 18 + 64 = 82 bytes, and 81 or 83 are refused.
    if (bytes.size() <= 17 || !bytes.startsWith(kMagic))
        return std::nullopt;
    const int n = uchar(bytes[17]);
    if (n > kMostMarks || bytes.size() != 18 + 8 * n)
        return std::nullopt;
    LanBeacon b;
    b.run = bytes.mid(3, 8);
    b.port = quint16((uchar(bytes[11]) << 8) | uchar(bytes[12]));
    if (b.port == 0)
        return std::nullopt;
    b.bucket = readN32(bytes, 13);
    for (int i = 0; i < n; ++i)
        b.marks << bytes.mid(18 + 8 * i, 8);
    return b;
}

std::optional<QString> LanBeacon::runOf(const QByteArray &bytes)
{
    // Looser than decode(): the count, total size and port are not checked.
    if (bytes.size() <= 17 || !bytes.startsWith(kMagic))
        return std::nullopt;
    return QString::fromLatin1(bytes.mid(3, 8).toHex());
}

int LanBeacon::sizeFor(int people)
{
    // 5 people give 8, 9 give 16 and 129 give 160. Above 160 the answer is still 160, so it can be
    // less than the number asked for.
    for (int size : {8, 16, 32, 64, 128})
        if (size >= people)
            return size;
    return kMostMarks;
}

QByteArray LanFramer::wrap(const QByteArray &frame)
{
    return LanWords::n32(quint32(frame.size())) + frame;
}

QList<QByteArray> LanFramer::add(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    if (_broken)
        return frames;
    _buffer += bytes;
    qsizetype at = 0;
    while (_buffer.size() - at >= 4) {
        const qint64 length = readN32(_buffer, at);
        // Tested before waiting for the body, so an overlong length is never buffered for. The
        // next frame's start is then unknown, so the framer stays broken, but frames already
        // completed are returned.
        if (length > kLongest) {
            _broken = true;
            _buffer.clear();
            return frames;
        }
        // With 00 00 00 02 and one body byte, the loop stops and all five bytes stay buffered; the
        // next byte completes the frame.
        if (_buffer.size() - at - 4 < length)
            break;
        frames << _buffer.mid(at + 4, length);
        at += 4 + length;
    }
    _buffer.remove(0, at);
    return frames;
}

} // namespace quorvel::lan
