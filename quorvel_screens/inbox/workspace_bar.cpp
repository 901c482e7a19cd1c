/*
 * Builds the widgets and menu entries for workspace chats from what the account helper says about
 * a chat id: its workspace, its channel record and the features it offers. WorkspaceChatBar throws
 * its rows away and makes them anew whenever the network reports a change, while the free
 * functions work out their buttons or choices once per call. Tapping the topic strip opens the
 * channel menu, whose entries open pages or start a change through the helper. Those changes run
 * as coroutines that outlive the tap, so screens and helpers are held by QPointer and checked
 * again before use.
 */
#include "quorvel_screens/inbox/workspace_bar.h"

#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/workspace_plugins.h"
#include "quorvel_screens/inbox/workspace_words.h"
#include "quorvel_screens/conversation/pieces/slot_views.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/circles/circle_words.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

using WF = WorkspaceFeature;

// The null test comes first, so callers may pass deps.helper() straight in. Once this is true they
// use the helper and read workspaceOf(chatId)->id without testing either again.
bool isWorkspaceChat(AccountHelper *helper, const QString &chatId) {
    return helper && helper->workspaceOf(chatId);
}

void workspaceDanger(const QWidget *context, const QString &text) {
    kit::common::toast(context, text, std::nullopt, brisomar::BrisomarToastTone::danger);
}

// Whether the screen that asked still stands in view: an answer that comes
// once it is gone, or covered by another page, is dropped.
bool stillShown(const QPointer<QWidget> &context) { return context && context->isVisible(); }

// Runs one change of the channel; its refusal is told while context shows.
QCoro::Task<void> channelChange(QPointer<QWidget> context, QCoro::Task<void> change) {
    // Arguments are taken by value so that they live in the coroutine's frame after the menu
    // handler has returned. A context that is gone doesn't stop the change; it just leaves a
    // refusal untold.
    try {
        co_await std::move(change);
    } catch (const std::exception &e) {
        if (stillShown(context))
            workspaceDanger(context, plainFailure(e));
    }
}

// Differs from channelChange in that it makes the request itself and also tells success. The id
// and chat id are copies because the menu they came from may be closed before the answer arrives.
QCoro::Task<void> pinTo(QPointer<QWidget> context, QPointer<AccountHelper> helper, QString chatId, QString id) {
    if (!helper)
        co_return;
    auto t = helper->pinMessage(chatId, id);
    try {
        co_await std::move(t);
    } catch (const std::exception &e) {
        if (stillShown(context))
            workspaceDanger(context, plainFailure(e));
        // Leaves here after a refusal, or the toast below would report the message as pinned.
        co_return;
    }
    if (stillShown(context))
        kit::common::toast(context, QStringLiteral("Pinned"));
}

