#pragma once

// One message row of a space, in one of two layouts: the flat line of a
// circle's space and of a thread (the face column, the author and time on
// the first row of a run), or the bubbles of a space outside circles (the
// user's own at the end side, the face and time on the last row of a run).
// Under them the reactions; a secondary click opens the message's choice
// sheet. What it offers comes from the handlers the caller gives and the
// user's rights in the room.

#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace stelvane::view {
class Route;
}

namespace quorvel {

class HangoutRoom;
class PluginRegistry;
class PluginStore;

namespace hangout_screen {

struct SpaceRowOptions {
    bool startsRun = true; // the face, the author and the time
    bool endsRun = true;
    // The flat line; off: the bubbles of a space outside circles.
    bool flat = true;
    // A line of a thread: no replying, no threads and no pinning from it.
    bool inThread = false;
    // Each absent handler leaves its entry out of the menu.
    std::function<void()> onReply;
    std::function<void()> onThread; // "Reply in thread"
    std::function<void()> onEdit;
    std::function<void()> onDelete;
    std::function<void()> onReport; // others' messages only
    // A press on the author's name or face, and on a mention in the words.
    std::function<void(const QString &id)> onPerson;
    std::function<void(const Mention &mention)> onMention;
    // A plug-in's choice writing into the composer.
    std::function<void(const QString &text)> onWrite;
};

// A plug-in's wording held for a message's words (a translation): its key
// in the shown-text store, what it gave, and whether the reader flipped it
// back to the words as they came.
struct SpaceShown {
    QString key;
    ShownText shown;
    bool flipped = false;
    // What the words show: the words as they came once flipped.
    QString words() const;
};
// The wording shown for a message now, never waiting; none for the user's
// own, blank words, or without a store or a wording.
std::optional<SpaceShown> spaceShownOf(const SpaceServices &s, const HangoutRoom *room, const HangoutMessage &message);
// The part of a row's signature that its shown wording makes.
QString spaceShownMark(const std::optional<SpaceShown> &shown);

// What a row shows of its message now (the author's name, the words, the
// edit, files, cards and reactions): a row whose signature changed is made
// again.
QString spaceRowSignature(const PeopleSources &people, const HangoutRoom *room, const HangoutMessage &message);

// The entries the row's menu offers now, in order (the room's and the
// handlers'; the snooze and plug-in choices follow them), under its row of
// the eleven reactions where the user may react.
QStringList spaceRowMenuEntries(const HangoutRoom &room, const HangoutMessage &message, const SpaceRowOptions &o);

// One view per structured card of the message, in order, at most width
// wide, each keyed "message-card-<message id>-<index>" with a step of space
// above it; a link opens through the phone link. None without cards.
// Links in a space's words open through the phone link; a link that does
// not open says so where the words are (context).
conversation::LinkOpenDeps spaceLinkWays(const SpaceServices &s, QWidget *context);

QList<QWidget *> messageCardsUnder(const SpaceServices &s, const HangoutMessage &message, double width,
                                   std::optional<QColor> ground = std::nullopt,
                                   std::optional<QColor> ink = std::nullopt);

// The eleven reactions a space offers, in order; the hover bar offers the
// first three.
const QStringList &spaceReactionEmoji();

// What the hover bar over a message offers: the first three reactions and
// reacting where the user may react; reply, edit and "Reply in thread" by
// the same rights as the menu; more opens the menu.
conversation::HoverBarSettings spaceHoverSettings(HangoutRoom *room, const HangoutMessage &message,
                                                  const SpaceRowOptions &o, std::function<void()> more);

class SpaceRow : public QWidget {
    Q_OBJECT
public:
    SpaceRow(const SpaceServices &s, HangoutRoom *room, const HangoutMessage &message, SpaceRowOptions options,
             QWidget *parent = nullptr);
    const HangoutMessage &message() const { return _message; }
    const QString &signature() const { return _signature; }
    // Whether the message mentions the user (never the user's own): tinted.
    bool mentionsMe() const { return _mentioned; }
    bool flat() const { return _o.flat; }
    bool startsRun() const { return _o.startsRun; }
    bool endsRun() const { return _o.endsRun; }
    // The choices of the message's sheet, in order, and its head: the
    // eleven reactions where the user may react, else none.
    QList<kit::Choice> menuChoices();
    QWidget *menuHead();
    // Opens the sheet over the root navigator; none without one or choices.
    stelvane::view::Route *openMenu();
    // What the hover bar over this row offers; more opens the menu.
    conversation::HoverBarSettings hoverSettings();
    // Where the hover bar attaches, in the row: the bubble, else the row.
    QRect hoverBox() const;
    // The bubbles' widest: 72 % of the window's width.
    static int bubbleLimit(int windowWidth) { return windowWidth * 72 / 100; }

    int heightForWidth(int width) const override;

protected:
    void contextMenuEvent(QContextMenuEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;

private:
    struct Made; // what both layouts are built from
    void _buildFlat(const SpaceServices &s, const Made &made);
    QHBoxLayout *_flatHead(const SpaceServices &s, const Made &made);
    void _buildBubble(const SpaceServices &s, const Made &made);
    QWidget *_bubbleBody(const SpaceServices &s, const Made &made);
    QWidget *_textBubble(const SpaceServices &s, const Made &made, bool withQuote);
    QWidget *_words(const SpaceServices &s, const Made &made, const QString &ink);
    void _addWords(QVBoxLayout *column, const SpaceServices &s, const std::optional<SpaceShown> &shown, bool mine);
    void _addReactions(const SpaceServices &s, QBoxLayout *column, Qt::Alignment side = {});
    void _placeLimit() const;

    QPointer<HangoutRoom> _room;
    HangoutMessage _message;
    SpaceRowOptions _o;
    // The plug-ins whose choices the menu ends with, and their settings.
    PluginRegistry *_plugins = nullptr;
    PluginStore *_pluginStore = nullptr;
    QString _signature;
    QPointer<Snoozed> _snoozed;
    std::function<qint64()> _now;
    bool _mine = false;
    bool _mentioned = false;
    QWidget *_anchor = nullptr; // the bubble's body, where the bar attaches
    QWidget *_limited = nullptr; // held to the bubbles' widest
    bool _wideBody = false;      // a poll or a card, as wide as the bubbles' widest
};

} // namespace hangout_screen
} // namespace quorvel
