/*
 * Turns key names and combinations into the JSON key events that DevTools takes, and paces a held
 * key. pressOf splits a combination, looks up each part through modifierBit and keyOf, and builds
 * the events in sending order; it sends nothing itself. The modifier mask ties these steps
 * together: it decides the main key's text and is carried by the events. hold knows nothing of
 * keys and just runs the caller's repeat against the clock.
 */
#include "quorvel_messaging/assistant/claude_browser_keys.h"

#include "stelvane_base/clock.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel::claude_keys {

using stelvane::Json;
using stelvane::toStd;

namespace {

struct Named {
    std::vector<const char *> names; // a list of its own: an initializer_list's array would not outlive the table's making
    const char *key;
    const char *code;
    int keyCode;
    // Null for a key that types nothing; keyOf then leaves the Key's text unset, and pressOf sends
    // rawKeyDown.
    const char *text;
};

const std::vector<Named> &named() {
    static const std::vector<Named> table{
        {{"enter", "return"}, "Enter", "Enter", 13, "\r"},
        {{"tab"}, "Tab", "Tab", 9, nullptr},
        {{"escape", "esc"}, "Escape", "Escape", 27, nullptr},
        {{"backspace"}, "Backspace", "Backspace", 8, nullptr},
        {{"delete", "del"}, "Delete", "Delete", 46, nullptr},
        {{"arrowup", "up"}, "ArrowUp", "ArrowUp", 38, nullptr},
        {{"arrowdown", "down"}, "ArrowDown", "ArrowDown", 40, nullptr},
        {{"arrowleft", "left"}, "ArrowLeft", "ArrowLeft", 37, nullptr},
        {{"arrowright", "right"}, "ArrowRight", "ArrowRight", 39, nullptr},
        {{"home"}, "Home", "Home", 36, nullptr},
        {{"end"}, "End", "End", 35, nullptr},
        {{"pageup", "page_up"}, "PageUp", "PageUp", 33, nullptr},
        {{"pagedown", "page_down"}, "PageDown", "PageDown", 34, nullptr},
        {{"insert"}, "Insert", "Insert", 45, nullptr},
        {{"space", "spacebar"}, " ", "Space", 32, " "},
        {{"capslock"}, "CapsLock", "CapsLock", 20, nullptr},
        {{"shift"}, "Shift", "ShiftLeft", 16, nullptr},
        {{"ctrl", "control"}, "Control", "ControlLeft", 17, nullptr},
        {{"alt", "option", "opt"}, "Alt", "AltLeft", 18, nullptr},
        {{"meta", "cmd", "command", "super", "win", "windows"}, "Meta", "MetaLeft", 91, nullptr},
    };
    return table;
}

std::optional<Key> punctuation(char32_t c) {
    static const std::vector<std::tuple<char32_t, const char *, int>> keys{
        {U'-', "Minus", 189}, {U'=', "Equal", 187},     {U'[', "BracketLeft", 219}, {U']', "BracketRight", 221},
        {U'\\', "Backslash", 220}, {U';', "Semicolon", 186}, {U'\'', "Quote", 222}, {U',', "Comma", 188},
        {U'.', "Period", 190}, {U'/', "Slash", 191}, {U'`', "Backquote", 192}, {U' ', "Space", 32}};
    // Holds unshifted characters; one such as "!" is not found here and gets keyOf's last
    // fallback.
    for (const auto &[ch, code, keyCode] : keys)
        if (ch == c) {
            const QString s = QString::fromUcs4(&c, 1);
            return Key{QString::fromLatin1(code), s, keyCode, s};
        }
    return std::nullopt;
}

Json event(const char *type, const Key &k, int mask) {
    return Json{{"type", type}, {"key", toStd(k.key)}, {"code", toStd(k.code)}, {"windowsVirtualKeyCode", k.keyCode}, {"modifiers", mask}};
}

// "+" alone is the plus key; "ctrl++" is ctrl and the plus key.
QStringList partsOf(const QString &combination) {
    if (combination == QLatin1String("+"))
        return {QStringLiteral("+")};
    if (combination.endsWith(QLatin1String("++"))) {
        // "ctrl++" loses its last two characters, leaving "ctrl", and "+" is appended as the key.
        // A bare "++" gives an empty first part, which pressOf reports as not a modifier.
        QStringList parts = combination.left(combination.size() - 2).split(QLatin1Char('+'));
        parts.append(QStringLiteral("+"));
        return parts;
    }
    return combination.split(QLatin1Char('+'));
}

} // namespace

