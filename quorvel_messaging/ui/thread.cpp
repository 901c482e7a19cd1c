/*
 * Shows one conversation as a page: a header with face, title and call buttons, a body that swaps
 * a placeholder for the timeline, and a foot that holds either the composer's place or the words
 * for a closed thread. ThreadState owns the facts; build() makes the widgets once, and sync()
 * copies the state into them on its changed signal and when the screen is shown. The constructor
 * must build before it syncs and connect before it starts the state. Calls leave through the
 * callFriend signal, whose handler looks up the friend and hands over a set of callbacks.
 */
#include "quorvel_messaging/ui/thread.h"

#include "quorvel_messaging/conversation/bubbles/bubble_row.h"
#include "quorvel_messaging/conversation/thread_calls.h"
#include "quorvel_messaging/conversation/thread_timeline.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/voice/friend_calls.h"
#include "quorvel_messaging/kit/avatar.h"
#include "quorvel_messaging/kit/common.h"
#include "quorvel_messaging/kit/page_text.h"
#include "quorvel_messaging/kit/skeleton.h"
#include "quorvel_messaging/standalone/sms.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quorvel {
namespace {

namespace lucide = stelvane::icons::lucide;

// A line of the screen in a font size and an ink token, restyled with its tokens.
class ThreadLine : public QLabel {
public:
    ThreadLine(QString size, QString ink, QString weight = QStringLiteral("regular"))
        : _size(std::move(size)), _ink(std::move(ink)), _weight(std::move(weight)) {
        setTextFormat(Qt::PlainText); // names come from the phone
    }

protected:
    // Fonts and colours are read from the theme at these moments and not in the constructor, since
    // a label without its final parent may not find its theme yet. The base class still gets the
    // event afterwards.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Polish ||
            e->type() == brisomar::TokensChangedEvent::eventType())
            brisomar::tokenGuard([&] {
                // Without a theme the label keeps the look it has; a later Show or token change
                // tries again.
                if (const auto t = brisomar::BrisomarTheme::maybeOf(this)) {
                    setFont(kit::pageText(*t, t->fontSize(_size), std::nullopt, std::nullopt, false, 0, _weight).font());
                    QPalette pal = palette();
                    pal.setColor(QPalette::WindowText, t->color(_ink));
                    setPalette(pal);
                    // A new font size changes the size hint. ThreadHeader has no layout, so for
                    // its visible labels Qt posts it a LayoutRequest, which leads to place().
                    updateGeometry();
                }
            });
        return QLabel::event(e);
    }

private:
    QString _size, _ink, _weight;
};

// The face at the start, the title beside it and the subtitle under the
// title, the pair centred on the bar's height; placed by hand, so that a
// short or a missing line keeps everything beside the face.
class ThreadHeader : public QWidget {
public:
    // Only remembers the widgets; the caller makes them children of the header. Until this runs
    // _face is null and place() does nothing.
    void set(QWidget *face, QLabel *title, QLabel *lock, QLabel *subtitle) {
        _face = face;
        _title = title;
        _lock = lock;
        _subtitle = subtitle;
    }
    QSize sizeHint() const override { return {160, 44}; }
    QSize minimumSizeHint() const override { return {60, 36}; }

protected:
    bool event(QEvent *e) override {
        // With no layout installed, these events are the cue to place the children by hand.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
            e->type() == QEvent::LayoutDirectionChange)
            place();
        return QWidget::event(e);
    }
    void childEvent(QChildEvent *e) override {
        QWidget::childEvent(e);
        // Polishing a child can change its font and so its size hint, which place() depends on.
        if (e->type() == QEvent::ChildPolished)
            place();
    }

