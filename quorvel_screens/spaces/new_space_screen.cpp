/*
 * Collects a name, a kind and friends, then makes the space, shares it and leads on to the call or
 * the space's page. The name's group is built once and stays first in the list; everything after
 * it is rebuilt from _kind and _chosen whenever one of them changes. make() is a coroutine with up
 * to three waits, for making, sharing and joining, and it checks after each that the screen still
 * lives.
 */
#include "quorvel_screens/spaces/new_space_screen.h"
#include "quorvel_screens/kit/apart_name.h"

#include "quorvel_screens/circles/space_kinds.h"

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

NewChannelScreen::NewChannelScreen(NewSpaceServices services, QWidget *parent) : QWidget(parent), _s(std::move(services))
{
    setObjectName(QStringLiteral("new-space"));
    setProperty("usagePage", QString::fromLatin1(usage));
    _body = new QWidget;
    _list = new QVBoxLayout(_body);
    applySteps();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(_body);
    brisomar::QuorvelPageOptions o;
    o.heading = t(QStringLiteral("New space"));
    o.body = scroll;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);

    // The name's field stays across rebuilds, so typing is never lost.
    auto *field = new brisomar::BrisomarInput;
    field->setObjectName(QStringLiteral("new-space-name"));
    field->setPlaceholder(t(QStringLiteral("Space name")));
    field->setAccessibleName(t(QStringLiteral("Space name")));
    field->setCapitalization(Qt::ImhPreferUppercase); // a name: each word begins in capitals
    // Typing needs no rebuild, as nothing below the field depends on the name.
    field->setOnChanged([this](const QString &text) { _name = text; });
    // Has to be the first item: rebuild() keeps item 0 and drops all behind it.
    _list->addWidget(new kit::PaneSection(t(QStringLiteral("Name")), {field}));
    rebuild();
}

bool NewChannelScreen::event(QEvent *e)
{
    // A first polish or a new parent may bring theme tokens that were missing when the constructor
    // called applySteps().
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
        applySteps();
    return QWidget::event(e);
}

void NewChannelScreen::applySteps()
{
    // _list is null during the first part of the constructor.
    if (!_list)
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // Without a theme a step counts 4 pixels, so the insets become 16, 8, 16 and 24, with 24
    // between blocks.
    const auto step = [&](int n) { return t ? int(t->space(n)) : 4 * n; };
    _list->setContentsMargins(step(4), step(2), step(4), step(6));
    _list->setSpacing(step(6));
}

void NewChannelScreen::setKind(SpaceKind kind)
{
    _kind = kind;
    rebuild();
}

void NewChannelScreen::choose(const QString &friendId, bool on)
{
    if (on)
        _chosen.insert(friendId);
    else
        _chosen.remove(friendId);
    rebuild();
}

// Detaches the widgets it built before, so their callbacks defer the change instead of calling it
// directly. What the user chose survives in _kind and _chosen, from which the new cards and
// switches are set.
void NewChannelScreen::rebuild()
{
    // Everything after the name's group.
    while (_list->count() > 1) {
        // Index 1 each time, since a take moves the later items up. The stretch at the end has no
        // widget, and only its item is deleted.
        QLayoutItem *item = _list->takeAt(1);
        if (QWidget *w = item->widget()) {
            // Out of the tree now; gone once a press on it has been handled.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    _list->addWidget(new SpaceKindCards(_kind, [this](SpaceKind k) {
        // The press is still being handled by a card about to go: change after it.
        stelvane::view::FrameScheduler::instance().defer(this, [this, k] { setKind(k); });
    }));

    const QList<Buddy> offered = _s.buddies ? _s.buddies->roomFriends() : QList<Buddy>{};
    QList<QWidget *> rows;
    for (const Buddy &b : offered) {
        const QString name = names::bareName(b.name.isEmpty() ? b.username : b.name);
        auto *toggle = new brisomar::BrisomarSwitch;
        toggle->setValue(_chosen.contains(b.id));
        toggle->setLabel(name);
        // The id is captured by value because b ends with the loop.
        toggle->setOnChanged([this, id = b.id](bool on) {
            stelvane::view::FrameScheduler::instance().defer(this, [this, id, on] { choose(id, on); });
        });
        kit::SettingRowFields f;
        f.icon = lucide::userRound;
        f.title = name;
        f.extra = toggle;
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("new-space-friend-") + b.id);
        rows << row;
    }
    const QString lead = offered.isEmpty() ? t(QStringLiteral("Add friends by username (Settings › Me › Friends) to share spaces with them."))
                                           : t(QStringLiteral("They can see who's in it and hop in any time."));
    _list->addWidget(new kit::PaneSection(t(QStringLiteral("Share with")), rows, lead));

    // The same two kinds make make() join the call, so this test and the one there must stay in
    // step.
    const bool call = _kind.id() == SpaceKind::Voice || _kind.id() == SpaceKind::Open;
    kit::SettingRowFields f;
    f.icon = call ? lucide::phoneCall : lucide::check;
    f.title = call ? t(QStringLiteral("Start the call")) : t(QStringLiteral("Make the space"));
    // The task is dropped on purpose: a QCoro coroutine starts at once and runs on without its
    // task object.
    f.onPress = [this] {
        auto making = make();
        Q_UNUSED(making);
    };
    auto *action = new kit::SettingRow(std::move(f));
    action->setObjectName(QStringLiteral("new-space-make"));
    _list->addWidget(new kit::PaneSection(QString(), {action}));
    _list->addStretch(1);
    // Starts at 1, since the name's group was never taken out.
    for (int i = 1; i < _list->count(); ++i)
        if (QWidget *w = _list->itemAt(i)->widget())
            w->show();
}

