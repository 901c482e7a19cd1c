/*
 * Turns the state of the services into plain CircleView values and keeps a circle's page, its rows
 * and its menus in step with them. circleView() takes the snapshot, and CircleScreen::build()
 * compares it with the last one to keep the page, update only its list, or replace it whole.
 * Service signals go through soon(), which folds a burst of them into one build. Menu actions hold
 * copies of the circle that can age while a menu is open, so an edit looks up the current one by
 * seed with newestOf() as it runs. Those edits are coroutines nobody awaits, so each catches its
 * own failures and logs them or shows a toast.
 */
#include "quorvel_screens/circles/circle_screen.h"
#include "stelvane_base/words.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/window_title.h"
#include "quorvel_screens/circles/arrange_spaces.h"
#include "quorvel_screens/circles/blend_ui.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_page.h"
#include "quorvel_screens/circles/circle_voice.h"
#include "quorvel_screens/circles/circle_words.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/sms_space.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace circle_screen {

// Setting the seed already held emits nothing, so openCircleSpace() can call this on every press
// without waking the screens that listen.
void OpenSpaceSeed::set(std::optional<QString> seed) {
    if (seed == _value)
        return;
    _value = std::move(seed);
    // The new value is stored before the signal, because a directly connected slot may read
    // value() at once.
    Q_EMIT changed();
}

// The closing look() picks up a song that is already playing. Its signal reaches nobody, since
// nothing can be connected yet; later listeners read value() for the starting state.
MusicShown::MusicShown(SpotifyMusic *music, QObject *parent) : QObject(parent), _music(music) {
    if (_music)
        connect(_music, &SpotifyMusic::changed, this, &MusicShown::look);
    look();
}

// Reduces the player's state to a cover and a title. No player, no state or no current song all
// give an empty value, and a song without a name is shown as "Song".
void MusicShown::look() {
    std::optional<CircleMusic> next;
    if (_music && _music->state() && _music->state()->now) {
        const Song &song = _music->state()->now->song;
        next = CircleMusic{song.coverUrl(), song.name.isEmpty() ? tr("Song") : song.name};
    }
    // Player changes that leave both cover and title alone stop here, so they cost the listening
    // screens no build.
    if (next == _value)
        return;
    _value = std::move(next);
    Q_EMIT changed();
}

QString kindWord(SpaceKind kind) {
    switch (kind.id()) {
    case SpaceKind::Voice:
        return QObject::tr("Chat & voice");
    case SpaceKind::Text:
        return QObject::tr("Text");
    case SpaceKind::Files:
        return QObject::tr("Files");
    case SpaceKind::Open:
        return QObject::tr("Open space");
    }
    // Reached only for an id outside the four cases, which is worded like a voice space.
    // CircleSpaceView::icon() falls back the same way, so the word and the icon agree.
    return QObject::tr("Chat & voice");
}

QString CircleSpaceView::icon() const {
    switch (space.kind.id()) {
    case SpaceKind::Voice:
        return QStringLiteral("headphones");
    case SpaceKind::Text:
        return QStringLiteral("message-square");
    case SpaceKind::Files:
        return QStringLiteral("folder");
    case SpaceKind::Open:
        return QStringLiteral("compass");
    }
    return QStringLiteral("headphones");
}

// The three most recently active threads, newest first. With lastAt values 5, 9, 7, 9 the result
// is the first 9, the second 9, then 7, and the 5 is dropped. It sorts a copy, so the view's own
// thread order stays as the voice service gave it.
std::vector<SpaceThreadEntry> CircleSpaceView::listedThreads() const {
    std::vector<SpaceThreadEntry> out = threads;
    // Stable, so threads with equal times keep their given order and don't swap places from one
    // build to the next.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.lastAt > b.lastAt; });
    if (out.size() > 3)
        out.resize(3);
    return out;
}

// Groups the spaces for the list: those without a grouping first, then the manifest's groupings in
// their order, then names found only on spaces. With groupings A and B, and spaces x (none), y (C)
// and z (A), the sections are x alone, A with z, B empty, and C with y.
std::vector<CircleSection> CircleView::sections() const {
    QStringList order = circle.manifest.groupings();
    // A space may name a grouping the manifest doesn't list. Adding the name here keeps that space
    // visible, as the loop below only collects spaces whose grouping is in the order. An empty
    // name counts as no grouping.
    for (const CircleSpaceView &v : spaces)
        if (v.space.section && !v.space.section->isEmpty() && !order.contains(*v.space.section))
            order << *v.space.section;
    std::vector<CircleSection> out;
    CircleSection loose;
    for (const CircleSpaceView &v : spaces)
        if (!v.space.section || v.space.section->isEmpty())
            loose.spaces.push_back(v);
    // The section without a grouping appears only when it holds something, while a named one is
    // kept even when empty. Code that wants a space from a section has to check for that, as
    // landNow() does.
    if (!loose.spaces.empty())
        out.push_back(std::move(loose));
    for (const QString &g : order) {
        CircleSection s;
        s.grouping = g;
        for (const CircleSpaceView &v : spaces)
            if (v.space.section && *v.space.section == g)
                s.spaces.push_back(v);
        out.push_back(std::move(s));
    }
    return out;
}

namespace {
// Decides whether a row would look the same. A field added to CircleSpaceView and drawn in the
// list must be compared here too, or a build in which only that field moved is taken for no change
// and dropped.
bool sameSpace(const CircleSpaceView &a, const CircleSpaceView &b) {
    // Threads are compared by root, count and last time only; a difference elsewhere in an entry
    // doesn't count as a change. The order counts as well, since the vectors are compared element
    // by element.
    auto threads = [](const std::vector<SpaceThreadEntry> &t) {
        std::vector<std::tuple<QString, int, qint64>> out;
        for (const SpaceThreadEntry &e : t)
            out.emplace_back(e.root, e.count, e.lastAt);
        return out;
    };
    return a.space == b.space && a.channel.seed == b.channel.seed && a.channel.room() == b.channel.room() &&
           a.unread == b.unread && a.mentions == b.mentions && a.lastLine == b.lastLine && a.talking == b.talking &&
           a.people == b.people && a.listeners == b.listeners && a.music == b.music && a.here == b.here &&
           a.files == b.files && a.outOfBlend == b.outOfBlend && a.blended == b.blended &&
           threads(a.threads) == threads(b.threads) && a.threadSummaries == b.threadSummaries;
}
} // namespace

// Tells build() whether it may drop the new view and leave the page alone. The number of spaces is
// compared before the loop, which indexes both vectors with the same i, and a reordering counts as
// a change because spaces are matched by position.
bool sameShown(const CircleView &a, const CircleView &b) {
    if (a.circle.seed != b.circle.seed || a.openSeed != b.openSeed || a.canManage != b.canManage ||
        a.online != b.online || a.spaces.size() != b.spaces.size())
        return false;
    for (size_t i = 0; i < a.spaces.size(); ++i)
        if (!sameSpace(a.spaces[i], b.spaces[i]))
            return false;
    // Last, as the dearest: the name, picture, banner, hue and groupings.
    return a.circle.manifest.toJson() == b.circle.manifest.toJson();
}

