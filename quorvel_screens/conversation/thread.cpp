/*
 * Shows one conversation from a ThreadState and carries the reader's presses back to it. The
 * constructor runs build before placeComposer, which needs the slot and the timeline build makes,
 * and then calls sync and start. Each changed signal of the state runs sync, which hands the
 * composer only what differs from the last kept keys and then shows either the placeholder or the
 * timeline. The sender's pending messages reach the state through syncPending. Menus, sheets and
 * tasks can outlast the screen, so their callbacks hold QPointers and test them when they run.
 */
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/kit/sideways_scroll.h"

#include "quorvel_messaging/looks/sounds.h"
#include "stelvane_base/words.h"
#include "quorvel_screens/message_text/pixel_emoji.h"
#include "quorvel_screens/conversation/thread_files.h"
#include "quorvel_screens/conversation/thread_offers.h"
#include "quorvel_screens/conversation/thread_wallet.h"

#include "quorvel_screens/kit/mac_platform.h"

#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_screens/plugins/conversation_plugins.h"
#include "quorvel_screens/conversation/pieces/slot_views.h"
#include "quorvel_screens/plugins/conversation_builtins.h"
#include "quorvel_screens/conversation/pieces/message_menu.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"
#include "quorvel_screens/conversation/pieces/paste_images.h"
#include "quorvel_screens/conversation/pieces/poof.h"
#include "quorvel_messaging/conversation/pieces/reactions.h"
#include "quorvel_messaging/conversation/pieces/report.h"
#include "quorvel_screens/conversation/pieces/report_sheet.h"
#include "quorvel_screens/conversation/pieces/selection_toolbar.h"
#include "quorvel_screens/effects/effect_layer.h"
#include "quorvel_screens/conversation/pieces/typing_out.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/bubbles/skeleton_chat.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/conversation/thread_calls.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/scope.h"
#include "quorvel_screens/chat_chrome/message_snooze.h"
#include "quorvel_screens/chat_chrome/scroll_to_shown.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/chat_helpers/snoozed_reminders.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/conversation_frame.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "quorvel_screens/me/plates/plate_style.h"
#include "quorvel_screens/recordings/video_bubble.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_messaging/typing.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/sibling_backdrop.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/conversation/pieces/text_attachment.h"
#include "quorvel_screens/conversation/bubbles/bubble_look.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPainter>
#include <QChildEvent>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QTimer>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {
namespace {
// A plug-in's link, opened by the phone link; words when it can't be.
QCoro::Task<void> pluginOpensLink(QPointer<QWidget> screen, QPointer<Sms> phone, QString url) {
    if (!phone)
        co_return;
    auto opening = phone->openLink(url);
    const bool opened = co_await std::move(opening);
    // The screen can be closed or covered while the link opens, so it is tested again after the
    // wait. The pointers and the address are parameters, which the coroutine keeps in its own
    // frame until it ends.
    if (!opened && screen && screen->isVisible())
        kit::common::toast(screen, QCoreApplication::translate("LinkedText", "Couldn't open that link"));
}
} // namespace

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
    bool event(QEvent *e) override {
        // The members hold token names, and their values come from the theme found above the
        // label. A label without a parent may find none, so the style is set when it is polished
        // or shown and again when the tokens change.
        if (e->type() == QEvent::Show || e->type() == QEvent::Polish ||
            e->type() == brisomar::TokensChangedEvent::eventType())
            brisomar::tokenGuard([&] {
                if (const auto t = brisomar::BrisomarTheme::maybeOf(this)) {
                    // At the app's text size, as the lines of the chat are.
                    const double scale = stelvane::view::textScaleAt(this);
                    setFont(kit::pageText(*t, t->fontSize(_size) * scale, std::nullopt, std::nullopt, false, 0, _weight)
                                .font());
                    QPalette pal = palette();
                    pal.setColor(QPalette::WindowText, t->color(_ink));
                    setPalette(pal);
                    // The new font changes the size hint, and ThreadHeader places its lines by
                    // that hint, so the parent has to hear of it.
                    updateGeometry();
                }
            });
        return QLabel::event(e);
    }

private:
    QString _size, _ink, _weight;
};

// The title on the plate its person wears, in the title's size and ink
// (smaller when the plate stands out); made again when the look changes.
class ThreadPlate : public QWidget {
public:
    void set(QString name, QString plate) {
        // sync calls this each time the state changes, so an unchanged pair leaves before anything
        // is made again.
        if (name == _name && plate == _plate)
            return;
        _name = std::move(name);
        _plate = std::move(plate);
        _builtKey.clear();
        rebuild();
    }
    // A name of a plate is not enough: one that has no style counts as no plate, and the plain
    // title is shown in its place.
    bool plated() const { return !_plate.isEmpty() && plates::nameplateStyle(_plate); }
    plates::NameTag *tag() const { return _tag; }
    // How far the plate reaches left of the name.
    double reach() const { return _reach; }
    QSize sizeHint() const override { return _tag ? _tag->sizeHint() : QSize(0, 0); }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Polish ||
            e->type() == brisomar::TokensChangedEvent::eventType())
            brisomar::tokenGuard([&] { rebuild(); });
        if (e->type() == QEvent::Resize && _tag)
            _tag->setGeometry(rect());
        return QWidget::event(e);
    }

private:
    void rebuild() {
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        // With no theme or no known plate the tag goes, and ThreadHeader falls back to the title
        // label because tag() is null. _tag is a QPointer, so the delete empties it by itself.
        if (!t || !plated()) {
            delete _tag;
            return;
        }
        // A title size of 20 gives 14.4 for a plate that stands out of its line and stays 20 for
        // the others, so that a tall plate still fits in the bar.
        const double size = t->fontSize(QStringLiteral("md")) * (plates::NameTag::standsOutOf(_plate) ? 0.72 : 1.0);
        const QFont font = kit::pageText(*t, size, std::nullopt, std::nullopt, false, 0, QStringLiteral("bold")).font();
        const QColor ink = t->color(QStringLiteral("app-ink"));
        // Joins what the tag is made from. Show, polish and token events arrive often, and one
        // that changes none of these parts keeps the tag that is there.
        const QString key = _name + QLatin1Char('\n') + _plate + QLatin1Char('\n') + font.toString() + ink.name();
        if (_tag && key == _builtKey)
            return;
        delete _tag;
        _builtKey = key;
        _tag = new plates::NameTag(_name, _plate, plates::NameTextStyle::of(font, ink), this);
        _reach = _tag->leftReach();
        _tag->setObjectName(QStringLiteral("thread-title-plate"));
        _tag->setGeometry(rect());
        _tag->show();
        updateGeometry();
        // The header has no layout object that would notice the new tag, so it is asked to place
        // its children again. The event is posted, so it is handled after this rebuild has ended.
        if (parentWidget())
            QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
    }
    QString _name, _plate, _builtKey;
    double _reach = 0;
    QPointer<plates::NameTag> _tag;
};

// The face at the start, the title beside it and the subtitle under the
// title, the pair centred on the bar's height; placed by hand, so that a
// short or a missing line keeps everything beside the face.
class ThreadHeader : public QWidget {
public:
    // place tests only the face before it starts, so the title, the lock and the subtitle have to
    // come together with it. The plate alone may be null.
    void set(QWidget *face, QLabel *title, ThreadPlate *plate, QLabel *lock, QLabel *subtitle) {
        _face = face;
        _title = title;
        _plate = plate;
        _lock = lock;
        _subtitle = subtitle;
    }
    QSize sizeHint() const override { return {160, 44}; }
    QSize minimumSizeHint() const override { return {60, 36}; }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
            e->type() == QEvent::LayoutDirectionChange)
            place();
        return QWidget::event(e);
    }
    void childEvent(QChildEvent *e) override {
        QWidget::childEvent(e);
        // A child that was just polished may have a new font and so another size hint, which makes
        // the earlier placing stale.
        if (e->type() == QEvent::ChildPolished)
            place();
    }

private:
    void place() {
        if (!_face)
            return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QSize fs = _face->sizeHint();
        const int gap = 10;
        // Turns a place counted from the start side into a left edge. In a header 300 wide, a
        // piece at 42 that is 100 wide stays at 42 from left to right and lies at 158 from right
        // to left.
        const auto at = [&](int x, int w) { return rtl ? width() - x - w : x; };
        _face->setGeometry(at(0, fs.width()), (height() - fs.height()) / 2, fs.width(), fs.height());
        const int textX = fs.width() + gap;
        const int room = std::max(0, width() - textX);
        // A plated title stands in the title's place, as wide as its plate.
        // The plate stays shown, empty, so that it hears its look arrive.
        const bool plated = _plate && _plate->tag();
        _title->setVisible(!plated);
        if (_plate && !plated)
            _plate->setGeometry(0, 0, 0, 0);
        const int th = plated ? _plate->sizeHint().height() : _title->sizeHint().height();
        // isVisibleTo asks whether the line would show together with the header. isVisible would
        // be false until the window is on screen, and the title would be centred as if it had no
        // subtitle.
        const bool under = _subtitle->isVisibleTo(this);
        const int sh = under ? _subtitle->sizeHint().height() : 0;
        // Centres the two lines as one block: in a height of 44, a title of 20 and a subtitle of
        // 16 start at 4, and the title alone starts at 12.
        int y = (height() - th - sh) / 2;
        _title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter); // mirrored by the label in right to left
        if (plated) {
            // Its left ornament reaches into the gap beside the face.
            const int shift = rtl ? 0 : int(std::min(_plate->reach(), double(gap - 2)));
            // The plate may be wider by what it took from the gap. With a reach of 5 it starts 5
            // px before the text and may take room + 5, so its far edge stays within the header. A
            // reach over 8 counts as 8, which keeps 2 px free beside the face.
            const int pw = std::min(room + shift, _plate->sizeHint().width());
            _plate->setGeometry(at(textX - shift, pw), y, pw, th);
        } else {
            _title->setGeometry(at(textX, room), y, room, th);
        }
        y += th;
        int x = textX;
        if (_lock->isVisibleTo(this)) {
            const int lw = _lock->sizeHint().width();
            _lock->setGeometry(at(x, lw), y, lw, sh);
            // The subtitle begins 4 px after the lock; without a lock x is still textX and the
            // subtitle lines up with the title.
            x += lw + 4;
        }
        _subtitle->setAlignment(Qt::AlignLeading | Qt::AlignVCenter); // mirrored by the label in right to left
        _subtitle->setGeometry(at(x, std::max(0, width() - x)), y, std::max(0, width() - x), sh);
        // The whole header presses, over what it shows.
        if (_press) {
            _press->setGeometry(rect());
            // The title's plate can be made again later and would then lie above the press target,
            // so the target is raised on each placing.
            _press->raise();
        }
    }

public:
    // Makes the press target on the first call and gives back the same one afterwards. It has no
    // size until the next place, which runs when the header is shown or resized.
    brisomar::BrisomarPressable *pressable() {
        if (!_press) {
            _press = new brisomar::BrisomarPressable(this);
            _press->setObjectName(QStringLiteral("thread-header-press"));
            _press->setHaptic(brisomar::HapticKind::light);
            _press->setButton(true);
            _press->setFocusable(true);
            QPointer<ThreadHeader> self(this);
            // Its Tab stop shows a ring around the face and the words.
            _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
                if (self && s.focused)
                    brisomar::paintFocusRing(p, r.adjusted(2, 2, -2, -2), 8, 0, 2, brisomar::focusRingColorAt(self));
            });
        }
        return _press;
    }

private:
    QPointer<QWidget> _face;
    QPointer<QLabel> _title, _lock, _subtitle;
    QPointer<ThreadPlate> _plate;
    QPointer<brisomar::BrisomarPressable> _press;
};

