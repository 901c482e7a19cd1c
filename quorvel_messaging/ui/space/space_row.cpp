/*
 * Draws one message of a space as a flat row and builds the menu and hover bar that act on it. The
 * constructor reads the message once, lays out face, head line, body, files and reactions, and
 * keeps a signature string of what it read. Free functions decide what a row may offer from the
 * room's permissions and the callbacks in SpaceRowOptions, and the menu and the hover bar apply
 * the same tests. Actions on the room go through weak pointers, because a menu, bar or posted
 * click can fire after the room or row is gone.
 */
#include "quorvel_messaging/ui/space/space_row.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/conversation/pieces/message_popover.h"
#include "quorvel_messaging/kit/common.h"
#include "quorvel_messaging/ui/files/chat_files.h"
#include "quorvel_messaging/ui/space/circle_lines.h"
#include "quorvel_messaging/ui/space/hangout_screen.h"
#include "quorvel_messaging/ui/space/pinned_bar.h"
#include "quorvel_messaging/ui/space/plugin_note_card.h"
#include "quorvel_messaging/ui/space/space_plugins.h"
#include "quorvel_messaging/ui/space/space_report.h"
#include "quorvel_messaging/ui/space/poll_card.h"
#include "quorvel_messaging/ui/space/space_faces.h"
#include "quorvel_messaging/ui/space/space_people.h"
#include "quorvel_messaging/ui/space/space_text.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/space_files.h"
#include "quorvel_messaging/voice/space_reactions.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <QWidgetAction>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace {

// The column is 8 wider than the face. With the line's spacing of 10, the words start 50 from the
// row's leading edge whether or not a face is drawn.
constexpr int kFace = 32;
constexpr int kFaceColumn = 40;

// These labels are also keys: spaceRowMenuEntries lists them and SpaceRow::menu compares against
// them to find the action. Two entries with the same wording would both run the first match.
const QString kReply = QStringLiteral("Reply");
const QString kInThread = QStringLiteral("Reply in thread");
const QString kPin = QStringLiteral("Pin to top");
const QString kUnpin = QStringLiteral("Unpin");
const QString kEdit = QStringLiteral("Edit");
const QString kDelete = QStringLiteral("Delete for everyone");
const QString kReport = QStringLiteral("Report");

// An author's name in the ink the space gives them, read again with the theme.
class AuthorName : public SpaceText {
public:
    AuthorName(const QString &name, std::function<std::optional<QColor>(const brisomar::Tokens &)> ink)
        : SpaceText(name, QStringLiteral("sm"), QStringLiteral("app-ink"), 600), _ink(std::move(ink)) {}

protected:
    // The callback is asked again on each call, so the name follows the theme in force. Without a
    // theme, a callback or an answer from it, the ink falls back to the token SpaceText was given.
    QColor inkNow() const override {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<AuthorName *>(this)); t && _ink)
            if (const auto ink = _ink(*t))
                return *ink;
        return SpaceText::inkNow();
    }

private:
    std::function<std::optional<QColor>(const brisomar::Tokens &)> _ink;
};

// A plug-in's recording start or stop line, read only where it mentions nobody.
std::optional<plugin_note_card::RecordingWords> recordingLine(const HangoutMessage &m) {
    // An empty result sends the message down the ordinary path for words, where its mentions are
    // set on the text.
    return m.mentions.empty() ? plugin_note_card::recordingWordsOf(m.text) : std::nullopt;
}

