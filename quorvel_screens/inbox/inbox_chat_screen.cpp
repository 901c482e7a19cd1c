/*
 * Puts one chat of an outside network on screen: a bar with face and name, the messages newest
 * first, and a foot with the composer. build() makes the widgets once; later changes go through
 * refresh(), which reads the network again, splits off threads, writes the rows into _rows and
 * hands the list new options. The list asks for rows by index and rebuilds one when its signature
 * differs. Clicks come back by message id through weak pointers, since screen and network can go
 * while a menu or load is open. A deleted message plays its poof first, and the poof's end tells
 * the network.
 */
#include "quorvel_screens/inbox/inbox_cards.h"
#include "quorvel_screens/plugins/cards/translate_preview.h"
#include "quorvel_messaging/inbox/merged_chats.h"

#include <QCoreApplication>
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/conversation/bubbles/skeleton_chat.h"
#include "quorvel_screens/chat_chrome/chat_rail.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/chat_chrome/mention_field.h"
#include "quorvel_screens/friends/group_drawer.h"
#include "quorvel_screens/friends/group_members.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"

#include "quorvel_messaging/app_seen.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/conversation/pieces/poof.h"
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/inbox/inbox_menu.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/inbox_rows.h"
#include "quorvel_screens/inbox/inbox_chat_bars.h"
#include "quorvel_screens/inbox/inbox_threads.h"
#include "quorvel_screens/inbox/linked_chats.h"
#include "quorvel_screens/inbox/workspace_bar.h"
#include "quorvel_screens/kit/conversation_frame.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/flat_line.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/kit/window_title.h"
#include "quorvel_screens/files/picture_overlay.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_screens/shell/app_shell.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/chat_selection.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/row_heights.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QContextMenuEvent>
#include <QResizeEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::inbox_screens {

namespace {

// Pixels kept free at the list's end edge. listOptions() uses it as the rows' end padding and
// placeArrow() as the arrow's distance from the edge, so changing it moves both together and the
// arrow stays clear of the words.
constexpr int kRailRoom = 38;

// The "New" divider over the first unread message of a group chat: the
// wavy hem in #DD3A30 across the row, then the word on its own red ground.
// Read as one: "New messages".
class NewDivider : public InboxPiece {
    static QColor red() { return QColor(0xDD, 0x3A, 0x30); }

public:
    // Sets no height: the divider gets its size in restyle(), once the theme's tokens are known.
    // The hem lets mouse events through, so a click on it reaches the row beneath.
    NewDivider() {
        setObjectName(QStringLiteral("new-messages"));
        setAccessibleName(QStringLiteral("New messages"));
        _hem = new kit::QuorvelHem(red(), 2, 8, this);
        _hem->setObjectName(QStringLiteral("new-messages-hem"));
        _hem->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    kit::QuorvelHem *hem() const { return _hem; }

protected:
    // Fonts and steps are set before place(), because labelBox() measures with _font and _step2
    // and the hem's height comes from _rem. The height is the taller of one text line and the
    // label, plus a step above and below: with _rem 16, a step of 8 and a font 13 high, the label
    // is ceil(16.9) + 2 = 19 and the row 19 + 16 = 35.
    void restyle(const brisomar::Tokens &t) override {
        _step2 = t.space(2);
        _rem = t.fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this);
        _font = font();
        // The word never falls below 9 pixels: a size of 10 at text scale 0.8 gives 8, which is
        // raised to 9.
        _font.setPixelSize(std::max(9, int(std::lround(t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this)))));
        _font.setBold(true);
        _radius = t.radius(QStringLiteral("sm"));
        _hem->setOverhang(_step2);
        const int label = int(std::ceil(QFontMetricsF(_font).height() * 1.3)) + 2;
        setFixedHeight(int(std::ceil(std::max<double>(_rem, label) + 2 * _step2)));
        place();
        update();
    }
    void resizeEvent(QResizeEvent *) override { place(); }
    void changeEvent(QEvent *e) override {
        InboxPiece::changeEvent(e);
        if (e->type() == QEvent::LayoutDirectionChange)
            place();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF label = labelBox();
        p.setPen(Qt::NoPen);
        p.setBrush(red());
        p.drawRoundedRect(label, _radius, _radius);
        p.setFont(_font);
        p.setPen(Qt::white);
        p.drawText(label, Qt::AlignCenter, QStringLiteral("New"));
    }

private:
    // The one source for the label's place: paintEvent() draws it and place() ends the hem at it,
    // so the two cannot drift apart. In a row 400 wide with a word 22 wide and a step of 8, the
    // label is 38 wide and starts at 400 - 8 - 38 = 354; from right to left it starts at 8.
    QRectF labelBox() const {
        const QFontMetricsF fm(_font);
        const double w = fm.horizontalAdvance(QStringLiteral("New")) + 2 * _step2;
        const double h = std::ceil(fm.height() * 1.3) + 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        return QRectF(rtl ? 8 : width() - 8 - w, (height() - h) / 2, w, h);
    }
    void place() {
        // The hem fills the row up to the label; its straight end runs into the gap.
        const QRectF label = labelBox();
        // In the row of 400 with a label 38 wide, the hem runs from 8 to 354; mirrored, it runs
        // from 46 to 392, 346 pixels both times. A row too narrow for the label gives a negative
        // length, which is cut to 0 below.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int top = int(std::round((height() - _rem) / 2));
        const int from = rtl ? int(std::ceil(label.right())) : 8;
        const int to = rtl ? width() - 8 : int(std::floor(label.left()));
        _hem->setGeometry(from, top, std::max(0, to - from), int(std::ceil(_rem)));
        // The straight end stands by the label: mirrored from right to left.
        _hem->setLayoutDirection(layoutDirection());
    }

    kit::QuorvelHem *_hem;
    QFont _font;
    double _step2 = 8;
    double _rem = 16;
    double _radius = 4;
};

