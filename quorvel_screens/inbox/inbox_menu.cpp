/*
 * Builds the choice sheets for one message or one chat of an outside network and carries out what
 * is picked in them. showInboxMessageMenu takes its entries from messageChoices and puts a
 * reaction row above them when menuReacts allows it; a tapped emoji closes the sheet and goes on
 * to inboxReact. confirmInboxDelete either deletes straight away or shows the question from
 * deleteQuestion, and both ways end in deleteNow. Entries run after the function that built them
 * has returned, so they hold texts and ids by value, and widgets, the network and the app state
 * through QPointer.
 */
#include "quorvel_screens/inbox/inbox_menu.h"

#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/workspace_bar.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_screens/kit/common.h"

#include "brisomar/src/haptics/haptics.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

namespace {
// While the state reads "sending", replying, reacting and editing are withheld; copying and
// deleting stay on offer.
bool isSending(const InboxMessage &m) { return m.state == QLatin1String("sending"); }

// A set, so that the row can ring the chosen emojis and inboxReact can tell adding from taking off
// by one lookup. With a thumb from the user and a heart from somebody else, it holds only the
// thumb.
QSet<QString> ownReactions(const InboxMessage &m) {
    QSet<QString> own;
    for (const InboxReaction &r : m.reactions)
        if (r.mine)
            own << r.emoji;
    return own;
}
} // namespace

namespace {

// What a menu entry's plug-in action may do: say something while the menu's
// screen is shown, copy; a message menu has no thread to act on.
class MenuHost : public PluginHost {
public:
    MenuHost(QWidget *context, PluginPrefs prefs) : _context(context), _prefs(std::move(prefs)) {}
    // An action may finish after its screen was closed; the text is then dropped.
    void say(const QString &text) override {
        if (_context)
            kit::common::toast(_context, text);
    }
    void copy(const QString &text, const QString &toast) override {
        QGuiApplication::clipboard()->setText(text);
        say(toast);
    }
    // The calls from here to reload do nothing. The coroutines among them finish at once, so an
    // action that awaits one goes on instead of hanging.
    void write(const QString &) override {}
    QCoro::Task<void> markRead(qint64) override { co_return; }
    void move(qint64, std::optional<QString>) override {}
    QCoro::Task<void> deleteThread(qint64) override { co_return; }
    void present(std::function<void()>) override {}
    QCoro::Task<void> openLink(QString) override { co_return; }
    QCoro::Task<void> reload() override { co_return; }
    PluginPrefs prefs() override { return _prefs; }
    QObject *context() const override { return _context; }

private:
    QPointer<QWidget> _context;
    PluginPrefs _prefs;
};

// runPluginAction gets only a bare pointer to the host, so the shared_ptr taken by value keeps it
// alive in this coroutine's frame until the await is over. The other parameters are by value too,
// because the caller drops the task and returns.
QCoro::Task<void> runWithHost(PluginRegistry *registry, BoundAction bound, std::shared_ptr<MenuHost> host) {
    auto t = PluginRegistry::runPluginAction(registry, bound.plugin, bound.action, host.get());
    co_await std::move(t);
}

} // namespace

// Finds the first plug-in of type TranslatePlugin, asks the registry for the actions of the
// message menu and keeps those that belong to it. Each refusal gives an empty list, so
// messageChoices can append the result without a test.
QList<kit::Choice> translateChoices(QWidget *context, PluginRegistry *registry, PluginStore *store,
                                    const std::optional<MessageFacts> &facts) {
    QList<kit::Choice> out;
    if (!facts || !registry || !store)
        return out;
    std::shared_ptr<QuorvelPlugin> translate;
    for (const auto &p : registry->plugins())
        if (std::dynamic_pointer_cast<TranslatePlugin>(p)) {
            translate = p;
            break;
        }
    if (!translate || !registry->isOn(*translate, *store))
        return out;
    const PluginPrefs prefs = registry->prefsOf(*translate, store);
    QPointer<QWidget> where(context);
    for (const BoundAction &b : registry->actions(QStringLiteral("conversation.message.menu"), MessagePlace{*facts, {}}, store)) {
        if (b.plugin != translate)
            continue;
        const auto icon = stelvane::icons::iconNamed(b.action.icon);
        // Each tap makes a host of its own. The task object is dropped while the action may still
        // be running: a QCoro task goes on without its handle, and its end is not waited for here.
        out << kit::Choice{b.action.label, icon.value_or(lucide::languages), [registry, b, where, prefs] {
                               auto t = runWithHost(registry, b, std::make_shared<MenuHost>(where.data(), prefs));
                               Q_UNUSED(t);
                           }, b.action.danger};
    }
    return out;
}

bool menuReacts(InboxNetwork &network, const InboxMessage &message) { return network.canReact() && !isSending(message); }

