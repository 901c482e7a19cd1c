#include "quorvel_screens/spaces/voice_screen.h"

#include "quorvel_screens/calls/staged_call.h"
#include "quorvel_screens/calls/call_layout.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/screen_stage.h"

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/calls/call_page.h"
#include "quorvel_screens/calls/space_call/space_call.h"
#include "quorvel_screens/files/files_screen.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_base/words.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <algorithm>
#include <QKeyEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// Having a group decides much below: a press joins at once instead of opening a page, the row has
// no options button, and a running call gets the call page.
bool groupSpace(const VoiceChannel &space) { return space.group.has_value(); }

// The scroll area takes ownership of the content. It has to be resizable, or the content would
// keep its own width instead of following the page.
QWidget *scrolled(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// Takes its arguments by value because it goes on after the caller has returned; references would
// dangle at the first wait. The pointers are guarded since a rebuild may delete the row, and the
// service may go, in the meantime.
QCoro::Task<void> joinFrom(QPointer<QWidget> row, QPointer<Voice> voice, VoiceChannel space)
{
    if (!voice)
        co_return;
    // Failures are caught here because pressRow drops the task, so nobody else would learn of
    // them.
    try {
        auto joining = voice->join(space);
        co_await std::move(joining);
    } catch (const std::exception &e) {
        // Told only while the row is still on screen.
        if (row && row->isVisible())
            kit::common::toast(row, brisomar::words::t(QStringLiteral("Couldn't join: ")) + stelvane::errorText(e), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
    }
}

// A page for a screen built elsewhere that has not landed: says which, in
// the table's words.
QWidget *standInPage(const QString &title, const QString &missing, bool showBack)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new kit::SettingsCallout(lucide::info, stelvane::words::t(missing)));
    column->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = title;
    o.body = body;
    o.showBack = showBack;
    return new brisomar::QuorvelPage(std::move(o));
}

} // namespace

// Two people named A and B give the subtitle "A, B" and the value "Join · 2"; an empty space gives
// "Nobody here" and a plain "Join".
ChannelRowWords ChannelRowWords::of(const Voice &voice, const VoiceChannel &space)
{
    ChannelRowWords w;
    w.title = space.name;
    const QStringList people = voice.inChannel(space);
    QStringList names;
    for (const QString &id : people)
        names << voice.nameOf(id);
    w.subtitle = people.isEmpty() ? brisomar::words::t(QStringLiteral("Nobody here")) : names.join(QStringLiteral(", "));
    w.value = people.isEmpty() ? brisomar::words::t(QStringLiteral("Join"))
                               : brisomar::words::t(QStringLiteral("Join · ")) + QString::number(people.size());
    w.options = !groupSpace(space);
    return w;
}

VoiceScreen::VoiceScreen(VoiceScreenServices services, QWidget *parent) : QWidget(parent), _s(std::move(services))
{
    setObjectName(QString::fromLatin1(usage));
    setProperty("usagePage", QString::fromLatin1(usage));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    if (_s.voice) {
        connect(_s.voice, &Voice::changed, this, &VoiceScreen::rebuildSoon);
        connect(_s.voice, &Voice::callChanged, this, &VoiceScreen::rebuildSoon);
    }
    // Called directly rather than deferred, so the screen has a face as soon as it is constructed.
    // The column must exist by now, as rebuild adds the face to it.
    rebuild();
}

VoiceScreen::~VoiceScreen() = default;

bool VoiceScreen::wide() const
{
    return _s.wide && _s.wide(this);
}

void VoiceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Compared with the width the last rebuild used, so dragging the window within one side of the
    // threshold rebuilds nothing.
    if (wide() != _wideShown)
        rebuildSoon();
}

void VoiceScreen::rebuildSoon()
{
    // A notice may come while a frame is being built: the page follows after it.
    if (_rebuildPosted)
        return;
    _rebuildPosted = true;
    stelvane::view::FrameScheduler::instance().defer(this, [this] {
        // Cleared before the rebuild, so that a notice raised during it posts another one instead
        // of being lost. Three notices before this runs still make a single rebuild.
        _rebuildPosted = false;
        rebuild();
    });
}