// One row of the list: a day heading, the divider, then the message.
class InboxRowBox : public QWidget {
public:
    InboxRowBox() {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
    }
    // Takes the new parts over and throws the old ones out. Old widgets go by deleteLater(), since
    // the call may come while one of them is still handling an event, and are hidden at once so
    // they take no part in the layout meanwhile. That hide() also marks them as explicitly hidden,
    // which keeps the measuring pass in heightForWidth() from showing them again. poof is null for
    // an event row.
    void setContent(QList<QWidget *> parts, conversation::Poof *poof) {
        auto *col = static_cast<QVBoxLayout *>(layout());
        while (QLayoutItem *item = col->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater(), w->hide();
            // A layout item does not own its widget, so the item is deleted here and the widget
            // separately above.
            delete item;
        }
        for (QWidget *w : parts) {
            col->addWidget(w);
            // A widget added to a parent that is already visible stays hidden until it is shown
            // itself.
            w->show();
        }
        _poof = poof;
        // Tells the next heightForWidth() to style the new parts before it measures them; without
        // it the row would get the height of unstyled widgets.
        _fresh = true;
        updateGeometry();
    }
    conversation::Poof *poof() const { return _poof; }
    // What the present parts were built from. The list's item builder compares it with the new
    // signature and leaves the box alone when they are equal; it starts empty, so a new box gets
    // filled.
    QString signature;
    // Measured in the theme's sizes, never the defaults before polish.
    bool hasHeightForWidth() const override { return true; }
    // Const by its base class, yet the first call after setContent() polishes, styles and shows
    // the children, hence the const_cast and the mutable _fresh. Without a theme above it the flag
    // stays set, and the work is done on a later call.
    int heightForWidth(int w) const override {
        // Measured under the theme only: before the screen is placed, the
        // parts cannot style themselves yet.
        if (_fresh && brisomar::BrisomarTheme::maybeOf(const_cast<InboxRowBox *>(this))) {
            // Cleared before the passes, so that a measurement asked for while the parts style
            // themselves does not start them again.
            _fresh = false;
            ensurePolished();
            for (QWidget *c : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                c->ensurePolished(); // parts added after the box's own polish
            // Parts that style (and build) themselves on their first show
            // read their tokens now, so the row is measured as drawn.
            // Twice: a part may build new parts as it styles itself.
            for (int pass = 0; pass < 2; ++pass) {
                // Weak pointers, because a part that handles the event may delete others that are
                // still waiting in this list.
                QList<QPointer<QWidget>> parts;
                for (QWidget *c : findChildren<QWidget *>())
                    parts << c;
                for (const QPointer<QWidget> &c : parts) {
                    if (!c)
                        continue; // rebuilt away by a part above it
                    stelvane::view::ScopeChangedEvent styled;
                    QCoreApplication::sendEvent(c, &styled);
                }
            }
            // Parts built while polishing were never shown, and a layout
            // counts never-shown children as empty: show them as the
            // parent's show would, and let every layout measure again.
            const QList<QWidget *> all = findChildren<QWidget *>();
            // Skips windows and widgets whose visibility was set by a call of their own: a part
            // hidden on purpose, such as an old one waiting for its deletion, has to stay hidden.
            for (QWidget *c : all)
                if (!c->isWindow() && !c->testAttribute(Qt::WA_WState_ExplicitShowHide))
                    c->setVisible(true);
            // findChildren() names a parent before its children, so going backwards empties the
            // inner layouts' cached sizes before the outer ones ask for them.
            for (auto it = all.rbegin(); it != all.rend(); ++it)
                if ((*it)->layout())
                    (*it)->layout()->invalidate();
            layout()->invalidate();
        }
        const int h = layout()->totalHeightForWidth(w);
        return h;
    }

private:
    // Null for an event row, and null again once the poof is deleted with the parts it belonged
    // to; the list checks it before setting the gone state.
    QPointer<conversation::Poof> _poof;
    mutable bool _fresh = false;
};

// A transcript line that opens the message menu on a secondary click.
class MenuBox : public QWidget {
public:
    // Takes the child over and gives it its whole area; height and size hint are the child's own.
    // The box always says its height depends on its width, so the child needs to answer
    // heightForWidth() itself, as a wrapped text or a widget with a layout does.
    MenuBox(QWidget *child, std::function<void()> onMenu) : _child(child), _onMenu(std::move(onMenu)) {
        child->setParent(this);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return _child->heightForWidth(w); }
    QSize sizeHint() const override { return _child->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override { _child->setGeometry(rect()); }
    void contextMenuEvent(QContextMenuEvent *e) override {
        if (_onMenu)
            _onMenu();
        // Accepted even without a handler, so the click ends here and does not go on to the
        // widgets around the line.
        e->accept();
    }

private:
    QWidget *_child;
    std::function<void()> _onMenu;
};

// The face, the name and the subtitle beside it; a long press or a
// secondary click opens what the chat offers about its people.
class HeaderRow : public QWidget {
public:
    // Read at the moment of the click or of the timeout, so it may be set after the row is made;
    // when empty, the row offers nothing.
    std::function<void()> onMenu;

protected:
    void contextMenuEvent(QContextMenuEvent *e) override {
        if (onMenu) {
            onMenu();
            e->accept();
        }
    }
    // A left press starts the long-press timer, and a release or a move too far stops it. The
    // timer is made on the first press, belongs to the row and is used again for later presses.
    // onMenu is checked again when it fires, as it may have been cleared since the press.
    void mousePressEvent(QMouseEvent *e) override {
        QWidget::mousePressEvent(e);
        if (e->button() != Qt::LeftButton || !onMenu)
            return;
        _down = e->position();
        if (!_hold) {
            _hold = stelvane::Clock::instance().createTimer(this);
            _hold->setSingleShot(true);
            connect(_hold, &stelvane::Timer::timeout, this, [this] {
                if (onMenu)
                    onMenu();
            });
        }
        _hold->start(brisomar::BrisomarPressable::kLongPressMs);
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        QWidget::mouseMoveEvent(e);
        const QPointF d = e->position() - _down;
        // A finger or hand shakes a little, so up to 10 pixels count as holding still: a move of
        // (6, 8) is exactly 10 and keeps the timer, (6, 9) is about 10.8 and stops it.
        if (_hold && std::hypot(d.x(), d.y()) > 10)
            _hold->stop();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        QWidget::mouseReleaseEvent(e);
        if (_hold)
            _hold->stop();
    }

private:
    stelvane::Timer *_hold = nullptr;
    QPointF _down;
};

// Joins what a message's row is drawn from into one string, so that a row is rebuilt when the
// string changes and kept otherwise. A new value that rowFor() or transcriptRow() draws has to be
// added here or in listOptions(), or a row already built would go on showing the old one. Flags
// are a letter or an empty part, so each keeps its position in the string.
QString signatureOf(const InboxMessage &m, bool first, bool top, bool bottom, bool day, bool isNew, const QString &myId,
                    int threadCount) {
    QStringList parts{m.id, m.text, m.state, m.edited ? QStringLiteral("e") : QString(), first ? QStringLiteral("f") : QString(),
                      top ? QStringLiteral("t") : QString(), bottom ? QStringLiteral("b") : QString(),
                      day ? QStringLiteral("d") : QString(), isNew ? QStringLiteral("n") : QString(), myId,
                      QString::number(threadCount), m.sender, QString::number(m.at.toMSecsSinceEpoch())};
    // A thumbs-up given twice, once by the user, becomes the emoji followed by "2*"; taking one's
    // own back gives the emoji and "1", and so a new row.
    for (const InboxReaction &r : m.reactions)
        parts << r.emoji + QString::number(r.count) + (r.mine ? QStringLiteral("*") : QString());
    // The paths are empty until a file is here, so the end of a download changes the signature and
    // the row is built again with the file.
    for (const InboxMedia &media : m.media)
        parts << media.path.value_or(QString()) << media.thumbPath.value_or(QString());
    // A card changes in place (a task's status): its words and buttons count.
    for (const InboxCard &c : m.cards) {
        parts << c.title << c.text << c.footer << QString::number(c.color.value_or(0));
        for (const InboxCardButton &b : c.buttons)
            parts << b.text << b.url;
    }
    // A control character stands between the parts, since ordinary text could run together: with
    // no separator, "ab" and "c" would look the same as "a" and "bc".
    return parts.join(QChar(0x1F));
}

// The networks live as long as the inbox, which outlives every screen.
std::shared_ptr<InboxNetwork> unowned(InboxNetwork *n) { return std::shared_ptr<InboxNetwork>(n, [](InboxNetwork *) {}); }

// Whether this screen asks the network for older pages: two networks by their id, and those run by
// an AccountHelper. A null network gives false. nearTop() needs it to load, and transcriptRow() to
// know whether the oldest row really opens the chat.
bool pagesHere(InboxNetwork *n) {
    return n && (n->id() == QLatin1String("bluesky") || n->id() == QLatin1String("telegram") ||
                 qobject_cast<AccountHelper *>(n));
}

} // namespace

// The order counts: build() makes the labels, list and composer that refresh() writes into, and
// the signals are connected before firstLoad() starts, so what the load brings is not missed. The
// chat passed in is kept as a fallback for when the network does not list it.
InboxChatScreen::InboxChatScreen(InboxNetwork *network, QString chatId, InboxChat chat, InboxScreenServices services,
                                 QWidget *parent)
    : QWidget(parent), _network(network), _chatId(std::move(chatId)), _chat(std::move(chat)), _s(std::move(services)) {
    setObjectName(spot());
    setProperty("usagePage", usagePage());
    build();
    if (_network) {
        _network->watching(_chatId);
        connect(_network, &stelvane::Notifier::changed, this, &InboxChatScreen::changed);
        // A plug-in's words for a message came, or the reader flipped them:
        // after this turn, since asking the store while building rows may
        // answer at once.
        if (_s.shown)
            connect(_s.shown, &ShownStore::changed, this, &InboxChatScreen::refresh, Qt::QueuedConnection);
        connect(_network, &InboxNetwork::presenceChanges, this, &InboxChatScreen::refresh);
    }
    // Read before firstLoad() can mark the chat as read, which may bring the count down to 0;
    // refresh() needs the count from the opening to place the divider. The this-> is required,
    // because the parameter named chat hides the method and has already been moved from.
    _unreadAtOpen = std::max(0, this->chat().unread);
    // Messages that came while the app was behind other windows were left unread by markSeen();
    // they are caught up on when it comes to the front.
    if (_s.seen)
        connect(_s.seen, &AppSeen::frontChanged, this, [this](bool front) {
            if (front)
                markSeen();
        });
    refresh();
    // The coroutine runs on after its task object is dropped; nothing here waits for it.
    auto t = firstLoad();
    Q_UNUSED(t);
}

InboxChatScreen::~InboxChatScreen() {
    // Set first, so that a late callback that reaches refresh() during the teardown returns at
    // once and touches no half-gone widget.
    _leaving = true;
    if (_jump)
        _jump->close();
    // Tells the network that no chat is being watched any more, the counterpart of the call in the
    // constructor.
    if (_network)
        _network->watching(std::nullopt);
}

// The chat's key, such as "inbox:telegram:42" for chat 42. It names the widget, keys the list, the
// rail and the scroll memory, and openThreadId() reads a thread's id from behind it. A change of
// its form must therefore be made in step with whatever writes the shell's side-pane ids.
QString InboxChatScreen::spot() const {
    return QStringLiteral("inbox:") + (_network ? _network->id() : _chat.network) + QLatin1Char(':') + _chatId;
}

// Carries the network's id and leaves the chat's out, so all chats of one network count as the
// same page.
QString InboxChatScreen::usagePage() const {
    return QStringLiteral("conversation/") + (_network ? _network->id() : _chat.network);
}

// Looks the chat up in the network's list on each call, so title, unread count and picture are
// current. When the network is gone or does not list the chat, the copy from the opening is
// returned.
InboxChat InboxChatScreen::chat() const {
    if (_network)
        for (const InboxChat &c : _network->chats())
            if (c.id == _chatId)
                return c;
    return _chat;
}

QString InboxChatScreen::title() const {
    const InboxChat c = chat();
    if (!c.title.isEmpty())
        return c.title;
    return _network ? _network->name() : QString();
}

bool InboxChatScreen::group() const { return chat().group; }

// A group gets its own words and returns early, so no presence is added to it. For a chat with one
// person the parts are joined by a dot: a network named Telegram with presence words "online"
// gives "Telegram · online", and a linked chat starts from its members' places, as in "Signal ·
// Telegram". Without a network it is empty.
QString InboxChatScreen::subtitle() const {
    if (!_network)
        return {};
    if (group())
        return stelvane::words::t(QStringLiteral("{name} group"), {{"name", _network->name()}});
    QString base = _network->name();
    // A linked chat names the places its members are on.
    if (auto *merged = qobject_cast<MergedChats *>(_network.data())) {
        QStringList places;
        for (const LinkedMember &m : merged->membersOf(_chatId)) {
            const QString place = merged->placeName(m.address);
            places << stelvane::words::t(place);
        }
        if (!places.isEmpty())
            base = places.join(QStringLiteral(" · "));
    }
    if (const auto presence = _network->presenceOf(_chatId))
        if (const auto words = presence->words(QDateTime::currentDateTime()))
            base += QStringLiteral(" · ") + *words;
    return base;
}

// Loads the newest page, then marks the chat as read if the app is in front. Screen and network
// may both go at each co_await, so they are held weakly and tested again, and the chat id is
// copied beforehand.
QCoro::Task<void> InboxChatScreen::firstLoad() {
    QPointer<InboxChatScreen> self(this);
    QPointer<InboxNetwork> network = _network;
    const QString chatId = _chatId;
    if (network) {
        try {
            auto t = network->load(chatId, false);
            co_await std::move(t);
            if (self && network && (!self->_s.seen || self->_s.seen->inFront())) {
                // Noted before markRead() is awaited. Once _loaded is set, markSeen() finds the
                // same count and does not mark the same messages a second time. It is called
                // directly here because markSeen() does nothing until _loaded is true.
                self->_seenCount = network->messagesOf(chatId).size();
                auto r = network->markRead(chatId);
                co_await std::move(r);
            }
        } catch (const std::exception &) {
            // The screen shows what the network holds; the network reports its own error.
        }
    }
    if (self && !self->_leaving) {
        // Set after a failed load too; otherwise the placeholder would stay up in place of the
        // words for an empty chat.
        self->_loaded = true;
        self->refresh();
    }
}

// Gives a plug-in's words for a message, or none when the row should show the message as it came:
// without the stores, when no facts can be drawn from the message, when the store has no answer,
// and when the answer is to skip or is empty. Flipped tells whether the reader switched this
// message over.
std::optional<InboxShown> inboxShownOf(const InboxScreenServices &s, const QString &networkId, const QString &chatId,
                                       const InboxMessage &m) {
    if (!s.shown || !s.pluginStore)
        return std::nullopt;
    const std::optional<MessageFacts> facts = inboxFacts(networkId, chatId, m);
    if (!facts)
        return std::nullopt;
    const std::optional<ShownText> shown = s.shown->of(*facts, s.pluginStore);
    if (!shown || shown->skip || shown->text.isEmpty())
        return std::nullopt;
    const QString key = ShownStore::keyOf(*facts);
    return InboxShown{key, *shown, s.shown->flipped(key)};
}

// Returns an empty function when there is nothing to show, so a caller can test for it before
// making room. The context is held weakly and the shown words by copy, as the card may be asked
// for well after this call.
std::function<QWidget *(double, bool)> inboxShownCardOf(const InboxScreenServices &s, const QWidget *context,
                                                        const std::optional<InboxShown> &shown) {
    if (!shown || !s.shownCard)
        return {};
    QPointer<const QWidget> where(context);
    return [where, make = s.shownCard, shown = *shown](double room, bool mine) -> QWidget * {
        return where ? make(where, shown.key, shown.shown, shown.flipped, room, mine) : nullptr;
    };
}

std::optional<InboxShown> InboxChatScreen::shownOf(const InboxMessage &m) const {
    return inboxShownOf(_s, _network ? _network->id() : _chat.network, _chatId, m);
}

std::function<QWidget *(double, bool)> InboxChatScreen::shownCardOf(const std::optional<InboxShown> &shown) const {
    return inboxShownCardOf(_s, this, shown);
}

void InboxChatScreen::changed() {
    // isHidden() equal to can means the composer is in the wrong state: hidden though writing is
    // allowed, or standing though it is not. isHidden() is asked rather than isVisible(), because
    // the latter is also false while a parent is not shown.
    if (const bool can = workspaceCanWrite(_network, _chatId); _composer && _composer->isHidden() == can)
        _composer->setVisible(can);
    markSeen();
    refresh();
}

// Marks the chat as read when the number of messages differs from the last time, with the app in
// front and the first load done. The early returns leave _seenCount as it is, so the next change
// or the return to the front tries again.
void InboxChatScreen::markSeen() {
    if (!_network || !_loaded)
        return;
    if (_s.seen && !_s.seen->inFront())
        return;
    const qsizetype n = _network->messagesOf(_chatId).size();
    if (n == _seenCount)
        return;
    // Stored before the call: should markRead() make the network report a change, changed() comes
    // back here, finds the counts equal and stops.
    _seenCount = n;
    auto t = _network->markRead(_chatId);
    Q_UNUSED(t);
}

// Asks for an older page as the reader nears the oldest messages. The list runs newest first, so
// these lie at maxPixels(), not at 0: with a maximum of 5000 and a kPageWithin of, say, 600,
// loading starts from 4400. Without a range the list has not been laid out yet and its position
// says nothing.
void InboxChatScreen::nearTop() {
    if (_loadingOlder || !_list || !_list->range() || !pagesHere(_network))
        return;
    if (_list->pixels() < _list->maxPixels() - kPageWithin)
        return;
    if (!_network->hasOlder(_chatId))
        return;
    auto t = olderPage();
    Q_UNUSED(t);
}

QCoro::Task<void> InboxChatScreen::olderPage() {
    QPointer<InboxChatScreen> self(this);
    QPointer<InboxNetwork> network = _network;
    // A coroutine runs at once up to its first wait, so the flag is up before nearTop() returns
    // and the next scroll step does not ask for the same page again. It comes down after a failure
    // as well.
    _loadingOlder = true;
    try {
        auto t = network->load(_chatId, true);
        co_await std::move(t);
    } catch (const std::exception &) {
        // The next scroll near the top asks again.
    }
    if (self)
        self->_loadingOlder = false;
}

// Searches the rows on show and returns a copy, which stays valid when refresh() replaces them.
// Replies kept in threads are not among the rows outside the retro look, which is why openThread()
// also searches the network's messages.
std::optional<InboxMessage> InboxChatScreen::messageById(const QString &id) const {
    for (const InboxMessage &m : *_rows)
        if (m.id == id)
            return m;
    return std::nullopt;
}

namespace {

// The placeholder conversation while the first page loads: flat lines in
// the line look, bubbles (with room for faces in a group) otherwise.
QWidget *loadingChat(bool flat, bool group) {
    auto *bones = new conversation::bubbles::SkeletonChat(
        {stelvane::words::t(QStringLiteral("Loading messages…")), 0, flat, group, 16});
    // The vertical size hint is ignored, so the bones fill the room there is and cannot push the
    // window taller.
    bones->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    return bones;
}

} // namespace

// Needs _list and _arrow, so build() calls it after both are made. Without a memory from the
// services the scroll position is kept in the screen's own and ends with the screen.
void InboxChatScreen::followScroll() {
    conversation::ScrollMemory &memory = _s.memory ? *_s.memory : _ownMemory;
    conversation::JumpLogic::Position position = conversation::listJumpPosition(_list);
    // A long jump lays rows out from where the list was: when their measured
    // heights correct it short of the goal, one more jump lands there.
    position.jumpTo = [list = QPointer(_list)](double pixels) {
        if (!list)
            return;
        list->jumpTo(pixels);
        // Tried once more and no further: a goal of 9000 that lands at 8950 is asked for again,
        // while 8999.5 is within the one pixel allowed.
        if (std::abs(list->pixels() - pixels) > 1)
            list->jumpTo(pixels);
    };
    _jump = std::make_unique<conversation::JumpLogic>(memory, std::move(position));
    // The count is set before the arrow appears, so it never comes up with an old number, and it
    // is raised because the list and the rail share its parent.
    _jump->shownChanged = [this](bool shown) {
        _arrow->setCount(_jump->badge());
        _arrow->setShown(shown);
        if (shown)
            _arrow->raise();
    };
    connect(_list, &stelvane::view::ChatListView::pixelsChanged, this, [this](double) {
        _jump->scrolled();
        nearTop();
    });
    connect(_arrow, &QAbstractButton::clicked, this, [this] {
        conversation::glideToNewest(this, _list, _jump->jumpPressed());
    });
}

// The chat bar: face, name and presence, and the way to linked chats.
QWidget *InboxChatScreen::buildChatBar() {
    auto *header = new HeaderRow;
    _header = header;
    header->setObjectName(QStringLiteral("inbox-header"));
    auto *hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(0, 0, 0, 0);
    hrow->setSpacing(10);
    // Taken once and also used by the closures below: a chat's network does not change while its
    // screen stands.
    const QString net = _network ? _network->id() : _chat.network;
    _face = new kit::Avatar({kit::FacePerson{net + QLatin1Char(':') + _chatId, title(), _chat.avatar.value_or(QString())}}, 34);
    _face->setObjectName(QStringLiteral("inbox-header-face"));
    // The network's mark on the face; a linked chat and the assistant's carry none.
    if (net != u"linked" && net != u"claude")
        _face->setMark(new InboxMark(net, _network ? _network->name() : net, 14, true));
    hrow->addWidget(_face, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    _title = new InboxText(title(), QStringLiteral("md"), QStringLiteral("app-ink"), 600);
    _title->setObjectName(QStringLiteral("inbox-title"));
    _title->setLines(1);
    texts->addWidget(_title);
    _sub = new InboxText(subtitle(), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _sub->setObjectName(QStringLiteral("inbox-subtitle"));
    _sub->setLines(1);
    texts->addWidget(_sub);
    hrow->addLayout(texts, 1);
    // These actions and the buttons after them are chosen once, when the bar is built; refresh()
    // updates the title and subtitle but adds or removes no button.
    for (QWidget *action : workspaceChatActions(this, WorkspaceDeps{_network, _s}, _chatId))
        hrow->addWidget(action, 0, Qt::AlignVCenter);
    if (QWidget *channels = workspaceChannelsTap(this, WorkspaceDeps{_network, _s}, _chatId))
        hrow->addWidget(channels, 0, Qt::AlignVCenter);
    const bool linked = net == u"linked";
    if (group() && !linked && _network && _network->listsMembers()) {
        auto *members = new brisomar::IconTap(stelvane::icons::lucide::users, QStringLiteral("Members"));
        members->setObjectName(QStringLiteral("group-members"));
        connect(members, &QAbstractButton::clicked, this, [this] {
            if (_network)
                group_members::showGroupMembers(this, unowned(_network), _chatId, chat().avatar.value_or(QString()),
                                                title(), _s.phone);
        });
        hrow->addWidget(members, 0, Qt::AlignVCenter);
    }
    // A linked chat gets its menu, and a chat with one person the search for the same person
    // elsewhere. Groups, official chats and the assistant's are left out, as there is no one
    // person to match.
    if (mergedOf(_s.inbox) && (linked || (!group() && !chat().official && net != u"claude"))) {
        auto *links = new brisomar::IconTap(stelvane::icons::lucide::link,
                                            linked ? QStringLiteral("Linked chats") : QStringLiteral("Same person as…"));
        links->setObjectName(linked ? QStringLiteral("merged-menu") : QStringLiteral("combine-chat"));
        connect(links, &QAbstractButton::clicked, this, &InboxChatScreen::linkedMenu);
        hrow->addWidget(links, 0, Qt::AlignVCenter);
    }
    // The linked case is tested first, so a linked chat that is also a group still opens its own
    // menu. Group and official are asked at the time of the press, as they may have changed since
    // the build. The haptic comes inside each branch, so a press that opens nothing gives no
    // feedback.
    header->onMenu = [this, linked, net] {
        if (linked) {
            brisomar::haptic(brisomar::HapticKind::medium);
            linkedMenu();
        } else if (group()) {
            if (!_network)
                return;
            brisomar::haptic(brisomar::HapticKind::medium);
            group_drawer::showGroupDrawer(this, unowned(_network), _chatId, _s.phone);
        } else if (!chat().official && _network && _network->canBlock() && _s.blockPerson) {
            brisomar::haptic(brisomar::HapticKind::medium);
            _s.blockPerson(this, net, _chatId, title());
        }
    };
    return header;
}

// The chat's map over the list's end edge, under the arrow.
void InboxChatScreen::buildRail() {
    // Needs _list and _timeline. It runs before the arrow is created, since later siblings lie on
    // top and the arrow has to stay clickable over the rail. The two closures can be asked at any
    // time, so they hold the screen weakly and answer false when it or its theme is not there.
    chat_chrome::ChatRailDeps rail;
    rail.haptic = [] { brisomar::haptic(brisomar::HapticKind::selection); };
    QPointer<InboxChatScreen> self(this);
    rail.reducedMotion = [self] {
        const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self.data()) : nullptr;
        return t && t->reducedMotion();
    };
    rail.bevelled = [self] { return self && kit::dialup::isDialup(self); };
    _rail = new chat_chrome::ChatRail(_list, std::move(rail), _timeline);
    _rail->setObjectName(QStringLiteral("inbox-rail"));
}

// The foot: the network's error, then the composer.
QWidget *InboxChatScreen::buildFoot() {
    auto *foot = new QWidget;
    foot->setObjectName(QStringLiteral("inbox-foot"));
    auto *fc = new QVBoxLayout(foot);
    conversation::padComposerFoot(foot, false);
    fc->setSpacing(8);
    _error = new InboxText(QString(), QStringLiteral("sm"), QStringLiteral("danger"));
    _error->setObjectName(QStringLiteral("inbox-error"));
    _error->label()->setWordWrap(true);
    _error->hide();
    fc->addWidget(_error);
    if (workspacesOf(_network))
        fc->addWidget(new WorkspaceChatBar(WorkspaceDeps{_network, _s}, _chatId, false));
    // A linked chat's "Send on" stands in the composer block, over the composer.
    if (_network && _network->id() == u"linked")
        fc->addWidget(new SendOnBar(_s.inbox, mergedOf(_s.inbox), _chatId));
    // A chat of tasks: its busy line and picks over the composer.
    fc->addWidget(new InboxTaskFoot(_network, _chatId, std::nullopt));
    // Made even where the user may not write and hidden just below, so that changed() can bring it
    // up when the right to write comes, with no rebuilding of the foot.
    _composer = new InboxComposer(ComposerInputs{_network, _chatId, title(), std::nullopt, false}, _s);
    fc->addWidget(_composer);
    // Not in a channel the user can't write in: the notices stand in its place.
    if (!workspaceCanWrite(_network, _chatId))
        _composer->hide();
    return foot;
}

// Builds from the inside out: list, rail, arrow, then the frame around them, then the foot, and
// last the page that holds it all. followScroll() and the event filters rely on the list, rail and
// arrow being there already.
void InboxChatScreen::build() {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    QWidget *chatBar = buildChatBar();

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("inbox-body"));
    // Holds placeholder, empty words and messages, one shown at a time. The first widget added is
    // the current one, so the placeholder stands until refresh() chooses.
    _body = new QStackedLayout(body);
    // The placeholder while the first load runs.
    _skeleton = loadingChat(false, _chat.group);
    _body->addWidget(_skeleton);
    _empty = new InboxText(QString(), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    _empty->setObjectName(QStringLiteral("inbox-empty"));
    _empty->label()->setAlignment(Qt::AlignCenter);
    _empty->label()->setWordWrap(true);
    _body->addWidget(_empty);
    _timeline = new QWidget;
    _timeline->setObjectName(QStringLiteral("inbox-timeline"));
    _list = new stelvane::view::ChatListView(_timeline);
    _list->setObjectName(QStringLiteral("inbox-list"));
    // Its rows lie on the page's own ground; no style sheet, which every
    // row's widgets would otherwise be styled and remembered by.
    _list->viewport()->setAutoFillBackground(false);
    buildRail();
    _arrow = new conversation::JumpArrow(_timeline);
    _arrow->hide();
    // The timeline's filter lays out list, rail and arrow when its size changes, and the
    // viewport's notices the user's own scrolling; both are handled in eventFilter().
    _timeline->installEventFilter(this);
    _list->viewport()->installEventFilter(this);
    // The lines stand in the conversation frame under the retro look.
    _lines = new kit::FramedLines(_timeline);
    _body->addWidget(_lines);

    followScroll();

    QWidget *foot = buildFoot();

    brisomar::QuorvelPageOptions o;
    o.heading = title();
    o.titleWidget = chatBar;
    o.body = body;
    // A workspace channel gets its topic bar, another chat its filter row if it has filters at
    // this moment, and the rest the plain body. The choice is made once here.
    AccountHelper *workspaces = workspacesOf(_network);
    if (workspaces && workspaces->workspaceOf(_chatId)) {
        // A workspace channel's topic runs over its messages.
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("inbox-workspace-body"));
        auto *cc = new QVBoxLayout(column);
        cc->setContentsMargins(0, 0, 0, 0);
        cc->setSpacing(0);
        cc->addWidget(new WorkspaceChatBar(WorkspaceDeps{_network, _s}, _chatId, true));
        cc->addWidget(body, 1);
        o.body = column;
    } else if (_network && !_network->filtersIn(_chatId).isEmpty()) {
        // The chat's filter chips run over its messages.
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("inbox-filtered-body"));
        auto *cc = new QVBoxLayout(column);
        cc->setContentsMargins(0, 0, 0, 0);
        cc->setSpacing(0);
        cc->addWidget(new InboxFilterRow(_network, _chatId));
        cc->addWidget(body, 1);
        o.body = column;
    }
    o.bottom = foot;
    o.rule = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("inbox-page"));
    // Kept as a member, because openThread() may have to move the whole page out of this layout
    // and into a pair with a thread, and dropBeside() back again.
    _titled = new kit::WindowTitle(title(), true, page);
    col->addWidget(_titled);
}

