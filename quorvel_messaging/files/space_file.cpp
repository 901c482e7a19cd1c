#include "quorvel_messaging/files/space_file.h"

#include "quorvel_messaging/files/file_kinds.h"
#include "stelvane_base/bytes.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace quorvel {

namespace {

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
        if (cat == QChar::Other_Control || cat == QChar::Other_Format)
            continue;
        if (QStringLiteral("/\\:<>|?*\"").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = out.trimmed();
    while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace()))
        out.chop(1);
    if (out.isEmpty())
        return QStringLiteral("file");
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
        if (s.isEmpty() || dotsOnly)
            continue;
        s = cleanName(s).left(80);
        names << s;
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

QString SpaceFile::folderName(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QStringList SpaceFile::folderNames(const std::optional<QString> &path) {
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
    return *path == folder ||
           (path->size() > folder.size() && path->startsWith(folder) && path->at(folder.size()) == QLatin1Char('/'));
}

std::optional<QString> SpaceFile::joinFolder(const std::optional<QString> &parent, const QString &name) {
    return cleanFolder(parent ? *parent + QLatin1Char('/') + name : name);
}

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
        if (!piece || *piece < 4096 || *piece > 4194304 || (*piece & (*piece - 1)) != 0)
            return std::nullopt;
        f.pieceSize = *piece;
    }
    f.sha256 = stelvane::jsonText(value, "h").value_or(QString());
    if (!f.sha256.isEmpty() && !stelvane::isLowerHex(f.sha256, 64))
        return std::nullopt;
    f.mime = stelvane::jsonText(value, "m").value_or(FileKind::mimeOf(f.name));
    f.uploader = stelvane::jsonText(value, "u").value_or(QString());
    auto a = value.find("at");
    if (a == value.end() || a->is_null())
        f.at = at.value_or(0);
    else
        f.at = truncated(*a).value_or(0);
    if (auto d = value.find("d"); d != value.end())
        f.folder = cleanFolder(*d);
    if (const auto th = stelvane::jsonText(value, "th")) {
        auto b = stelvane::base64Strict(stelvane::toStd(*th));
        if (b && b->size() <= mostThumb)
            f.thumb = *b;
    }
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

QString FileKind::endingOf(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

namespace {

struct KindWords {
    const char *label;
    const char *icon;
    const char *hue;
};

const KindWords kKindWords[FileKind::count] = {
    {"Picture", "image", "purple"},       {"Video", "film", "rose"},          {"Audio", "music", "mint"},
    {"PDF", "scroll-text", "coral"},      {"Document", "file-text", "blue"},  {"Spreadsheet", "table", "green"},
    {"Slides", "chart-column", "orange"}, {"Archive", "archive", "amber"},    {"Code", "file-code", "cyan"},
    {"Text", "text-align-start", "indigo"}, {"File", "file", "slate"},
};

const QHash<QString, FileKind> &kindByEnding() {
    static const QHash<QString, FileKind> table = [] {
        const std::pair<FileKind::Value, const char *> lists[] = {
            {FileKind::image, "jpg jpeg png gif webp heic heif bmp svg tif tiff avif ico"},
            {FileKind::video, "mp4 mov m4v mkv webm avi 3gp wmv"},
            {FileKind::audio, "mp3 m4a aac wav flac ogg oga opus aiff aif amr mid midi"},
            {FileKind::pdf, "pdf"},
            {FileKind::doc, "doc docx odt rtf pages epub"},
            {FileKind::sheet, "xls xlsx ods csv tsv numbers"},
            {FileKind::slides, "ppt pptx odp key"},
            {FileKind::archive, "zip rar 7z tar gz tgz bz2 xz dmg iso apk pkg"},
            {FileKind::code, "dart js mjs ts tsx jsx py rb go rs java kt kts swift c h cc cpp hpp cs php sh zsh bash "
                             "ps1 sql html htm css scss json yaml yml toml xml gradle lua r scala vue svelte"},
            {FileKind::text, "txt md markdown log ini cfg conf srt vtt"},
        };
        QHash<QString, FileKind> t;
        for (const auto &[kind, words] : lists)
            for (const QString &e : QString::fromLatin1(words).split(QLatin1Char(' ')))
                t.insert(e, kind);
        return t;
    }();
    return table;
}

} // namespace

FileKind FileKind::of(const QString &name, const QString &mime) {
    const auto it = kindByEnding().constFind(endingOf(name));
    if (it != kindByEnding().constEnd())
        return *it;
    const QString m = mime.toLower();
    auto has = [&m](const char *part) { return m.contains(QLatin1String(part)); };
    if (m.startsWith(QLatin1String("image/")))
        return image;
    if (m.startsWith(QLatin1String("video/")))
        return video;
    if (m.startsWith(QLatin1String("audio/")))
        return audio;
    if (m == QLatin1String("application/pdf"))
        return pdf;
    if (has("zip") || has("compressed") || has("tar"))
        return archive;
    if (has("spreadsheet") || has("excel"))
        return sheet;
    if (has("presentation") || has("powerpoint"))
        return slides;
    if (has("word") || has("opendocument.text"))
        return doc;
    if (m.startsWith(QLatin1String("text/")))
        return text;
    return other;
}

QString FileKind::label() const { return QString::fromLatin1(kKindWords[_value].label); }
QString FileKind::icon() const { return QString::fromLatin1(kKindWords[_value].icon); }
QString FileKind::hue() const { return QString::fromLatin1(kKindWords[_value].hue); }

bool FileKind::drawsAsPicture(const QString &name, const QString &mime) {
    if (of(name, mime) != image)
        return false;
    const QString ending = endingOf(name);
    const QString m = mime.toLower();
    if (ending == QLatin1String("svg") || (ending.isEmpty() && m.startsWith(QLatin1String("image/svg"))))
        return false;
    if (ending == QLatin1String("heic") || ending == QLatin1String("heif") ||
        (ending.isEmpty() && (m.startsWith(QLatin1String("image/heic")) || m.startsWith(QLatin1String("image/heif")))))
        return file_kinds::readsHeic && file_kinds::readsHeic();
    return true;
}

QString FileKind::mimeOf(const QString &name) {
    static const QHash<QString, QString> table{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("m4v"), QStringLiteral("video/x-m4v")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("flac"), QStringLiteral("audio/flac")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("oga"), QStringLiteral("audio/ogg")},
        {QStringLiteral("opus"), QStringLiteral("audio/opus")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
    };
    return table.value(endingOf(name), QStringLiteral("application/octet-stream"));
}

} // namespace quorvel
