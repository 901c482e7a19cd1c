/*
 * Puts several chats with one person together: it draws their marks, builds the menus that link,
 * open and separate them, and shows where replies go. Chats travel through this code as address
 * strings, while a linked conversation is named by a person id from which the merged network gives
 * its members and its reply target. The picker and the menus find that network through mergedOf
 * when they run and do nothing, or show an empty list, when there is none. Callbacks that can run
 * later hold QPointers or plain strings, because a page, the inbox or the links may be gone by the
 * time of a press.
 */
#include "quorvel_screens/inbox/linked_chats.h"

#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_list_network.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_screens/shell/app_shell.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

// The words in the language in use, with the place's name put in.
QString placeOf(const QString &text, const QString &place) {
    // The sentence is looked up with {place} still in it, so the words table needs one entry per
    // sentence and not one per place. The place is looked up by itself.
    return stelvane::words::t(text).replace(QStringLiteral("{place}"), stelvane::words::t(place));
}

// 0 for the same title, 1 for the same first word, else 2.
int rankOf(const QString &candidate, const QString &title) {
    // Case is ignored. For the title "Sam Reed", "sam reed" gives 0, "Sam (work)" gives 1 and
    // "Reed Sam" gives 2, as only the text before the first space counts as the first word.
    const QString a = candidate.toLower(), b = title.toLower();
    if (a == b)
        return 0;
    return a.section(QLatin1Char(' '), 0, 0) == b.section(QLatin1Char(' '), 0, 0) ? 1 : 2;
}

// True for the chat itself and for a chat already linked to the same person, so the picker offers
// neither a link to itself nor one that exists.
bool skippedFor(const ChatLinks *links, const QString &key, const QString &own, const std::optional<QString> &person) {
    if (key == own)
        return true;
    // The test of person has to come first: two chats without a person would compare equal, none
    // to none, and an unlinked chat would then lose its unlinked candidates.
    return person && links && links->personOf(key) == person;
}

} // namespace

// Gives the same form of address that combineCandidates builds for network chats, so skippedFor
// can recognise the picker's own chat by comparing strings.
QString chatAddressOf(const QString &network, const QString &chat) { return ChatLinks::chat(network, chat); }

MergedChats *mergedOf(const Inbox *inbox) {
    // Null in three cases: no inbox, no network under this name, or one that is not a MergedChats.
    // Callers test the result, and a result that is not null also proves that the inbox was there.
    return inbox ? qobject_cast<MergedChats *>(inbox->named(QStringLiteral("linked"))) : nullptr;
}

// The widget comes back without a parent, so the caller has to place it in a layout or hand it on.
// A null inbox is allowed, which lets delayed callbacks pass a QPointer that has been cleared.
QWidget *viaMark(const Inbox *inbox, const QString &way, double size) {
    if (way == u"stelvane" || way == u"sms") {
        const bool own = way == u"stelvane";
        auto *icon = new kit::TokenIcon(own ? lucide::userCheck : lucide::messageSquare, size, QStringLiteral("app-ink-3"));
        icon->setStrokeWidth(2);
        icon->setSemanticLabel(stelvane::words::t(own ? QStringLiteral("Stelvane") : QStringLiteral("Text message")));
        icon->setObjectName(QStringLiteral("via-") + way);
        // The icon sits on rows and pills that are pressed as a whole, so the mouse has to go
        // through it to the widget below.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        return icon;
    }
    InboxNetwork *n = inbox ? inbox->named(way) : nullptr;
    // With no such network in the inbox, the way's own id stands in for its name.
    return new InboxMark(way, n ? n->name() : way, size, false);
}