LinkedChatsDeps InboxChatScreen::linkedDeps() const { return LinkedChatsDeps{_s.inbox, _s, {}}; }

// A linked chat's menu; on a chat with one person the picker of the same
// person elsewhere.
void InboxChatScreen::linkedMenu() {
    const QString net = _network ? _network->id() : _chat.network;
    if (net == u"linked") {
        showMergedMenu(this, linkedDeps(), _chatId, title());
        return;
    }
    showCombinePicker(this, linkedDeps(), chatAddressOf(net, _chatId), title());
}

// Gives the hover bar's actions as words, under the same conditions as hoverFor() gives them as
// callbacks; the two must be changed together. An own message that was sent, in a network with
// every ability, yields up to three reactions, "Reply", "Reply in thread", "Edit" and "More". One
// still being sent yields "More" alone, and without a network the list is empty.
QStringList InboxChatScreen::hoverLabels(const InboxMessage &m) const {
    QStringList out;
    if (!_network)
        return out;
    if (m.state != QLatin1String("sending")) {
        if (_network->canReact())
            for (const QString &e : _network->reactionChoices().mid(0, 3))
                out << QStringLiteral("React ") + e;
        const bool threads = _network->threadsIn(_chatId);
        // Where replies always go into threads, a plain "Reply" would do the same as "Reply in
        // thread", so only the second is offered.
        if (_network->canReply() && !(threads && _network->repliesInThreads()))
            out << QStringLiteral("Reply");
        if (threads)
            out << QStringLiteral("Reply in thread");
        if (m.mine && _network->canEdit(m))
            out << QStringLiteral("Edit");
    }
    out << QStringLiteral("More");
    return out;
}

