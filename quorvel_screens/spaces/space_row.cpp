/*
 * Draws one message of a space as a flat line or a bubble, with its menu, hover bar and reactions.
 * The SpaceRow constructor gathers what both layouts need into a Made, and _buildFlat or
 * _buildBubble then creates the child widgets once. What was drawn is summed up in a signature
 * string, so a changed message can be told from an unchanged one. Handlers copy the message and
 * options and reach the row and room through QPointer, because either can go while a sheet is
 * open. Colours come from the theme when it changes or at painting, not at construction.
 */
#include "quorvel_screens/spaces/space_row.h"

#include "quorvel_screens/kit/claude_face.h"
#include "quorvel_screens/kit/rounded_fill.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/conversation/pieces/link_cards.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/files/chat_files.h"
#include "quorvel_screens/spaces/circle_lines.h"
#include "quorvel_screens/circles/blend_strip.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/pinned_bar.h"
#include "quorvel_screens/spaces/plugin_note_card.h"
#include "quorvel_screens/spaces/space_plugins.h"
#include "quorvel_screens/spaces/space_report.h"
#include "quorvel_screens/spaces/poll_card.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/hangout_unsent.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/spaces/space_reactions.h"

#include "quorvel_screens/chat_chrome/message_snooze.h"
#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "quorvel_screens/conversation/bubbles/message_card_view.h"
#include "quorvel_screens/message_text/stickers.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/quietly.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_screens/me/faces/cosmetic_effects.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/me/plates/plate_style.h"
#include "quorvel_screens/kit/page_text.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_view/text_scale.h"
#include "quorvel_screens/me/faces/verified_badge.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <cmath>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QMouseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QSet>
#include <QTimer>
#include <QWidgetAction>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace {

constexpr int kFace = 32;
// Used by the flat layout: the 32 px face plus 8 px of air. Bubbles use a column of kFace and a
// layout gap instead.
constexpr int kFaceColumn = 40;

// These words are identifiers as well as labels: menuChoices picks the action by them, iconOfEntry
// the icon, and the place for the extra choices is found by looking for kReport and kDelete. They
// also end up in each choice's key, so a changed text changes the key.
const QString kReply = QStringLiteral("Reply");
const QString kInThread = QStringLiteral("Reply in thread");
const QString kPin = QStringLiteral("Pin to top");
const QString kUnpin = QStringLiteral("Unpin");
const QString kEdit = QStringLiteral("Edit");
const QString kDelete = QStringLiteral("Delete for everyone");
const QString kReport = QStringLiteral("Report");
const QString kCopy = QStringLiteral("Copy");

// An author's name in the ink the space gives them, read again with the theme.
class AuthorName : public SpaceText {
public:
    AuthorName(const QString &name, std::function<std::optional<QColor>(const brisomar::Tokens &)> ink,
               const QString &size = QStringLiteral("sm"))
        : SpaceText(name, size, QStringLiteral("app-ink"), 600), _ink(std::move(ink)) {}

protected:
    // Falls back to the plain ink when there is no theme yet, no ink function, or the function has
    // no colour for this author. The cast is needed because this is a const method and the theme
    // lookup is given a non-const widget.
    QColor inkNow() const override {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<AuthorName *>(this)); t && _ink)
            if (const auto ink = _ink(*t))
                return *ink;
        return SpaceText::inkNow();
    }

private:
    std::function<std::optional<QColor>(const brisomar::Tokens &)> _ink;
};

// What an author wears on their name here: a plate, or else a name effect.
struct WornName {
    QString plate, effect;
    bool any() const { return !plate.isEmpty() || !effect.isEmpty(); }
};

// An author's name on the plate they wear, or else in their name effect, in
// the name's size and weight and the ink the space gives them; made again
// with the theme. shrink: the share of the size a plate that stands out of
// its line takes there.
class AuthorWorn : public QWidget {
public:
    // The last initialiser reads the member _worn, since the parameter has been moved from by
    // then. That works because _worn is declared before _shrink; the order of the fields matters.
    // A name effect, or a plate that stays within its line, keeps the full size.
    AuthorWorn(QString name, WornName worn, std::function<std::optional<QColor>(const brisomar::Tokens &)> ink,
               QString size, double shrink)
        : _name(std::move(name)), _worn(std::move(worn)), _ink(std::move(ink)), _size(std::move(size)),
          _shrink(!_worn.plate.isEmpty() && plates::NameTag::standsOutOf(_worn.plate) ? shrink : 1.0) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setAccessibleName(_name);
    }
    QSize sizeHint() const override { return _shown ? _shown->sizeHint() : QSize(0, 0); }
    // Lets a long name give way in a narrow row: a natural minimum of 120 is reported as 48, while
    // one of 30 stays 30. The height is not reduced.
    QSize minimumSizeHint() const override {
        return _shown ? QSize(std::min(_shown->minimumSizeHint().width(), 48), _shown->sizeHint().height()) : QSize(0, 0);
    }

protected:
    // The name is built on these events and not in the constructor, because no theme may be found
    // before the widget has its place in the window. Until then _shown is null and the size hints
    // are zero.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Polish ||
            e->type() == brisomar::TokensChangedEvent::eventType())
            brisomar::tokenGuard([&] { rebuild(); });
        if (e->type() == QEvent::Resize && _shown)
            _shown->setGeometry(rect());
        return QWidget::event(e);
    }

private:
    void rebuild() {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const std::optional<QColor> named = _ink ? _ink(*t) : std::nullopt;
        const QColor ink = named.value_or(t->color(QStringLiteral("app-ink")));
        // The size is a product: with a token size of 14, a text scale of 1 and a shrink of 0.72
        // the name is set at 10.08.
        QFont font = kit::pageText(*t, t->fontSize(_size) * stelvane::view::textScaleAt(this) * _shrink, ink).font();
        font.setWeight(QFont::DemiBold);
        // Font and ink together are all that a theme can change here, so an equal key means the
        // existing widget still fits. Without it each Show and Polish would throw the name away
        // and build it again.
        const QString key = font.toString() + ink.name(QColor::HexArgb);
        if (_shown && key == _builtKey)
            return;
        delete _shown;
        _builtKey = key;
        if (!_worn.plate.isEmpty())
            _shown = new plates::NameTag(_name, _worn.plate, plates::NameTextStyle::of(font, ink), this);
        else
            _shown = new faces::NameEffectText(_name, _worn.effect, font, ink, this);
        _shown->setGeometry(rect());
        _shown->show();
        // The size hints are taken from _shown, so the layout has to be told that they may have
        // changed.
        updateGeometry();
    }
    QString _name;
    WornName _worn;
    std::function<std::optional<QColor>(const brisomar::Tokens &)> _ink;
    QString _size;
    double _shrink;
    QString _builtKey;
    QPointer<QWidget> _shown;
};

// What an author wears here, of what is known: the user's own from their
// profile, others' as the room heard it; nothing on Claude's answers.
// withEffect: a name effect counts too (the flat line's head).
WornName wornNameOf(const SpaceServices &s, const HangoutRoom *room, const QString &from, bool mine, bool claude,
                    bool withEffect) {
    if (claude)
        return {};
    // Stays empty when the profile or the room is not there, and the name is then drawn plain.
    Cosmetics worn;
    if (mine && s.pictures.me)
        worn = s.pictures.me->cosmetics();
    else if (!mine && room)
        worn = room->wornBy(from);
    WornName out;
    // The plate wins over the effect. An identifier that the plate styles or the catalogue do not
    // know counts as not worn, so an unknown plate can still leave room for a known effect, and
    // two unknown ones give the plain name.
    if (const QString plate = worn.of(CosmeticKind::nameplate); !plate.isEmpty() && plates::nameplateStyle(plate))
        out.plate = plate;
    else if (const QString effect = worn.of(CosmeticKind::name);
             withEffect && !effect.isEmpty() && CosmeticCatalog::find(CosmeticKind::name, effect))
        out.effect = effect;
    return out;
}

