/*
 * Lists the chats held back by the human check and offers what can be done with each. HeldList
 * turns every held item into a row with the state of its check below, and a press on the row opens
 * a sheet to let the chat in, open it or block it. The sheet's actions work on the check and the
 * network; the list follows by listening to the check and the inbox and rebuilding itself once per
 * burst of changes. HeldPage puts the list under a heading, and openHeld() pushes that page.
 * Guarded pointers run through all of it, as a sheet or a block under way can outlast the list.
 */
#include "quorvel_screens/inbox/held_page.h"

#include "quorvel_screens/conversation_list/list_entry.h"
#include "quorvel_screens/conversation_list/row_props.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_list_network.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/spaces/plugin_note_card.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

// The hold words under a row, lined up with the row's text.
class HeldWords : public InboxPiece {
public:
    explicit HeldWords(const QString &words, QWidget *parent = nullptr) : InboxPiece(parent) {
        setObjectName(QStringLiteral("humancheck-held-words"));
        _layout = new QVBoxLayout(this);
        _text = new InboxText(stelvane::words::t(words), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
        _layout->addWidget(_text);
        // Comes last because restyle() needs _layout.
        restyleNow();
    }
    QString words() const { return _text->label()->text(); }

protected:
    void restyle(const brisomar::Tokens &t) override {
        // The start margin is the row's edge, the 3rem column before its text and the gap between
        // them. With space 4 at 16, 3rem at 48 and space 3 at 12, the words begin at 76 px.
        const int start = int(std::round(t.space(4) + t.lenOf(QStringLiteral("3rem")) + t.space(3)));
        _layout->setContentsMargins(start, 0, int(std::round(t.space(4))), int(std::round(t.space(2))));
    }

private:
    QVBoxLayout *_layout = nullptr;
    InboxText *_text = nullptr;
};

// The list is still on screen: its page not left (route given when it had
// one as the block began).
bool stillShown(const QWidget *list, bool hadRoute, const stelvane::view::Route *route) {
    if (!list)
        return false;
    // The route pointer turns null when its route is destroyed. The flag tells that case, where
    // the page is gone, from a list that had no route to begin with and is judged by its
    // visibility instead.
    if (hadRoute)
        return route && !route->isPopped();
    return list->isVisible();
}

} // namespace

// The scroll area and _column are made once and stay; rebuild() swaps just the content inside
// them. Either pointer may be null, and the list then shows its empty state.
HeldList::HeldList(HumanCheck *check, Inbox *inbox, InboxScreenServices services, QWidget *parent)
    : QWidget(parent), _check(check), _inbox(inbox), _services(std::move(services)) {
    setObjectName(QStringLiteral("humancheck-held-list"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    _column = new QVBoxLayout(inner);
    _column->setContentsMargins(0, 8, 0, 16);
    _column->setSpacing(0);
    scroll->setWidget(inner);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    if (_check)
        connect(_check, &stelvane::Notifier::changed, this, &HeldList::rebuildSoon);
    if (_inbox)
        connect(_inbox, &Inbox::changes, this, &HeldList::rebuildSoon);
    rebuild();
}

// Several changes in one turn of the event loop lead to a single rebuild. The flag is cleared
// before rebuild() runs, so a change reported during it queues another one. The timer has the list
// as its context and doesn't fire once the list is gone.
void HeldList::rebuildSoon() {
    if (_rebuildQueued)
        return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildQueued = false;
        rebuild();
    });
}

InboxChat HeldList::rowChatOf(const HeldItem &item) {
    if (item.chat)
        return *item.chat;
    InboxChat made;
    made.network = item.network ? item.network->id() : QString();
    made.id = item.chatId;
    made.title = item.record.name.isEmpty() ? stelvane::words::t(QStringLiteral("Someone new")) : item.record.name;
    made.at = QDateTime::fromMSecsSinceEpoch(item.record.heldAt, Qt::UTC);
    return made;
}

// For a chat titled "Rosa" on a network named "Mail" whose question was "2 + 3?", this gives "Rosa
// on Mail · asked: 2 + 3?". Without a challenge it ends after the network's name.
QString HeldList::sheetTitle(const HeldItem &item, const InboxChat &chat) {
    QString title = stelvane::words::t(QStringLiteral("{title} on {network}"),
                                       {{QStringLiteral("title"), chat.title},
                                        {QStringLiteral("network"), item.network ? item.network->name() : QString()}});
    if (item.record.challenge)
        title += stelvane::words::t(QStringLiteral(" · asked: {question}"),
                                    {{QStringLiteral("question"), item.record.challenge->q}});
    return title;
}

QWidget *HeldList::blockOf(const HeldItem &item) {
    auto *block = new QWidget;
    auto *col = new QVBoxLayout(block);
    // The list's rows stand off the page's edges.
    col->setContentsMargins(8, 0, 8, 0);
    col->setSpacing(0);
    const InboxChat chat = rowChatOf(item);
    conversation_list::ListEntry entry = conversation_list::ListEntry::of(InboxListNetwork::rowOf(chat));
    conversation_list::RowProps props = conversation_list::rowPropsOf(entry, QDateTime::currentDateTime());
    // The network's id is part of the key, so equal chat ids on two networks still give different
    // rows.
    const QString key = QStringLiteral("humancheck-held-") + chat.network + QLatin1Char(':') + chat.id;
    props.key = key;
    auto *row = new InboxChatRow;
    QPointer<HeldList> self(this);
    // The press handler keeps its own copies of the item and the chat, since the list the item
    // comes from ends with rebuild().
    const HeldItem held = item;
    row->present(InboxListNetwork::rowOf(chat), props, item.network ? item.network->name() : chat.network,
                 [self, held, chat] {
                     if (self)
                         self->choose(held, chat);
                 },
                 {});
    row->setObjectName(key);
    col->addWidget(row);
    col->addWidget(new HeldWords(HumanCheck::heldWords(item.record)));
    return block;
}