std::function<QWidget *()> mergedBadge(const Inbox *inbox, const QString &person) {
    MergedChats *merged = mergedOf(inbox);
    // The target is worked out now and not when the badge is drawn. The returned function keeps
    // two strings, so it can run after the inbox is gone, but it goes on showing this way until
    // mergedBadge is asked again.
    const auto target = merged ? merged->target(person) : std::nullopt;
    if (!target)
        return {};
    const QString way = merged->viaOf(*target);
    InboxNetwork *n = inbox->named(way);
    // A way that names no network, or that names the merged network itself, gets no badge: the
    // caller receives an empty function and has to test it before calling.
    if (!n || n == merged)
        return {};
    const QString name = n->name();
    return [way, name] { return new InboxMark(way, name, 20, true); };
}

// --- the picker

QList<CombineCandidate> combineCandidates(const Inbox &inbox, const MergedChats &merged, const QString &key,
                                          const QString &title, const QString &query) {
    // Collects network chats first and own text conversations second, then filters by the query
    // and sorts. Without links there is no person to compare, so only the chat at key is skipped.
    const ChatLinks *links = merged.links();
    const std::optional<QString> person = links ? links->personOf(key) : std::nullopt;
    QList<CombineCandidate> out;
    for (InboxNetwork *n : inbox.ready()) {
        // A linked conversation is not offered as a candidate, only the chats of the networks
        // themselves. addLinkedRowChoices leaves out the second network named here as well, so the
        // two tests have to change together.
        if (n->id() == u"linked" || n->id() == u"claude")
            continue;
        for (const InboxChat &c : n->chats()) {
            // A link says that two chats are with the same person, which a group or an official
            // chat cannot be.
            if (c.group || c.official)
                continue;
            const QString k = ChatLinks::chat(n->id(), c.id);
            if (skippedFor(links, k, key, person))
                continue;
            // Filled by position, so the values have to follow the order of CombineCandidate's
            // fields. The time is turned into milliseconds so that it compares with the date of a
            // text conversation.
            out.append({k, c, c.at.toMSecsSinceEpoch(), n->id(), c.last, std::nullopt, c.title});
        }
    }
    for (const TextConversation &t : merged.texts()) {
        // The link key is made from one address, so a conversation without a sole address has no
        // key and is left out.
        const auto address = t.soleAddress();
        if (!address)
            continue;
        const QString k = ChatLinks::text(*address);
        if (skippedFor(links, k, key, person))
            continue;
        // The chat stays none here, and that is how the picker's rebuild tells an own text from a
        // network chat.
        out.append({k, std::nullopt, t.date, QString(), t.snippet, t, t.title()});
    }
    // Spaces around the query are dropped, so a query of blanks filters nothing. " REE " becomes
    // "ree" and finds "Sam Reed".
    const QString q = query.trimmed().toLower();
    if (!q.isEmpty())
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&q](const CombineCandidate &c) { return !c.title.toLower().contains(q); }),
                  out.end());
    // Likeness of title goes before date. For the title "Sam Reed", a year-old "Sam (work)" with
    // rank 1 stands above today's "Alex" with rank 2, and within one rank the newest is first.
    // Being stable, the sort keeps network chats before texts when rank and date are the same.
    std::stable_sort(out.begin(), out.end(), [&title](const CombineCandidate &a, const CombineCandidate &b) {
        const int ra = rankOf(a.title, title), rb = rankOf(b.title, title);
        return ra != rb ? ra < rb : a.date > b.date;
    });
    return out;
}

void pickCombined(QWidget *context, ChatLinks &links, const QString &key, const QString &candidate) {
    links.link(key, candidate);
    kit::common::toast(context, stelvane::words::t(QStringLiteral("Their chats are one conversation now")));
}

kit::Choice combineChoice(QWidget *context, LinkedChatsDeps deps, QString key, QString title) {
    // The choice may be pressed long after this call, when the widget that opened the menu has
    // been deleted. The press then does nothing.
    QPointer<QWidget> at(context);
    kit::Choice c{QStringLiteral("Same person as…"), lucide::link, [at, deps, key, title] {
                      if (at)
                          showCombinePicker(at, deps, key, title);
                  }};
    c.detail = QStringLiteral("Show their chats as one conversation");
    return c;
}