// Made without a parent: the caller must put it in a layout, which gives it one. It wraps by
// default; the typing row cuts it back to a single line afterwards.
InboxText *noticeText(const QString &text, const QString &key) {
    auto *t = new InboxText(text, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    t->setObjectName(key);
    t->label()->setWordWrap(true);
    return t;
}

// The join bar: the sentence and "Join", on the second paper.
QWidget *joinBar(QWidget *context, AccountHelper *helper, const QString &chatId, const QString &name) {
    auto *box = new brisomar::BrisomarPressable;
    box->setObjectName(QStringLiteral("workspace-join-bar"));
    box->setFocusable(false);
    QPointer<brisomar::BrisomarPressable> at(box);
    // The tokens are looked up at each paint, so a change of theme shows at the next repaint
    // without building the bar again. Without a theme nothing is drawn behind the words.
    box->setPainter([at](QPainter &p, const QRectF &r, const brisomar::PressState &) {
        const brisomar::TokensPtr t = at ? brisomar::BrisomarTheme::maybeOf(at) : nullptr;
        if (!t)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t->color(QStringLiteral("app-paper-2")));
        const double radius = t->radius(QStringLiteral("lg"));
        p.drawRoundedRect(r, radius, radius);
    });
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    // rebuild() puts the same sentence together for shownLines(); change both, or the reported
    // line and the visible one will differ.
    auto *words = noticeText(QStringLiteral("You're reading #") + name + QStringLiteral(". Join it to write here."),
                             QStringLiteral("workspace-join-words"));
    row->addWidget(words, 1);
    QPointer<QWidget> ctx(context);
    QPointer<AccountHelper> h(helper);
    // The button may be tapped long after the bar was built, so both the screen and the helper are
    // tested at that moment, not here.
    auto *join = workspaceButton(
        QStringLiteral("Join"),
        [ctx, h, chatId] {
            if (ctx && h)
                joinWorkspaceChannel(ctx, h, chatId);
        },
        true, true);
    join->setObjectName(QStringLiteral("workspace-join"));
    row->addWidget(join, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

// Takes what follows the last colon of the chat id: "a:b:42" gives the workspace's address
// followed by "/42". An id with no colon is used whole.
QString discordChannelLink(const QString &workspaceUrl, const QString &chatId) {
    return workspaceUrl + QLatin1Char('/') + chatId.section(QLatin1Char(':'), -1);
}

WorkspaceChatBar::WorkspaceChatBar(WorkspaceDeps deps, QString chatId, bool top, QWidget *parent)
    : QWidget(parent), _d(std::move(deps)), _chatId(std::move(chatId)), _top(top) {
    setObjectName(top ? QStringLiteral("workspace-strip") : QStringLiteral("workspace-notices"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (_d.network)
        connect(_d.network, &stelvane::Notifier::changed, this, &WorkspaceChatBar::rebuild);
    // The signal tells of later changes, so the first content has to be built by hand. The layout
    // must be in place by now, because rebuild() fetches it with layout() and uses it unchecked.
    rebuild();
}

// Empties the layout, then fills it for one of two roles chosen by _top. Every way out sets the
// height: zero when there is nothing to show, free otherwise. A new branch must do the same, or
// the bar keeps the height of the previous build.
void WorkspaceChatBar::rebuild() {
    QLayout *col = layout();
    while (QLayoutItem *item = col->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() leaves the old row alive until control is back in the event loop,
            // which matters if the rebuild was set off by that row's own handler. Until then it is
            // hidden, and its name is cleared so that a lookup by object name finds the new row
            // and not this one.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting it doesn't delete the
        // widget it held.
        delete item;
    }
    _lines.clear();
    AccountHelper *helper = _d.helper();
    const auto channel = isWorkspaceChat(helper, _chatId) ? helper->channelOf(_chatId) : std::nullopt;
    if (_top) {
        // The purpose stands in for an empty topic: topic "" with purpose "Releases" shows
        // "Releases". With both empty, or no channel record, the strip folds away.
        const QString text = channel ? (channel->topic.isEmpty() ? channel->purpose : channel->topic) : QString();
        if (text.isEmpty()) {
            setFixedHeight(0);
            return;
        }
        _lines << text;
        auto *strip = new brisomar::BrisomarPressable;
        strip->setObjectName(QStringLiteral("workspace-chat-topic"));
        strip->setHaptic(brisomar::HapticKind::light);
        strip->setFocusable(true);
        strip->setSemanticLabel(QStringLiteral("Topic: ") + text);
        QPointer<WorkspaceChatBar> self(this);
        strip->setOnTap([self] {
            if (self)
                showWorkspaceChannelMenu(self, self->_d, self->_chatId);
        });
        QPointer<brisomar::BrisomarPressable> at(strip);
        strip->setPainter([at](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr t = at ? brisomar::BrisomarTheme::maybeOf(at) : nullptr;
            if (!t)
                return;
            if (s.pressed || s.hovered)
                p.fillRect(r, t->color(QStringLiteral("app-paper-2")));
            // Drawn after the hover fill so that the rule stays visible over it. In a strip 30
            // high it covers 29 to 30, the last pixel row inside the rectangle.
            p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), t->color(QStringLiteral("app-rule")));
            if (s.focused) {
                p.setPen(QPen(t->color(QStringLiteral("brisomar-focus-ring")), 2));
                // A pen 2 wide spreads 1 to each side of its path, so moving the path in by 1
                // keeps the whole ring inside the strip.
                p.drawRect(r.adjusted(1, 1, -1, -1));
            }
        });
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(16, 6, 16, 7);
        auto *words = new InboxText(text, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
        words->setObjectName(QStringLiteral("workspace-topic-words"));
        words->setLines(1);
        // Lets taps on the words fall through to the strip, which holds the tap handler and the
        // hover state.
        words->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(words, 1);
        col->addWidget(strip);
        // setFixedHeight(0) in an earlier build pins both the minimum and the maximum, so both are
        // released here; otherwise a strip that gains a topic would stay folded.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    if (!isWorkspaceChat(helper, _chatId)) {
        setFixedHeight(0);
        return;
    }
    // The views are fetched once per rebuild and the slot gets that copy, so what it shows and the
    // emptiness test at the end agree.
    const QList<stelvane::view::Element> views = workspacePluginViews(this, _d, _chatId);
    if (!views.isEmpty()) {
        auto *strip = new conversation::SlotViews([views](QWidget *) { return views; }, 6);
        strip->setObjectName(QStringLiteral("workspace-plugin-views"));
        col->addWidget(strip);
    }
    if (const auto typing = typingLine(helper->typingIn(_chatId))) {
        _lines << *typing;
        auto *t = noticeText(*typing, QStringLiteral("workspace-typing"));
        t->setLines(1);
        col->addWidget(t);
    }
    // A workspace chat may have no channel record; it then shows at most the plug-in views and the
    // typing line.
    if (channel) {
        const QString name = channel->name;
        // At most one of these notices shows, and the order decides which. With member false,
        // archived true and canSend false the archived notice wins, since an archived channel is
        // kept out of the join case. Slow mode is told just to someone who can write.
        if (!channel->member && !channel->archived) {
            _lines << QStringLiteral("You're reading #") + name + QStringLiteral(". Join it to write here.");
            col->addWidget(joinBar(this, helper, _chatId, name));
        } else if (channel->archived) {
            _lines << QStringLiteral("#") + name + QStringLiteral(" is archived: nothing more can be written in it.");
            col->addWidget(noticeText(_lines.last(), QStringLiteral("workspace-archived")));
        } else if (!channel->canSend) {
            _lines << QStringLiteral("You can read #") + name + QStringLiteral(" but not write in it.");
            col->addWidget(noticeText(_lines.last(), QStringLiteral("workspace-read-only")));
        } else if (channel->slowmode > 0) {
            _lines << QStringLiteral("Slowmode: one message every ") + slowmodeWords(channel->slowmode);
            col->addWidget(noticeText(_lines.last(), QStringLiteral("workspace-slowmode")));
        }
    }
    // Plug-in views add nothing to _lines, so they are tested separately; a bar holding views
    // alone must keep its room.
    if (_lines.isEmpty() && views.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
}

// Writing is blocked by a channel record alone: with no helper or no record the answer is true.
// Membership, archiving and canSend are the same flags that pick the notices in rebuild(), so keep
// the two in step. Slow mode doesn't count here.
bool workspaceCanWrite(InboxNetwork *network, const QString &chatId) {
    AccountHelper *helper = workspacesOf(network);
    if (!helper)
        return true;
    const auto c = helper->channelOf(chatId);
    if (!c)
        return true;
    return c->member && !c->archived && c->canSend;
}

// The buttons come back without a parent, so the caller has to place them.
QList<QWidget *> workspaceChatActions(QWidget *context, const WorkspaceDeps &deps, const QString &chatId) {
    QList<QWidget *> out;
    AccountHelper *helper = deps.helper();
    if (!isWorkspaceChat(helper, chatId))
        return out;
    const auto kind = helper->kindOf(chatId);
    const auto channel = helper->channelOf(chatId);
    // A channel record is enough by itself, so a chat of some other kind that has one gets these
    // buttons too.
    const bool isChannel =
        kind == WorkspaceChatKind::channel || kind == WorkspaceChatKind::privateChannel || channel.has_value();
    QPointer<QWidget> ctx(context);
    const QString team = helper->workspaceOf(chatId)->id;
    if (isChannel && helper->offers(WF::people)) {
        // Without a record the label is made from a count of 0.
        auto *members = new brisomar::IconTap(lucide::users, membersLabel(channel ? channel->members : 0));
        members->setIconSize(20);
        members->setObjectName(QStringLiteral("workspace-chat-members"));
        // The page is created inside the click and after the screen is tested, so no page is made
        // that nobody would take over. The button is also the connection's context, which ends the
        // connection along with it.
        QObject::connect(members, &QAbstractButton::clicked, members, [ctx, deps, team, chatId] {
            if (ctx)
                openWorkspaceAside(ctx, new WorkspaceMembersPage(deps, team, chatId, false));
        });
        out << members;
    }
    if (isChannel && helper->offers(WF::pins)) {
        auto *pins = new brisomar::IconTap(lucide::pin, QStringLiteral("Pinned messages"));
        pins->setIconSize(20);
        pins->setObjectName(QStringLiteral("workspace-chat-pins"));
        QObject::connect(pins, &QAbstractButton::clicked, pins, [ctx, deps, chatId] {
            if (ctx)
                openWorkspaceAside(ctx, new WorkspacePinsPage(deps, chatId));
        });
        out << pins;
    }
    // Added outside the channel tests, so plug-ins can put buttons on any workspace chat, after
    // the built-in ones.
    out << workspacePluginHeader(context, deps, chatId);
    return out;
}

// Returns null for other chats, so test the result before adding it to a layout.
QWidget *workspaceChannelsTap(QWidget *context, const WorkspaceDeps &deps, const QString &chatId) {
    AccountHelper *helper = deps.helper();
    if (!isWorkspaceChat(helper, chatId))
        return nullptr;
    QPointer<QWidget> ctx(context);
    const QString team = helper->workspaceOf(chatId)->id;
    auto *channels = new brisomar::IconTap(lucide::hash, QStringLiteral("Channels"));
    channels->setIconSize(20);
    channels->setObjectName(QStringLiteral("workspace-chat-channels"));
    QObject::connect(channels, &QAbstractButton::clicked, channels, [ctx, deps, team] {
        if (ctx)
            openWorkspaceAside(ctx, new WorkspaceChannelsPage(deps, team));
    });
    return channels;
}

QList<kit::Choice> workspaceMessageChoices(QWidget *context, const WorkspaceDeps &deps, const QString &chatId,
                                           const InboxMessage &message) {
    QList<kit::Choice> out;
    AccountHelper *helper = deps.helper();
    // A message still being sent gets no entries at all, neither the pin nor those of the
    // plug-ins.
    if (!isWorkspaceChat(helper, chatId) || message.state == u"sending")
        return out;
    if (helper->offers(WF::pins)) {
        QPointer<QWidget> ctx(context);
        QPointer<AccountHelper> h(helper);
        // Copied because the message is a reference that may be gone by the time the entry is
        // chosen.
        const QString id = message.id;
        out << kit::Choice{QStringLiteral("Pin to the channel"), lucide::pin, [ctx, h, chatId, id] {
                               // The task begins at once and goes on by itself when t is dropped;
                               // pinTo reports the outcome, so nothing waits for it here.
                               auto t = pinTo(ctx, h, chatId, id);
                               Q_UNUSED(t);
                           }};
    }
    out << workspacePluginChoices(context, deps, chatId, message.id);
    return out;
}

QList<kit::Choice> workspaceChannelChoices(QWidget *context, const WorkspaceDeps &deps, const QString &chatId) {
    QList<kit::Choice> out;
    AccountHelper *helper = deps.helper();
    const auto channel = helper ? helper->channelOf(chatId) : std::nullopt;
    // Goes by the channel record and not by isWorkspaceChat. The workspace is therefore looked up
    // separately below, and team stays empty if there is none.
    if (!channel)
        return out;
    const auto workspace = helper->workspaceOf(chatId);
    const QString team = workspace ? workspace->id : QString();
    const QString name = channel->name;
    QPointer<QWidget> ctx(context);
    QPointer<AccountHelper> h(helper);
    if (helper->offers(WF::people))
        out << kit::Choice{QStringLiteral("Members"), lucide::users, [ctx, deps, team, chatId] {
                               if (ctx)
                                   openWorkspacePage(ctx, new WorkspaceMembersPage(deps, team, chatId, false),
                                                     QStringLiteral("members:") + chatId);
                           }};
    if (helper->offers(WF::pins))
        out << kit::Choice{QStringLiteral("Pinned messages"), lucide::pin, [ctx, deps, chatId] {
                               if (ctx)
                                   openWorkspacePage(ctx, new WorkspacePinsPage(deps, chatId),
                                                     QStringLiteral("pins:") + chatId);
                           }};
    // A thread gets no topic entry even where the helper offers topics; the purpose entry has no
    // such condition.
    if (helper->offers(WF::topic) && !channel->thread) {
        const QString topic = channel->topic;
        out << kit::Choice{QStringLiteral("Change the topic"), lucide::pencil, [ctx, h, chatId, name, topic] {
                               if (!ctx)
                                   return;
                               new_circle::askCircleWords(
                                   ctx,
                                   [ctx, h, chatId](QString text) {
                                       // The helper may go away while the question is open, so it
                                       // is tested again when the answer comes.
                                       if (!h)
                                           return;
                                       // Text made of blanks alone is trimmed to an empty string
                                       // and still sent, so it isn't treated as a cancelled
                                       // answer.
                                       auto t = channelChange(ctx, h->setTopic(chatId, text.trimmed()));
                                       Q_UNUSED(t);
                                   },
                                   QStringLiteral("Topic of #") + name, QStringLiteral("No topic"), topic);
                           }};
    }
    if (helper->offers(WF::purpose)) {
        const QString purpose = channel->purpose;
        out << kit::Choice{QStringLiteral("Change what it's for"), lucide::info, [ctx, h, chatId, name, purpose] {
                               if (!ctx)
                                   return;
                               new_circle::askCircleWords(
                                   ctx,
                                   [ctx, h, chatId](QString text) {
                                       if (!h)
                                           return;
                                       auto t = channelChange(ctx, h->setPurpose(chatId, text.trimmed()));
                                       Q_UNUSED(t);
                                   },
                                   QStringLiteral("What #") + name + QStringLiteral(" is for"),
                                   QStringLiteral("Nothing said"), purpose);
                           }};
    }
    // Needs a workspace with an address as well as the right service, since the link is built on
    // that address.
    if (workspace && !workspace->url.isEmpty() && helper->id() == u"discord") {
        const QString url = discordChannelLink(workspace->url, chatId);
        const conversation::LinkOpenDeps links = deps.services.links;
        out << kit::Choice{QStringLiteral("Open in Discord"), lucide::externalLink, [ctx, links, url] {
                               if (!links.open)
                                   return;
                               auto t = conversation::linked_text::openLink(links, url, ctx.data());
                               Q_UNUSED(t);
                           }};
    }
    if (helper->offers(WF::browse)) {
        // Membership picks one of the two entries, so they never stand together. Joining uses the
        // same call as the join bar, while leaving goes through channelChange, which can do
        // without the screen.
        if (channel->member)
            out << kit::Choice{QStringLiteral("Leave #") + name, lucide::logOut,
                               [ctx, h, chatId] {
                                   if (!h)
                                       return;
                                   auto t = channelChange(ctx, h->leave(chatId));
                                   Q_UNUSED(t);
                               },
                               true};
        else
            out << kit::Choice{QStringLiteral("Join #") + name, lucide::doorOpen, [ctx, h, chatId] {
                                   if (ctx && h)
                                       joinWorkspaceChannel(ctx, h, chatId);
                               }};
    }
    return out;
}

// Asks for the record afresh, as the channel may have changed since the strip was drawn; without
// one no menu opens.
void showWorkspaceChannelMenu(QWidget *context, const WorkspaceDeps &deps, const QString &chatId) {
    AccountHelper *helper = deps.helper();
    const auto channel = helper ? helper->channelOf(chatId) : std::nullopt;
    if (!channel)
        return;
    kit::ChoicesOptions o;
    o.title = QStringLiteral("#") + channel->name;
    kit::common::showChoices(context, workspaceChannelChoices(context, deps, chatId), o);
}

} // namespace quorvel::inbox_screens
