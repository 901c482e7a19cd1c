#pragma once

// The kit's naming rules: plug-in ids of packs, their tags and sections,
// reserved pack ids, versions, sender forms and safe text cuts.

#include <QString>
#include <QStringList>

#include <optional>

namespace stelvane::plugin_kit {

struct KitIds {
    static bool isPackId(const QString &id);      // ^[a-z][a-z0-9]{2,23}$
    static bool isTagName(const QString &tag);    // ^[a-z][a-z0-9]{0,15}$
    static bool isSectionKey(const QString &key); // ^[a-z]{1,12}$
    static bool isPluginId(const QString &id);    // ^[a-z0-9]+$

    static QString registryIdOf(const QString &packId) { return QStringLiteral("x") + packId; }
    static QString tagNameOf(const QString &packId, const QString &tag)
    {
        return QStringLiteral("x") + packId + QLatin1Char('.') + tag;
    }
    static QString sectionIdOf(const QString &packId, const QString &key)
    {
        return QStringLiteral("x") + packId + QLatin1Char('0') + key;
    }
    // The pack id inside a plug-in id: "x" + a pack id that is not reserved.
    static std::optional<QString> packIdOf(const QString &pluginId);
    // One of the reserved words, or holding one of the product's own words.
    static bool reservedId(const QString &packId);
    static const QStringList &reservedWords();
    // The product's current name (with "i" read as "l"), its former name, or
    // the short word of the network's link site.
    static bool ownWordIn(const QString &text);
};

struct Versions {
    // Three parts, each 0 or one to five digits not beginning with 0.
    static bool isVersion(const QString &text);
    // Below, equal to or above 0; throws std::invalid_argument
    // ("Not a version: \"<text>\"") for a text that is not a version.
    static int compare(const QString &a, const QString &b);
};

// A sender as packs list it: digits only for a phone-number-like text, else
// trimmed and lower-cased.
QString packSenderOf(const QString &text);

// The first max characters of text, one fewer when the last would be the
// first half of a surrogate pair; with ellipsis a longer text ends in "…"
// within max characters.
QString cutText(const QString &text, int max, bool ellipsis = false);

// Words of a words setting: split at line breaks and commas, trimmed,
// empties dropped.
QStringList wordsOfText(const QString &stored);

} // namespace stelvane::plugin_kit
