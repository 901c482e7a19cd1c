#pragma once

#include <QSet>
#include <QList>
#include <QString>

#include <utility>

#include <functional>

// The app's words table as every library sees it: the translation of a text,
// the text itself when there is none. The app installs its own.
namespace stelvane::words {
using Translate = std::function<QString(const QString &)>;
void setTranslator(Translate translate); // empty restores the identity
QString t(const QString &text);
// The table's words for text, each {key} in them then filled with its value:
// the key is the English words' placeholder, so the look-up finds it.
QString t(const QString &text, const QList<std::pair<QString, QString>> &values);
// Whether the installed table's language reads right to left (false with
// none installed).
void setRightToLeft(std::function<bool()> rightToLeft); // empty: left to right
bool rightToLeft();
// text set apart as its own run (U+2068 ... U+2069) while the table's
// language reads right to left, so a name or a message keeps its own
// direction among the table's words; empty text and left-to-right tables
// leave it as it is.
QString ownWords(const QString &text);
// The English words that count as analytics names of pages.
void setAnalyticsWords(QSet<QString> words);
// prefix "/" slug of the label's English form when that is an analytics
// word; else prefix when bare, "" otherwise.
QString analyticsName(const QString &prefix, const QString &label, bool bare = true);
} // namespace stelvane::words