// Keeps a layer as large as the body it lies in, under everything else.
class UnderBody : public QObject {
public:
    // The filter is a child of its layer, so it goes when the layer does and the plain pointer to
    // the layer stays good for as long as events can reach it.
    UnderBody(QWidget *layer, QWidget *body) : QObject(layer), _layer(layer) {
        body->installEventFilter(this);
        _layer->setGeometry(body->rect());
        _layer->lower();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::ChildAdded) {
            _layer->setGeometry(static_cast<QWidget *>(watched)->rect());
            _layer->lower();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QWidget *_layer;
};

// The bars across the top of the body, over the timeline: as wide as the
// body, as tall as they ask.
class TopBars : public QWidget {
public:
    explicit TopBars(QWidget *body) : QWidget(body) {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // The strip is not part of the body's own layout, so it watches the body and takes over
        // its width on each resize or show.
        body->installEventFilter(this);
    }
    void add(QWidget *bar) { layout()->addWidget(bar); }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(e);
    }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == parentWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
            place();
        return QWidget::eventFilter(watched, e);
    }

private:
    void place() {
        if (QWidget *body = parentWidget()) {
            const int w = body->width();
            // A bar whose words wrap gets taller as the body gets narrower, so the height is asked
            // for this width where the layout can tell; the plain size hint serves otherwise.
            setGeometry(0, 0, w, layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : sizeHint().height());
            // The mask below is made from the bars' places, so the layout has to set them now and
            // not at the next event.
            layout()->activate();
            // Presses reach the chat under a bar that lets them through
            // beside what it holds.
            QRegion takes;
            for (int i = 0; i < layout()->count(); ++i) {
                QWidget *bar = layout()->itemAt(i)->widget();
                if (!bar || bar->isHidden())
                    continue;
                if (!bar->testAttribute(Qt::WA_TransparentForMouseEvents)) {
                    takes += bar->geometry();
                    continue;
                }
                // Only direct children count. Their places are relative to the bar, so they are
                // moved by the bar's own position to fit the strip's mask.
                for (QWidget *held : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                    if (!held->isHidden())
                        takes += held->geometry().translated(bar->pos());
            }
            // Qt reads an empty region as no mask at all, and the strip would then take the
            // presses meant for the chat. One pixel in the corner keeps a mask in force.
            if (takes.isEmpty())
                takes = QRect(0, 0, 1, 1);
            setMask(takes);
            raise();
        }
    }
};

QList<kit::FacePerson> facesOf(const QList<Person> &people) {
    QList<kit::FacePerson> faces;
    for (const Person &p : people)
        faces << kit::FacePerson{p.address, p.label(), p.photo.value_or(QString())};
    return faces;
}

// The placeholder conversation while the first read runs: flat lines in
// the line look, bubbles (with room for faces in a group) otherwise.
QWidget *loadingChat(bool flat, bool group) {
    auto *bones = new conversation::bubbles::SkeletonChat(
        {stelvane::words::t(QStringLiteral("Loading messages…")), 0, flat, group, 16});
    // It fills what room there is: its rows never push the foot out of the window.
    bones->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    return bones;
}

// A free coroutine, so that no lambda's captures are read after a wait.
QCoro::Task<bool> placeCall(QPointer<FriendCalls> service, Buddy friendRecord, bool video) {
    if (!service)
        co_return false;
    auto t = service->call(std::move(friendRecord), video);
    co_return co_await std::move(t);
}

// The group sending road's wait, a free coroutine over the guarded groups,
// so that nothing a kept std::function captured is read after a wait.
QCoro::Task<bool> groupTextVia(QPointer<Groups> groups, QString group, QString text) {
    if (!groups)
        co_return false;
    auto t = groups->sendText(std::move(group), std::move(text));
    co_return co_await std::move(t);
}

conversation::SendRoads sendRoadsOf(const conversation::ThreadServices &s) {
    // A road stays empty when its service is missing, and that is how the senders learn that it
    // can't be used: without groups there is no groupText, and sendAsTyped then answers that there
    // is no connection.
    conversation::SendRoads roads;
    roads.phone = s.phone;
    roads.phoneBuild = s.phone && s.phone->can();
    roads.ownNetwork = s.phone && s.phone->ownNetwork();
    if (s.friends) {
        QPointer<Friends> friends = s.friends;
        roads.friendText = friendTextSender(friends);
        roads.friendRefusal = [friends]() -> std::optional<QString> {
            return friends ? friends->lastRefusal() : std::nullopt;
        };
    }
    roads.friendFiles = s.friendFiles;
    if (s.groups) {
        QPointer<Groups> groups = s.groups;
        roads.groupText = [groups](QString group, QString text) {
            return groupTextVia(groups, std::move(group), std::move(text));
        };
    }
    // The counter lives as long as the app, longer than any screen.
    if (Analytics *counted = s.analytics)
        roads.analytics = [counted](QString event, QVariantMap props) {
            // The counter takes its own Json type, so the properties go through compact JSON text
            // to get there.
            const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(props)).toJson(QJsonDocument::Compact);
            Analytics::report(counted, event, stelvane::Json::parse(json.toStdString()));
        };
    if (QPointer<Sounds> sounds = s.sounds)
        roads.failedSound = [sounds] {
            if (sounds)
                sounds->play(UiSound::messageFailed);
        };
    return roads;
}

conversation::ThreadShape shapeOf(const conversation::ThreadState &state) {
    conversation::ThreadShape shape;
    shape.thread = state.thread();
    shape.people = state.people();
    // The group's record comes first and the bare tag stands in while there is no record. With
    // neither, groupId stays empty and the messages go to the people.
    if (const auto g = state.quorvel())
        shape.groupId = g->id;
    else if (state.groupTag())
        shape.groupId = *state.groupTag();
    shape.closed = state.closed();
    return shape;
}

// What tells two shapes apart, to set the sender's only when it changed.
QString keyOf(const conversation::ThreadShape &shape) {
    QStringList parts{QString::number(shape.thread), shape.groupId.value_or(QStringLiteral("-")),
                      shape.closed.value_or(QStringLiteral("-"))};
    for (const Person &p : shape.people)
        parts << p.address << p.name.value_or(QString());
    // The separator is a control character that names and addresses don't hold, so "ab" followed
    // by "c" can't give the same key as "a" followed by "bc".
    return parts.join(QChar(0x1f));
}

QString keyOf(const E2eState &e) {
    return QStringList{e.address, e.state, QString::number(e.verified), e.friendState, QString::number(e.plain),
                       QString::number(e.hasQuorvel), QString::number(e.declined), QString::number(e.changed)}
        .join(QChar(0x1f));
}

QString keyOf(const std::optional<MmsStatus> &m) {
    // No status gives an empty key, which differs from every present one, since those hold two
    // separators.
    if (!m)
        return QString();
    // These flags have three states, and an unknown one must not look like a refusal: unknown is
    // "-", false is "0" and true is "1".
    const auto flag = [](const std::optional<bool> &b) { return b ? QString::number(*b) : QStringLiteral("-"); };
    return QStringList{flag(m->dataOn), QString::number(m->sim), flag(m->allowed)}.join(QChar(0x1f));
}

// The usage page's end: "group", "friend" or "text".
QString usageKindOf(const QList<Person> &people) {
    const QString page = conversation::ThreadState::usagePage(people);
    // Takes what follows the last slash, so a page ending in "/group" gives "group". Without a
    // slash lastIndexOf answers -1, and the whole page name is kept.
    return page.mid(page.lastIndexOf(QLatin1Char('/')) + 1);
}

// A text into the thread as if typed, on the road its words take: the
// group, the friend port for one friend by username, else the store.
QCoro::Task<void> sendAsTyped(conversation::SendRoads roads, conversation::ThreadShape shape, QString text) {
    const QStringList to = shape.addresses();
    // A group never falls through to the roads below. A closed one is refused with its own words
    // before anything is sent, and a missing road counts the same as a failed send.
    if (shape.isQuorvel()) {
        if (shape.closed)
            throw conversation::NotSent(*shape.closed);
        bool went = false;
        if (roads.groupText) {
            auto t = roads.groupText(*shape.groupId, text);
            went = co_await std::move(t);
        }
        if (!went)
            throw conversation::NotSent(QStringLiteral("no connection. A group of friends needs the internet"));
        co_return;
    }
    // Only a single username goes this way. When the friend road fails or is missing the message
    // is not tried by phone, since a username is no number to send to.
    if (to.size() == 1 && UsernameChats::isUsername(to.first())) {
        bool went = false;
        if (roads.ownNetwork && roads.friendText) {
            auto t = roads.friendText(to.first(), text);
            went = co_await std::move(t);
        }
        if (!went) {
            // The reason is asked for after the send has failed, because lastRefusal speaks of the
            // latest try. Without one the plain words about the connection are thrown.
            const std::optional<QString> why = roads.friendRefusal ? roads.friendRefusal() : std::nullopt;
            throw conversation::NotSent(why.value_or(QStringLiteral("no connection")));
        }
        co_return;
    }
    // Failures leave this function as exceptions, so whoever waits on it can tell the reader. A
    // missing phone is told in the same way as a failed group or friend send.
    if (!roads.phone)
        throw conversation::NotSent(QStringLiteral("no connection"));
    auto t = roads.phone->send(to, text, {});
    co_await std::move(t);
}

