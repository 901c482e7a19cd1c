#pragma once

// What one row of the conversation list shows, worked out from its entry:
// the title, the marks, the time or the call, the one-line preview and the
// unread badge. Rows paint from this alone.

#include "quorvel_screens/conversation_list/list_entry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>

namespace quorvel::conversation_list {

enum class RowStyle { cards, ruled, retro };

struct RowProps {
    QString key;
    QString title;
    QString preview;
    bool draft = false;    // the preview is a draft: "Draft: " goes first
    bool notSent = false;  // the last message failed
    bool summary = false;  // the preview is a summary of the unread texts
    QString time;          // empty when the call count shows instead
    bool unread = false;
    std::optional<int> count;
    bool mentions = false;
    bool pinned = false;
    bool muted = false;
    bool blocked = false;
    bool encrypted = false;
    int inVoice = 0;
    QString badge;         // a space's kind; empty for none
    QStringList faces;     // names for the avatar's letters
    QStringList facePhotos; // each face's photo reference, beside faces; empty: letters
    QString faceId;        // the avatar's hue seed
    bool selecting = false;
    bool selected = false;
    RowStyle style = RowStyle::cards;
    QString plate;         // the name plate the row's one person wears; empty for none
    // The note to self's text, shown as a few lines of markdown in place of
    // the preview (not in the retro look); empty: the ordinary preview.
    QString note;
    QString noteWords;     // the note on one line, as a screen reader says it
    bool operator==(const RowProps &) const = default;

    // "Mentions you, 3 unread" and the like: the badge's spoken form.
    QString badgeLabel() const;
    // The retro look's marker after the title: " (new)", " (@3)".
    QString retroMarker() const;
    // What a screen reader says for the row.
    QString spoken() const;
};

RowProps rowPropsOf(const ListEntry &entry, const QDateTime &now);
// The plate a phone conversation's row wears: its one person's, when the
// conversation is not a group and has no name of its own; empty otherwise.
QString rowPlateOf(const ListEntry &entry, const std::function<QString(const QString &address)> &plateOf);

// A space's preview: its last message, else who is in its call.
QString spacePreview(const ListSpace &space);
// The last message as a one-line preview: receipt lines, card tails and
// light markup dropped, line breaks as spaces.
QString snippetPreview(const QString &snippet);

} // namespace quorvel::conversation_list
