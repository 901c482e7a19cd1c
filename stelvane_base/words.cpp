#include "stelvane_base/words.h"

#include <QRegularExpression>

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
QString t(const QString &text, const QList<std::pair<QString, QString>> &values) {
    QString out = t(text);
    for (const auto &[key, value] : values)
        out.replace(QLatin1Char('{') + key + QLatin1Char('}'), value);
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
        const QString english = t(label);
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