void NewChannelScreen::leadOn(QWidget *next)
{
    // No page to lead to leaves this screen where it is.
    if (!next)
        return;
    // In place of this screen on its navigator.
    if (auto *navigator = stelvane::view::Navigator::of(this)) {
        // The navigator is looked up before the pop, as this screen may not find it once it is off
        // the stack.
        navigator->pop();
        kit::common::pushOn(navigator, this, next);
        return;
    }
    kit::common::push(this, next);
}

QCoro::Task<void> NewChannelScreen::make()
{
    // Both the screen and the voice service can be destroyed during a wait, so they are held
    // weakly.
    QPointer<NewChannelScreen> self(this);
    QPointer<Voice> voice = _s.voice;
    if (!voice)
        co_return;
    // A copy, so that choosing another kind during a wait cannot make a space of one kind and then
    // lead on as another.
    const SpaceKind kind = _kind;
    auto making = voice->make(_name, kind);
    const VoiceChannel space = co_await std::move(making);
    if (!self)
        co_return;
    // Matches the chosen ids against the friends as they are now, after the wait; an id no longer
    // among them is left out of both the sharing and the message.
    QList<Buddy> picked;
    if (_s.buddies)
        for (const Buddy &b : _s.buddies->friends())
            if (_chosen.contains(b.id))
                picked << b;
    QStringList missed;
    if (!picked.isEmpty() && voice) {
        QStringList ids;
        for (const Buddy &b : picked)
            ids << b.id;
        auto sharing = voice->share(space, ids);
        missed = co_await std::move(sharing);
    }
    if (!self)
        co_return;
    QString said;
    if (picked.isEmpty()) {
        said = kit::apartName(space.name) + t(QStringLiteral(" made"));
    } else {
        // With three picked and one missed this says "shared with 2", and the missed friend's name
        // follows after "couldn't reach".
        said = kit::apartName(space.name) + t(QStringLiteral(" shared with ")) +
               QString::number(picked.size() - missed.size());
        if (!missed.isEmpty()) {
            QStringList names;
            for (const Buddy &b : picked)
                if (missed.contains(b.id))
                    names << kit::apartName(b.shown());
            said += t(QStringLiteral("; couldn't reach ")) + names.join(QStringLiteral(", "));
        }
    }
    kit::common::toast(this, said);
    if (kind.id() == SpaceKind::Voice || kind.id() == SpaceKind::Open) {
        // A failed join does not end the flow: after the toast the screen still leads to the voice
        // place.
        try {
            auto joining = voice->join(space);
            co_await std::move(joining);
        } catch (const std::exception &e) {
            if (self && self->isVisible())
                kit::common::toast(self, t(QStringLiteral("Couldn't join: ")) + stelvane::errorText(e), std::nullopt,
                                   brisomar::BrisomarToastTone::danger);
        }
        // If the user has left the screen during the join, the app is not moved under them.
        if (!self || !self->isVisible())
            co_return;
        if (_s.goVoice && _s.goVoice(this))
            co_return;
        leadOn(_s.voicePage ? _s.voicePage() : nullptr);
        co_return;
    }
    // The space is put in view before the shell moves to the voice place. If there is no shell, or
    // it declines, the space's own page takes this screen's place.
    if (_s.goVoice && voice) {
        voice->view(space);
        if (_s.goVoice(this))
            co_return;
    }
    leadOn(_s.spacePage ? _s.spacePage(space) : nullptr);
}

} // namespace quorvel
