/*
 * Builds the widgets that show a circle's relays: cards for offers awaiting an answer, and rows
 * for relays already granted. Both builders read through RelayRowsServices, a bundle of functions
 * that of() ties to the live services, and return unparented widgets for the caller to place. What
 * they show is read once, at build time. A tap starts a coroutine that nobody awaits, so the two
 * coroutines at the top catch and log failures themselves.
 */
#include "quorvel_screens/circles/circle_relays_ui.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/circles/circle_relays.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::circle_relays_ui {

namespace lucide = stelvane::icons::lucide;

namespace {

// The template is translated with its placeholders still in it, and only then filled, so the
// lookup text stays the same whatever the values are. "{size}, up to {rate}/s" with "5 GB" and "2
// MB" becomes "5 GB, up to 2 MB/s" when the words are left untranslated. A translation has to keep
// the placeholders exactly as spelled.
QString fill(const QString &words, std::initializer_list<std::pair<const char *, QString>> values) {
    QString out = brisomar::words::t(words);
    for (const auto &[key, value] : values)
        out.replace(QLatin1String(key), value);
    return out;
}

using RelayCall = std::function<QCoro::Task<bool>(Circle, QString)>;

// Serves both Accept and Decline; the call passed in decides which. Arguments are taken by value
// because the coroutine can outlive the tap handler and the card that started it. The outcome is
// not shown to the user from here: a false result and an exception only reach the log.
QCoro::Task<void> answerOffer(RelayCall call, Circle circle, QString relay) {
    if (!call)
        co_return;
    try {
        // The relay id is copied, not moved, because both log lines still need it after the call.
        auto t = call(std::move(circle), relay);
        const bool done = co_await std::move(t);
        if (!done)
            stelvane::devLog(u"circles", QStringLiteral("relay %1 not answered").arg(relay));
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("relay %1 not answered: %2").arg(relay, QString::fromUtf8(e.what())));
    }
}

// Like answerOffer, but confirms success with a toast. A false result or an exception shows none.
// The widget is held through a QPointer because it may be deleted while the withdrawal is in
// progress.
QCoro::Task<void> withdrawFrom(QPointer<QWidget> context, RelayCall call, Circle circle, QString relay) {
    if (!call)
        co_return;
    bool done = false;
    try {
        auto t = call(std::move(circle), relay);
        done = co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("relay %1 not withdrawn: %2").arg(relay, QString::fromUtf8(e.what())));
    }
    // The context is tested after the await, since only then is it known whether the widget
    // survived.
    if (done && context)
        kit::common::toast(context, QStringLiteral("Relay withdrawn"));
}

// A text action of an offer card: bold or regular, fainter while pressed.
class OfferAction : public kit::Restyled<QWidget> {
public:
    OfferAction(const QString &text, bool bold, const QString &key, std::function<void()> onTap) : _bold(bold) {
        setObjectName(key);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        _press = new brisomar::BrisomarPressable;
        _press->setSemanticLabel(text);
        _press->setOnTap(std::move(onTap));
        _label = new QLabel(text);
        _label->setTextFormat(Qt::PlainText);
        auto *inner = new QHBoxLayout(_press);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(_label);
        row->addWidget(_press);
        // The ink depends on the press state, so each change of that state has to restyle the
        // label.
        connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this, [this] { restyle(); });
    }
    brisomar::BrisomarPressable *press() const { return _press; }

private:
    void applyTokens(const brisomar::Tokens &tokens) override {
        // Being pressed wins over weight: a bold action goes from app-ink to app-ink-3 while held,
        // a regular one from app-ink-2 to app-ink-3.
        const QColor ink = tokens.color(_press->pressState().pressed ? QStringLiteral("app-ink-3")
                                    : _bold                       ? QStringLiteral("app-ink")
                                                                  : QStringLiteral("app-ink-2"));
        kit::inkLabel(_label,
                      kit::pageText(tokens, tokens.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink,
                                    std::nullopt, false, 0, _bold ? QStringLiteral("bold") : QStringLiteral("regular")),
                      ink);
    }
    bool _bold;
    brisomar::BrisomarPressable *_press;
    QLabel *_label;
};

class OfferText : public kit::Restyled<QLabel> {
public:
    explicit OfferText(const QString &text) : Restyled(text) {
        setTextFormat(Qt::PlainText); // names come from peers
        setWordWrap(true);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        const QColor ink = t.color(QStringLiteral("app-ink-2"));
        kit::inkLabel(this, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink),
                      ink);
    }
};

// A granted relay's badge: a 32 px circle of paper-3 holding the drive in ink-2.
class RelayBadge : public kit::Restyled<QWidget> {
public:
    RelayBadge() {
        setObjectName(QStringLiteral("circle-relay-badge"));
        setFixedSize(32, 32);
        // Lets clicks on the badge fall through to the widget beneath, so the badge does not take
        // presses meant for its row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        _icon = new brisomar::AppIcon(lucide::hardDrive, 16);
        _icon->setObjectName(QStringLiteral("circle-relay-badge-icon"));
        lay->addWidget(_icon, 0, Qt::AlignCenter);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        // The colour is kept for paintEvent, which runs later; update() asks for that repaint.
        // Until tokens are first applied the ground stays transparent.
        _ground = t.color(QStringLiteral("app-paper-3"));
        _icon->setColor(t.color(QStringLiteral("app-ink-2")));
        update();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(_ground);
        p.drawEllipse(QRectF(rect()));
    }

private:
    brisomar::AppIcon *_icon;
    QColor _ground = Qt::transparent;
};