// Makes a name or face a button: the pointing hand, and a left click runs
// the action.
class PressOpens : public QObject {
public:
    // The filter is a child of the widget it watches, so it needs no owner of its own and goes
    // when the widget goes.
    PressOpens(QWidget *on, std::function<void()> action) : QObject(on), _action(std::move(action)) {
        on->setCursor(Qt::PointingHandCursor);
        on->setAccessibleDescription(QStringLiteral("Opens the profile"));
        on->installEventFilter(this);
    }

protected:
    // A click counts when the left button goes down on the widget and comes up inside it. Pressing
    // a name, dragging off and letting go there does nothing. The second press of a double click
    // arrives as another event type, so a double click runs the action once.
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
            _down = true;
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            const auto *w = static_cast<QWidget *>(watched);
            const bool inside = w->rect().contains(static_cast<QMouseEvent *>(e)->position().toPoint());
            // The exchange comes first in the test so that _down is cleared on each left release,
            // also one outside the widget. Otherwise a later release without its own press could
            // count as a click.
            if (std::exchange(_down, false) && inside && _action) {
                // After this turn: the action may rebuild the row.
                QTimer::singleShot(0, this, _action);
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> _action;
    bool _down = false;
};

} // namespace

// The original is shown when the user flipped to it, it is not empty and no work is under way. In
// the other cases the replacement text stands, so a flip during busy shows its effect once busy
// ends.
QString SpaceShown::words() const {
    return flipped && !shown.original.isEmpty() && !shown.busy ? shown.original : shown.text;
}

// Empty means the message is drawn in its own words: there is no store or room, no facts could be
// made, or the store has nothing, a skip or an empty text for it. The flipped state is looked up
// under the same key that is handed on to the card.
std::optional<SpaceShown> spaceShownOf(const SpaceServices &s, const HangoutRoom *room, const HangoutMessage &m) {
    if (!s.shown || !room)
        return std::nullopt;
    const std::optional<MessageFacts> facts = spaceFacts(m, HangoutRoom::samePerson(m.from, room->me()));
    if (!facts)
        return std::nullopt;
    const std::optional<ShownText> shown = s.shown->of(*facts, s.pluginStore);
    if (!shown || shown->skip || shown->text.isEmpty())
        return std::nullopt;
    const QString key = ShownStore::keyOf(*facts);
    return SpaceShown{key, *shown, s.shown->flipped(key)};
}

// Sums up the replacement for the row's signature. With words "Hola", note "es", flipped off and
// busy on, it gives "Hola", the separator, then "es01". No replacement gives an empty string.
QString spaceShownMark(const std::optional<SpaceShown> &shown) {
    if (!shown)
        return {};
    return shown->words() + QChar(0x0001) + shown->shown.note + (shown->flipped ? u'1' : u'0') +
           (shown->shown.busy ? u'1' : u'0');
}

// The order here is the order in the menu. Reply, thread and pin are left out inside a thread.
// Most entries need both a callback and the room's leave, but pinning needs no callback, since the
// menu calls the room itself.
QStringList spaceRowMenuEntries(const HangoutRoom &room, const HangoutMessage &m, const SpaceRowOptions &o) {
    QStringList out;
    if (o.onReply && !o.inThread && room.mayWriteIn(m.thread))
        out << kReply;
    if (o.onThread && !o.inThread && !m.thread && room.mayWriteIn(m.id))
        out << kInThread;
    // A message that sits in a thread cannot be pinned. Unpin appears on the one message whose id
    // is the room's pinned id; any other message offers Pin.
    if (!o.inThread && room.canManage() && !m.thread)
        out << (pinnedId(room) == m.id ? kUnpin : kPin);
    if (o.onEdit && room.canEdit(m))
        out << kEdit;
    if (o.onReport && !HangoutRoom::samePerson(m.from, room.me()))
        out << kReport;
    if (o.onDelete && room.canDelete(m))
        out << kDelete;
    return out;
}

// The order matters: the hover bar takes the first three as its quick reactions, and the menu
// names its buttons by position in this list.
const QStringList &spaceReactionEmoji() {
    static const QStringList all = {QStringLiteral("❤️"), QStringLiteral("👍"), QStringLiteral("👎"),
                                    QStringLiteral("😂"), QStringLiteral("‼️"), QStringLiteral("❓"),
                                    QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("🙏"),
                                    QStringLiteral("🎉"), QStringLiteral("🔥")};
    return all;
}

