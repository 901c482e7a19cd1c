/*
 * Builds the widgets that list pending circle invites and blend offers, with their wording and
 * their actions. circleInviteRows is the way in: fresh entries become cards, entries put off for
 * later become compact rows under a heading. Buttons call the Circles or CircleBlends service, or
 * go through joinCircleInvite and chooseOffer, which also open what was picked. No code here
 * removes or moves a widget after a press; a changed state shows when the list is built anew.
 * Colours and sizes come from the theme in applyTokens or while painting, so a widget follows a
 * change of look without being rebuilt.
 */
#include "quorvel_screens/circles/circle_invite_card.h"

#include "brisomar/src/components/chrome_sprites.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/friends/link_relay.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::circle_invite_card {

namespace {

// A name from a peer, isolated so that its direction leaves the words around
// it (and the paragraph's own direction) alone.
QString isolated(const QString &name) {
    // U+2068 takes its direction from the first strongly directed letter of the name and U+2069
    // ends that span. The two have to stay paired, or the isolation would run on into the words
    // that follow.
    return QChar(0x2068) + name + QChar(0x2069);
}

// The text in at most two lines of width, the second cut with an ellipsis.
QString twoLinesOf(const QString &text, const QFont &font, int width) {
    // A label that hasn't been laid out has no width to break at, so the text stays whole until a
    // resize brings one.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line is cut from all the remaining text, not just from what the layout
            // put on that line. That way the ellipsis appears whenever a third line would have
            // been needed.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Drops the space left at the point where the line was broken.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The breaks are written into the text, so the label shows the lines measured here.
    return lines.join(QLatin1Char('\n'));
}

// Plain text in a size and ink of the theme, in one line or two, cut with
// an ellipsis.
class InviteText : public kit::Restyled<QLabel> {
public:
    // retro: under the bevelled chrome, the retro palette's main ink (or
    // its faint ink); none keeps the theme's ink there too.
    enum class Retro { keep, main, faint };
    // The full text is kept in _full, while the label's own text may be a shortened form of it.
    // Each refit starts from _full, so a label that grows wider gets its words back.
    InviteText(const QString &text, QString size, QString ink, QString weight, int lines, Retro retro = Retro::keep)
        : _full(text), _size(std::move(size)), _ink(std::move(ink)), _weight(std::move(weight)), _lines(lines),
          _retro(retro) {
        setTextFormat(Qt::PlainText); // names come from peers
        setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        // Ignoring the text's own width lets the layout make the label narrower than its words.
        // With a preferred width, a long name would ask the card to widen instead of being cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }

protected:
    bool event(QEvent *e) override {
        // Both change how much text fits: one the room, the other the letters.
        if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange)
            refit();
        return Restyled::event(e);
    }
    void applyTokens(const brisomar::Tokens &t) override {
        QColor ink = t.color(_ink);
        // Under the bevelled chrome the two retro choices replace the theme's ink; with keep, the
        // ink named by the token stays in use there too.
        if (_retro != Retro::keep && brisomar::bevel::isBevelChrome(t)) {
            const brisomar::DialupColors c = brisomar::DialupColors::of(t);
            ink = _retro == Retro::main ? c.ink : c.ink3;
        }
        kit::inkLabel(this,
                      kit::pageText(t, t.fontSize(_size) * stelvane::view::textScaleAt(this), ink, std::nullopt, false, 0,
                                    _weight),
                      ink);
        // The font's size or weight may be new, so the cut is measured again.
        refit();
    }

private:
    void refit() {
        const int w = std::max(0, width());
        const QString shown = _lines == 1 ? fontMetrics().elidedText(_full, Qt::ElideRight, w)
                                          : twoLinesOf(_full, font(), w);
        // Setting a label's text asks its layout to run again, which can bring another resize and
        // so another refit. Leaving equal text alone ends that circle.
        if (shown != text())
            setText(shown);
    }
    QString _full, _size, _ink, _weight;
    int _lines;
    Retro _retro;
};

// The card's overline: upper-cased, extra small, bold and spaced, in the
// circle's hue (a look redraws it), or the retro palette's faint ink.
class Overline : public kit::Restyled<QLabel> {
public:
    Overline(const QString &text, QString hue) : _hue(std::move(hue)) {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        // Upper-cased once here, so a change of look only has to set the font and ink. The text
        // isn't shortened, unlike the lines under it.
        setText(text.toUpper());
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        const QColor ink = brisomar::bevel::isBevelChrome(t) ? brisomar::DialupColors::of(t).ink3
                                                             : new_circle::circleHueInk(t, _hue);
        kit::inkLabel(this,
                      kit::pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), ink,
                                    std::nullopt, false, 0.6, QStringLiteral("bold")),
                      ink);
    }

