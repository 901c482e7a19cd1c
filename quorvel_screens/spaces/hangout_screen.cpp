/*
 * Builds the page of one space and keeps it current: a header with a badge, a line of text and
 * action buttons, over a body that holds the chat, a call, a connecting placeholder or a closing
 * notice. Signals from the voice service, its open spaces and the circles, as well as show, resize
 * and style events, lead to _rebuild. That method takes a snapshot through _stateNow and swaps the
 * body's pieces when the snapshot's key differs from the one last shown. The chat and the keyboard
 * focus in it survive a swap while the room stays the same. Holding a room and joining a call run
 * as coroutines with guarded pointers, since the page may be gone when they resume.
 */
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/roles/space_members.h"
#include "quorvel_screens/spaces/space_split.h"
#include "quorvel_screens/spaces/hangout_stage.h"
#include "quorvel_screens/spaces/blend_marks.h"
#include "quorvel_screens/spaces/space_about.h"
#include "stelvane_base/words.h"
#include "quorvel_screens/spaces/space_menu.h"
#include "quorvel_screens/conversation/bubbles/skeleton_chat.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "quorvel_screens/spaces/hangout_settings.h"
#include "quorvel_screens/calls/space_call/call_plugins.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/kept_focus.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/circles/paid_circle.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_screens/spaces/plugin_note_card.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_view/text_scale.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/space_call/call_videos.h"
#include "quorvel_screens/calls/space_call/open_floor.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/recordings/recording_banner.h"
#include "quorvel_screens/recordings/recording_services.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_header_buttons.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/scope.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;


// The first rule that fits wins: the room's description, the head count of a call space, then the
// kind's label, marked for a blend that others share. Without a room the first two are skipped.
QString spaceHeaderLine(const VoiceChannel &channel, const HangoutRoom *room, bool blendHasOthers) {
    if (room)
        if (const auto about = room->about(); about && !about->trimmed().isEmpty()) {
            // Runs of blanks, line breaks among them, become one space, so a description of
            // several lines fits the single header line: "Film", an empty line and "night" give
            // "Film night". The pattern is static so it is built once.
            static const QRegularExpression blanks(QStringLiteral("\\s+"));
            return QString(*about).replace(blanks, QStringLiteral(" "));
        }
    const bool call = channel.kind.id() == SpaceKind::Voice || channel.kind.id() == SpaceKind::Open;
    // An empty room falls through to the kind's label instead of reading "0 here".
    if (call && room && !room->people().empty())
        return QStringLiteral("%1 here").arg(room->people().size());
    // The room's own channel decides once there is a room; the one handed in serves until then.
    const bool blend = room ? room->channel().blended : channel.blended;
    if (!blend)
        return channel.kind.label();
    return blendHasOthers ? QStringLiteral("Blend · ") + channel.kind.label() : channel.kind.label();
}

// Names Ann and Bo give "2 connected · Ann, Bo". With no names and three present it reads "3 here
// · nobody in voice", or just "Nobody in voice" in the dial-up look.
QString voiceStripLine(const QStringList &namesInVoice, int present, bool dialup) {
    if (namesInVoice.isEmpty())
        return present > 0 && !dialup ? QStringLiteral("%1 here · nobody in voice").arg(present)
                                      : QStringLiteral("Nobody in voice");
    return QStringLiteral("%1 connected · ").arg(namesInVoice.size()) + namesInVoice.join(QStringLiteral(", "));
}

// The kind's name goes under "space/", and a circle's space puts "circle/" before that, so the two
// are counted apart.
QString usagePage(const VoiceChannel &channel) {
    const QString page = QStringLiteral("space/") + channel.kind.name();
    return channel.circle ? QStringLiteral("circle/") + page : page;
}

namespace {

// A plain area in the page's ground colour.
class PlainGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        p.fillRect(rect(), t ? t->color(QStringLiteral("brisomar-bg")) : palette().window().color());
    }
};

} // namespace