// The tests for reply, edit and thread repeat those in spaceRowMenuEntries, so a changed rule must
// be changed in both places or bar and menu will disagree. Without a room the bar keeps just its
// "more" button. Pin, report and delete are reached through that button.
conversation::HoverBarSettings spaceHoverSettings(HangoutRoom *room, const HangoutMessage &m,
                                                  const SpaceRowOptions &o, std::function<void()> more) {
    conversation::HoverBarSettings h;
    h.onMore = std::move(more);
    if (!room)
        return h;
    // Rows are flat lines, the user's own too: every bar at the end corner.
    h.mine = false;
    if (room->mayReact()) {
        h.quick = spaceReactionEmoji().mid(0, 3);
        // The callback holds the room weakly and the message by value, so a pick after the room
        // has closed does nothing.
        QPointer<HangoutRoom> kept(room);
        h.onReact = [kept, m](const QString &emoji) {
            if (kept)
                kept->react(m, emoji);
        };
    }
    if (o.onReply && !o.inThread && room->mayWriteIn(m.thread))
        h.onReply = o.onReply;
    if (o.onEdit && room->canEdit(m))
        h.onEdit = o.onEdit;
    if (o.onThread && !o.inThread && !m.thread && room->mayWriteIn(m.id))
        h.onReplyInThread = o.onThread;
    return h;
}

// Joins what the row shows into one string, so two readings can be compared without comparing
// widgets. Your unedited "hello" with no extras gives the fields You, hello, 0, 0, empty, 0,
// empty. Files and cards enter by their number, not their content.
QString spaceRowSignature(const PeopleSources &people, const HangoutRoom *room, const HangoutMessage &m) {
    const QChar sep(0x0001);
    QString out = (room ? (m.from == room->me() ? QStringLiteral("You") : _nameOf(people, *room, m.from)) : m.name) +
                  sep + m.text + sep + QString::number(m.edited.value_or(0)) + sep + QString::number(m.files.size()) +
                  sep + m.sticker.value_or(QString()) + sep + QString::number(m.cards.size()) + sep +
                  (m.blend ? m.blend->name : QString());
    // Each reaction adds its emoji, count and a star when it is the user's own. A thumbs up given
    // by two people, one of them the user, ends in "2*", and becomes "1 " when the user takes it
    // back.
    if (room)
        for (const ReactionRow &r : room->reactionsOn(m))
            out += sep + r.emoji + QString::number(r.count) + (r.mine ? u'*' : u' ');
    return out;
}

namespace {

// The message's files at 280, in the look's colours; none without files.
QWidget *messageFiles(const SpaceServices &s, HangoutRoom *room, const HangoutMessage &m, bool mine) {
    if (m.files.empty() || !room)
        return nullptr;
    ChatFilesServices files;
    if (s.files)
        if (const auto store = s.files())
            files.store = store.get();
    files.space = filesChannelOf(room->channel());
    files.open = s.openFile;
    return new SpaceChatFiles(files, m.files, m.voice, mine, 280, QColor(), QColor(), QColor());
}

} // namespace