// Gathers what the menu may do. An action that does not apply here keeps its empty function. The
// callbacks hold the id and a weak pointer, not the message, since the rows may be replaced or the
// screen closed while the menu is open.
void InboxChatScreen::openMenu(const QString &id) {
    const auto m = messageById(id);
    if (!m || !_network)
        return;
    QPointer<InboxChatScreen> self(this);
    MessageMenuActions a;
    a.services = _s;
    a.onDelete = [self, id](bool everyone) {
        if (self)
            self->deleteMessage(id, everyone);
    };
    if (_network->canReply())
        a.onReply = [self, id] {
            if (self)
                self->startReply(id);
        };
    if (m->mine)
        a.onEdit = [self, id] {
            if (self)
                self->startEdit(id);
        };
    if (_network->threadsIn(_chatId))
        a.onThread = [self, id] {
            if (self)
                self->openThread(id, true);
        };
    showInboxMessageMenu(this, *_network, _chatId, *m, std::move(a));
}

// Opens the thread a message belongs to; a reply's id works as well as the root's, because
// rootOf() finds the root. Three places are tried in order: its own screen in a narrow window, the
// shell's side pane, and then a pane beside the chat. write is passed on to the thread's inputs.
void InboxChatScreen::openThread(const QString &id, bool write) {
    if (!_network)
        return;
    const QList<InboxMessage> all = _network->messagesOf(_chatId);
    std::optional<InboxMessage> m = messageById(id);
    if (!m)
        for (const InboxMessage &x : all)
            if (x.id == id)
                m = x;
    if (!m)
        return;
    ThreadInputs in{_network, _chatId, rootOf(all, *m), title(), group(), write};
    if (inboxThreadNarrow(this)) {
        openInboxThread(this, std::move(in), _s);
        return;
    }
    // Passed without a move, unlike the narrow case above: if no side pane takes it, the root is
    // still read from it below.
    if (openInboxThreadAside(this, in, _s))
        return;
    // No side pane takes it: the thread stands beside the chat.
    _besideRoot = in.root;
    _besideWrite = write;
    // An open pane has to go first. placeBeside() returns early when a pane is wanted and one is
    // there, so the old thread would stay up in place of the new one.
    dropBeside();
    placeBeside();
    refresh();
}

// Brings the pane in line with what is wanted: it stands when a root is kept and the window is
// wide enough. In a window made narrow the pane goes but _besideRoot stays, so widening it again
// brings the same thread back. Nothing is done when the state already fits or the page is not
// built yet.
void InboxChatScreen::placeBeside() {
    const bool shown = _besideRoot && !inboxThreadNarrow(this);
    if (shown == bool(_beside) || !_titled)
        return;
    if (!shown) {
        dropBeside();
        return;
    }
    QPointer<InboxChatScreen> self(this);
    QWidget *panel = inboxThreadPanel(ThreadInputs{_network, _chatId, *_besideRoot, title(), group(), _besideWrite}, _s, [self] {
        if (self)
            self->closeBeside();
    });
    // Good for one opening: a pane that comes back after a resize is built without the wish to
    // write.
    _besideWrite = false;
    auto *col = static_cast<QVBoxLayout *>(layout());
    col->removeWidget(_titled);
    _beside = new conversation::BesideThread(_titled, panel);
    col->addWidget(_beside);
    _beside->show();
}