void showCombinePicker(QWidget *context, LinkedChatsDeps deps, QString key, QString title) {
    auto *page = new CombinePicker(std::move(deps), std::move(key), std::move(title));
    // The page was made without a parent, so when push turns it down nothing else would delete it.
    if (!kit::common::push(context, page))
        page->deleteLater();
}

// The widgets are built from the inside out: text, search field and rows go into body, body goes
// into the page, and the page fills this widget.
CombinePicker::CombinePicker(LinkedChatsDeps deps, QString key, QString title, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _key(std::move(key)), _title(std::move(title)) {
    setObjectName(QStringLiteral("combine-picker"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(10);
    auto *intro = new InboxText(stelvane::words::t(QStringLiteral("Pick another chat with this person. Their messages "
                                                                  "are shown together, and you choose where each reply goes.")),
                                QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    intro->label()->setWordWrap(true);
    col->addWidget(intro);
    auto *field = new brisomar::BrisomarInput;
    field->setObjectName(QStringLiteral("combine-search"));
    field->setPlaceholder(stelvane::words::t(QStringLiteral("Search chats")));
    field->setAccessibleName(stelvane::words::t(QStringLiteral("Search chats")));
    _search = field->lineEdit();
    col->addWidget(field);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the rows take the width of the viewport. Without it they would stay at the size they
    // ask for.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    _rows = new QWidget;
    _rows->setAutoFillBackground(false);
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(2);
    scroll->setWidget(_rows);
    col->addWidget(scroll, 1);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Same person as…");
    o.body = body;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    // Typing and setting the text from code both rebuild the rows. The first rebuild has to come
    // last in the constructor, since it reads _search and fills _rowsLayout.
    connect(_search, &QLineEdit::textChanged, this, &CombinePicker::rebuild);
    rebuild();
}

QStringList CombinePicker::shownKeys() const {
    QStringList out;
    // Rows became children in the order they were added, so the keys come back in the order shown.
    // The prefix leaves out children that are not candidates.
    for (QWidget *w : _rows->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->objectName().startsWith(u"combine-")) // rows taken out have lost their names
            out << w->objectName();
    return out;
}

void CombinePicker::rebuild() {
    while (QLayoutItem *item = _rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater keeps the old row alive until control is back in the event loop. Until
            // then it must not be seen beside the new rows, nor be found by shownKeys, so it is
            // hidden and its name is cleared.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        // takeAt hands over the layout item but not its widget, so the two are deleted separately.
        // A stretch has an item and no widget.
        delete item;
    }
    MergedChats *merged = mergedOf(_deps.inbox);
    // Candidates exist only when mergedOf found a network, and it finds none without an inbox. The
    // loop below relies on this when it uses merged and _deps.inbox without testing them.
    const QList<CombineCandidate> found =
        merged ? combineCandidates(*_deps.inbox, *merged, _key, _title, _search->text()) : QList<CombineCandidate>();
    if (found.isEmpty()) {
        auto *none = new InboxText(stelvane::words::t(QStringLiteral("No other chats with one person")), QStringLiteral("sm"),
                                   QStringLiteral("app-ink-3"));
        none->label()->setAlignment(Qt::AlignCenter);
        none->label()->setWordWrap(true);
        // One part of stretch above and two below put the words a third of the way down the free
        // height.
        _rowsLayout->addStretch(1);
        _rowsLayout->addWidget(none);
        _rowsLayout->addStretch(2);
        return;
    }
    QPointer<CombinePicker> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    for (const CombineCandidate &c : found) {
        // A network chat starts from its usual list row, so what is not set below stays as rowOf
        // gave it. An own text starts from an empty row.
        conversation_list::InboxChat row;
        if (c.chat)
            row = InboxListNetwork::rowOf(*c.chat);
        row.title = c.title;
        row.lastText = c.snippet;
        row.lastAt = c.date;
        row.network = c.chat ? c.network : QStringLiteral("text");
        conversation_list::RowProps props =
            conversation_list::rowPropsOf(conversation_list::ListEntry::of(conversation_list::ListItem(row)), now);
        auto *w = new InboxChatRow;
        const QString address = c.address;
        // Holds the address by value, as c ends with this loop while the row lives on.
        auto tap = [self, address] {
            if (self)
                self->pick(address);
        };
        InboxNetwork *n = _deps.inbox->named(c.network);
        w->present(row, props, n ? n->name() : c.network, tap, tap);
        // An own text belongs to no network chat, so its face gets the mark of the way its address
        // goes.
        if (!c.chat) {
            const QString way = merged->viaOf(address);
            QPointer<Inbox> inbox = _deps.inbox;
            w->setFaceMark([inbox, way] { return viaMark(inbox, way, 20); });
        }
        w->setObjectName(QStringLiteral("combine-") + address);
        _rowsLayout->addWidget(w);
    }
    // Takes up the spare height, so that a few rows stay at the top and are not spread out.
    _rowsLayout->addStretch(1);
}

void CombinePicker::pick(const QString &candidate) {
    // Looked up again, because the merged network or its links may have gone since the rows were
    // built.
    MergedChats *merged = mergedOf(_deps.inbox);
    if (!merged || !merged->links())
        return;
    // The toast is shown on this widget, so linking and telling come before the pop, which may
    // take the page away.
    pickCombined(this, *merged->links(), _key, candidate);
    if (auto *nav = stelvane::view::Navigator::of(this))
        nav->maybePop();
}

// --- the linked chat's menu

QList<kit::Choice> mergedChoices(QWidget *context, const LinkedChatsDeps &deps, const QString &person,
                                 const QString &title) {
    // The order is one "Open on" per member, one entry to add another chat, one "Separate" per
    // member, then "Separate all". Two members give 2 + 1 + 2 + 1 = 6 entries. A person without
    // members gets "Separate all" alone.
    QList<kit::Choice> out;
    MergedChats *merged = mergedOf(deps.inbox);
    if (!merged)
        return out;
    QPointer<QWidget> at(context);
    QPointer<Inbox> inbox = deps.inbox;
    const QList<LinkedMember> members = merged->membersOf(person);
    for (const LinkedMember &m : members) {
        const QString key = m.address, way = merged->viaOf(key);
        kit::Choice c{placeOf(QStringLiteral("Open on {place}"), merged->placeName(key)), lucide::messageSquare,
                      [at, deps, key] {
                          if (at)
                              openMember(at, deps, key);
                      }};
        c.leading = [inbox, way] { return viaMark(inbox, way, 20); };
        c.detail = m.name();
        out << c;
    }
    // The picker needs a chat's address and not a person id, so the first member stands for them
    // all. The others have the same person and skippedFor drops them from the candidates.
    if (!members.isEmpty())
        out << combineChoice(context, deps, members.first().address, title);
    // The links are guarded apart from the widget: the chats are still separated when the widget
    // is gone, and only the toast is left out.
    QPointer<ChatLinks> links = merged->links();
    for (const LinkedMember &m : members) {
        const QString key = m.address;
        out << kit::Choice{placeOf(QStringLiteral("Separate {place}"), merged->placeName(key)), lucide::unlink,
                           [at, links, key] {
                               if (!links)
                                   return;
                               links->unlink(key);
                               if (at)
                                   kit::common::toast(at, stelvane::words::t(QStringLiteral("Separated")));
                           }};
    }
    out << kit::Choice{QStringLiteral("Separate all"), lucide::unlink,
                       [at, links, person] {
                           if (!links)
                               return;
                           links->separate(person);
                           if (at)
                               kit::common::toast(at, stelvane::words::t(QStringLiteral("Their chats are apart again")));
                       },
                       true};
    return out;
}

void showMergedMenu(QWidget *context, LinkedChatsDeps deps, const QString &person, std::optional<QString> title) {
    MergedChats *merged = mergedOf(deps.inbox);
    // Only a missing title is looked up. An empty string counts as given and stays as it is.
    if (!title && merged)
        if (const auto chat = merged->chatOf(person))
            title = chat->title;
    kit::ChoicesOptions o;
    o.title = title.value_or(QString());
    kit::common::showChoices(context, mergedChoices(context, deps, person, o.title), o);
}

namespace {

// In the shell the conversation opens beside the list; elsewhere the
// caller's opener is asked.
void openTextMember(QWidget *context, const LinkedChatsDeps &deps, const TextConversation &text) {
    if (shell::AppShellState *shell = shell::AppShell::maybeOf(context)) {
        // The shell is given the thread together with the addresses of everyone in it.
        QStringList addresses;
        for (const Person &p : text.people)
            addresses << p.address;
        shell->openThread(text.thread, addresses);
        return;
    }
    if (deps.openText)
        deps.openText(text);
}

} // namespace

void openMember(QWidget *context, const LinkedChatsDeps &deps, const QString &key) {
    MergedChats *merged = mergedOf(deps.inbox);
    ChatLinks *links = merged ? merged->links() : nullptr;
    if (!links)
        return;
    // The member is found anew at the press, since the menu kept only its address. An address
    // without a person is searched for under an empty id, and nothing opens unless a member found
    // there has exactly this address.
    const QString person = links->personOf(key).value_or(QString());
    for (const LinkedMember &m : merged->membersOf(person)) {
        if (m.address != key)
            continue;
        if (m.network && m.chat)
            openInboxChat(context, m.network, *m.chat, deps.services);
        else if (m.text)
            openTextMember(context, deps, *m.text);
        // The search ends at the first match, even if that member had nothing to open.
        return;
    }
}

void addLinkedRowChoices(QWidget *context, const LinkedChatsDeps &deps, const QString &network, const QString &chat,
                         const QString &title, bool group, QList<kit::Choice> &choices) {
    if (!mergedOf(deps.inbox))
        return;
    QPointer<QWidget> at(context);
    // On a row of the merged network the chat's id is the person id, so it goes to showMergedMenu
    // as the person. Adding another chat is offered inside that menu, hence the return.
    if (network == u"linked") {
        choices << kit::Choice{QStringLiteral("Linked chats…"), lucide::link, [at, deps, chat, title] {
                                   if (at)
                                       showMergedMenu(at, deps, chat, title);
                               }};
        return;
    }
    if (!group && network != u"claude")
        choices << combineChoice(context, deps, chatAddressOf(network, chat), title);
}

// --- where replies go

QList<kit::Choice> sendOnChoices(const Inbox *inbox, MergedChats &merged, const QString &person) {
    QList<kit::Choice> out;
    // Without a target no member is marked as the current one, but each can still be chosen.
    const auto target = merged.target(person);
    QPointer<MergedChats> m(&merged);
    QPointer<const Inbox> in(inbox);
    for (const LinkedMember &member : merged.membersOf(person)) {
        const QString key = member.address, way = merged.viaOf(key);
        // Choosing does not touch the bar from here. SendOnBar rebuilds itself when the merged
        // network reports a change.
        kit::Choice c{merged.placeName(key), lucide::messageSquare, [m, person, key] {
                          if (m)
                              m->choose(person, key);
                      }};
        c.leading = [in, way] { return viaMark(in, way, 20); };
        // The current member "Sam" reads "Sam · Now", the others show their name alone.
        c.detail = member.name() + (target == key ? QStringLiteral(" · ") + stelvane::words::t(QStringLiteral("Now")) : QString());
        out << c;
    }
    return out;
}

void showSendOn(QWidget *context, const Inbox *inbox, MergedChats &merged, const QString &person) {
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Send on");
    kit::common::showChoices(context, sendOnChoices(inbox, merged, person), o);
}

SendOnBar::SendOnBar(QPointer<Inbox> inbox, QPointer<MergedChats> merged, QString person, QWidget *parent)
    : QWidget(parent), _inbox(std::move(inbox)), _merged(std::move(merged)), _person(std::move(person)) {
    setObjectName(QStringLiteral("send-on-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    // If the merged network is already gone there is nothing to listen to, and rebuild leaves the
    // bar empty.
    if (_merged)
        connect(_merged, &stelvane::Notifier::changed, this, &SendOnBar::rebuild);
    rebuild();
}

void SendOnBar::rebuild() {
    QLayout *row = layout();
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deletion waits for the event loop, so a pill whose tap leads to a rebuild is not
            // destroyed while its handler runs.
            w->deleteLater();
        }
        delete item;
    }
    // The old pill is about to be deleted, so pill() must not hand it out any more.
    _pill = nullptr;
    const auto target = _merged ? _merged->target(_person) : std::nullopt;
    // The place's name as the words table says it ("Text message" is a word of the app's).
    _place = target ? std::optional<QString>(stelvane::words::t(_merged->placeName(*target))) : std::nullopt;
    if (!target) {
        // With no target the bar takes no height and leaves no gap under the header.
        setFixedHeight(0);
        return;
    }
    // setFixedHeight(0) set both the least and the greatest height. Both have to be lifted, or a
    // bar that was once empty would stay closed.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    row->addWidget(new InboxText(stelvane::words::t(QStringLiteral("Send on")), QStringLiteral("xs"), QStringLiteral("app-ink-3")));
    auto *pill = new brisomar::BrisomarPressable;
    _pill = pill;
    pill->setObjectName(QStringLiteral("send-on"));
    pill->setHaptic(brisomar::HapticKind::light);
    pill->setButton(true);
    pill->setFocusable(true);
    // placeOf is not used here because _place has been through the words table already.
    pill->setSemanticLabel(stelvane::words::t(QStringLiteral("Send on {place}")).replace(QStringLiteral("{place}"), *_place));
    QPointer<SendOnBar> self(this);
    pill->setOnTap([self] {
        if (self && self->_merged)
            showSendOn(self, self->_inbox, *self->_merged, self->_person);
    });
    QPointer<brisomar::BrisomarPressable> at(pill);
    pill->setPainter([at](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        // The tokens are fetched at each painting, so the pill follows the theme without a
        // rebuild. Without a theme nothing is drawn.
        const brisomar::TokensPtr t = at ? brisomar::BrisomarTheme::maybeOf(at) : nullptr;
        if (!t)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t->color(s.pressed ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper-2")));
        // A radius of half the height makes the ends fully round: 14 for a pill 28 high.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (s.focused) {
            p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
            p.setBrush(Qt::NoBrush);
            // The line is 2 wide and centred on its path, so moving the path in by 1 keeps it
            // inside the pill. The radius shrinks by 1 as well, from 14 to 13, to stay parallel to
            // the edge.
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
        }
    });
    auto *inside = new QHBoxLayout(pill);
    inside->setContentsMargins(10, 4, 8, 4);
    inside->setSpacing(6);
    QWidget *mark = viaMark(_inbox, _merged->viaOf(*target), 14);
    // The mark, the name and the chevron all let the mouse through, so a press anywhere on the
    // pill reaches the pill.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(mark);
    auto *name = new InboxText(*_place, QStringLiteral("xs"), QStringLiteral("app-ink-2"), 600);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(name);
    auto *chevron = new brisomar::AppIcon(lucide::chevronDown, 12);
    chevron->setWash(false);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(chevron);
    row->addWidget(pill);
    // The constructor installs a QHBoxLayout, which is what makes this cast valid. The stretch
    // keeps the words and the pill together at the start of the bar.
    static_cast<QHBoxLayout *>(row)->addStretch(1);
}

} // namespace quorvel::inbox_screens