// The frame, header and body are made once here; later changes go through _rebuild. The room may
// be null, in which case room() asks the voice service for it.
HangoutScreen::HangoutScreen(SpaceServices services, VoiceChannel channel, HangoutRoom *room, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _channel(std::move(channel)), _room(room) {
    setObjectName(QStringLiteral("space-") + _channel.seed);
    setWindowTitle(_channel.name);
    // The name usage counting gives this page.
    setProperty("usagePage", usagePage(_channel));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("space-header-words"));
    auto *headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(0);
    // The name and its line stand together in the middle of the bar, which
    // grows with the text size.
    headColumn->addStretch(1);
    auto *name = new SpaceText(_channel.name, QStringLiteral("md"), QStringLiteral("app-ink"), 600);
    name->setObjectName(QStringLiteral("space-header-name"));
    name->setElided(true);
    headColumn->addWidget(name);
    auto *line = new SpaceText(QString(), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    line->setObjectName(QStringLiteral("space-header-line"));
    line->setElided(true);
    _headerLine = line;
    headColumn->addWidget(line);
    headColumn->addStretch(1);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("space-body"));
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);

    brisomar::QuorvelPageOptions o;
    // Must come before the options are moved into the page. It also sets _members and _plugins,
    // which _showActions uses without a null test.
    _makeActions(o.trailing);
    o.heading = _channel.name;
    o.titleWidget = head;
    // Managers edit the description from the header.
    o.onTitle = [this] { editSpaceAbout(this, this->room()); };
    // The retro title bar's mark: the kind's icon, else the badge at 18.
    {
        const int kind = _channel.kind.id();
        const auto &icon = kind == SpaceKind::Voice  ? lucide::headphones
                           : kind == SpaceKind::Text ? lucide::messageSquare
                           : kind == SpaceKind::Files ? lucide::folder
                                                      : lucide::compass;
        // The mark's builder keeps its own copy of the channel, so it does not lean on this page
        // being alive when it is called.
        const VoiceChannel space = _channel;
        o.mark = brisomar::TitleBarMark{icon, [space] {
                                            return space.blended ? static_cast<QWidget *>(new BlendBadge(18, false))
                                                                 : new SpaceKindBadge(space.kind, 18, false);
                                        },
                                        18};
        o.subtitle = spaceHeaderLine(_channel, _room);
    }
    {
        // The space's badge before its name: a blend's, else its kind's. A
        // tap edits the description (for managers); a long press or a
        // secondary click opens the menu of one of the user's own spaces.
        auto *titled = new brisomar::BrisomarPressable;
        titled->setObjectName(QStringLiteral("space-header"));
        titled->setHaptic(brisomar::HapticKind::light);
        titled->setSemanticLabel(_channel.name);
        QPointer<HangoutScreen> self(this);
        titled->setOnTap([self] {
            if (self)
                editSpaceAbout(self, self->room());
        });
        titled->setOnMenu([self] {
            // Asked at the moment of the press, because the list of the user's spaces can change
            // while the page stands.
            if (self && self->ownSpace())
                showHangoutMenu(self, self->_s, self->_channel);
        });
        auto *row = new QHBoxLayout(titled);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        _badgeRow = row;
        // A plain badge to start with. _badgeRow has to be set by now, as _placeBadge inserts into
        // it; _rebuild then puts in the badge that fits the state.
        _placeBadge(false, false);
        row->addWidget(head, 1);
        o.titleWidget = titled;
    }
    // A blend's strip over the page, when the space is one.
    o.body = _s.blendStrip ? _s.blendStrip(_channel, body) : body;
    o.showBack = true;
    // The options are moved away here, so whatever the page needs has to be in them before this
    // line.
    _frame = new brisomar::QuorvelPage(std::move(o));
    outer->addWidget(_frame);
    // The split's place when it stands without the page's bar.
    _bare = new PlainGround;
    _bare->setObjectName(QStringLiteral("space-split-ground"));
    auto *bareColumn = new QVBoxLayout(_bare);
    bareColumn->setContentsMargins(0, 0, 0, 0);
    // _frame and _bare share the outer column and one of them shows at a time: _rebuild returns to
    // the frame, and a split call swaps in _bare.
    _bare->hide();
    outer->addWidget(_bare);

    // The services are optional; without one its signal is simply not followed, and the code that
    // uses it tests for null again.
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, &HangoutScreen::_rebuild);
    if (_s.voice && _s.voice->openSpaces())
        connect(_s.voice->openSpaces(), &OpenSpaces::changed, this, &HangoutScreen::_rebuild);
    if (_s.circles)
        connect(_s.circles, &Circles::changed, this, &HangoutScreen::_rebuild);
    // Needs the header line, badge row, body, frame and bare ground made above, and fills the page
    // before it is first shown.
    _rebuild();
}

HangoutScreen::~HangoutScreen() {
    // The pieces go after this body; a call page among them releases its
    // hold and the spaces service tells of it: this page hears no more.
    if (_s.voice) {
        disconnect(_s.voice, nullptr, this, nullptr);
        if (_s.voice->openSpaces())
            disconnect(_s.voice->openSpaces(), nullptr, this, nullptr);
    }
    if (_s.circles)
        disconnect(_s.circles, nullptr, this, nullptr);
    // Gives back the hold showEvent took, after the disconnects, so that a change told during the
    // release does not reach _rebuild while the page is being destroyed.
    if (_held && _s.voice)
        _s.voice->release(_channel);
}

namespace {

// The 8 × 8 dot before "2 in voice", in the theme's online colour.
class OnlineDot : public QWidget {
public:
    OnlineDot() { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Without a theme above the widget a fixed green stands in.
        p.setBrush(t ? t->color(QStringLiteral("app-online")) : QColor(0x22, 0xC5, 0x5E));
        p.drawEllipse(rect());
    }
};


} // namespace

// Makes the buttons once and keeps pointers to them; from then on _showActions shows or hides
// them. A null _invite, _texted or _settings means this space has no such button.
void HangoutScreen::_makeActions(QList<QWidget *> &trailing) {
    // An own space: Members first and Space settings last; a circle's space:
    // Members after the plug-ins' actions.
    const bool own = !_channel.circle.has_value();
    auto *members = headerButton(lucide::users, QStringLiteral("Members"), QStringLiteral("space-members"));
    connect(members, &QAbstractButton::clicked, this, &HangoutScreen::_openMembers);
    _members = members;
    if (own)
        trailing << members;
    // Either button may be null, which the loop and later _showActions allow for.
    const PeopleButtons people = peopleButtons(this, _s, _channel);
    for (QWidget *w : {people.invite, people.texted})
        if (w)
            trailing << w;
    _invite = people.invite;
    _texted = people.texted;
    // An empty holder that keeps the plug-ins' place in the bar. _fillPluginActions fills it, and
    // it stays hidden while it has no buttons.
    _plugins = new QWidget;
    _plugins->setObjectName(QStringLiteral("space-plugin-actions"));
    auto *row = new QHBoxLayout(_plugins);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _plugins->hide();
    trailing << _plugins;
    if (!own)
        trailing << members;
    if (own) {
        auto *settings = headerButton(lucide::shieldCheck, QStringLiteral("Space settings"),
                                      QStringLiteral("space-settings"));
        connect(settings, &QAbstractButton::clicked, this, [this] {
            kit::common::push(this, new HangoutSettingsScreen(_s, _channel));
        });
        _settings = settings;
        trailing << settings;
    }
}

// The space's members, in the drawer or the shell's panel.
void HangoutScreen::_openMembers() {
    // Before the room is known there are no members to list, so a press does nothing.
    if (HangoutRoom *r = room())
        showSpaceMembers(this, _s, r);
}

// Being shut out hides the whole set. Being out of the blend is milder: Members stays, while
// inviting, settings and the plug-ins' actions go.
void HangoutScreen::_showActions(HangoutRoom *r, bool shut, bool wide) {
    const bool out = r && r->outOfBlend();
    const bool circleSpace = _channel.circle.has_value();
    const bool all = !shut && !out;
    _members->setVisible(r && !shut);
    if (_invite) {
        // A circle's space needs the circle's leave as well as the room's, and without the circles
        // service the answer is no. An own space skips this test.
        const bool circleAllows = !circleSpace || (_s.circles && _s.circles->allows(_channel, CirclePerm::invite));
        // Until there is a room its permission is unknown and does not hide the button. On a wide
        // shell a circle's space does not show it, whatever the permissions.
        _invite->setVisible(all && (!r || r->can(Perm::invite)) && circleAllows && !(wide && circleSpace));
    }
    if (_texted)
        _texted->setVisible(all);
    // Settings also waits for the room, unlike the invite button.
    if (_settings)
        _settings->setVisible(all && r);
    // Filled first, because the number of buttons decides whether the holder is shown.
    _fillPluginActions();
    _plugins->setVisible(all && _plugins->layout()->count() > 0);
}