std::optional<Key> keyOf(const QString &name) {
    if (name.isEmpty())
        return std::nullopt;
    // Names match in any case, but the characters further down use the original name, because
    // there "a" and "A" type different text.
    const QString lower = name.toLower();
    for (const Named &n : named())
        for (const char *alias : n.names)
            if (lower == QLatin1String(alias)) {
                Key k{QString::fromLatin1(n.code), QString::fromLatin1(n.key), n.keyCode, std::nullopt};
                if (n.text)
                    k.text = QString::fromLatin1(n.text);
                return k;
            }
    // \z is the very end of the text, where $ would also accept a trailing newline. F5 gets key
    // code 111 + 5 = 116.
    static const QRegularExpression function(QStringLiteral("^f([1-9]|1[0-2])\\z"));
    if (const auto m = function.match(lower); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        const QString f = QStringLiteral("F%1").arg(n);
        return Key{f, f, 111 + n, std::nullopt};
    }
    // Counted in code points, so a character outside the BMP, two QChars long, still passes as
    // one.
    const auto points = name.toUcs4();
    if (points.size() != 1)
        return std::nullopt;
    const char32_t c = points[0];
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) {
        // Code and key code name the physical key, so both cases share them: "a" and "A" give KeyA
        // and 65, each with its own text.
        const QChar upper = QChar(char16_t(c)).toUpper();
        return Key{QStringLiteral("Key") + upper, name, int(upper.unicode()), name};
    }
    if (c >= U'0' && c <= U'9')
        return Key{QStringLiteral("Digit") + name, name, int(c), name};
    if (auto p = punctuation(c))
        return p;
    // Any other character, such as "é", has no known physical key: the code stays empty and the
    // key code 0, but its text is still typed.
    return Key{QString(), name, 0, name};
}

std::optional<int> modifierBit(const QString &name) {
    static const std::vector<std::pair<const char *, int>> bits{
        {"alt", 1},  {"option", 1},  {"opt", 1},   {"ctrl", 2},    {"control", 2}, {"meta", 4},
        {"cmd", 4},  {"command", 4}, {"super", 4}, {"win", 4},     {"windows", 4}, {"shift", 8}};
    for (const auto &[n, bit] : bits)
        if (name == QLatin1String(n))
            return bit;
    return std::nullopt;
}

int modifiers(const Json &given) {
    QStringList pieces;
    if (given.is_array()) {
        // List entries are taken whole, while a single text is split at plus signs, commas and
        // spaces. Both "ctrl+shift" and ["ctrl", "shift"] give 2 | 8 = 10.
        for (const Json &e : given)
            pieces.append(e.is_string() ? stelvane::toQString(e.get<std::string>()) : stelvane::toQString(e.dump()));
    } else {
        const QString text = given.is_string() ? stelvane::toQString(given.get<std::string>()) : given.is_null() ? QString() : stelvane::toQString(given.dump());
        static const QRegularExpression splitter(QStringLiteral("[+,\\s]+"));
        pieces = text.split(splitter, Qt::SkipEmptyParts);
    }
    int mask = 0;
    // Unknown names are skipped here, whereas pressOf answers them with an error.
    for (const QString &p : pieces)
        if (const auto bit = modifierBit(p.trimmed().toLower()))
            mask |= *bit;
    return mask;
}

