/*
 * Sorts files into kinds by the ending of their name, with the MIME type as the fallback, and
 * gives each kind its label, icon and hue. endingOf is the base of the rest: of looks its result
 * up in a table, drawsAsPicture uses it to single out picture formats that need care, and mimeOf
 * maps it to a MIME type. The lookup tables are built on first use and don't change afterwards.
 */
#include "quorvel_messaging/kinds/file_kind.h"

#include <QHash>
#include <QStringList>

#include <utility>

namespace quorvel {

// Only the part after the last dot counts, in lower case: "Photo.JPG" gives "jpg" and "a.tar.gz"
// gives "gz". A leading dot alone, as in ".bashrc", or a dot at the very end, as in "notes.",
// gives an empty ending.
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

// The rows are indexed by the numeric value of the kind, so they must stand in the order of the
// enum. A new kind needs its row at the matching place, or the kinds after it get the wrong words.
const KindWords kKindWords[FileKind::count] = {
    {"Picture", "image", "purple"},       {"Video", "film", "rose"},          {"Audio", "music", "mint"},
    {"PDF", "scroll-text", "coral"},      {"Document", "file-text", "blue"},  {"Spreadsheet", "table", "green"},
    {"Slides", "chart-column", "orange"}, {"Archive", "archive", "amber"},    {"Code", "file-code", "cyan"},
    {"Text", "text-align-start", "indigo"}, {"File", "file", "slate"},
};

const QHash<QString, FileKind> &kindByEnding() {
    static const QHash<QString, FileKind> table = [] {
        // Endings are written in lower case and parted by single spaces, since endingOf lowers its
        // result and the split below is on one space. An ending listed twice would take the later
        // kind.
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

// A known ending wins over the MIME type: "clip.ts" is code even when it comes as a video type.
// The MIME type decides only for names with no ending or an unknown one.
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
    // This compares the whole type, so one with parameters after it does not match here.
    if (m == QLatin1String("application/pdf"))
        return pdf;
    // The following checks look for parts of the type, because office and archive types come in
    // many long forms; "application/gzip" matches through "zip". The first match wins, so their
    // order matters.
    if (has("zip") || has("compressed") || has("tar"))
        return archive;
    if (has("spreadsheet") || has("excel"))
        return sheet;
    if (has("presentation") || has("powerpoint"))
        return slides;
    // "word" covers both "application/msword" and the long wordprocessingml type, and the second
    // part covers OpenDocument text.
    if (has("word") || has("opendocument.text"))
        return doc;
    // Any text type ends up here when the ending did not decide, so "text/csv" under a name
    // without an ending is text, while "list.csv" is a sheet.
    if (m.startsWith(QLatin1String("text/")))
        return text;
    return other;
}

QString FileKind::label() const { return QString::fromLatin1(kKindWords[_value].label); }
QString FileKind::icon() const { return QString::fromLatin1(kKindWords[_value].icon); }
QString FileKind::hue() const { return QString::fromLatin1(kKindWords[_value].hue); }

// Narrower than the image kind: an SVG is an image by kind but is not drawn as a picture.
bool FileKind::drawsAsPicture(const QString &name, const QString &mime) {
    if (of(name, mime) != image)
        return false;
    const QString ending = endingOf(name);
    const QString m = mime.toLower();
    // For a name without an ending the MIME type stands in. The prefix test also matches
    // "image/svg+xml".
    if (ending == QLatin1String("svg") || (ending.isEmpty() && m.startsWith(QLatin1String("image/svg"))))
        return false;
    // HEIC and HEIF are drawn only if the readsHeic hook is set and says yes; with no hook they
    // count as not drawable.
    if (ending == QLatin1String("heic") || ending == QLatin1String("heif") ||
        (ending.isEmpty() && (m.startsWith(QLatin1String("image/heic")) || m.startsWith(QLatin1String("image/heif")))))
        return file_kinds::readsHeic && file_kinds::readsHeic();
    return true;
}

// Goes by the ending alone and covers fewer endings than the kind table: "avi" is a video to of,
// yet gets the general type here.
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
    // The fallback also serves names without an ending, so the result is never empty.
    return table.value(endingOf(name), QStringLiteral("application/octet-stream"));
}

} // namespace quorvel