// Remakes the plug-ins' buttons from the call scope found above this page. Without a scope or
// plug-ins the old buttons are taken out and none are added.
void HangoutScreen::_fillPluginActions() {
    const CallObjects *calls = CallScope::peek(this);
    CallPlugins *plugins = calls ? calls->plugins.data() : nullptr;
    const QString mark = plugins ? plugins->mark() : QString();
    // The mark stands for the buttons now shown. While it is unchanged they are left alone, so the
    // frequent calls from _rebuild do not remake them.
    if (mark == _pluginsShown && (plugins || _pluginsShown.isEmpty()))
        return;
    _pluginsShown = mark;
    auto *row = static_cast<QHBoxLayout *>(_plugins->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        // Deleted later, not at once: a refill can be set off by a click on one of these very
        // buttons, which is then still handling it.
        if (QWidget *w = item->widget())
            w->deleteLater();
        // takeAt hands the layout item to the caller, and deleting the item does not delete its
        // widget, so the two are dealt with separately.
        delete item;
    }
    if (!plugins)
        return;
    // Numbers the object names in the order the plug-ins give them: "space-plugin-0",
    // "space-plugin-1" and so on.
    int i = 0;
    for (const SpaceExtra &extra : plugins->header(_channel)) {
        auto *tap = headerButton(extra.icon, extra.label, QStringLiteral("space-plugin-%1").arg(i++));
        // An action that says it is on draws in red.
        if (extra.danger)
            tap->setColor(QColor(0xDD, 0x3A, 0x30));
        // The action is copied into the connection, so it outlives the list it came from. An empty
        // one makes the press do nothing.
        connect(tap, &QAbstractButton::clicked, this, [this, run = extra.run] {
            if (run)
                run(this);
        });
        row->addWidget(tap);
    }
}

// A space is the user's own when the voice service lists a channel with the same seed; without
// that service the answer is no.
bool HangoutScreen::ownSpace() const {
    if (!_s.voice)
        return false;
    const std::vector<VoiceChannel> listed = _s.voice->channels();
    return std::any_of(listed.begin(), listed.end(), [this](const VoiceChannel &c) { return c.seed == _channel.seed; });
}

// The room given or already kept wins; otherwise the voice service is asked, and the result can be
// null until the relay is reached. Callers have to allow for null.
HangoutRoom *HangoutScreen::room() const {
    if (_room)
        return _room;
    return _s.voice ? _s.voice->hangoutFor(_channel) : nullptr;
}

// Runs at each showing. The rebuild costs little when nothing changed, and the hold on the room is
// taken once in the page's life.
void HangoutScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The call recorder is found in the scope once the page is placed.
    _rebuild();
    if (_held || !_s.voice)
        return;
    // Without a relay route nothing is held, so nothing is given back when
    // this goes (that would take another screen's hold); a later showing
    // asks again.
    if (!_s.voice->hangoutFor(_channel))
        return;
    // Set before the wait begins, so that hiding and showing the page meanwhile does not take a
    // second hold. The destructor relies on it to release exactly what was taken.
    _held = true;
    QPointer<HangoutScreen> self(this);
    // The coroutine takes what it needs as parameters, not captures. Parameters are copied into
    // its frame, while captures would live in this lambda, which is gone once showEvent returns.
    auto hold = [](QPointer<HangoutScreen> self, QPointer<Voice> voice, VoiceChannel channel) -> QCoro::Task<void> {
        HangoutRoom *room = co_await voice->hold(channel);
        // The page went while the room was on its way. Its destructor has already released the
        // hold, so there is nothing left to do.
        if (!self)
            co_return;
        // The held room may be another object than the one shown. Its address is part of the state
        // key, so the rebuild then makes a new chat for it.
        self->_room = room;
        self->_rebuild();
    };
    // The task starts running at the call and goes on by itself; its result is not awaited.
    hold(self, _s.voice, _channel);
}

// Joins the call without blocking: a failure ends in a toast, a success opens the call's page
// where the surroundings allow it.
void HangoutScreen::_join() {
    if (!_s.voice)
        return;
    // Parameters instead of captures here too, as the coroutine outlives this lambda.
    auto join = [](QPointer<HangoutScreen> self, QPointer<Voice> voice, VoiceChannel channel) -> QCoro::Task<void> {
        QString failure;
        // Nobody awaits this task, so an exception leaving it would be lost without a word to the
        // user. A UserError brings its own sentence; others show their plain text.
        try {
            co_await voice->join(channel, false);
        } catch (const stelvane::UserError &e) {
            failure = e.sentence();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // The page may have closed during the join; then there is nowhere to show the toast.
        if (self && !failure.isEmpty())
            kit::common::toast(self, QStringLiteral("Couldn't join: ") + failure, std::nullopt,
                       brisomar::BrisomarToastTone::danger);
        // Joined here: the call's own page, when the space page stands outside the shell.
        if (self && failure.isEmpty() && voice && voice->liveCall() && voice->liveCall()->channel.room() == channel.room()) {
            // Reached when the live call is in the room just joined. The comparison above matters
            // because the call may have changed or ended by the time the wait is over.
            const recordings::RecordingServices *recording =
                stelvane::view::Scope<recordings::RecordingServices>::peek(self);
            SpaceCallServices services =
                space_design::callServicesAt(self, voice, recording ? recording->recorder.data() : nullptr);
            services.looks.pictures = self->_s.pictures;
            services.chat = callChatOf(self->_s);
            // The result tells whether a page was opened. When it was, the fallback below is
            // skipped, so the call does not show twice.
            const bool opened = space_design::openSpaceCall(self, std::move(services));
            // Else, on a wide window, an own space's call shows on the voice place.
            const CallObjects *calls = CallScope::peek(self);
            // Open spaces are left out, as is a circle's space that is not among the user's own.
            // Each link of the call objects is tested before it is used, since a page can stand
            // without a call scope.
            if (!opened && channel.kind.id() != SpaceKind::Open && calls && calls->shellWide && calls->shellWide(self) &&
                self->ownSpace() && calls->openCall)
                calls->openCall(self);
        }
    };
    join(QPointer<HangoutScreen>(this), _s.voice, _channel);
}

namespace {

// The strip's ground: the retro chrome's colour under the bevelled look,
// else nothing of its own.
class StripGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        if (!kit::dialup::isDialup(this))
            return;
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.fillRect(rect(), brisomar::DialupColors::of(*t).chrome);
    }
};