// Collects what is drawn around the list, so build() can tell a change of the page from a change
// of its rows. The bevel is part of it and is empty when no theme is found, so a switch of chrome
// also asks for a new page.
PageChrome pageChromeOf(const CircleView &view, std::optional<bool> bevel) {
    const CircleManifest &m = view.circle.manifest;
    return PageChrome{m.name,     circle_page::circleSummary(view), m.hue,        m.icon,         m.picture,
                      m.banner(), m.by,                             m.pictureFile(), m.bannerFile(), bevel};
}

// The spaces with someone in the call, in list order. An empty talking list is also what a space
// without calls has, so text and files spaces never come out here.
std::vector<CircleSpaceView> CircleView::live() const {
    std::vector<CircleSpaceView> out;
    for (const CircleSpaceView &v : spaces)
        if (!v.talking.isEmpty())
            out.push_back(v);
    return out;
}

namespace {
// The music under a call with people, when the circle has its music plug-in on:
// the user's own song in the user's call, else what a member in it tells.
std::optional<CircleMusic> musicIn(const CircleScreenServices &s, const VoiceChannel &channel, bool here) {
    // An answer the circles service can't give counts as off, so no music is shown until the
    // plug-in is known to be on.
    if (!s.circles || !s.circles->pluginOnIn(channel, QStringLiteral("spotify")).value_or(false))
        return std::nullopt;
    // In the user's own call this answer is final: when their player has no song the result is
    // empty, and the room isn't asked.
    if (here)
        return s.music ? s.music->value() : std::nullopt;
    // What the room tells is only a title, so the cover stays empty here, unlike for the user's
    // own song.
    if (HangoutRoom *room = s.voice ? s.voice->hangoutFor(channel) : nullptr)
        if (std::optional<QString> title = room->musicInCall())
            return CircleMusic{std::nullopt, *title};
    return std::nullopt;
}
} // namespace

// Takes one snapshot of all the list shows. Each service may be null, and the fields it would fill
// then keep their defaults. The two flags affect only openSeed: a space is marked as open only in
// a wide layout where the shell shows this circle.
CircleView circleView(const CircleScreenServices &s, const Circle &circle, bool wide, bool showsCircle) {
    CircleView view;
    view.circle = circle;
    Voice *voice = s.voice;
    Circles *circles = s.circles;
    CircleBlends *blends = circles ? circles->blends() : nullptr;
    // Empty when there is no voice service or no account id. The check for the user's own messages
    // below tests for that first, so a message with an empty sender isn't labelled "You".
    const QString me = voice ? voice->me().value_or(QString()) : QString();
    VoiceSession *live = voice ? voice->liveCall() : nullptr;
    for (const CircleSpace &space : circle.manifest.ordered()) {
        CircleSpaceView v;
        v.space = space;
        v.channel = circle.channelOf(space);
        v.blended = v.channel.blended;
        // The user's call is matched by room rather than by seed, so this is true for every space
        // of the circle whose channel leads to the room of the live call.
        v.here = live && live->channel.room() == v.channel.room();
        QStringList ids;
        const bool calls = space.kind.id() == SpaceKind::Voice || space.kind.id() == SpaceKind::Open;
        if (calls && voice) {
            if (v.here) {
                // In their own call the user goes by the word "me" instead of an account id, and
                // comes first. Code that reads these ids has to translate it, as the name, picture
                // and listener lookups below do.
                ids << QStringLiteral("me");
                for (const auto &[id, member] : live->members)
                    ids << id;
            } else {
                ids = voice->inChannel(v.channel);
            }
        }
        if (voice) {
            voice->hangoutFor(v.channel); // keeps counts and last lines live
            // Builds a line such as "You: hello". For others the name carried by the message is
            // preferred, and the voice service is asked for one by id only when the message has
            // none.
            if (std::optional<HangoutMessage> last = voice->lastMessage(v.channel)) {
                QString who;
                if (!me.isEmpty() && last->from == me)
                    who = QObject::tr("You");
                else if (!last->name.isEmpty())
                    who = last->name;
                else
                    who = voice->nameOf(last->from);
                v.lastLine = who + QStringLiteral(": ") + last->summary();
            }
            v.unread = voice->unreadIn(v.channel);
            v.mentions = voice->mentionsIn(v.channel);
            for (const QString &id : ids) {
                const bool mine = id == u"me";
                const QString name = mine ? QObject::tr("You") : voice->nameOf(id);
                v.talking << name;
                const CallPicture picture = voice->pictureOf(v.channel, mine ? QStringLiteral("me") : id);
                // The third field is true for a camera or a shared screen, the fourth only for a
                // screen, so a row can tell the two apart.
                v.people.push_back({id, name, picture.camera || picture.screen, picture.screen});
            }
            if (!ids.isEmpty())
                v.music = musicIn(s, v.channel, v.here);
            // A stage counts who only listens; the user by their own id in the room.
            if (HangoutRoom *room = ids.isEmpty() ? nullptr : voice->hangoutFor(v.channel); room && room->stage()) {
                // Counts over the same ids as the talking list, so listeners are part of that
                // number and not on top of it. With "me" and two others on a stage, of whom the
                // two others only listen, talking has 3 names and listeners is 2.
                int listening = 0;
                for (const QString &id : ids)
                    listening += room->listens(id == u"me" ? room->me() : id) ? 1 : 0;
                v.listeners = listening;
            }
            // Summaries are looked up only for the threads the row lists, at most three, by
            // finding each root among the room's messages. A root that isn't among them gets no
            // entry, so a reader of threadSummaries must expect a missing key.
            v.threads = voice->threadsIn(v.channel);
            if (!v.threads.empty())
                if (HangoutRoom *room = voice->hangoutFor(v.channel))
                    for (const SpaceThreadEntry &t : v.listedThreads())
                        for (const HangoutMessage &m : room->messages())
                            if (m.id == t.root) {
                                v.threadSummaries.insert(t.root, m.summary());
                                break;
                            }
        }
        // An unknown count leaves files unset, which differs from a known 0: circleSpaceLine()
        // shows the last message for the first and "No files yet" for the second.
        if (space.kind.id() == SpaceKind::Files && s.files)
            if (std::optional<qsizetype> held = s.files->heldCount(filesChannelOf(v.channel)))
                v.files = int(*held);
        if (v.channel.blended && blends)
            v.outOfBlend = blends->outOf(space.id);
        view.spaces.push_back(std::move(v));
    }
    view.canManage = circles && circles->can(circle, CirclePerm::spaces);
    if (wide && showsCircle && s.openSeed)
        view.openSeed = s.openSeed->value();
    view.online = circles ? circles->onlineIn(circle) : 0;
    return view;
}

// Makes a new page on each call. A files space gets its own page when there is a factory for it
// and the factory returns one; otherwise it falls back to the chat screen, like the other kinds.
QWidget *circleSpacePage(const CircleScreenServices &s, const VoiceChannel &channel, const QString &key) {
    QWidget *page = nullptr;
    if (channel.kind.id() == SpaceKind::Files && s.filesSpacePage)
        page = s.filesSpacePage(channel);
    if (!page)
        page = space_kit::hangoutScreenOf(s.spaces, channel);
    // The key becomes the object name, so the page can be found by it later. An empty key leaves
    // whatever name the page was made with.
    if (!key.isEmpty())
        page->setObjectName(key);
    return page;
}

