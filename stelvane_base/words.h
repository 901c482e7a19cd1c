#pragma once

#include <QSet>
#include <QString>

#include <functional>

// The app's words table as every library sees it: the translation of a text,
// the text itself when there is none. The app installs its own.
namespace stelvane::words {
using Translate = std::function<QString(const QString &)>;
void setTranslator(Translate translate); // empty restores the identity
QString t(const QString &text);
// The English words that count as analytics names of pages.
void setAnalyticsWords(QSet<QString> words);
// prefix "/" slug of the label's English form when that is an analytics
// word; else prefix when bare, "" otherwise.
QString analyticsName(const QString &prefix, const QString &label, bool bare = true);
} // namespace stelvane::words