// Each entry but the last depends on what the network can do, what the caller handed in or the
// state of the message. Delete always stands, and its callback is tested only at the tap. Somebody
// else's sent text, on a network with replies, without a thread callback and not deletable for
// everyone, gives Reply, Copy, the workspace entries, any translate entries and Delete.
QList<kit::Choice> messageChoices(QWidget *context, InboxNetwork &network, const QString &chatId,
                                  const InboxMessage &m, const MessageMenuActions &a) {
    const bool sending = isSending(m);
    QList<kit::Choice> out;
    // Reply gives way to "Reply in thread" only when a thread callback was given and the network
    // also answers in threads. With the callback alone, both entries appear.
    if (network.canReply() && !sending && a.onReply && (!a.onThread || !network.repliesInThreads()))
        out << kit::Choice{QStringLiteral("Reply"), lucide::reply, a.onReply};
    if (a.onThread && !sending)
        out << kit::Choice{QStringLiteral("Reply in thread"), lucide::messageSquare, a.onThread};
    if (!m.text.isEmpty()) {
        const QString text = m.text;
        out << kit::Choice{QStringLiteral("Copy"), lucide::copy, [text] { QGuiApplication::clipboard()->setText(text); }};
    }
    if (a.onEdit && !sending && m.mine && network.canEdit(m))
        out << kit::Choice{QStringLiteral("Edit"), lucide::pencil, a.onEdit};
    out << workspaceMessageChoices(context, WorkspaceDeps{&network, a.services}, chatId, m);
    // Offered even when the first text is not known; showInboxOriginal then says so in its title.
    // The message is captured by value, as the reference ends with this call.
    if (m.edited) {
        QPointer<QWidget> ctx(context);
        QPointer<InboxNetwork> net(&network);
        out << kit::Choice{QStringLiteral("Show original"), lucide::clock, [ctx, net, m] {
                               if (ctx && net)
                                   showInboxOriginal(ctx, *net, m);
                           }};
    }
    out << translateChoices(context, a.services.plugins, a.services.pluginStore, inboxFacts(network.id(), chatId, m));
    // One callback serves both delete entries and learns from its argument which was picked: true
    // for everyone, false otherwise.
    auto del = a.onDelete;
    const bool everyone = network.canDeleteForEveryone(chatId, m);
    if (everyone)
        out << kit::Choice{QStringLiteral("Delete for everyone"), lucide::trash, [del] { if (del) del(true); }, true};
    out << kit::Choice{m.mine && everyone ? QStringLiteral("Delete for me") : QStringLiteral("Delete"), lucide::trash,
                       [del] { if (del) del(false); }, true};
    return out;
}

void showInboxMessageMenu(QWidget *context, InboxNetwork &network, const QString &chatId, const InboxMessage &message,
                          MessageMenuActions actions) {
    brisomar::haptic(brisomar::HapticKind::medium);
    kit::ChoicesOptions o;
    if (menuReacts(network, message)) {
        QPointer<QWidget> ctx(context);
        QPointer<InboxNetwork> net(&network);
        auto *row = new InboxReactionRow(network.reactionChoices(), ownReactions(message),
                                         [ctx, net, chatId, message](const QString &emoji) {
                                             if (!ctx)
                                                 return;
                                             // The sheet is closed before the reaction is sent, so
                                             // the menu does not stay open for the length of a
                                             // network call.
                                             if (auto *root = stelvane::view::Navigator::rootOf(ctx))
                                                 root->pop();
                                             auto t = inboxReact(ctx, net, chatId, message, emoji);
                                             Q_UNUSED(t);
                                         });
        o.header = row;
    }
    kit::common::showChoices(context, messageChoices(context, network, chatId, message, actions), o);
}

QCoro::Task<void> inboxReact(QPointer<QWidget> context, QPointer<InboxNetwork> network, QString chatId,
                             InboxMessage message, QString emoji) {
    if (!network)
        co_return;
    // Decided from the message as it was when handed in, not from what the network holds by now.
    const bool remove = ownReactions(message).contains(emoji);
    // The row's callback drops the task, so an exception leaving this coroutine would reach nobody
    // there. It is turned into a toast instead, as long as the screen is still visible.
    try {
        auto t = network->react(chatId, message.id, emoji, remove);
        co_await std::move(t);
    } catch (const std::exception &e) {
        if (context && context->isVisible())
            kit::common::toast(context,
                               stelvane::words::t(QStringLiteral("Couldn't react: {error}"),
                                                  {{QStringLiteral("error"), stelvane::errorText(e)}}),
                               std::nullopt, brisomar::BrisomarToastTone::danger);
    }
}

