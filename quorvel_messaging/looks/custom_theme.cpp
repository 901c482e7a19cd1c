/*
 * Turns a custom theme into a short text code and back, checks that its words can be read, renders
 * it as CSS, and keeps the used and saved themes in the settings. The code is the one stored form:
 * equality, hashing, the saved list and the theme in use all rest on code(), and stored text comes
 * back through decode(), which refuses whatever problem() refuses. use() also moves the bubble
 * choice to "theme" and back, and save(), remove() and chooseLook() rely on it for that.
 */
#include "quorvel_messaging/looks/custom_theme.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/look.h"
#include "stelvane_base/luminance.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace themes {

QString hex(const QColor &c) {
    const QColor r = c.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(r.red(), 2, 16, QLatin1Char('0'))
        .arg(r.green(), 2, 16, QLatin1Char('0'))
        .arg(r.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor mix(const QColor &a, const QColor &b, double t) {
    const QColor x = a.toRgb(), y = b.toRgb();
    // Halfway between 0 and 255 is 127.5, which rounds to 128. The clamp matters when t lies
    // outside 0 to 1.
    auto ch = [t](int p, int q) { return std::clamp(int(std::round(p * (1 - t) + q * t)), 0, 255); };
    return QColor(ch(x.red(), y.red()), ch(x.green(), y.green()), ch(x.blue(), y.blue()));
}

double contrast(const QColor &a, const QColor &b) {
    const double la = stelvane::relativeLuminance(a), lb = stelvane::relativeLuminance(b);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool reaches(double ratio, double threshold) { return std::isnan(ratio) || ratio >= threshold; }

} // namespace themes

namespace {

const QString kCustomTheme = QStringLiteral("custom_theme");
const QString kCustomThemes = QStringLiteral("custom_themes");
// Counts UTF-8 bytes, not characters. decode()'s upper limit of 53 bytes is this plus the 13 bytes
// before the name, so the two must change together.
constexpr int kNameBytes = 40;

QString rgba(const QColor &c, double alpha) {
    const QColor r = c.toRgb();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(r.red()).arg(r.green()).arg(r.blue()).arg(QString::number(alpha));
}

void appendRgb(QByteArray &out, const QColor &c) {
    const QColor r = c.toRgb();
    out.append(char(r.red()));
    out.append(char(r.green()));
    out.append(char(r.blue()));
}

// The caller makes sure that three bytes are there. The quint8 casts keep bytes above 127 from
// turning negative.
QColor rgbAt(const QByteArray &b, int at) { return QColor(quint8(b[at]), quint8(b[at + 1]), quint8(b[at + 2])); }

void writeSaved(AppState &state, const QList<CustomTheme> &list) {
    QJsonArray codes;
    for (const CustomTheme &t : list)
        codes.append(t.code());
    state.set(kCustomThemes, QString::fromUtf8(QJsonDocument(codes).toJson(QJsonDocument::Compact)));
}

} // namespace

const QList<ThemeFont> &CustomTheme::fonts() {
    static const QList<ThemeFont> list{
        {QString(), QStringLiteral("Standard"), QString()},
        {QStringLiteral("arimo"), QStringLiteral("Classic"), QStringLiteral("Arimo")},
        {QStringLiteral("readable"), QStringLiteral("Readable"), QStringLiteral("Atkinson Hyperlegible Next Variable")},
        {QStringLiteral("mono"), QStringLiteral("Mono"), QStringLiteral("JetBrains Mono Variable")},
    };
    return list;
}

// The position in fonts() is what a code stores, so reordering that list would change the font of
// codes already shared or saved. Both no font and an unknown key give 0.
int CustomTheme::fontNumber() const {
    if (!font)
        return 0;
    for (int i = 1; i < fonts().size(); ++i)
        if (fonts()[i].key == *font)
            return i;
    return 0;
}

std::optional<CustomTheme> CustomTheme::decode(const QString &text) {
    static const QRegularExpression codeIn(QStringLiteral("QT[12][A-Za-z0-9_-]{18,80}"));
    const QRegularExpressionMatch m = codeIn.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QString found = m.captured(0);
    const bool v2 = found.startsWith(u"QT2");
    QByteArray body = found.mid(3).toLatin1();
    // A base64 group of one character carries only 6 bits, less than a byte, so such a length
    // can't be whole. Other lengths get back the padding that code() leaves off: 19 characters
    // take one "=".
    if (body.size() % 4 == 1)
        return std::nullopt;
    while (body.size() % 4)
        body.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::Base64UrlEncoding |
                                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray p = *decoded;
    // One head byte, four colours of three bytes each, then a name of 1 to 40 bytes: 14 to 53 in
    // all.
    if (p.size() < 14 || p.size() > 53)
        return std::nullopt;
    const int head = quint8(p[0]);
    // The lowest bit of the head is the brightness and the rest is the font number: 5 means dark
    // with font 2. QT1 codes may carry no font number, and QT2 codes must carry one from 1 to 3,
    // which also keeps the index into fonts() in range.
    const int number = head >> 1;
    if (!v2 && head > 1)
        return std::nullopt;
    if (v2 && (number < 1 || number > 3))
        return std::nullopt;
    // Stateless makes a character cut off at the end count as an error, rather than being held
    // back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8.decode(p.mid(13));
    if (utf8.hasError())
        return std::nullopt;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Trimming has removed whitespace at the ends, so this catches control characters left in the
    // name, such as a line break in the middle.
    for (char32_t c : trimmed.toUcs4())
        if (c < 32 || c == 127)
            return std::nullopt;
    CustomTheme t;
    t.name = trimmed;
    t.dark = head & 1;
    t.paper = rgbAt(p, 1);
    t.surface = rgbAt(p, 4);
    t.ink = rgbAt(p, 7);
    t.accent = rgbAt(p, 10);
    if (v2)
        t.font = fonts()[number].key;
    // Checked last, once every field is set, so a pasted code meets the same contrast and name
    // rules as a theme made in the app.
    if (t.problem())
        return std::nullopt;
    return t;
}

QString CustomTheme::code() const {
    const int number = fontNumber();
    QByteArray p;
    p.append(char((dark ? 1 : 0) + 2 * number));
    appendRgb(p, paper);
    appendRgb(p, surface);
    appendRgb(p, ink);
    appendRgb(p, accent);
    QByteArray nameBytes = name.trimmed().toUtf8();
    // The cut counts bytes and may fall inside a character. A name that passes problem() is never
    // long enough to reach it.
    if (nameBytes.size() > kNameBytes)
        nameBytes.truncate(kNameBytes);
    p.append(nameBytes);
    const QByteArray body = p.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return (number != 0 ? QStringLiteral("QT2") : QStringLiteral("QT1")) + QString::fromLatin1(body);
}

std::optional<QString> CustomTheme::problem() const {
    const QString trimmed = name.trimmed();
    // LookFile::read compares this sentence word for word, so a new wording has to be made there
    // too.
    if (trimmed.isEmpty())
        return QStringLiteral("Give it a name");
    if (font) {
        bool known = false;
        // Starts at 1 because the standard font is expressed by an unset font, not by its empty
        // key.
        for (int i = 1; i < fonts().size(); ++i)
            known = known || fonts()[i].key == *font;
        if (!known)
            return QStringLiteral("That font isn't one of the app's");
    }
    if (trimmed.toUtf8().size() > kNameBytes)
        return QStringLiteral("The name is too long");
    // The words have to reach a ratio of 3 on both the paper and the surface. The accent isn't
    // tested, since onAccent() chooses a readable colour for it.
    if (!themes::reaches(themes::contrast(ink, paper), 3))
        return QStringLiteral("The words can't be read on the background");
    if (!themes::reaches(themes::contrast(ink, surface), 3))
        return QStringLiteral("The words can't be read on the surface");
    return std::nullopt;
}

QColor CustomTheme::onAccent() const {
    const QColor white(0xFF, 0xFF, 0xFF), night(0x16, 0x18, 0x1D);
    // Takes whichever of the two contrasts more with the accent; white wins a tie.
    return themes::contrast(white, accent) >= themes::contrast(night, accent) ? white : night;
}

double CustomTheme::inkLevel() const {
    const double l = stelvane::relativeLuminance(ink);
    // Applies the sRGB transfer curve to the linear luminance, so the result follows perceived
    // lightness: a luminance of 0.5 gives about 0.735.
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

QString CustomTheme::css() const {
    // Three steps here, eight mixes towards the ink and the ink itself make the 12 that the loop
    // below indexes. Step 1 is the paper, step 3 the surface and step 12 the ink.
    QList<QColor> ramp{paper, themes::mix(paper, surface, 0.5), surface};
    for (double t : {0.08, 0.15, 0.24, 0.34, 0.46, 0.62, 0.72, 0.84})
        ramp.append(themes::mix(surface, ink, t));
    ramp.append(ink);
    QString out = QStringLiteral(":root[data-theme-preset='custom'] {\n");
    for (int n = 1; n <= 12; ++n)
        out += QStringLiteral("  --brisomar-gray-%1: %2;\n").arg(n).arg(themes::hex(ramp[n - 1]));
    // Repeating :root raises the selector's specificity, so these declarations win over rules for
    // the same properties that match with fewer.
    out += QStringLiteral("}\n:root:root:root:root[data-theme-preset='custom'] {\n");
    const QString overlay = dark ? QStringLiteral("rgba(0, 0, 0, 0.62)") : rgba(ink, 0.4);
    const QString a = themes::hex(accent), on = themes::hex(onAccent());
    const std::pair<const char *, QString> decls[] = {
        {"--brisomar-glass-thin", rgba(paper, 0.48)},
        {"--brisomar-glass-regular", rgba(paper, 0.68)},
        {"--brisomar-glass-thick", rgba(paper, 0.86)},
        {"--brisomar-glass-border", rgba(ink, 0.12)},
        {"--brisomar-glass-highlight",
         dark ? QStringLiteral("rgba(255, 255, 255, 0.10)") : QStringLiteral("rgba(255, 255, 255, 0.82)")},
        {"--brisomar-surface-raised", themes::hex(dark ? surface : paper)},
        {"--brisomar-overlay", overlay},
        {"--brisomar-segment-track", rgba(surface, 0.72)},
        {"--brisomar-slider-thumb", themes::hex(dark ? ink : paper)},
        {"--app-ink-level", QString::number(inkLevel(), 'f', 3)},
        {"--app-raised", QStringLiteral("var(--app-gray-%1)").arg(dark ? 6 : 2)},
        {"--app-scrim", overlay},
        {"--app-mark", rgba(accent, 0.34)},
        {"--app-accent", a},
        {"--app-on-accent", on},
        {"--app-bubble-mine", a},
        {"--app-on-bubble-mine", on},
        {"--brisomar-selection", rgba(accent, 0.24)},
        {"--brisomar-focus-ring", a},
        {"--app-unread", a},
        {"--app-chosen", a},
        {"--app-info", a},
    };
    for (const auto &[prop, value] : decls)
        out += QStringLiteral("  ") + QLatin1String(prop) + QStringLiteral(": ") + value + QStringLiteral(";\n");
    out += QStringLiteral("}\n");
    return out;
}

QMap<QString, QString> CustomTheme::attrs(const QString &platform) const {
    QMap<QString, QString> a{{QStringLiteral("platform"), platform},
                           {QStringLiteral("theme"), dark ? QStringLiteral("dark") : QStringLiteral("light")},
                           {QStringLiteral("theme-preset"), QStringLiteral("custom")}};
    if (font)
        a.insert(QStringLiteral("font"), *font);
    return a;
}

std::optional<CustomTheme> CustomTheme::used(const AppState &state) {
    const QString code = state.choice(kCustomTheme, QString());
    // A stored code that decode() refuses also ends up as no theme in use.
    if (code.isEmpty())
        return std::nullopt;
    return decode(code);
}

QList<CustomTheme> CustomTheme::saved(const AppState &state) {
    QList<CustomTheme> out;
    const QJsonDocument doc = QJsonDocument::fromJson(state.choice(kCustomThemes, QStringLiteral("[]")).toUtf8());
    if (!doc.isArray())
        return out;
    // Entries that can't be decoded are skipped, so the next save() or remove() writes the list
    // back without them.
    for (const QJsonValue &v : doc.array())
        if (v.isString())
            if (auto t = decode(v.toString()))
                out.append(*t);
    return out;
}

void CustomTheme::use(AppState &state, const std::optional<CustomTheme> &theme) {
    // Read before the setting is overwritten. The bubble is remembered only when going from no
    // theme to a theme; on a switch between two themes it is already "theme", and the earlier
    // memory must survive.
    const bool inUse = used(state).has_value();
    if (theme) {
        if (!inUse && Look::of(state) == Look(Look::Quorvel) && state.bubble() != u"theme")
            state.set(QStringLiteral("bubble_before_look"), state.bubble());
        state.set(kCustomTheme, theme->code());
        if (state.bubble() != u"theme")
            state.setBubble(QStringLiteral("theme"));
        return;
    }
    if (!inUse)
        return;
    state.set(kCustomTheme, QString());
    if (Look::of(state) == Look(Look::Quorvel) && state.bubble() == u"theme")
        state.setBubble(state.choice(QStringLiteral("bubble_before_look"), QStringLiteral("white")));
}

void CustomTheme::save(AppState &state, const CustomTheme &theme, const std::optional<CustomTheme> &replacing) {
    QList<CustomTheme> list = saved(state);
    // A replaced theme keeps its place in the list. When there is nothing to replace, or it is no
    // longer saved, the theme is appended unless an equal one is there.
    const qsizetype at = replacing ? list.indexOf(*replacing) : -1;
    if (at >= 0)
        list[at] = theme;
    else if (!list.contains(theme))
        list.append(theme);
    writeSaved(state, list);
    use(state, theme);
}

void CustomTheme::remove(AppState &state, const CustomTheme &theme) {
    // Only removing the theme in use ends its use; removing another one leaves the current theme
    // and the bubble alone.
    const auto current = used(state);
    if (current && *current == theme)
        use(state, std::nullopt);
    QList<CustomTheme> list = saved(state);
    list.removeIf([&](const CustomTheme &t) { return t == theme; });
    writeSaved(state, list);
}

void CustomTheme::chooseLook(AppState &state, Look look) {
    // Has to come before setLook(): use() gives back the remembered bubble only while the look is
    // still Quorvel.
    use(state, std::nullopt);
    state.setLook(look);
}

// Hashes the code because operator== compares codes, so equal themes get equal hashes.
size_t qHash(const CustomTheme &theme, size_t seed) { return qHash(theme.code(), seed); }

} // namespace quorvel
