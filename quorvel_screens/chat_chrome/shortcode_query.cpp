/*
 * Finds the shortcode being typed at a caret by walking back over ASCII name characters to a
 * colon, and refuses a colon that directly follows a letter or number.
 */
#include "quorvel_screens/chat_chrome/shortcode_query.h"

namespace quorvel::chat_chrome {

namespace {
bool nameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'+' || c == u'-';
}

// A letter or number of any script, the code point before index end.
bool wordBefore(const QString &text, int end) {
    char32_t cp = text.at(end - 1).unicode();
    if (QChar::isLowSurrogate(cp) && end >= 2 && text.at(end - 2).isHighSurrogate())
        cp = QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1));
    return QChar::isLetterOrNumber(cp);
}
} // namespace

std::optional<ShortcodeQuery> ShortcodeQuery::at(const QString &text, int caret) {
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    int p = caret;
    while (p > 0 && nameChar(text.at(p - 1)))
        --p;
    if (p == 0 || text.at(p - 1) != u':')
        return std::nullopt;
    const QString name = text.mid(p, caret - p);
    if (name.size() < 2)
        return std::nullopt;
    // For "hi :smi" with the caret at 7, p stops at 4, so colon is 3 and the space before it lets
    // the query open with the name "smi".
    const int colon = p - 1;
    if (colon > 0 && wordBefore(text, colon))
        return std::nullopt;
    return ShortcodeQuery{colon, name};
}

} // namespace quorvel::chat_chrome