void showInboxOriginal(QWidget *context, InboxNetwork &network, const InboxMessage &message) {
    kit::ChoicesOptions o;
    QList<kit::Choice> entries;
    const auto original = message.original();
    if (!original) {
        o.title = stelvane::words::t(QStringLiteral("Edited before Stelvane saw it. {network} doesn't keep what it said first."),
                                     {{QStringLiteral("network"), network.name()}});
    } else {
        o.title = stelvane::words::t(QStringLiteral("First sent as:")) + QLatin1Char('\n') + *original;
        QPointer<QWidget> ctx(context);
        // Makes one callback per entry, each with its own text. Copying works even when the
        // context has gone; only the toast needs it.
        const auto copy = [ctx](QString text) {
            return [ctx, text] {
                QGuiApplication::clipboard()->setText(text);
                if (ctx)
                    kit::common::toast(ctx, QStringLiteral("Copied"));
            };
        };
        entries << kit::Choice{QStringLiteral("Copy original"), lucide::copy, copy(*original)};
        // Each earlier text is the person's own words, shown as they wrote them.
        for (int i = 1; i < message.versions.size(); ++i) {
            // The loop starts at 1, so versions[0] gets no entry here and the number in the label
            // is the index itself: three versions give "Edit 1" and "Edit 2".
            kit::Choice earlier{message.versions[i], lucide::clock, copy(message.versions[i]), false, {},
                                stelvane::words::t(QStringLiteral("Edit {number} · press to copy"),
                                                   {{QStringLiteral("number"), QString::number(i)}})};
            earlier.asIs = true;
            entries << earlier;
        }
    }
    kit::common::showChoices(context, entries, o);
}

// A missing state counts as "still ask", so a slide does not delete unasked just because no
// settings were found.
bool deleteAskOff(const AppState *state) { return state && !state->flag(QStringLiteral("delete_ask")); }

// The setting is stored before the deletion starts. If the state has gone by then, only the
// storing is skipped and the deletion still goes ahead.
kit::Choice dontAskAgainChoice(AppState *state, std::function<void()> onDelete) {
    QPointer<AppState> s(state);
    return kit::Choice{QStringLiteral("Delete, and don't ask again"), lucide::trash,
                       [s, onDelete] {
                           if (s)
                               s->set(QStringLiteral("delete_ask"), QStringLiteral("off"));
                           if (onDelete)
                               onDelete();
                       },
                       true, {}, QStringLiteral("Sliding deletes straight away. Ask again in Settings › Writing.")};
}

DeleteQuestion deleteQuestion(AppState *state, InboxNetwork &network, const InboxChat &chat, bool slid,
                              std::function<void()> doDelete) {
    DeleteQuestion q;
    // This case is tested before the group case, so a chat of the "linked" network is asked about
    // as a whole even when its group flag is set. The three cases differ in their words only;
    // doDelete is the same in each.
    if (network.id() == QLatin1String("linked")) {
        q.title = stelvane::words::t(QStringLiteral("Delete every chat with {name}, on each app? This can't be undone."),
                                     {{QStringLiteral("name"), chat.title}});
        q.choices << kit::Choice{QStringLiteral("Delete all"), lucide::trash, doDelete, true};
    } else if (chat.group) {
        q.title = stelvane::words::t(QStringLiteral("Leave {name} and delete it on {network}?"),
                                     {{QStringLiteral("name"), chat.title}, {QStringLiteral("network"), network.name()}});
        q.choices << kit::Choice{QStringLiteral("Leave and delete"), lucide::trash, doDelete, true};
    } else {
        q.title = stelvane::words::t(QStringLiteral("Delete this chat on {network}? This can't be undone."),
                                     {{QStringLiteral("network"), network.name()}});
        q.choices << kit::Choice{QStringLiteral("Delete"), lucide::trash, doDelete, true};
    }
    if (slid)
        q.choices << dontAskAgainChoice(state, doDelete);
    return q;
}

namespace {
QCoro::Task<void> deleteNow(QPointer<InboxNetwork> network, QString chatId) {
    if (!network)
        co_return;
    auto t = network->deleteChat(chatId);
    co_await std::move(t);
}
} // namespace

// When the question is shown, this coroutine ends as soon as the sheet is up, so awaiting it does
// not tell whether the chat was deleted. Only the unasked path waits for deleteNow.
QCoro::Task<void> confirmInboxDelete(QWidget *context, QPointer<InboxNetwork> network, InboxChat chat, bool slid) {
    if (!network)
        co_return;
    // The network's own state comes first and the one found through the context second. Both may
    // be missing, and deleteAskOff then answers that the question is due.
    AppState *state = network->appState() ? network->appState() : maybeAppStateOf(context);
    if (slid && deleteAskOff(state)) {
        auto t = deleteNow(network, chat.id);
        co_await std::move(t);
        co_return;
    }
    const QString chatId = chat.id;
    auto doDelete = [network, chatId] {
        auto t = deleteNow(network, chatId);
        Q_UNUSED(t);
    };
    DeleteQuestion q = deleteQuestion(state, *network, chat, slid, doDelete);
    kit::ChoicesOptions o;
    o.title = q.title;
    kit::common::showChoices(context, q.choices, o);
}

} // namespace quorvel::inbox_screens