private:
    QString _hue;
};

// The card's or row's ground: paper 2, rounded, with the hue strip on top;
// under the bevelled chrome a card is a raised panel and a row has a rule
// under it.
class InviteBox : public QWidget {
public:
    // strip also tells the two uses apart: true for a card, false for a row. Under the bevelled
    // chrome no hue strip is drawn, but the flag still picks between the panel and the rule.
    InviteBox(QString hue, bool strip) : _hue(std::move(hue)), _strip(strip) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // Without a theme above it the box paints nothing, and its children still show.
        if (!t)
            return;
        QPainter p(this);
        if (brisomar::bevel::isBevelChrome(*t)) {
            const brisomar::DialupColors c = brisomar::DialupColors::of(*t);
            if (_strip) {
                // A raised panel on paper, as the kit's bevel draws one (a
                // resource pack's panel where one is worn).
                if (!brisomar::paintChromeSprite(p, *t, this, brisomar::ChromePart::panel, QRectF(rect())))
                    brisomar::bevel::paint(p, QRectF(rect()), c, brisomar::BevelStyle::raised, c.paper,
                                           brisomar::bevel::ringOf(devicePixelRatioF()), 2);
            } else {
                // The rule is at least 1 thick, even where the token gives less, and sits on the
                // bottom edge of the row.
                const double hair = std::max(1.0, t->len(QStringLiteral("brisomar-hairline")));
                p.fillRect(QRectF(0, height() - hair, width(), hair), t->color(QStringLiteral("app-rule")));
            }
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = 16;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(clip, t->color(QStringLiteral("app-paper-2")));
        if (_strip) {
            // The strip is 4 high but the corners curve over 16, so without the clip its ends
            // would stick out past the rounded box.
            p.setClipPath(clip);
            p.fillRect(QRectF(0, 0, width(), 4), new_circle::circleHueInk(*t, _hue));
        }
    }

private:
    QString _hue;
    bool _strip;
};

QWidget *faceOf(const Circle &circle, double size) {
    return CircleFace::of(circle, size);
}

// An offer gives a hue but no circle to draw, so this face is made from a look alone. It shows the
// link icon on the host's hue and never asks for a full-size picture.
QWidget *blendFace(const BlendOffer &offer, double size) {
    CircleFaceLook look;
    look.hue = offer.invite.hostHue;
    look.icon = QStringLiteral("link");
    look.size = size;
    return new CircleFace(look);
}

// The space around a card or row: step 2 at the sides and 0.1875rem above
// and below; a card under the bevelled chrome has step 2 on every side.
class InviteInset : public kit::Restyled<QWidget> {
public:
    InviteInset(QWidget *box, bool card) : _card(card) {
        auto *l = new QVBoxLayout(this);
        // These hold until the first tokens arrive; with a rem of 16, 0.1875rem is the same 3 used
        // here above and below.
        l->setContentsMargins(8, 3, 8, 3);
        l->addWidget(box);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        const int side = int(std::lround(t.space(2)));
        // A card under the bevelled chrome uses the side step above and below as well; rows and
        // other looks get the narrow ends.
        const int ends = _card && brisomar::bevel::isBevelChrome(t) ? side : int(std::lround(t.lenOf(QStringLiteral("0.1875rem"))));
        layout()->setContentsMargins(side, ends, side, ends);
    }

private:
    bool _card;
};

QWidget *inset(QWidget *box, bool card) { return new InviteInset(box, card); }

// Both card makers fill this by position, so the order of the fields is part of the contract. Most
// are strings, and swapping two of them would still compile while putting the wrong words or
// object names on the card.
struct CardParts {
    QString key;
    QString hue;
    // Has no owner until card() adds it to a layout, so a CardParts should go to card() exactly
    // once.
    QWidget *face;
    QString overline;
    QString title;
    QString line;
    QString laterKey;
    QString goKey;
    QString goLabel;
    std::function<void()> later;
    std::function<void()> go;
    QString semantic;
};