// "Join voice" as a pill on the strong fill: the headphones (a spinner
// while joining) and the word, both in the fill's ink.
class JoinPill : public brisomar::BrisomarPressable {
public:
    // The joining state is fixed for the life of a pill. It is part of the page's state key, so
    // when it changes the rebuild makes a new pill.
    JoinPill(QString label, bool joining) : _label(std::move(label)), _joining(joining) {
        setObjectName(QStringLiteral("join-voice"));
        setButton(true);
        setHaptic(brisomar::HapticKind::light);
        setSemanticLabel(_label);
        setPainter([this](QPainter &p, const QRectF &r, const brisomar::PressState &s) { paintPill(p, r, s); });
        // While joining, a spinner widget takes the 16 by 16 place where paintPill otherwise draws
        // the headphones.
        if (_joining) {
            _spinner = new kit::QuorvelSpinner(16, {}, this);
            _spinner->setFixedSize(16, 16);
        }
    }
    // A label 70 wide and 18 high gives 16 + 16 + 8 + 70 + 16 = 126 by 18 + 2 × 8 = 34. The icon's
    // 16 is the least height of the content.
    QSize sizeHint() const override {
        const QFontMetrics fm(wordsFont());
        return {kInsetX + 16 + kGap + fm.horizontalAdvance(_label) + kInsetX, std::max(16, fm.height()) + 2 * kInsetY};
    }
    // The pill does not shrink below its words, so in a tight strip the status text beside it
    // gives way.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *e) override {
        BrisomarPressable::resizeEvent(e);
        if (_spinner) {
            // The spinner is a child widget, so it is mirrored by hand: in a pill 126 wide it sits
            // at 16 from left to right and at 126 - 16 - 16 = 94 from right to left.
            const int x = layoutDirection() == Qt::RightToLeft ? width() - kInsetX - 16 : kInsetX;
            _spinner->move(x, (height() - 16) / 2);
        }
    }

private:
    static constexpr int kInsetX = 16; // space step 4
    static constexpr int kInsetY = 8;  // space step 2
    static constexpr int kGap = 8;

    // Used both for measuring in sizeHint and for drawing in paintPill. The two must agree, or the
    // label would no longer fit the width asked for.
    QFont wordsFont() const {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<JoinPill *>(this));
        QFont f = font();
        if (t)
            f = kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this),
                              t->color(QStringLiteral("app-ink")))
                    .font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
    void paintPill(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const auto [fillColor, ink] = backgrounds::strongFill(*t);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = fillColor;
        // Held down or joining, the fill drops to 85 percent of its own opacity; the ink stays as
        // it is.
        if (s.pressed || _joining)
            fill.setAlphaF(fill.alphaF() * 0.85);
        // Capped at half the height, which makes the ends round: a pill 34 high gets at most 17.
        const double radius = std::min(t->radius(QStringLiteral("full")), r.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (!_joining) {
            // Drawn in the same 16 by 16 spot resizeEvent gives the spinner, so the words do not
            // move when joining starts.
            const auto plan = brisomar::planAppIcon(lucide::headphones, ink, 2, false, brisomar::pixelLookAt(this), rtl);
            p.save();
            p.translate(rtl ? r.right() - kInsetX - 16 : r.left() + kInsetX, r.top() + (r.height() - 16) / 2.0);
            plan.painter.paint(p, QSizeF(16, 16));
            p.restore();
        }
        // The words get what the icon leaves: in a pill 126 wide they run from 40 to 110, which is
        // the 70 sizeHint counted for them. From right to left the same room runs from 16 to 86.
        const QRectF words = r.adjusted(rtl ? kInsetX : kInsetX + 16 + kGap, 0, rtl ? -(kInsetX + 16 + kGap) : -kInsetX, 0);
        p.setFont(wordsFont());
        p.setPen(ink);
        p.drawText(words, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, _label);
    }

    QString _label;
    bool _joining;
    kit::QuorvelSpinner *_spinner = nullptr;
};

} // namespace

// Both looks answer to the same object name and label, and in both the join callback is left
// unused while a join is under way.
QWidget *joinVoiceButton(bool dialup, bool joining, std::function<void()> join) {
    const QString label = joining ? QStringLiteral("Joining…") : QStringLiteral("Join voice");
    if (dialup) {
        // Bevelled; while joining a press does nothing, but the button stays live.
        auto *b = new brisomar::RetroButton;
        b->setObjectName(QStringLiteral("join-voice"));
        b->setLabel(label);
        b->setDrawnIcon(lucide::headphones);
        b->setAccessibleLabel(label);
        b->setSemanticLabel(label);
        b->setBevelSize(40, 40, QMarginsF(12, 0, 12, 0));
        b->setOnPressed(joining ? std::function<void()>([] {}) : std::move(join));
        return b;
    }
    auto *b = new JoinPill(label, joining);
    // Without a handler a second press cannot start a second join.
    if (!joining)
        b->setOnTap(std::move(join));
    return b;
}