namespace {

// On its route, a page's own guards (a files page's back inside a folder
// steps out of it) give way to back, which steps out of a folder first and
// at the top goes to the spaces instead of letting the place go. Set on the
// first show: the page below is shown, and has guarded, before its holder.
// Escape that nothing inside took (a chat's edit, a mention list) goes back
// too. While a call runs, back and pops do what they do without this.
class SpacesGuard : public QObject {
public:
    // Becomes a child of the root, so it lives exactly as long as the page it guards and needs no
    // other owner.
    SpacesGuard(QWidget *root, QPointer<FilesSpaceScreen> files, std::function<bool()> back, bool escape)
        : QObject(root), _files(std::move(files)), _back(std::move(back)), _escape(escape) {
        root->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        // The cast holds because the filter is installed on the root alone.
        auto *root = static_cast<QWidget *>(watched);
        // With no route yet, _guarded stays false and the next show tries again.
        if (e->type() == QEvent::Show && !_guarded)
            if (auto *route = stelvane::view::Route::of(root)) {
                _guarded = true;
                if (_files)
                    route->removePopGuards(_files);
                // The guard answers whether the pop may go ahead, hence the negation: when back()
                // went somewhere the pop is held, and when it did nothing, as during a call, the
                // pop proceeds.
                route->addPopGuard(this, [back = _back] { return !back(); });
            }
        // back() acts as well as answers, so it must stay last in this condition; tested earlier
        // it would leave the space on any event. If it went nowhere, the key passes on as usual.
        if (_escape && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape &&
            _back()) {
            e->accept();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<FilesSpaceScreen> _files;
    std::function<bool()> _back;
    bool _escape;
    bool _guarded = false;
};

// A space's page shown in this place's own stead (a space in view, a space
// just made) goes back to the spaces: it shows its back control even beside
// the list, and that back, Escape and any pop of the place lead there. A
// files page steps out of a folder first.
QWidget *backToTheSpaces(QWidget *page, QPointer<Voice> voice) {
    // The files page may be the page itself or sit somewhere inside it, so both are tried.
    QPointer<FilesSpaceScreen> files = qobject_cast<FilesSpaceScreen *>(page);
    if (!files)
        files = page->findChild<FilesSpaceScreen *>();
    // Whether it went somewhere.
    const auto back = [voice, files] {
        // The order matters: inside a folder the step out ends the matter and the view is left
        // alone. Only at the top is the call checked and then the view cleared.
        if (files && files->stepBack())
            return true;
        if (!voice || voice->liveCall())
            return false;
        voice->view(std::nullopt);
        return true;
    };
    auto *root = new brisomar::PaneRoot(brisomar::PaneBeside{false});
    root->setContent(page);
    if (files) {
        // A shortcut gets Escape ahead of ordinary key handling, wherever the focus is inside the
        // root, so the files page cannot act on the same press.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), root);
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(escape, &QShortcut::activated, root, [back] { back(); });
    }
    // Escape is switched off in the guard when there is a files page, since the shortcut above
    // already handles it. The root owns the guard.
    new SpacesGuard(root, files, back, !files);
    return root;
}

} // namespace

QWidget *VoiceScreen::spacePageFor(const VoiceChannel &space, bool pushed)
{
    if (_s.spacePage)
        if (QWidget *page = _s.spacePage(space))
            return page;
    return standInPage(space.name, QStringLiteral("The space page is not in this build."), pushed);
}

void VoiceScreen::rebuild()
{
    QString key;
    // Only a recipe at first: it runs after the key has been compared, so no page is built just to
    // be thrown away.
    std::function<QWidget *()> make;
    VoiceSession *session = _s.voice ? _s.voice->liveCall() : nullptr;
    const bool isWide = wide();
    // Noted before any early return, so that resizeEvent compares with the width this decision was
    // based on.
    _wideShown = isWide;
    if (session) {
        const VoiceChannel space = session->channel;
        const QString room = space.room();
        // Made at once, unlike the other faces, because whether the service returns a widget
        // decides which branch is taken.
        QWidget *inlined = !groupSpace(space) && space.kind.id() != SpaceKind::Open && !isWide && _s.inlineCall
            ? _s.inlineCall(this, session)
            : nullptr;
        if (inlined) {
            key = QStringLiteral("inline-call-") + room;
            make = [inlined] { return inlined; };
        } else if (!groupSpace(space) && isWide && space.kind.id() == SpaceKind::Open) {
            key = QStringLiteral("stage-") + room;
            make = [this, space]() -> QWidget * {
                if (_s.openFloor)
                    if (QWidget *w = _s.openFloor(space))
                        return w;
                return standInPage(space.name, QStringLiteral("The open floor's call area is not in this build."), false);
            };
        } else if (!groupSpace(space)) {
            // Reached by any other call in a space without a group, including a narrow one with no
            // inline call. The key is the same as for a space in view, so a call started from that
            // page keeps the page instead of building it again.
            key = QStringLiteral("hangout-") + room;
            make = [this, space] { return spacePageFor(space, false); };
        } else {
            key = QStringLiteral("call-") + room;
            make = [this, session, space]() -> QWidget * {
                if (_s.callPage)
                    if (QWidget *w = _s.callPage(session))
                        return w;
                auto *page = new CallPage(_s.voice, session, _s.pictures);
                // A shared screen is the large picture among the people in
                // the speaker layout, and in auto on a narrow window; in any
                // other it lies over the whole call.
                QPointer<CallPage> held(page);
                // The staged call keeps the builder and runs it again on restage, so both widgets
                // are held by guarded pointers.
                QPointer<VoiceScreen> self(this);
                // Returns the page when the shared screen was placed among the people, and null
                // when it is to lie over the call.
                auto builder = [held, self](QWidget *context, ScreenStage *stage) -> QWidget * {
                    CallPeople *people = held ? held->people() : nullptr;
                    if (!people)
                        return nullptr;
                    const CallLayout::Kind layout = people->layout();
                    // Speaker takes the screen inside at any width, automatic only while narrow,
                    // and without a stage nothing goes inside.
                    const bool inside = stage && (layout == CallLayout::speaker ||
                                                  (layout == CallLayout::automatic && self && !self->wide()));
                    if (!inside) {
                        // A screen placed inside earlier is taken out and given to the context, so
                        // that it does not stay among the people while it should lie over them.
                        if (QWidget *back = people->stage() ? people->takeStage() : nullptr)
                            back->setParent(context);
                        return nullptr;
                    }
                    people->setStage(stage);
                    return held;
                };
                auto *staged = new StagedCall(_s.voice, session, page, std::move(builder));
                // Switching the layout runs the builder again, which moves the shared screen in or
                // out during the call.
                connect(page, &CallPage::layoutChanged, staged, &StagedCall::restage);
                // A call stands on its own dark ground under every look.
                return new CallGround(staged);
            };
        }
        // The face is a guarded pointer, so one deleted elsewhere reads as null and is built again
        // even though the key matches.
        if (!inlined && key == _faceKey && _face)
            return;
        if (inlined && key == _faceKey && _face) {
            // The shown inline call stays and the one just made is surplus; kept, another would
            // pile up with every notice.
            delete inlined;
            return;
        }
    } else {
        std::optional<VoiceChannel> viewed;
        // Looks the viewed space up by seed and uses the list's own copy of it. A space that is no
        // longer listed gives no match, and the list of spaces is shown instead.
        if (_s.voice && _s.voice->viewing())
            for (const VoiceChannel &c : _s.voice->channels())
                if (c.seed == _s.voice->viewing()->seed)
                    viewed = c;
        if (viewed) {
            key = QStringLiteral("hangout-") + viewed->room();
            if (key == _faceKey && _face)
                return;
            make = [this, space = *viewed] {
                return backToTheSpaces(spacePageFor(space, true), _s.voice);
            };
        } else {
            // The list follows every notice: who is in each space changes.
            key = QStringLiteral("spaces");
            make = [this] { return spacesList(); };
        }
    }
    QWidget *next = make();
    next->setParent(this);
    if (_face) {
        _column->removeWidget(_face);
        // Deferred so that a handler of the old face that is still running can finish; hiding it
        // takes it off the screen meanwhile.
        _face->deleteLater();
        _face->hide();
    }
    _face = next;
    _faceKey = key;
    _column->addWidget(next);
    // Laid out before it is drawn.
    next->ensurePolished();
    if (next->layout())
        next->layout()->activate();
    next->show();
}

QWidget *VoiceScreen::spacesList()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    // Without a voice service this reads as no spaces, so the page still comes up with its hint
    // and its button.
    const std::vector<VoiceChannel> all = _s.voice ? _s.voice->channels() : std::vector<VoiceChannel>{};
    // A circle's spaces stand with their circle, not here: with only those
    // known, the group stands empty.
    if (all.empty()) {
        column->addWidget(new kit::SettingsCallout(
            lucide::info,
            brisomar::words::t(QStringLiteral("Every group of friends has a space. Make one of your own with + and share it with friends you added by username."))));
    } else {
        QList<QWidget *> rows;
        for (const VoiceChannel &space : all)
            if (!space.circle)
                rows << channelRow(space);
        auto *section = new kit::PaneSection(brisomar::words::t(QStringLiteral("Spaces")), rows);
        section->setObjectName(QStringLiteral("voice-spaces"));
        column->addWidget(section);
    }
    column->addStretch(1);

