/*
 * Splits a chat's messages into top-level ones and reply threads, and shows one thread as a
 * scrolling list over a composer. InboxThreads::of does the split, and InboxThreadView::refresh
 * runs it again whenever the network or the plug-ins' shown words signal a change. Refresh
 * compares a signature of what shows with the last one, so the rows are made again through lineOf
 * only when it differs. Because new rows get their height later, keepPlace waits for the scroll
 * bar's new range before it restores the position or glides to the foot. The functions at the end
 * wrap the same view as a pane or a page.
 */
#include "quorvel_screens/inbox/inbox_threads.h"
#include "quorvel_screens/inbox/inbox_cards.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"

#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/inbox_chat_bars.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/inbox/inbox_menu.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/inbox_rows.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/shell/app_shell.h"

#include "brisomar/src/components/page_frame.h"
#include "stelvane_view/animation.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::inbox_screens {

namespace {
// A message that names itself as its thread is a root, just like one with no thread or an empty
// one.
bool isReply(const InboxMessage &m) { return m.thread && !m.thread->isEmpty() && *m.thread != m.id; }
void byTime(QList<InboxMessage> &list) {
    // Stable, so messages with equal times keep the order they had.
    std::stable_sort(list.begin(), list.end(), [](const InboxMessage &a, const InboxMessage &b) { return a.at < b.at; });
}
} // namespace

// Works in two passes: each reply is first filed under the message it names, then threads hanging
// from another reply are folded upwards. With A, B answering A and C answering B, the first pass
// gives A: [B] and B: [C], the second A: [B, C]. No message is dropped: one without a reachable
// root lands at the top level.
InboxThreads InboxThreads::of(const QList<InboxMessage> &messages) {
    InboxThreads t;
    // A chat without replies is its own top level, shared rather than copied.
    if (std::none_of(messages.cbegin(), messages.cend(), isReply)) {
        t.topLevel = messages;
        return t;
    }
    t.topLevel.reserve(messages.size());
    // Holds pointers into `messages`, which stays unchanged for the whole call. If an id occurs
    // twice, the later message is the one found.
    QHash<QString, const InboxMessage *> byId;
    for (const InboxMessage &m : messages)
        byId.insert(m.id, &m);
    bool outOfOrder = false;
    QSet<QString> top;
    for (const InboxMessage &m : messages) {
        if (!isReply(m)) {
            t.topLevel << m;
            top << m.id;
        } else if (byId.contains(*m.thread)) {
            // The named message may itself be a reply, so this key is not yet sure to be a
            // top-level one.
            t.byRoot[*m.thread] << m;
        } else {
            t.topLevel << m; // an orphan
            top << m.id;
            outOfOrder = true;
        }
    }
    // Nested threads fold into their top-level ancestor.
    const QStringList roots = t.byRoot.keys();
    // Walks a copy of the keys, as the body takes entries out of byRoot and adds to others.
    for (const QString &root : roots) {
        if (top.contains(root))
            continue;
        QString at = root;
        QSet<QString> seen;
        std::optional<QString> ancestor;
        while (true) {
            // If A answers B and B answers A, both are in the chat but neither is top-level, and
            // the walk would go A, B, A without end. The second visit to A stops it with no
            // ancestor, and both messages go to the top level.
            if (seen.contains(at))
                break; // a loop
            seen << at;
            const InboxMessage *m = byId.value(at);
            if (!m)
                break;
            if (top.contains(at)) {
                ancestor = at;
                break;
            }
            if (!m->thread || m->thread->isEmpty())
                break;
            at = *m->thread;
        }
        QList<InboxMessage> moved = t.byRoot.take(root);
        if (ancestor) {
            // Appended behind the ancestor's own replies, whatever their times; the sort below
            // puts them in order.
            t.byRoot[*ancestor] << moved;
        } else {
            t.topLevel << moved;
            outOfOrder = true;
        }
    }
    // Has to come after all folding: lineOf and the view take the last entry of a thread as its
    // newest reply.
    for (auto it = t.byRoot.begin(); it != t.byRoot.end(); ++it)
        byTime(it.value());
    // Without orphans or loops the top level still has the order of the input, and the sort is
    // spared.
    if (outOfOrder)
        byTime(t.topLevel);
    return t;
}

// An unknown id and a root without replies both give no line, so a returned count is at least 1.
std::optional<InboxThreads::Line> InboxThreads::lineOf(const QString &rootId) const {
    const QList<InboxMessage> replies = byRoot.value(rootId);
    if (replies.isEmpty())
        return std::nullopt;
    return Line{int(replies.size()), replies.last()};
}