// The row over the chat of a call space: faces, who is in voice and the join button. It is made
// anew whenever the state key changes, so it holds no state of its own.
QWidget *HangoutScreen::_strip(const QStringList &inVoice) {
    auto *strip = new StripGround;
    strip->setObjectName(QStringLiteral("voice-strip"));
    auto *line = new QHBoxLayout(strip);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(8);
    QStringList names;
    // One name for each id in the same order, as the loop over the faces reads both lists by one
    // index. Without the voice service the id itself stands in.
    for (const QString &id : inVoice)
        names << (_s.voice ? _s.voice->nameOf(id) : id);
    HangoutRoom *r = room();
    const bool dialup = kit::dialup::isDialup(this);
    // Four faces at most, while the status text counts everyone: six in voice show four faces
    // beside "6 connected · " and the six names.
    for (int i = 0; i < std::min<int>(4, int(inVoice.size())); ++i)
        line->addWidget(spaceFace(_s.pictures, r, inVoice[i], names[i], 30));
    // Two lines at most, cut with an ellipsis: all the names can be long.
    auto *status = new ClampedText(voiceStripLine(names, r ? int(r->people().size()) : 0, dialup),
                                   QStringLiteral("sm"), QStringLiteral("app-ink-3"), 400, 2);
    status->setObjectName(QStringLiteral("voice-strip-status"));
    line->addWidget(status, 1, Qt::AlignVCenter);
    // Joining counts here when it is this very room being joined; a join under way elsewhere
    // leaves the button ready.
    const bool joining = _s.voice && _s.voice->joining() && _s.voice->joining()->room() == _channel.room();
    QPointer<HangoutScreen> self(this);
    line->addWidget(joinVoiceButton(dialup, joining, [self] {
                        if (self)
                            self->_join();
                    }),
                    0, Qt::AlignVCenter);
    return strip;
}

// Tells which paid card belongs over the chat: 0 none, 1 when paidMay refuses the user, 2 when the
// circle bills in this space and its hook refuses a post. A missing service, circle, user id or
// room gives 0.
int HangoutScreen::paidCase(const HangoutRoom *r) const {
    // A circle's own space only: a blend's is shared beyond the paid circle.
    if (!_s.paidCard || !_s.circles || !_channel.circle || _channel.blended || !r)
        return 0;
    const QString me = _s.circles->me();
    const Circle *c = _s.circles->circleOf(_channel);
    if (!c || me.isEmpty())
        return 0;
    // Tested before the billing, so a user refused on both counts gets case 1.
    if (!_s.circles->paidMay(c->manifest, me))
        return 1;
    if (_s.circles->billsIn(_channel, me)) {
        const PaidPostHooks hooks = _s.circles->paidPostHooks(_channel);
        // A hook that is not set counts as leave to post.
        if (hooks.mayPost && !hooks.mayPost())
            return 2;
    }
    return 0;
}

namespace {

// The call beside the chat, with the lines over it (recording, screen share).
QWidget *callBeside(QWidget *context, const SpaceServices &spaces, CallRecorder *recorder) {
    SpaceCallServices services = space_design::callServicesAt(context, spaces.voice, recorder);
    services.invite = spaces.invite;
    services.looks.pictures = spaces.pictures;
    services.chat = callChatOf(spaces);
    return new SpaceCallPage(std::move(services), true, true);
}

// The call as the whole space page on a narrow window; none on a wide one.
SpaceCallPage *inlineCall(QWidget *context, const SpaceServices &spaces, VoiceSession *live, CallRecorder *recorder) {
    SpaceCallServices services = space_design::callServicesAt(context, spaces.voice, recorder);
    services.invite = spaces.invite;
    services.looks.pictures = spaces.pictures;
    services.chat = callChatOf(spaces);
    return space_design::inlineSpaceCall(context, std::move(services), live);
}

} // namespace

// Reads in one go what the body depends on and folds it into the key. A condition added to the
// body's layout has to go into the key too, or the page will not follow its changes. The page
// itself is left unchanged.
HangoutScreen::PageState HangoutScreen::_stateNow(HangoutRoom *r) const {
    PageState st;
    st.callSpace = _channel.kind.id() == SpaceKind::Voice || _channel.kind.id() == SpaceKind::Open;
    // Stays empty for spaces that are not for calls, so tests on it need not ask for the kind
    // again.
    st.inVoice = st.callSpace && _s.voice ? _s.voice->inChannel(_channel) : QStringList();
    st.live = _s.voice ? _s.voice->liveCall() : nullptr;
    // True implies that live is not null; later code reads the live channel after testing callHere
    // alone.
    st.callHere = st.live && st.live->channel.room() == _channel.room();
    st.shut = r && r->removedNote();
    st.joining = _s.voice && _s.voice->joining() && _s.voice->joining()->room() == _channel.room();
    // The recorder and the call objects are found once the page is placed.
    const recordings::RecordingServices *recording = stelvane::view::Scope<recordings::RecordingServices>::peek(this);
    st.recorder = recording ? recording->recorder.data() : nullptr;
    st.paying = paidCase(r);
    // The floor is looked up for a call in this space, so an open call running elsewhere does not
    // show here.
    st.floor = st.callHere && _s.voice && _s.voice->openSpaces() ? _s.voice->openSpaces()->current() : nullptr;
    const CallObjects *calls = CallScope::peek(this);
    st.wide = calls && calls->shellWide && calls->shellWide(this);
    st.keyWait = r && r->waitingForKey();
    // Left or put out: the circle is on the gone list and no longer held.
    st.left = _channel.circle && _s.circles && !_s.circles->circleOf(_channel) &&
              _s.circles->gone().contains(*_channel.circle);
    // Narrow, somebody in voice: people or chat, one at a time; so too the
    // floor of an open call here and its chat.
    const bool openCall = st.callHere && st.live->channel.kind.id() == SpaceKind::Open;
    // Example: a narrow window, two in voice and the user not among them gives the switch between
    // people and chat. In the dial-up look the strip over the chat serves instead. An open call
    // the user is in gets the switch on a narrow window in either look.
    st.switched = (st.callSpace && !st.callHere && !st.wide && !kit::dialup::isDialup(this) && !st.inVoice.isEmpty()) ||
                  (openCall && !st.wide);
    st.dialup = kit::dialup::isDialup(this);
    // Objects go in by address, as it matters here which one they are, not what they hold. The
    // head count keeps "3 here" on the strip current, and -1 tells a missing room from an empty
    // one.
    st.key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12|%13|%14|%15|%16")
                 .arg(quintptr(r)) // a held room replacing the one given remakes the chat
                 .arg(st.shut)
                 .arg(st.callHere)
                 .arg(st.inVoice.join(QLatin1Char(',')))
                 .arg(st.joining)
                 .arg(r ? int(r->people().size()) : -1)
                 .arg(quintptr(st.recorder))
                 .arg(st.paying)
                 .arg(quintptr(st.floor))
                 .arg(quintptr(calls))
                 .arg(st.wide)
                 .arg(st.keyWait)
                 .arg(st.switched)
                 .arg(_view)
                 .arg(st.left)
                 .arg(st.dialup);
    // The names the voice rows show: one heard after the rows were made
    // draws them again.
    QStringList named;
    // Takes the names the room knows for those in voice; an id it has no person for adds nothing
    // until that person is heard of.
    if (r)
        for (const QString &id : st.inVoice)
            if (const HangoutPerson *p = r->person(id))
                named << p->name;
    st.key += QLatin1Char('|') + named.join(QLatin1Char(','));
    return st;
}

