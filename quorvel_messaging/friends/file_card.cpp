/*
 * Turns a file card into message text and reads it back. Going out, words() joins the readable
 * line, the marker and the JSON. Coming in, of() checks the clip, the marker and its place, then
 * fromJson() checks the seed and each file. A card is taken whole or not at all: one file that
 * does not read means no card. preview() looks for the clip and the marker without parsing the
 * JSON.
 */
#include "quorvel_messaging/friends/file_card.h"

#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::Json;

namespace {

const QString kClip = QStringLiteral("📎 ");
const QString kMarker = QStringLiteral("\nQuorvel file: ");

} // namespace

QString FileCard::line() const {
    if (files.size() == 1)
        return kClip + files.first().name + QStringLiteral(" (") + file_kinds::fileSize(files.first().size) +
               QLatin1Char(')');
    return kClip + QString::number(files.size()) + QStringLiteral(" files");
}

QString FileCard::words() const {
    return line() + kMarker + QString::fromUtf8(stelvane::dumpJson(toJson()));
}

Json FileCard::toJson() const {
    Json list = Json::array();
    for (const SpaceFile &f : files) {
        Json j = f.toJson();
        // These keys stay out of the text: on reading, the message's own sender and time are
        // handed to SpaceFile::fromJson.
        j.erase("u");
        j.erase("at");
        list.push_back(std::move(j));
    }
    return Json{{"s", stelvane::toStd(seed)}, {"a", std::move(list)}};
}

std::optional<FileCard> FileCard::fromJson(const Json &json, std::optional<qint64> at, const QString &by) {
    // \z matches at the very end, where $ would also let a final line feed through.
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}\\z"));
    const auto seed = stelvane::jsonText(json, "s");
    if (!seed || !hex64.match(*seed).hasMatch())
        return std::nullopt;
    if (!json.contains("a") || !json.at("a").is_array())
        return std::nullopt;
    const Json &items = json.at("a");
    if (items.empty() || items.size() > size_t(kMostFiles))
        return std::nullopt;
    FileCard card;
    card.seed = *seed;
    for (const Json &item : items) {
        auto f = SpaceFile::fromJson(item, by, at);
        if (!f)
            return std::nullopt;
        card.files.append(*f);
    }
    return card;
}

std::optional<FileCard> FileCard::of(const QString &text, std::optional<qint64> at, const QString &by) {
    const QString t = text.trimmed();
    if (!t.startsWith(kClip))
        return std::nullopt;
    const qsizetype marker = t.indexOf(kMarker);
    // The marker starts with a line feed, which has to be the first one in the text, so a file
    // name with a line break makes no card.
    if (marker < 0 || t.indexOf(QLatin1Char('\n')) != marker)
        return std::nullopt;
    const auto parsed = stelvane::parseJson(t.mid(marker + kMarker.size()).toUtf8());
    if (!parsed)
        return std::nullopt;
    return fromJson(*parsed, at, by);
}

QString FileCard::preview(const QString &text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QString t = text.mid(start);
    const qsizetype marker = t.indexOf(kMarker);
    if (t.startsWith(kClip) && marker >= 0)
        return t.left(marker);
    return text;
}

QString FileCard::seedOf(const QByteArray &key, const QString &friendId) {
    return QString::fromLatin1(
        stelvane::crypto::NetCrypto::derive(key, QStringLiteral("friend files seed|") + friendId).toHex());
}

VoiceChannel FileCard::channelOf(const QString &seed) {
    VoiceChannel c;
    c.seed = seed;
    c.name = QStringLiteral("Sent to friends");
    c.kind = SpaceKind(SpaceKind::Files);
    return c;
}

// Shares 18432 among the pictures, held between 2048 and 8192: one gets 8192, three get 6144 each,
// five get 3686. The inner max keeps n = 0 from dividing by zero.
int FileCard::thumbMost(int n) { return std::clamp(18432 / std::max(n, 1), 2048, 8192); }

} // namespace quorvel
