/*
 * Cleans file and folder names and converts file records to and from JSON. Reading goes from
 * fromJson() to readRecord(), which passes names and folders through the same cleaning and refuses
 * the record when an essential field is bad, while a bad thumbnail, folder or picture side is
 * merely dropped. The folder helpers work purely on "/"-joined text and never touch the disk.
 */
#include "quorvel_messaging/files/space_file.h"

#include "stelvane_base/bytes.h"

#include <QRegularExpression>

#include <cmath>

namespace quorvel {

namespace {

// The device name must be the whole name or stand right before a dot: "con.txt" matches, "console"
// does not.
bool isWindowsDevice(const QString &name) {
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?\\z"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

std::optional<qint64> truncated(const stelvane::Json &v) {
    if (!v.is_number())
        return std::nullopt;
    const double d = std::trunc(v.get<double>());
    // Past the 64-bit range (or not finite) no integer stands for it.
    constexpr double edge = 9223372036854775808.0; // 2^63
    // The limits are uneven because -2^63 fits in a qint64 and 2^63 does not. The check must come
    // before the cast, which is undefined for a value out of range.
    if (!std::isfinite(d) || d >= edge || d < -edge)
        return std::nullopt;
    return qint64(d);
}

} // namespace

QString SpaceFile::cleanName(const QString &name) {
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const auto cat = c.category();
        // Control and format characters are dropped, not replaced, so invisible marks such as
        // direction overrides leave no trace in the name.
        if (cat == QChar::Other_Control || cat == QChar::Other_Format)
            continue;
        if (QStringLiteral("/\\:<>|?*\"").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = out.trimmed();
    // Dots and spaces can alternate at the end, so they are removed together: "a. ." becomes "a".
    while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace()))
        out.chop(1);
    if (out.isEmpty())
        return QStringLiteral("file");
    // Checked after the trailing dots are gone, so "NUL." is first cut to "NUL" and then becomes
    // "_NUL".
    if (isWindowsDevice(out))
        out.prepend(QLatin1Char('_'));
    if (out.size() > 200)
        out.truncate(200);
    return out;
}

std::optional<QString> SpaceFile::cleanFolder(const QString &path) {
    QStringList names;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        QString s = part.trimmed();
        bool dotsOnly = true;
        for (QChar c : s)
            if (c != QLatin1Char('.') && !c.isSpace())
                dotsOnly = false;
        // Skipped before cleanName(), which would turn an empty or dots-only part into a folder
        // called "file". So "a//../b" gives "a/b": ".." is left out and does not climb a level.
        if (s.isEmpty() || dotsOnly)
            continue;
        s = cleanName(s).left(80);
        names << s;
        // Deeper levels are cut off and the path is still accepted.
        if (names.size() == 8)
            break;
    }
    if (names.isEmpty())
        return std::nullopt;
    return names.join(QLatin1Char('/'));
}

std::optional<QString> SpaceFile::cleanFolder(const stelvane::Json &value) {
    if (!value.is_string())
        return std::nullopt;
    return cleanFolder(stelvane::toQString(value.get_ref<const std::string &>()));
}

std::optional<QString> SpaceFile::folderParent(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    return path.left(slash);
}