// Opens a space without touching calls; pressCircleSpace() adds the joining. The open seed and the
// read mark are set before the page is built, so the list follows the press whether the page lands
// in the shell or is pushed.
void openCircleSpace(QWidget *context, const CircleScreenServices &s, const VoiceChannel &channel) {
    if (s.circles)
        if (CircleBlends *blends = s.circles->blends())
            blends->cameBy(channel);
    if (s.openSeed)
        s.openSeed->set(channel.seed);
    if (s.voice)
        s.voice->markRead(channel);
    const QString key = QStringLiteral("circle-space-page-") + channel.seed;
    QWidget *page = circleSpacePage(s, channel, key);
    // The shell answers true once it has taken the page. Otherwise the same page is pushed on the
    // navigator, so it is never handed to both.
    if (s.showInShell && s.showInShell(context, page, key, QStringLiteral("circle")))
        return;
    kit::common::push(context, page);
}

namespace {
// Which space's call is being joined now.
QSet<QString> &joiningNow() {
    // Holds the seeds between the start and the end of joinFor(). It is shared by all screens, so
    // a second press is held off even when it comes from another one. Never deleting it means a
    // join that ends during shutdown still has a set to write to.
    static auto *joining = new QSet<QString>; // left at exit on purpose
    return *joining;
}

// The services and the channel are taken by value because the coroutine outlives the call that
// started it, and references would dangle after the first wait. The widget may be closed
// meanwhile, so it is held by a QPointer and tested before the toast.
QCoro::Task<void> joinFor(QPointer<QWidget> context, CircleScreenServices s, VoiceChannel channel) {
    // Copied out first, because the channel is moved into the join below and the seed is needed
    // again afterwards.
    const QString seed = channel.seed;
    // QCoro tasks run at once up to their first wait, so the seed is in the set before the press
    // returns and a quick second press finds it.
    joiningNow().insert(seed);
    QString failure;
    try {
        auto t = s.join(std::move(channel));
        co_await std::move(t);
    } catch (const std::exception &e) {
        // The message is only kept here, so that success and failure both go on to the line that
        // takes the seed out. A seed left in the set would block every later join of that space
        // from the list.
        failure = QString::fromUtf8(e.what());
    }
    joiningNow().remove(seed);
    if (!failure.isEmpty() && context)
        kit::common::toast(context, QObject::tr("Couldn't join: ") + failure, std::nullopt,
                           brisomar::BrisomarToastTone::danger);
}
} // namespace

// Opens the space in every case, then joins its call when all the conditions hold. The result is
// true only if a join was started, not when the page alone was opened. Only the Voice kind joins
// from a press; an Open space has calls too but is just opened.
bool pressCircleSpace(QWidget *context, const CircleScreenServices &s, const CircleSpaceView &view, bool wide) {
    openCircleSpace(context, s, view.channel);
    // These tests need no lookup and come first. The one for a join under way matters because
    // view.here stays false until the call is live, so it alone wouldn't stop a second press in
    // between.
    if (!wide || !s.join || !s.showInShell || view.space.kind.id() != SpaceKind::Voice || view.here ||
        view.outOfBlend || joiningNow().contains(view.channel.seed))
        return false;
    // A space that texts by SMS has no call to join from the list.
    if (smsTexterOf(view.space))
        return false;
    // Without the permission to speak the space still opens as a chat; the join is left out
    // quietly, with no toast.
    if (s.circles && !s.circles->allows(view.channel, CirclePerm::voice))
        return false;
    // Nor does one the user was banned from.
    if (HangoutRoom *room = s.voice ? s.voice->heldHangout(view.channel) : nullptr; room && room->removedNote())
        return false;
    // The returned task is dropped on purpose. A QCoro task keeps running without its handle, and
    // joinFor() reports its own failure.
    joinFor(context, s, view.channel);
    return true;
}

namespace {
// Leaves the circle and then steps the shell back from it. Everything it needs is held by value or
// through a QPointer, since the leaving may take longer than the screen lives.
QCoro::Task<void> leaveFor(QPointer<QWidget> context, CircleScreenServices s, Circle circle) {
    if (!s.circles)
        co_return;
    const QString name = circle.manifest.name;
    const QString seed = circle.seed;
    // Asks the shell anew on each call, and gives false once the widget is gone. It captures by
    // reference, which is sound because these variables live in the coroutine's frame across the
    // wait.
    const auto shellShows = [&] { return context && s.shellCircle && s.shellCircle(context) == seed; };
    // Read before leaving and again after it. The shell goes back only if it showed this circle
    // both times, so a user who moved elsewhere during the wait isn't popped from their new page.
    const bool shown = shellShows();
    try {
        auto t = s.circles->leave(circle);
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("leave failed: %1").arg(QString::fromUtf8(e.what())));
        if (context)
            kit::common::toast(context, QObject::tr("Couldn't leave the circle"), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
        // A failure ends here, so the "Left" toast and the step back below belong to success
        // alone.
        co_return;
    }
    if (!context)
        co_return;
    kit::common::toast(context, QObject::tr("Left %1").arg(name));
    // The shell that showed the circle goes back from it.
    if (shown && shellShows())
        if (auto *nav = stelvane::view::Navigator::of(context))
            nav->maybePop();
}
} // namespace