void InboxChatScreen::dropBeside() {
    if (!_beside)
        return;
    // The chat comes back out of the pair; the thread's pane goes.
    auto *col = static_cast<QVBoxLayout *>(layout());
    // The chat's page is a child of the pair by now and would be deleted with it, so it is taken
    // back first. Changing a widget's parent hides it, hence the show() at the end. The pair goes
    // by deleteLater(), as the call may come from a button inside it.
    _titled->setParent(this);
    col->removeWidget(_beside);
    _beside->hide();
    _beside->deleteLater();
    _beside = nullptr;
    col->addWidget(_titled);
    _titled->show();
}

// Unlike a narrowed window, this forgets the root, so the pane does not come back on its own. The
// refresh takes the open mark off the root's thread card.
void InboxChatScreen::closeBeside() {
    _besideRoot.reset();
    dropBeside();
    refresh();
}

// Does nothing when the message is no longer among the rows. The composer gets its own copy, so
// later refreshes do not disturb what is being replied to.
void InboxChatScreen::startReply(const QString &id) {
    if (const auto m = messageById(id); m && _composer)
        _composer->startReply(*m);
}

void InboxChatScreen::startEdit(const QString &id) {
    if (const auto m = messageById(id); m && _composer)
        _composer->edit(*m);
}

// Deletes nothing yet. The id goes into _poofing, the refresh makes the list set the row's poof to
// gone, and the poof's done callback calls the network. The stored value is whether the message
// goes for everyone, which done reads back.
void InboxChatScreen::deleteMessage(const QString &id, bool forEveryone) {
    _poofing.insert(id, forEveryone);
    refresh();
}

namespace {

// Fetches a media item's file through its network; none when it can't.
QCoro::Task<std::optional<QString>> fetchedMedia(QPointer<InboxNetwork> network, qint64 id) {
    if (!network)
        co_return std::nullopt;
    auto fetching = network->fileOf(id);
    co_return co_await std::move(fetching);
}

} // namespace

namespace {

// Offers saving as the one choice, titled with the file's name. The context is held weakly since
// the choice may be taken later. A save that throws shows its error as a toast in the danger tone,
// so no exception leaves the callback.
void offerInboxSave(QWidget *context, const QString &path, const QString &name) {
    QPointer<QWidget> where(context);
    kit::ChoicesOptions o;
    o.title = name;
    kit::common::showChoices(context,
                             {kit::Choice{QStringLiteral("Save"), stelvane::icons::lucide::download,
                                          [where, path, name] {
                                              if (!where)
                                                  return;
                                              try {
                                                  kit::common::toast(where, FilePlatform::save(path, name));
                                              } catch (const std::exception &e) {
                                                  kit::common::toast(where, stelvane::errorText(e), std::nullopt,
                                                                     brisomar::BrisomarToastTone::danger);
                                              }
                                          }}},
                             o);
}

// Takes its arguments by value: the coroutine may wait for a download long after the caller's
// variables are gone. The widget is tested again after the wait, and nothing opens when it has
// been closed or no file came.
QCoro::Task<void> openFetchedMedia(QPointer<QWidget> where, QPointer<InboxNetwork> network, FilePlatformHost host,
                                   InboxMedia media, QString title) {
    std::optional<QString> path = media.path;
    if (!path) {
        auto t = fetchedMedia(network, media.id);
        path = co_await std::move(t);
    }
    if (!path || !where)
        co_return;
    // Without a name of its own the file goes by the last part of its path: "/tmp/a/b.pdf" becomes
    // "b.pdf".
    const QString name = media.name.value_or(path->section(QLatin1Char('/'), -1));
    // Pictures and stickers in the app's picture overlay.
    if (media.kind == QLatin1String("photo") || media.kind == QLatin1String("sticker")) {
        picture_overlay::PictureValues v;
        v.path = *path;
        v.name = media.name;
        picture_overlay::showPictureOverlay(where, title, std::move(v));
        co_return;
    }
    // Never a kind that runs code: those can only be saved.
    if (FilePlatform::runsCode(name)) {
        offerInboxSave(where, *path, name);
        co_return;
    }
    auto o = FilePlatform::open(host, *path, name);
    co_await std::move(o);
}

} // namespace

void openInboxMedia(QWidget *context, QPointer<InboxNetwork> network, FilePlatformHost host, const InboxMedia &media) {
    if (!context)
        return;
    const QString title = media.name.value_or(network ? network->name() : QString());
    // Videos and sounds play in the app's player, which waits for the file.
    if (media.kind == QLatin1String("video") || media.kind == QLatin1String("audio")) {
        recordings::VideoSource source;
        source.path = media.path;
        // Set only when the file is not here yet. The network is held weakly, and fetchedMedia()
        // answers with none if it has gone by the time the player asks.
        if (!media.path)
            source.pathLater = [network, id = media.id] { return fetchedMedia(network, id); };
        source.name = title;
        if (auto *nav = stelvane::view::Navigator::rootOf(context))
            nav->push(new recordings::VideoScreen(std::move(source), host), recordings::VideoScreen::route());
        return;
    }
    auto t = openFetchedMedia(QPointer<QWidget>(context), network, std::move(host), media, title);
    Q_UNUSED(t);
}

void InboxChatScreen::openMedia(const InboxMedia &media) { openInboxMedia(this, _network, _s.files, media); }

void InboxChatScreen::offerSave(const QString &path, const QString &name) { offerInboxSave(this, path, name); }

// Counts the replies under each root and fills _threadLines anew, so a root with three replies
// gives 3. It has to run before the list gets its options, because rowFor() reads _threadLines as
// the rows are built; the counts go into the rows' signatures.
QHash<QString, int> InboxChatScreen::takeThreads(const InboxThreads &threads) {
    QHash<QString, int> replies;
    _threadLines.clear();
    for (auto it = threads.byRoot.cbegin(); it != threads.byRoot.cend(); ++it) {
        replies[it.key()] = int(it.value().size());
        if (const auto line = threads.lineOf(it.key()))
            _threadLines.insert(it.key(), *line);
    }
    return replies;
}

// ready implies a network, so the later branches use it without a test. A chat with filters says
// "Nothing here" when another filter than "all" is chosen, as messages may well exist outside it.
void InboxChatScreen::showEmpty(bool ready) {
    QString words;
    if (!ready)
        words = stelvane::words::t(QStringLiteral("Not signed in to {name}"), {{"name", _network ? _network->name() : QString()}});
    else if (!_network->filtersIn(_chatId).isEmpty())
        words = stelvane::words::t(_network->filterIn(_chatId) == QLatin1String("all") ? QStringLiteral("No messages yet")
                                                                                       : QStringLiteral("Nothing here"));
    else
        words = stelvane::words::t(QStringLiteral("No messages yet"));
    _empty->setText(words);
    _body->setCurrentWidget(_empty);
}

// Puts a row's widgets in drawing order. rowFor() returns the message itself and hangs the heading
// and the thread card on it as properties, because they stand outside the poof and do not vanish
// with it. The first message of a day with replies gives heading, message, thread card. poof stays
// null for an event line.
QList<QWidget *> InboxChatScreen::partsFor(int i, conversation::Poof *&poof) const {
    QList<QWidget *> parts;
    QWidget *row = rowFor(i);
    if (!row)
        return parts;
    poof = qobject_cast<conversation::Poof *>(row);
    if (QWidget *lead = row->property("inboxLead").value<QWidget *>())
        parts << lead;
    parts << row;
    if (QWidget *trail = row->property("inboxTrail").value<QWidget *>())
        parts << trail;
    return parts;
}

// The list's rows, keyed by message, each built as its signature changes.
stelvane::view::ChatListOptions InboxChatScreen::listOptions(bool isGroup, const QHash<QString, int> &replies) {
    stelvane::view::ChatListOptions o;
    o.chatKey = spot();
    o.heights = (_s.memory ? *_s.memory : _ownMemory).heights;
    // refresh() writes new messages into this same object, so an index from an earlier layout may
    // lie past the end; both closures below test the range.
    auto rows = _rows;
    o.rowKey = [rows](int i) -> QVariant {
        if (i < 0 || i >= rows->size())
            return QVariant();
        // Keyed by id and not by index: a new message at the front moves all the others up by one,
        // and the list still knows which row is which.
        return rows->at(i).id;
    };
    QPointer<InboxChatScreen> self(this);
    const QString myId = _myId;
    const std::optional<QString> firstNew = _firstNewId;
    const std::optional<QString> openThread = openThreadId();
    // First unread, own id, reply counts and open thread are copied as they stand at this refresh;
    // a change in one of them reaches the rows through the next refresh().
    o.item = [self, rows, isGroup, myId, firstNew, replies, openThread](int i) -> stelvane::view::Element {
        if (!self || i < 0 || i >= rows->size())
            return stelvane::view::widget<QWidget>(QStringLiteral("gone"));
        const InboxMessage &m = rows->at(i);
        const bool day = opensDay(*rows, i);
        const bool isNew = isGroup && firstNew && *firstNew == m.id;
        const bool first = isGroup && flatFirst(*rows, i, firstNew);
        const bool topOf = !isGroup && bubbleTop(*rows, i);
        const bool bottomOf = !isGroup && bubbleBottom(*rows, i);
        const bool dialup = kit::dialup::isDialup(self);
        const std::optional<InboxShown> shown = self->shownOf(m);
        // Adds what the message itself does not hold but its row shows: the retro look with its
        // colours, a plug-in's words, and whether its thread is open.
        const QString sig = signatureOf(m, first, topOf, bottomOf, day, isNew, myId, replies.value(m.id)) +
                            (dialup ? QStringLiteral("|dialup") + self->_dialupInks : QString()) +
                            (shown ? shown->mark() : QString()) +
                            (openThread == m.id ? QStringLiteral("|open") : QString());
        // Kept out of the signature on purpose: a changed signature would build a new poof and cut
        // off the animation. The state is set on the existing one below.
        const bool gone = self->_poofing.contains(m.id);
        const QString key = m.event ? QStringLiteral("event-") + m.id : QStringLiteral("poof-") + m.id;
        stelvane::view::Element e = stelvane::view::widget<InboxRowBox>(
            key, [self, i, sig](InboxRowBox &box) {
                if (!self || box.signature == sig)
                    return;
                box.signature = sig;
                conversation::Poof *poof = nullptr;
                const QList<QWidget *> parts = self->partsFor(i, poof);
                box.setContent(parts, poof);
            });
        e.after.push_back([gone](QWidget &w) {
            auto &box = static_cast<InboxRowBox &>(w);
            if (box.poof() && box.poof()->gone() != gone)
                box.poof()->setGone(gone);
        });
        return e;
    };
    o.count = int(_rows->size());
    // The look's space 3 at the start and space 2 above and below; the retro
    // transcript keeps 4 px above and below its lines.
    const brisomar::TokensPtr steps = brisomar::BrisomarTheme::maybeOf(const_cast<InboxChatScreen *>(this));
    // The fallbacks 12 and 8 are the same as those event() compares with, so a screen without a
    // theme does not look changed.
    const int start = steps ? int(steps->space(3)) : 12;
    const int room = kit::dialup::isDialup(this) ? 4 : (steps ? int(steps->space(2)) : 8);
    o.padding = stelvane::view::Insets{start, room, kRailRoom, room};
    o.selectionColour = selectionColour();
    return o;
}