bool replyOpensRun(const QList<InboxMessage> &replies, int i) {
    if (i <= 0)
        return true;
    const InboxMessage &before = replies[i - 1], &m = replies[i];
    // Whole minutes by integer division: 299 seconds give 4 and stay in the run, 300 give 5 and
    // open a new one. The gap is measured from the reply just before, not from the start of the
    // run, so a run can last longer than five minutes.
    return whoOf(before) != whoOf(m) || before.at.secsTo(m.at) / 60 >= 5;
}

QString threadCountWords(int n) {
    if (n <= 0)
        return QStringLiteral("No replies yet");
    return n == 1 ? QStringLiteral("1 reply") : QStringLiteral("%1 replies").arg(n);
}

// An unknown distance counts as being at the foot.
bool threadAtFoot(std::optional<double> pixels) { return !pixels || *pixels < 80; }

// Goes up one step only: for a reply to a reply this gives the reply in between, where
// InboxThreads::of would go on to the top-level message.
InboxMessage rootOf(const QList<InboxMessage> &messages, const InboxMessage &m) {
    if (!isReply(m))
        return m;
    for (const InboxMessage &x : messages)
        if (x.id == *m.thread)
            return x;
    // The placeholder carries the real root's id, so a thread opened on it shows the real message
    // as soon as refresh finds that id in the chat. Its time is the reply's, as the root's own is
    // not known here.
    InboxMessage root;
    root.id = *m.thread;
    root.text = m.quoteText.value_or(QString());
    root.at = m.at;
    root.sender = m.quoteFrom.value_or(QString());
    return root;
}

QString inboxThreadAsideId(const QString &network, const QString &chat, const QString &root) {
    return QStringLiteral("inbox:") + network + QLatin1Char(':') + chat + QLatin1Char(':') + root;
}