SpaceRow::SpaceRow(const SpaceServices &s, HangoutRoom *room, const HangoutMessage &m, SpaceRowOptions options,
                   QWidget *parent)
    : QWidget(parent), _room(room), _message(m), _o(std::move(options)), _plugins(s.plugins),
      _pluginStore(s.pluginStore) {
    setObjectName(QStringLiteral("hangout-") + m.id);
    // Fills in a report action when the caller gave none. It must run before the menu reads _o,
    // because a missing callback leaves "Report" out. The services sit behind a shared pointer, so
    // copying the options, as menu() does, does not copy them again.
    if (!_o.onReport && s.sendReport && room) {
        QPointer<SpaceRow> self(this);
        QPointer<HangoutRoom> kept(room);
        const auto services = std::make_shared<SpaceServices>(s);
        _o.onReport = [self, kept, services, m] {
            if (self && kept)
                report_sheet::reportSpaceMessage(self, *services, kept, m);
        };
    }
    auto *line = new QHBoxLayout(this);
    // Rows inside a run have 1 above and 1 below, so they sit 2 apart. Between two runs the
    // margins add up to 4 + 8 = 12, which sets the groups apart.
    line->setContentsMargins(0, _o.startsRun ? 8 : 1, 0, _o.endsRun ? 4 : 1);
    line->setSpacing(10);
    const bool mine = room && m.from == room->me();
    const PeopleSources people{s.voice, s.circles};
    const QString name = mine ? QStringLiteral("You") : (room ? _nameOf(people, *room, m.from) : m.name);
    const std::optional<SpaceShown> shown = spaceShownOf(s, room, m);
    // Taken from the same name, text and replacement that are drawn below, so the signature
    // describes this row as built.
    _signature = spaceRowSignature(people, room, m) + QChar(0x0001) + spaceShownMark(shown);
    const bool claude = room && s.isClaudeAnswer && s.isClaudeAnswer(m, room->channel());
    // A name or face opens the author's profile; never Claude's.
    const auto toPerson = [this, claude, from = m.from](QWidget *w) {
        if (!claude && _o.onPerson)
            new PressOpens(w, [person = _o.onPerson, from] { person(from); });
    };
    // One column for the faces, so runs line up under their first row.
    auto *faceColumn = new QWidget;
    faceColumn->setFixedWidth(kFaceColumn);
    auto *faceBox = new QVBoxLayout(faceColumn);
    faceBox->setContentsMargins(0, 0, 0, 0);
    // The first row of a run carries the face and the head line; the later ones leave the column
    // empty but keep its width.
    if (_o.startsRun) {
        QWidget *face = nullptr;
        if (claude)
            face = new ClaudeFace(kFace);
        else
            face = new ChatFace(s, room, m.from, m.name.isEmpty() ? name : m.name, kFace);
        face->setObjectName(QStringLiteral("face"));
        toPerson(face);
        faceBox->addWidget(face, 0, Qt::AlignTop | Qt::AlignLeading);
    }
    // The stretch holds the face at the top when the message is taller than the face.
    faceBox->addStretch(1);
    line->addWidget(faceColumn);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    line->addLayout(column, 1);
    if (_o.startsRun) {
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        QPointer<HangoutRoom> kept = room;
        const QPointer<Voice> voice = s.voice;
        const QPointer<Circles> circles = s.circles;
        const QString from = m.from;
        // The ink is asked for again after a theme change, long after this constructor has
        // returned, so room, voice and circles are held weakly. Once the room is gone the name
        // takes the default ink.
        auto *who = new AuthorName(name, [kept, voice, circles, from](const brisomar::Tokens &t) -> std::optional<QColor> {
            return kept ? spaceNameInk(t, {voice, circles}, *kept, from) : std::nullopt;
        });
        who->setObjectName(QStringLiteral("author"));
        toPerson(who);
        who->setElided(true);
        // As wide as the name, narrower only when the row is.
        who->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        head->addWidget(who, 0);
        const QString time = kit::common::clock(QDateTime::fromMSecsSinceEpoch(m.at, s.zoneNow()));
        head->addWidget(new SpaceText(time, QStringLiteral("xs"), QStringLiteral("app-ink-3")), 0);
        if (m.blend)
            head->addWidget(new CircleTagChip(*m.blend, true), 0, Qt::AlignVCenter);
        head->addStretch(1);
        column->addLayout(head);
    }
    // The body is the first of four that applies: a plug-in's card, a poll, a recording line, then
    // plain words. Files, the edited mark and reactions follow below whichever was chosen. A poll
    // needs the room, so without one its message falls through to the words.
    const auto card = plugin_note_card::pluginCardOf(s.plugins, m, mine, name);
    // A recording line reads as one only in the words as written.
    const auto recording = shown ? std::nullopt : recordingLine(m);
    if (card) {
        // At most 26 rem beside the face.
        column->addWidget(new PluginChatCardView(card->card, card->plugin, 26 * 16), 0, Qt::AlignLeading);
    } else if (m.poll && room) {
        column->addWidget(new PollCard(room, m));
    } else if (recording) {
        auto *text = noteWords(m.text, QStringLiteral("md"), QStringLiteral("app-ink"), 12);
        column->addWidget(text);
    } else {
        _addWords(column, s, shown, mine);
    }
    // The user's own files go to the trailing side, though the words of every row start at the
    // leading side.
    if (QWidget *files = messageFiles(s, room, m, mine))
        column->addWidget(files, 0, mine ? Qt::AlignTrailing : Qt::AlignLeading);
    if (m.edited)
        column->addWidget(new SpaceText(QStringLiteral("(edited)"), QStringLiteral("xs"), QStringLiteral("app-ink-3")));
    _addReactions(column);
}

