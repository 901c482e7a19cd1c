#pragma once

#include "stelvane_notes/src/sync/line_merge.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace stelvane::notes {

// One version of a note's text, naming its parents.
struct NoteVersion {
    QString i;
    QStringList p;
    qint64 g = 0;
    qint64 at = 0;
    std::optional<QString> t;

    static std::optional<NoteVersion> fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
};

// What is sent to the user's other devices for one new version.
struct NoteVersionMessage {
    NoteVersion version;
    std::vector<line_merge::LineChange> changes;
    nlohmann::ordered_json toJson() const;
};

// What taking in another device's version message came to.
struct NoteTaken {
    enum class Kind : quint8 {
        refused,  // not a version message
        waiting,  // its parent is not here (yet) with a text
        held,     // already here
        older,    // stored; the head already follows it
        advanced, // stored, and it is the head now
        merged,   // stored beside a head it did not know; a merge is the head
    };
    Kind kind = Kind::refused;
    // The merge version to send on, when one was made.
    std::optional<NoteVersionMessage> merge;
};

// The bounded version history of one note, stored as JSON.
class NoteHistory {
public:
    static NoteHistory empty() { return NoteHistory(); }
    static NoteHistory fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;

    std::optional<NoteVersionMessage> start(const QString &text, const QString &id);
    std::optional<NoteVersionMessage> save(const QString &text, qint64 at, const QString &id);
    // A version message from another device of the user's. Its text is its
    // first parent's with its line changes made (or its own, for a root).
    // A head it descends from moves to it; a head it does not know of is
    // merged with it into a new head whose parents are both, made the same
    // way on every device that merges the two.
    NoteTaken take(const nlohmann::ordered_json &message);

    const std::vector<NoteVersion> &versions() const { return _versions; }
    const std::optional<QString> &headId() const { return _headId; }
    const NoteVersion *head() const;
    QString text() const;
    const NoteVersion *find(const QString &id) const;

private:
    void put(const NoteVersion &version);
    void trim();
    // The ids a version descends from, itself included, as far as held.
    QSet<QString> lineage(const QString &id) const;
    NoteTaken mergeWith(const NoteVersion &theirs);
    // The id itself, or a fresh one derived from it when a stored version
    // with text already holds it (so the head never points at old text).
    QString freshId(const QString &id) const;

    std::vector<NoteVersion> _versions;  // insertion order
    QHash<QString, size_t> _index;
    std::optional<QString> _headId;
};

} // namespace stelvane::notes