// _network is read from the already moved-in _in, which relies on _in being declared before it.
// From here on the guarded _network is the one to use, as it turns null when the network goes
// away.
InboxThreadView::InboxThreadView(ThreadInputs in, InboxScreenServices services, QWidget *parent)
    : QWidget(parent), _in(std::move(in)), _s(std::move(services)), _network(_in.network) {
    setObjectName(QStringLiteral("thread-") + _in.root.id);
    setProperty("usagePage", usagePage());
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("thread-list"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _listBox = new QWidget;
    _listBox->setAutoFillBackground(false);
    _list = new QVBoxLayout(_listBox);
    _list->setContentsMargins(12, 12, 12, 12);
    _list->setSpacing(0);
    _scroll->setWidget(_listBox);
    col->addWidget(_scroll, 1);
    placeFoot();
    if (_network)
        connect(_network, &stelvane::Notifier::changed, this, &InboxThreadView::refresh);
    // A plug-in's words came or were flipped; after this turn, as asking may answer at once.
    if (_s.shown)
        connect(_s.shown, &ShownStore::changed, this, &InboxThreadView::refresh, Qt::QueuedConnection);
    refresh();
}

QString InboxThreadView::usagePage() const {
    return QStringLiteral("conversation/") + (_network ? _network->id() : QString()) + QStringLiteral("/thread");
}

// The busy line and the composer while the network is signed in; none
// while it is not.
void InboxThreadView::placeFoot() {
    const bool ready = _network && _network->state() == InboxState::ready;
    // Runs on every refresh, so it does nothing while the foot already fits the state; otherwise
    // each change in the network would replace the composer someone is typing in.
    if (ready == bool(_foot))
        return;
    if (!ready) {
        // Hidden first, since deleteLater leaves the widget standing until the event loop gets to
        // it.
        _foot->hide();
        _foot->deleteLater();
        // Both are cleared now rather than at deletion: a set _foot would keep a new foot from
        // being built if the network is ready again before then, and _composer is a plain pointer
        // to a child of the old foot.
        _foot = nullptr;
        _composer = nullptr;
        return;
    }
    _foot = new QWidget;
    _foot->setObjectName(QStringLiteral("thread-foot"));
    auto *fc = new QVBoxLayout(_foot);
    conversation::padComposerFoot(_foot, false);
    fc->addWidget(new InboxTaskFoot(_network, _in.chatId, _in.root.id));
    _composer = new InboxComposer(ComposerInputs{_network, _in.chatId, _in.title, _in.root.id, _in.write}, _s);
    fc->addWidget(_composer);
    layout()->addWidget(_foot);
    _in.write = false; // the focus goes to the composer once
}

void InboxThreadView::refresh() {
    placeFoot();
    const QList<InboxMessage> shown = _network ? _network->shownMessages(_in.chatId) : QList<InboxMessage>();
    // Starts from the root handed in, which stays in use while the chat's list does not hold that
    // message.
    InboxMessage root = _in.root;
    for (const InboxMessage &m : shown)
        if (m.id == root.id)
            root = m;
    QList<InboxMessage> replies = InboxThreads::of(shown).repliesOf(root.id);
    // A root that is itself a reply has no entry of its own, because its replies were folded into
    // its ancestor. With A, B answering A and C answering B, a thread opened on B finds C here.
    // Only direct replies are collected.
    if (replies.isEmpty()) {
        for (const InboxMessage &m : shown)
            if (m.thread && *m.thread == root.id && m.id != root.id)
                replies << m;
        std::stable_sort(replies.begin(), replies.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
    }
    // Compared before _replies is overwritten. At the first fill _replies is empty, so existing
    // replies count as new and the list may go to its foot.
    const bool more = replies.size() > _replies.size();
    const bool mineNewest = more && !replies.isEmpty() && replies.last().mine;
    // Place and distance must be read before the rows are replaced, as that changes the bar's
    // range.
    const int was = _scroll->verticalScrollBar()->value();
    const bool atFoot = threadAtFoot(_scroll->verticalScrollBar()->maximum() - was);
    _replies = replies;
    QString myId;
    for (const InboxMessage &m : shown)
        if (m.mine && !m.from.isEmpty()) {
            myId = m.from;
            break;
        }
    // Rebuilt when what shows changed.
    QStringList sig{root.id, root.text, myId};
    // Only what goes into this signature can cause a rebuild, so a new visible detail of a row
    // needs an entry here too.
    for (const InboxCard &c : root.cards)
        sig << c.title << c.text << c.footer << QString::number(c.color.value_or(0))
            << (c.buttons.isEmpty() ? QString() : c.buttons.first().text);
    for (const InboxMessage &m : replies)
        sig << m.id << m.text << m.state << QString::number(m.reactions.size()) << (m.edited ? "e" : "");
    // The plug-ins' words are marked separately, as they can change while the message's own text
    // stays the same.
    for (const InboxMessage &m : QList<InboxMessage>{root} + replies)
        if (const auto words = inboxShownOf(_s, _network ? _network->id() : QString(), _in.chatId, m))
            sig << words->mark();
    // The separator keeps neighbouring parts apart: "ab", "c" and "a", "bc" would otherwise join
    // to the same text.
    const QString signature = sig.join(QChar(0x1F));
    if (signature == _signature)
        return;
    _signature = signature;
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // widget goes later, since a refresh set off by a row's own handler must not destroy that row
    // while it is still running.
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // In a group the chat's title is no person's name, so it must not stand in for a missing
    // sender.
    const std::optional<QString> title = _in.group ? std::nullopt : std::optional<QString>(_in.title);
    _list->addWidget(lineOf(root, true, myId, title));
    auto *count = new InboxText(threadCountWords(int(replies.size())), QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
    count->setObjectName(QStringLiteral("thread-count"));
    count->layout()->setContentsMargins(0, 8, 0, 8);
    _list->addWidget(count);
    for (int i = 0; i < replies.size(); ++i)
        _list->addWidget(lineOf(replies[i], replyOpensRun(replies, i), myId, title));
    // Takes up the spare height, so a short thread stays at the top instead of spreading out.
    _list->addStretch(1);
    keepPlace(was, more && (atFoot || mineNewest));
}

// The handlers run long after this returns, when the view or the network may be gone. They
// therefore hold guarded pointers, checked on use, and their own copy of the message.
QWidget *InboxThreadView::lineOf(const InboxMessage &m, bool first, const QString &myId,
                                 const std::optional<QString> &title) {
    QPointer<InboxThreadView> self(this);
    QPointer<InboxNetwork> network = _network;
    const QString chatId = _in.chatId;
    MessageActions a;
    a.links = _s.links;
    a.linkCards = linkCardsOf(_s.plugins, _s.pluginStore);
    a.shown = inboxShownOf(_s, network ? network->id() : QString(), chatId, m);
    a.shownCard = inboxShownCardOf(_s, this, a.shown);
    a.assistantAct = [network](const QString &url) {
        if (network)
            network->act(url);
    };
    a.onMenu = [self, network, chatId, m] {
        if (!self || !network)
            return;
        MessageMenuActions menu;
        menu.services = self->_s;
        // Checks the network again, as it may go away while the menu is open.
        menu.onDelete = [network, chatId, id = m.id](bool everyone) {
            if (!network)
                return;
            auto t = network->deleteMessage(chatId, id, everyone);
            Q_UNUSED(t);
        };
        showInboxMessageMenu(self, *network, chatId, m, std::move(menu));
    };
    a.onReact = [self, network, chatId, m](const QString &emoji) {
        auto t = inboxReact(QPointer<QWidget>(self.data()), network, chatId, m, emoji);
        Q_UNUSED(t);
    };
    a.onEdited = [self, network, m] {
        if (self && network)
            showInboxOriginal(self, *network, m);
    };
    // A thread's lines open their media and their people as the chat's do.
    a.onOpenMedia = [self, network](const InboxMedia &media) {
        if (self)
            openInboxMedia(self, network, self->_s.files, media);
    };
    a.onMention = [self, network](const QString &id, const QString &words) {
        if (self)
            showMentionProfile(self, network, id, words);
    };
    // Left unset for the user's own lines, for senders without an id and for networks without
    // profiles.
    if (!m.mine && !m.from.isEmpty() && network && network->hasProfiles())
        a.onPerson = [self, network, from = m.from, name = m.sender] {
            if (self)
                showInboxProfile(self, network, from, name);
        };
    return inboxLine(LineInputs{_network, chatId, m, first, myId, title, true, _s.me}, a);
}

// The rows made again are laid out later: the list keeps its place, and
// glides to its foot for new replies when it was there or they are the
// user's, once their range is known.
void InboxThreadView::keepPlace(int was, bool follow) {
    // Drops a wait left by an earlier refresh, so that only the latest place and follow choice are
    // applied.
    QObject::disconnect(_settle);
    _settle = connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this, was, follow](int, int most) {
        if (most <= 0)
            return; // the old rows left before the new ones were laid out
        // Acts once: later range changes, such as from resizing the window, must not pull the list
        // back to this place.
        QObject::disconnect(_settle);
        // If the list got shorter, the old place may lie past its end: 400 with a new range of 250
        // becomes 250.
        _scroll->verticalScrollBar()->setValue(std::min(was, most));
        if (follow)
            followToFoot();
    });
}

void InboxThreadView::followToFoot() {
    QScrollBar *bar = _scroll->verticalScrollBar();
    if (!isVisible() || bar->value() >= bar->maximum())
        return;
    // Made at the first glide and used again for later ones.
    if (!_follow) {
        // 180 ms, easing out.
        _follow = new stelvane::view::AnimationController(180, this);
        QEasingCurve easeOut(QEasingCurve::BezierSpline);
        easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        _follow->setCurve(easeOut);
        connect(_follow, &stelvane::view::AnimationController::valueChanged, this, [this](double) {
            QScrollBar *b = _scroll->verticalScrollBar();
            // Reads the foot anew at each step, so rows that grow during the glide are still
            // followed to the end. From 100 with a maximum of 500, a curved value of 0.5 gives
            // 300.
            b->setValue(int(std::lround(_followFrom + (b->maximum() - _followFrom) * _follow->curvedValue())));
        });
    }
    // Set before jumpTo, because the handler above computes from it as soon as the value changes.
    _followFrom = bar->value();
    _follow->jumpTo(0);
    _follow->animateTo(1);
}

bool inboxThreadNarrow(const QWidget *context) {
    if (!context)
        return true;
    if (shell::AppShell::maybeOf(context))
        return !shell::AppShell::wideOf(context);
    return context->window()->width() < 640;
}

QWidget *inboxThreadPanel(ThreadInputs in, InboxScreenServices services, std::function<void()> onClose) {
    // `in` is moved away here, which is why the title below is asked of the view.
    auto *view = new InboxThreadView(std::move(in), std::move(services));
    // The thread pane: "Thread", the chat's title and "Close the thread".
    auto *panel = new conversation::ThreadAside(view->title(), std::move(onClose), view);
    panel->setObjectName(QStringLiteral("thread-panel"));
    return panel;
}

void openInboxThread(QWidget *context, ThreadInputs in, InboxScreenServices services) {
    if (!in.network || !context)
        return;
    // Copied before `in` is moved into the view.
    const QString title = in.title;
    auto *view = new InboxThreadView(std::move(in), std::move(services));
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Thread");
    o.subtitle = title;
    o.body = view;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("inbox-thread-page"));
    kit::common::push(context, page);
}

bool openInboxThreadAside(QWidget *context, ThreadInputs in, InboxScreenServices services) {
    // Without a network the shell counts as missing, so the id below can read in.network freely.
    auto *shell = in.network ? shell::AppShell::maybeOf(context) : nullptr;
    if (!shell || !shell::AppShell::wideOf(context))
        return false;
    shell::ShellAside aside;
    aside.id = inboxThreadAsideId(in.network->id(), in.chatId, in.root.id);
    // Captures copies and passes copies on, so the shell can build the pane after this call has
    // returned, and more than once.
    aside.build = [in, services](std::function<void()> close) -> QWidget * {
        return inboxThreadPanel(in, services, std::move(close));
    };
    return shell->openAside(std::move(aside));
}

} // namespace quorvel::inbox_screens