// A toast in the tone its sender gave: a failed action is told as a danger.
void toastIn(QPointer<QWidget> on, const QString &words, bool danger) {
    if (on)
        kit::common::toast(on, words, std::nullopt,
                           danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
}

// Drops a task whose failure nobody waits on, into the log.
void dropQuietly(const QString &what, QCoro::Task<void> task) {
    // A QCoro task starts at once and runs on after its Task object is gone, so letting go of t
    // here does not stop the work.
    auto t = stelvane::quietly(QStringLiteral("conversation"), what, std::move(task));
    Q_UNUSED(t);
}

// The sticker chosen on the sheet over context, or none.
QCoro::Task<std::optional<QString>> stickerFor(QPointer<QWidget> context, QPointer<AppState> settings, bool encrypted) {
    if (!context || !settings)
        co_return std::nullopt;
    chat_chrome::StickerSheetOptions o;
    o.encrypted = encrypted;
    o.haptic = [] { brisomar::haptic(brisomar::HapticKind::light); };
    auto picking = chat_chrome::pickSticker(context, StickerShelf(), *settings, o);
    const std::optional<QString> chosen = co_await std::move(picking);
    co_return chosen;
}

conversation::ThreadServices phoneOnly(Sms &phone) {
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
    setObjectName(QStringLiteral("thread-screen"));
    // The chat's settings page; the encryption state is read again once it closed.
    if (_state->services().settingsPage && _state->thread() >= 0 && !_state->inputs().earlierNotes)
        openSettings = [this] {
            QPointer<conversation::ThreadState> state(_state);
            thread_offers::openSettings(this, *_state, [state] {
                if (!state)
                    return;
                auto t = state->e2eChanged();
                Q_UNUSED(t);
            });
        };
    // openSettings has to be set by now if it is to be there: build gives the page its title press
    // only when it finds one.
    build();
    // Joined after build, because sync writes to the labels, buttons and timeline without testing
    // that they exist.
    connect(_state, &conversation::ThreadState::changed, this, &ThreadScreen::sync);
    connect(_state, &conversation::ThreadState::toast, this,
            [this](const QString &words, bool danger) { toastIn(this, words, danger); });
    placeComposer();
    if (Voice *voice = _state->services().voice)
        connect(voice, &Voice::changed, this, &ThreadScreen::followVoice);
    connect(this, &ThreadScreen::callFriend, this, [this](bool video) {
        const auto buddy = _state->callable();
        FriendCalls *calls = _state->services().calls;
        // The buttons can still be pressed in the moment before sync hides them, so the friend and
        // the service are looked up again at the press.
        if (!buddy || !calls)
            return;
        conversation::FriendCallRoad road;
        QPointer<FriendCalls> service(calls);
        // The call may ring longer than this screen is open. Each road therefore guards the object
        // it uses and answers with a harmless default when that object is gone, such as false, an
        // empty relay or no toast.
        road.place = [service](Buddy b, bool v) { return placeCall(service, std::move(b), v); };
        QPointer<Buddies> buddies = _state->services().buddies;
        road.apart = [buddies](const Buddy &b) { return buddies && buddies->apart(b); };
        road.relayOf = [buddies](const Buddy &b) { return buddies ? buddies->relayOf(b) : QString(); };
        road.relayTalks = [buddies] { return buddies && buddies->relayTalks(); };
        QPointer<ThreadScreen> self(this);
        road.showVoice = [self] {
            if (self && self->openVoice)
                self->openVoice();
        };
        road.say = [self](QString words, bool danger) { toastIn(self.data(), words, danger); };
        road.leaveFriendCall = [voice = QPointer<Voice>(_state->services().voice)] {
            const VoiceSession *live = voice ? voice->liveCall() : nullptr;
            // Leaves only a live call between friends. A live voice space of a group is no such
            // call and is left running.
            if (!live || !FriendCalls::isCall(live->channel))
                return;
            auto leaving = voice->leave();
            Q_UNUSED(leaving);
        };
        auto t = conversation::callFriend(this, *buddy, video, std::move(road));
        Q_UNUSED(t);
    });
    // Back in front: the field takes the keys again when it had them.
    if (AppSeen *seen = _state->services().seen) {
        connect(seen, &AppSeen::frontChanged, this, [this](bool inFront) {
            if (!_composer)
                return;
            QWidget *field = _composer->field();
            if (!inFront) {
                // Noted when the app goes to the back, as that is when it is still known. On the
                // way back the field gets the keys only if it had them, so a focus set elsewhere
                // in the window is not taken away.
                _fieldHadFocus = window()->focusWidget() == field;
                return;
            }
            if (!_fieldHadFocus)
                return;
            QPointer<QWidget> target(field);
            // The focus is set after the next frame, and the field is tested again there because
            // it may have been deleted in between.
            stelvane::view::FrameScheduler::instance().afterFrame(this, [target] {
                if (target)
                    target->setFocus(Qt::OtherFocusReason);
            });
        });
    }
    // A text handed over for this thread goes into the composer once shown.
    if (const auto &handoff = _state->services().handoff; handoff && _state->thread() >= 0)
        _handedOver = handoff->take(QStringLiteral("text:") + QString::number(_state->thread()));
    // The screen is first drawn from what the state already holds, and start is called once
    // everything listens. Later changes come through the changed signal.
    sync();
    _state->start();
}

void ThreadScreen::placeTypingLine() {
    Typing *typing = _state->services().typing;
    const auto chat = _state->typingChat();
    // Without a typing service or a chat to listen to no line is made, and _typingLine stays null.
    if (!typing || !chat)
        return;
    QPointer<conversation::ThreadState> state(_state);
    _typingLine = new effects::TypingLine(effects::typingSourceOf(*typing), *chat, [state](const QString &who) {
        return state ? state->typistName(who) : QString();
    });
    _typingLine->setObjectName(QStringLiteral("thread-typing"));
    // placeComposer calls this before it adds the composer to the slot, which puts the line above
    // the field.
    _slot->layout()->addWidget(_typingLine);
    // Not while a message is being edited.
    connect(_sender, &conversation::ThreadSender::changed, _typingLine, [this] {
        if (_typingLine && _sender)
            _typingLine->setVisible(!_sender->editing());
    });
}

void ThreadScreen::placePluginStrip() {
    if (!_plugins)
        return;
    // Reply chips find the composer through the conversation above them.
    auto *scope = new stelvane::view::Scope<PluginThread>(PluginThread{_plugins->writeIn()});
    scope->setObjectName(QStringLiteral("thread-plugin-strip"));
    QPointer<ThreadScreen> self(this);
    auto *strip = new conversation::SlotViews([self](QWidget *context) -> QList<stelvane::view::Element> {
        // The strip can be asked to build before the conversation has been read, or after the
        // screen has gone; both give an empty strip.
        if (!self || !self->_plugins || !self->_state->raw())
            return {};
        const QList<Message> &messages = self->_state->timeline().messages;
        std::optional<QString> lastIn, lastOut;
        // Only the first message in the list that is no notice counts. It fills either lastIn or
        // lastOut and the other stays empty, so plug-ins can tell which side spoke in it.
        for (const Message &m : messages) {
            if (m.notice)
                continue;
            (m.outgoing ? lastOut : lastIn) = m.body;
            break;
        }
        const QString draft = self->_sender ? self->_sender->text() : QString();
        return self->_plugins->aboveComposer(context, lastIn, lastOut, messages, draft, self->_state->title());
    });
    scope->setContent(strip);
    _pluginStrip = strip;
    _slot->layout()->addWidget(scope);
    const auto again = [self] {
        if (self && self->_pluginStrip)
            self->_pluginStrip->markNeedsBuild();
    };
    connect(_state, &conversation::ThreadState::changed, strip, again);
    if (AppState *settings = _state->services().state)
        connect(settings, &AppState::changed, strip, again);
    // The strip follows the composer only as it empties or fills.
    if (MarkdownEdit *field = _composer ? _composer->field() : nullptr)
        connect(field, &QPlainTextEdit::textChanged, strip, [self, field, again] {
            // Compared by blankness alone. Typing "hi" into an empty field builds the strip again
            // at the "h" and not at the "i", so plug-ins are not asked at each key.
            const bool empty = field->toPlainText().trimmed().isEmpty();
            if (!self || empty == self->_draftEmpty)
                return;
            self->_draftEmpty = empty;
            again();
        });
}

// What plug-ins show for a message's words now (a translation), never
// waiting: the store starts its rules in the background and says when the
// answer changes.
std::optional<ThreadScreen::Shown> ThreadScreen::shownOf(const Message &m) const {
    ShownStore *store = _state->services().shown;
    if (!_plugins || !store || m.notice)
        return std::nullopt;
    const effects::SentWith sent = effects::sentWith(m.body);
    // Words sent in invisible ink stay out of the plug-ins' hands until the reader has revealed
    // them. Otherwise a translation under the bubble would give them away.
    if (sent.bubble == effects::BubbleEffect::invisibleInk && !_state->revealed().contains(m.key()))
        return std::nullopt;
    const std::optional<MessageFacts> facts = _plugins->words(m, sent.text);
    if (!facts)
        return std::nullopt;
    // None also means that no answer has come yet. The row is then drawn with its own words, and
    // the store's changed signal brings it back here later.
    const std::optional<ShownText> shown = store->of(*facts, _plugins->store());
    if (!shown)
        return std::nullopt;
    // The same key serves for the text and for whether the reader has flipped it, so both always
    // speak of the same words.
    const QString key = ShownStore::keyOf(*facts);
    return Shown{key, *shown, store->flipped(key)};
}

QWidget *ThreadScreen::pluginViewsUnder(const Message &m) {
    if (!_plugins || m.notice)
        return nullptr;
    QPointer<ThreadScreen> self(this);
    auto *views = new conversation::SlotViews(
        [self, m](QWidget *context) -> QList<stelvane::view::Element> {
            if (!self || !self->_plugins)
                return {};
            return self->_plugins->under(context, m);
        },
        4);
    views->setObjectName(QStringLiteral("thread-plugins-under"));
    // Built now instead of at the first show, so that count tells at once whether any plug-in has
    // something for this message. With nothing the row gets null and keeps no empty space.
    views->rebuildNow();
    if (views->count() == 0) {
        views->deleteLater();
        return nullptr;
    }
    return views;
}

ThreadScreen::~ThreadScreen() {
    // Goes first, because its destructor may still withdraw a typing notice, and that travels
    // through the state. After leave it would be too late for it.
    _typing.reset();
    _state->leave();
}

void ThreadScreen::build() {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QWidget *header = buildHeader();
    // The buttons are all made here, shown or not. sync and followVoice use them without a test
    // and only decide which of them are visible.
    const QList<QWidget *> trailing = headerButtons();
    QWidget *body = buildBody();
    buildTopBars(body);
    // Screen effects play over the whole body.
    _effects = new effects::EffectLayer({}, {_state->services().effectSprites, {}}, body);
    _effects->setObjectName(QStringLiteral("thread-effects"));

    QWidget *foot = buildFoot();

    brisomar::QuorvelPageOptions o;
    o.heading = _state->title();
    o.titleWidget = header;
    // Under the bevelled chrome the title bar's words press as the header does.
    if (openSettings) {
        QPointer<ThreadScreen> self(this);
        o.onTitle = [self] {
            // The member is open to change after the page was built, so the press looks at it
            // again instead of keeping a copy.
            if (self && self->openSettings)
                self->openSettings();
        };
    }
    o.trailing = trailing;
    o.body = body;
    o.bottom = foot;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("thread-page"));
    // The header face's dot reads the presence lookup placed around the page.
    if (kit::PresenceLookup *presence = _state->services().presence) {
        auto *scope = new kit::PresenceLookupScope(QPointer<kit::PresenceLookup>(presence));
        scope->setObjectName(QStringLiteral("thread-presence"));
        scope->setContent(page);
        col->addWidget(scope);
        // The face looks for its presence in the scope above it, so it is made live only where
        // that scope was placed.
        _face->setLive(true);
    } else {
        col->addWidget(page);
    }
}

