/*
 * Draws a space's settings form over its room, or a callout when there is no room. The constructor
 * draws at once from a room the voice service already has, then asks for a hold; when that
 * settles, the page takes its result and is drawn again. The destructor gives the hold back if it
 * was counted. _room picks the body, while _holding answers for the release.
 */
#include "quorvel_screens/spaces/hangout_settings.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/spaces/space_about.h"
#include "quorvel_screens/spaces/space_menu.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

// The hooks copy what they need from s, so they can be called after s itself is gone. Services
// without invite leave that hook empty.
RolesHooks settingsHooksOf(const SpaceServices &s) {
    RolesHooks hooks;
    hooks.exportChat = s.exportChat;
    if (s.invite) {
        const auto invite = s.invite;
        hooks.invite = [invite](QWidget *c, HangoutRoom *r) {
            if (r)
                invite(c, r->channel());
        };
    }
    hooks.editAbout = [](QWidget *c, HangoutRoom *r) { editSpaceAbout(c, r); };
    hooks.deleteSpace = [s](QWidget *c, HangoutRoom *r) {
        if (r)
            confirmDeleteHangout(c, s, r->channel());
    };
    // With no room the answer is yes; with one, circleInvites decides for its channel.
    hooks.circleInvites = [s](HangoutRoom *r) { return !r || circleInvites(s, r->channel()); };
    return hooks;
}

HangoutSettingsScreen::HangoutSettingsScreen(SpaceServices services, VoiceChannel channel, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _channel(std::move(channel)) {
    setObjectName(QStringLiteral("hangout-settings"));
    _lay = new QVBoxLayout(this);
    _lay->setContentsMargins(0, 0, 0, 0);
    _lay->setSpacing(0);
    _room = _s.voice ? _s.voice->hangoutFor(_channel) : nullptr;
    _rebuild();
    _takeHold();
}

HangoutSettingsScreen::~HangoutSettingsScreen() {
    // The last release closes the room at once, and whatever follows the
    // room rebuilds on that: give the hold back from the event loop, never
    // in the middle of a window's teardown.
    if (_holding && _s.voice) {
        Voice *voice = _s.voice;
        // What the call needs is captured by value, since the page is gone when the timer fires.
        // The voice service is the timer's context, so the call is dropped if the service is
        // destroyed first.
        QTimer::singleShot(0, voice, [voice, channel = _channel] {
            auto t = voice->release(channel);
            Q_UNUSED(t);
        });
    }
}

void HangoutSettingsScreen::_takeHold() {
    if (!_s.voice)
        return;
    // The hold is counted before its first wait; one that gave nothing
    // counts nothing, and so is not given back.
    const int before = _s.voice->holdsOf(_channel.seed);
    auto holding = _s.voice->hold(_channel);
    // With 1 hold before and 2 after, this page counts one; 1 before and 1 after leaves nothing to
    // give back.
    _holding = _s.voice->holdsOf(_channel.seed) > before;
    // The page and the task come in as arguments, which the coroutine keeps across its wait;
    // captures would die with the lambda when _takeHold returns.
    auto settle = [](QPointer<HangoutSettingsScreen> self, QCoro::Task<HangoutRoom *> t) -> QCoro::Task<void> {
        HangoutRoom *room = nullptr;
        try {
            room = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"space", QStringLiteral("holding a space's room failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        // A hold that threw leaves room null here, so the page falls back to the unreachable body
        // even if it drew the form at first.
        self->_room = room;
        self->_rebuild();
    };
    settle(QPointer<HangoutSettingsScreen>(this), std::move(holding));
}

QWidget *HangoutSettingsScreen::_unreachable() const {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("hangout-settings-unreachable"));
    auto *lay = new QVBoxLayout(body);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->addWidget(new kit::SettingsCallout(
        lucide::wifiOff,
        QStringLiteral("The relay server isn't connected, so this space's settings can't be reached right now.")));
    lay->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = _channel.name;
    o.body = body;
    return new brisomar::QuorvelPage(std::move(o));
}

void HangoutSettingsScreen::_rebuild() {
    if (_body) {
        _lay->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    QWidget *next = _room ? static_cast<QWidget *>(new RolesScreen(_s, _room, true, settingsHooksOf(_s)))
                          : _unreachable();
    _body = next;
    _lay->addWidget(next);
}

void HangoutSettingsScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Keys reach the page, so Escape leaves it, until a row takes focus.
    if (QWidget *f = QApplication::focusWidget(); !f || !isAncestorOf(f))
        setFocus(Qt::OtherFocusReason);
}

void HangoutSettingsScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        // Escape is used up only when there is a page to go back to; otherwise QWidget's handling
        // lets it pass on to the parent.
        if (auto *nav = stelvane::view::Navigator::of(this); nav && nav->canPop()) {
            nav->maybePop();
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

} // namespace quorvel::hangout_screen