// Returns the inset around the box, without a parent. The object name goes on that outer widget,
// so finding a card by its key gives the piece a list lays out, while the spoken name sits on the
// box inside.
QWidget *card(const CardParts &c) {
    auto *box = new InviteBox(c.hue, true);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(12, 16, 12, 12);
    col->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(c.face, 0, Qt::AlignTop);
    auto *words = new QVBoxLayout;
    words->setSpacing(2);
    auto *over = new Overline(c.overline, c.hue);
    over->setObjectName(QStringLiteral("circle-invite-overline"));
    words->addWidget(over);
    // The title is isolated here, so callers pass the bare name. The line below comes with its
    // names already isolated by the function that worded it.
    words->addWidget(new InviteText(isolated(c.title), QStringLiteral("lg"), QStringLiteral("app-ink"), QStringLiteral("bold"), 1,
                                    InviteText::Retro::main));
    words->addWidget(new InviteText(c.line, QStringLiteral("sm"), QStringLiteral("app-ink-2"), QStringLiteral("regular"), 2,
                                    InviteText::Retro::faint));
    // The words take all the width the face leaves, which is the room the two texts are cut to.
    top->addLayout(words, 1);
    col->addLayout(top);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *later = new CircleInviteButton(QStringLiteral("Not now"), c.later, false, true);
    later->setObjectName(c.laterKey);
    auto *go = new CircleInviteButton(c.goLabel, c.go, true, true);
    go->setObjectName(c.goKey);
    // Equal stretch shares the width evenly between the two buttons, whatever the length of their
    // labels.
    buttons->addWidget(later, 1);
    buttons->addWidget(go, 1);
    col->addLayout(buttons);
    box->setAccessibleName(c.semantic);
    QWidget *out = inset(box, true);
    out->setObjectName(c.key);
    return out;
}

// The compact form for an entry that was put off: one line each for title and text, a button to
// accept and a cross to dismiss. Like card(), it names the outer inset and returns it without a
// parent.
QWidget *row(const QString &key, QWidget *face, const QString &title, const QString &line, const QString &goKey,
             const QString &goLabel, std::function<void()> go, const QString &dismissKey, const QString &dismissLabel,
             std::function<void()> dismiss) {
    auto *box = new InviteBox(QString(), false);
    auto *r = new QHBoxLayout(box);
    r->setContentsMargins(12, 8, 8, 8);
    r->setSpacing(10);
    r->addWidget(face, 0, Qt::AlignVCenter);
    auto *words = new QVBoxLayout;
    words->setSpacing(0);
    words->addWidget(new InviteText(isolated(title), QStringLiteral("md"), QStringLiteral("app-ink"), QStringLiteral("semibold"), 1));
    words->addWidget(new InviteText(line, QStringLiteral("xs"), QStringLiteral("app-ink-3"), QStringLiteral("regular"), 1));
    // Only the words stretch, so a narrow list shortens them and leaves the face and the buttons
    // their size.
    r->addLayout(words, 1);
    auto *join = new CircleInviteButton(goLabel, std::move(go), true, false);
    join->setObjectName(goKey);
    r->addWidget(join, 0, Qt::AlignVCenter);
    auto *cross = new kit::RoundButton(stelvane::icons::lucide::x, dismissLabel, std::move(dismiss));
    cross->setObjectName(dismissKey);
    r->addWidget(cross, 0, Qt::AlignVCenter);
    QWidget *out = inset(box, false);
    out->setObjectName(key);
    return out;
}

// The offer is marked as seen before the chooser opens, and also when no chooser is supplied.
// Either service may be absent, and the other step still runs.
void chooseOffer(QWidget *context, const InviteServices &s, const BlendOffer &offer) {
    if (s.blends)
        s.blends->seenOffer(offer.id());
    if (s.showBlendOffer)
        s.showBlendOffer(context, offer);
}

} // namespace

// Joins the parts that are known: an invite without a sender and with one space reads "From a link
// you opened · 1 space". Without a space count the separator goes too, since join adds it only
// between parts.
QString circleInviteLine(const CircleInvite &invite) {
    using brisomar::words::t;
    QStringList parts;
    parts << (invite.from.isEmpty() ? t(QStringLiteral("From a link you opened"))
                                    : t(QStringLiteral("{who} invited you"), {{QStringLiteral("who"), isolated(invite.from)}}));
    // Only exactly 1 takes the singular, so a count of 0 reads "0 spaces".
    if (const std::optional<int> n = invite.spaceCount())
        parts << t(*n == 1 ? QStringLiteral("{n} space") : QStringLiteral("{n} spaces"),
                   {{QStringLiteral("n"), QString::number(*n)}});
    return parts.join(QStringLiteral(" · "));
}