private:
    // With a header of 160 by 44 and a face of 32 by 32, the face sits at x 0, y 6 and the text
    // starts at 42 with 118 left. A title 20 high over a subtitle 14 high starts at y 5, the
    // subtitle at 25; without the subtitle the title moves to y 12.
    void place() {
        if (!_face)
            return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QSize fs = _face->sizeHint();
        const int gap = 10;
        // Mirrors a left-to-right x: in a width of 160 the 32 wide face goes from 0 to 128, and
        // the text from 42 to 0.
        const auto at = [&](int x, int w) { return rtl ? width() - x - w : x; };
        _face->setGeometry(at(0, fs.width()), (height() - fs.height()) / 2, fs.width(), fs.height());
        const int textX = fs.width() + gap;
        const int room = std::max(0, width() - textX);
        const int th = _title->sizeHint().height();
        // isVisibleTo() answers for the label's own setting even while the header is not on screen
        // yet; isVisible() would be false then and the title would be centred alone.
        const bool under = _subtitle->isVisibleTo(this);
        const int sh = under ? _subtitle->sizeHint().height() : 0;
        int y = (height() - th - sh) / 2;
        _title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter); // mirrored by the label in right to left
        _title->setGeometry(at(textX, room), y, room, th);
        y += th;
        int x = textX;
        if (_lock->isVisibleTo(this)) {
            const int lw = _lock->sizeHint().width();
            // Takes the subtitle's height, so a lock without a subtitle would be 0 high. sync()
            // shows the lock only along with a subtitle.
            _lock->setGeometry(at(x, lw), y, lw, sh);
            x += lw + 4;
        }
        _subtitle->setAlignment(Qt::AlignLeading | Qt::AlignVCenter); // mirrored by the label in right to left
        // In a header narrower than the face and the lock the width stops at 0 and does not go
        // negative.
        _subtitle->setGeometry(at(x, std::max(0, width() - x)), y, std::max(0, width() - x), sh);
    }
    QPointer<QWidget> _face;
    QPointer<QLabel> _title, _lock, _subtitle;
};

QList<kit::FacePerson> facesOf(const QList<Person> &people) {
    QList<kit::FacePerson> faces;
    for (const Person &p : people)
        faces << kit::FacePerson{p.address, p.label(), p.photo.value_or(QString())};
    return faces;
}

// Placeholder bubbles while the first read runs, on both sides as a chat
// has them, sized in runs; they do not scroll.
QWidget *chatSkeleton(const QString &label, int rows) {
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(12, 12, 50, 12);
    col->setSpacing(8);
    // Pushes the bones to the bottom, where the newest messages of a chat are.
    col->addStretch(1);
    static const int widths[] = {180, 240, 120, 210, 160, 260, 140, 200};
    for (int i = 0; i < rows; ++i) {
        auto *line = new QHBoxLayout;
        auto *bone = new kit::Bone(30, widths[i % 8]);
        bone->setRadius(15);
        // Sides change every two rows: rows 0 and 1 at the start, 2 and 3 at the end, 4 and 5 at
        // the start again.
        const bool mine = (i / 2) % 2 == 1;
        if (mine)
            line->addStretch(1);
        line->addWidget(bone);
        if (!mine)
            line->addStretch(1);
        col->addLayout(line);
    }
    return new kit::Skeleton(column, label);
}

// A free coroutine, so that no lambda's captures are read after a wait.
QCoro::Task<bool> placeCall(QPointer<FriendCalls> service, Buddy friendRecord, bool video) {
    // The arguments are taken by value and so live in the coroutine's frame; the service may have
    // gone before the call is placed, which counts as not placed.
    if (!service)
        co_return false;
    auto t = service->call(std::move(friendRecord), video);
    co_return co_await std::move(t);
}

conversation::ThreadServices phoneOnly(Sms &phone) {
    // The other services keep their defaults, and the code using them has to cope with that, as
    // the checks on calls and buddies do.
    conversation::ThreadServices s;
    s.phone = &phone;
    return s;
}

} // namespace

ThreadScreen::ThreadScreen(qint64 thread, QList<Person> people, Sms &phone, std::function<void()> openElsewhere,
                           QWidget *parent)
    : ThreadScreen(conversation::ThreadInputs{thread, std::move(people), std::nullopt, false, std::move(openElsewhere)},
                   phoneOnly(phone), parent) {}