// The header: face, title, and under it the lock and the subtitle.
QWidget *ThreadScreen::buildHeader() {
    auto *header = new ThreadHeader;
    header->setObjectName(QStringLiteral("thread-header"));
    _face = new kit::Avatar(facesOf(_state->people()), 32, header);
    _face->setObjectName(QStringLiteral("thread-face"));
    _titleLabel = new ThreadLine(QStringLiteral("md"), QStringLiteral("app-ink"), QStringLiteral("bold"));
    _titleLabel->setParent(header);
    _titleLabel->setObjectName(QStringLiteral("thread-title"));
    _lock = new ThreadLine(QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _lock->setParent(header);
    _lock->setObjectName(QStringLiteral("thread-lock"));
    _lock->setText(QStringLiteral("🔒"));
    _subtitle = new ThreadLine(QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _subtitle->setParent(header);
    _subtitle->setObjectName(QStringLiteral("thread-subtitle"));
    _titlePlate = new ThreadPlate;
    _titlePlate->setParent(header);
    _titlePlate->setObjectName(QStringLiteral("thread-plate"));
    // _titlePlate is kept as a plain widget, since ThreadPlate is known only inside this file's
    // unnamed namespace. The cast holds because the object was made as one a few lines above.
    header->set(_face, _titleLabel, static_cast<ThreadPlate *>(_titlePlate.data()), _lock, _subtitle);
    // A press opens the chat's settings; the menu gesture offers blocking.
    brisomar::BrisomarPressable *press = header->pressable();
    press->setSemanticLabel(QStringLiteral("Conversation settings"));
    QPointer<ThreadScreen> self(this);
    press->setOnTap([self] {
        if (self && self->openSettings)
            self->openSettings();
    });
    press->setOnMenu([self] {
        if (self)
            self->headerMenu();
    });
    return header;
}

// The header buttons, in their order.
QList<QWidget *> ThreadScreen::headerButtons() {
    QList<QWidget *> trailing;
    // Makes a button, gives it a name that findChild can look up, and adds it to trailing. The
    // order of the calls below is therefore the order on screen.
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
    _dial = button(lucide::phone, QStringLiteral("Call"), QStringLiteral("thread-dial"), [this] {
        const auto &people = _state->people();
        // The state's people can change while the screen is open, so the address is read at the
        // press and an empty list dials nothing.
        if (Sms *phone = _state->services().phone; phone && !people.isEmpty())
            dropQuietly(QStringLiteral("a dial failed"), phone->dial(people.first().address));
    });
    _voiceCall = button(lucide::phone, QStringLiteral("Voice call"), QStringLiteral("call-friend"),
                        [this] { Q_EMIT callFriend(false); });
    _videoCall = button(lucide::video, QStringLiteral("Video call"), QStringLiteral("video-call-friend"),
                        [this] { Q_EMIT callFriend(true); });
    _joinVoice = button(lucide::headphones, QStringLiteral("Join voice"), QStringLiteral("thread-join-voice"), [this] {
        // The group is looked up at the press, so a group that was renamed is joined under its
        // present title and one that has gone is not joined at all.
        if (const auto g = liveGroup())
            joinVoice(VoiceChannel::ofGroup(g->id, g->title()));
    });
    _callGroup = button(lucide::phoneCall, QStringLiteral("Call the group"), QStringLiteral("thread-call-group"),
                        [this] { callGroup(); });
    if (_state->inputs().openElsewhere)
        button(lucide::maximize, QStringLiteral("Open in Stelvane"), QStringLiteral("thread-open-elsewhere"),
               [this] {
                   if (_state->inputs().openElsewhere)
                       _state->inputs().openElsewhere();
               });
    // The plug-ins' buttons of a phone thread, before the settings.
    if (PluginRegistry *registry = _state->services().plugins;
        registry && _state->services().state && _state->thread() >= 0) {
        QPointer<ThreadScreen> self(this);
        QPointer<Sms> phone = _state->services().phone;
        _pluginPhone = std::make_unique<SmsListPhone>(phone, std::function<void()>());
        // The plug-ins speak through the thread's toasts while it is shown.
        ListScreenHooks hooks;
        hooks.say = [self](const QString &text) {
            if (self && self->isVisible())
                kit::common::toast(self, text);
        };
        hooks.copy = [self](const QString &text, const QString &toast) {
            // The copying does not depend on the screen. Only the toast is dropped when the thread
            // was closed or hidden, as there is nothing to show it on.
            QGuiApplication::clipboard()->setText(text);
            if (self && self->isVisible() && !toast.isEmpty())
                kit::common::toast(self, toast);
        };
        hooks.present = [self](std::function<void()> sheet) {
            if (self && self->isVisible() && sheet)
                sheet();
        };
        hooks.openLink = [self, phone](QString url) { return pluginOpensLink(QPointer<QWidget>(self.data()), phone, std::move(url)); };
        _plugins = new ConversationPlugins(
            registry, _state->services().state, _pluginPhone.get(),
            [self] { return self ? self->_state->people() : QList<Person>(); }, _state->thread(),
            [self](const QString &text) {
                if (!self || !self->_composer || !self->_composer->field())
                    return;
                // Replaces whatever stood in the field and puts the cursor behind it. This counts
                // as an edit, so the draft and the typing notices follow through textChanged.
                MarkdownEdit *field = self->_composer->field();
                field->setPlainText(text);
                field->moveCursor(QTextCursor::End);
                field->setFocus(Qt::OtherFocusReason);
            },
            std::move(hooks), this);
        // Asked once, while the header is built. An icon name that isn't known falls back to
        // lucide::x, so the button still has something to press.
        for (const ConversationButton &b : _plugins->header(this, std::nullopt))
            button(stelvane::icons::iconNamed(b.icon).value_or(lucide::x), b.label,
                   QStringLiteral("thread-plugin-") + b.label, b.press);
    }
    // Made last so that it ends the row, after the plug-ins' buttons. sync hides it while
    // openSettings is empty.
    button(lucide::settings, QStringLiteral("Conversation settings"), QStringLiteral("thread-settings"), [this] {
        if (openSettings)
            openSettings();
    });
    return trailing;
}

// The body: the loading placeholder, then the timeline.
namespace {

// A message's voice messages, videos and files under its line in the line
// look, as its bubble shows them, in the chrome's colours.
decltype(conversation::LineActs::part) lineParts(const conversation::bubbles::BubbleDeps &deps) {
    // Only the two makers are copied into the function, so it works on after the deps it was made
    // from are gone.
    return [media = deps.media, pills = deps.pills](const Message &m, const Attachment &part, QWidget *row) -> QWidget * {
        using conversation::bubbles::PartView;
        const PartView v = conversation::bubbles::partViewOf(part);
        if ((v == PartView::voice || v == PartView::video) && media) {
            conversation::bubbles::MediaLook look;
            // The colours are read when the part is built, from the theme around its row. Without
            // a theme the look keeps its default values.
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(row)) {
                const brisomar::DialupColors palette = brisomar::DialupColors::of(*t);
                look.ground = palette.chrome;
                look.ink = palette.onChrome;
                look.rim = palette.bevelShadow;
                look.rimWidth = 1;
                look.radius = 0;
            }
            look.maxWidth = 320;
            look.outgoing = m.outgoing;
            if (m.outgoing)
                look.from = QStringLiteral("You");
            return media(part, look);
        }
        // Text files need both a pill view and the deps to open them, which exist only where a
        // folder for parts is given. Anything left over answers null.
        if (v == PartView::pill && pills)
            return new conversation::TextAttachmentPill(part, *pills);
        return nullptr;
    };
}

// Voice messages play in their bubble; a video shows its still and opens
// the player.
} // namespace

QWidget *ThreadScreen::buildBody() {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("thread-body"));
    // Holds the placeholder and the framed lines as two pages of one stack, so sync can change
    // between them without moving anything else in the body.
    _body = new QStackedLayout(body);
    _loading = loadingChat(false, _state->group());
    _body->addWidget(_loading);
    _timeline = new conversation::ThreadTimeline(*_state, _state->services().memory,
                                                 conversation::bubbles::threadPainter(*_state, bubbleDeps()));
    // In the line look others' names stand on their plates, smaller when
    // the plate stands out of the line.
    _timeline->lineNameTag = [](const QString &name, const QString &plate, const QFont &font,
                                const QColor &ink) -> QWidget * {
        return plates::linePlateOrNone(name, plate, font, ink);
    };
    // A friend's file card reads as its first line there.
    _timeline->lineCard = thread_files::rowLines({});
    // A friend's wallet messages are a line each there, following their state;
    // in either look a request is read again once a payment naming it is
    // looked up.
    if (const std::shared_ptr<wallet_cards::ChatWallet> w = _state->services().wallet) {
        _timeline->lineCard = thread_files::rowLines(thread_wallet::rowLines());
        // A payment can change what an older request says, so the rows are drawn again when the
        // wallet reports something.
        thread_wallet::followLines(this, *w, [self = QPointer<ThreadScreen>(this)] {
            if (self && self->_timeline)
                self->_timeline->refresh();
        });
    }
    QPointer<ThreadScreen> self(this);
    _timeline->linePress = [self](const Message &m) -> std::function<void()> {
        return self ? thread_offers::linePress(self, *self->_state, m) : std::function<void()>();
    };
    // The line look's lines retry, list reactions and show earlier words as
    // the bubbles do.
    {
        // These deps are made a second time, apart from the painter's. The pixel emoji cache is
        // shared through _pixelEmoji, while the text pills get a cache object of their own over
        // the same folder.
        const conversation::bubbles::BubbleDeps deps = bubbleDeps();
        conversation::LineActs acts{deps.onRetry, deps.onReactions, deps.onEdited,
                                    conversation::bubbles::threadLinks(*_state, deps.links)};
        acts.part = lineParts(deps);
        _timeline->lineActs = std::move(acts);
    }
    // A plug-in's shown words that changed (a translation came) redraw the
    // rows, once, from the event loop: a rule may answer while a row is being
    // made.
    if (ShownStore *shown = _state->services().shown)
        connect(
            shown, &ShownStore::changed, this,
            [this] {
                // Three changes in one turn of the event loop give one redraw. The flag is lowered
                // before the refresh, so a change that comes during it queues another instead of
                // being lost.
                if (_shownRedraw)
                    return;
                _shownRedraw = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        _shownRedraw = false;
                        if (_timeline)
                            _timeline->refresh();
                    },
                    Qt::QueuedConnection);
            });
    // The lines stand in the conversation frame under the retro look; a
    // chat background shows around its well instead of the chrome.
    auto ground = std::make_shared<QPointer<QWidget>>();
    // The frame is made before the background layer exists, so it gets a shared holder that is
    // filled further down. Without a background the holder stays empty and the frame draws its
    // chrome.
    auto *framed = new kit::FramedLines(_timeline, [ground] { return *ground && !(*ground)->isHidden(); });
    _lines = framed;
    _body->addWidget(_lines);
    // Behind them, the chat's background as the settings have it.
    if (const auto &background = _state->services().background; background && _state->thread() >= 0)
        if (QWidget *layer = background(body, _state->thread())) {
            layer->setObjectName(QStringLiteral("thread-background"));
            // The layer fills the whole body, and presses on it have to go through to what is
            // behind or around the messages.
            layer->setAttribute(Qt::WA_TransparentForMouseEvents);
            new UnderBody(layer, body);
            *ground = layer;
            framed->followBackdrop(layer);
        }
    return body;
}

void ThreadScreen::buildTopBars(QWidget *body) {
    // Across the top: who is in the group's voice space, then the snoozed
    // messages' reminders (a tap shows the message).
    TopBars *bars = nullptr;
    const auto topBars = [&] {
        // The strip is made when the first bar asks for it, so a conversation without bars has no
        // extra widget over its timeline. Later calls give back the same strip.
        if (!bars) {
            bars = new TopBars(body);
            bars->setObjectName(QStringLiteral("thread-bars"));
        }
        return bars;
    };
    const conversation::ThreadServices &services = _state->services();
    if (const auto g = _state->quorvel(); g && services.voice && services.liveBar) {
        // The live bar stands in a holder of its own. followVoice shows and hides the holder and
        // leaves the bar's own visibility to the bar.
        _liveSlot = new QWidget;
        _liveSlot->setObjectName(QStringLiteral("thread-live-slot"));
        auto *slotLine = new QVBoxLayout(_liveSlot);
        slotLine->setContentsMargins(0, 0, 0, 0);
        QPointer<ThreadScreen> self(this);
        slotLine->addWidget(services.liveBar(*services.voice, VoiceChannel::ofGroup(g->id, g->title()),
                                             [self](VoiceChannel space) {
                                                 if (self)
                                                     self->joinVoice(std::move(space));
                                             }));
        topBars()->add(_liveSlot);
        // The chat under the bars, blurred, for the live bar's glass.
        new brisomar::SiblingBackdrop(topBars(), 14, []() -> stelvane::Clock & { return stelvane::Clock::instance(); });
    }
    // A chat through the relay says so while the relay link is not up.
    if (services.relayWait) {
        const conversation::ThreadShape shape = shapeOf(*_state);
        if ((shape.byName() && !shape.notes()) || shape.isQuorvel())
            if (QWidget *wait = services.relayWait())
                topBars()->add(wait);
    }
    if (Snoozed *snoozed = _state->services().snoozed) {
        QPointer<ThreadScreen> self(this);
        auto *reminders = new SnoozedReminders(*snoozed, Snoozed::text(_state->thread()), [self](const QString &key) {
            if (self)
                self->showMessage(key);
        });
        reminders->setObjectName(QStringLiteral("thread-snoozed"));
        topBars()->add(reminders);
    }
}

namespace {

// The ground under the composer: the page's ground with a one-pixel rule
// along its top, no rule under the bevelled dial-up chrome.
class FootGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // Without a theme there are no colours to paint with, and the ground stays as the parent
        // drew it.
        if (!t)
            return;
        QPainter p(this);
        p.fillRect(rect(), t->color(QStringLiteral("brisomar-bg")));
        if (!kit::dialup::isDialup(this))
            p.fillRect(QRect(0, 0, width(), 1), t->color(QStringLiteral("app-rule")));
    }
};

} // namespace

// The foot: the composer's place, or the closed words.
QWidget *ThreadScreen::buildFoot() {
    auto *foot = new FootGround;
    foot->setObjectName(QStringLiteral("thread-foot"));
    auto *footCol = new QVBoxLayout(foot);
    footCol->setContentsMargins(16, 8, 16, 12);
    // The slot and the closed words share the foot, and sync shows exactly one of them: the words
    // when the state gives a reason, the composer otherwise.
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
    return foot;
}

