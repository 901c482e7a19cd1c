/*
 * Turns untrusted JSON into cards and plug-in notes, and writes them back under the same short
 * keys. Reading is lenient in parts: a bad field, action, link or colour is dropped while the rest
 * of the card survives, and a value is refused as a whole only when too little remains to show.
 * Texts are trimmed and cut on the way in, so the display helpers work on bounded values. Writing
 * leaves out what is empty and does not check the limits again.
 */
#include "quorvel_messaging/spaces/message_card.h"

#include <QRegularExpression>
#include <QUrl>

namespace quorvel {

namespace {

using stelvane::Json;

// A surrogate pair counts as one and a lone surrogate also counts as one, so "a😀" has 3 UTF-16
// units but 2 code points.
int codePoints(const QString &s) {
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString cutText(const Json &map, const char *key, int limit) {
    const auto t = stelvane::jsonText(map, key);
    return t ? MessageCard::_cut(*t, limit) : QString();
}

bool matches(const QRegularExpression &re, const QString &s) { return re.match(s).hasMatch(); }

} // namespace

// Trims first, so outer blanks do not use up the limit. It then steps over whole surrogate pairs:
// "a😀b" with limit 2 moves i from 0 to 1 to 3 and returns "a😀", not half a pair.
QString MessageCard::_cut(const QString &text, int limit) {
    QString s = text.trimmed();
    if (codePoints(s) <= limit)
        return s;
    qsizetype i = 0;
    for (int n = 0; n < limit && i < s.size(); ++n) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            i += 2;
        else
            ++i;
    }
    return s.left(i);
}

std::optional<QString> MessageCard::linkOf(const Json &value) {
    if (!value.is_string())
        return std::nullopt;
    const QString s = stelvane::toQString(value.get<std::string>()).trimmed();
    // The scheme alone is 8 units long, so a link needs at least one more. Its case is ignored in
    // the comparison, but the link is returned as written.
    if (s.size() <= 8 || s.left(8).toLower() != u"https://" || codePoints(s) > 1024)
        return std::nullopt;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (c.isSpace() || u <= 0x1F || (u >= 0x7F && u <= 0x9F))
            return std::nullopt;
    }
    return s;
}

std::optional<MessageCard> MessageCard::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    // These patterns end in \z because $ would also match before a final line break and let
    // "card\n" through.
    static const QRegularExpression kindPattern(QStringLiteral("^[a-z0-9][a-z0-9_.-]{0,31}\\z"));
    static const QRegularExpression actionId(QStringLiteral("^[A-Za-z0-9_.:-]{1,64}\\z"));
    static const QRegularExpression colorPattern(QStringLiteral("^#[0-9a-fA-F]{6}\\z"));
    MessageCard c;
    auto fl = value.find("fl");
    if (fl != value.end() && fl->is_array()) {
        for (const Json &e : *fl) {
            // Counts the fields accepted so far, so entries skipped below do not use up one of the
            // places.
            if (int(c.fields.size()) >= mostFields)
                break;
            if (!e.is_object())
                continue;
            const QString v = cutText(e, "v", 200);
            // A field needs a value, but its name may be empty.
            if (v.isEmpty())
                continue;
            c.fields.push_back({cutText(e, "n", 40), v});
        }
    }
    auto ac = value.find("ac");
    if (ac != value.end() && ac->is_array()) {
        for (const Json &e : *ac) {
            if (int(c.actions.size()) >= mostActions)
                break;
            if (!e.is_object())
                continue;
            Action a;
            a.label = cutText(e, "l", 40);
            auto u = e.find("u");
            if (u != e.end())
                a.link = linkOf(*u);
            const auto id = stelvane::jsonText(e, "id");
            if (id && matches(actionId, *id))
                a.id = *id;
            // A button must have a label and something to do: a valid link or a valid id. One bad
            // part does not matter if the other is good.
            if (!a.label.isEmpty() && (a.link || a.id))
                c.actions.push_back(std::move(a));
        }
    }
    const auto kind = stelvane::jsonText(value, "k");
    // A missing or malformed kind leaves the default "card" in place.
    if (kind && matches(kindPattern, *kind))
        c.kind = *kind;
    c.title = cutText(value, "ti", 120);
    c.description = cutText(value, "ds", 1000);
    auto u = value.find("u");
    if (u != value.end())
        c.link = linkOf(*u);
    const auto color = stelvane::jsonText(value, "c");
    if (color && matches(colorPattern, *color))
        c.color = color->toLower();
    c.footer = cutText(value, "ft", 120);
    auto d = value.find("d");
    if (d != value.end() && d->is_object()) {
        // dump() throws on text that is not valid UTF-8. The limit is on the encoded size in
        // bytes, and a larger map is dropped without losing the card.
        try {
            if (d->dump().size() <= 2048)
                c.data = *d;
        } catch (const Json::exception &) {
            c.data.reset(); // a map that does not encode is no data
        }
    }
    // Buttons, a footer or data alone do not make a card; it needs a title, a description, a field
    // or a link.
    if (c.title.isEmpty() && c.description.isEmpty() && c.fields.empty() && !c.link)
        return std::nullopt;
    return c;
}

