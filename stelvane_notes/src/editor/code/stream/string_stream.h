#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace stelvane::notes::code::stream {

// The cursor over one line that a line mode reads. A mode moves `pos` past
// one token and answers its style; the caller takes [start, pos) as the token.
// Positions are UTF-16 code units; a "character" is one code unit.
class StringStream {
public:
    static constexpr int tabSize = 4;
    static constexpr int indentUnit = 2;

    explicit StringStream(QString line) : string(std::move(line)) {}

    QString string; // the line, without its break
    int pos = 0;
    int start = 0;

    // White space or a no-break space.
    static bool isSpace(QChar c) { return c.isSpace() || c == QChar(0xa0); }

    bool eol() const { return pos >= string.size(); }
    bool sol() const { return pos == 0; }
    std::optional<QChar> peek() const;
    std::optional<QChar> next();
    std::optional<QChar> eat(QChar c);
    // Eats one character when `pattern` matches within that one character.
    std::optional<QChar> eatMatch(const QRegularExpression &pattern);
    template<class Pred> std::optional<QChar> eatIf(Pred &&pred) {
        const std::optional<QChar> c = peek();
        if (!c || !pred(*c)) return std::nullopt;
        ++pos;
        return c;
    }
    bool eatWhile(const QRegularExpression &pattern);
    template<class Pred> bool eatWhileIf(Pred &&pred) {
        const int from = pos;
        while (eatIf(pred)) {}
        return pos > from;
    }
    bool eatSpace();
    // The first match of `pattern` in the rest of the line, when it begins at
    // `pos`; advances past it when `consume`. No match: hasMatch() is false.
    QRegularExpressionMatch match(const QRegularExpression &pattern, bool consume = true);
    bool matchString(QStringView text);
    bool skipTo(QStringView text);
    int skipToEnd() { return pos = int(string.size()); }
    int backUp(int n) { return pos -= n; }
    // Empty when the start is not before the position.
    QString current() const { return pos > start ? string.mid(start, pos - start) : QString(); }
    QStringView rest() const { return QStringView(string).mid(pos); }
    int column();
    int indentation() const;

    // Columns (tabs to the next multiple of 4) from `startIndex` (counted as
    // `startValue`) up to `end`; without `end`, up to the first non-blank.
    static int countColumn(QStringView line, std::optional<int> end, int startIndex = 0, int startValue = 0);

private:
    int _lastColumnPos = 0;
    int _lastColumnValue = 0;
};

} // namespace stelvane::notes::code::stream
