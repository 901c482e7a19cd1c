#pragma once

// The translate plug-in's language table (59 two-letter codes with English
// and own names) and the rules that read language tags.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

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

    // The language picker's entries for a search: all with an empty query,
    // else those whose code is the query or whose English or own name holds
    // it; sorted by English name.
    static QList<LanguageRow> listed(const QString &search);
    // "No language matches "<search as typed>"."
    static QString noMatch(const QString &search);
    // The English names of codes joined by ", " (a code without a name as
    // itself), or "None".
    static QString namesOf(const QStringList &codes);
    // The "known" setting after a pick: the codes now read, one a line.
    static QString knownAfterPick(QStringList known, const QString &code, bool chosen);
};

// One language the phone can translate offline.
struct DeviceLanguage {
    QString tag;
    bool downloaded = false;
    bool fetching = false;
    bool operator==(const DeviceLanguage &) const = default;

    // The phone's answer, in its order; entries without a text "tag" skipped.
    static QList<DeviceLanguage> listOf(const QList<QVariantMap> &answer);
    // Shown when downloaded or being fetched.
    bool shown() const { return downloaded || fetching; }
    // The row's name: the base code's English name, else the tag.
    QString title() const;
    QString line() const;
    // "Delete" is offered unless it is English, the target, or not downloaded.
    bool deletable(const QString &target) const;
};

} // namespace quorvel