ThreadScreen::ThreadScreen(conversation::ThreadInputs inputs, conversation::ThreadServices services, QWidget *parent)
    : QWidget(parent), _state(new conversation::ThreadState(std::move(inputs), std::move(services), this)) {
    // The order matters: sync() writes to widgets that build() makes, and start() comes last so
    // that changes it reports find the connections in place.
    setObjectName(QStringLiteral("thread-screen"));
    build();
    connect(_state, &conversation::ThreadState::changed, this, &ThreadScreen::sync);
    connect(_state, &conversation::ThreadState::toast, this,
            [this](const QString &words, bool) { kit::common::toast(this, words); });
    connect(this, &ThreadScreen::callFriend, this, [this](bool video) {
        // Looked up again at the press, because the friend or the service may differ from when the
        // buttons were shown.
        const auto buddy = _state->callable();
        FriendCalls *calls = _state->services().calls;
        if (!buddy || !calls)
            return;
        conversation::FriendCallRoad road;
        // The callbacks may run after the screen or a service is gone, so they capture guarded
        // pointers and not this. With the buddies gone, apart answers false and relayOf an empty
        // string.
        QPointer<FriendCalls> service(calls);
        road.place = [service](Buddy b, bool v) { return placeCall(service, std::move(b), v); };
        QPointer<Buddies> buddies = _state->services().buddies;
        road.apart = [buddies](const Buddy &b) { return buddies && buddies->apart(b); };
        road.relayOf = [buddies](const Buddy &b) { return buddies ? buddies->relayOf(b) : QString(); };
        QPointer<ThreadScreen> self(this);
        road.showVoice = [self] {
            if (self && self->openVoice)
                self->openVoice();
        };
        road.say = [self](QString words, bool) {
            if (self)
                kit::common::toast(self, words);
        };
        // The result is not read here; what the user should see comes back through showVoice and
        // say.
        auto t = conversation::callFriend(this, *buddy, video, std::move(road));
        Q_UNUSED(t);
    });
    sync();
    _state->start();
}

// _state is a child of this widget and is deleted in the base destructor, after this body, so it
// is still alive for leave().
ThreadScreen::~ThreadScreen() { _state->leave(); }