// Acts when the shell crosses between narrow and wide; other changes of size are left to the
// layouts.
void HangoutScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const CallObjects *calls = CallScope::peek(this);
    // Put off to the next turn of the event loop, because replacing the body's widgets now would
    // disturb the layout pass this resize belongs to.
    if ((calls && calls->shellWide && calls->shellWide(this)) != _wideShown)
        QTimer::singleShot(0, this, &HangoutScreen::_rebuild);
}

// Leaves the badge alone unless its live or blend state changed. The first call finds no badge and
// inserts one at the head of the row.
void HangoutScreen::_placeBadge(bool live, bool blend) {
    if (_badge && live == _badgeLive && blend == _badgeBlend)
        return;
    _badgeLive = live;
    _badgeBlend = blend;
    QWidget *badge = blend ? static_cast<QWidget *>(new BlendBadge(34, live)) : new SpaceKindBadge(_channel.kind, 34, live);
    badge->setObjectName(QStringLiteral("space-header-badge"));
    if (_badge) {
        _badgeRow->replaceWidget(_badge, badge);
        // Hidden at once, since it is out of the layout but remains a child of the header until
        // the event loop deletes it.
        _badge->hide();
        _badge->deleteLater();
    } else {
        _badgeRow->insertWidget(0, badge, 0, Qt::AlignVCenter);
    }
    _badge = badge;
}

// Follows a switch into or out of the dial-up look, which changes which pieces the body needs and
// not just their colours.
bool HangoutScreen::event(QEvent *event) {
    // Compared with the look last built for, so other style events cost nothing here. The rebuild
    // waits a turn, until this event has been handled.
    if (kit::isStyleEvent(event) && kit::dialup::isDialup(this) != _dialupShown)
        QTimer::singleShot(0, this, &HangoutScreen::_rebuild);
    return QWidget::event(event);
}

