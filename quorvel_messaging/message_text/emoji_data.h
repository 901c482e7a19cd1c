#pragma once

// The emoji table that ships with the app ("assets/emoji/emoji.tsv"), its
// word search and shortcodes, typed emoticons, and the emoji looks offered.

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

struct EmojiEntry {
    QString emoji;
    int group = 0; // Unicode's emoji group; 2 (components) is not listed
    QString name;
    QStringList keywords;
    QStringList tones; // used only when there are five
    QStringList shortcodes;
};

class EmojiShortcodes;

struct EmojiData {
    static constexpr const char *path = "assets/emoji/emoji.tsv";

    QList<EmojiEntry> entries; // in file order

    static EmojiData parse(const QString &text);
    // At most 80 entries for the words of the query, best first.
    QList<EmojiEntry> search(const QString &query) const;
    // The shortcode index of this table, built on first use.
    const EmojiShortcodes &shortcodes() const;

private:
    mutable std::shared_ptr<const EmojiShortcodes> _shortcodes;
};

using EmojiTable = std::shared_ptr<const EmojiData>;

// Reads and parses the table once: the first load starts the read, loads
// while it runs share it, later loads complete at once with the same table.
class EmojiTableLoader {
public:
    // The bytes of an asset path; throws std::runtime_error when missing.
    using AssetReader = std::function<QCoro::Task<QByteArray>(QString path)>;
    // The app's resources under ":/".
    static AssetReader resourceReader();
    explicit EmojiTableLoader(AssetReader reader);
    ~EmojiTableLoader();

    QCoro::Task<EmojiTable> load();
    // The table once a load has finished, else null.
    EmojiTable loaded() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

// The text of a composer and its selection; a caret when start == end.
struct TextValue {
    QString text;
    int start = 0;
    int end = 0;
    bool caret() const { return start == end; }
    bool operator==(const TextValue &) const = default;
};

struct ShortcodeMatch {
    EmojiEntry entry;
    QString shortcode;
};

class EmojiShortcodes {
public:
    explicit EmojiShortcodes(const EmojiData &data);
    static const EmojiShortcodes &of(const EmojiData &data) { return data.shortcodes(); }

    std::optional<QString> emojiFor(const QString &shortcode) const;
    // At most 6 matches for a typed code; `recent` most recent first.
    QList<ShortcodeMatch> match(const QString &code, const QStringList &recent) const;
    // The new value with ":code:" just completed by typing replaced by its
    // emoji; none when nothing was completed.
    std::optional<TextValue> expand(const TextValue &before, const TextValue &now) const;

private:
    const EmojiData &_data;
    QHash<QString, int> _first; // lower-cased shortcode -> entry index
};

// The shortcode being typed that ends at `end`: the colon's position and the
// code after it.
struct ShortcodeQuery {
    int colon = 0;
    QString code;
    static std::optional<ShortcodeQuery> at(const QString &text, int end);
};

struct Emoticons {
    static std::optional<QString> emojiOf(const QString &emoticon);
    // The emoticon before a just typed space, tab or line feed replaced.
    static std::optional<TextValue> expand(const TextValue &before, const TextValue &now);
    // An emoticon at the very end of a text about to be sent replaced.
    static QString finished(const QString &text);
};

struct EmojiSet {
    QString id;
    QString label;
    std::optional<QString> family; // none for the system's own emoji
    QString description;
};

const QList<EmojiSet> &offeredEmojiSets();
// The offered set with that id, else "system".
EmojiSet emojiSet(const QString &id);
std::optional<QString> emojiFamilyOf(const QString &id);
// Points the sets' families at the emoji fonts this machine has (Noto's
// colour emoji draws every set that has no font of its own).
void installEmojiFamilies();

} // namespace quorvel