// Without a slash lastIndexOf() gives -1, so mid(0) returns the whole path.
QString SpaceFile::folderName(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QStringList SpaceFile::folderNames(const std::optional<QString> &path) {
    // Splitting an empty text would give one empty name instead of an empty list.
    if (!path || path->isEmpty())
        return {};
    return path->split(QLatin1Char('/'));
}

QStringList SpaceFile::folderLine(const QString &path) {
    QStringList line;
    QString at;
    for (const QString &name : folderNames(path)) {
        at = at.isEmpty() ? name : at + QLatin1Char('/') + name;
        line << at;
    }
    return line;
}

bool SpaceFile::inFolder(const std::optional<QString> &path, const QString &folder) {
    if (!path)
        return false;
    // The character after the prefix must be a slash, or "a/bc" would count as lying in "a/b". The
    // size test comes first so that at() stays within the path.
    return *path == folder ||
           (path->size() > folder.size() && path->startsWith(folder) && path->at(folder.size()) == QLatin1Char('/'));
}

std::optional<QString> SpaceFile::joinFolder(const std::optional<QString> &parent, const QString &name) {
    // The joined path is cleaned as a whole, so a slash inside the name adds further levels and an
    // unusable name leaves just the parent.
    return cleanFolder(parent ? *parent + QLatin1Char('/') + name : name);
}

// Optional fields are left out when they hold their default, which readRecord() restores. Neither
// verified nor by is written, since the reader gets both from its caller.
stelvane::Json SpaceFile::toJson() const {
    stelvane::Json j = stelvane::Json::object();
    j["id"] = stelvane::toStd(id);
    j["n"] = stelvane::toStd(name);
    j["z"] = size;
    j["m"] = stelvane::toStd(mime);
    j["h"] = stelvane::toStd(sha256);
    j["k"] = key.toBase64().toStdString();
    j["p"] = noncePrefix.toBase64().toStdString();
    if (pieceSize != usualPiece)
        j["c"] = pieceSize;
    j["u"] = stelvane::toStd(uploader);
    j["at"] = at;
    if (folder)
        j["d"] = stelvane::toStd(*folder);
    if (thumb)
        j["th"] = thumb->toBase64().toStdString();
    if (width > 0)
        j["w"] = width;
    if (height > 0)
        j["ht"] = height;
    return j;
}

std::optional<SpaceFile> SpaceFile::fromJson(const stelvane::Json &value, const QString &by, std::optional<qint64> at,
                                             bool verified) {
    try {
        return readRecord(value, by, at, verified);
    } catch (const std::exception &) {
        return std::nullopt; // a value of an unexpected shape is no record
    }
}

// Checks run in an order later steps rely on: the name is cleaned before the type is derived from
// it. The record cannot set verified or by itself; its own claim about the sender goes into
// uploader.
std::optional<SpaceFile> SpaceFile::readRecord(const stelvane::Json &value, const QString &by,
                                               std::optional<qint64> at, bool verified) {
    if (!value.is_object())
        return std::nullopt;
    SpaceFile f;
    f.verified = verified;
    f.by = by;
    const auto id = stelvane::jsonText(value, "id");
    if (!id || !stelvane::isLowerHex(*id, 32))
        return std::nullopt;
    f.id = *id;
    // Demands strict base64 that decodes to exactly the given length; a shorter or longer value
    // refuses the record.
    auto bytesOf = [&](const char *k, int length) -> std::optional<QByteArray> {
        auto it = value.find(k);
        if (it == value.end() || !it->is_string())
            return std::nullopt;
        auto b = stelvane::base64Strict(it->get_ref<const std::string &>());
        if (!b || b->size() != length)
            return std::nullopt;
        return b;
    };
    auto k = bytesOf("k", 32);
    auto p = bytesOf("p", 8);
    if (!k || !p)
        return std::nullopt;
    f.key = *k;
    f.noncePrefix = *p;
    const auto n = stelvane::jsonText(value, "n");
    if (!n)
        return std::nullopt;
    f.name = cleanName(*n);
    auto z = value.find("z");
    if (z == value.end())
        return std::nullopt;
    const auto size = truncated(*z);
    if (!size || *size < 0 || *size > mostSize)
        return std::nullopt;
    f.size = *size;
    auto c = value.find("c");
    if (c != value.end() && !c->is_null()) {
        const auto piece = truncated(*c);
        // A power of two shares no bit with the number below it: 4096 & 4095 is 0 and passes,
        // while 6144 & 6143 is 4096 and refuses the record.
        if (!piece || *piece < 4096 || *piece > 4194304 || (*piece & (*piece - 1)) != 0)
            return std::nullopt;
        f.pieceSize = *piece;
    }
    f.sha256 = stelvane::jsonText(value, "h").value_or(QString());
    // A missing digest is accepted as empty, but one that is present must be 64 lower-case hex
    // digits.
    if (!f.sha256.isEmpty() && !stelvane::isLowerHex(f.sha256, 64))
        return std::nullopt;
    f.mime = stelvane::jsonText(value, "m").value_or(FileKind::mimeOf(f.name));
    f.uploader = stelvane::jsonText(value, "u").value_or(QString());
    auto a = value.find("at");
    // Only a missing or null time takes the caller's value; one that is present but unusable
    // becomes 0.
    if (a == value.end() || a->is_null())
        f.at = at.value_or(0);
    else
        f.at = truncated(*a).value_or(0);
    if (auto d = value.find("d"); d != value.end())
        f.folder = cleanFolder(*d);
    if (const auto th = stelvane::jsonText(value, "th")) {
        auto b = stelvane::base64Strict(stelvane::toStd(*th));
        // An oversized or undecodable thumbnail is left off and the record still stands.
        if (b && b->size() <= mostThumb)
            f.thumb = *b;
    }
    // Gives 0 for a side that is missing or out of range, so a width of 20000 reads as 0, which
    // toJson() then leaves out.
    auto side = [&](const char *key) {
        auto it = value.find(key);
        if (it == value.end())
            return 0;
        const auto v = truncated(*it);
        return v && *v >= 0 && *v <= mostSide ? int(*v) : 0;
    };
    f.width = side("w");
    f.height = side("ht");
    return f;
}

} // namespace quorvel