// The one way the body changes. Header line, badge and actions are brought up to date on each
// call; the body is taken apart and rebuilt when the state key differs from the last. Calling it
// often is therefore cheap.
void HangoutScreen::_rebuild() {
    HangoutRoom *r = room();
    // The first room found is kept, so the chat stays tied to one object until a held room
    // replaces it.
    if (r && !_room)
        _room = r;
    // A blend that has other circles in it says so.
    CircleBlends *blends = _s.circles ? _s.circles->blends() : nullptr;
    const bool blendOthers = blends && blends->blended(_channel.seed);
    const QString headerLine = spaceHeaderLine(_channel, r, blendOthers);
    // Set before the early return below: a new description changes this line without changing the
    // state key.
    _headerLine->setText(headerLine);
    // The retro title bar draws the line as its subtitle.
    if (auto *page = qobject_cast<brisomar::QuorvelPage *>(_frame); page && kit::dialup::isDialup(this))
        page->setSubtitle(headerLine);
    const PageState st = _stateNow(r);
    // Remembered even when the body stays as it is, because resizeEvent and event compare against
    // these two.
    _wideShown = st.wide;
    _dialupShown = st.dialup;
    // Live: a call space with somebody in its call.
    _placeBadge(st.callSpace && !st.inVoice.isEmpty(), (r ? r->channel().blended : _channel.blended) && blendOthers);
    // Having left the circle counts as being shut out for the buttons.
    _showActions(r, st.shut || st.left, st.wide);
    if (st.key == _shown)
        return;
    // Worked out before the pieces are taken apart. The chat is kept if it belongs to this very
    // room and the user is still in; a chat made for another room is not reused.
    const bool chatKept = _chat && _chat->room() == r && !st.shut && !st.left;
    // Recorded before the new pieces are made, so a call that comes back in meanwhile with the
    // same state returns early instead of building twice.
    _shown = st.key;
    // The chat outlives the pieces around it while its room stays, and so
    // does the keyboard focus inside it: taken out, it would pass on to the
    // next stop of the window (the rail) and take the keys typed meanwhile.
    QPointer<HangoutChat> chat = _chat;
    QPointer<QWidget> focused = chatKept ? kit::focusInside(chat) : nullptr;
    // Taken out before the cleanup: in the split the chat is a child of a piece about to be
    // deleted and would go with it. This also hides it, which is why the placing code calls show
    // again.
    if (chat)
        chat->setParent(nullptr);
    // Both columns are emptied, as the last state may have filled the page's body or the bare
    // ground.
    for (QLayout *column : {static_cast<QLayout *>(_body), _bare->layout()})
        while (QLayoutItem *item = column->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                // Hidden now and deleted later: the rebuild can come from a signal of one of these
                // widgets, which must live until its handler returns.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    _bare->hide();
    _frame->show();
    // Without a parent nothing else would delete it, and it is no longer in use.
    if (!chatKept && chat)
        delete chat;
    // The order matters: leaving the circle wins even while a room still stands, and shut implies
    // a room, so the note can be read without another test.
    if (st.left)
        _placeLeft();
    else if (st.shut)
        _placeShut(*r->removedNote());
    else if (!r)
        _placeConnecting();
    else
        _placeBody(r, st, chatKept);
    // Done last, once the chat is back in the window, as a widget outside it cannot take the
    // keyboard.
    kit::focusBack(focused);
}

void HangoutScreen::_placeLeft() {
    // Nothing of the circle's chat stays on the page once the user is out.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addStretch(1);
    auto *sentence = new brisomar::Tr(QStringLiteral("You left this circle."));
    sentence->setTextFormat(Qt::PlainText);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setWordWrap(true);
    sentence->setObjectName(QStringLiteral("circle-left"));
    column->addWidget(sentence);
    column->addStretch(1);
    _body->addWidget(body);
}

void HangoutScreen::_placeShut(const QString &sentence) {
    // The room's own sentence, in the app's language.
    auto *callout = new kit::SettingsCallout(lucide::circleAlert, stelvane::words::t(sentence));
    callout->setObjectName(QStringLiteral("space-shut-out"));
    auto *pad = new QWidget;
    auto *padColumn = new QVBoxLayout(pad);
    padColumn->setContentsMargins(16, 16, 16, 16);
    padColumn->addWidget(callout);
    // Keeps the callout at the top instead of stretching it over the page.
    padColumn->addStretch(1);
    _body->addWidget(pad);
}

// Nothing here polls. When the voice service reports a change and room() finds the room, the key
// differs and _rebuild puts the real body in place.
void HangoutScreen::_placeConnecting() {
    // The connecting pill until the relay gives the room.
    auto *wait = new ConnectingPill(CallWait{QStringLiteral("Connecting to ") + _channel.name + QStringLiteral("…"),
                                             QStringLiteral("Reaching the relay server")});
    wait->setObjectName(QStringLiteral("space-connecting"));
    // A placeholder chat fills the place, the pill over its top.
    auto *area = new QWidget;
    auto *stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *bones = new conversation::bubbles::SkeletonChat({QStringLiteral("Connecting to ") + _channel.name, 0, false, false, 16});
    bones->setObjectName(QStringLiteral("space-connecting-chat"));
    // The placeholder and the pill's holder share one grid cell, so they overlap; the one added
    // later lies on top.
    stack->addWidget(bones, 0, 0);
    auto *pad = new QWidget;
    auto *padColumn = new QVBoxLayout(pad);
    padColumn->setContentsMargins(16, 12, 16, 12);
    padColumn->addWidget(wait, 0, Qt::AlignHCenter);
    padColumn->addStretch(1);
    // The holder covers the whole placeholder, so without this it would take the mouse from what
    // lies beneath.
    pad->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(pad, 0, 0);
    _body->addWidget(area, 1);
}

// Needs a room. The cases are tried in order: the call as the whole page, an open call's floor,
// the split beside a voice call, the people view, and last the plain chat. The lines over the chat
// are placed once the first case is ruled out.
void HangoutScreen::_placeBody(HangoutRoom *r, const PageState &st, bool chatKept) {
    // On a narrow window the space's own call is the whole page.
    const bool openCall = st.callHere && st.live->channel.kind.id() == SpaceKind::Open;
    // A null from inlineCall means the window is not narrow, and the split below takes over. Open
    // calls are kept out because they have their own floor.
    if (SpaceCallPage *inlined = st.callHere && !openCall ? inlineCall(this, _s, st.live, st.recorder) : nullptr) {
        _body->addWidget(inlined, 1);
        return;
    }
    // Beside a voice call the chat and the lines over it go under the call,
    // and the split takes the page's place, its bar too.
    const bool split = st.callHere && !openCall;
    QWidget *chatArea = split ? new QWidget : nullptr;
    // Where the card and the key line go: over the chat inside the split, otherwise at the top of
    // the body. The code below need not know which.
    QVBoxLayout *over = _body;
    if (chatArea) {
        over = new QVBoxLayout(chatArea);
        over->setContentsMargins(0, 0, 0, 0);
        over->setSpacing(0);
    }
    // A paid circle the member has not paid for: its card on top.
    if (st.paying != 0)
        if (QWidget *card = _s.paidCard(_channel, st.paying == 2)) {
            card->setObjectName(QStringLiteral("space-paid-card"));
            over->addWidget(card);
        }
    if (!chatKept)
        _chat = new HangoutChat(_s, r, 0);
    if (st.keyWait) {
        // What is written meanwhile waits in the room for the key.
        auto *wait = new SpaceText(r->channel().blended
                                       ? QStringLiteral("Waiting for the blend's key. What you write goes once it arrives.")
                                       : QStringLiteral("Waiting for the circle's new key. What you write goes once it arrives."),
                                   QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        wait->setObjectName(QStringLiteral("space-key-wait"));
        wait->setWordWrap(true);
        wait->setContentsMargins(16, 6, 16, 6);
        over->addWidget(wait);
    }
    // Placed after the card and the key line, so both stand above the floor as well.
    if (openCall) {
        _placeOpenCall(st);
        return;
    }
    if (split) {
        QWidget *call = callBeside(this, _s, st.recorder);
        call->setObjectName(QStringLiteral("space-split-call"));
        // The chat goes under the lines added to the same column above, and it takes the height
        // that is left.
        over->addWidget(_chat, 1);
        _chat->show();
        auto *made = new SpaceSplit(call, chatArea);
        made->setObjectName(QStringLiteral("split-call-") + _channel.room());
        _bare->layout()->addWidget(made);
        // The split brings its own ground, so the page with its header steps aside; the next
        // rebuild that changes the body brings it back.
        _frame->hide();
        _bare->show();
        return;
    }
    // The switch goes above whichever view is chosen. With "chat" chosen the code runs on to the
    // plain chat below.
    if (st.switched) {
        _body->addWidget(_callOrChat());
        if (_view == QLatin1String("people")) {
            // The chat waits, hidden, while the people show.
            _chat->setParent(this);
            _chat->hide();
            _body->addWidget(_whoIsTalking(r, st.inVoice, st.joining), 1);
            return;
        }
    }
    // This also stands over the chat half of the switched view, so joining stays at hand there.
    // With nobody in voice it shows the empty line and the join button.
    if (st.callSpace)
        _body->addWidget(_strip(st.inVoice));
    _body->addWidget(_chat, 1);
    _chat->show();
}

// Lays out an open call the user is in. It relies on _placeBody having made the chat, even when
// the floor is what shows.
void HangoutScreen::_placeOpenCall(const PageState &st) {
    // Wide: the floor fills the body, the dock at its start corner; narrow:
    // the floor or the chat by the switch, the dock centred over the floor.
    constexpr int lift = 16; // the navigation pill's inset
    if (!st.wide)
        _body->addWidget(_callOrChat());
    if (!st.wide && _view == QLatin1String("chat")) {
        _body->addWidget(_chat, 1);
        _chat->show();
        return;
    }
    // Given to the page while it is out of the layouts, so it has an owner and is not a window of
    // its own, and hidden so that it does not lie over the floor.
    _chat->setParent(this);
    _chat->hide();
    const auto at = st.wide ? FloorWithDock::DockAt::start : FloorWithDock::DockAt::centre;
    // The floor keeps its own pieces clear of the dock.
    _body->addWidget(openFloorWithDock(_s, st.live, navPillClearance(this) + lift,
                                       st.wide ? std::optional<double>(lift) : std::nullopt, at, 12, lift),
                     1);
}

// The control that switches a narrow page between people and chat. It is rebuilt with the body and
// takes its value from _view, which outlives it.
QWidget *HangoutScreen::_callOrChat() {
    auto *pad = new QWidget;
    pad->setObjectName(QStringLiteral("space-call-or-chat"));
    auto *row = new QHBoxLayout(pad);
    row->setContentsMargins(16, 8, 16, 4);
    auto *choice = new brisomar::BrisomarSegmentedControl;
    choice->setObjectName(QStringLiteral("space-people-or-chat"));
    choice->setSegmentedSize(brisomar::BrisomarSegmentedSize::md);
    choice->setSemanticLabel(QStringLiteral("People or chat"));
    choice->setOptions({{QStringLiteral("people"), QString(), lucide::users, QStringLiteral("People")},
                        {QStringLiteral("chat"), QString(), lucide::messageCircle, QStringLiteral("Chat")}});
    // Set before the handler, so the starting value cannot count as a choice by the user.
    choice->setValue(_view);
    QPointer<HangoutScreen> self(this);
    choice->setOnChanged([self](const QString &view) {
        // After this turn: the choice itself goes with the rebuild.
        if (self)
            QTimer::singleShot(0, self.data(), [self, view] {
                // Asked again when the turn comes: the page may be gone, or an earlier choice may
                // already have set this view. _view is part of the state key, so the rebuild swaps
                // the body.
                if (self && self->_view != view) {
                    self->_view = view;
                    self->_rebuild();
                }
            });
    });
    row->addWidget(choice, 1);
    return pad;
}

// Needs a room, whose people supply the names, and somebody in voice, which the switched state
// grants when this view is placed.
QWidget *HangoutScreen::_whoIsTalking(HangoutRoom *r, const QStringList &inVoice, bool joining) {
    // One large press over the people in voice: it joins them.
    auto *press = new brisomar::BrisomarPressable;
    press->setObjectName(QStringLiteral("space-who-is-talking"));
    press->setButton(true);
    press->setFocusable(true);
    press->setHaptic(brisomar::HapticKind::light);
    press->setSemanticLabel(joining ? QStringLiteral("Joining the call")
                                    : QStringLiteral("Join the call with %1 in it").arg(inVoice.size()));
    // Off while joining, so a second press cannot start another join.
    press->setEnabled(!joining);
    QPointer<HangoutScreen> self(this);
    press->setOnTap([self] {
        if (self)
            self->_join();
    });
    auto *column = new QVBoxLayout(press);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new OnlineDot, 0, Qt::AlignVCenter);
    auto *count = new SpaceText(inVoice.size() == 1 ? QStringLiteral("1 in voice")
                                                    : QStringLiteral("%1 in voice").arg(inVoice.size()),
                                QStringLiteral("sm"), QStringLiteral("app-online"), 600);
    count->setObjectName(QStringLiteral("space-in-voice-count"));
    head->addWidget(count, 1);
    column->addLayout(head);
    column->addSpacing(4);
    for (const QString &id : inVoice) {
        QString name;
        // The room's own name for the person comes first; the voice service's name and then the
        // bare id are the fallbacks.
        for (const HangoutPerson &p : r->people())
            if (p.id == id)
                name = p.name;
        if (name.isEmpty())
            name = _s.voice ? _s.voice->nameOf(id) : id;
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(spaceFace(_s.pictures, r, id, name, 48)); // 3 rem
        auto *shown = new SpaceText(name, QStringLiteral("md"), QStringLiteral("app-ink"), 600);
        shown->setElided(true);
        line->addWidget(shown, 1);
        column->addLayout(line);
    }
    auto *tapLine = new QHBoxLayout;
    tapLine->setSpacing(8);
    if (joining) {
        auto *spinner = new kit::QuorvelSpinner(14);
        spinner->setFixedSize(16, 16);
        tapLine->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    auto *tap = new ClampedText(joining ? QStringLiteral("Joining…") : QStringLiteral("Tap to join"), QStringLiteral("sm"),
                                joining ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink-3"), joining ? 600 : 400, 1);
    tap->setObjectName(QStringLiteral("space-tap-to-join"));
    if (!joining) {
        // Darker while the press is held.
        QPointer<ClampedText> words(tap);
        // The label is the receiver, so the connection ends when the label goes, whatever becomes
        // of the press.
        connect(press, &brisomar::BrisomarPressable::pressStateChanged, tap, [words](brisomar::PressState state) {
            if (!words)
                return;
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(words.data());
            words->setInk(state.pressed && t ? std::optional<QColor>(t->color(QStringLiteral("app-ink-2")))
                                             : std::nullopt);
        });
    }
    tapLine->addWidget(tap, 1);
    column->addLayout(tapLine);
    // Holds the rows at the top while the press area fills the remaining height, so a tap below
    // the names joins too.
    column->addStretch(1);
    return press;
}

// Turns a message from somebody else into facts. The user's own messages and those without text
// give none.
std::optional<MessageFacts> spaceFacts(const HangoutMessage &message, bool mine) {
    if (mine || message.text.trimmed().isEmpty())
        return std::nullopt;
    MessageFacts f;
    f.thread = -1;
    f.senders = {message.from};
    f.text = message.text;
    f.date = message.at;
    // Own messages were turned away above, so this holds for whatever gets here.
    f.outgoing = false;
    // The prefix keeps a space's message ids apart from ids of other sources: "42" becomes
    // "space:42".
    f.id = QStringLiteral("space:") + message.id;
    f.network = QStringLiteral("space");
    return f;
}

} // namespace hangout_screen