std::vector<MessageCard> MessageCard::listFromJson(const Json &value) {
    std::vector<MessageCard> out;
    if (!value.is_array())
        return out;
    // Stops after mostCards readable cards; unreadable entries before them are passed over and do
    // not count.
    for (const Json &e : value) {
        if (int(out.size()) >= mostCards)
            break;
        if (auto c = fromJson(e))
            out.push_back(std::move(*c));
    }
    return out;
}

Json MessageCard::toJson() const {
    Json j = Json::object();
    // The kind is written even when it is the default; the other keys appear only when they hold
    // something, which fromJson reads back as empty or absent.
    j["k"] = stelvane::toStd(kind);
    if (!title.isEmpty())
        j["ti"] = stelvane::toStd(title);
    if (!description.isEmpty())
        j["ds"] = stelvane::toStd(description);
    if (link)
        j["u"] = stelvane::toStd(*link);
    if (color)
        j["c"] = stelvane::toStd(*color);
    if (!fields.empty()) {
        Json list = Json::array();
        for (const Field &f : fields)
            list.push_back(Json{{"n", stelvane::toStd(f.name)}, {"v", stelvane::toStd(f.value)}});
        j["fl"] = std::move(list);
    }
    if (!actions.empty()) {
        Json list = Json::array();
        for (const Action &a : actions) {
            Json o{{"l", stelvane::toStd(a.label)}};
            if (a.link)
                o["u"] = stelvane::toStd(*a.link);
            if (a.id)
                o["id"] = stelvane::toStd(*a.id);
            list.push_back(std::move(o));
        }
        j["ac"] = std::move(list);
    }
    if (!footer.isEmpty())
        j["ft"] = stelvane::toStd(footer);
    if (data)
        j["d"] = *data;
    return j;
}

QString MessageCard::fallback(const QString &text, const std::vector<MessageCard> &cards) {
    QStringList lines;
    for (const MessageCard &c : cards) {
        QString line = c.title.isEmpty() ? c.kind : c.title;
        if (c.link)
            line += QStringLiteral(" · ") + *c.link;
        lines << line;
    }
    if (!text.isEmpty())
        lines << text;
    return lines.join(QLatin1Char('\n'));
}

std::vector<std::pair<QString, QString>> MessageCard::openable() const {
    std::vector<std::pair<QString, QString>> out;
    for (const Action &a : actions)
        if (a.link)
            out.emplace_back(a.label, *a.link);
    return out;
}

std::optional<QString> MessageCard::host() const {
    if (!link)
        return std::nullopt;
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    QString h = url.host();
    if (h.isEmpty())
        return std::nullopt;
    if (h.startsWith(QStringLiteral("www.")))
        h = h.mid(4);
    return h;
}

std::optional<quint32> MessageCard::argb() const {
    if (!color)
        return std::nullopt;
    bool ok = false;
    // Skips the "#" and reads the rest as hexadecimal, then sets full opacity: "#102030" gives
    // 0xFF102030.
    const quint32 rgb = color->mid(1).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return 0xFF000000u | rgb;
}

std::optional<PluginChatNote> PluginChatNote::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    static const QRegularExpression word(QStringLiteral("^[a-z0-9_]{1,32}\\z"));
    static const QRegularExpression dataKey(QStringLiteral("^[A-Za-z0-9_]{1,32}\\z"));
    const auto p = stelvane::jsonText(value, "p");
    const auto k = stelvane::jsonText(value, "k");
    // Both the plug-in and the key are required, as lower-case words of 1 to 32 characters. Bad
    // data entries below are merely skipped.
    if (!p || !k || !matches(word, *p) || !matches(word, *k))
        return std::nullopt;
    PluginChatNote n;
    n.plugin = *p;
    n.key = *k;
    auto d = value.find("d");
    if (d != value.end() && d->is_object()) {
        // The limit of 8 is on entries kept, so skipped ones leave room for later ones.
        for (auto it = d->begin(); it != d->end() && n.data.size() < 8; ++it) {
            const QString key = stelvane::toQString(it.key());
            if (!matches(dataKey, key) || !it.value().is_string())
                continue;
            n.data[key] = stelvane::toQString(it.value().get<std::string>()).left(200);
        }
    }
    return n;
}

Json PluginChatNote::toJson() const {
    Json j{{"p", stelvane::toStd(plugin)}, {"k", stelvane::toStd(key)}};
    if (!data.empty()) {
        Json d = Json::object();
        for (const auto &[k, v] : data)
            d[stelvane::toStd(k)] = stelvane::toStd(v);
        j["d"] = std::move(d);
    }
    return j;
}

std::optional<std::pair<bool, QString>> PluginChatNote::recordingLine(const QString &text) {
    // The opening sign, not the verb, decides the returned flag: "🔴 Ann started recording" gives
    // true and "Ann started recording". An optional variation selector and one blank after the
    // sign are left out of the words. The dot also matches line breaks, so the whole rest of the
    // text is captured.
    static const QRegularExpression line(
        QStringLiteral("^(\U0001F534|\u23F9)\uFE0F? ?(.*? (?:started|stopped) recording\\b.*)\\z"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = line.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1) == QStringLiteral("\U0001F534"), m.captured(2));
}

} // namespace quorvel