namespace {
// The current copy of a circle, by its seed. When the service no longer knows it, the caller's own
// copy is returned, so callers always get something to pass on. It returns a copy and not the
// service's pointer, so the result can be held across a wait.
Circle newestOf(const CircleScreenServices &s, const Circle &circle) {
    if (s.circles)
        if (const Circle *c = s.circles->bySeed(circle.seed))
            return *c;
    return circle;
}

// A change the circles service may refuse; a refusal shows nothing, a
// failure is logged rather than thrown into the press that asked.
QCoro::Task<void> editSpace(CircleScreenServices s, Circle circle, QString space, Circles::SpaceEdit edit) {
    if (!s.circles)
        co_return;
    try {
        auto t = s.circles->updateSpace(std::move(circle), std::move(space), edit);
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("space not changed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Opens a space to blending or takes it out of its blend. A refusal (false) and an exception both
// leave done false and so show the same toast, but only the exception is logged.
QCoro::Task<void> blendStep(QPointer<QWidget> context, CircleScreenServices s, Circle circle, QString space,
                            QString name, bool open) {
    CircleBlends *blends = s.circles ? s.circles->blends() : nullptr;
    if (!blends)
        co_return;
    bool done = false;
    // Both arguments are moved into the call below, and the invite step after the wait still needs
    // them, so copies are set aside first.
    const Circle asked = circle;
    const QString spaceId = space;
    try {
        if (open) {
            auto t = blends->enable(std::move(circle), std::move(space));
            done = co_await std::move(t);
        } else {
            auto t = blends->leave(std::move(circle), std::move(space));
            done = co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("blend not changed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!context)
        co_return;
    // A success when leaving shows nothing of its own. After opening, the circle is looked up
    // again, because the copy from before the wait may not yet have the space as an opened blend.
    if (done) {
        // Opened: on to inviting circles into it.
        if (open && s.inviteCircle)
            s.inviteCircle(context, newestOf(s, asked), spaceId);
        co_return;
    }
    kit::common::toast(context,
                       open ? QObject::tr("Couldn't open %1 to blend").arg(name) : QObject::tr("Couldn't change the blend"),
                       std::nullopt, brisomar::BrisomarToastTone::danger);
}

QString kindDetail(SpaceKind kind) {
    switch (kind.id()) {
    case SpaceKind::Voice:
        return QObject::tr("A chat with a call anyone can hop into");
    case SpaceKind::Text:
        return QObject::tr("Just messages, no call");
    case SpaceKind::Files:
        return QObject::tr("Share files and pictures, with a chat beside them");
    case SpaceKind::Open:
        return QObject::tr("A room you walk around in: hear who is near you");
    }
    // An unknown kind gets no detail line, unlike its word and icon, which fall back to those of a
    // voice space.
    return {};
}

// Borrows the choice in CircleSpaceView::icon() by filling in a blank view with only the kind, so
// the menu and the list can't show different icons for it. A name the icon set doesn't know gives
// the headphones.
stelvane::icons::LucideIcon kindIcon(SpaceKind kind) {
    CircleSpaceView v;
    v.space.kind = kind;
    return stelvane::icons::iconNamed(v.icon()).value_or(lucide::headphones);
}
} // namespace

// Gives titles such as "Lounge · Text". A blended space says "Blend" in place of its kind.
QString circleSpaceMenuTitle(const CircleSpaceView &view) {
    return view.space.name + QStringLiteral(" · ") + (view.blend() ? QObject::tr("Blend") : kindWord(view.space.kind));
}

namespace {

// Settings and the blend's choices, by whether the space hosts a blend, is a guest in one, or neither.
void blendMenuChoices(QList<kit::Choice> &out, QPointer<QWidget> guard, const CircleScreenServices &s,
                      const Circle &circle, const CircleSpaceView &view) {
    const QString id = view.space.id;
    const QString name = view.space.name;
    const std::optional<BlendHost> hosted = SpaceBlend::hostOf(view.space);
    const bool host = hosted.has_value();
    const bool guest = SpaceBlend::guestOf(view.space).has_value();
    const bool calls = view.space.kind.id() == SpaceKind::Voice || view.space.kind.id() == SpaceKind::Open;
    // A guest's settings belong to the circle that hosts the blend, so they aren't offered here.
    // The hint about private calls is added only for the two kinds that have calls.
    if (!guest && s.spaceSettings)
        out << kit::Choice{QObject::tr("Settings"), lucide::settings,
                           [guard, s, circle, id] {
                               if (guard)
                                   s.spaceSettings(guard, newestOf(s, circle), id);
                           },
                           false, {}, calls ? QObject::tr("Make the call private, and more") : QString()};
    // The blend's own mark leads its choices.
    const auto mark = [kit = s.spaces] { return space_kit::blendMarkOf(kit, 18); };
    // The test for a host comes first, since hosted is empty otherwise and roomForMore() must not
    // be reached through it.
    if (host && hosted->roomForMore() && s.inviteCircle)
        out << kit::Choice{QObject::tr("Invite a circle"), lucide::link,
                           [guard, s, circle, id] {
                               if (guard)
                                   s.inviteCircle(guard, newestOf(s, circle), id);
                           },
                           false, mark, QObject::tr("Into this blend")};
    // No test of the guard is needed in this press: blendStep() takes the QPointer itself, does
    // the change even if the widget is gone, and leaves out only the toast and the invite.
    if (!host && !guest)
        out << kit::Choice{QObject::tr("Open to blend"), lucide::link,
                           [guard, s, circle, id, name] { blendStep(guard, s, newestOf(s, circle), id, name, true); },
                           false, mark, QObject::tr("Share it with other circles")};
    // A guest space already out of its blend is removed without a question, as nothing is shared
    // any more. One still in it gets the choice below instead, which asks first. The two
    // conditions exclude each other, so a menu never shows both.
    if (guest && view.outOfBlend)
        out << kit::Choice{QObject::tr("Remove it from the list"), lucide::x,
                           [guard, s, circle, id, name] { blendStep(guard, s, newestOf(s, circle), id, name, false); },
                           false, {}, QObject::tr("No longer shared with this circle")};
    if (guest && !view.outOfBlend)
        out << kit::Choice{QObject::tr("Leave the blend"), lucide::logOut, [guard, s, circle, id, name] {
                               // The blend screens' own question: "Take {circle} out of {blend}?".
                               if (guard)
                                   blend_ui::confirmLeaveBlend(guard, s.circles, newestOf(s, circle), name, id);
                           },
                           true};
}

} // namespace

// The choices for one space, in menu order. Everyone gets Open and Mark as read; the rest needs
// the permission to manage spaces. The presses run later, so they capture values and a QPointer
// and never the references passed in.
QList<kit::Choice> circleSpaceMenuChoices(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                                          const CircleSpaceView &view) {
    QPointer<QWidget> guard(context);
    const QString id = view.space.id;
    const QString name = view.space.name;
    QList<kit::Choice> out;
    out << kit::Choice{QObject::tr("Open"), kindIcon(view.space.kind), [guard, s, channel = view.channel] {
                           if (guard)
                               openCircleSpace(guard, s, channel);
                       }};
    out << kit::Choice{QObject::tr("Mark as read"), lucide::checkCheck, [s, channel = view.channel] {
                           if (s.voice)
                               s.voice->markRead(channel);
                       }};
    // Asked of the newest circle, as rights may have changed since the row was drawn. The answer
    // holds for this menu only; the service can still refuse an edit made from it later.
    const bool canManage = s.circles && s.circles->can(newestOf(s, circle), CirclePerm::spaces);
    if (!canManage)
        return out;
    blendMenuChoices(out, guard, s, circle, view);
    // The outer press needs the widget to ask its question. The inner one, run with the answer,
    // doesn't capture it, so the rename goes through even if the screen closed in the meantime.
    out << kit::Choice{QObject::tr("Rename"), lucide::pencil, [guard, s, circle, id, name] {
                           if (!guard)
                               return;
                           new_circle::askCircleWords(
                               guard,
                               [s, circle, id](QString text) {
                                   Circles::SpaceEdit edit;
                                   edit.name = text;
                                   editSpace(s, newestOf(s, circle), id, edit);
                               },
                               QObject::tr("Rename %1").arg(name), std::nullopt, name);
                       }};
    // The present grouping is captured when the menu is built and fills the field to begin with,
    // so confirming it unchanged keeps the space where it is.
    out << kit::Choice{QObject::tr("Grouping"), lucide::listTree,
                       [guard, s, circle, id, name, section = view.space.section.value_or(QString())] {
                           if (!guard)
                               return;
                           new_circle::askCircleWords(
                               guard,
                               [s, circle, id](QString text) {
                                   Circles::SpaceEdit edit;
                                   // An empty answer is sent as clearSection and not as an empty
                                   // name, so the service is told outright to remove the grouping.
                                   // Only one of the two fields is ever set.
                                   if (text.isEmpty())
                                       edit.clearSection = true;
                                   else
                                       edit.section = text;
                                   editSpace(s, newestOf(s, circle), id, edit);
                               },
                               QObject::tr("Grouping for %1").arg(name),
                               QObject::tr("Spaces in the same grouping are listed together. Leave it empty for none."),
                               section);
                       }};
    // One choice for each offered kind except the present one. The edit sets only the kind and is
    // copied into the press, so each choice carries its own.
    for (const SpaceKind &kind : circle_face::spaceKindsOffered()) {
        if (kind == view.space.kind)
            continue;
        Circles::SpaceEdit edit;
        edit.kind = kind;
        out << kit::Choice{QObject::tr("Make it ") + kindWord(kind).toLower(), kindIcon(kind),
                           [s, circle, id, edit] { editSpace(s, newestOf(s, circle), id, edit); }, false, {},
                           kindDetail(kind)};
    }
    if (s.arrangePage)
        out << kit::Choice{QObject::tr("Arrange spaces"), lucide::gripVertical, [guard, s, circle] {
                               if (guard)
                                   openArrangeSpaces(guard, s, circle);
                           }};
    out << kit::Choice{QObject::tr("Delete space"), lucide::trash,
                       [guard, s, circle, space = view.space] {
                           if (guard)
                               arrange_spaces::confirmRemoveCircleSpace(guard, s.circles, newestOf(s, circle), space);
                       },
                       true};
    return out;
}

void showCircleSpaceMenu(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                         const CircleSpaceView &view) {
    kit::ChoicesOptions o;
    o.title = circleSpaceMenuTitle(view);
    kit::common::showChoices(context, circleSpaceMenuChoices(context, s, circle, view), o);
}

// A menu with a single choice serves as the question: closing it without choosing never reaches
// leaveFor(). The circle's name is put in the title from the copy passed in.
void confirmLeaveCircle(QWidget *context, const CircleScreenServices &s, const Circle &circle) {
    QPointer<QWidget> guard(context);
    kit::Choice leave{QObject::tr("Leave circle"), lucide::logOut, [guard, s, circle] { leaveFor(guard, s, circle); },
                      true};
    kit::ChoicesOptions o;
    o.title = QObject::tr("Leave %1? It goes from your list; its link brings you back.").arg(circle.manifest.name);
    kit::common::showChoices(context, {leave}, o);
}

void openCircleSettings(QWidget *context, const CircleScreenServices &s, const Circle &circle) {
    if (context && s.openSettings)
        s.openSettings(context, newestOf(s, circle));
}

// Opens the form for a new space, in a grouping when one is given. The factory may return null,
// and then nothing opens. The circle is the newest one, so the form starts from current groupings.
void openCircleNewSpace(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                        std::optional<QString> section) {
    if (!context || !s.newSpacePage)
        return;
    QWidget *page = s.newSpacePage(newestOf(s, circle), section);
    if (!page)
        return;
    // The grouping is part of the key, so the forms for two groupings of one circle are different
    // pages to the shell. Without a grouping the key simply ends in a dash.
    const QString key = QStringLiteral("circle-new-%1-%2").arg(circle.seed, section.value_or(QString()));
    if (s.showInShell && s.showInShell(context, page, key, QStringLiteral("circle-new")))
        return;
    kit::common::push(context, page);
}

// The page is asked for by seed and not given a copy of the circle. Unlike a space or the new
// space form, it is pushed directly and never offered to the shell.
void openArrangeSpaces(QWidget *context, const CircleScreenServices &s, const Circle &circle) {
    if (!context || !s.arrangePage)
        return;
    if (QWidget *page = s.arrangePage(circle.seed))
        kit::common::push(context, page);
}

// Has three answers: nullopt accepts the name, an empty string refuses it in silence, and a text
// refuses it with words to show. With a grouping "Games", the input "   " gives the empty string,
// " Games " gives the sentence, and "Music" gives nullopt.
std::optional<QString> newGroupingRefusal(const Circle &circle, const QString &text) {
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QString();
    // The comparison is exact and respects case, so "games" may stand beside "Games".
    if (circle.manifest.groupings().contains(name))
        return QObject::tr("There's a grouping called %1 already.").arg(name);
    return std::nullopt;
}

namespace {
// Step 0 adds grouping a, 1 renames a to b, and any other value removes a; b is ignored except for
// the rename. Failures are only logged, so the list just stays as it was.
QCoro::Task<void> groupingStep(CircleScreenServices s, Circle circle, int step, QString a, QString b) {
    if (!s.circles)
        co_return;
    try {
        if (step == 0) {
            auto t = s.circles->addGrouping(std::move(circle), std::move(a));
            co_await std::move(t);
        } else if (step == 1) {
            auto t = s.circles->renameGrouping(std::move(circle), std::move(a), std::move(b));
            co_await std::move(t);
        } else {
            auto t = s.circles->removeGrouping(std::move(circle), std::move(a));
            co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("grouping not changed: %1").arg(QString::fromUtf8(e.what())));
    }
}
} // namespace

namespace {
// Serves both drops from a drag. With groupingIndex set, the space argument holds the name of a
// grouping to move and the other two are ignored; without it, the argument is a space id placed by
// grouping and before.
QCoro::Task<void> placeStep(CircleScreenServices s, Circle circle, QString space, std::optional<QString> grouping,
                            std::optional<QString> before, std::optional<int> groupingIndex) {
    if (!s.circles)
        co_return;
    try {
        if (groupingIndex) {
            auto t = s.circles->moveGrouping(std::move(circle), std::move(space), *groupingIndex);
            co_await std::move(t);
        } else {
            auto t = s.circles->placeSpace(std::move(circle), std::move(space), std::move(grouping), std::move(before));
            co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("not placed: %1").arg(QString::fromUtf8(e.what())));
    }
}
} // namespace

void placeCircleSpace(const CircleScreenServices &s, const Circle &circle, const QString &space,
                      std::optional<QString> grouping, std::optional<QString> before) {
    placeStep(s, newestOf(s, circle), space, std::move(grouping), std::move(before), std::nullopt);
}

void moveCircleGrouping(const CircleScreenServices &s, const Circle &circle, const QString &grouping, int index) {
    placeStep(s, newestOf(s, circle), grouping, std::nullopt, std::nullopt, index);
}

// Asks for a name and adds the grouping. It does no permission check itself: in the list it is
// reached from handlers that listHandlers() sets only for those who can manage spaces.
void askNewCircleGrouping(QWidget *context, const CircleScreenServices &s, const Circle &circle) {
    QPointer<QWidget> guard(context);
    new_circle::askCircleWords(
        context,
        [guard, s, circle](QString text) {
            // The name is checked against the circle as it is when the answer comes, since another
            // member may have added the same grouping while the question was open. That same copy
            // goes to the service.
            const Circle now = newestOf(s, circle);
            if (const std::optional<QString> refusal = newGroupingRefusal(now, text)) {
                if (!refusal->isEmpty() && guard)
                    kit::common::toast(guard, *refusal);
                return;
            }
            // Trimmed again, because the check above trims only its own copy. Otherwise the stored
            // name could differ from the one that was checked.
            groupingStep(s, now, 0, text.trimmed(), {});
        },
        QObject::tr("New grouping"));
}

QList<kit::Choice> circleListMenuChoices(QWidget *context, const CircleScreenServices &s, const Circle &circle) {
    QPointer<QWidget> guard(context);
    QList<kit::Choice> out;
    if (s.newSpacePage)
        out << kit::Choice{QObject::tr("New space"), lucide::plus, [guard, s, circle] {
                               if (guard)
                                   openCircleNewSpace(guard, s, circle);
                           }};
    out << kit::Choice{QObject::tr("New grouping"), lucide::listTree,
                       [guard, s, circle] {
                           if (guard)
                               askNewCircleGrouping(guard, s, circle);
                       },
                       false, {}, QObject::tr("Drag spaces under it")};
    return out;
}

void showCircleListMenu(QWidget *context, const CircleScreenServices &s, const Circle &circle) {
    kit::ChoicesOptions o;
    o.title = circle.manifest.name;
    kit::common::showChoices(context, circleListMenuChoices(context, s, circle), o);
}

// The menu of one grouping heading. The presses hold the grouping by its name, as groupings have
// no other handle here, so a rename from elsewhere while the menu is open leaves them with the
// former name.
QList<kit::Choice> circleGroupingMenuChoices(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                                             const QString &grouping) {
    QPointer<QWidget> guard(context);
    QList<kit::Choice> out;
    if (s.newSpacePage)
        out << kit::Choice{QObject::tr("New space in %1").arg(grouping), lucide::plus, [guard, s, circle, grouping] {
                               if (guard)
                                   openCircleNewSpace(guard, s, circle, grouping);
                           }};
    out << kit::Choice{QObject::tr("New grouping"), lucide::listTree, [guard, s, circle] {
                           if (guard)
                               askNewCircleGrouping(guard, s, circle);
                       }};
    out << kit::Choice{QObject::tr("Rename grouping"), lucide::pencil, [guard, s, circle, grouping] {
                           if (!guard)
                               return;
                           new_circle::askCircleWords(
                               guard,
                               [s, circle, grouping](QString text) {
                                   groupingStep(s, newestOf(s, circle), 1, grouping, text);
                               },
                               QObject::tr("Rename %1").arg(grouping), std::nullopt, grouping);
                       }};
    // Needs no widget and asks no question, so nothing is guarded here. The service is given just
    // the name of the grouping.
    out << kit::Choice{QObject::tr("Remove grouping"), lucide::trash,
                       [s, circle, grouping] { groupingStep(s, newestOf(s, circle), 2, grouping, {}); }, true, {},
                       QObject::tr("Its spaces stay, under no grouping")};
    return out;
}

void showCircleGroupingMenu(QWidget *context, const CircleScreenServices &s, const Circle &circle,
                            const QString &grouping) {
    kit::ChoicesOptions o;
    o.title = grouping;
    kit::common::showChoices(context, circleGroupingMenuChoices(context, s, circle, grouping), o);
}

// The circle's own menu. Choices appear only when their page or callback exists and, where it
// matters, the permission too; marking as read, members and leaving are there for everyone.
QList<kit::Choice> circleMenuChoices(QWidget *context, const CircleScreenServices &s, const Circle &circle) {
    QPointer<QWidget> guard(context);
    const QString seed = circle.seed;
    // Used for the permission checks while the menu is built. The presses don't capture it but
    // look the circle up again, since the menu may stay open for a while.
    const Circle now = newestOf(s, circle);
    QList<kit::Choice> choices;
    choices << kit::Choice{QObject::tr("Mark as read"), lucide::checkCheck, [s, circle] {
                               if (s.circles)
                                   s.circles->markRead(newestOf(s, circle));
                           }};
    choices << kit::Choice{QObject::tr("Members"), lucide::users, [guard, s, circle] {
                               if (!guard)
                                   return;
                               // Beside the circle in a shell, else the drawer.
                               if (s.toggleMembers && s.toggleMembers(guard, circle.seed))
                                   return;
                               members_drawer::showCircleMembers(guard, s.members, newestOf(s, circle));
                           }};
    if (s.members.invitePeople && s.circles && s.circles->can(now, CirclePerm::invite))
        choices << kit::Choice{QObject::tr("Invite people"), lucide::userPlus, [guard, s, circle] {
                                   if (guard)
                                       s.members.invitePeople(guard, newestOf(s, circle));
                               }};
    const bool manages = s.circles && s.circles->can(now, CirclePerm::spaces);
    if (manages && s.newSpacePage)
        choices << kit::Choice{QObject::tr("New space"), lucide::plus, [guard, s, circle] {
                                   if (guard)
                                       openCircleNewSpace(guard, s, circle);
                               }};
    if (manages && s.arrangePage)
        choices << kit::Choice{QObject::tr("Arrange spaces"), lucide::listTree,
                               [guard, s, circle] {
                                   if (guard)
                                       openArrangeSpaces(guard, s, circle);
                               },
                               false, {}, QObject::tr("Move, rename or delete them")};
    if (s.openSettings)
        choices << kit::Choice{QObject::tr("Circle settings"), lucide::settings, [guard, s, circle] {
                                   if (guard)
                                       openCircleSettings(guard, s, circle);
                               }};
    choices << kit::Choice{QObject::tr("Leave circle"), lucide::logOut,
                           [guard, s, circle] {
                               if (guard)
                                   confirmLeaveCircle(guard, s, newestOf(s, circle));
                           },
                           true};
    return choices;
}

void showCircleMenu(QWidget *context, const CircleScreenServices &s, const Circle &circle) {
    kit::ChoicesOptions o;
    o.title = newestOf(s, circle).manifest.name;
    kit::common::showChoices(context, circleMenuChoices(context, s, circle), o);
}

} // namespace circle_screen

namespace circle_list {

QString talkingAlone(const QString &name) {
    if (name == u"You")
        return QObject::tr("You're talking");
    return stelvane::words::t(QStringLiteral("{name} is talking"), {{QStringLiteral("name"), name}});
}

// Picks the one line under a space's name. The order is: no longer shared, then people in the
// call, then the last message, or the file count for a files space. An empty result means there is
// nothing to say.
std::optional<QString> circleSpaceLine(const circle_screen::CircleSpaceView &view) {
    if (view.outOfBlend)
        return QObject::tr("No longer shared with this circle");
    if (view.talking.size() == 1)
        return talkingAlone(view.talking.front());
    if (view.talking.size() > 1)
        return stelvane::words::t(QStringLiteral("{n} talking"), {{QStringLiteral("n"), QString::number(view.talking.size())}});
    if (view.space.kind.id() != SpaceKind::Files)
        return view.lastLine;
    // In a files space the count normally wins, and the last message takes its place only while
    // something is unread. With 3 files and a last message, 0 unread gives "3 files" and 2 unread
    // gives the message.
    if (!view.files || (view.lastLine && view.unread > 0))
        return view.lastLine;
    if (*view.files == 0)
        return QObject::tr("No files yet");
    return stelvane::words::t(*view.files == 1 ? QStringLiteral("{n} file") : QStringLiteral("{n} files"), {{QStringLiteral("n"), QString::number(*view.files)}});
}

} // namespace circle_list

// All signals lead to soon(), so no service redraws the screen directly. The first page is built
// at once instead of being scheduled, so the screen is never shown empty.
CircleScreen::CircleScreen(QString seed, circle_screen::CircleScreenServices services, QWidget *parent)
    : QWidget(parent), _seed(std::move(seed)), _s(std::move(services)) {
    setObjectName(QStringLiteral("circle-") + _seed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_s.circles)
        connect(_s.circles, &Circles::changed, this, &CircleScreen::soon);
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, &CircleScreen::soon);
    if (_s.openSeed)
        connect(_s.openSeed, &circle_screen::OpenSpaceSeed::changed, this, &CircleScreen::soon);
    if (_s.music)
        connect(_s.music, &circle_screen::MusicShown::changed, this, &CircleScreen::soon);
    if (_s.files)
        connect(_s.files, &FilesStore::changed, this, &CircleScreen::soon); // a files space's count
    rebuild();
}

CircleScreen::~CircleScreen() = default;

void CircleScreen::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    // One build after the turn, however many changes came in it.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the build, so a change signalled while it runs schedules another one and
        // isn't lost.
        _scheduled = false;
        build(false);
    });
}

bool CircleScreen::event(QEvent *e) {
    if (e->type() == QEvent::ParentChange)
        soon(); // the shell above may say wide now
    // The chrome can differ after a move to another parent, on being shown, or when the tokens
    // change, so each of these checks it. The event still goes on to QWidget.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show ||
        e->type() == brisomar::TokensChangedEvent::eventType())
        followChrome();
    return QWidget::event(e);
}