// Builds one offer's card. The tap handlers copy the service function, the circle and the relay
// id, because the references passed in need not outlive this call. The tasks they start are
// dropped; a QCoro task begins running at once and carries on without being held.
QWidget *offerCard(const RelayRowsServices &s, const Circle &circle, const CircleRelayOffer &offer) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(new OfferText(fill(QStringLiteral("{host} offered a circle relay: {limits}"),
                                      {{"{host}", hostName(s, circle, offer.by)},
                                       {"{limits}", relayLimitsLine(offer.disk, offer.up, offer.down)}})));
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(new OfferAction(brisomar::words::t(QStringLiteral("Accept")), true, QStringLiteral("circle-relay-accept"),
                                       [call = s.accept, circle, relay = offer.relay] { answerOffer(call, circle, relay); }));
    // Declining goes through the same withdraw service that takes back a granted relay; there is
    // no separate decline call.
    actions->addWidget(new OfferAction(brisomar::words::t(QStringLiteral("Decline")), false,
                                       QStringLiteral("circle-relay-decline"),
                                       [call = s.withdraw, circle, relay = offer.relay] { answerOffer(call, circle, relay); }));
    actions->addStretch(1);
    col->addLayout(actions);
    auto *card = new kit::SettingsCallout(lucide::hardDrive, body);
    card->setObjectName(QStringLiteral("circle-relay-offer-") + offer.relay);
    // The outer box exists to give the card its margins inside whatever layout receives it, so the
    // box is what gets returned.
    auto *box = new QWidget;
    auto *inset = new QVBoxLayout(box);
    inset->setContentsMargins(8, 4, 8, 4);
    inset->addWidget(card);
    box->setObjectName(QStringLiteral("circle-relay-offer-box"));
    return box;
}

} // namespace

// Units step by 1000, not 1024, and stop at TB, so very large values grow in that unit:
// 5,000,000,000,000,000 bytes reads "5000 TB".
QString relaySize(qint64 bytes) {
    static const char *units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = double(bytes);
    int i = 0;
    while (v >= 1000 && i < 4) {
        v /= 1000;
        ++i;
    }
    const double whole = std::round(v);
    // One decimal is shown unless it would be ".0". 1500 gives "1.5 KB"; 2040 is 2.04, within 0.05
    // of a whole number, and gives "2 KB".
    const QString n = std::abs(v - whole) < 0.05 ? QString::number(qint64(whole)) : QString::number(v, 'f', 1);
    return n + QLatin1Char(' ') + QLatin1String(units[i]);
}

// Only the faster direction is named. A disk of 5,000,000,000 with 1,000,000 up and 2,500,000 down
// reads "5 GB, up to 2.5 MB/s"; when the larger rate is 0 the line is the size alone.
QString relayLimitsLine(qint64 disk, qint64 up, qint64 down) {
    const QString size = relaySize(disk);
    const qint64 top = std::max(up, down);
    if (top == 0)
        return size;
    return fill(QStringLiteral("{size}, up to {rate}/s"), {{"{size}", size}, {"{rate}", relaySize(top)}});
}

// The services are looked up again on every call through guarded pointers, so these functions may
// outlive them. Once a service is gone they answer false or empty instead of touching it.
RelayRowsServices RelayRowsServices::of(QPointer<Circles> circles, QPointer<Voice> voice) {
    RelayRowsServices s;
    auto relaysOf = [circles]() -> CircleRelays * { return circles ? circles->relays() : nullptr; };
    s.mayGrant = [relaysOf](const Circle &circle) {
        CircleRelays *r = relaysOf();
        return r && r->mayGrant(circle);
    };
    s.waiting = [relaysOf](const Circle &circle) {
        CircleRelays *r = relaysOf();
        return r ? r->waiting(circle) : std::vector<CircleRelayOffer>{};
    };
    s.live = [relaysOf](const Circle &circle) {
        CircleRelays *r = relaysOf();
        return r ? r->liveOf(circle) : std::vector<CircleRelay>{};
    };
    // The captured lookup lives in the lambda object, not in the coroutine's frame, so it must be
    // used before the first co_await. The relay service pointer is likewise not touched after
    // resuming, when the service may have been destroyed.
    s.accept = [relaysOf](Circle circle, QString relay) -> QCoro::Task<bool> {
        CircleRelays *r = relaysOf();
        if (!r)
            co_return false;
        auto t = r->accept(std::move(circle), std::move(relay));
        const bool out = co_await std::move(t);
        co_return out;
    };
    s.withdraw = [relaysOf](Circle circle, QString relay) -> QCoro::Task<bool> {
        CircleRelays *r = relaysOf();
        if (!r)
            co_return false;
        auto t = r->withdraw(std::move(circle), std::move(relay));
        const bool out = co_await std::move(t);
        co_return out;
    };
    // An empty id means the user's identity is not available; callers must not treat it as
    // matching anyone.
    s.me = [voice]() -> QString {
        if (!voice)
            return {};
        const auto signer = voice->signer();
        return signer ? signer->id() : QString();
    };
    s.people = [circles, voice](const Circle &circle) -> std::vector<CirclePerson> {
        if (!circles)
            return {};
        CirclePeopleSources from;
        from.circles = circles;
        from.voice = voice;
        return circlePeople(from, circle);
    };
    return s;
}