// Draws the message's words, or a replacement under its card. The Notion cards are looked up in
// the message's own text, not in the words shown, so a translation does not change which links
// open out.
void SpaceRow::_addWords(QVBoxLayout *column, const SpaceServices &s, const std::optional<SpaceShown> &shown,
                         bool mine) {
    const HangoutMessage &m = _message;
    // A message without text but with extras, such as a sticker, is described by what(), so the
    // row does not stand empty.
    QString words = m.text;
    if (words.isEmpty() && m.extras())
        words = m.what();
    // A plug-in's wording (a translation) takes the words' place, under the
    // card that names it; the mentions stay with the words as written.
    if (shown) {
        // The card is optional and may come back null; the replacement words are used either way.
        if (s.shownCard)
            if (QWidget *named = s.shownCard(this, shown->key, shown->shown, shown->flipped, 26 * 16, mine)) {
                named->setObjectName(QStringLiteral("shown-card"));
                column->addWidget(named, 0, Qt::AlignLeading);
            }
        words = shown->words();
    }
    auto *text = new SpaceWords(words, s.emoji);
    text->setObjectName(QStringLiteral("text"));
    // Mentions belong to the original text, so a replaced wording is drawn without them, even when
    // flipped back to the original.
    if (!shown && !m.mentions.empty())
        text->setMentions(m.mentions, _o.onMention);
    column->addWidget(text);
    // Links to the circle's Notion open out under the words, at most 26 rem wide.
    if (_room && s.notionCards && !m.text.isEmpty())
        for (QWidget *notion : s.notionCards(_room->channel(), m.text, 26 * 16))
            column->addWidget(notion, 0, Qt::AlignLeading);
}