// Unlike an invite's line this one always has two parts, as the host is named even when the sender
// isn't known.
QString blendOfferLine(const BlendOffer &offer) {
    const QString first = offer.f.isEmpty() ? brisomar::words::t(QStringLiteral("From a link you opened"))
                                            : brisomar::words::t(QStringLiteral("{who} invited one of your circles"),
                                                                  {{QStringLiteral("who"), isolated(offer.f)}});
    return first + QStringLiteral(" · ") + brisomar::words::t(QStringLiteral("hosted by {host}"),
                                                                 {{QStringLiteral("host"), isolated(offer.invite.hostName)}});
}

// Gives the words to show when a link belongs to a relay other than the one in use, and nothing
// when it doesn't. The callbacks for the hub and for a relay on this device may be left unset.
std::optional<QString> circleLinkElsewhere(const QString &link, const RelayHere &here, bool space) {
    // A hub supplied by the caller wins over the home hub, and the same value feeds both the
    // comparison and the wording below.
    const QString hub = here.hubUrl ? here.hubUrl() : Net::homeHub();
    // A hub that gives no host for links is passed on as an empty string instead of ending the
    // check.
    const QString inUse = relay_choice::relayHostForLinks(hub).value_or(QString());
    const std::optional<QString> relay = LinkRelay::elsewhere(link, here.isHere, inUse);
    if (!relay)
        return std::nullopt;
    // Named as it reads inside a sentence.
    const std::optional<QString> hosted = here.hostedHere ? here.hostedHere() : std::nullopt;
    // The two kinds worded below are a relay of one's own, given with its name, and one running on
    // this device. Other kinds take the general wording for the same hub.
    const relay_choice::RelayInUse in = relay_choice::relayInUse(hub, hosted);
    QString words;
    if (in.kind == relay_choice::RelayInUse::Kind::own)
        words = brisomar::words::t(QStringLiteral("your own relay, {name}"), {{QStringLiteral("name"), in.name}});
    else if (in.kind == relay_choice::RelayInUse::Kind::onThisDevice)
        words = brisomar::words::t(QStringLiteral("the relay on this device"));
    else
        words = relay_choice::relayInUseWords(hub, hosted);
    return LinkRelay::elsewhereWords(*relay, words, space);
}

// Accepts by seed and opens the circle that comes back. The invite may have been dealt with since
// its widget was built; then nothing is returned and nothing opens, so a second press does no
// harm.
void joinCircleInvite(QWidget *context, const InviteServices &s, const CircleInvite &invite) {
    if (!s.circles)
        return;
    const std::optional<Circle> joined = s.circles->acceptInvite(invite.circle.seed);
    if (!joined)
        return; // no longer pending
    if (s.openCircle)
        s.openCircle(context, *joined);
}

namespace {

// A card for an invite into a circle, with Later and Join.
QWidget *circleInviteCard(const InviteServices &s, const CircleInvite &inv) {
    // The button may outlive the service, so it is held weakly and tested at the press.
    QPointer<Circles> circles = s.circles;
    // The Join action needs the card as its context, but it is written before the card exists. The
    // shared holder is captured empty and filled once the card is made; the QPointer inside turns
    // null if the card goes away.
    auto at = std::make_shared<QPointer<QWidget>>();
    // Copied, because the callbacks run long after the reference to the invite may have ended. The
    // seed also makes the object names unique to each invite.
    const QString seed = inv.circle.seed;
    const QString line = circleInviteLine(inv);
    CardParts c{QStringLiteral("circle-invite-card-") + seed,
                inv.circle.manifest.hue,
                faceOf(inv.circle, 52),
                QStringLiteral("Circle invite"),
                inv.circle.manifest.name,
                line,
                QStringLiteral("circle-invite-later-") + seed,
                QStringLiteral("circle-invite-join-") + seed,
                QStringLiteral("Join"),
                [circles, seed] {
                    if (circles)
                        circles->laterInvite(seed);
                },
                [s, inv, at] { joinCircleInvite(at->data(), s, inv); },
                inv.circle.manifest.name + QStringLiteral(", circle invite, ") + line};
    // The holder is read only at a press, so filling it after the card is built is early enough.
    QWidget *w = card(c);
    *at = w;
    return w;
}

// A card for an offer to bring a circle into a blend, with Later and Choose.
QWidget *blendOfferCard(const InviteServices &s, const BlendOffer &offer) {
    QPointer<CircleBlends> blends = s.blends;
    auto at = std::make_shared<QPointer<QWidget>>();
    const QString id = offer.id();
    const QString line = blendOfferLine(offer);
    // The order here follows CardParts field by field.
    CardParts c{QStringLiteral("blend-offer-card-") + id,
                offer.invite.hostHue,
                blendFace(offer, 52),
                brisomar::words::t(QStringLiteral("Blend invite")),
                offer.invite.name,
                line,
                QStringLiteral("blend-offer-later-") + id,
                QStringLiteral("blend-offer-choose-") + id,
                brisomar::words::t(QStringLiteral("Choose a circle")),
                [blends, id] {
                    if (blends)
                        blends->laterOffer(id);
                },
                [s, offer, at] { chooseOffer(at->data(), s, offer); },
                offer.invite.name + QStringLiteral(", ") + brisomar::words::t(QStringLiteral("Blend invite")) +
                    QStringLiteral(", ") + line};
    // As with an invite, the context for choosing is set once the card exists.
    QWidget *w = card(c);
    *at = w;
    return w;
}

} // namespace

