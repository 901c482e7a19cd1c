/*
 * Maps language tags, typed names and the phone's language list onto one fixed table. Tags pass
 * through base() before they are looked up, so regional and older forms land on the same row. The
 * picker helpers build their lists and texts from that table, and DeviceLanguage applies the same
 * naming to what the phone reports.
 */
#include "quorvel_messaging/plugins/translate_languages.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

const QList<LanguageRow> &Languages::table()
{
    // Built once, on first use. The names are UTF-8 and need fromUtf8(), while the codes are plain
    // ASCII and can be compared as Latin-1. Rows are ordered by code, not by name.
    static const QList<LanguageRow> rows = {
        {"af", "Afrikaans", "Afrikaans"},
        {"ar", "Arabic", "العربية"},
        {"be", "Belarusian", "Беларуская"},
        {"bg", "Bulgarian", "Български"},
        {"bn", "Bengali", "বাংলা"},
        {"ca", "Catalan", "Català"},
        {"cs", "Czech", "Čeština"},
        {"cy", "Welsh", "Cymraeg"},
        {"da", "Danish", "Dansk"},
        {"de", "German", "Deutsch"},
        {"el", "Greek", "Ελληνικά"},
        {"en", "English", "English"},
        {"eo", "Esperanto", "Esperanto"},
        {"es", "Spanish", "Español"},
        {"et", "Estonian", "Eesti"},
        {"fa", "Persian", "فارسی"},
        {"fi", "Finnish", "Suomi"},
        {"fr", "French", "Français"},
        {"ga", "Irish", "Gaeilge"},
        {"gl", "Galician", "Galego"},
        {"gu", "Gujarati", "ગુજરાતી"},
        {"he", "Hebrew", "עברית"},
        {"hi", "Hindi", "हिन्दी"},
        {"hr", "Croatian", "Hrvatski"},
        {"ht", "Haitian Creole", "Kreyòl ayisyen"},
        {"hu", "Hungarian", "Magyar"},
        {"id", "Indonesian", "Bahasa Indonesia"},
        {"is", "Icelandic", "Íslenska"},
        {"it", "Italian", "Italiano"},
        {"ja", "Japanese", "日本語"},
        {"ka", "Georgian", "ქართული"},
        {"kn", "Kannada", "ಕನ್ನಡ"},
        {"ko", "Korean", "한국어"},
        {"lt", "Lithuanian", "Lietuvių"},
        {"lv", "Latvian", "Latviešu"},
        {"mk", "Macedonian", "Македонски"},
        {"mr", "Marathi", "मराठी"},
        {"ms", "Malay", "Bahasa Melayu"},
        {"mt", "Maltese", "Malti"},
        {"nl", "Dutch", "Nederlands"},
        {"no", "Norwegian", "Norsk"},
        {"pl", "Polish", "Polski"},
        {"pt", "Portuguese", "Português"},
        {"ro", "Romanian", "Română"},
        {"ru", "Russian", "Русский"},
        {"sk", "Slovak", "Slovenčina"},
        {"sl", "Slovenian", "Slovenščina"},
        {"sq", "Albanian", "Shqip"},
        {"sv", "Swedish", "Svenska"},
        {"sw", "Swahili", "Kiswahili"},
        {"ta", "Tamil", "தமிழ்"},
        {"te", "Telugu", "తెలుగు"},
        {"th", "Thai", "ไทย"},
        {"tl", "Tagalog", "Tagalog"},
        {"tr", "Turkish", "Türkçe"},
        {"uk", "Ukrainian", "Українська"},
        {"ur", "Urdu", "اردو"},
        {"vi", "Vietnamese", "Tiếng Việt"},
        {"zh", "Chinese", "中文"},
    };
    return rows;
}

QString Languages::base(const QString &tag)
{
    // Lower-casing comes before the comparisons below: "NB-no" is cut to "NB", becomes "nb" and
    // returns "no", and "zh_Hant_TW" returns "zh". An empty tag stays empty.
    QString b = tag.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    if (b == u"nb" || b == u"nn")
        return QStringLiteral("no");
    if (b == u"fil")
        return QStringLiteral("tl");
    if (b == u"iw")
        return QStringLiteral("he");
    if (b == u"in")
        return QStringLiteral("id");
    if (b == u"ji")
        return QStringLiteral("yi");
    return b;
}