// A plug-in's recording start or stop line, read only where it mentions nobody.
std::optional<plugin_note_card::RecordingWords> recordingLine(const HangoutMessage &m) {
    return m.mentions.empty() ? plugin_note_card::recordingWordsOf(m.text) : std::nullopt;
}

// Makes a name or face a button: the pointing hand, and a left click runs
// the action.
class PressOpens : public QObject {
public:
    // The filter is a child of the widget it watches, so it is deleted with it and callers need
    // not keep the pointer.
    PressOpens(QWidget *on, std::function<void()> action, const QString &does = QStringLiteral("Opens the profile"))
        : QObject(on), _action(std::move(action)) {
        on->setCursor(Qt::PointingHandCursor);
        on->setAccessibleDescription(does);
        on->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
            _down = true;
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            const auto *w = static_cast<QWidget *>(watched);
            const bool inside = w->rect().contains(static_cast<QMouseEvent *>(e)->position().toPoint());
            // The exchange clears the flag on every left release, inside or not. A click therefore
            // counts when it both began and ended on the widget; a press dragged off it is
            // forgotten and cannot be completed later.
            if (std::exchange(_down, false) && inside && _action) {
                // After this turn: the action may rebuild the row.
                QTimer::singleShot(0, this, _action);
                // The release is consumed, so it does not also act as a click on whatever lies
                // beneath the name or face.
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> _action;
    bool _down = false;
};

// Whether the room holds this own message back for a moderator.
bool heldForReview(const HangoutRoom *room, const HangoutMessage &m, bool mine) {
    if (!mine || !room)
        return false;
    const auto &held = room->ownHeld();
    return std::find(held.begin(), held.end(), m.id) != held.end();
}

} // namespace

// The original shows when the reader has flipped to it, there is one, and the plug-in is not busy.
// In the other cases the plug-in's text stands, so flipping without an original does not blank the
// message.
QString SpaceShown::words() const {
    return flipped && !shown.original.isEmpty() && !shown.busy ? shown.original : shown.text;
}

// The circle an author wrote from, as a blended space shows it: the roster's
// current name and hue for the message's tag, else for the one the author
// told or last wrote with; none where no other circle shares the space.
static std::optional<BlendTag> authorTagOf(const Circles *circles, const HangoutRoom *room, const HangoutMessage &m) {
    // Only read here: the manager hands its blends out from a changeable circles service.
    const CircleBlends *blends = circles ? const_cast<Circles *>(circles)->blends() : nullptr;
    // Without the blends or the room nothing can be looked up, so the message's own tag is passed
    // on as it came.
    if (!blends || !room)
        return m.blend;
    // Three sources in order: the tag on the message, the one the room knows for the person, then
    // the author's newest message that carries one. The last is found by walking backwards, and
    // the loop stops at the first hit.
    std::optional<BlendTag> tag = m.blend;
    if (!tag)
        if (const HangoutPerson *p = room->person(m.from); p && p->blend)
            tag = p->blend;
    if (!tag) {
        const std::vector<HangoutMessage> &all = room->messages();
        for (auto it = all.rbegin(); it != all.rend() && !tag; ++it)
            if (it->from == m.from && it->blend)
                tag = it->blend;
    }
    // shownTag has the last word: it gets the tag found, or none, and what it returns is what the
    // row shows.
    return blend_ui::shownTag(blends, room->channel().seed, tag);
}

// None means the message is shown in its own words. That is the result without the service or the
// room, when there are no facts, and when the plug-in's answer is to skip or has no text. The key
// ties the reader's flip to these facts, so it survives a rebuilt row.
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

// Sums up what the plug-in's wording puts on the row, so that a flip, a new note or the end of the
// busy state counts as a change. The words "Hola" with the note "es", neither flipped nor busy,
// give "Hola", the separator, then "es00".
QString spaceShownMark(const std::optional<SpaceShown> &shown) {
    if (!shown)
        return {};
    return shown->words() + QChar(0x0001) + shown->shown.note + (shown->flipped ? u'1' : u'0') +
           (shown->shown.busy ? u'1' : u'0');
}

// The list's order is the menu's order. Most entries need both a handler from the caller and the
// room's leave; copying needs just some text, and pinning is done by the row itself. For the
// user's own text in the main chat, with all handlers given and the rights of a plain member, it
// can be Reply, Reply in thread, Edit, Copy and Delete for everyone.
QStringList spaceRowMenuEntries(const HangoutRoom &room, const HangoutMessage &m, const SpaceRowOptions &o) {
    QStringList out;
    if (o.onReply && !o.inThread && room.mayWriteIn(m.thread))
        out << kReply;
    // This asks about m.id where Reply asks about m.thread: the message itself would become the
    // root of the new thread. One that is already in a thread cannot start another.
    if (o.onThread && !o.inThread && !m.thread && room.mayWriteIn(m.id))
        out << kInThread;
    if (o.onEdit && room.canEdit(m))
        out << kEdit;
    if (!m.text.isEmpty())
        out << kCopy;
    // One slot with two faces: the message pinned now offers to unpin, another offers to take its
    // place. Messages of a thread are left out.
    if (!o.inThread && room.canManage() && !m.thread)
        out << (pinnedId(room) == m.id ? kUnpin : kPin);
    if (o.onReport && !HangoutRoom::samePerson(m.from, room.me()))
        out << kReport;
    if (o.onDelete && room.canDelete(m))
        out << kDelete;
    return out;
}

// The order carries meaning: the hover bar takes the first three, and reactionPick names its
// buttons by their place in this list.
const QStringList &spaceReactionEmoji() {
    static const QStringList all = {QStringLiteral("❤️"), QStringLiteral("👍"), QStringLiteral("👎"),
                                    QStringLiteral("😂"), QStringLiteral("‼️"), QStringLiteral("❓"),
                                    QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("🙏"),
                                    QStringLiteral("🎉"), QStringLiteral("🔥")};
    return all;
}

// The conditions repeat those of spaceRowMenuEntries, so a changed rule has to be changed in both
// or the bar and the menu will disagree. Without a room the bar has just the button for more.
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

// Joins the changeable things a row draws into one string. A new detail on the row has to be added
// here too, or a change in it will not show as a different signature. Files and cards go in by
// number, the edit by its stored value.
QString spaceRowSignature(const PeopleSources &people, const HangoutRoom *room, const HangoutMessage &m) {
    // A control character between the parts keeps neighbours apart: without it "ab" with "c" and
    // "a" with "bc" would look alike.
    const QChar sep(0x0001);
    const std::optional<BlendTag> tag = authorTagOf(people.circles, room, m);
    QString out = (room ? (m.from == room->me() ? QStringLiteral("You") : _nameOf(people, *room, m.from)) : m.name) +
                  sep + m.text + sep + QString::number(m.edited.value_or(0)) + sep + QString::number(m.files.size()) +
                  sep + m.sticker.value_or(QString()) + sep + QString::number(m.cards.size()) + sep +
                  (tag ? tag->name + QLatin1Char('/') + tag->hue : QString()) + sep + (m.reply ? m.reply->text : QString());
    if (room && notSentYet(*room, m.id))
        out += sep + QStringLiteral("unsent");
    if (room && heldForReview(room, m, m.from == room->me()))
        out += sep + QStringLiteral("held");
    // The people's ids belong in it as well, since the chips tell who reacted: one person leaving
    // as another joins keeps the count and still changes the row.
    if (room)
        for (const ReactionRow &r : room->reactionsOn(m))
            out += sep + r.emoji + QString::number(r.count) + (r.mine ? u'*' : u' ') + r.who.join(u',');
    return out;
}

namespace {

// A sticker sent in the space, drawn from its name.
// side: 8 rem beside a face in the flat layout, 9.5 rem in a bubble (a
// bubble's width limit is wider than that on any window it stands in).
QWidget *spaceStickerOf(StickerShelf shelf, const QString &name, int side) {
    auto *sticker = new SpaceSticker(shelf, name, side);
    sticker->setObjectName(QStringLiteral("space-sticker"));
    return sticker;
}

QCoro::Task<void> openCardLink(QPointer<Sms> phone, QString link) {
    // The phone link may have gone between the press and this call; the press then has no effect.
    if (!phone)
        co_return;
    auto asking = phone->openLink(link);
    co_await std::move(asking);
}

// A card's row: the look's spacing step 1 above the card.
class CardUnder : public kit::Restyled<QWidget> {
public:
    using Restyled::Restyled;

protected:
    // Replaces the 4 px that messageCardsUnder sets as a start, once the theme is known and each
    // time it changes.
    void applyTokens(const brisomar::Tokens &t) override {
        if (layout())
            layout()->setContentsMargins(0, int(std::round(t.space(1))), 0, 0);
    }
};

} // namespace

// The rows come back without a parent, one for each card in the message's order; the caller has to
// put them into a layout, which then gives them their owner.
QList<QWidget *> messageCardsUnder(const SpaceServices &s, const HangoutMessage &m, double width,
                                   std::optional<QColor> ground, std::optional<QColor> ink) {
    QList<QWidget *> out;
    QPointer<Sms> phone = s.phone;
    for (size_t i = 0; i < m.cards.size(); ++i) {
        auto *view = new conversation::bubbles::MessageCardView(m.cards[i], width, [phone](const QString &link) {
            if (!phone)
                return;
            auto opening = openCardLink(phone, link);
            auto t = stelvane::quietly(QStringLiteral("spaces"), QStringLiteral("a card's link did not open"),
                                       std::move(opening));
            Q_UNUSED(t);
        }, ground, ink);
        // A step of space above each card, the card keyed by message and place.
        auto *row = new CardUnder;
        // For a message with the id "m7" the first card is "message-card-m7-0". The place is part
        // of the name because one message can carry several cards.
        row->setObjectName(QStringLiteral("message-card-%1-%2").arg(m.id).arg(i));
        auto *lay = new QVBoxLayout(row);
        lay->setContentsMargins(0, 4, 0, 0);
        lay->setSpacing(0);
        lay->addWidget(view, 0, Qt::AlignLeading);
        out << row;
    }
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

// What the constructor works out once and both layouts read. It lives on the constructor's stack,
// so handlers must copy the fields they need and not keep a reference to it.
struct SpaceRow::Made {
    bool mine = false;
    bool claude = false;
    QString name;
    std::optional<SpaceShown> shown;
    std::optional<plugin_note_card::FoundCard> card;
    std::optional<plugin_note_card::RecordingWords> recording;
};

SpaceRow::SpaceRow(const SpaceServices &s, HangoutRoom *room, const HangoutMessage &m, SpaceRowOptions options,
                   QWidget *parent)
    : QWidget(parent), _room(room), _message(m), _o(std::move(options)), _plugins(s.plugins),
      _pluginStore(s.pluginStore), _snoozed(s.snoozed), _now(s.now) {
    setObjectName(QStringLiteral("hangout-") + m.id);
    // A caller's own report handler wins. Otherwise this one is put into the options, which is
    // also what makes spaceRowMenuEntries offer the entry. The services are copied to the heap
    // because s is a reference that need not last beyond the constructor, and the shared pointer
    // lets copies of the options share that one copy.
    if (!_o.onReport && s.sendReport && room) {
        QPointer<SpaceRow> self(this);
        QPointer<HangoutRoom> kept(room);
        const auto services = std::make_shared<SpaceServices>(s);
        _o.onReport = [self, kept, services, m] {
            if (self && kept)
                report_sheet::reportSpaceMessage(self, *services, kept, m);
        };
    }
    Made made;
    made.mine = _mine = room && m.from == room->me();
    // The user's own message does not count as a mention, even when it names them, so it gets no
    // accent.
    _mentioned = room && !_mine && room->mentionsMe(m);
    const PeopleSources people{s.voice, s.circles};
    made.name = made.mine ? QStringLiteral("You") : (room ? _nameOf(people, *room, m.from) : m.name);
    made.shown = spaceShownOf(s, room, m);
    // The plug-in's wording is not part of spaceRowSignature, so its mark is appended here;
    // without it a finished translation would leave the signature as it was.
    _signature = spaceRowSignature(people, room, m) + QChar(0x0001) + spaceShownMark(made.shown);
    made.claude = room && s.isClaudeAnswer && s.isClaudeAnswer(m, room->channel());
    made.card = plugin_note_card::pluginCardOf(s.plugins, m, made.mine, made.name);
    // A recording line reads as one only in the words as written.
    made.recording = made.shown ? std::nullopt : recordingLine(m);
    if (_o.flat)
        _buildFlat(s, made);
    else
        _buildBubble(s, made);
}

namespace {

// The quote of the message answered, in an ink read from the theme: "You"
// for the user's own, else the name it came with, else the room's.
class SpaceQuote : public QWidget {
public:
    SpaceQuote(const QString &name, const QString &text, std::function<QColor(const brisomar::Tokens &)> ink)
        : _name(name), _text(text), _ink(std::move(ink)) {
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
    }

protected:
    // FlatQuote takes its colour when it is made, so a new ink means a new quote. The comparison
    // keeps the repeated style events from rebuilding it for nothing, and deleting the old one
    // also takes it out of the layout.
    bool event(QEvent *e) override {
        const bool handled = QWidget::event(e);
        if (kit::isStyleEvent(e) || e->type() == QEvent::Polish)
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                const QColor ink = _ink(*t);
                if (!_quote || ink != _shownInk) {
                    delete _quote;
                    _quote = new kit::FlatQuote(_name, _text, ink);
                    layout()->addWidget(_quote);
                    _shownInk = ink;
                }
            }
        return handled;
    }

private:
    QString _name, _text;
    std::function<QColor(const brisomar::Tokens &)> _ink;
    QPointer<kit::FlatQuote> _quote;
    QColor _shownInk;
};

// "(held for review)" under the user's own message the automod holds back;
// none once a moderator let it through.
QWidget *heldMark(const HangoutRoom *room, const HangoutMessage &m, bool mine) {
    if (!heldForReview(room, m, mine))
        return nullptr;
    auto *mark = new SpaceText(QStringLiteral("(") + stelvane::words::t(QStringLiteral("held for review")) + u')',
                               QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    mark->setObjectName(QStringLiteral("space-held-mark"));
    return mark;
}

// The user's own message that waits for the relay: marked until it goes.
QWidget *notSentMark(const HangoutRoom *room, const HangoutMessage &m, bool mine) {
    if (!mine || !room || !notSentYet(*room, m.id))
        return nullptr;
    auto *mark = new SpaceText(QStringLiteral("(not sent yet)"), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    mark->setObjectName(QStringLiteral("space-not-sent"));
    return mark;
}

// The link-preview plug-in's cards for the links in a message's words; a
// link to Notion has its own card.
QList<QWidget *> linkCardsOf(const SpaceServices &s, QWidget *context, const QString &text) {
    return conversation::link_cards::linkCardsUnder(
        conversation::link_cards::pluginCards(s.plugins, s.pluginStore, context), text,
        [](const QString &url) { return NotionLink::of(url).has_value(); });
}

QWidget *spaceQuote(const PeopleSources &people, const HangoutRoom *room, const SpaceReply &reply,
                    std::function<QColor(const brisomar::Tokens &)> ink) {
    // samePerson is asked, not plain equality, so a quote written under another of the user's ids
    // still reads "You".
    QString name;
    if (room && HangoutRoom::samePerson(reply.from, room->me()))
        name = QStringLiteral("You");
    else if (!reply.name.isEmpty())
        name = reply.name;
    else
        name = room ? _nameOf(people, *room, reply.from) : QStringLiteral("Someone");
    // A quote whose words were deleted for everyone says so in their place.
    const QString text = reply.text.isEmpty() ? QStringLiteral("Message deleted") : reply.text;
    auto *quote = new SpaceQuote(name, text, std::move(ink));
    quote->setObjectName(QStringLiteral("space-quote-") + reply.id);
    return quote;
}

} // namespace

// The head of a run's first line: the name (on its plate), the marks, the
// time and the circle tag.
QHBoxLayout *SpaceRow::_flatHead(const SpaceServices &s, const Made &made) {
    const HangoutMessage &m = _message;
    HangoutRoom *room = _room;
    // The handler copies the callback and the id: it runs later, from the event loop, and should
    // not depend on the row's fields.
    const auto toPerson = [this, claude = made.claude, from = m.from](QWidget *w) {
        if (!claude && _o.onPerson)
            new PressOpens(w, [person = _o.onPerson, from] { person(from); });
    };
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    QPointer<HangoutRoom> kept = room;
    const QPointer<Voice> voice = s.voice;
    const QPointer<Circles> circles = s.circles;
    const QString from = m.from;
    // The user's own lines carry the name the room sends them under.
    QString headName = made.name;
    // The first name that is not blank wins: the room's own name for the user, then the profile's,
    // then "You". A room name of spaces with a profile name of "Sky" therefore shows "Sky". Quotes
    // and reactions keep saying "You".
    if (made.mine && room)
        headName = !room->myName().trimmed().isEmpty()                              ? room->myName()
                   : s.pictures.me && !s.pictures.me->shownName().trimmed().isEmpty() ? s.pictures.me->shownName()
                                                                                      : QStringLiteral("You");
    // Called again whenever the theme changes, perhaps after the room is gone; no colour then
    // means the plain ink.
    const auto ink = [kept, voice, circles, from](const brisomar::Tokens &t) -> std::optional<QColor> {
        return kept ? spaceNameInk(t, {voice, circles}, *kept, from) : std::nullopt;
    };
    // The name on the plate its writer wears, smaller where the plate
    // stands out of the line.
    if (const WornName worn = wornNameOf(s, room, from, made.mine, made.claude, true); worn.any()) {
        auto *named = new AuthorWorn(headName, worn, ink, QStringLiteral("sm"), 0.72);
        named->setObjectName((worn.plate.isEmpty() ? QStringLiteral("space-name-") : QStringLiteral("space-plate-")) + m.id);
        toPerson(named);
        head->addWidget(named, 0, Qt::AlignVCenter);
    } else {
        auto *who = new AuthorName(headName, ink);
        who->setObjectName(QStringLiteral("author"));
        toPerson(who);
        who->setElided(true);
        // As wide as the name, narrower only when the row is.
        who->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        head->addWidget(who, 0);
    }
    if (!made.claude && room)
        head->addWidget(faces::nameMarks(s.verified, s.badges, m.from, room->usernameOf(m.from), made.mine, 19), 0,
                        Qt::AlignVCenter);
    const QString time = kit::common::clock(QDateTime::fromMSecsSinceEpoch(m.at, s.zoneNow()));
    head->addWidget(new SpaceText(time, QStringLiteral("xs"), QStringLiteral("app-ink-3")), 0);
    if (const std::optional<BlendTag> tag = authorTagOf(s.circles, room, m))
        head->addWidget(new CircleTagChip(*tag, true), 0, Qt::AlignVCenter);
    head->addStretch(1);
    return head;
}

// Lays out the face column and, beside it, a column of head, content, cards and marks, with the
// reactions last. The head and the face are made for a run's first line; later lines keep the
// empty face column, so their words stay in line.
void SpaceRow::_buildFlat(const SpaceServices &s, const Made &made) {
    const HangoutMessage &m = _message;
    HangoutRoom *room = _room;
    auto *line = new QHBoxLayout(this);
    // The tint's bar takes 3 px on the start edge.
    const int bar = _mentioned ? 3 : 0;
    // Lines of a run stand close and runs stand apart: 1 + 1 px between two lines of one run, 4 +
    // 8 px between the end of one and the start of the next.
    line->setContentsMargins(bar, _o.startsRun ? 8 : 1, 0, _o.endsRun ? 4 : 1);
    line->setSpacing(10);
    // A name or face opens the author's profile; never Claude's.
    const auto toPerson = [this, claude = made.claude, from = m.from](QWidget *w) {
        if (!claude && _o.onPerson)
            new PressOpens(w, [person = _o.onPerson, from] { person(from); });
    };
    // One column for the faces, so runs line up under their first row.
    auto *faceColumn = new QWidget;
    // The bar's width is taken from this column so the words do not shift: 3 + 37 + 10 = 50 px
    // with a mention and 0 + 40 + 10 = 50 px without.
    faceColumn->setFixedWidth(kFaceColumn - bar);
    auto *faceBox = new QVBoxLayout(faceColumn);
    faceBox->setContentsMargins(0, 0, 0, 0);
    if (_o.startsRun) {
        QWidget *face = nullptr;
        if (made.claude)
            face = new ClaudeFace(kFace);
        else
            face = new ChatFace(s, room, m.from, m.name.isEmpty() ? made.name : m.name, kFace);
        face->setObjectName(QStringLiteral("face"));
        toPerson(face);
        faceBox->addWidget(face, 0, Qt::AlignTop | Qt::AlignLeading);
    }
    faceBox->addStretch(1);
    line->addWidget(faceColumn);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    line->addLayout(column, 1);
    if (_o.startsRun)
        column->addLayout(_flatHead(s, made));
    // The first kind that fits is drawn, and a card, poll or sticker replaces quote, files and
    // words together. A poll without a room or a sticker without a shelf falls through to the
    // words, where what() can describe it.
    if (made.card) {
        // At most 26 rem beside the face.
        column->addWidget(new PluginChatCardView(made.card->card, made.card->plugin, 26 * 16), 0, Qt::AlignLeading);
    } else if (m.poll && room) {
        column->addWidget(new PollCard(room, m));
    } else if (m.sticker && s.stickers) {
        column->addWidget(spaceStickerOf(*s.stickers, *m.sticker, 8 * 16), 0, Qt::AlignLeading);
    } else {
        // A reply quoting a thread's root inside its thread leaves the quote out.
        if (m.reply && !(_o.inThread && m.thread && *m.thread == m.reply->id)) {
            column->addWidget(spaceQuote({s.voice, s.circles}, room, *m.reply, [](const brisomar::Tokens &t) {
                return t.color(QStringLiteral("app-ink"));
            }));
            column->addSpacing(4);
        }
        // Files first, then the words; the user's own in the others' colours too.
        if (QWidget *files = messageFiles(s, room, m, false))
            column->addWidget(files, 0, Qt::AlignLeading);
        // Files without a caption get no empty line of words. A message with neither text nor
        // files still goes to _addWords, which falls back to what().
        if (made.recording)
            column->addWidget(noteWords(m.text, QStringLiteral("md"), QStringLiteral("app-ink"), 12));
        else if (!m.text.isEmpty() || m.files.empty())
            _addWords(column, s, made.shown, made.mine);
    }
    for (QWidget *card : messageCardsUnder(s, m, 26 * 16))
        column->addWidget(card, 0, Qt::AlignLeading);
    if (m.edited)
        column->addWidget(new SpaceText(QStringLiteral("(edited)"), QStringLiteral("xs"), QStringLiteral("app-ink-3")));
    if (QWidget *mark = heldMark(room, m, made.mine))
        column->addWidget(mark);
    if (QWidget *mark = notSentMark(room, m, made.mine))
        column->addWidget(mark);
    _addReactions(s, column);
}

namespace {

// The ground of a bubble: its fill, rim and corners read from the theme
// when painted. A message that mentions the user wears the accent whoever
// wrote it; the user's own take the look's own-bubble colour.
class BubbleGround : public QWidget {
public:
    BubbleGround(bool mine, bool mentioned, bool startsRun, bool endsRun, QPointer<AppState> settings)
        : _mine(mine), _mentioned(mentioned), _starts(startsRun), _ends(endsRun), _settings(std::move(settings)) {
        setObjectName(QStringLiteral("space-bubble"));
        setAttribute(Qt::WA_StyledBackground, false);
    }
    struct Look {
        QColor fill;
        std::optional<backgrounds::Rim> rim;
    };
    // A mention is decided before ownership, so the accent wins for any author. The fill is mixed
    // by hand and keeps the alpha of the others' bubble: with an opaque accent, a red of 1.0 over
    // 0.5 gives 0.12 + 0.44 = 0.56.
    static Look lookOf(const brisomar::Tokens &t, bool mine, bool mentioned, const AppState *settings) {
        const QColor theirs = backgrounds::theirBubble(t, false);
        if (mentioned) {
            // The accent at 12 % over the others' colour, ringed in it.
            const QColor accent = t.color(QStringLiteral("app-accent"));
            const double a = 0.12 * accent.alphaF();
            const auto mix = [a](double over, double under) { return over * a + under * (1 - a); };
            const QColor fill = QColor::fromRgbF(float(mix(accent.redF(), theirs.redF())),
                                                 float(mix(accent.greenF(), theirs.greenF())),
                                                 float(mix(accent.blueF(), theirs.blueF())), theirs.alphaF());
            return {fill, backgrounds::Rim{accent, 1.5}};
        }
        if (mine) {
            const QColor fill = backgrounds::myBubble(t, settings).first;
            std::optional<backgrounds::Rim> rim;
            if (backgrounds::bubbleNeedsRim(fill, t.color(QStringLiteral("brisomar-bg"))))
                rim = backgrounds::Rim{t.color(QStringLiteral("app-ink-4")), 1};
            return {fill, rim};
        }
        return {theirs, backgrounds::theirRim(t)};
    }
    static QColor inkOf(const brisomar::Tokens &t, bool mine, const AppState *settings) {
        return mine ? backgrounds::myBubble(t, settings).second : t.color(QStringLiteral("app-ink"));
    }
    bool mentioned() const { return _mentioned; }

protected:
    // The padding follows the theme's spacing; the numbers _textBubble sets hold until the first
    // of these events.
    bool event(QEvent *e) override {
        if (kit::isStyleEvent(e) || e->type() == QEvent::Polish)
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
                if (layout()) {
                    const int across = int(std::round(t->space(3))), down = int(std::round(t->space(2)));
                    layout()->setContentsMargins(across, down, across, down);
                }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const Look look = lookOf(*t, _mine, _mentioned, _settings);
        const double large = backgrounds::lookCorner(*t, QStringLiteral("1.125rem"), 1.0);
        const double small = backgrounds::lookCorner(*t, QStringLiteral("0.375rem"), 1.0);
        // Physical corners, in either direction: the run's side is the
        // author's, left for others and right for the user's own.
        const double tl = _mine ? large : (_starts ? large : small);
        const double bl = _mine ? large : (_ends ? large : small);
        const double tr = _mine ? (_starts ? large : small) : large;
        const double br = _mine ? (_ends ? large : small) : large;
        // A pen draws half its width to each side of the path. Moving the path in by that half,
        // 0.75 px for the 1.5 px ring, keeps the rim from being cut off at the widget's edge.
        const double inset = look.rim ? look.rim->width / 2 : 0;
        const QPainterPath path = kit::corneredPath(QRectF(rect()).adjusted(inset, inset, -inset, -inset), tl, tr, br, bl);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, look.fill);
        if (look.rim) {
            p.setPen(QPen(look.rim->color, look.rim->width));
            p.drawPath(path);
        }
    }

private:
    bool _mine, _mentioned, _starts, _ends;
    QPointer<AppState> _settings;
};

// Claude's own orange.
const QColor kClaudeOrange(0xD9, 0x77, 0x57);

} // namespace

// Links in a message open through the phone link, as in a conversation; a
// link that does not open says so where the words are.
conversation::LinkOpenDeps spaceLinkWays(const SpaceServices &s, QWidget *context) {
    // Opening reports success as a bool; with the phone link gone it answers false, so that case
    // counts as a link that did not open.
    conversation::LinkOpenDeps deps;
    const QPointer<Sms> phone = s.phone;
    // The captured phone is read before the first wait. Captures live in the closure and not in
    // the coroutine's frame, so what comes after a co_await should use locals, as here.
    deps.open = [phone](QString url) -> QCoro::Task<bool> {
        if (!phone)
            co_return false;
        auto opening = phone->openLink(std::move(url));
        const bool opened = co_await std::move(opening);
        co_return opened;
    };
    const QPointer<QWidget> where = context;
    deps.failed = [where](const QString &words) {
        if (where)
            kit::common::toast(where, words, std::nullopt, brisomar::BrisomarToastTone::danger);
    };
    deps.pixelEmoji = s.emoji;
    return deps;
}


// The words for a bubble: a plug-in's wording if there is one, else the message's text, else
// what() when there are extras and no files to speak for themselves. _addWords does the same job
// for the flat line, so the two need to be kept in step.
QWidget *SpaceRow::_words(const SpaceServices &s, const Made &made, const QString &ink) {
    const HangoutMessage &m = _message;
    QString words = made.shown ? made.shown->words() : m.text;
    if (words.isEmpty() && m.extras() && m.files.empty())
        words = m.what();
    if (made.recording)
        return noteWords(m.text, QStringLiteral("md"), ink, 12);
    // Mention spans count positions in the text as written. Over a translation they would mark the
    // wrong letters, so they are dropped with it.
    const std::vector<Mention> mentions = made.shown ? std::vector<Mention>{} : m.mentions;
    if (SpaceMarkedWords::wanted(words, mentions)) {
        auto *marked = new SpaceMarkedWords(words, mentions, _o.onMention, spaceLinkWays(s, this), ink);
        marked->setObjectName(QStringLiteral("text"));
        return marked;
    }
    auto *text = new SpaceWords(words, s.emoji, QStringLiteral("md"), ink);
    text->setObjectName(QStringLiteral("text"));
    if (!mentions.empty())
        text->setMentions(mentions, _o.onMention);
    return text;
}

QWidget *SpaceRow::_textBubble(const SpaceServices &s, const Made &made, bool withQuote) {
    const HangoutMessage &m = _message;
    auto *bubble = new BubbleGround(made.mine, _mentioned, _o.startsRun, _o.endsRun, s.settings);
    auto *inside = new QVBoxLayout(bubble);
    inside->setContentsMargins(12, 8, 12, 8);
    inside->setSpacing(0);
    const bool mine = made.mine;
    const QPointer<AppState> settings = s.settings;
    // Read again with each theme, so it holds the settings through a QPointer and copies the flag;
    // quote and words share it and match.
    const auto ink = [mine, settings](const brisomar::Tokens &t) { return BubbleGround::inkOf(t, mine, settings); };
    if (withQuote && m.reply) {
        inside->addWidget(spaceQuote({s.voice, s.circles}, _room, *m.reply, ink));
        inside->addSpacing(4);
    }
    // The words are left out in one case, an empty text under a quote. An empty text without a
    // quote still gets them, so the bubble is not left hollow.
    if (!m.text.isEmpty() || !withQuote || !m.reply) {
        QWidget *words = _words(s, made, QStringLiteral("app-ink"));
        // Just the user's own bubble has a fill that brings its own ink. For others null is
        // passed, which leaves the words with the token named above.
        if (auto *spaceWords = qobject_cast<SpaceWords *>(words))
            spaceWords->setInkOf(mine ? std::function<QColor(const brisomar::Tokens &)>(ink) : nullptr);
        else if (auto *marked = qobject_cast<SpaceMarkedWords *>(words))
            marked->setInkOf(mine ? std::function<QColor(const brisomar::Tokens &)>(ink) : nullptr);
        inside->addWidget(words);
    }
    if (m.edited)
        inside->addWidget(new SpaceText(QStringLiteral("(edited)"), QStringLiteral("xs"), QStringLiteral("app-ink-3")),
                          0, Qt::AlignTrailing);
    if (QWidget *mark = heldMark(_room, m, made.mine))
        inside->addWidget(mark, 0, Qt::AlignTrailing);
    if (QWidget *mark = notSentMark(_room, m, made.mine))
        inside->addWidget(mark, 0, Qt::AlignTrailing);
    bubble->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return bubble;
}

// Stacks the plug-in's naming card, the content and the reactions, all on the author's side. It
// also sets _limited, _anchor and _wideBody, which _placeLimit and hoverBox read later; a flat row
// leaves them unset.
QWidget *SpaceRow::_bubbleBody(const SpaceServices &s, const Made &made) {
    const HangoutMessage &m = _message;
    const Qt::Alignment side = made.mine ? Qt::AlignTrailing : Qt::AlignLeading;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _limited = body;
    if (made.shown && s.shownCard)
        if (QWidget *named = s.shownCard(this, made.shown->key, made.shown->shown, made.shown->flipped, 26 * 16,
                                         made.mine)) {
            named->setObjectName(QStringLiteral("shown-card"));
            column->addWidget(named, 0, side);
        }
    // A plug-in's card, a poll or a sticker stands for the words and quote.
    QWidget *anchor = nullptr;
    if (made.card) {
        anchor = new PluginChatCardView(made.card->card, made.card->plugin, 26 * 16);
        // Cards and polls are stretched to the full limit by _placeLimit; stickers and bubbles
        // keep their own width below it.
        _wideBody = true;
    } else if (m.poll && _room) {
        anchor = new PollCard(_room, m);
        _wideBody = true;
    } else if (m.sticker && s.stickers) {
        anchor = spaceStickerOf(*s.stickers, *m.sticker, int(9.5 * 16));
    } else {
        auto *stack = new QWidget;
        auto *parts = new QVBoxLayout(stack);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(4);
        if (QWidget *files = messageFiles(s, _room, m, made.mine))
            parts->addWidget(files, 0, side);
        // The cards are collected before the bubble is made although they stand under it: whether
        // there are any decides if a message without text needs a bubble. An empty text with a
        // card and no quote gives the card alone.
        QList<QWidget *> cards;
        if (_room && s.notionCards && !m.text.isEmpty())
            cards = s.notionCards(_room->channel(), m.text, 26 * 16);
        cards << linkCardsOf(s, this, m.text);
        // With cards and no words, the bubble stays only for a quote.
        if (m.files.empty() || !m.text.isEmpty())
            if ((cards.isEmpty() && m.cards.empty()) || !m.text.isEmpty() || m.reply)
                parts->addWidget(_textBubble(s, made, true), 0, side);
        for (QWidget *card : cards)
            parts->addWidget(card, 0, side);
        for (QWidget *card : messageCardsUnder(s, m, 26 * 16))
            parts->addWidget(card, 0, side);
        anchor = stack;
    }
    anchor->setObjectName(anchor->objectName().isEmpty() ? QStringLiteral("space-anchor") : anchor->objectName());
    // Marks what the hover bar belongs to: the bubble, card, poll or sticker with what stands in
    // the stack, but not the naming card above or the reactions below.
    _anchor = anchor;
    column->addWidget(anchor, 0, side);
    _addReactions(s, column, side);
    return body;
}

// From top to bottom: a head on a run's first row, the line with face and body, and the time on
// its last row. The user's own rows have no face and no name, just the circle's tag when there is
// one.
void SpaceRow::_buildBubble(const SpaceServices &s, const Made &made) {
    const HangoutMessage &m = _message;
    const bool mine = made.mine;
    const Qt::Alignment side = mine ? Qt::AlignTrailing : Qt::AlignLeading;
    constexpr int kGap = 8;
    constexpr int kAcross = 12;
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, _o.startsRun ? 8 : 2, 0, 0);
    rows->setSpacing(0);
    const auto toPerson = [this, claude = made.claude, from = m.from](QWidget *w) {
        if (!claude && _o.onPerson)
            new PressOpens(w, [person = _o.onPerson, from] { person(from); });
    };
    if (_o.startsRun && !mine) {
        auto *head = new QHBoxLayout;
        // 12 + 32 + 8 = 52 px: face and gap bring it to the bubble's edge at 40, and the last 12
        // to the words inside its padding, so name and words line up.
        head->setContentsMargins(kAcross + kFace + kGap, 0, 0, 2);
        head->setSpacing(4);
        QPointer<HangoutRoom> kept = _room;
        const QPointer<Voice> voice = s.voice;
        const QPointer<Circles> circles = s.circles;
        const bool claude = made.claude;
        // The assistant's colour comes first, then the ink the space gives the author, then the
        // accent. Unlike the flat head's function it ends in a colour of its own and does not fall
        // back to the plain ink.
        const auto ink = [kept, voice, circles, from = m.from, claude](const brisomar::Tokens &t) -> std::optional<QColor> {
            if (claude)
                return kClaudeOrange;
            if (const auto named = kept ? spaceNameInk(t, {voice, circles}, *kept, from) : std::nullopt)
                return named;
            return t.color(QStringLiteral("app-accent"));
        };
        if (const WornName worn = wornNameOf(s, _room, m.from, false, claude, false); worn.any()) {
            // On the plate the author wears; a plate that stands out of
            // the row gets room above and under it.
            auto *plated = new AuthorWorn(made.name, worn, ink, QStringLiteral("sm"), 1.0);
            plated->setObjectName(QStringLiteral("space-plate-") + m.id);
            toPerson(plated);
            head->addWidget(plated, 0, Qt::AlignVCenter);
            if (plates::NameTag::standsOutOf(worn.plate))
                head->setContentsMargins(kAcross + kFace + kGap, 4, 0, 8);
        } else {
            auto *who = new AuthorName(made.name, ink, QStringLiteral("xs"));
            who->setObjectName(QStringLiteral("author"));
            who->setElided(true);
            who->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
            toPerson(who);
            head->addWidget(who, 0);
        }
        if (made.claude) {
            // The compact tag.
            head->addWidget(new kit::ClaudeTag(true), 0, Qt::AlignVCenter);
        } else if (_room) {
            // The verified mark and the special badge, where they show.
            head->addWidget(faces::nameMarks(s.verified, s.badges, m.from, _room->usernameOf(m.from), mine, 15), 0,
                            Qt::AlignVCenter);
        }
        if (const std::optional<BlendTag> tag = authorTagOf(s.circles, _room, m))
            head->addWidget(new CircleTagChip(*tag, true), 0, Qt::AlignVCenter);
        head->addStretch(1);
        rows->addLayout(head);
    } else if (_o.startsRun && mine) {
        if (const std::optional<BlendTag> tag = authorTagOf(s.circles, _room, m))
            rows->addWidget(new CircleTagChip(*tag, true), 0, Qt::AlignTrailing);
    }
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kGap);
    if (!mine) {
        // The face only on a run's last row, at the foot of its column.
        auto *faceColumn = new QWidget;
        // The column is there on every row by someone else, with or without a face, so the bubbles
        // of a run keep the same left edge.
        faceColumn->setFixedWidth(kFace);
        auto *faceBox = new QVBoxLayout(faceColumn);
        faceBox->setContentsMargins(0, 0, 0, 0);
        faceBox->addStretch(1);
        if (_o.endsRun) {
            QWidget *face = made.claude ? static_cast<QWidget *>(new ClaudeFace(kFace))
                                        : new ChatFace(s, _room, m.from, m.name.isEmpty() ? made.name : m.name, kFace);
            face->setObjectName(QStringLiteral("face"));
            toPerson(face);
            faceBox->addWidget(face, 0, Qt::AlignBottom | Qt::AlignLeading);
        }
        line->addWidget(faceColumn, 0, Qt::AlignBottom);
    } else {
        // The stretch goes on the side away from the author: before the body for the user's own,
        // after it for others.
        line->addStretch(1);
    }
    line->addWidget(_bubbleBody(s, made), 0, Qt::AlignBottom | side);
    if (!mine)
        line->addStretch(1);
    rows->addLayout(line);
    if (_o.endsRun) {
        // The zone is read once and used for both moments, so the message and the present are set
        // against each other on the same calendar.
        const QTimeZone zone = s.zoneNow();
        const QString time = kit::common::messageWhen(QDateTime::fromMSecsSinceEpoch(m.at, zone),
                                                      QDateTime::fromMSecsSinceEpoch(s.nowMs(), zone));
        auto *when = new SpaceText(time, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
        when->setObjectName(QStringLiteral("time"));
        // 8 + 32 + 8 = 48 px for others puts the time under the bubble, past the face; the user's
        // own gets 8 px from the far edge.
        when->setContentsMargins(mine ? 0 : kGap + kFace + kGap, 2, mine ? kGap : 0, 0);
        rows->addWidget(when, 0, side);
    }
}

// Adds the flat line's words with the cards that belong to them. The caller has already left out a
// message of files without text, so what() is used here without asking about files.
void SpaceRow::_addWords(QVBoxLayout *column, const SpaceServices &s, const std::optional<SpaceShown> &shown,
                         bool mine) {
    const HangoutMessage &m = _message;
    QString words = m.text;
    if (words.isEmpty() && m.extras())
        words = m.what();
    // A plug-in's wording (a translation) takes the words' place, under the
    // card that names it; the mentions stay with the words as written.
    if (shown) {
        if (s.shownCard)
            if (QWidget *named = s.shownCard(this, shown->key, shown->shown, shown->flipped, 26 * 16, mine)) {
                named->setObjectName(QStringLiteral("shown-card"));
                column->addWidget(named, 0, Qt::AlignLeading);
            }
        words = shown->words();
    }
    const std::vector<Mention> mentions = shown ? std::vector<Mention>{} : m.mentions;
    QWidget *text = nullptr;
    if (SpaceMarkedWords::wanted(words, mentions)) {
        text = new SpaceMarkedWords(words, mentions, _o.onMention, spaceLinkWays(s, this));
    } else {
        auto *plain = new SpaceWords(words, s.emoji);
        if (!mentions.empty())
            plain->setMentions(mentions, _o.onMention);
        text = plain;
    }
    text->setObjectName(QStringLiteral("text"));
    column->addWidget(text);
    // Links to the circle's Notion open out under the words, at most 26 rem wide.
    if (_room && s.notionCards && !m.text.isEmpty())
        for (QWidget *notion : s.notionCards(_room->channel(), m.text, 26 * 16))
            column->addWidget(notion, 0, Qt::AlignLeading);
    // Cards are looked up in the text as written, not in the words shown, so links still open out
    // when a translation has taken their place.
    for (QWidget *card : linkCardsOf(s, this, m.text))
        column->addWidget(card, 0, Qt::AlignLeading);
}

namespace {

// The chips' toggle has to return a task, so this call that finishes at once is wrapped in one.
// The co_return makes it a coroutine, and the parameters come by value because the chips or the
// row may be gone by the time it is used.
QCoro::Task<void> spaceReactTo(QPointer<HangoutRoom> room, HangoutMessage m, QString emoji) {
    if (room)
        room->react(m, emoji);
    co_return;
}

QCoro::Task<void> spaceOpenMenu(QPointer<SpaceRow> row) {
    if (row)
        row->openMenu();
    co_return;
}

} // namespace

void SpaceRow::_addReactions(const SpaceServices &s, QBoxLayout *column, Qt::Alignment side) {
    // Without a room the list is empty and the method returns below, which is why _room can be
    // used unchecked after that.
    const std::vector<ReactionRow> reactions = _room ? _room->reactionsOn(_message) : std::vector<ReactionRow>{};
    if (reactions.empty())
        return;
    // A chip gives or takes back its reaction where the user may react; a
    // flat line's opens the menu otherwise, a bubble's does nothing.
    const bool may = _room->mayReact();
    QPointer<HangoutRoom> kept(_room);
    QPointer<SpaceRow> self(this);
    const HangoutMessage m = _message;
    const PeopleSources people{s.voice, s.circles};
    QList<chat_chrome::ChipReaction> chips;
    chat_chrome::WhoMap who;
    for (const ReactionRow &r : reactions) {
        chips << chat_chrome::ChipReaction{r.count, r.emoji, r.mine};
        // "You" first; the user's other ids are the user, never a name.
        QStringList names;
        if (r.mine)
            names << QStringLiteral("You");
        // With the user's current id, another of their ids and one other person in the list, the
        // result is "You" and that person's name.
        for (const QString &id : r.who)
            if (!HangoutRoom::samePerson(id, _room->me()))
                names << _nameOf(people, *_room, id);
        who.insert(r.emoji, names);
    }
    chat_chrome::ReactionChips::Toggle toggle;
    if (may)
        toggle = [kept, m](QString emoji) { return spaceReactTo(kept, m, std::move(emoji)); };
    else if (_o.flat)
        toggle = [self](QString) { return spaceOpenMenu(self); };
    std::function<void()> add;
    // Adding a reaction opens the whole menu, whose head holds the row of reactions. Without the
    // right to react the function stays empty.
    if (may)
        add = [self] {
            if (self)
                self->openMenu();
        };
    auto *row = new chat_chrome::ReactionChips(chips, std::move(toggle), std::move(who), std::move(add));
    row->setHaptic([] { brisomar::haptic(brisomar::HapticKind::selection); });
    row->setObjectName(QStringLiteral("space-reactions"));
    column->addWidget(row, 0, side & Qt::AlignTrailing ? Qt::AlignTrailing : Qt::Alignment{});
}

namespace {

// The sheet's head: the eleven reactions, the user's own marked; a pick
// closes the sheet and gives or takes back that reaction.
QWidget *reactionPick(HangoutRoom &room, const HangoutMessage &m) {
    // The user's own reactions are passed along so the row can mark them; picking a marked one
    // takes it back.
    QSet<QString> given;
    for (const ReactionRow &r : room.reactionsOn(m))
        if (r.mine)
            given << r.emoji;
    QPointer<HangoutRoom> kept(&room);
    // The callback needs the row, but it is handed to the row's constructor. The shared holder
    // closes that circle: it is empty while the row is being made, is filled right after, and
    // turns null when the row is destroyed.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto *row = new conversation::ReactionRow(spaceReactionEmoji(), given, [holder, kept, m](const QString &emoji) {
        // The sheet is closed just when it is the page on top. A second pick during closing, or
        // another page opened over it, would otherwise pop the wrong one.
        if (QWidget *on = holder->data())
            if (auto *nav = stelvane::view::Navigator::of(on); nav && stelvane::view::Route::of(on) == nav->current())
                nav->pop();
        brisomar::haptic(brisomar::HapticKind::selection);
        if (kept)
            kept->react(m, emoji);
    });
    *holder = row;
    row->setObjectName(QStringLiteral("reaction-pick-row"));
    const QList<QWidget *> buttons = row->buttons();
    // Both ends are checked because the buttons come from the widget and the names from the list.
    for (int i = 0; i < buttons.size() && i < spaceReactionEmoji().size(); ++i)
        buttons[i]->setObjectName(QStringLiteral("react-") + spaceReactionEmoji()[i]);
    return row;
}