    auto *add = new brisomar::IconTap(lucide::plus, brisomar::words::t(QStringLiteral("New space")));
    add->setObjectName(QStringLiteral("voice-new-space"));
    connect(add, &QAbstractButton::clicked, this, [this] {
        // The page is asked for at the click, so every press gets a fresh one.
        QWidget *page = _s.newSpace ? _s.newSpace() : nullptr;
        if (!page)
            page = standInPage(brisomar::words::t(QStringLiteral("New space")), QStringLiteral("The new space screen is not in this build."), true);
        kit::common::push(this, page);
    });
    brisomar::QuorvelPageOptions o;
    o.heading = brisomar::words::t(QStringLiteral("Spaces"));
    o.body = scrolled(body);
    o.showBack = false;
    o.trailing = QList<QWidget *>{add};
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("voice-spaces-page"));
    return page;
}

// Needs the voice service, which it dereferences unchecked; spacesList keeps to this, as its rows
// come from that service's channels.
QWidget *VoiceScreen::channelRow(const VoiceChannel &space)
{
    const ChannelRowWords words = ChannelRowWords::of(*_s.voice, space);
    kit::SettingRowFields f;
    f.icon = groupSpace(space) ? lucide::users : lucide::headphones;
    f.title = words.title;
    f.subtitle = words.subtitle;
    f.value = words.value;
    f.oneLine = true;
    if (words.options) {
        auto *options = new brisomar::IconTap(lucide::ellipsis, brisomar::words::t(QStringLiteral("Space options")));
        options->setObjectName(QStringLiteral("space-options-") + space.room());
        // Copies the space, since the channel list belongs to the spacesList call and is gone when
        // the button is pressed.
        connect(options, &QAbstractButton::clicked, this, [this, space, options] {
            if (_s.spaceMenu)
                _s.spaceMenu(options, space);
            else
                kit::common::toast(options, QStringLiteral("The space's options menu is not in this build."));
        });
        f.extra = options;
    }
    f.onPress = [this, space] { pressRow(space); };
    auto *row = new kit::SettingRow(std::move(f));
    // pressRow finds the row again by this name, so the two must be changed together.
    row->setObjectName(QStringLiteral("voice-row-") + space.room());
    return row;
}

void VoiceScreen::pressRow(const VoiceChannel &space)
{
    if (groupSpace(space)) {
        // The face is the fallback for showing a failed join, for when no row of that name exists,
        // as while another face is up.
        QPointer<QWidget> from = _face;
        if (auto *row = findChild<QWidget *>(QStringLiteral("voice-row-") + space.room()))
            from = row;
        // A QCoro task starts at once and carries on after its Task object is dropped, so the join
        // is not cancelled when this returns.
        auto t = joinFrom(from, _s.voice, space);
        Q_UNUSED(t);
        return;
    }
    kit::common::push(this, spacePageFor(space, true));
}

} // namespace quorvel