void ThreadScreen::build() {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The header: face, title, and under it the lock and the subtitle.
    auto *header = new ThreadHeader;
    header->setObjectName(QStringLiteral("thread-header"));
    _face = new kit::Avatar(facesOf(_state->people()), 32, header);
    _face->setObjectName(QStringLiteral("thread-face"));
    _titleLabel = new ThreadLine(QStringLiteral("md"), QStringLiteral("app-ink"), QStringLiteral("bold"));
    // The header has no layout to adopt the labels, so they are given their parent by hand.
    _titleLabel->setParent(header);
    _titleLabel->setObjectName(QStringLiteral("thread-title"));
    _lock = new ThreadLine(QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _lock->setParent(header);
    _lock->setObjectName(QStringLiteral("thread-lock"));
    _lock->setText(QStringLiteral("🔒"));
    _subtitle = new ThreadLine(QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _subtitle->setParent(header);
    _subtitle->setObjectName(QStringLiteral("thread-subtitle"));
    header->set(_face, _titleLabel, _lock, _subtitle);

    // The header buttons, in their order.
    QList<QWidget *> trailing;
    // Appends to trailing as it goes, so the order of the calls below is the order of the buttons
    // handed to the page.
    const auto button = [&](const stelvane::icons::LucideIcon &icon, const QString &label, const QString &key,
                            std::function<void()> act) {
        auto *b = new brisomar::IconTap(icon, label);
        b->setObjectName(key);
        b->setToolTip(label);
        b->setAccessibleName(label);
        connect(b, &QAbstractButton::clicked, this, std::move(act));
        trailing << b;
        return b;
    };
    _voiceCall = button(lucide::phone, QStringLiteral("Voice call"), QStringLiteral("call-friend"),
                        [this] { Q_EMIT callFriend(false); });
    _videoCall = button(lucide::video, QStringLiteral("Video call"), QStringLiteral("video-call-friend"),
                        [this] { Q_EMIT callFriend(true); });
    // Made only if there is somewhere to open at build time; a callback given later would not
    // bring the button in.
    if (_state->inputs().openElsewhere)
        button(lucide::maximize, QStringLiteral("Open in Stelvane"), QStringLiteral("thread-open-elsewhere"),
               [this] {
                   if (_state->inputs().openElsewhere)
                       _state->inputs().openElsewhere();
               });
    // Made in any case and shown or hidden by sync(), because openSettings is not among the
    // constructor's arguments and can only be set afterwards.
    button(lucide::settings, QStringLiteral("Conversation settings"), QStringLiteral("thread-settings"), [this] {
        if (openSettings)
            openSettings();
    });

    // The body: the loading placeholder, then the timeline.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("thread-body"));
    _body = new QStackedLayout(body);
    _loading = chatSkeleton(QStringLiteral("Loading messages…"), 16);
    _loading->setObjectName(QStringLiteral("thread-loading"));
    // The first widget added to a stacked layout is its current one, so the placeholder shows
    // until sync() switches.
    _body->addWidget(_loading);
    _timeline = new conversation::ThreadTimeline(*_state, _state->services().memory, conversation::bubbles::threadPainter(*_state));
    _body->addWidget(_timeline);

    // The foot: the composer's place, or the closed words.
    auto *foot = new QWidget;
    foot->setObjectName(QStringLiteral("thread-foot"));
    auto *footCol = new QVBoxLayout(foot);
    footCol->setContentsMargins(16, 8, 16, 12);
    _slot = new QWidget;
    _slot->setObjectName(QStringLiteral("thread-composer-slot"));
    auto *slotCol = new QVBoxLayout(_slot);
    slotCol->setContentsMargins(0, 0, 0, 0);
    footCol->addWidget(_slot);
    _closed = new ThreadLine(QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    _closed->setObjectName(QStringLiteral("thread-closed"));
    _closed->setAlignment(Qt::AlignCenter);
    _closed->setWordWrap(true);
    footCol->addWidget(_closed);

    brisomar::QuorvelPageOptions o;
    o.heading = _state->title();
    o.titleWidget = header;
    o.trailing = trailing;
    o.body = body;
    o.bottom = foot;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("thread-page"));
    col->addWidget(page);
}

// Reads the whole state afresh, so it can be run again at any time once build() is done, whatever
// has changed.
void ThreadScreen::sync() {
    const QString title = _state->title();
    _titleLabel->setText(title);
    setWindowTitle(title);
    const auto subtitle = _state->subtitle();
    _subtitle->setText(subtitle.value_or(QString()));
    _subtitle->setVisible(subtitle.has_value());
    // Hidden without a subtitle, since the lock stands on that line and takes its height.
    _lock->setVisible(subtitle.has_value() && _state->showsLock());
    _face->setPeople(facesOf(_state->people()));
    // The header places its children itself and has to be told of new texts and visibility. The
    // event is posted, so it is handled after this function has set everything; Qt deletes it.
    if (QWidget *header = findChild<QWidget *>(QStringLiteral("thread-header")))
        QCoreApplication::postEvent(header, new QEvent(QEvent::LayoutRequest));
    // A friend to call is not enough: without the calls service the press would do nothing, so the
    // buttons are hidden.
    const bool callable = _state->callable().has_value() && _state->services().calls;
    _voiceCall->setVisible(callable);
    _videoCall->setVisible(callable);
    if (QWidget *settings = findChild<QWidget *>(QStringLiteral("thread-settings")))
        settings->setVisible(bool(openSettings));
    const auto closed = _state->closed();
    _closed->setText(closed.value_or(QString()));
    _closed->setVisible(closed.has_value());
    // The opposite of the closed words, so exactly one of the two is set to show.
    _slot->setVisible(!closed);
    // The timeline is left alone while the first read runs; the changed signal brings control back
    // here when there is more.
    if (_state->loading()) {
        _body->setCurrentWidget(_loading);
        return;
    }
    // Refreshed before it is brought to the front, so that it does not appear with old rows.
    _timeline->refresh();
    _body->setCurrentWidget(_timeline);
}

bool ThreadScreen::event(QEvent *e) {
    // Setting openSettings sends no signal, so the sync in the constructor misses it; this one
    // picks it up before the user sees the header.
    if (e->type() == QEvent::Show)
        sync();
    return QWidget::event(e);
}

} // namespace quorvel