void ThreadScreen::placeComposer() {
    const conversation::ThreadShape shape = shapeOf(*_state);
    // The key of the shape the sender starts with is kept, so the first followState finds no
    // difference and does not set the same shape again.
    _shapeKey = keyOf(shape);
    _sender = new conversation::ThreadSender(sendRoadsOf(_state->services()), shape, usageKindOf(_state->people()), this);
    _sender->setObjectName(QStringLiteral("thread-sender"));
    // Has to follow the making of _sender, which the services hand to the composer. placeOffers
    // then adds its own part before the whole is moved away.
    conversation::ComposerServices cs = composerServices();
    placeOffers(cs);
    // What the composer's first draw shows; sync redraws it when this changes.
    _walletShown = thread_wallet::offersPanel(*_state);
    _composer = new conversation::ThreadComposer(std::move(cs));
    placeTypingLine();
    // The strip listens to the composer's field, so the composer has to exist by now. It is added
    // to the slot only after this call, which leaves the order typing line, strip, composer.
    placePluginStrip();
    _slot->layout()->addWidget(_composer);
    joinSenderToState();
    // The field is followed before any handed words are written in, so those words reach the
    // state's draft in the same way as typed ones.
    followField();
    // Words handed over with the thread (a new message's, an invitation's)
    // stand in the composer, as a stored draft would.
    if (const std::optional<QString> &handed = _state->inputs().draft; handed && !handed->isEmpty())
        _sender->writeIn(*handed);
    joinTimeline();
    _composer->setE2e(_state->e2e());
    // The keys of what was just set are kept, so followState sets the encryption and MMS states
    // again only when one of them has changed.
    _e2eKey = keyOf(_state->e2e());
    _composer->setMms(_state->mms());
    _mmsKey = keyOf(_state->mms());
}


conversation::ComposerServices ThreadScreen::composerServices() const {
    const conversation::ThreadServices &services = _state->services();
    conversation::ComposerServices cs;
    cs.sender = _sender;
    cs.state = services.state;
    cs.scheduled = services.scheduled;
    cs.emoji = services.emoji;
    // standalone and phoneBuild are exact opposites: the second needs a phone that can act, and a
    // missing phone counts as standalone.
    cs.standalone = !(services.phone && services.phone->can());
    cs.phoneBuild = services.phone && services.phone->can();
    cs.paired = services.phone && services.phone->paired();
    QPointer<conversation::ThreadState> state(_state);
    // The composer asks for the messages when it needs them and does not keep a list, so it sees
    // the timeline as it is at that moment.
    cs.timeline = [state]() -> QList<Message> { return state ? state->timeline().messages : QList<Message>(); };
    cs.showsMarkup = [state] { return state && state->stylesMarks(); };
    cs.e2eChanged = [state] {
        if (!state)
            return;
        auto t = state->e2eChanged();
        Q_UNUSED(t);
    };
    // The sticker sheet of the phone build, told whether the chat is sealed.
    if (cs.phoneBuild && services.state)
        cs.pickSticker = [self = QPointer<QWidget>(const_cast<ThreadScreen *>(this)),
                          settings = services.state](bool encrypted) { return stickerFor(self, settings, encrypted); };
    cs.tabs = services.composerTabs;
    // The settings take their callbacks out of the ask by moving them, so one ask makes one
    // recorder.
    cs.voiceBar = [phone = QPointer<Sms>(services.phone)](conversation::VoiceBarAsk ask) -> QWidget * {
        return new recordings::VoiceRecorder(phone, recordings::VoiceRecorderSettings{.maxSeconds = int(ask.maxSeconds),
                                                                                       .onDiscard = std::move(ask.onDiscard),
                                                                                       .onSend = std::move(ask.onSend),
                                                                                       .note = std::move(ask.note),
                                                                                       .byCarrier = ask.byCarrier});
    };
    return cs;
}

void ThreadScreen::placeOffers(conversation::ComposerServices &cs) {
    const conversation::ThreadServices &services = _state->services();
    _offers = new conversation::FriendOffers(thread_offers::offerServicesOf(services), shapeOf(*_state), this);
    _offers->setObjectName(QStringLiteral("thread-offers"));
    connect(_offers, &conversation::FriendOffers::toast, this, [this](const QString &words, bool danger) {
        kit::common::toastAsIs(this, words, std::nullopt,
                               danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
    });
    connect(_offers, &conversation::FriendOffers::e2eChanged, this, [this] {
        auto t = _state->e2eChanged();
        Q_UNUSED(t);
    });
    cs.offers = _offers;
    QPointer<ThreadScreen> self(this);
    // The composer reads this kept value and does not work it out anew. followState compares
    // against it and redraws after a change, so the button on screen and the value can't drift
    // apart.
    _friendPlus = thread_offers::friendPlus(*_state);
    cs.friendPlus = [self] { return self && self->_friendPlus; };
    cs.pickFiles = services.pickFiles;
    cs.sendSouls = [self] {
        if (!self)
            return;
        thread_offers::sendSouls(self, *self->_state, [self] {
            if (!self)
                return;
            // The conversation is read again after the sending, so that what was sent shows up in
            // the timeline.
            auto t = self->_state->load();
            Q_UNUSED(t);
        });
    };
    cs.walletChoices = [self]() -> QList<conversation::PlusChoice> {
        return self ? thread_offers::walletChoices(self, *self->_state) : QList<conversation::PlusChoice>();
    };
    cs.walletShown = [self] { return self && thread_wallet::offersPanel(*self->_state); };
    cs.openWallet = [self] {
        if (self)
            thread_wallet::openPanel(self, *self->_state);
    };
}

// The state asks the composer for its text and hands it the stored draft;
// the sender's changes reach the state.
void ThreadScreen::joinSenderToState() {
    QPointer<conversation::ThreadSender> sender(_sender);
    // The state knows the composer only through these functions. Each one guards the sender and
    // answers with empty text, no recording or nothing done once it is gone.
    _state->composerText = [sender] { return sender ? sender->text() : QString(); };
    _state->recordingNow = [sender] { return sender && sender->recording().has_value(); };
    _state->takeDraft = [sender](QString draft) {
        if (sender)
            sender->writeIn(draft);
    };
    QPointer<ThreadScreen> self(this);
    _state->settlePending = [self](const QList<Message> &answer, QList<Message> &pending) {
        if (!self || !self->_sender)
            return;
        // settle can make the sender emit changed, and syncPending would then edit the state's
        // pending list while the state has it open here. The flag holds it back, and the same
        // result is reached below.
        self->_settling = true;
        self->_sender->settle(answer);
        self->_settling = false;
        const QList<Message> &left = self->_sender->pending();
        // Keeps what the sender still waits for. If the state has a and b pending and the sender
        // has only b left, a goes, since the store's answer now holds it.
        pending.removeIf([&left](const Message &m) {
            return std::none_of(left.begin(), left.end(), [&m](const Message &p) { return p.key() == m.key(); });
        });
    };
    connect(_sender, &conversation::ThreadSender::changed, this, &ThreadScreen::syncPending);
    connect(_sender, &conversation::ThreadSender::reload, this, [this] {
        auto t = _state->load();
        Q_UNUSED(t);
    });
    connect(_sender, &conversation::ThreadSender::follow, this, [this](qint64 thread) { _state->follow(thread); });
}

// The field's edits: the state's draft, typing notices, pasted pictures and
// the secondary click's menu.
void ThreadScreen::followField() {
    const conversation::ThreadServices &services = _state->services();
    QPointer<conversation::ThreadState> state(_state);
    QPointer<conversation::ThreadSender> sender(_sender);
    // The sender says it edits before the message's words reach the field:
    // those words are no draft.
    connect(_composer->field(), &QPlainTextEdit::textChanged, this, [this] {
        // _composer is a pointer that empties itself when the composer is deleted, so a late
        // signal from the field ends here.
        if (_composer && !_sender->editing())
            _state->textChanged(_composer->field()->toPlainText());
    });
    // Typing notices out, at most one every 3 s, on the thread's road. An
    // edit counts as an empty field: a notice out when it starts is taken back.
    _typing = std::make_unique<conversation::TypingOut>([state](bool on) {
        if (state && state->sendTyping)
            state->sendTyping(on);
    });
    connect(_composer->field(), &QPlainTextEdit::textChanged, this, [this] {
        if (_composer && _typing)
            _typing->changed(_sender->editing() ? QString() : _composer->field()->toPlainText());
    });
    // Pictures pasted into the field go with the message (not in the phone
    // build, which has its own picker), kept owner-only where given.
    if (!services.pictureFolder.isEmpty() && !(services.phone && services.phone->can())) {
        conversation::PasteImagesDeps paste;
        // The platform object is copied into the function with its folder, so pasting needs
        // nothing from the screen.
        paste.pasteImage = [desktop = kit::MacPlatform(services.pictureFolder)]() {
            return desktop.pasteImage();
        };
        paste.picture = [sender](const QString &path) {
            if (sender)
                sender->attach({path});
        };
        // Asked before a paste is taken: at kMostAttached pictures the message is full, and a
        // sender that is gone takes none either.
        paste.enabled = [sender] { return sender && sender->attached().size() < conversation::kMostAttached; };
        paste.open = [sender] { return !sender.isNull(); };
        new conversation::PasteImages(_composer->field(), std::move(paste), _composer);
    }
    // A secondary click in the field: its items and, over a selection that
    // may be styled, the markup ones.
    _composer->field()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_composer->field(), &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!_composer)
            return;
        // An earlier toolbar goes first, so two presses in a row leave one toolbar. The pointer
        // empties itself and is then set to the new one.
        delete _toolbar.data();
        QPointer<conversation::ThreadState> state(_state);
        _toolbar = new conversation::SelectionToolbar(
            _composer->field(), [state] { return state && state->stylesMarks(); }, this);
        _toolbar->setObjectName(QStringLiteral("thread-selection-toolbar"));
        // For a scroll area Qt gives this position in the viewport's coordinates, so it is mapped
        // from the viewport. Mapping from the field itself would be off by its frame.
        _toolbar->showAt(QPointF(_composer->field()->viewport()->mapTo(this, at)));
    });
}

// The timeline's presses: the message menu, hover bars, quotes and puffs.
void ThreadScreen::joinTimeline() {
    QPointer<conversation::ThreadState> state(_state);
    connect(_timeline, &conversation::ThreadTimeline::messageMenu, this,
            [this](const QString &rowKey, const QRect &box) { openMessageMenu(rowKey, box); });
    _timeline->hoverOf = [this](const conversation::TimelineRow &row) { return hoverOf(row); };
    connect(_timeline, &conversation::ThreadTimeline::quoteTapped, this, [this](const QString &rowKey) {
        const auto i = _timeline->indexOf(rowKey);
        if (!i)
            return;
        // A row has a key of its own, apart from its message's, so the row is looked up first and
        // its message gives the key to search by. None means that the quoted message is not among
        // the loaded ones.
        const auto quoted = conversation::repliedToKey(_state->timeline().messages, _timeline->rows()[*i].message.key());
        if (quoted)
            showMessage(*quoted);
        else
            kit::common::toast(this, stelvane::words::t(QStringLiteral("That message isn't here any more")));
    });
    // The second half of a removal. The menu's remove only starts the puff by key, and the message
    // itself is deleted from here.
    _timeline->puffed = [state](const Message &m) {
        if (state)
            dropQuietly(QStringLiteral("a delete failed"), state->gone(m));
    };
}

std::optional<conversation::HoverBarSettings> ThreadScreen::hoverOf(const conversation::TimelineRow &row) {
    if (!_sender)
        return std::nullopt;
    const Message &m = row.message;
    const conversation::ThreadServices &services = _state->services();
    const bool phoneBuild = services.phone && services.phone->can();
    const bool reactable = conversation::isReactable(m);
    QPointer<ThreadScreen> self(this);
    QPointer<conversation::ThreadSender> sender(_sender);
    conversation::HoverBarSettings s;
    // A message still being sent has no lasting place in the store yet, so its bar is switched
    // off.
    s.enabled = m.kind != QLatin1String("pending");
    s.mine = m.outgoing;
    // Copied out of the row, which is only lent for this call. The bar's callbacks run later, when
    // the rows may have been built anew.
    const QString key = row.key;
    s.onMore = [self, key] {
        if (self)
            self->openMessageMenu(key, std::nullopt);
    };
    if (reactable) {
        // The bar has room for the first three of the quick reactions; the message menu offers
        // them all.
        s.quick = conversation::quickReactions().mid(0, 3);
        s.onReact = [self, m, on = row.reactions](const QString &emoji) {
            if (self)
                self->react(m, on, emoji);
        };
        if (!_state->people().isEmpty())
            s.onReply = [sender, m] {
                if (sender)
                    sender->startReply(m);
            };
    }
    // Editing needs a phone that can act as well as a message that allows it. openMessageMenu
    // applies the same pair, so the bar and the menu agree.
    if (phoneBuild && conversation::canEdit(m))
        s.onEdit = [sender, m] {
            if (sender)
                sender->startEdit(m);
        };
    return s;
}

