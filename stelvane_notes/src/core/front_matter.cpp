/*
 * Finds the property block at the top of a note and tells which property keys count as the
 * library's own. frontMatterEnd() reads the lines once from the opening fence and gives up at the
 * first line that does not fit the block. The key and value checks stand apart from that scan and
 * share only the trimming of white space with it.
 */
#include "stelvane_notes/src/core/front_matter.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include <QRegularExpression>

namespace stelvane::notes::front_matter {

namespace {

constexpr int kScanLines = 40;

bool narrowSpace(char16_t c) { return item_syntax::isScriptSpace(QChar(c)); }
bool wideSpace(char16_t c) { return narrowSpace(c) || c == 0x85; }

// A fence is exactly three equal marks, then white space at most: "---  " passes, "----" and "---
// a" do not.
bool fenceAt(const QString &line, int length) {
    if (length <= 2)
        return false;
    const QChar c = line[0];
    if ((c != QLatin1Char('-') && c != QLatin1Char('+')) || line[1] != c || line[2] != c)
        return false;
    for (int i = 3; i < length; ++i)
        if (!narrowSpace(line[i].unicode()))
            return false;
    return true;
}

// True for a "key:" line and for a blank one. White space may stand before the colon but not
// inside the key, so "my key: 1" fails.
bool heldAt(const QString &line, int length) {
    int i = 0;
    while (i < length && narrowSpace(line[i].unicode()))
        ++i;
    const int keyStart = i;
    while (i < length) {
        const char16_t c = line[i].unicode();
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'))
            break;
        ++i;
    }
    if (i > keyStart) {
        while (i < length && narrowSpace(line[i].unicode()))
            ++i;
        if (i < length && line[i] == QLatin1Char(':'))
            return true;
    }
    return blankIn(line, length);
}

bool itemAt(const QString &line, int length) {
    int i = 0;
    while (i < length && narrowSpace(line[i].unicode()))
        ++i;
    if (i >= length || line[i] != QLatin1Char('-'))
        return false;
    return i + 1 == length || narrowSpace(line[i + 1].unicode());
}

QString wideTrim(const QString &s) {
    qsizetype from = 0, to = s.size();
    while (from < to && wideSpace(s[from].unicode()))
        ++from;
    while (to > from && wideSpace(s[to - 1].unicode()))
        --to;
    return s.mid(from, to - from);
}

} // namespace

bool blankIn(const QString &line, int length) {
    for (int i = 0; i < length; ++i)
        if (!wideSpace(line[i].unicode()))
            return false;
    return true;
}

int frontMatterEnd(const QStringList &lines) {
    if (lines.isEmpty() || !fenceAt(lines[0], int(lines[0].size())))
        return 0;
    const int limit = std::min(int(lines.size()), kScanLines);
    bool open = false;
    for (int i = 1; i < limit; ++i) {
        const QString &line = lines[i];
        const int length = int(line.size());
        if (fenceAt(line, length))
            return i + 1;
        if (heldAt(line, length)) {
            // A property line opens a list and a blank line closes it. So "tags:", "- a", "- b"
            // holds, while an item after a blank line ends the scan with 0.
            open = !blankIn(line, length);
        } else if (!(open && itemAt(line, length))) {
            return 0;
        }
    }
    return 0;
}

bool isTicketKey(const QString &text) {
    static const QRegularExpression ticket(QStringLiteral("^[A-Z][A-Z0-9]{1,9}-[1-9][0-9]{0,5}\\z"));
    return ticket.match(wideTrim(text).toUpper()).hasMatch();
}

bool isLibraryProperty(const QString &key, const QString &value) {
    static const QStringList own = {"id", "created", "updated", "source", "pinned", "archived", "trashed", "recording-ms"};
    const QString k = wideTrim(key).toLower();
    if (!own.contains(k))
        return false;
    // An "id" whose value is a ticket key, such as "ab-12", is not the library's; any other "id"
    // is.
    return k != QLatin1String("id") || !isTicketKey(value);
}

} // namespace stelvane::notes::front_matter