// Turns an id into words for a sentence: "You" for the user, the person's name otherwise, and
// "Someone" when no entry with that id has a name.
QString hostName(const RelayRowsServices &s, const Circle &circle, const QString &id) {
    const std::vector<CirclePerson> people = s.people ? s.people(circle) : std::vector<CirclePerson>{};
    for (const CirclePerson &p : people)
        if (p.id == id && !p.name.isEmpty())
            // Isolated in either direction: a right-to-left name in a
            // left-to-right sentence keeps its "'s" in place.
            return p.me ? brisomar::words::t(QStringLiteral("You")) : QChar(0x2068) + p.name + QChar(0x2069);
    return brisomar::words::t(QStringLiteral("Someone"));
}

// Offers are shown only to someone who may grant relays in this circle; for others the list is
// empty and the waiting offers are not even asked for.
QList<QWidget *> circleRelayOffers(const RelayRowsServices &s, const Circle &circle) {
    QList<QWidget *> out;
    if (!s.mayGrant || !s.waiting || !s.mayGrant(circle))
        return out;
    for (const CircleRelayOffer &offer : s.waiting(circle))
        out << offerCard(s, circle, offer);
    return out;
}

QList<QWidget *> circleRelayRows(const RelayRowsServices &s, const Circle &circle) {
    QList<QWidget *> out;
    std::vector<CircleRelay> live = s.live ? s.live(circle) : std::vector<CircleRelay>{};
    if (live.empty())
        return out;
    // Sorting by relay id gives the rows a fixed order, whatever order the service returns them
    // in.
    std::sort(live.begin(), live.end(), [](const CircleRelay &a, const CircleRelay &b) { return a.relay < b.relay; });
    out << new DrawerHeading(fill(QStringLiteral("Circle relays — {count}"), {{"{count}", QString::number(live.size())}}));
    const QString me = s.me ? s.me() : QString();
    const bool mayGrant = s.mayGrant && s.mayGrant(circle);
    for (const CircleRelay &r : live) {
        // Without the empty test, a missing identity would equal a relay with no host and label it
        // as the user's own.
        const bool isMine = !me.isEmpty() && me == r.host;
        // A relay can be withdrawn by its own host or by anyone who may grant relays; for others
        // the row gets no press handler.
        const bool mayAct = isMine || mayGrant;
        const QString title = r.host.isEmpty() ? brisomar::words::t(QStringLiteral("A member's relay"))
                              : isMine         ? brisomar::words::t(QStringLiteral("Your relay"))
                                       : fill(QStringLiteral("{host}'s relay"), {{"{host}", hostName(s, circle, r.host)}});
        // The press handler is built before the row it needs, so it captures this shared slot,
        // which is filled once the row exists. The slot holds a QPointer, so it neither keeps the
        // row alive nor dangles after it is deleted.
        auto holder = std::make_shared<QPointer<QWidget>>();
        kit::SettingRowFields f;
        f.lead = new RelayBadge;
        f.title = title;
        f.subtitle = relayLimitsLine(r.disk, r.up, r.down);
        if (mayAct) {
            f.onPress = [call = s.withdraw, circle, relay = r.relay, title, holder] {
                QWidget *at = holder->data();
                if (!at)
                    return;
                // The choice may be picked after the row has gone. The withdrawal then still runs,
                // and only the toast is skipped.
                QPointer<QWidget> context(at);
                kit::ChoicesOptions o;
                o.title = title;
                kit::common::showChoices(at,
                                         {kit::Choice{QStringLiteral("Withdraw relay"), lucide::unlink,
                                                      [context, call, circle, relay] {
                                                          withdrawFrom(context, call, circle, relay);
                                                      },
                                                      true}},
                                         o);
            };
        }
        // The fields are moved into the row here, so the lines below read the local title and the
        // relay, not the fields.
        auto *row = new kit::SettingRow(std::move(f));
        *holder = row;
        row->setObjectName(QStringLiteral("circle-relay-") + r.relay);
        row->setAccessibleName(title + QStringLiteral(", ") + relayLimitsLine(r.disk, r.up, r.down));
        out << row;
    }
    auto *gap = new QWidget;
    gap->setFixedHeight(12);
    out << gap;
    return out;
}

} // namespace quorvel::circle_relays_ui
