/*
 * Reduces language tags to short codes and uses them to remember a viewer's track choice and
 * reapply it to another file. A choice is stored through _write as a code, or as "off" for
 * subtitles; plan() reads it back through _read and compares it by code with the tracks at hand,
 * so a choice made on "deu" also finds a track tagged "ger". The plan is only returned: switching
 * tracks is left to the caller. Track labels use the same codes, so differently tagged tracks of
 * one language share a name.
 */
#include "stelvane_voice/video/track_memory.h"

#include <QHash>
#include <QRegularExpression>

namespace stelvane::voice::video {

namespace {

struct Language {
    const char *code;
    const char *tags; // three-letter forms, blank-separated
    const char *name;
};

// Tags must be lower case and parted by exactly one blank, because threeLetter() splits on it and
// normalLanguage() looks up lower-cased text.
constexpr Language languageTable[] = {
    {"en", "eng", "English"},       {"es", "spa", "Spanish"},       {"fr", "fre fra", "French"},
    {"de", "ger deu", "German"},    {"it", "ita", "Italian"},       {"pt", "por", "Portuguese"},
    {"ja", "jpn", "Japanese"},      {"ko", "kor", "Korean"},        {"zh", "chi zho", "Chinese"},
    {"ru", "rus", "Russian"},       {"ar", "ara", "Arabic"},        {"hi", "hin", "Hindi"},
    {"nl", "dut nld", "Dutch"},     {"sv", "swe", "Swedish"},       {"no", "nor nob nno", "Norwegian"},
    {"da", "dan", "Danish"},        {"fi", "fin", "Finnish"},       {"pl", "pol", "Polish"},
    {"tr", "tur", "Turkish"},       {"el", "gre ell", "Greek"},     {"he", "heb", "Hebrew"},
    {"th", "tha", "Thai"},          {"vi", "vie", "Vietnamese"},    {"id", "ind", "Indonesian"},
    {"uk", "ukr", "Ukrainian"},     {"cs", "cze ces", "Czech"},     {"hu", "hun", "Hungarian"},
    {"ro", "rum ron", "Romanian"},  {"fa", "per fas", "Persian"},   {"ms", "may msa", "Malay"},
    {"tl", "fil tgl", "Filipino"},  {"ca", "cat", "Catalan"},       {"hr", "hrv", "Croatian"},
    {"sr", "srp", "Serbian"},       {"bg", "bul", "Bulgarian"},     {"sk", "slo slk", "Slovak"},
    {"sl", "slv", "Slovenian"},     {"et", "est", "Estonian"},      {"lv", "lav", "Latvian"},
    {"lt", "lit", "Lithuanian"},    {"is", "ice isl", "Icelandic"}, {"bn", "ben", "Bengali"},
    {"ta", "tam", "Tamil"},         {"te", "tel", "Telugu"},        {"ur", "urd", "Urdu"},
    {"eu", "baq eus", "Basque"},    {"gl", "glg", "Galician"},      {"cy", "wel cym", "Welsh"},
    {"ga", "gle", "Irish"},
};

const QHash<QString, QString> &threeLetter()
{
    // Built once, on first use; "fre fra" gives two entries that both lead to "fr".
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const Language &l : languageTable)
            for (const QString &t : QString::fromLatin1(l.tags).split(QLatin1Char(' ')))
                m.insert(t, QString::fromLatin1(l.code));
        return m;
    }();
    return map;
}

bool meansNoLanguage(const QString &t)
{
    static const QStringList none = {QStringLiteral("und"), QStringLiteral("unk"), QStringLiteral("mis"), QStringLiteral("mul"),
                                     QStringLiteral("zxx"), QStringLiteral("qaa"), QStringLiteral("auto")};
    return none.contains(t);
}

} // namespace

std::optional<QString> normalLanguage(const std::optional<QString> &tag)
{
    if (!tag)
        return std::nullopt;
    static const QRegularExpression cut(QStringLiteral("[-_]"));
    // Only the part before the first hyphen or underscore counts, so "pt-BR" and "pt_PT" both
    // become "pt" and are one language to trackIn().
    const QString piece = tag->trimmed().toLower().split(cut).value(0);
    if (piece.isEmpty() || meansNoLanguage(piece))
        return std::nullopt;
    if (const auto it = threeLetter().constFind(piece); it != threeLetter().constEnd())
        return *it;
    // Two-letter codes and tags outside the table pass through as they are: two tracks tagged
    // "xyz" still match each other, and their label shows "XYZ".
    return piece;
}