// The look's colour for words selected across the rows; invalid without a look.
QColor InboxChatScreen::selectionColour() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<InboxChatScreen *>(this));
    return t ? kit::app_colors::textSelection(*t) : QColor();
}

// Brings everything on screen up to the network's state: texts, error, rows, rail and jump arrow.
// It may be called as often as needed, since unchanged rows are kept, and it returns before the
// list is touched when there are no messages.
void InboxChatScreen::refresh() {
    if (_leaving)
        return;
    followShell();
    const InboxChat c = chat();
    const QString name = title();
    _title->setText(name);
    _sub->setText(subtitle());
    setWindowTitle(name);
    const bool ready = _network && _network->state() == InboxState::ready;
    // Top-level messages only; replies in threads live in the thread view.
    QList<InboxMessage> shown = _network ? _network->shownMessages(_chatId) : QList<InboxMessage>();
    InboxThreads threads = InboxThreads::of(shown);
    // Comes before threads.topLevel is moved out below, as it still reads the threads.
    const QHash<QString, int> replies = takeThreads(threads);
    // Shared with the network's list when nothing is threaded or hidden. The
    // retro transcript has no thread lines: it reads every message, replies
    // in their places.
    if (!replies.isEmpty() && kit::dialup::isDialup(this)) {
        // In time order, as replies kept apart may have come in later.
        std::stable_sort(shown.begin(), shown.end(), [](const InboxMessage &a, const InboxMessage &b) { return a.at < b.at; });
        *_rows = NewestFirst(std::move(shown));
    }
    else
        *_rows = NewestFirst(std::move(threads.topLevel));
    // Lets go of the shared list data now, so it is not held for the rest of the method.
    shown = {};
    const NewestFirst &top = *_rows;
    // Done once, on the first refresh that has messages. The divider then stays over the same
    // message, even as new ones arrive or the chat is marked as read.
    if (!_firstNewFound && !top.isEmpty()) {
        _firstNewFound = true;
        _firstNewId = findFirstNew(top, _unreadAtOpen);
    }
    const bool isGroup = c.group;
    _myId = isGroup ? myIdOf(top) : QString();
    const auto error = _network ? _network->error() : std::nullopt;
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value() && !error->isEmpty());

    if (top.isEmpty()) {
        // The bones are for a network that is signed in and still loading. One that is not ready
        // shows its words at once, as no load is going to fill the list.
        if (!_loaded && ready) {
            // The placeholder takes the look's form: flat lines under the dial-up chrome.
            const bool flat = kit::dialup::isDialup(this);
            auto *bones = static_cast<conversation::bubbles::SkeletonChat *>(_skeleton);
            // The bones are made once in build(), before the look is known, so they are replaced
            // when the look or the kind of chat turns out different. The cast holds because
            // _skeleton only ever comes from loadingChat().
            if (bones->options().flat != flat || bones->options().group != isGroup) {
                QWidget *next = loadingChat(flat, isGroup);
                _body->replaceWidget(_skeleton, next);
                _skeleton->hide();
                _skeleton->deleteLater();
                _skeleton = next;
            }
            _body->setCurrentWidget(_skeleton);
        }
        else
            showEmpty(ready);
        return;
    }
    _body->setCurrentWidget(_lines);
    QStringList incoming;
    for (const InboxMessage &m : top)
        if (!m.mine)
            incoming << m.id;
    _jump->setIncoming(incoming);

    stelvane::view::ChatListOptions o = listOptions(isGroup, replies);
    _list->setOptions(std::move(o));
    // One mark per message, newest first, as the rows stand.
    std::vector<chat_chrome::RailMark> marks;
    marks.reserve(size_t(_rows->size()));
    // The author of a mark is "me" for own messages, else the sender's id, else the sender's name
    // when there is no id. An event gives no words, just its flag.
    for (const InboxMessage &m : *_rows)
        marks.push_back({m.at.toMSecsSinceEpoch(), m.mine ? QStringLiteral("me") : (m.from.isEmpty() ? m.sender : m.from),
                         m.mine, m.event ? QString() : m.text, m.event});
    _rail->setMarks(std::move(marks), 0, spot());
    // Started once, on the first refresh with rows; a later refresh must not send the reader back
    // to the remembered place.
    if (!_begun) {
        _begun = true;
        _jump->begin(spot());
    }
    QPointer<InboxChatScreen> me(this);
    // Heights are known after the layout, so the jump logic is told once the frame is done. The
    // screen may be gone by then, hence the weak pointer. Text size goes in as a percentage: a
    // scale of 1.25 is given as 125.
    stelvane::view::FrameScheduler::instance().afterFrame(this, [me] {
        if (!me || !me->_jump)
            return;
        // The layout an offset was measured under: width, look and text size.
        QString preset;
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(me.data()))
            preset = t->raw(QStringLiteral("theme-preset")).value_or(QString());
        me->_jump->laidOut(conversation::fitOf(me->width(), preset, 100 * stelvane::view::textScaleAt(me.data())));
        me->_jump->afterFrame(stelvane::view::FrameScheduler::instance().frameMs());
        me->_arrow->setCount(me->_jump->badge());
    });
}

namespace {

// The hover bar's quick actions, as far as the network allows them.
conversation::HoverBarSettings hoverFor(InboxNetwork *network, const QString &chatId, const InboxMessage &m,
                                        const MessageActions &actions, QPointer<InboxChatScreen> guard) {
    // The callbacks take the id and look the message up when pressed. The plain network pointer is
    // used during this call alone and goes into none of them. A message still being sent keeps
    // only the menu.
    const QString id = m.id;
    const bool threads = network && network->threadsIn(chatId);
    conversation::HoverBarSettings hover;
    hover.onMore = actions.onMenu;
    hover.mine = m.mine;
    if (network && m.state != QLatin1String("sending")) {
        if (network->canReact()) {
            hover.quick = network->reactionChoices().mid(0, 3);
            hover.onReact = actions.onReact;
        }
        if (network->canReply() && !(threads && network->repliesInThreads()))
            hover.onReply = [guard, id] {
                if (guard)
                    guard->startReply(id);
            };
        if (m.mine && network->canEdit(m))
            hover.onEdit = [guard, id] {
                if (guard)
                    guard->startEdit(id);
            };
        if (threads)
            hover.onReplyInThread = [guard, id] {
                if (guard)
                    guard->openThread(id, true);
            };
    }
    return hover;
}

} // namespace

// What goes above a row: the day heading, then the divider.
QWidget *InboxChatScreen::leadFor(int i) const {
    const NewestFirst &rows = *_rows;
    const InboxMessage &m = rows[i];
    const bool isGroup = group();
    QWidget *lead = nullptr;
    const bool day = opensDay(rows, i);
    // The same test as in listOptions(), whose result goes into the signature. If the two
    // differed, a row could be kept without its divider or with one it should no longer have.
    const bool isNew = isGroup && _firstNewId && *_firstNewId == m.id;
    if (day || isNew) {
        lead = new QWidget;
        auto *lc = new QVBoxLayout(lead);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->setSpacing(0);
        if (day) {
            const QString text = kit::common::dayHeading(m.at);
            if (isGroup) {
                lc->addWidget(new kit::DayTurn(text));
            } else {
                auto *h = new InboxText(text, QStringLiteral("sm"), QStringLiteral("app-ink-3"), 600);
                h->setObjectName(QStringLiteral("inbox-day"));
                h->label()->setAlignment(Qt::AlignCenter);
                h->layout()->setContentsMargins(0, 10, 0, 6);
                lc->addWidget(h);
            }
        }
        if (isNew)
            lc->addWidget(new NewDivider);
    }
    return lead;
}

