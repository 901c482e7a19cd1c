#pragma once

// The translate plug-in's language table (59 two-letter codes with English
// and own names) and the rules that read language tags.

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

struct LanguageRow {
    const char *code;
    const char *english;
    const char *own;
};

struct Languages {
    static const QList<LanguageRow> &table();
    // The part before the first "-" or "_", lower-cased, old codes replaced.
    static QString base(const QString &tag);
    static std::optional<QString> name(const QString &tag);
    // A typed entry: a code of the table, or an English or own name.
    static std::optional<QString> tagOf(const QString &text);
    // The device's language: "und" and empty give "en".
    static QString deviceLanguage(const QString &localeName);
};

} // namespace quorvel