// The result runs in a fixed order: invite cards, offer cards, a heading, put-off invites, put-off
// offers, then a heading for the circles that follow. With one fresh and one put-off invite, one
// fresh offer and circles following, that is two cards, "Invites", one row and "Yours", five
// widgets in all. They have no parent, so the caller must take each one over.
QList<QWidget *> circleInviteRows(const InviteServices &s, const std::vector<CircleInvite> &invites,
                                  const std::vector<BlendOffer> &offers, bool circlesFollow) {
    QList<QWidget *> out;
    QPointer<Circles> circles = s.circles;
    QPointer<CircleBlends> blends = s.blends;
    // Makes a new holder for each row. One shared between rows would leave every action with the
    // last row as its context.
    auto holderOf = [] { return std::make_shared<QPointer<QWidget>>(); };
    // Set by either of the first two passes, so the heading appears once, and only if at least one
    // row will follow it.
    bool asideAny = false;
    for (const CircleInvite &inv : invites) {
        if (inv.later) {
            asideAny = true;
            continue;
        }
        out << circleInviteCard(s, inv);
    }
    for (const BlendOffer &offer : offers) {
        if (offer.later) {
            asideAny = true;
            continue;
        }
        out << blendOfferCard(s, offer);
    }
    if (asideAny) {
        auto *h = new DrawerHeading(QStringLiteral("Invites"));
        h->setObjectName(QStringLiteral("circle-invites-heading"));
        out << h;
    }
    // The second pass over the same invites takes just those the first one skipped, so each invite
    // gives exactly one widget.
    for (const CircleInvite &inv : invites) {
        if (!inv.later)
            continue;
        auto at = holderOf();
        const QString seed = inv.circle.seed;
        QWidget *w = row(QStringLiteral("circle-invite-row-") + seed, faceOf(inv.circle, 36), inv.circle.manifest.name,
                         circleInviteLine(inv), QStringLiteral("circle-invite-row-join-") + seed, QStringLiteral("Join"),
                         [s, inv, at] { joinCircleInvite(at->data(), s, inv); },
                         QStringLiteral("circle-invite-dismiss-") + seed,
                         QStringLiteral("Dismiss the invite to ") + inv.circle.manifest.name, [circles, seed] {
                             if (circles)
                                 circles->dismissInvite(seed);
                         });
        *at = w;
        out << w;
    }
    // Offers come after all the put-off invites and keep the order they were given in.
    for (const BlendOffer &offer : offers) {
        if (!offer.later)
            continue;
        auto at = holderOf();
        const QString id = offer.id();
        QWidget *w = row(QStringLiteral("blend-offer-row-") + id, blendFace(offer, 36), offer.invite.name,
                         blendOfferLine(offer), QStringLiteral("blend-offer-row-choose-") + id,
                         brisomar::words::t(QStringLiteral("Choose")), [s, offer, at] { chooseOffer(at->data(), s, offer); },
                         QStringLiteral("blend-offer-dismiss-") + id, brisomar::words::t(QStringLiteral("Dismiss")),
                         [blends, id] {
                             if (blends)
                                 blends->dismissOffer(id);
                         });
        *at = w;
        out << w;
    }
    // Tested on the whole input, not on what was put off, since cards alone also need to be set
    // apart from the circles below. With no invites and no offers the list stays empty, without a
    // stray heading.
    if (circlesFollow && !(invites.empty() && offers.empty())) {
        auto *h = new DrawerHeading(QStringLiteral("Yours"));
        h->setObjectName(QStringLiteral("circle-invites-yours"));
        out << h;
    }
    return out;
}