void CircleScreen::followChrome() {
    // Reading the tokens here also subscribes the screen to their changes.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // Nothing to follow without a theme, before the first page, on the page of a circle that was
    // left, or when the page already has this bevel.
    if (!t || !_page || _left || _bevel == kit::settings_kit::bevel(*t))
        return;
    // The page is replaced only after the present event is done. The bevel is compared again then,
    // because several events may each have queued a check, and the first rebuild makes the others
    // needless.
    QTimer::singleShot(0, this, [this] {
        const brisomar::TokensPtr now = brisomar::BrisomarTheme::maybeOf(this);
        if (now && _bevel != kit::settings_kit::bevel(*now))
            rebuild(); // the panel, the banner and the title change
    });
}

void CircleScreen::rebuild() { build(true); }

// Ends in one of four ways: held back during a drag, dropped because nothing shown changed, done
// by updating the title and list in place, or done by replacing the page. With always set the
// second is skipped, as for a theme change, which the view itself doesn't record.
void CircleScreen::build(bool always) {
    if (_list && _list->arena()->dragging()) {
        _heldBack = true;
        return;
    }
    const Circle *circle = _s.circles ? _s.circles->bySeed(_seed) : nullptr;
    std::optional<circle_screen::CircleView> next;
    if (circle) {
        const bool wide = _s.wide && _s.wide(this);
        // Without the callback the circle is taken to be shown, so the open space is still marked
        // in a wide layout.
        const bool shows = !_s.showsCircle || _s.showsCircle(this);
        next = circle_screen::circleView(_s, *circle, wide, shows);
        // Most notifies of the spaces service change nothing shown here.
        if (!always && _page && _view && circle_screen::sameShown(*_view, *next)) {
            ++_kept;
            return;
        }
    }
    // Counts each build that got past the check above, including those that only update the list;
    // _kept counts the dropped ones.
    ++_builds;
    if (next && !_left && _page && _scroll && _chrome) {
        // The page stays while only its title's summary (spaces, people on) moves.
        circle_screen::PageChrome now = circle_screen::pageChromeOf(*next, bevelNow());
        // The summary is evened out before comparing, so any other difference, such as the name,
        // the picture or the bevel, still leads to a new page. If one more person comes online,
        // only the title's summary is set and the list updated.
        circle_screen::PageChrome kept = *_chrome;
        kept.summary = now.summary;
        if (kept == now) {
            if (auto *title = _page->findChild<CircleTitle *>())
                title->setSummary(now.summary);
            // Both are stored before the list is updated, so the next build compares with what is
            // really on screen, and the title's menu, which reads _view, acts on the same circle.
            _chrome = std::move(now);
            _view = std::move(next);
            swapList(*_view);
            return;
        }
    }
    QWidget *page = nullptr;
    // Read before pageFor() runs, because that puts a new scroll area in _scroll and the old
    // position would be lost.
    int scrolled = _scroll ? _scroll->verticalScrollBar()->value() : 0;
    if (!next) {
        _view.reset();
        _chrome.reset();
        // The page for a left circle never changes, so it is kept for as long as the circle stays
        // unknown. If the circle returns, _left is cleared and a full page is built.
        if (_left && _page)
            return;
        _left = true;
        page = leftPage();
    } else {
        _left = false;
        _view = std::move(next);
        page = pageFor(*_view);
    }
    // Replacing only changes the layout's slot: the old page remains a child of the screen until
    // its deferred deletion, so it is hidden to keep it from showing over the new one. Deferring
    // matters because the build may have been set off from inside that page.
    if (_page) {
        layout()->replaceWidget(_page, page);
        _page->hide();
        _page->deleteLater();
    } else {
        layout()->addWidget(page);
    }
    _page = page;
    if (_scroll)
        _scroll->verticalScrollBar()->setValue(scrolled);
    // A landing asked for before the circle was known is still pending, and is tried again now
    // that a page stands.
    if (_landing)
        landNow();
}