// Whatever matches no branch gets the pin, so a new entry needs its own line here.
stelvane::icons::LucideIcon iconOfEntry(const QString &entry) {
    namespace lucide = stelvane::icons::lucide;
    if (entry == kReply)
        return lucide::reply;
    if (entry == kInThread)
        return lucide::messageSquare;
    if (entry == kEdit)
        return lucide::pencil;
    if (entry == kCopy)
        return lucide::copy;
    if (entry == kReport)
        return lucide::flag;
    if (entry == kDelete)
        return lucide::trash;
    if (entry == kUnpin)
        return lucide::pinOff;
    return lucide::pin;
}

} // namespace

// The widget has no parent yet: whoever calls this must hand it to a sheet or delete it.
QWidget *SpaceRow::menuHead() { return _room && _room->mayReact() ? reactionPick(*_room, _message) : nullptr; }

QList<kit::Choice> SpaceRow::menuChoices() {
    QList<kit::Choice> out;
    if (!_room)
        return out;
    QPointer<HangoutRoom> room = _room;
    const HangoutMessage m = _message;
    // The handlers outlive a row rebuilt while the sheet is open.
    const SpaceRowOptions o = _o;
    for (const QString &entry : spaceRowMenuEntries(*_room, m, o)) {
        std::function<void()> act;
        if (entry == kReply)
            act = o.onReply;
        else if (entry == kInThread)
            act = o.onThread;
        else if (entry == kPin || entry == kUnpin)
            act = [room, m, unpin = entry == kUnpin] {
                if (!room)
                    return;
                auto pinning = room->setPin(unpin ? QString() : m.id);
                Q_UNUSED(pinning);
            };
        else if (entry == kEdit)
            act = o.onEdit;
        else if (entry == kCopy)
            act = [text = m.text] { QGuiApplication::clipboard()->setText(text); };
        else if (entry == kDelete)
            act = o.onDelete;
        else if (entry == kReport)
            act = o.onReport;
        // The last field marks the choice as dangerous, which of these entries applies to deleting
        // alone.
        kit::Choice c{entry, iconOfEntry(entry), act, entry == kDelete};
        c.key = QStringLiteral("message-choice-") + entry;
        out << c;
    }
    // Snoozing and the plug-ins' choices come before reporting and deleting.
    qsizetype tail = out.size();
    // Steps back over reporting and deleting at the end of the list. Reply, Copy, Report and
    // Delete give a size of 4 and a tail of 2, so what is inserted lands between Copy and Report.
    while (tail > 0 && (out[tail - 1].label == kReport || out[tail - 1].label == kDelete))
        --tail;
    QList<kit::Choice> more;
    // Snoozing: back as a reminder over this chat at a chosen time.
    if (_snoozed) {
        // Copied out of the row, so the clock still works if the row is rebuilt while the sheet is
        // open. Without one the system's time is used.
        const std::function<qint64()> now = _now;
        chat_chrome::MessageSnooze deps{*_snoozed, [now] {
                                            return now ? QDateTime::fromMSecsSinceEpoch(now())
                                                       : QDateTime::currentDateTime();
                                        }};
        const QString words = m.text.isEmpty() ? m.what() : m.text;
        more << chat_chrome::snoozeMessageChoice(this, deps, Snoozed::space(_room->channel().room()), m.id,
                                                _room->channel().name, words);
    }
    // The plug-ins' choices, told the message's facts.
    const bool mine = HangoutRoom::samePerson(m.from, _room->me());
    for (const SpacePluginChoice &c : spacePluginChoices(_plugins, _pluginStore, this, m, mine, o.onWrite)) {
        // All plug-in choices wear the same icon here; the one the action brings along is not
        // used.
        kit::Choice choice{c.label, stelvane::icons::lucide::puzzle, c.run, c.danger};
        more << choice;
    }
    // Inserting at a growing position keeps the extra choices in their own order.
    for (qsizetype i = 0; i < more.size(); ++i)
        out.insert(tail + i, more[i]);
    return out;
}