std::optional<QString> Languages::name(const QString &tag)
{
    if (tag.isEmpty())
        return std::nullopt;
    const QString b = base(tag);
    for (const LanguageRow &r : table()) {
        if (b == QLatin1String(r.code))
            return QString::fromUtf8(r.english);
    }
    return std::nullopt;
}

std::optional<QString> Languages::tagOf(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return std::nullopt;
    // Codes are tried before names and may carry a region: "pt-BR" gives "pt". Names must match
    // whole, apart from case and outer spaces, so " DEUTSCH " gives "de" but "Deut" gives none.
    const QString b = base(t);
    for (const LanguageRow &r : table()) {
        if (b == QLatin1String(r.code))
            return b;
    }
    for (const LanguageRow &r : table()) {
        if (QString::fromUtf8(r.english).toLower() == t || QString::fromUtf8(r.own).toLower() == t)
            return QString::fromLatin1(r.code);
    }
    return std::nullopt;
}

QString Languages::deviceLanguage(const QString &localeName)
{
    const QString b = base(localeName);
    // "c" comes from the "C" locale, which names no language. Other codes pass through unchecked,
    // so the result need not have a row in the table.
    return b.isEmpty() || b == u"und" || b == u"c" ? QStringLiteral("en") : b;
}

QList<LanguageRow> Languages::listed(const QString &search)
{
    const QString q = search.trimmed().toLower();
    QList<LanguageRow> out;
    for (const LanguageRow &r : table()) {
        // A code must equal the query, while a name need only contain it: "de" finds German by its
        // code and also Dutch, whose own name is "Nederlands".
        if (q.isEmpty() || q == QLatin1String(r.code) || QString::fromUtf8(r.english).toLower().contains(q)
            || QString::fromUtf8(r.own).toLower().contains(q))
            out << r;
    }
    std::stable_sort(out.begin(), out.end(), [](const LanguageRow &a, const LanguageRow &b) {
        return QString::fromUtf8(a.english) < QString::fromUtf8(b.english);
    });
    return out;
}

QString Languages::noMatch(const QString &search)
{
    return QStringLiteral("No language matches") + u' ' + u'"' + search + u'"' + u'.';
}

QString Languages::namesOf(const QStringList &codes)
{
    if (codes.isEmpty())
        return QStringLiteral("None");
    QStringList names;
    for (const QString &c : codes)
        names << name(c).value_or(c);
    return names.join(QStringLiteral(", "));
}

QString Languages::knownAfterPick(QStringList known, const QString &code, bool chosen)
{
    // Picking a code already present leaves the list as it is, and unpicking removes all its
    // copies: "en" and "de" without "de" give "en". Removing the last code gives an empty string.
    if (chosen) {
        if (!known.contains(code))
            known << code;
    } else {
        known.removeAll(code);
    }
    return known.join(u'\n');
}

QList<DeviceLanguage> DeviceLanguage::listOf(const QList<QVariantMap> &answer)
{
    QList<DeviceLanguage> out;
    for (const QVariantMap &m : answer) {
        // A missing key yields an invalid QVariant, which fails the type check and skips the
        // entry.
        const QVariant tag = m.value(QStringLiteral("tag"));
        if (tag.typeId() != QMetaType::QString)
            continue;
        const QVariant d = m.value(QStringLiteral("downloaded")), f = m.value(QStringLiteral("fetching"));
        // The type is checked before toBool(), which would also turn numbers and strings into
        // true; here anything but a real bool counts as false.
        out << DeviceLanguage{tag.toString(), d.typeId() == QMetaType::Bool && d.toBool(),
                              f.typeId() == QMetaType::Bool && f.toBool()};
    }
    return out;
}

QString DeviceLanguage::title() const
{
    // "pt-BR" is titled "Portuguese"; a tag whose base has no row is shown unchanged.
    return Languages::name(Languages::base(tag)).value_or(tag);
}

QString DeviceLanguage::line() const
{
    // When both flags are set, downloaded wins.
    return fetching && !downloaded ? QStringLiteral("Getting it ready…") : QStringLiteral("On this phone · about 30 MB");
}

bool DeviceLanguage::deletable(const QString &target) const
{
    // Whole tags are compared, without base(), so target has to be written in the same form as the
    // phone's tag.
    return downloaded && tag != u"en" && tag != target;
}

} // namespace quorvel