// The pressable inside takes the taps, the haptics and the spoken label, and calls the painter set
// here for the look. The button itself adds the label, the two style flags and its size.
CircleInviteButton::CircleInviteButton(const QString &label, std::function<void()> onPress, bool primary, bool centred,
                                       QWidget *parent)
    : Restyled(parent), _label(label), _primary(primary), _centred(centred) {
    _press = new brisomar::BrisomarPressable(this);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setSemanticLabel(label);
    _press->setOnTap(std::move(onPress));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_press);
    // The painter is kept by a child, which Qt destroys after the button's own part is gone, so it
    // must not rely on a bare this.
    QPointer<CircleInviteButton> self(this);
    _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        // A vanished button gives null tokens, and the return below then also covers every later
        // use of self.
        const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!t)
            return;
        if (brisomar::bevel::isBevelChrome(*t)) {
            // A raised face of the chrome, sunken while pressed; the label
            // centred in the ink the chrome's faces carry, bold when primary.
            const brisomar::DialupColors c = brisomar::DialupColors::of(*t);
            brisomar::bevel::paint(p, r, c, s.pressed ? brisomar::BevelStyle::sunken : brisomar::BevelStyle::raised,
                                   c.chrome, brisomar::bevel::ringOf(self->devicePixelRatioF()), 2);
            const QFont f = kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(self),
                                          c.onChrome, std::nullopt, false, 0,
                                          self->_primary ? QStringLiteral("bold") : QStringLiteral("regular"))
                                .font();
            p.setFont(f);
            p.setPen(c.onChrome);
            // Leaves 16 free on both sides; a label too long for the rest ends in an ellipsis.
            const QRectF text = r.adjusted(16, 0, -16, 0);
            p.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetricsF(f).elidedText(self->_label, Qt::ElideRight, text.width()));
            // Drawn last, so it lies over the face, with square corners to match the bevel.
            if (s.focused)
                brisomar::paintFocusRing(p, r, 0, 2, 2, brisomar::focusRingColorAt(self));
            // This look ignores the centred flag, as its labels are centred in any case.
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        // Half the height makes the ends fully round, whatever the button's size.
        const double radius = r.height() / 2;
        // A primary button darkens or lightens only while pressed; the other kind also answers to
        // hovering.
        QColor ground = self->_primary ? t->color(s.pressed ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink"))
                                       : t->color(s.pressed || s.hovered ? QStringLiteral("app-rule")
                                                                         : QStringLiteral("app-paper-3"));
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(r, radius, radius);
        // Primary labels take the paper colour, because their ground is the ink itself.
        const QColor ink = t->color(self->_primary ? QStringLiteral("app-paper") : QStringLiteral("app-ink"));
        const brisomar::TextStyle style = kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(self),
                                                        ink, std::nullopt, false, 0, QStringLiteral("bold"));
        p.setFont(style.font());
        p.setPen(ink);
        const QRectF text = r.adjusted(16, 0, -16, 0);
        // Without the flag the label starts at the leading edge, which is the right one in a
        // right-to-left layout.
        p.drawText(text, (self->_centred ? Qt::AlignHCenter : Qt::AlignLeading) | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(style.font()).elidedText(self->_label, Qt::ElideRight, text.width()));
        if (s.focused)
            brisomar::paintFocusRing(p, r, radius, 2, 2, brisomar::focusRingColorAt(self));
    });
}

QSize CircleInviteButton::sizeHint() const {
    // Measured with the widget's own font and then scaled. A label 50 wide asks for 90 at scale 1,
    // which leaves 58 after the 16 taken from each side in painting, and for 115 at scale 1.5. The
    // painted font comes from the theme, so a wider one is shortened to fit.
    const QFontMetrics m(font());
    const double scale = stelvane::view::textScaleAt(this);
    return {int(m.horizontalAdvance(_label) * scale) + 40, int(m.height() * scale) + 18};
}

// The tokens themselves aren't needed, as the painter reads them at each draw. What a new look can
// change here is the text scale, so the size is asked for again and the pressable redrawn.
void CircleInviteButton::applyTokens(const brisomar::Tokens &) {
    updateGeometry();
    _press->update();
}

// The pressable fills the button without margins and draws all of it, so nothing is painted
// underneath.
void CircleInviteButton::paintEvent(QPaintEvent *) {}

} // namespace quorvel::circle_invite_card