Press pressOf(const QString &given) {
    Press press;
    const QString combination = given.trimmed();
    // Blank input gives an empty Press with no error, so a caller must look at error to tell it
    // from a bad name.
    if (combination.isEmpty())
        return press;
    const QStringList parts = partsOf(combination);
    const QString keyName = parts.back().trimmed();
    std::vector<std::pair<Key, int>> held;
    int mask = 0;
    // Every part but the last must be a modifier. It needs both lookups: the bit for the mask and
    // the Key for its own down and up events.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        const auto bit = modifierBit(part.toLower());
        const auto key = keyOf(part);
        if (!bit || !key) {
            press.error = QStringLiteral("Error: \"%1\" in \"%2\" is not a modifier; use ctrl, shift, alt or meta.").arg(part, given);
            // Returning before any event is built keeps empty() true whenever error is set.
            return press;
        }
        held.emplace_back(*key, *bit);
        mask += *bit;
    }
    auto key = keyOf(keyName);
    if (!key) {
        press.error = QStringLiteral("Error: \"%1\" is not a key this browser knows. Use names such as Enter, Tab, Escape, Backspace, Delete, "
                                     "ArrowDown, PageDown, Home, F5 or a single character.")
                          .arg(keyName);
        return press;
    }
    // With shift a letter's key and text become upper case, so "shift+a" types "A"; the code stays
    // KeyA.
    if ((mask & 8) && key->text && key->text->size() == 1 && key->text->at(0) >= QLatin1Char('a') && key->text->at(0) <= QLatin1Char('z'))
        key->text = key->key = key->text->toUpper();
    int keyMask = mask;
    // Meta with a letter is sent as Ctrl, so "cmd+c" reaches the page as the Ctrl shortcut: mask 4
    // becomes 2 in the key's events. The events of the held Meta key are still built from held and
    // stay Meta.
    if ((keyMask & 4) && key->code.startsWith(QLatin1String("Key")))
        keyMask = (keyMask & ~4) | 2;
    // Alt, Ctrl or Meta makes it a shortcut, so the text is dropped and "ctrl+a" types no "a".
    // Shift alone keeps the text.
    if (keyMask & (1 | 2 | 4))
        key->text.reset();
    // Each modifier event carries the mask as it stands after that event. For "ctrl+shift+a" the
    // downs carry 2 and 10; going up in reverse, shift carries 2 and ctrl 0.
    int down = 0;
    for (const auto &[k, bit] : held) {
        down += bit;
        press.down.push_back(event("rawKeyDown", k, down));
    }
    press.key = event(key->text ? "keyDown" : "rawKeyDown", *key, keyMask);
    if (key->text) {
        press.key["text"] = toStd(*key->text);
        press.key["unmodifiedText"] = toStd(*key->text);
    }
    press.up = event("keyUp", *key, keyMask);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        down &= ~it->second;
        press.released.push_back(event("keyUp", it->first, down));
    }
    return press;
}

// repeat is taken by value so that the callable lives in the coroutine's frame across every
// suspension.
QCoro::Task<int> hold(qint64 holdMs, std::function<QCoro::Task<bool>()> repeat) {
    if (holdMs <= 0)
        co_return 0;
    auto &clock = stelvane::Clock::instance();
    // A fixed end time makes the time spent inside repeat count towards the hold. With 600 ms the
    // first run comes at about 500 and later ones follow 33 ms after each finishes, while the end
    // is not reached.
    const qint64 end = clock.monotonicMs() + holdMs;
    auto first = stelvane::sleepFor(std::min<qint64>(holdMs, 500));
    co_await std::move(first);
    int count = 0;
    while (clock.monotonicMs() < end) {
        auto once = repeat();
        const bool more = co_await std::move(once);
        // A run that answers false ends the hold and is not counted.
        if (!more)
            break;
        ++count;
        auto pause = stelvane::sleepFor(33);
        co_await std::move(pause);
    }
    co_return count;
}

} // namespace quorvel::claude_keys