void ThreadScreen::react(const Message &m, const QList<Reaction> &on, const QString &emoji) {
    if (!_sender)
        return;
    QPointer<conversation::ThreadSender> sender(_sender);
    QPointer<conversation::ThreadState> state(_state);
    QPointer<ThreadScreen> self(this);
    conversation::ReactDeps deps;
    deps.haptic = [] { brisomar::haptic(brisomar::HapticKind::light); };
    // A copy, so that the reaction can still be sent when the screen closes right after the press.
    const conversation::SendRoads roads = _sender->roads();
    deps.send = [roads, sender](QString text) -> QCoro::Task<void> {
        // The lambda is no coroutine itself. It hands its values to a free one, which owns them in
        // its frame, so nothing captured here is read after a wait.
        return sendAsTyped(roads, sender ? sender->shape() : conversation::ThreadShape{}, std::move(text));
    };
    deps.reload = [state] {
        if (state) {
            auto t = state->load();
            Q_UNUSED(t);
        }
    };
    deps.failed = [self](const QString &words) {
        if (self)
            kit::common::toast(self, words, std::nullopt, brisomar::BrisomarToastTone::danger);
    };
    deps.usage = [analytics = roads.analytics](bool adding) {
        if (!analytics)
            return;
        // Counting is a side matter: an exception from it is logged here, so that it can't make a
        // reaction look as if it had failed.
        try {
            analytics(QStringLiteral("reaction_added"),
                      QVariantMap{{QStringLiteral("chat"), QStringLiteral("thread")}, {QStringLiteral("on"), adding}});
        } catch (const std::exception &e) {
            stelvane::logCaught(u"conversation", QStringLiteral("a usage event was not kept: ") + stelvane::errorText(e));
        }
    };
    auto t = conversation::reactions::react(deps, m, on, emoji, QPointer<QObject>(self.data()));
    Q_UNUSED(t);
}

void ThreadScreen::openMessageMenu(const QString &rowKey, std::optional<QRect> box) {
    const auto &rows = _timeline->rows();
    // The row is searched by key because the press may come from a bar or bubble made for an
    // earlier list. If the row has gone, no menu opens.
    const auto row = std::find_if(rows.begin(), rows.end(), [&rowKey](const auto &r) { return r.key == rowKey; });
    if (row == rows.end() || !_sender)
        return;
    // Message and reactions are copied, since a refresh can replace the rows while the menu is
    // still open.
    const Message m = row->message;
    const QList<Reaction> on = row->reactions;
    const conversation::ThreadServices &services = _state->services();
    const bool phoneBuild = services.phone && services.phone->can();
    // Without settings effects count as on, the same rule that cueEffects follows.
    const bool effectsOn = !services.state || services.state->effects();

    conversation::MessageMenuFacts facts;
    facts.message = m;
    facts.hasPeople = !_state->people().isEmpty();
    facts.canEdit = phoneBuild && conversation::canEdit(m);
    facts.phone = phoneBuild;
    facts.canRetry = _sender->canRetry();
    facts.effectsOn = effectsOn;
    facts.reportable = services.sendReport &&
                       conversation::report::reportable(_state->people(), _state->quorvel() || _state->groupTag());
    // Snoozing one message: back pinned at the top of this chat at a chosen time.
    if (Snoozed *snoozed = services.snoozed; snoozed && !m.notice) {
        chat_chrome::MessageSnooze deps{*snoozed, [] { return QDateTime::fromMSecsSinceEpoch(stelvane::nowMs()); }};
        facts.snooze = chat_chrome::snoozeMessageChoice(this, deps, Snoozed::text(_state->thread()), m.key(), _state->title(),
                                                        conversation::message_menu::snoozePreview(
                                                            effects::sentWith(m.body).text));
    }
    // Plug-ins are asked anew for each opening of the menu. Their unknown icons fall back to
    // lucide::puzzle, and a choice marked as danger keeps that mark.
    if (_plugins && !m.notice)
        for (const ListChoice &c : _plugins->message(this, m))
            facts.plugins << kit::Choice{c.label, stelvane::icons::iconNamed(c.icon).value_or(lucide::puzzle), c.choose,
                                         c.danger};
    const auto choices = conversation::message_menu::choices(facts, menuActions(m));
    if (!choices)
        return;
    // A box says where the message stands, which the popover needs. The hover bar's button and the
    // cards' menu give none and get a sheet instead.
    if (!box)
        showMessageSheet(m, on, *choices);
    else
        showMessagePopover(m, on, *choices, *box, effectsOn);
}

conversation::MessageMenuActions ThreadScreen::menuActions(const Message &m) {
    QPointer<conversation::ThreadSender> sender(_sender);
    QPointer<conversation::ThreadState> state(_state);
    conversation::MessageMenuActions actions;
    QPointer<ThreadScreen> screen(this);
    actions.report = [screen, m] {
        if (screen)
            screen->openReport(m);
    };
    actions.playEffect = [screen, m] {
        if (screen)
            screen->playEffectOf(m);
    };
    actions.reply = [sender, m] {
        if (sender)
            sender->startReply(m);
    };
    actions.copy = [screen, m] {
        if (QClipboard *clip = QGuiApplication::clipboard())
            clip->setText(effects::sentWith(m.body).text);
        if (screen)
            kit::common::toast(screen, stelvane::words::t(QStringLiteral("Copied")));
    };
    actions.edit = [sender, m] {
        if (sender)
            sender->startEdit(m);
    };
    actions.showOriginal = [screen, m] {
        if (screen)
            screen->showOriginal(m);
    };
    actions.retry = [sender, m] {
        if (sender)
            dropQuietly(QStringLiteral("a retry failed"), sender->retry(m));
    };
    // The row goes up in its puff (the timeline's), then the message is deleted.
    actions.remove = [state, m] {
        brisomar::haptic(brisomar::HapticKind::light);
        // Only starts the animation. ThreadTimeline reports its end through puffed, and
        // joinTimeline deletes the message there, so nothing is removed before the row has gone.
        if (state)
            state->puff(m.key());
    };
    return actions;
}