std::optional<QString> languageName(const QString &code)
{
    for (const Language &l : languageTable)
        if (code == QLatin1String(l.code))
            return QString::fromLatin1(l.name);
    return std::nullopt;
}

std::optional<MediaTrack> trackIn(const QList<MediaTrack> &tracks, const std::optional<QString> &wanted)
{
    const std::optional<QString> code = normalLanguage(wanted);
    // Two empty optionals compare equal, so without this return a missing choice would match the
    // first track that has no language.
    if (!code)
        return std::nullopt;
    for (const MediaTrack &t : tracks)
        if (normalLanguage(t.language) == code)
            return t;
    return std::nullopt;
}

QStringList trackLabels(const QList<MediaTrack> &tracks)
{
    QStringList labels;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const MediaTrack &t = tracks[i];
        std::optional<QString> name;
        if (const auto code = normalLanguage(t.language))
            name = languageName(*code).value_or(code->toUpper());
        const std::optional<QString> title = t.title ? std::optional<QString>(t.title->trimmed()) : std::nullopt;
        // A title that merely repeats the name is dropped: an English track titled "english" is
        // labelled "English", one titled "Commentary" becomes "English · Commentary".
        const bool adds = title && !title->isEmpty() && (!name || title->compare(*name, Qt::CaseInsensitive) != 0);
        if (name && adds)
            labels << *name + QStringLiteral(" · ") + *title;
        else if (name)
            labels << *name;
        else if (adds)
            labels << *title;
        else
            labels << QStringLiteral("Track %1").arg(i + 1);
    }
    // All labels are counted before any is changed, since the first of a repeated label needs a
    // number too: Japanese, English, Japanese becomes "Japanese 1", "English", "Japanese 2".
    QHash<QString, int> seen, running;
    for (const QString &l : std::as_const(labels))
        ++seen[l];
    for (QString &l : labels)
        if (seen.value(l) > 1)
            l = l + QLatin1Char(' ') + QString::number(++running[l]);
    return labels;
}

QString TrackPlan::toString() const
{
    return QStringLiteral("TrackPlan(audio: %1, subtitle: %2, off: %3)")
        .arg(audio.value_or(QStringLiteral("null")), subtitle.value_or(QStringLiteral("null")),
             off ? QStringLiteral("true") : QStringLiteral("false"));
}

TrackPlan TrackMemory::plan(const VideoTracks &tracks) const
{
    TrackPlan plan;
    const QString audioPref = _read(QString::fromLatin1(audioKey));
    // The match is compared with audioShown(), which resolves "auto" to the first track. With
    // tracks 1 (eng) and 2 (jpn) on "auto", a stored "ja" plans track 2, while a stored "en" plans
    // nothing.
    if (!audioPref.isEmpty() && tracks.audio.size() >= 2)
        if (const auto t = trackIn(tracks.audio, audioPref); t && t->id != tracks.audioShown())
            plan.audio = t->id;
    const QString subPref = _read(QString::fromLatin1(subtitleKey));
    if (subPref == QLatin1String("off")) {
        // Any value in subtitleOn counts as on, even one that names no listed track; with
        // subtitles already off the plan asks nothing.
        plan.off = tracks.subtitleOn.has_value();
    } else if (!subPref.isEmpty()) {
        if (const auto t = trackIn(tracks.subtitles, subPref); t && t->id != tracks.subtitleOn)
            plan.subtitle = t->id;
    }
    return plan;
}

void TrackMemory::choseAudio(const MediaTrack &track) const
{
    // A track without a usable language writes nothing, so the earlier choice stays stored.
    if (const auto code = normalLanguage(track.language))
        _write(QString::fromLatin1(audioKey), *code);
}

void TrackMemory::choseSubtitle(const std::optional<MediaTrack> &track) const
{
    if (!track) {
        _write(QString::fromLatin1(subtitleKey), QStringLiteral("off"));
        return;
    }
    if (const auto code = normalLanguage(track->language))
        _write(QString::fromLatin1(subtitleKey), *code);
}

} // namespace stelvane::voice::video