stelvane::view::Route *SpaceRow::openMenu() {
    QList<kit::Choice> choices = menuChoices();
    QWidget *head = menuHead();
    // The reactions alone are reason enough for a sheet; null comes back when there are neither
    // choices nor a head.
    if (choices.isEmpty() && !head)
        return nullptr;
    brisomar::haptic(brisomar::HapticKind::medium);
    kit::ChoicesOptions options;
    options.header = head;
    stelvane::view::Route *route = kit::common::showChoices(this, std::move(choices), options);
    // A sheet that opened has taken the head over. If none did, nobody owns it, so it is deleted
    // here.
    if (!route)
        delete head;
    return route;
}

// Starts from the settings shared with the menu's rules, then corrects the side, which
// spaceHoverSettings fixes for flat lines.
conversation::HoverBarSettings SpaceRow::hoverSettings() {
    QPointer<SpaceRow> self(this);
    conversation::HoverBarSettings h = spaceHoverSettings(_room, _message, _o, [self] {
        if (self)
            self->openMenu();
    });
    // A bubble's bar sits at its own corner: the user's own at the start.
    h.mine = !_o.flat && _mine;
    return h;
}

QRect SpaceRow::hoverBox() const {
    if (!_anchor)
        return rect();
    // The anchor lies several widgets deep, so its corner is translated into the row's
    // coordinates. A flat row has no anchor and offers its whole area.
    return QRect(_anchor->mapTo(this, QPoint(0, 0)), _anchor->size());
}

