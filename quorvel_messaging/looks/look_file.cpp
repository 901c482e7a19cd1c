/*
 * Reads and writes a look file, a JSON object that holds a custom theme and optional CSS. read()
 * stops at the first thing it can't accept and returns a sentence for the user; otherwise it
 * returns the theme with notes on what was left out or cut. The version is judged before the other
 * fields, so a file from a newer app gets the advice to update rather than a complaint about its
 * contents. readLookText() only loads the text, under a size cap, and leaves the judging to
 * read().
 */
#include "quorvel_messaging/looks/look_file.h"

#include "stelvane_base/user_error.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

const QString kNotALook = QStringLiteral("That file isn't a look");

std::optional<QColor> colourOf(const Json &colours, const char *key) {
    // The anchors hold the whole string to this form. Without the check, QColor::fromString would
    // also take colour names and short forms such as #RGB.
    static const QRegularExpression hex(QStringLiteral("\\A#[0-9A-Fa-f]{6}\\z"));
    const auto it = colours.find(key);
    if (it == colours.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return QColor::fromString(text);
}

} // namespace

std::pair<std::optional<LookFile>, QString> LookFile::read(const QString &text) {
    Json doc;
    try {
        // Outside JSON: nothing of a look nests deeper than two.
        doc = Json::parse(text.toStdString(), [](int depth, Json::parse_event_t, Json &) {
            // Throwing from the callback ends the parse at once, and the catch below treats it
            // like any other malformed text.
            if (depth > 8)
                throw std::runtime_error("too deep");
            return true;
        });
    } catch (const std::exception &) {
        return {std::nullopt, kNotALook}; // not JSON, or nested past any look
    }
    if (!doc.is_object())
        return {std::nullopt, kNotALook};
    const auto version = doc.find("quorvellook");
    // is_number_integer() is true for signed and unsigned values alike, but not for 1.0, which
    // parses as a floating-point number.
    if (version == doc.end() || !version->is_number_integer())
        return {std::nullopt, kNotALook};
    // A version past the signed range is newer too, not a negative one.
    if (version->is_number_unsigned() ? version->get<quint64>() > 1 : version->get<qint64>() > 1)
        return {std::nullopt, QStringLiteral("That look was made by a newer version of the app. Update to take it in.")};
    const auto colours = doc.find("colours");
    const auto name = doc.find("name");
    const auto dark = doc.find("dark");
    if (colours == doc.end() || !colours->is_object() || name == doc.end() || !name->is_string() ||
        dark == doc.end() || !dark->is_boolean())
        return {std::nullopt, QStringLiteral("That look is missing its name or colours")};
    const auto paper = colourOf(*colours, "background");
    const auto surface = colourOf(*colours, "surface");
    const auto ink = colourOf(*colours, "text");
    const auto accent = colourOf(*colours, "accent");
    if (!paper || !surface || !ink || !accent)
        return {std::nullopt, QStringLiteral("A colour in that look isn't written as #RRGGBB")};
    LookFile file;
    if (const auto font = doc.find("font"); font != doc.end() && font->is_string() && !font->get<std::string>().empty()) {
        const QString key = QString::fromStdString(font->get<std::string>());
        // An unknown font costs only a note. The theme's font is left unset in that case, since
        // problem() would refuse the whole look over an unknown key.
        bool known = false;
        for (const ThemeFont &f : CustomTheme::fonts())
            known = known || (!f.key.isEmpty() && f.key == key);
        if (known)
            file.theme.font = key;
        else
            file.notes.append(QStringLiteral("Its font isn't one this version has, so it is drawn in the app's own."));
    }
    const QString trimmed = QString::fromStdString(name->get<std::string>()).trimmed();
    // problem() doesn't look for control characters, but decode() refuses them, so a theme let
    // through here with one could not be read back from its own code.
    for (char32_t c : trimmed.toUcs4())
        if (c < 32 || c == 127)
            return {std::nullopt, QStringLiteral("That look's name can't be shown")};
    file.theme.name = trimmed;
    file.theme.dark = dark->get<bool>();
    file.theme.paper = *paper;
    file.theme.surface = *surface;
    file.theme.ink = *ink;
    file.theme.accent = *accent;
    // Relies on the exact wording in CustomTheme::problem() to swap the advice meant for an editor
    // for a sentence about the file.
    if (const auto problem = file.theme.problem())
        return {std::nullopt, *problem == u"Give it a name" ? QStringLiteral("That look has no name") : *problem};
    if (const auto css = doc.find("css"); css != doc.end() && css->is_string()) {
        QString kept = QString::fromStdString(css->get<std::string>());
        if (!kept.trimmed().isEmpty()) {
            // The limit counts UTF-16 units. CSS of exactly 20000 is kept whole and gets no note.
            if (kept.size() > kMaxCss) {
                kept.truncate(kMaxCss);
                file.notes.append(QStringLiteral("Only the first 20000 characters of its CSS are kept."));
            }
            file.css = kept;
        }
    }
    return {std::move(file), QString()};
}

QString LookFile::write(const CustomTheme &theme, const QString &css) {
    // The ordered JSON type writes the keys in the order they are assigned here.
    Json doc;
    doc["quorvellook"] = 1;
    doc["name"] = theme.name.trimmed().toStdString();
    doc["dark"] = theme.dark;
    Json colours;
    colours["background"] = themes::hex(theme.paper).toStdString();
    colours["surface"] = themes::hex(theme.surface).toStdString();
    colours["text"] = themes::hex(theme.ink).toStdString();
    colours["accent"] = themes::hex(theme.accent).toStdString();
    doc["colours"] = std::move(colours);
    if (theme.font)
        doc["font"] = theme.font->toStdString();
    // Cut to the same limit that read() applies, so a written file doesn't come back with a note
    // about shortened CSS.
    if (!css.trimmed().isEmpty())
        doc["css"] = css.left(kMaxCss).toStdString();
    return QString::fromStdString(doc.dump(2));
}

QString LookFile::fileName(const CustomTheme &theme) {
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9 _-]"));
    static const QRegularExpression runs(QStringLiteral("[ \\t\\n\\r\\f\\v]+"));
    QString name = theme.name.trimmed();
    // Removal comes before the runs are joined, because it can leave spaces side by side: "Café &
    // bar!" becomes "Caf  bar" and then "Caf bar". A name with no allowed characters ends up as
    // "My look".
    name.remove(other);
    name.replace(runs, QStringLiteral(" "));
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("My look");
    return name + QStringLiteral(".stelvanelook");
}

std::optional<QString> readLookText(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw stelvane::UserError(f.errorString());
    // Asks for one byte more than allowed, which is enough to tell an oversized file without
    // loading all of it.
    const QByteArray bytes = f.read(LookFile::kMaxBytes + 1);
    if (bytes.size() > LookFile::kMaxBytes)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    return QString(utf8.decode(bytes));
}

} // namespace quorvel
