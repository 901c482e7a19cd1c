#include "stelvane_base/words.h"

#include <QRegularExpression>

#include <algorithm>

namespace stelvane::words {

namespace {
Translate &installedTranslator() {
    static Translate fn;
    return fn;
}
std::function<bool()> &installedDirection() {
    static std::function<bool()> fn;
    return fn;
}
QSet<QString> &analyticsWordSet() {
    static QSet<QString> set;
    return set;
}
} // namespace

void setTranslator(Translate translate) { installedTranslator() = std::move(translate); }
QString t(const QString &text) { return installedTranslator() ? installedTranslator()(text) : text; }
// One pass over the looked-up words: a value is put in as it is, never read
// again for places of its own (a name such as "Team {name}" stays so).
QString t(const QString &text, const QList<std::pair<QString, QString>> &values) {
    const QString words = t(text);
    QString out;
    out.reserve(words.size());
    qsizetype at = 0;
    while (at < words.size()) {
        const qsizetype open = words.indexOf(u'{', at);
        const qsizetype close = open < 0 ? -1 : words.indexOf(u'}', open + 1);
        if (close < 0) {
            out += QStringView(words).mid(at);
            break;
        }
        const QStringView key = QStringView(words).mid(open + 1, close - open - 1);
        const auto value = std::find_if(values.begin(), values.end(), [&](const auto &v) { return v.first == key; });
        out += QStringView(words).mid(at, open - at);
        if (value == values.end()) {
            out += u'{'; // not a place of these values: kept, and read on after the brace
            at = open + 1;
            continue;
        }
        out += value->second;
        at = close + 1;
    }
    return out;
}
void setRightToLeft(std::function<bool()> rightToLeft) { installedDirection() = std::move(rightToLeft); }
bool rightToLeft() { return installedDirection() && installedDirection()(); }
QString ownWords(const QString &text) {
    if (text.isEmpty() || !rightToLeft())
        return text;
    return QChar(0x2068) + text + QChar(0x2069);
}
void setAnalyticsWords(QSet<QString> words) { analyticsWordSet() = std::move(words); }

QString analyticsName(const QString &prefix, const QString &label, bool bare) {
    if (label.size() >= 1 && label.size() <= 60) {
        // The label as the app wrote it, before any look-up: the words
        // counted are English whatever the table's language.
        const QString &english = label;
        if (analyticsWordSet().contains(english)) {
            static const QRegularExpression runs(QStringLiteral("[^a-z0-9]+"));
            QString slug = english.toLower().replace(runs, QStringLiteral("-"));
            while (slug.startsWith(u'-'))
                slug.remove(0, 1);
            while (slug.endsWith(u'-'))
                slug.chop(1);
            if (!slug.isEmpty())
                return prefix + u'/' + slug;
        }
    }
    return bare ? prefix : QString();
}

} // namespace stelvane::words