// Const so that heightForWidth can call it: it changes child widgets but no field of the row. A
// flat row has nothing to limit and returns at once.
void SpaceRow::_placeLimit() const {
    if (!_limited)
        return;
    const QWidget *w = window();
    // The limit follows the window's width, not the row's. A row that is its own window, as before
    // it is placed, uses its own width.
    const int limit = bubbleLimit(w && w != this ? w->width() : width());
    // This also ends the recursion: a new maximum can resize the row, whose event calls back here
    // and finds the limit already set.
    if (limit == _limited->maximumWidth())
        return;
    _limited->setMaximumWidth(limit);
    if (_wideBody && _anchor)
        _anchor->setFixedWidth(limit);
    // The words wrap inside the bubble's padding.
    for (SpaceWords *words : _limited->findChildren<SpaceWords *>())
        words->setHugging(std::max(1, limit - 24));
    for (SpaceMarkedWords *words : _limited->findChildren<SpaceMarkedWords *>())
        words->setHugging(std::max(1, limit - 24));
}

int SpaceRow::heightForWidth(int width) const {
    // A layout may ask for the height before any event has set the limit, and the words would then
    // be measured at the wrong wrap width.
    _placeLimit();
    return QWidget::heightForWidth(width);
}

bool SpaceRow::event(QEvent *e) {
    // A new parent can mean another window and so another limit; showing and resizing catch
    // changes of its width.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show || e->type() == QEvent::Resize)
        _placeLimit();
    return QWidget::event(e);
}

void SpaceRow::paintEvent(QPaintEvent *) {
    // A flat line that mentions the user: the accent's wash and its bar on
    // the start edge.
    if (!_o.flat || !_mentioned)
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const QColor accent = t->color(QStringLiteral("app-accent"));
    QColor wash = accent;
    // A tenth of the accent's own alpha, so an accent that is already see-through gives a paler
    // wash.
    wash.setAlphaF(accent.alphaF() * 0.10);
    QPainter p(this);
    p.fillRect(rect(), wash);
    // The bar changes sides with the reading direction and takes the 3 px that _buildFlat leaves
    // free on the start edge.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.fillRect(rtl ? QRect(width() - 3, 0, 3, height()) : QRect(0, 0, 3, height()), accent);
}

void SpaceRow::contextMenuEvent(QContextMenuEvent *e) {
    openMenu();
    // Accepted even when no menu opened, so the event does not travel on to a parent and open
    // another one there.
    e->accept();
}

} // namespace hangout_screen