void SpaceRow::_addReactions(QVBoxLayout *column) {
    const std::vector<ReactionRow> reactions = _room ? _room->reactionsOn(_message) : std::vector<ReactionRow>{};
    // Returning early keeps an empty line, and the column's spacing of 2 above it, out of rows
    // without reactions.
    if (reactions.empty())
        return;
    auto *chips = new QHBoxLayout;
    chips->setSpacing(4);
    for (const ReactionRow &r : reactions) {
        auto *chip = new SpaceText(r.emoji + QLatin1Char(' ') + QString::number(r.count), QStringLiteral("sm"),
                                   r.mine ? QStringLiteral("app-accent") : QStringLiteral("app-ink-2"));
        chip->setObjectName(QStringLiteral("reaction-") + r.emoji);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
}

namespace {

// The menu's head: the eleven reactions, the user's own marked; a pick
// closes the menu and gives or takes back that reaction.
QWidgetAction *reactionPick(QMenu *menu, HangoutRoom &room, const HangoutMessage &m) {
    // The user's own reactions are collected when the menu is built, so the marks show the state
    // at opening.
    QSet<QString> given;
    for (const ReactionRow &r : room.reactionsOn(m))
        if (r.mine)
            given << r.emoji;
    QPointer<QMenu> open(menu);
    QPointer<HangoutRoom> kept(&room);
    // The menu closes before the room is told, since the reaction may rebuild the row that owns
    // the menu. Closing deletes the menu through the event loop, so the rest of this handler still
    // has its captures.
    auto *row = new conversation::ReactionRow(spaceReactionEmoji(), given, [open, kept, m](const QString &emoji) {
        if (open)
            open->close();
        brisomar::haptic(brisomar::HapticKind::selection);
        if (kept)
            kept->react(m, emoji);
    });
    row->setObjectName(QStringLiteral("reaction-pick-row"));
    const QList<QWidget *> buttons = row->buttons();
    // Both bounds are checked, so a row with more or fewer buttons than the list has emoji is
    // named as far as the two match.
    for (int i = 0; i < buttons.size() && i < spaceReactionEmoji().size(); ++i)
        buttons[i]->setObjectName(QStringLiteral("react-") + spaceReactionEmoji()[i]);
    auto *action = new QWidgetAction(menu);
    // The action takes ownership of the row and the menu owns the action, so all three go
    // together.
    action->setDefaultWidget(row);
    return action;
}

} // namespace

// Builds a new menu on each call; the caller pops it up, and it deletes itself on closing. Null
// means there is nothing to show: no room, or neither an entry nor the right to react. Plug-in
// choices are added at the end and do not bring up a menu by themselves.
QMenu *SpaceRow::menu() {
    if (!_room)
        return nullptr;
    const QStringList entries = spaceRowMenuEntries(*_room, _message, _o);
    if (entries.isEmpty() && !_room->mayReact())
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<HangoutRoom> room = _room;
    const HangoutMessage m = _message;
    if (_room->mayReact())
        menu->addAction(reactionPick(menu, *_room, m));
    // The handlers outlive a row rebuilt while the menu is open.
    const SpaceRowOptions o = _o;
    for (const QString &entry : entries) {
        std::function<void()> act;
        if (entry == kReply)
            act = o.onReply;
        else if (entry == kInThread)
            act = o.onThread;
        else if (entry == kPin || entry == kUnpin)
            act = [room, m, unpin = entry == kUnpin] {
                if (!room)
                    return;
                // An empty id takes the pin away. The result is not waited for.
                auto pinning = room->setPin(unpin ? QString() : m.id);
                Q_UNUSED(pinning);
            };
        else if (entry == kEdit)
            act = o.onEdit;
        else if (entry == kDelete)
            act = o.onDelete;
        else if (entry == kReport)
            act = o.onReport;
        // The menu is the context of the connection, so the action cannot run once the menu is
        // gone.
        menu->addAction(entry, menu, act);
    }
    // The plug-ins' choices, told the message's facts.
    const bool mine = HangoutRoom::samePerson(m.from, _room->me());
    for (const SpacePluginChoice &c : spacePluginChoices(_plugins, _pluginStore, this, m, mine, o.onWrite))
        menu->addAction(c.label, menu, c.run);
    return menu;
}

// The menu is built when "more" is pressed, not with the bar, so it reflects the room's
// permissions at that moment.
conversation::HoverBarSettings SpaceRow::hoverSettings() {
    QPointer<SpaceRow> self(this);
    return spaceHoverSettings(_room, _message, _o, [self] {
        if (!self)
            return;
        // Places the menu's right edge on the row's right edge, level with its top. In a row 500
        // wide, a menu 180 wide opens at x = 320.
        if (QMenu *m = self->menu())
            m->popup(self->mapToGlobal(QPoint(self->width() - m->sizeHint().width(), 0)));
    });
}

void SpaceRow::contextMenuEvent(QContextMenuEvent *e) {
    if (QMenu *m = menu())
        m->popup(e->globalPos());
    // Accepted even when there is no menu, so the event does not travel on to the parent widget.
    e->accept();
}

} // namespace hangout_screen