// Asks for the circle's landing space to be opened. If that isn't possible yet the wish is kept,
// and build() takes it up after placing a new page.
void CircleScreen::land() {
    _landing = true;
    landNow();
}

// Uses the space the circles service names, else the first space in the order the list shows. With
// no circle, view or space it returns with _landing still set. It opens the space without joining
// its call, unlike a press on the row.
void CircleScreen::landNow() {
    const Circle *circle = _s.circles ? _s.circles->bySeed(_seed) : nullptr;
    if (!circle || !_view)
        return;
    std::optional<VoiceChannel> to = _s.circles->landingOf(*circle);
    if (!to)
        for (const circle_screen::CircleSection &section : _view->sections())
            if (!section.spaces.empty()) {
                to = section.spaces.front().channel;
                break;
            }
    if (!to)
        return;
    // Cleared before opening, so a build caused by the opening doesn't land a second time.
    _landing = false;
    circle_screen::openCircleSpace(this, _s, *to);
}

// Empty when there is no theme, which is the same value pageFor() stores, so the two can be
// compared directly.
std::optional<bool> CircleScreen::bevelNow() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    return t ? std::optional<bool>(kit::settings_kit::bevel(*t)) : std::nullopt;
}

// Updates the rows and leaves the page around them in place. New handlers are passed each time
// because they carry a copy of the circle and depend on whether the user can manage it.
void CircleScreen::swapList(const circle_screen::CircleView &view) {
    // The kept list updates its rows in place.
    if (_list && _scroll->widget() == _list) {
        _list->present(view, listHandlers(view));
        return;
    }
    const int scrolled = _scroll->verticalScrollBar()->value();
    // The scroll area deletes the old list as it takes the new one: taken out
    // first, the old one would be carried to a window of its own on its way.
    if (QWidget *old = _scroll->widget())
        old->hide();
    _scroll->setWidget(listFor(view));
    _scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *CircleScreen::leftPage() {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addStretch(1);
    auto *sentence = new brisomar::Tr(QStringLiteral("You left this circle."));
    sentence->setTextFormat(Qt::PlainText);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setObjectName(QStringLiteral("circle-left"));
    column->addWidget(sentence);
    column->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = tr("Circle");
    o.body = body;
    o.showBack = true;
    return new brisomar::QuorvelPage(std::move(o));
}

// Makes the presses the list and its rows call. They may outlive this screen in a row or an open
// menu, so each holds a QPointer and does nothing once it is gone. They read the services through
// the screen and not from copies of their own.
CircleSpaceListHandlers CircleScreen::listHandlers(const circle_screen::CircleView &view) {
    QPointer<CircleScreen> self(this);
    // One copy of the circle for every handler: the rows copy their handlers.
    const auto circle = std::make_shared<const Circle>(view.circle);
    CircleSpaceListHandlers h;
    h.onSpace = [self](const circle_screen::CircleSpaceView &v) {
        if (self)
            circle_screen::pressCircleSpace(self, self->_s, v, self->_s.wide && self->_s.wide(self));
    };
    h.onSpaceMenu = [self, circle](const circle_screen::CircleSpaceView &v) {
        if (self)
            circle_screen::showCircleSpaceMenu(self, self->_s, *circle, v);
    };
    h.onThread = [self](const circle_screen::CircleSpaceView &v, const SpaceThreadEntry &entry) {
        if (!self)
            return;
        // The thread is asked for before the space opens, so the request is already there when the
        // page is built. After that it acts like a press on the row, joining the call included.
        if (self->_s.askThread)
            self->_s.askThread(entry.root, v.channel.seed);
        circle_screen::pressCircleSpace(self, self->_s, v, self->_s.wide && self->_s.wide(self));
    };
    // The managing handlers stay unset for everyone else. sameShown() compares canManage, so
    // gaining or losing the permission isn't dropped as no change and brings a new set.
    if (view.canManage) {
        const auto &managed = circle;
        h.onNewSpace = [self, managed](std::optional<QString> grouping) {
            if (self)
                circle_screen::openCircleNewSpace(self, self->_s, *managed, grouping);
        };
        // Taken back when there is no page to open, so the list isn't given a press that would do
        // nothing.
        if (!_s.newSpacePage)
            h.onNewSpace = nullptr;
        h.onGroupingMenu = [self, managed](const QString &grouping) {
            if (self)
                circle_screen::showCircleGroupingMenu(self, self->_s, *managed, grouping);
        };
        h.onListMenu = [self, managed] {
            if (self)
                circle_screen::showCircleListMenu(self, self->_s, *managed);
        };
        h.onPlace = [self, managed](const QString &space, std::optional<QString> grouping, std::optional<QString> before) {
            if (self)
                circle_screen::placeCircleSpace(self->_s, *managed, space, std::move(grouping), std::move(before));
        };
        h.onMoveGrouping = [self, managed](const QString &grouping, int index) {
            if (self)
                circle_screen::moveCircleGrouping(self->_s, *managed, grouping, index);
        };
    }
    h.pieces = _s.spaces;
    h.pillRoom = _s.pillRoom;
    // Holds its own copies of the two press handlers, since h is returned and gone by the time a
    // row calls this. The room may be null without a voice service, and the result is null once
    // the screen has been destroyed.
    h.voicePeople = [self, onSpace = h.onSpace, onMenu = h.onSpaceMenu](const circle_screen::CircleSpaceView &v) -> QWidget * {
        if (!self)
            return nullptr;
        HangoutRoom *room = self->_s.voice ? self->_s.voice->hangoutFor(v.channel) : nullptr;
        return new CircleVoicePeople(v, self->_s.spaces, room, [onSpace, v] { onSpace(v); }, [onMenu, v] { onMenu(v); },
                                     self->_s.covers);
    };
    return h;
}

// Creates a list and makes it the current one, whose drag state build() asks about.
CircleSpaceList *CircleScreen::listFor(const circle_screen::CircleView &view) {
    auto *list = new CircleSpaceList(view, listHandlers(view));
    _list = list;
    // A change during a drag waits for the drop, so the row stays in hand.
    connect(list->arena(), &CircleDragArena::ended, this, [this] {
        // Builds only if something came in during the drag. It goes through soon(), so the change
        // the drop itself causes can fall into the same build.
        if (_heldBack) {
            _heldBack = false;
            soon();
        }
    });
    return list;
}

// Builds the full page and, on the way, resets the members that describe it: _list, _scroll,
// _bevel, _chrome and _bannerShown. It doesn't place the page; build() puts it in the layout and
// brings back the scroll position.
QWidget *CircleScreen::pageFor(const circle_screen::CircleView &view) {
    QPointer<CircleScreen> self(this);
    CircleSpaceList *list = listFor(view);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("circle-space-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    _scroll = scroll;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const bool bevel = t && kit::settings_kit::bevel(*t);
    // No theme is kept apart from a theme without bevel. Once a theme is found, followChrome()
    // sees the difference and rebuilds, which is what adds the banner.
    _bevel = t ? std::optional<bool>(bevel) : std::nullopt;
    _chrome = circle_screen::pageChromeOf(view, _bevel);

    brisomar::QuorvelPageOptions o;
    o.heading = view.circle.manifest.name;
    // A copy for the lambdas and the parts below, because the mark may be made again after the
    // view has been replaced.
    const Circle circle = view.circle;
    o.mark = brisomar::TitleBarMark{circle_face::circleIconOf(circle.manifest.icon),
                                    [circle] { return static_cast<QWidget *>(CircleFace::of(circle, 18)); }, 18};
    // The kept page's menu acts on the view shown now.
    auto onMenu = [self] {
        if (self && self->_view)
            circle_screen::showCircleMenu(self, self->_s, self->_view->circle);
    };
    o.onTitle = onMenu;
    // Under the bevelled chrome: no banner, and the title in its own inks.
    const bool overPicture = !bevel && circle.manifest.banner().has_value();
    o.titleWidget = new CircleTitle(view, overPicture, onMenu);
    // Zero means this page has no banner, and the scroll handler below returns at once on it.
    _bannerShown = 0;
    // The banner's height is worked out from the tokens, so there is none without a theme, just as
    // there is none under the bevel. White for the back button is chosen only when a picture lies
    // beneath it.
    if (!bevel && t) {
        o.banner = new CircleBanner(circle, _s.files, onMenu);
        const double scrolled = _scroll ? _scroll->verticalScrollBar()->value() : 0;
        o.bannerHeight = circle_page::bannerHeightAt(kit::settings_kit::rem(*t), t->space(2), scrolled);
        _bannerShown = o.bannerHeight;
        if (overPicture)
            o.backColor = QColor(Qt::white);
    }
    o.body = new CircleListFrame(scroll, bevel, _s.pillRoom);
    o.showBack = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    // The banner shrinks one pixel per pixel scrolled, down to its least.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, page](int offset) {
        const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(this);
        auto *box = page->findChild<QWidget *>(QStringLiteral("page-banner"));
        if (!tokens || !box || _bannerShown <= 0)
            return;
        const double next = circle_page::bannerHeightAt(kit::settings_kit::rem(*tokens), tokens->space(2), offset);
        // Each height is rounded before subtracting, to move by whole pixels. From 100.4 to 99.6
        // both round to 100 and nothing happens; 100.4 stays stored, so a further step to 99.4
        // gives 99 - 100 = -1. Small steps add up this way and aren't lost.
        const int delta = int(std::round(next)) - int(std::round(_bannerShown));
        if (delta == 0)
            return;
        _bannerShown = next;
        // The difference is added to the box's present height instead of setting the banner's
        // height outright, so anything else included in that height is kept.
        box->setFixedHeight(box->minimumHeight() + delta);
    });
    // The wrapper is what build() holds as _page. The title and the banner are looked up with
    // findChild(), which searches all levels, so the extra layer doesn't hide them.
    auto *titled = new kit::WindowTitle(circle.manifest.name, true, page);
    titled->setObjectName(QStringLiteral("circle-page"));
    return titled;
}

} // namespace quorvel