// The sheet: the text as its title, the reactions as its header.
void ThreadScreen::showMessageSheet(const Message &m, const QList<Reaction> &on, const QList<kit::Choice> &choices) {
    QPointer<ThreadScreen> self(this);
    kit::ChoicesOptions options;
    options.title = conversation::message_menu::sheetTitle(effects::sentWith(m.body).text);
    // The reaction row is made before the sheet that will hold it, so its callback gets a shared
    // holder that is filled once showChoices has answered.
    auto holder = std::make_shared<QPointer<stelvane::view::Route>>();
    if (conversation::isReactable(m)) {
        auto *row = new conversation::ReactionRow(
            conversation::quickReactions(), conversation::myReactions(on),
            [self, holder, m, on](const QString &emoji) {
                auto *nav = self ? stelvane::view::Navigator::rootOf(self) : nullptr;
                // Closes the sheet only while it is the top route. If it is already gone or
                // something lies over it, a pop would close another page.
                if (nav && *holder && nav->current() == holder->data())
                    nav->pop();
                if (self)
                    self->react(m, on, emoji);
            },
            nullptr, conversation::ReactionRow::Form::sheet);
        // The eleven reactions scroll sideways on a narrow sheet.
        auto *scroll = new kit::SidewaysScroll;
        scroll->setObjectName(QStringLiteral("message-sheet-reactions"));
        scroll->setFadeGround(QStringLiteral("app-paper-2"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The row keeps its natural width and is scrolled. Resized to fit, the scroll area would
        // squeeze the reactions together on a narrow sheet.
        scroll->setWidgetResizable(false);
        scroll->viewport()->setAutoFillBackground(false);
        row->setAutoFillBackground(false);
        scroll->setWidget(row);
        // The size hint depends on the style, so the row is polished before it is measured; the
        // scroll area's height is then fixed from the true value.
        row->ensurePolished();
        row->adjustSize();
        scroll->setFixedHeight(row->sizeHint().height());
        options.header = scroll;
    }
    // options is moved away in the next step, so the header is remembered here. When no sheet
    // opens nobody owns it and it is deleted below; for a message without reactions it is null,
    // which delete accepts.
    QWidget *header = options.header;
    *holder = kit::common::showChoices(this, choices, std::move(options));
    if (!*holder)
        delete header; // no sheet took it
}

// The popover beside the message, with its reactions and effects.
void ThreadScreen::showMessagePopover(const Message &m, const QList<Reaction> &on, const QList<kit::Choice> &choices,
                                      QRect box, bool effectsOn) {
    QPointer<ThreadScreen> self(this);
    QPointer<conversation::ThreadState> state(_state);
    conversation::PopoverRequest request;
    request.choices = choices;
    request.effects = conversation::message_menu::offeredEffects(m, effectsOn);
    request.mine = conversation::myReactions(on);
    request.quick = conversation::isReactable(m) ? conversation::quickReactions() : QStringList{};
    request.own = m.outgoing;
    request.onReact = [self, m, on](const QString &emoji) {
        if (self)
            self->react(m, on, emoji);
    };
    request.onEffect = [self, m, on](effects::ScreenEffect effect) {
        if (self)
            self->react(m, on, conversation::reactions::effectEmoji(effect));
    };
    auto *nav = stelvane::view::Navigator::of(this);
    // Leaves before the highlight is set, so that a screen without a navigator does not mark a
    // message that gets no popover.
    if (!nav)
        return;
    // The box comes in the timeline's coordinates and the popover is placed in the navigator's, so
    // it goes through global ones. The size stays as it is.
    request.message = QRectF(QRect(nav->mapFromGlobal(_timeline->mapToGlobal(box.topLeft())), box.size()));
    // The message is marked before the popover is made over it. If none opens the mark is taken
    // back at once, since no closing would ever do it.
    _state->setShownKey(m.key());
    auto *route = conversation::message_popover::showMessagePopover(_timeline, std::move(request));
    if (!route) {
        _state->setShownKey(std::nullopt);
        return;
    }
    // The highlight goes with the popover.
    connect(route->page(), &QObject::destroyed, this, [state, key = m.key()] {
        // Another message may have been marked while the popover closed, by a jump to a quote for
        // example, and that mark has to stay.
        if (state && state->shownKey() == key)
            state->setShownKey(std::nullopt);
    });
}

namespace {

decltype(conversation::bubbles::BubbleDeps::media) bubbleMedia(QPointer<Sms> phone) {
    return [phone](const Attachment &part, const conversation::bubbles::MediaLook &look) -> QWidget * {
        // Whatever is not a voice message is built as a video, so callers sort the parts first, as
        // lineParts does.
        if (conversation::bubbles::partViewOf(part) == conversation::bubbles::PartView::voice)
            return new recordings::VoiceBubble(phone, part.id,
                                               recordings::VoiceBubbleLook{look.ground, look.ink, look.radius,
                                                                           look.rimWidth > 0 ? look.rim : Qt::transparent});
        recordings::VideoBubbleSettings video;
        video.attachment = part;
        video.from = look.from;
        // The look says whether the message went out and the video asks whether it came in, so the
        // flag is turned round.
        video.received = !look.outgoing;
        video.radius = look.radius;
        video.maxWidth = look.maxWidth;
        video.background = look.ground;
        video.ink = look.ink;
        return new recordings::VideoBubble(phone, std::move(video));
    };
}

// Text attachments open from copies of the phone's parts kept in the folder.
conversation::TextPillDeps textPills(const conversation::ThreadServices &services, QPointer<QWidget> toastOn) {
    QPointer<Sms> phone = services.phone;
    auto fetch = [phone](qint64 id) -> QCoro::Task<std::optional<QByteArray>> {
        // The pointer is read only before the wait. Without a phone the answer is none, which the
        // cache can tell apart from an empty file.
        if (!phone)
            co_return std::nullopt;
        auto t = phone->part(id);
        co_return co_await std::move(t);
    };
    conversation::TextPillDeps pills;
    // The cache is shared by all the copies of these deps, so a part fetched for one pill is at
    // hand for the others.
    pills.cache = std::make_shared<conversation::TextFileCache>(services.partFolder, std::move(fetch));
    pills.toast = [toastOn](const QString &words, bool danger) { toastIn(toastOn, words, danger); };
    return pills;
}

} // namespace

conversation::bubbles::BubbleDeps ThreadScreen::bubbleDeps() {
    conversation::bubbles::BubbleDeps deps;
    QPointer<ThreadScreen> self(this);
    deps.shapes = _state->services().pictureShapes;
    deps.under = [self](const Message &m) -> QWidget * { return self ? self->pluginViewsUnder(m) : nullptr; };
    deps.shownWords = [self](const Message &m) -> std::optional<QString> {
        const auto shown = self ? self->shownOf(m) : std::nullopt;
        // None leaves the message's own words in the bubble. An empty text is treated the same, so
        // a rule that found nothing can't blank a message.
        if (!shown || shown->shown.text.isEmpty())
            return std::nullopt;
        // The original is shown only when the reader flipped the message, an original is there and
        // no new answer is under way. With any of these missing the plug-in's text stands.
        return shown->flipped && !shown->shown.original.isEmpty() && !shown->shown.busy ? shown->shown.original
                                                                                         : shown->shown.text;
    };
    if (_state->services().shownCard)
        deps.shownCard = [self, make = _state->services().shownCard](const QWidget *context, const Message &m,
                                                                       double room, bool mine) -> QWidget * {
            const auto shown = self ? self->shownOf(m) : std::nullopt;
            if (!shown || shown->shown.text.isEmpty())
                return nullptr;
            return make(context, shown->key, shown->shown, shown->flipped, room, mine);
        };
    deps.nameTag = [](const QString &name, const QString &plate, const QFont &font, const QColor &ink) -> QWidget * {
        return plates::plateTagOrNone(name, plate, font, ink);
    };
    // A friend's device and move lines open the safety number.
    deps.noticePress = [self](const Message &m) -> std::function<void()> {
        return self ? thread_offers::linePress(self, *self->_state, m) : std::function<void()>();
    };
    // A secondary click or the menu key on a bubble: the popover over it.
    deps.onMenu = [self](const Message &m, QRect inWindow) {
        if (!self || !self->_timeline)
            return;
        const auto key = self->rowKeyOf(m);
        if (!key)
            return;
        // Bubbles report their box in the window's coordinates, while the popover expects the
        // timeline's, as the timeline's own menu signal gives them. The corner is moved and the
        // size kept.
        const QPoint at = self->_timeline->mapFrom(self->_timeline->window(), inWindow.topLeft());
        self->openMessageMenu(*key, QRect(at, inWindow.size()));
    };
    deps.onRetry = [self](const Message &m) {
        // Asked at the press, as the sender can lose its road after the bubble was drawn.
        if (self && self->_sender && self->_sender->canRetry())
            dropQuietly(QStringLiteral("a retry failed"), self->_sender->retry(m));
    };
    deps.onReactions = [self](const Message &m) {
        if (self)
            self->showReactions(m);
    };
    deps.onEdited = [self](const Message &m) {
        if (self)
            self->showOriginal(m);
    };
    const conversation::ThreadServices &services = _state->services();
    deps.media = bubbleMedia(services.phone);
    // The own bubble in the colour chosen for this chat, or for every chat.
    deps.mine = [app = services.state, thread = _state->thread()](const brisomar::Tokens &t) {
        return backgrounds::myBubble(t, app.data(), thread);
    };
    // Blend invitations go to their flow first, with their card under the words.
    deps.links.blendInvite = services.blendInvite;
    // The screen's pixel emoji, for the looks that draw them so.
    deps.links.pixelEmoji = _pixelEmoji ? _pixelEmoji : (_pixelEmoji = std::make_shared<PixelEmojiCache>());
    const auto cardMenu = [self](const Message &m) {
        if (!self)
            return;
        // No box is passed, so a card's menu opens as a sheet.
        if (const auto key = self->rowKeyOf(m))
            self->openMessageMenu(*key, std::nullopt);
    };
    // A friend's pictures and files stand as their card, a friend's wallet
    // messages as theirs.
    using RowCards = decltype(deps.rowCard);
    RowCards files;
    if (services.cardFiles)
        files = thread_files::rowCards(
            [self, wide = services.wide] {
                // These deps are made while the timeline is still being built, so there may be no
                // width to take a share of yet. The functions are asked again for later rows.
                if (!self || !self->_timeline)
                    return 0.0;
                return thread_files::widthShare(wide && wide(self)) * self->_timeline->width();
            },
            [self] {
                // The background layer is added after these deps are made, so it is looked up by
                // name at each call. A hidden one counts as none.
                const QWidget *layer = self ? self->findChild<QWidget *>(QStringLiteral("thread-background")) : nullptr;
                return layer && !layer->isHidden();
            },
            cardMenu);
    RowCards wallet;
    if (services.wallet)
        wallet = thread_wallet::rowCards(
            [self] { return self && self->_timeline ? 0.8 * self->_timeline->width() : 0.0; }, cardMenu);
    if (files || wallet)
        deps.rowCard = [files, wallet](const Message &m, const conversation::ThreadState &state)
            -> std::optional<conversation::bubbles::RowCard> {
            // Files are asked first and the wallet only for messages they leave alone, so a
            // message has at most one card. With neither service rowCard stays unset.
            if (files)
                if (auto card = files(m, state))
                    return card;
            return wallet ? wallet(m, state) : std::nullopt;
        };
    if (!services.partFolder.isEmpty())
        deps.pills = textPills(services, QPointer<QWidget>(self.data()));
    return deps;
}

std::optional<QString> ThreadScreen::rowKeyOf(const Message &m) const {
    if (!_timeline)
        return std::nullopt;
    // Other kinds of rows hold a message too, so the kind is tested as well as the key. The answer
    // is the row's key, which openMessageMenu needs.
    for (const conversation::TimelineRow &r : _timeline->rows())
        if (r.kind == conversation::TimelineRow::Kind::message && r.message.key() == m.key())
            return r.key;
    return std::nullopt;
}

void ThreadScreen::showReactions(const Message &m) {
    if (!_timeline)
        return;
    for (const conversation::TimelineRow &r : _timeline->rows()) {
        // Skips rows without reactions, so a press that comes after the last reaction was taken
        // away opens no empty sheet.
        if (r.kind != conversation::TimelineRow::Kind::message || r.message.key() != m.key() || r.reactions.isEmpty())
            continue;
        conversation::ThreadPeople who;
        who.people = _state->people();
        who.senders = _state->senders();
        who.same = [](const QString &a, const QString &b) { return conversation::ThreadState::same(a, b); };
        kit::ChoicesOptions options;
        options.title = QStringLiteral("Reactions");
        // Picking a row only closes the sheet.
        QList<kit::Choice> rows;
        for (const QString &label : conversation::reactions::whoReacted(r.reactions, who))
            rows.append(kit::Choice{label, lucide::userRound, [] {}});
        kit::common::showChoices(this, std::move(rows), std::move(options));
        return;
    }
}

void ThreadScreen::showOriginal(const Message &m) {
    // The flag alone is not enough, since an edited message may come without its earlier words,
    // and the popover needs them.
    if (!m.edited || !m.original)
        return;
    QPointer<ThreadScreen> self(this);
    conversation::message_popover::showOriginal(this, *m.original, [self](const QString &text) {
        if (QClipboard *clip = QGuiApplication::clipboard())
            clip->setText(text);
        if (self)
            kit::common::toast(self, stelvane::words::t(QStringLiteral("Copied")));
    });
}

void ThreadScreen::openReport(const Message &m) {
    const conversation::ThreadServices &services = _state->services();
    if (!services.sendReport)
        return;
    // The facts are copied when the sheet is opened, so messages that arrive while the reader
    // fills it in don't change what it speaks of.
    conversation::ReportFacts facts;
    facts.timeline = _state->timeline().messages;
    facts.who.people = _state->people();
    facts.who.senders = _state->senders();
    facts.who.same = [](const QString &a, const QString &b) { return conversation::ThreadState::same(a, b); };
    facts.myUsername = services.myUsername;
    if (services.buddies)
        for (const Buddy &b : services.buddies->records())
            facts.friends.append({b.username, b.id});
    facts.conversationName = _state->conversationName();
    if (const auto g = _state->quorvel())
        facts.groupName = g->title();
    conversation::ReportSheetDeps deps;
    deps.send = services.sendReport;
    QPointer<ThreadScreen> self(this);
    deps.toast = [self](const QString &words, bool danger) { toastIn(self.data(), words, danger); };
    conversation::report_sheet::showReportSheet(this, conversation::report::target(facts, m), std::move(deps));
}

// Asked for from the message's menu: it plays whatever the setting for
// effects that play by themselves says.
void ThreadScreen::playEffectOf(const Message &m) {
    if (const auto play = _cues.forMessage(m, true); play && _effects)
        _effects->play(play->effect, play->text);
}

void ThreadScreen::syncPending() {
    // While settlePending runs, the state trims its own list, so this slot stays out until the
    // next change.
    if (_settling || !_sender)
        return;
    _state->setEditing(_sender->editing());
    const QList<Message> &mine = _sender->pending();
    const auto has = [](const QList<Message> &list, const QString &key) {
        return std::any_of(list.begin(), list.end(), [&key](const Message &m) { return m.key() == key; });
    };
    // The keys are collected first and dropped afterwards, because dropPending changes the list
    // that the loop above walks.
    QStringList gone;
    for (const Message &m : _state->pending())
        if (!has(mine, m.key()))
            gone << m.key();
    for (const QString &key : std::as_const(gone))
        _state->dropPending(key);
    // Oldest first: the state puts each new one in front.
    for (auto it = mine.crbegin(); it != mine.crend(); ++it)
        if (!has(_state->pending(), it->key()))
            _state->addPending(*it);
}

void ThreadScreen::followState() {
    if (!_sender || !_composer)
        return;
    // The state can learn more about its thread later, such as its number, its group or its end,
    // and the sender has to follow or it would send by the old facts.
    conversation::ThreadShape shape = shapeOf(*_state);
    if (QString key = keyOf(shape); key != _shapeKey) {
        _shapeKey = std::move(key);
        // The offers get a copy and come first, since the shape is moved into the sender in the
        // next step.
        if (_offers)
            _offers->setShape(shape);
        _sender->setShape(std::move(shape));
    }
    // Friends come and go: the plus button follows who the chat's friend is.
    if (const bool plus = thread_offers::friendPlus(*_state); plus != _friendPlus) {
        _friendPlus = plus;
        _composer->redraw();
    }
    if (QString key = keyOf(_state->e2e()); key != _e2eKey) {
        _e2eKey = std::move(key);
        _composer->setE2e(_state->e2e());
    }
    if (QString key = keyOf(_state->mms()); key != _mmsKey) {
        _mmsKey = std::move(key);
        _composer->setMms(_state->mms());
    }
}

void ThreadScreen::sync() {
    // Runs before the early return for loading below, so the composer can be used with the right
    // people while the messages are still being read.
    followState();
    const QString title = _state->title();
    _titleLabel->setText(title);
    if (auto *plate = static_cast<ThreadPlate *>(_titlePlate.data()))
        plate->set(title, _state->plate());
    setWindowTitle(title);
    const auto subtitle = _state->subtitle();
    _subtitle->setText(subtitle.value_or(QString()));
    _subtitle->setVisible(subtitle.has_value());
    // The lock stands beside the subtitle and takes its height from it, so it is never shown
    // without one.
    _lock->setVisible(subtitle.has_value() && _state->showsLock());
    _face->setPeople(facesOf(_state->people()));
    // The header places its children by hand and is told here that their words or visibility may
    // have changed. The event is posted, so it is handled after this pass has set them all.
    if (QWidget *header = findChild<QWidget *>(QStringLiteral("thread-header")))
        QCoreApplication::postEvent(header, new QEvent(QEvent::LayoutRequest));
    const bool callable = _state->callable().has_value() && _state->services().calls;
    _voiceCall->setVisible(callable);
    _videoCall->setVisible(callable);
    // The composer's wallet button follows the wallet plug-in and the chat's friend.
    if (const bool wallet = thread_wallet::offersPanel(*_state); wallet != _walletShown) {
        _walletShown = wallet;
        if (_composer)
            _composer->redraw();
    }
    Sms *phone = _state->services().phone;
    const auto &people = _state->people();
    // Dialling needs a phone that can act, one person and a real number. A group, an empty chat
    // and an address that begins with "@" hide the button.
    _dial->setVisible(phone && phone->can() && !_state->group() && !people.isEmpty() &&
                      !people.first().address.startsWith(QLatin1Char('@')));
    followVoice();
    if (QWidget *settings = findChild<QWidget *>(QStringLiteral("thread-settings")))
        settings->setVisible(bool(openSettings));
    const auto closed = _state->closed();
    _closed->setText(closed.value_or(QString()));
    _closed->setVisible(closed.has_value());
    _slot->setVisible(!closed);
    // Returning from here also means that no effect is cued and no snoozed message is looked for
    // until there is a timeline to do it in.
    if (_state->loading()) {
        // The placeholder takes the look's form: flat lines under the dial-up chrome.
        const bool flat = kit::dialup::isDialup(this);
        // The cast holds because _loading is only ever given what loadingChat makes.
        auto *bones = static_cast<conversation::bubbles::SkeletonChat *>(_loading);
        if (bones->options().flat != flat || bones->options().group != _state->group()) {
            QWidget *next = loadingChat(flat, _state->group());
            // The new placeholder takes the old one's place in the stack. The old one is no longer
            // laid out but is still a child of the body, so it is hidden at once and deleted
            // later.
            _body->replaceWidget(_loading, next);
            _loading->hide();
            _loading->deleteLater();
            _loading = next;
        }
        _body->setCurrentWidget(_loading);
        return;
    }
    // The look is set before the refresh, so the rows are made once and in the right form.
    _timeline->setLineLook(kit::dialup::isDialup(this));
    _timeline->refresh();
    _body->setCurrentWidget(_lines);
    cueEffects();
    // A reminder that opened the thread shows its message once, after the first load.
    if (const auto snoozedKey = _state->takeSnoozedShow()) {
        QPointer<ThreadScreen> self(this);
        // Waits for a frame so that the rows just made have their places, and is skipped when the
        // screen was hidden meanwhile.
        stelvane::view::FrameScheduler::instance().afterFrame(this, [self, key = *snoozedKey] {
            if (self && self->isVisible())
                self->showMessage(key);
        });
    }
}

void ThreadScreen::cueEffects() {
    // Effect words in the screen's ink at 26, grown with the app's text size.
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this); t && _effects) {
        QFont f = font();
        // The pixel size has to be whole: a text scale of 1.5 gives 39 and one of 1.25 gives 32.5,
        // which rounds up to 33.
        f.setPixelSize(int(std::lround(26 * stelvane::view::textScaleAt(this))));
        _effects->setTextStyle({f, t->color(QStringLiteral("app-ink"))});
    }
    const bool effectsOn = !_state->services().state || _state->services().state->effects();
    // A fresh reaction's effect, then an arrival's, which plays over it. The
    // arrival is the newest loaded message: a pending one is not, so a sent
    // message plays once, when the store holds it.
    auto play = _cues.reactions(_state->timeline(), stelvane::nowMs(), effectsOn);
    QList<Message> newest;
    if (const std::optional<Message> &arrival = _state->newestArrival())
        newest << *arrival;
    // Both kinds of cue are asked even though one may win, so that each takes note of what it has
    // seen. The arrival's simply replaces the reaction's.
    if (auto arrived = _cues.newest(newest, effectsOn))
        play = std::move(arrived);
    if (play && _effects)
        _effects->play(play->effect, play->text);
}