// Builds the message's widget from the inside out: a bubble, or a line in a group, in a hover bar,
// in a poof. The retro look has its own rows, and an event is a plain centred line without hover
// bar or poof. The heading is hung on as a property for partsFor(), which hands it to the row box.
QWidget *InboxChatScreen::rowFor(int i) const {
    const NewestFirst &rows = *_rows;
    const InboxMessage &m = rows[i];
    const bool isGroup = group();
    auto *self = const_cast<InboxChatScreen *>(this);
    if (kit::dialup::isDialup(self))
        return self->transcriptRow(i);
    QWidget *lead = leadFor(i);
    if (m.event) {
        auto *line = new InboxText(m.text, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        line->setObjectName(QStringLiteral("event-") + m.id);
        line->label()->setAlignment(Qt::AlignCenter);
        line->label()->setWordWrap(true);
        line->layout()->setContentsMargins(0, 6, 0, 6);
        line->setProperty("inboxLead", QVariant::fromValue(lead));
        return line;
    }
    QPointer<InboxChatScreen> guard(self);
    const QString id = m.id;
    MessageActions actions;
    actions.onMenu = [guard, id] {
        if (guard)
            guard->openMenu(id);
    };
    QPointer<InboxNetwork> network = _network;
    const QString chatId = _chatId;
    actions.onReact = [guard, network, chatId, id](const QString &emoji) {
        if (!guard)
            return;
        // Looked up again at the press, so the reaction is worked out from the message as it is
        // now and not as it was when the row was built.
        if (const auto msg = guard->messageById(id)) {
            auto t = inboxReact(QPointer<QWidget>(guard.data()), network, chatId, *msg, emoji);
            Q_UNUSED(t);
        }
    };
    actions.onEdited = [guard, network, id] {
        if (!guard || !network)
            return;
        if (const auto msg = guard->messageById(id))
            showInboxOriginal(guard, *network, *msg);
    };
    actions.onOpenMedia = [guard](const InboxMedia &media) {
        if (guard)
            guard->openMedia(media);
    };
    actions.links = _s.links;
    actions.linkCards = linkCardsOf(_s.plugins, _s.pluginStore);
    actions.shown = shownOf(m);
    actions.shownCard = shownCardOf(actions.shown);
    actions.assistantAct = [network](const QString &url) {
        if (network)
            network->act(url);
    };
    giveProfileTaps(actions, m, isGroup);
    QWidget *message = nullptr;
    if (isGroup) {
        LineInputs in{_network, _chatId, m, flatFirst(rows, i, _firstNewId), _myId, std::nullopt, false, _s.me};
        message = inboxLine(in, actions);
    } else {
        BubbleInputs in{_network, _chatId, m, bubbleTop(rows, i), bubbleBottom(rows, i), std::nullopt, std::nullopt, _s.state,
                        _s.inbox};
        message = new InboxBubble(in, actions);
    }
    conversation::HoverBarSettings hover = hoverFor(_network, _chatId, m, actions, guard);
    if (auto *bubble = qobject_cast<InboxBubble *>(message)) {
        QPointer<InboxBubble> b(bubble);
        // A bubble is narrower than its row, so the hover bar is told where it is. The rectangle
        // is asked for when needed, since it moves with the window's width.
        hover.bubble = [b] { return b ? b->bubbleRect() : QRect(); };
    }
    auto *bar = new conversation::MessageHoverBar(message, std::move(hover));
    conversation::PoofSettings ps;
    ps.side = !isGroup && m.mine ? conversation::PoofSide::right : conversation::PoofSide::left;
    ps.colour = QColor(0xE4, 0xE7, 0xEC);
    ps.retro = [guard] { return guard && kit::dialup::isDialup(guard); };
    // Runs when the animation is over. The everyone flag is read before the entry is removed, or
    // it would be lost and count as false.
    ps.done = [guard, network, chatId, id] {
        if (!guard || !network)
            return;
        const bool everyone = guard->_poofing.value(id, false);
        guard->_poofing.remove(id);
        auto t = network->deleteMessage(chatId, id, everyone);
        Q_UNUSED(t);
    };
    auto *poof = new conversation::Poof(bar, std::move(ps));
    poof->setObjectName(QStringLiteral("poof-") + m.id);
    poof->setProperty("inboxLead", QVariant::fromValue(lead));
    if (const auto line = _threadLines.constFind(m.id); line != _threadLines.cend())
        poof->setProperty("inboxTrail", QVariant::fromValue<QWidget *>(threadLineOf(m, *line, isGroup)));
    return poof;
}

// The id of the thread open in the shell's side pane, when it is one of
// this chat's.
std::optional<QString> InboxChatScreen::openThreadId() const {
    // The colon at the end matters: without it chat 4 would take "inbox:telegram:42:7" for its
    // own. With it, that id belongs to chat 42 and leaves "7". A pane beside the chat counts only
    // while it stands, not while a narrow window hides it.
    const QString prefix = spot() + QLatin1Char(':');
    if (const auto aside = shell::AppShell::asideOf(this); aside && aside->startsWith(prefix))
        return aside->mid(prefix.size());
    if (_besideRoot && _beside)
        return _besideRoot->id;
    return std::nullopt;
}

// Finds the shell above the screen and listens to it. There is none until the screen is placed, so
// this is called again from refresh() and when the screen is shown or moved; with the same shell
// it does nothing. A former shell is disconnected, or its changes would go on causing refreshes.
void InboxChatScreen::followShell() {
    shell::AppShellState *state = shell::AppShell::maybeOf(this);
    if (!state || state == _shell)
        return;
    if (_shell)
        disconnect(_shell, nullptr, this, nullptr);
    _shell = state;
    _openShown = openThreadId();
    connect(state, &shell::AppShellState::changed, this, [this] {
        const std::optional<QString> open = openThreadId();
        // The shell reports other changes too; the rows are refreshed only when the open thread of
        // this chat is another one.
        if (open == _openShown)
            return;
        _openShown = open;
        refresh();
    });
}

// The thread's card under its root: the count, the newest reply's time,
// face, author and words; marked while the thread is open. A tap opens it.
QWidget *InboxChatScreen::threadLineOf(const InboxMessage &m, const InboxThreads::Line &line, bool isGroup) const {
    const InboxMessage &last = line.last;
    conversation::ThreadLineInputs in;
    in.replyCount = line.count;
    // The user is "You"; others go by their name. Without a name, a chat with one person uses its
    // title and a group says "Someone".
    in.newestWho = last.mine ? stelvane::words::t(QStringLiteral("You"))
                             : (!last.sender.isEmpty() ? last.sender : (!isGroup ? title() : stelvane::words::t(QStringLiteral("Someone"))));
    in.newestWords = last.text;
    in.newestAt = last.at;
    QPointer<InboxNetwork> network = _network;
    const QString faceId = last.mine ? _myId : last.from;
    const QString who = in.newestWho;
    const bool mine = last.mine;
    in.faceOf = [network, faceId, who, mine, me = _s.me](double size) {
        return inboxFace(network, faceId, who, mine, size, me);
    };
    QPointer<InboxChatScreen> guard(const_cast<InboxChatScreen *>(this));
    in.onOpen = [guard, id = m.id] {
        if (guard)
            guard->openThread(id, false);
    };
    // In groups the card stands under the words, past the faces' column.
    if (isGroup) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<InboxChatScreen *>(this));
        // 56 stands in for the words' left edge while there is no theme to work it out from.
        in.indent = t ? kit::FlatLine::wordsLeft(*t) : 56;
    }
    in.isOpen = openThreadId() == m.id;
    in.mine = !isGroup && m.mine;
    auto *card = new conversation::ThreadLine(std::move(in));
    card->setObjectName(QStringLiteral("thread-line-") + m.id);
    return card;
}

// The retro look's counterpart of rowFor(), with the same contract: the poof or event line is
// returned and the lines above it hang on it as "inboxLead". A secondary click takes the hover
// bar's place.
QWidget *InboxChatScreen::transcriptRow(int i) {
    const NewestFirst &rows = *_rows;
    const InboxMessage &m = rows[i];
    // The transcript's own lines as the conversation's line look writes them.
    auto hostLine = [](const QString &text, bool centred = false) {
        auto *h = new QWidget;
        h->setObjectName(QStringLiteral("host-line"));
        auto *col = new QVBoxLayout(h);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new conversation::HostLineText(text, centred));
        return h;
    };
    QWidget *lead = new QWidget;
    auto *lc = new QVBoxLayout(lead);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(0);
    // The rows run newest first, so the oldest is the last: index 49 of 50. The opening line is
    // held back while older pages can still be fetched, since that row is then not the chat's
    // beginning.
    const bool oldest = i + 1 >= rows.size();
    if (oldest && !(pagesHere(_network) && _network->hasOlder(_chatId))) {
        lc->addWidget(hostLine(QStringLiteral("*** You are in \"") + title() + QStringLiteral("\". ***")));
        if (_network && _network->id() == QLatin1String("signal"))
            lc->addWidget(hostLine(QStringLiteral("Messages here are sealed end to end.")));
    }
    if (opensDay(rows, i))
        lc->addWidget(hostLine(conversation::line_look::dayLine(m.at), true));
    // An empty lead is dropped, and partsFor() skips the null.
    if (lc->count() == 0) {
        delete lead;
        lead = nullptr;
    }
    if (m.event) {
        auto *line = hostLine(QStringLiteral("*** ") + m.text + QStringLiteral(" ***"));
        line->setObjectName(QStringLiteral("event-") + m.id);
        line->setProperty("inboxLead", QVariant::fromValue(lead));
        return line;
    }
    QPointer<InboxChatScreen> guard(this);
    const QString id = m.id;
    QWidget *line = transcriptLine(rows, i);
    auto *menu = new MenuBox(line, [guard, id] {
        if (guard)
            guard->openMenu(id);
    });
    conversation::PoofSettings ps;
    ps.side = m.mine ? conversation::PoofSide::right : conversation::PoofSide::left;
    ps.colour = QColor(0xE4, 0xE7, 0xEC);
    ps.retro = [guard] { return guard && kit::dialup::isDialup(guard); };
    QPointer<InboxNetwork> network = _network;
    const QString chatId = _chatId;
    ps.done = [guard, network, chatId, id] {
        if (!guard || !network)
            return;
        const bool everyone = guard->_poofing.value(id, false);
        guard->_poofing.remove(id);
        auto t = network->deleteMessage(chatId, id, everyone);
        Q_UNUSED(t);
    };
    auto *poof = new conversation::Poof(menu, std::move(ps));
    poof->setObjectName(QStringLiteral("poof-") + m.id);
    poof->setProperty("inboxLead", QVariant::fromValue(lead));
    return poof;
}

// One message of the transcript: the compact line, named and coloured by
// its speaker, its time only where its group ends; under it its media, its
// cards and its links' previews.
// A mention and, where the network shows profiles, the sender open the
// person's card.
std::pair<std::function<void(const QString &, const QString &)>, std::function<void()>>
InboxChatScreen::profileTaps(const InboxMessage &m) const {
    QPointer<InboxChatScreen> guard(const_cast<InboxChatScreen *>(this));
    QPointer<InboxNetwork> network = _network;
    std::function<void(const QString &, const QString &)> mention = [guard, network](const QString &id, const QString &words) {
        if (guard)
            showMentionProfile(guard, network, id, words);
    };
    std::function<void()> person;
    // Stays empty for own messages, for a sender without an id and where the network shows no
    // profiles, so that the name is offered as a tap only when a card can be opened.
    if (!m.mine && !m.from.isEmpty() && _network && _network->hasProfiles())
        person = [guard, network, from = m.from, name = m.sender] {
            if (guard)
                showInboxProfile(guard, network, from, name);
        };
    return {std::move(mention), std::move(person)};
}

void InboxChatScreen::giveProfileTaps(MessageActions &actions, const InboxMessage &m, bool isGroup) const {
    auto [mention, person] = profileTaps(m);
    // A mention opens its person's card in every chat; the sender's face
    // and name stand only on a group's lines.
    actions.onMention = std::move(mention);
    if (isGroup)
        actions.onPerson = std::move(person);
}