void HeldList::rebuild() {
    if (_content) {
        _column->removeWidget(_content);
        // Freed later and not at once, because a row inside may still be handling the press that
        // led here.
        _content->deleteLater();
    }
    _content = new QWidget;
    auto *col = new QVBoxLayout(_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto note = [col](const QString &text, const char *name) {
        auto *n = new hangout_screen::PluginNote(stelvane::words::t(text));
        n->setObjectName(QString::fromUtf8(name));
        auto *box = new QWidget;
        auto *pad = new QVBoxLayout(box);
        pad->setContentsMargins(0, 4, 0, 4);
        pad->addWidget(n);
        col->addWidget(box);
    };
    note(QStringLiteral("First messages from someone new, waiting on their answer to an automatic question. "
                        "Nothing here notifies. Let in brings one into Messages."),
         "humancheck-held-note");
    // heldChats() needs both the check and the inbox; if either is gone, the list counts as empty
    // and says so.
    const QList<HeldItem> items = _check && _inbox ? _check->heldChats(*_inbox) : QList<HeldItem>();
    if (items.isEmpty())
        note(QStringLiteral("Nothing is held."), "humancheck-held-none");
    for (const HeldItem &item : items)
        col->addWidget(blockOf(item));
    // Counts the held chats alone, not the notes above them.
    _shown = int(items.size());
    // Takes up the spare height, so a short list stays at the top.
    col->addStretch(1);
    _column->addWidget(_content);
}

// The sheet may stay open while the list is rebuilt or closed, so its actions capture guarded
// pointers and copies, and none of them reaches into this list unguarded.
void HeldList::choose(const HeldItem &item, const InboxChat &chat) {
    QPointer<HeldList> self(this);
    QPointer<HumanCheck> check = _check;
    QPointer<InboxNetwork> network = item.network;
    const QString chatId = item.chatId;
    const InboxScreenServices services = _services;
    QList<kit::Choice> choices;
    // Letting in needs the check and the network but not the list: with the list gone the chat is
    // still released, just without the toast.
    kit::Choice letIn{QStringLiteral("Let in"), lucide::check, [self, check, network, chatId] {
                          if (!check || !network)
                              return;
                          check->release(network, chatId);
                          if (self)
                              kit::common::toast(self, QStringLiteral("In Messages now"));
                      }};
    letIn.detail = QStringLiteral("Into Messages, without asking them anything more.");
    choices.append(letIn);
    // Opening needs the list as well, because the chat's screen is opened from it.
    choices.append({QStringLiteral("Open"), lucide::messageCircle, [self, network, chat, services] {
                        if (self && network)
                            openInboxChat(self, network, chat, services);
                    }});
    kit::Choice block{QStringLiteral("Block"), lucide::ban, [self, check, network, chatId] {
                          if (!check || !network)
                              return;
                          auto blocking = HeldList::blockAndTell(self, check, network, chatId);
                          Q_UNUSED(blocking);
                      }};
    block.danger = true;
    choices.append(block);
    kit::ChoicesOptions options;
    options.title = sheetTitle(item, chat);
    kit::common::showChoices(this, choices, options);
}

// Static, with every parameter by value: the coroutine's frame then owns all it needs, and the
// list may be destroyed during the wait. The caller has already tested check and network, and the
// body runs straight on to block() without a pause in between, so they still hold there.
QCoro::Task<void> HeldList::blockAndTell(QPointer<HeldList> self, QPointer<HumanCheck> check,
                                         QPointer<InboxNetwork> network, QString chatId) {
    // The route is looked up before the wait, while the list is known to be in its page.
    const QPointer<stelvane::view::Route> route = self ? stelvane::view::Navigator::routeOf(self) : nullptr;
    const bool hadRoute = route != nullptr;
    try {
        // The call stands inside the try, so an error thrown before the first wait is told in the
        // same way as one that comes later.
        auto blocking = check->block(network, chatId);
        co_await std::move(blocking);
        // Told only while the list is still on screen.
        if (stillShown(self, hadRoute, route))
            kit::common::toast(self, QStringLiteral("Blocked"));
    } catch (const std::exception &e) {
        if (stillShown(self, hadRoute, route))
            kit::common::toast(self,
                               stelvane::words::t(QStringLiteral("Couldn't block: {error}"),
                                                  {{QStringLiteral("error"), stelvane::errorText(e)}}),
                               std::nullopt,
                               brisomar::BrisomarToastTone::danger);
    }
}

// The list is made first and kept in _list for list(), then handed over as the page's body.
HeldPage::HeldPage(HumanCheck *check, Inbox *inbox, InboxScreenServices services, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("humancheck-held"));
    _list = new HeldList(check, inbox, std::move(services));
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Held");
    o.body = _list;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(page);
}

// Returns null if the check or the inbox is missing, or if the push is refused. In that last case
// the page has no owner and is freed here, so test the result before using it.
HeldPage *openHeld(QWidget *context, HumanCheck *check, Inbox *inbox, InboxScreenServices services) {
    if (!check || !inbox)
        return nullptr;
    auto *page = new HeldPage(check, inbox, std::move(services));
    if (!kit::common::push(context, page)) {
        page->deleteLater();
        return nullptr;
    }
    return page;
}

} // namespace quorvel::inbox_screens