void ThreadScreen::showMessage(const QString &key) {
    const auto &messages = _state->timeline().messages;
    // Only loaded messages can be scrolled to. One that was deleted or not read yet gets the
    // toast, and the list stays where it is.
    if (std::none_of(messages.begin(), messages.end(), [&key](const Message &m) { return m.key() == key; })) {
        kit::common::toast(this, stelvane::words::t(QStringLiteral("That message isn't here any more")));
        return;
    }
    // Marked before the scrolling starts, so the message is already highlighted when it comes into
    // view. The mark stays for its time even if the scroll fails to find it.
    _state->setShownKey(key);
    QPointer<ThreadScreen> self(this);
    stelvane::view::FrameScheduler::instance().afterFrame(this, [self, key] {
        if (!self || !self->isVisible())
            return;
        chat_chrome::scrollToShown(*self->_timeline->list(), key, [self, key](bool found) {
            // The scroll can take several steps, so the screen is tested again when it reports
            // back; a closed or hidden one shows no toast and starts no timer.
            if (!self || !self->isVisible())
                return;
            if (!found)
                kit::common::toast(self, stelvane::words::t(QStringLiteral("That message is too far back to find")));
            // The highlight goes after 2 s, unless another jump took its place.
            stelvane::Clock::instance().singleShot(2000, self, [self, key] {
                if (self && self->isVisible() && self->_state->shownKey() == key)
                    self->_state->setShownKey(std::nullopt);
            });
        });
    });
}

std::optional<Group> ThreadScreen::liveGroup() const {
    auto g = _state->quorvel();
    // A group that is gone can still have a record, but nobody can meet in it, so it counts as no
    // group and its voice buttons disappear.
    if (!g || g->gone)
        return std::nullopt;
    return g;
}

void ThreadScreen::followVoice() {
    Voice *voice = _state->services().voice;
    // Without a voice service the group is treated as missing, which hides the live bar, the join
    // button and the group call in one way.
    const auto g = voice ? liveGroup() : std::nullopt;
    if (_liveSlot)
        _liveSlot->setVisible(g.has_value());
    _joinVoice->setVisible(g.has_value());
    _callGroup->setVisible(g.has_value());
    if (!g)
        return;
    const int in = int(voice->inChannel(VoiceChannel::ofGroup(g->id, g->title())).size());
    // With three people inside the button reads "Join voice, 3 in it", and with nobody just "Join
    // voice".
    const QString label = in > 0 ? QStringLiteral("Join voice, %1 in it").arg(in) : QStringLiteral("Join voice");
    // This runs at each change of the voice service and of the state, so the label is written only
    // when the number has moved.
    if (_joinVoice->toolTip() != label) {
        _joinVoice->setToolTip(label);
        _joinVoice->setAccessibleName(label);
    }
}

namespace {

// Joins and answers whether the live call is now in the space's room.
QCoro::Task<bool> joinVia(QPointer<Voice> voice, VoiceChannel space) {
    if (!voice)
        co_return false;
    auto t = voice->join(space);
    co_await std::move(t);
    // join can end without an error and still leave no call, or another one, so the room is
    // compared. The pointer is tested again because the service may have gone during the wait.
    co_return voice && voice->liveCall() && voice->liveCall()->channel.room() == space.room();
}

QCoro::Task<int> ringVia(QPointer<Voice> voice, SpaceGroup group) {
    if (!voice)
        co_return 0;
    auto t = voice->ring(std::move(group));
    co_return co_await std::move(t);
}

} // namespace

void ThreadScreen::joinVoice(VoiceChannel space) {
    QPointer<ThreadScreen> self(this);
    // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
    // parameters into its frame, while captures would die with the lambda when this method
    // returns.
    auto run = [](QPointer<ThreadScreen> self, QPointer<Voice> voice, VoiceChannel space) -> QCoro::Task<void> {
        bool there = false;
        try {
            auto t = joinVia(voice, std::move(space));
            there = co_await std::move(t);
        } catch (const std::exception &e) {
            if (self && self->isVisible())
                kit::common::toast(self, stelvane::words::t(QStringLiteral("Couldn't join: ")) + conversation::ThreadState::said(e),
                                   std::nullopt, brisomar::BrisomarToastTone::danger);
            co_return;
        }
        // The voice page opens only when the call is really in this space, so a join that was
        // given up doesn't bring up an empty page.
        if (self && there && self->openVoice)
            self->openVoice();
    };
    auto t = run(self, _state->services().voice, std::move(space));
    Q_UNUSED(t);
}

void ThreadScreen::callGroup() {
    Voice *voice = _state->services().voice;
    const auto g = liveGroup();
    if (!voice || !g || !_state->services().groups)
        return;
    // ring takes the voice service's own kind of group, so the one with the same id is looked for.
    // If none matches, the id stays empty and the call ends here.
    SpaceGroup ring;
    for (const SpaceGroup &s : spaceGroupsOf(*_state->services().groups))
        if (s.id == g->id)
            ring = s;
    if (ring.id.isEmpty())
        return;
    auto run = [](QPointer<ThreadScreen> self, QPointer<Voice> voice, SpaceGroup ring,
                  QString title) -> QCoro::Task<void> {
        // Stays 0 when the ring throws, so a failure is logged and told to the reader in the same
        // words as nobody being reached.
        int reached = 0;
        try {
            auto t = ringVia(voice, ring);
            reached = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::logCaught(u"conversation", QStringLiteral("a group ring failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        if (self->isVisible())
            kit::common::toast(self, reached > 0
                                         ? stelvane::words::t(QStringLiteral("Calling {group}")).replace(QStringLiteral("{group}"), title)
                                         : stelvane::words::t(QStringLiteral("Nobody could be rung right now. You're in the group's "
                                                                             "space for them.")));
        // The caller joins the space whatever the ring brought, so that people who come later find
        // someone there. title was taken before the wait and needs no group record now.
        self->joinVoice(VoiceChannel::ofGroup(ring.id, title));
    };
    auto t = run(QPointer<ThreadScreen>(this), voice, std::move(ring), g->title());
    Q_UNUSED(t);
}

void ThreadScreen::headerMenu() {
    Sms *phone = _state->services().phone;
    const auto &people = _state->people();
    // Blocking needs a phone that can act and exactly one person, so a group's header and an empty
    // chat open no menu.
    if (!phone || !phone->can() || _state->group() || people.size() != 1)
        return;
    QPointer<Sms> link(phone);
    QPointer<ThreadScreen> self(this);
    const QString address = people.first().address;
    kit::Choice block{QStringLiteral("Block ") + _state->title(), lucide::ban, [link, self, address] {
                          if (!link)
                              return;
                          // Again a lambda without captures: the choice that holds the outer
                          // function may be gone when the phone answers, while the parameters live
                          // on in the coroutine.
                          auto run = [](QPointer<Sms> link, QPointer<ThreadScreen> self,
                                        QString address) -> QCoro::Task<void> {
                              try {
                                  auto t = link->setBlocked(address, true);
                                  co_await std::move(t);
                                  if (self)
                                      kit::common::toast(self, QStringLiteral("Blocked"));
                              } catch (const std::exception &e) {
                                  // The reader is told by toast both when the block worked and
                                  // when it failed, unless the screen has closed; the block itself
                                  // does not depend on it.
                                  if (self)
                                      kit::common::toast(self, conversation::ThreadState::said(e));
                              }
                          };
                          auto t = run(link, self, address);
                          Q_UNUSED(t);
                      }};
    block.danger = true;
    kit::ChoicesOptions options;
    options.title = _state->title();
    kit::common::showChoices(this, {block}, std::move(options));
}

bool ThreadScreen::event(QEvent *e) {
    if (e->type() == QEvent::Show) {
        // What sync shows can have changed while the screen was hidden or had no theme around it
        // yet, for example openSettings or the dial-up look.
        sync();
        if (_handedOver)
            QTimer::singleShot(0, this, [this] {
                // Each show queues its own call, and the screen may be hidden again before it
                // runs. The words are then kept for the next show.
                if (!_handedOver || !isVisible() || !_sender)
                    return;
                // exchange empties the member before the words are written, so a second queued
                // call finds nothing and the text goes in once.
                _sender->writeIn(*std::exchange(_handedOver, std::nullopt));
            });
    }
    // A new look may bring the page's other chrome, which shows every
    // header button anew: the screen is brought up to date once it is built.
    if (e->type() == brisomar::TokensChangedEvent::eventType() && _timeline)
        QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
    return QWidget::event(e);
}

} // namespace quorvel