QWidget *InboxChatScreen::transcriptLine(const NewestFirst &rows, int i) {
    const InboxMessage &m = rows[i];
    const bool isGroup = group();
    const bool failed = m.state == QLatin1String("failed"), sending = m.state == QLatin1String("sending");
    // Newest first, so the message after this one in time is the one before it in the list; the
    // newest has none.
    const InboxMessage *newer = i > 0 ? &rows[i - 1] : nullptr;
    // The time is written where a run of one speaker stops: at the newest message, at a change of
    // speaker, or before a long pause. The division drops the seconds, so 10 minutes 59 seconds
    // still counts as 10 and continues the run, and 11 minutes ends it.
    const bool ends = !newer || newer->mine != m.mine || newer->sender != m.sender ||
                      m.at.secsTo(newer->at) / 60 > 10;
    conversation::MessageLineFields f;
    f.name = m.mine ? QStringLiteral("You")
                    : (isGroup ? (m.sender.isEmpty() ? QStringLiteral("Someone") : m.sender) : title());
    QColor ink(Qt::black);
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
        const brisomar::DialupColors palette = brisomar::DialupColors::of(*t);
        f.nameColor = m.mine ? palette.nameMine : isGroup ? palette.nameFor(m.sender) : palette.nameTheirs;
        ink = palette.ink;
    }
    f.mine = m.mine;
    const std::optional<InboxShown> shown = shownOf(m);
    f.text = shown ? shown->words() : m.shownText();
    f.failed = failed;
    // A failure comes before sending, and both before the time, so a message in trouble says so
    // even in the middle of a run.
    if (failed)
        f.status = QStringLiteral("Not sent");
    else if (sending)
        f.status = QStringLiteral("Sending…");
    else if (ends)
        f.status = kit::common::messageWhen(m.at);
    QPointer<InboxChatScreen> guard(this);
    QPointer<InboxNetwork> network = _network;
    const QString id = m.id;
    if (isGroup && m.edited) {
        f.edited = QStringLiteral("Edited");
        f.onEdited = [guard, network, id] {
            if (!guard || !network)
                return;
            if (const auto msg = guard->messageById(id))
                showInboxOriginal(guard, *network, *msg);
        };
    }
    if (isGroup) {
        // Looked for in the words that are shown, not in the original, because the offsets have to
        // fit the text the line draws.
        for (const ShownMention &mention : mentionsIn(m, f.text))
            f.mentions.push_back({mention.offset, mention.length, mention.id});
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            f.mentionFormat = mention_field::mentionStyle(*t, t->color(QStringLiteral("app-ink")));
        auto [mention, person] = profileTaps(m);
        f.onMention = std::move(mention);
        f.onName = std::move(person);
    }
    f.links = _s.links;
    // f is moved away here and must not be read afterwards; the parts below use the message
    // itself.
    auto *line = new conversation::MessageLine(std::move(f));
    line->setObjectName(m.id);
    QList<QWidget *> under;
    if (shown) {
        auto *translated = new plugin_cards::OriginalLine(plugin_cards::ShownView{shown->key, shown->shown, shown->flipped});
        QPointer<ShownStore> store = _s.shown;
        const QString key = shown->key;
        translated->setOnFlip([store, key] {
            if (store)
                store->flip(key);
        });
        under << translated;
    }
    for (const InboxMedia &media : m.media) {
        auto *view = new InboxMediaView(_network, media, false, ink, [guard](const InboxMedia &item) {
            if (guard)
                guard->openMedia(item);
        });
        // Lets the view take its ink from the palette again when the theme changes, instead of
        // keeping the colour given at its making.
        view->followInk([](const brisomar::Tokens &t) { return brisomar::DialupColors::of(t).ink; });
        under << view;
    }
    under << inboxCards(m, CardActions{_network ? _network->id() : _chat.network, _s.links, [network](const QString &url) {
                                           if (network)
                                               network->act(url);
                                       }});
    if (const LinkCardsOf links = linkCardsOf(_s.plugins, _s.pluginStore))
        under << links(this, m.text);
    // A message with nothing under it is returned without a column around it, which saves a widget
    // and a layout for plain text rows.
    if (under.isEmpty())
        return line;
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(line);
    for (QWidget *w : under)
        col->addWidget(w, 0, Qt::AlignLeading);
    return column;
}

void InboxChatScreen::placeArrow() {
    const int box = conversation::JumpArrow::kBox;
    // Under the retro look the control stands in the frame's corner; else
    // beside the rail, a spacing step 3 over the foot.
    const bool dialup = kit::dialup::isDialup(this);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const int right = dialup ? 14 : kRailRoom;
    const int bottom = dialup || !t ? 12 : int(std::lround(t->space(3)));
    // With a timeline of 800 by 600, a space of 12 and a box of, say, 40, the arrow stands at x =
    // 800 - 38 - 40 = 722 and y = 600 - 12 - 40 = 548. From right to left x is 38. The retro look
    // uses 14 and 12 instead.
    const int x = layoutDirection() == Qt::RightToLeft ? right : _timeline->width() - right - box;
    _arrow->placeBox(QRect(x, _timeline->height() - bottom - box, box, box));
}

bool InboxChatScreen::eventFilter(QObject *watched, QEvent *e) {
    // The user's own scrolling wins over a restore still under way.
    if (watched == _list->viewport() && _jump &&
        (e->type() == QEvent::Wheel || e->type() == QEvent::MouseButtonPress || e->type() == QEvent::TouchBegin))
        _jump->userMoved();
    if (watched == _timeline && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) {
        // The timeline is given no layout, as list, rail and arrow lie on top of each other; they
        // are sized by hand here. The event then goes on to the base class and is not swallowed.
        _list->setGeometry(_timeline->rect());
        _rail->setGeometry(_timeline->rect());
        placeArrow();
    }
    return QWidget::eventFilter(watched, e);
}

bool InboxChatScreen::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange)
        placeArrow();
    // The window's width decides whether a kept thread stands beside.
    if (e->type() == QEvent::Resize && _besideRoot)
        QTimer::singleShot(0, this, [this] { placeBeside(); });
    // The retro chrome turned on or off above: the rows take the other form.
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        followShell();
    // The look can only be known once the screen stands under a theme, so it is read when shown,
    // when moved to another parent, and when the theme around it changes.
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        // A new look (dark, another accent) colours a selection its own way.
        if (_list)
            _list->selection().setTokenColour(selectionColour());
        const bool dialup = kit::dialup::isDialup(this);
        // The transcript's names and ink are the palette's: a new look (dark,
        // another preset) draws its lines again.
        const QString inks = dialupInks();
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const std::pair<int, int> steps = t ? std::pair{int(t->space(3)), int(t->space(2))} : std::pair{12, 8};
        // Compared with what was last drawn, because these events also come when nothing has
        // changed for the rows. The new values are stored before refresh(), which puts _dialupInks
        // into the signatures.
        if (dialup != _dialup || inks != _dialupInks || steps != _listSteps) {
            _dialup = dialup;
            _dialupInks = inks;
            _listSteps = steps;
            refresh();
            placeArrow();
        }
    }
    return QWidget::event(e);
}

// The retro palette as one string, used to notice a change and as part of each row's signature.
// Colours are written with their alpha, so a change in opacity alone counts too. Outside the retro
// look, or without a theme, it is empty.
QString InboxChatScreen::dialupInks() const {
    if (!kit::dialup::isDialup(this))
        return {};
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<InboxChatScreen *>(this));
    if (!t)
        return {};
    const brisomar::DialupColors c = brisomar::DialupColors::of(*t);
    QStringList inks{c.ink.name(QColor::HexArgb), c.nameMine.name(QColor::HexArgb), c.nameTheirs.name(QColor::HexArgb)};
    for (const QColor &n : c.names)
        inks << n.name(QColor::HexArgb);
    return inks.join(u',');
}

// Shows the chat in the shell around the context, or pushes it as a page when there is none.
// Returns null without a network or when the push is refused; the screen then has no owner and is
// deleted here. Otherwise the pointer returned is for use, not for keeping as an owner.
InboxChatScreen *openInboxChat(QWidget *context, InboxNetwork *network, const InboxChat &chat,
                               InboxScreenServices services) {
    if (!network)
        return nullptr;
    auto *screen = new InboxChatScreen(network, chat.id, chat, std::move(services));
    if (auto *shell = shell::AppShell::maybeOf(context)) {
        shell->show(screen, {.section = std::nullopt, .showing = screen->spot(), .thread = std::nullopt});
        return screen;
    }
    if (!kit::common::push(context, screen)) {
        screen->deleteLater();
        return nullptr;
    }
    return screen;
}

namespace {

// The empty network's ground: the look's space 6 in from the edges.
class EmptyBox : public kit::Restyled<QWidget> {
protected:
    void applyTokens(const brisomar::Tokens &t) override {
        // The layout has to be set before the tokens arrive. inboxEmpty() gives it one right after
        // the making, with margins of 24 until the theme's are known.
        const int pad = int(t.space(6));
        layout()->setContentsMargins(pad, pad, pad, pad);
    }
};

} // namespace

// Reads the network's state once and chooses the words by it: ready means no chats yet, anything
// else means signed out. The widget does not listen for changes, so it has to be made again when
// the state turns. It comes without a parent, for the caller to place.
QWidget *inboxEmpty(InboxNetwork &network) {
    const bool ready = network.state() == InboxState::ready;
    const QString name = network.name();
    auto *empty = new kit::SettingsEmpty(
        new InboxMark(network.id(), name, 28, false),
        ready ? stelvane::words::t(QStringLiteral("No chats yet"))
              : stelvane::words::t(QStringLiteral("Not signed in to {name}"), {{"name", name}}),
        ready ? stelvane::words::t(QStringLiteral("Chats on {name} appear here as they come."), {{"name", name}})
              : stelvane::words::t(QStringLiteral("Sign in from Settings › {name}."), {{"name", name}}));
    auto *box = new EmptyBox;
    box->setObjectName(QStringLiteral("inbox-list-empty"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(24, 24, 24, 24);
    col->addWidget(empty);
    col->addStretch(1);
    return box;
}

} // namespace quorvel::inbox_screens
