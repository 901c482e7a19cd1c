/*
 * Lets the user pick friends and contacts and invite them to a circle or a space, in the app or by
 * text. The functions in invite_people work out the candidates and the wording without touching
 * widgets, and the show functions there wrap an InvitePeopleSheet in a drawer. The sheet keeps its
 * state in a few members (query, chosen keys, typed numbers, and the asking and busy flags), and
 * rebuild() makes the ways, the list and the footer anew from them after a change. Contacts arrive
 * later through load(). Sending runs through go(), which takes a second press to confirm when a
 * pick has to be texted.
 */
#include "quorvel_screens/friends/invite_people_sheet.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/quorvel_logo.h"
#include "brisomar/src/tokens/states.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_screens/friends/add_friend_drawer.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_messaging/invites/invite_people.h"
#include "quorvel_messaging/invites/text_invites.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/invite_seal.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {
// The phone's share sheet with the invitation; a failure only reaches the log.
QCoro::Task<void> shareWords(QPointer<Sms> phone, QString subject, QString words) {
    // Callers check the phone before calling. The coroutine runs at the call up to its first wait,
    // so that check still holds at the dereference below.
    try {
        auto t = phone->shareText(subject, words);
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"invite", QStringLiteral("the share sheet failed: ") + stelvane::errorText(e));
    }
}

// The contacts of the ready outside networks, in network order.
QCoro::Task<QList<InboxContact>> outsideContacts(std::function<QList<OutsideNetwork>()> networks,
                                                 std::function<QList<InboxContact>(QString)> contactsOf) {
    // There is no wait in here, so the list is complete when the call returns; being a coroutine
    // lets it serve as the asynchronous networkContacts source in load().
    QList<InboxContact> all;
    for (const OutsideNetwork &n : networks())
        all.append(contactsOf(n.id));
    co_return all;
}
} // namespace
using people_parts::PeopleText;
using people_parts::PillButton;
using people_parts::t;

namespace invite_people {

namespace {

QString lower(const QString &s) { return s.toLower(); }

// A friend without a name is shown by username.
QString shownOf(const Buddy &b) { return names::bareName(b.name.isEmpty() ? b.username : b.name); }

std::optional<QString> phoneWayOf(const Someone &s) {
    // The first reach that holds a number wins. One that starts with "@" is a username and is
    // passed over: from "@ana" and "+15550100" the second is returned. Trimming serves the test
    // alone; the number is returned as stored.
    for (const Reach &r : s.reaches)
        if (r.number && !r.number->trimmed().startsWith(QLatin1Char('@')))
            return *r.number;
    return std::nullopt;
}

} // namespace

// Builds the rows for a query in two runs: people in the app, sorted by name, then the rest in the
// contacts' order, with a typed number at their head. The keys made here identify a choice across
// rebuilds, so they must come out the same for the same person each time.
QList<InviteCandidate> candidates(const CandidateLists &lists, const QString &query) {
    const QString q = lower(query.trimmed());
    QList<InviteCandidate> first, second;
    for (const Buddy &b : lists.roomFriends) {
        if (!q.isEmpty()) {
            // Usernames are compared without "@", so "@ana" finds the username "ana", while the
            // shown name is compared with the query as typed. A lone "@" leaves this empty, and an
            // empty string is contained in every username, so the friends all match.
            QString bare = q;
            bare.remove(QLatin1Char('@'));
            if (!lower(shownOf(b)).contains(q) && !lower(b.username).contains(bare))
                continue;
        }
        InviteCandidate c;
        // "b:" marks a friend by id and "n:" a number, so the two kinds cannot collide. picked()
        // relies on the "n:" prefix to find typed numbers.
        c.key = QStringLiteral("b:") + b.id;
        c.name = shownOf(b);
        c.buddy = b;
        c.onApp = true;
        first << c;
    }
    // Numbers already met, in the form numberKey gives them. The first contact with a number keeps
    // it.
    QSet<QString> seen;
    QSet<QString> friendIds;
    for (const Buddy &b : lists.friends)
        friendIds.insert(b.id);
    for (const Someone &s : lists.contacts) {
        const std::optional<QString> address = phoneWayOf(s);
        if (!address)
            continue;
        // A number that yields an empty key takes no part in the duplicate check; the address
        // itself then becomes the row's key.
        const QString key = people::numberKey(*address);
        if (!key.isEmpty()) {
            if (seen.contains(key))
                continue;
            // Recorded before the query is tested, so a number typed into the search that a
            // contact already has gets no extra row at the end.
            seen.insert(key);
        }
        // A contact whose address belongs to a known friend is left out, since that person could
        // otherwise appear twice, under a "b:" key and an "n:" key. Without idOf the check is
        // skipped.
        if (s.isFriend && lists.idOf)
            if (const auto id = lists.idOf(*address); id && friendIds.contains(*id))
                continue;
        if (!people::answers(s, query))
            continue;
        InviteCandidate c;
        c.key = QStringLiteral("n:") + (key.isEmpty() ? *address : key);
        c.name = s.name;
        c.address = address;
        c.photo = s.photo;
        // A contact can be in the app and still have no buddy set. Such a row is listed among the
        // app's people, yet go() sends to it by text, because the choice of route looks at buddy
        // and not at onApp.
        c.onApp = s.isFriend;
        (c.onApp ? first : second) << c;
    }
    // The sort is stable and ignores case, so a friend stays ahead of a contact with the same
    // name, friends having been added first.
    std::stable_sort(first.begin(), first.end(),
                     [](const InviteCandidate &a, const InviteCandidate &b) { return lower(a.name) < lower(b.name); });
    // Accepts digits, spaces, brackets, plus, dot and hyphen, up to the very end of the text. It
    // is static so that the pattern is compiled once and not at each keystroke.
    static const QRegularExpression numberShape(QStringLiteral("^[0-9\\s()+.\\-]+\\z"));
    const QString trimmed = query.trimmed();
    QString digits;
    for (const QChar ch : trimmed)
        if (ch.isDigit())
            digits.append(ch);
    // Both tests are needed. "555-0100" has seven digits and the right shape, so it is offered;
    // "room 5550100" has the digits but not the shape; "555-01" has the shape but five digits.
    if (digits.size() >= 7 && numberShape.match(trimmed).hasMatch()) {
        const QString key = people::numberKey(trimmed);
        // An empty key was never put into seen, so a number without one is still offered, keyed by
        // its own text.
        if (!seen.contains(key)) {
            InviteCandidate c;
            c.key = QStringLiteral("n:") + (key.isEmpty() ? trimmed : key);
            c.name = trimmed;
            c.address = trimmed;
            c.typed = true;
            second.prepend(c);
        }
    }
    return first + second;
}

QString inviterName(const QString &displayName, const std::optional<QString> &username) {
    // A display name of spaces counts as none. The username is next, as "@ana", and with neither
    // the result is empty.
    const QString shown = displayName.trimmed();
    if (!shown.isEmpty())
        return shown;
    if (username && !username->isEmpty())
        return QLatin1Char('@') + *username;
    return {};
}

QString secondLine(const InviteCandidate &c) {
    // The order of the tests matters: a friend has onApp set too, and would otherwise get the
    // wording for a contact who is texted. A friend with a name reads "@ana · in the app"; without
    // one the username is already the title, so it is not repeated.
    if (c.buddy)
        return c.buddy->name.isEmpty() ? t("In the app")
                                       : QLatin1Char('@') + c.buddy->username + t(" · in the app");
    if (c.typed)
        return t("Not in your contacts · by text");
    if (c.onApp)
        return c.address.value_or(QString()) + t(" · text, opens in the app");
    return c.address.value_or(QString()) + t(" · by text");
}

QString sendLabel(int picked) {
    // One pick gives "Send invite", three give "Send 3 invites", and none gives the plural without
    // a number, for the button that cannot be pressed yet.
    if (picked == 1)
        return t("Send invite");
    if (picked > 1)
        return t("Send ") + QString::number(picked) + t(" invites");
    return t("Send invites");
}

QString byTextLine(int picked, int byText) {
    // The empty result tells footer() to leave the line out. With 5 picks of which 2 go by text
    // the line is "3 in the app, 2 by text"; when they all go by text there is nothing to split.
    if (byText < 1)
        return {};
    if (byText == picked)
        return byText == 1 ? t("By text") : t("By text, one each");
    return QString::number(picked - byText) + t(" in the app, ") + QString::number(byText) + t(" by text");
}

QString askTitle(bool canText, int byText, const QString &oneName) {
    // When the phone can't text, a single person is named, so oneName has to be filled exactly
    // when byText is 1. The texting wording does not use it.
    if (canText)
        return byText == 1 ? t("Send an invite by text?") : t("Send ") + QString::number(byText) + t(" invites by text?");
    return byText == 1 ? t("Share the invite with ") + oneName + QStringLiteral("?")
                       : t("Share the invite with ") + QString::number(byText) + t(" people?");
}

QString askDetail(bool canText, bool paired, int friends) {
    // The share sheet's wording stands alone and ignores the other two arguments. Otherwise the
    // sentence is joined from parts: paired with 2 friends gives "Sent from your phone, one text
    // each, and 2 friends invited in the app. Once they set up Stelvane, the invite will be
    // waiting."
    if (!canText)
        return t("This phone can't send texts: the share sheet opens with the invite written, for you to send.");
    QString out = paired ? t("Sent from your phone") : t("From your number");
    out += t(", one text each");
    if (friends > 0)
        out += t(", and ") + QString::number(friends) + QLatin1Char(' ') + (friends == 1 ? t("friend") : t("friends")) +
               t(" invited in the app");
    return out + t(". Once they set up Stelvane, the invite will be waiting.");
}

QString waitNote(bool looking, const QString &search, bool unreadable) {
    // The first state that applies wins: still looking, then a search without a match, then
    // unreadable contacts, then nobody at all. A search for "zed" therefore gets the advice to
    // type a number even where the contacts could not be read.
    if (looking)
        return t("Looking through your contacts…");
    if (const QString words = search.trimmed(); !words.isEmpty())
        return t("Nobody called ") + QLatin1Char('"') + words + QLatin1Char('"') +
               t(". Type a whole number to text an invite to it.");
    if (unreadable)
        return t("Your contacts can't be read here. Share the link, or add a friend by their username.");
    return t("No friends or contacts yet. Share the link with anyone.");
}

QString confirmLabel(bool canText, int byText) {
    if (!canText)
        return t("Share invite");
    return byText == 1 ? t("Send text") : t("Send ") + QString::number(byText) + t(" texts");
}

QString invitedToast(int reached, const QStringList &pickedNames, const QStringList &missed) {
    // The names that are left once the missed ones are taken out. A name is shown when exactly one
    // person was reached and one name is left: Ana and Ben picked with Ben missed gives "Invited
    // Ana; couldn't reach Ben". Otherwise the count is shown, as in "Invited 3".
    QStringList got;
    for (const QString &n : pickedNames)
        if (!missed.contains(n))
            got << n;
    QString text = reached == 1 && got.size() == 1 ? t("Invited ") + got.first()
                                                    : t("Invited ") + QString::number(reached);
    if (!missed.isEmpty())
        text += t("; couldn't reach ") + missed.join(QStringLiteral(", "));
    return text;
}

namespace {

// A new message in the shell with the words, else the share sheet.
std::function<void(QString)> composeFor(QWidget *context, const PeopleServices &services, QString subject) {
    // The returned function runs after the sheet has closed, so it holds weak pointers and copies
    // of what it needs, and keeps no reference to services.
    QPointer<QWidget> held(context);
    QPointer<Sms> phone = services.phone;
    auto inShell = services.composeInShell;
    return [held, phone, subject, inShell](QString words) {
        // inShell answers whether it took the words. The share sheet is the fallback when it did
        // not, when there is no such handler or when the context is gone.
        if (held && inShell && inShell(held, words))
            return;
        if (!phone)
            return;
        auto sharing = shareWords(phone, subject, words);
        Q_UNUSED(sharing);
    };
}

} // namespace

stelvane::view::Route *showInvitePeople(QWidget *context, PeopleServices services, InviteTarget target,
                                        std::function<void(QString)> compose) {
    auto *sheet = new InvitePeopleSheet(std::move(services), std::move(target), std::move(compose));
    auto *page = new people_parts::DrawerPage(sheet);
    page->setObjectName(QStringLiteral("invite-people"));
    // The sheet does not know its drawer. It emits closed() and the page does the dismissing.
    QObject::connect(sheet, &InvitePeopleSheet::closed, page, &people_parts::DrawerPage::dismiss);
    return people_parts::DrawerPage::push(context, page, 220);
}

stelvane::view::Route *showCircleInvitePeople(QWidget *context, PeopleServices services, const Circle &circle) {
    QString host;
    if (services.relayHost)
        host = services.relayHost().value_or(QString());
    InviteTarget target = InviteTarget::circle(circle, services.circles, host);
    // The face function gets its own copies of the maker and the circle, because services is moved
    // away below and the sheet calls this later.
    if (auto faceOf = services.circleFace)
        target.face = [faceOf, circle]() -> QWidget * { return faceOf(circle); };
    // Must come before the return line, which moves services and target out; composeFor still
    // reads both.
    auto compose = composeFor(context, services, target.name);
    return showInvitePeople(context, std::move(services), std::move(target), std::move(compose));
}

stelvane::view::Route *showSpaceInvite(QWidget *context, PeopleServices services, QPointer<Voice> voice,
                                       const VoiceChannel &space,
                                       std::function<void(QWidget *, const VoiceChannel &)> blend) {
    // A null result is not a failure here: a group gets no invite sheet, and a blended space is
    // handed to blend, which takes over from this function.
    if (space.group)
        return nullptr;
    if (space.blended) {
        if (blend)
            blend(context, space);
        return nullptr;
    }
    QString host;
    if (services.relayHost)
        host = services.relayHost().value_or(QString());
    // Asked anew at each rebuild and again at sending, so somebody who has joined in the meantime
    // is noticed. Without a voice object nobody counts as inside.
    auto inside = [voice, space]() -> QSet<QString> {
        return voice ? space_invite::inSpace(*voice, space) : QSet<QString>();
    };
    // The result lists the ids that were not reached, which go() subtracts. When the voice object
    // is gone all the ids come back, meaning that nobody was invited.
    auto share = [voice, space](QList<Buddy> friends) -> QCoro::Task<QStringList> {
        QStringList ids;
        for (const Buddy &b : friends)
            ids << b.id;
        if (!voice)
            co_return ids;
        auto sharing = voice->share(space, ids);
        co_return co_await std::move(sharing);
    };
    InviteTarget target =
        InviteTarget::space(space, inside, share, space_invite::spaceInviteWords(space, host), host);
    auto compose = composeFor(context, services, target.name);
    return showInvitePeople(context, std::move(services), std::move(target), std::move(compose));
}

} // namespace invite_people

namespace {

// Children laid out in lines, wrapping at the width.
class WrapBox : public QWidget {
public:
    // The widget has no QLayout and places its children itself. The height-for-width policy tells
    // the surrounding layout that a narrower box needs more height.
    explicit WrapBox(int gap) : _gap(gap) {
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    void add(QWidget *w) {
        w->setParent(this);
        _items << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return run(w, false); }
    QSize sizeHint() const override { return {400, run(400, false)}; }
    // A minimum width of 0 lets the sheet shrink the box and make it wrap. Before the first resize
    // there is no width to measure with, so 400 is used, as in sizeHint.
    QSize minimumSizeHint() const override { return {0, run(width() > 0 ? width() : 400, false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { run(width(), true); }
    // A child whose size hint changes, such as a pill with a new label, posts this request to its
    // parent. Without a QLayout nobody else answers it, so the children are placed again here and
    // the new height is announced.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest) {
            run(width(), true);
            updateGeometry();
        }
        return QWidget::event(e);
    }

private:
    // Measures and, with place set, also positions, so the reported height and the real lines
    // cannot differ. At width 200 with a gap of 8, children 90, 90 and 60 wide and 30 high: the
    // second starts at 98 and ends at 188, the third would start at 196 and overflow, so it moves
    // to y = 38 and the height is 68.
    int run(int width, bool place) const {
        int x = 0, y = 0, line = 0;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (QWidget *w : _items) {
            const QSize s = w->sizeHint();
            // The test for x > 0 keeps a child wider than the box on the line it is on, without an
            // empty line before it; its width is then cut to the box.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + _gap;
                line = 0;
            }
            // Right to left is the same run mirrored: in a 200 wide box a child of 90 at x = 0 is
            // placed at 110.
            if (place)
                w->setGeometry(rtl ? width - x - s.width() : x, y, std::min(s.width(), width), s.height());
            x += s.width() + _gap;
            line = std::max(line, s.height());
        }
        // The last line adds its height but no gap after it, and a box without children is 0 high.
        return y + line;
    }
    int _gap;
    QList<QWidget *> _items;
};

// The round check of a row: a filled disc with a tick when chosen.
class InviteCheck : public kit::Restyled<QWidget> {
public:
    // The mark never changes its state: a toggle rebuilds the list and makes a new one. Presses go
    // through it to the row.
    explicit InviteCheck(bool on) : _on(on) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QSize sizeHint() const override {
        // The cast is there because this method is const while the theme lookup takes a non-const
        // widget. Without a theme the side is 24.
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(const_cast<InviteCheck *>(this));
        const int side = tk ? int(std::lround(tk->lenOf(QStringLiteral("1.5rem")))) : 24;
        return {side, side};
    }

protected:
    void applyTokens(const brisomar::Tokens &) override {
        updateGeometry();
        update();
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel is kept free on each side for the smoothed edge, so a 24 pixel widget draws a
        // disc of 22.
        const double side = std::min(width(), height()) - 2;
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        const bool retro = brisomar::bevel::isBevelChrome(*tk);
        const QColor ink = tk->color(QStringLiteral("app-ink"));
        if (_on) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            if (retro)
                p.drawRect(box);
            else
                p.drawEllipse(box);
            // The tick's pen and its points are fractions of the side, so the mark keeps its shape
            // at other text sizes. A side of 22 gives a pen 2.2 wide.
            QPen tick(tk->color(QStringLiteral("app-paper")), side / 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            QPainterPath path;
            path.moveTo(box.left() + side * 0.28, box.top() + side * 0.52);
            path.lineTo(box.left() + side * 0.44, box.top() + side * 0.68);
            path.lineTo(box.left() + side * 0.73, box.top() + side * 0.36);
            p.drawPath(path);
        } else {
            // The pen is 1.5 wide and centred on the outline, so the shape is drawn in by half of
            // that, 0.75, and its outer edge matches the filled disc's.
            p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1.5));
            p.setBrush(retro ? tk->color(QStringLiteral("app-paper")) : QBrush(Qt::NoBrush));
            if (retro)
                p.drawRect(box.adjusted(0.75, 0.75, -0.75, -0.75));
            else
                p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }

private:
    bool _on;
};

// A hairline in "app-rule".
class RuleLine : public kit::Restyled<> {
public:
    RuleLine() { setFixedHeight(1); }

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        _ink = tk.color(QStringLiteral("app-rule"));
        update();
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), _ink); }

private:
    QColor _ink;
};

// The box around the text that will be sent: a rule-coloured frame.
class FramedBox : public kit::Restyled<> {
protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        _ink = tk.color(QStringLiteral("app-rule"));
        // Bevelled themes have square corners, as the check above does.
        _radius = brisomar::bevel::isBevelChrome(tk) ? 0 : tk.radius(QStringLiteral("md"));
        update();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_ink, 1));
        p.setBrush(Qt::NoBrush);
        // Moving the one pixel pen in by half a pixel puts the line inside the widget and on whole
        // pixels, where it stays sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    }

private:
    QColor _ink;
    double _radius = 8;
};

// Shown text whose long runs (a link) may break anywhere.
QString softBreaks(const QString &text) {
    // A zero-width space goes in after 12 characters without whitespace, and the count starts
    // over. A 30 character link can then break after 12 and after 24. The result is for display:
    // go() builds the text to be sent afresh, so these marks do not end up in it.
    QString out;
    int run = 0;
    for (const QChar ch : text) {
        out.append(ch);
        run = ch.isSpace() ? 0 : run + 1;
        if (run >= 12) {
            out.append(QChar(0x200B));
            run = 0;
        }
    }
    return out;
}

// The invite's words in their box: as high as they need; when the sheet
// is short they give up height, down to two lines, and scroll.
class WordsScroll : public QScrollArea {
public:
    explicit WordsScroll(QLabel *words) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        words->setAutoFillBackground(false);
        setWidget(words);
    }
    QSize sizeHint() const override {
        // The hint depends on the width, as narrower words need more lines. Before the viewport
        // has a width, 340 stands in for it.
        const int wide = viewport()->width() > 0 ? viewport()->width() : 340;
        return {wide, widget()->heightForWidth(wide)};
    }
    QSize minimumSizeHint() const override { return {0, 2 * widget()->fontMetrics().lineSpacing()}; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QScrollArea::resizeEvent(e);
        // The words' height at the new width.
        if (e->size().width() != e->oldSize().width())
            updateGeometry();
    }
};

QWidget *heading(const QString &text) {
    auto *h = new PeopleText(text, QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
    h->setObjectName(QStringLiteral("invite-heading"));
    h->setContentsMargins(8, 12, 8, 4);
    return h;
}

} // namespace

// The search field, the list's scroll and the two holders have to exist before the signals are
// connected and rebuild() runs, because rebuild() fills them without checking for null.
InvitePeopleSheet::InvitePeopleSheet(PeopleServices services, InviteTarget target, std::function<void(QString)> compose,
                                     QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _target(std::move(target)), _compose(std::move(compose)) {
    setObjectName(QStringLiteral("drawer/invite"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(head());
    if (_target.note) {
        auto *note = new PeopleText(*_target.note, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        note->setObjectName(QStringLiteral("invite-note"));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    _top = new QVBoxLayout;
    _top->setContentsMargins(0, 0, 0, 0);
    _top->setSpacing(12);
    column->addLayout(_top);

    _search = new brisomar::BrisomarSearchField;
    _search->setObjectName(QStringLiteral("invite-search"));
    _search->setPlaceholder(t("Search friends and contacts"));
    _search->setOnChanged([this](const QString &text) { typed(text); });
    column->addWidget(_search);

    _scroll = new people_parts::FittedScroll;
    _scroll->setObjectName(QStringLiteral("invite-list"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    _footHolder = new QVBoxLayout;
    _footHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_footHolder);

    if (_s.buddies)
        connect(_s.buddies, &Buddies::changed, this, &InvitePeopleSheet::rebuild);
    // This form finds changed() and rebuild() by name at run time. Renaming either still compiles,
    // and the sheet then stops following voice changes with just a warning in the log.
    if (_s.voiceChanges)
        connect(_s.voiceChanges, SIGNAL(changed()), this, SLOT(rebuild()));
    // Runs before load() so that the sheet opens with friends and the "looking" note, and does not
    // wait for the contacts. The loading goes on by itself after its Task is dropped.
    rebuild();
    auto loading = load();
    Q_UNUSED(loading);
}

// The face, the title over the place's name, and the close button.
QWidget *InvitePeopleSheet::head() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("drawer-head"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The face is optional twice over: the target may have no maker, and the maker may return
    // null.
    if (QWidget *face = _target.face ? _target.face() : nullptr) {
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(face, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new PeopleText(t("Invite people"), QStringLiteral("lg"), QStringLiteral("app-ink"), 600);
    title->setObjectName(QStringLiteral("drawer-title"));
    texts->addWidget(title);
    auto *name = new PeopleText(_target.name, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    name->setObjectName(QStringLiteral("drawer-subtitle"));
    name->setElided(true);
    texts->addWidget(name);
    row->addLayout(texts, 1);
    QPointer<InvitePeopleSheet> self(this);
    auto *close = new people_parts::PressRow(t("Close"), [self] {
        if (self)
            self->close();
    });
    close->setObjectName(QStringLiteral("invite-close"));
    close->setFixedSize(32, 32);
    auto *closeLine = new QHBoxLayout(close);
    closeLine->setContentsMargins(7, 7, 7, 7);
    auto *cross = new brisomar::AppIcon(lucide::x, 18);
    cross->setWash(false);
    cross->setAttribute(Qt::WA_TransparentForMouseEvents);
    closeLine->addWidget(cross);
    row->addWidget(close, 0, Qt::AlignVCenter);
    return box;
}

QCoro::Task<void> InvitePeopleSheet::load() {
    // Checked after the wait, since the drawer can be closed while the contacts are being read.
    QPointer<InvitePeopleSheet> self(this);
    QList<Someone> people;
    bool failed = false;
    try {
        // A supplied inviteContacts replaces the phone's route altogether. With neither of them
        // the list stays empty and does not count as failed.
        if (_s.inviteContacts) {
            auto reading = _s.inviteContacts();
            people = co_await std::move(reading);
        } else if (_s.phone) {
            InviteSources sources = InviteSources::app(*_s.phone, _s.friends);
            if (_s.searchContacts)
                sources.search = _s.searchContacts;
            // Copies of the two functions go into the closure, so a read that is still running
            // does not depend on the sheet.
            if (_s.networks && _s.networkContacts)
                sources.networkContacts = [networks = _s.networks, contactsOf = _s.networkContacts] {
                    return outsideContacts(networks, contactsOf);
                };
            auto reading = appInviteContacts(std::move(sources));
            people = co_await std::move(reading);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"invite", QStringLiteral("contacts not read: ") + stelvane::errorText(e));
        failed = true;
    }
    if (!self)
        co_return;
    // Set after a failure as well: _contacts having a value is what ends the "looking" note, and
    // _contactsFailed then chooses the words for an empty list.
    self->_contacts = failed ? QList<Someone>() : people;
    self->_contactsFailed = failed;
    self->rebuild();
}

QList<InviteCandidate> InvitePeopleSheet::candidatesFor(const QString &query) const {
    invite_people::CandidateLists lists;
    // A service that is absent leaves its lists empty, and contacts that are still loading count
    // as none, so this can be called at any stage of the sheet.
    if (_s.buddies) {
        lists.roomFriends = _s.buddies->roomFriends();
        lists.friends = _s.buddies->friends();
    }
    lists.contacts = _contacts.value_or(QList<Someone>());
    if (QPointer<Friends> friends = _s.friends)
        lists.idOf = [friends](const QString &address) -> std::optional<QString> {
            return friends ? friends->idOf(address) : std::nullopt;
        };
    return invite_people::candidates(lists, query);
}

QList<InviteCandidate> InvitePeopleSheet::picked() const {
    // Looks the chosen keys up among the candidates for an empty query, so a pick stays picked
    // while a search hides its row. The result follows the order of choosing.
    QHash<QString, InviteCandidate> byKey;
    for (const InviteCandidate &c : candidatesFor(QString()))
        byKey.insert(c.key, c);
    QList<InviteCandidate> out;
    for (const QString &key : _chosen) {
        // A typed number is a candidate only while it stands in the search. After typing 5550100,
        // ticking it and clearing the field, its key is no longer in byKey and is found in _typed.
        // A key found in neither place, such as that of a friend since removed, is passed over.
        if (byKey.contains(key))
            out << byKey.value(key);
        else if (key.startsWith(QLatin1String("n:")) && _typed.contains(key))
            out << _typed.value(key);
    }
    return out;
}

void InvitePeopleSheet::toggle(const QString &key) {
    // The rows take their tick from _chosen when they are made, so the change shows through the
    // rebuild.
    if (_chosen.contains(key))
        _chosen.removeAll(key);
    else
        _chosen << key;
    rebuild();
}

void InvitePeopleSheet::typed(const QString &text) {
    _query = text;
    rebuild();
}

void InvitePeopleSheet::back() {
    // There is no way back once sending has begun. Otherwise the footer returns to picking with
    // the choices kept.
    if (_busy)
        return;
    _asking = false;
    rebuild();
}

void InvitePeopleSheet::toggleQr() {
    _qr = !_qr;
    rebuild();
}

QSet<QString> InvitePeopleSheet::inside() const { return _target.inside ? _target.inside() : QSet<QString>(); }

bool InvitePeopleSheet::canText() const { return !_s.standalone(); }

void InvitePeopleSheet::close() {
    // Set before the signal, so that service changes arriving while the drawer goes away no longer
    // rebuild a sheet on its way out, and so that go() ends quietly.
    _closing = true;
    Q_EMIT closed();
}

void InvitePeopleSheet::toast(const QString &text, brisomar::BrisomarToastTone tone) {
    kit::common::toast(this, text, std::nullopt, tone);
}

void InvitePeopleSheet::rebuild() {
    if (_closing)
        return;
    rebuildWays();
    // The list has to be built first: rebuildList() stores typed numbers in _typed, and the
    // footer's picked() reads them. Its candidates are passed on so they need not be gathered
    // twice.
    rebuildFoot(rebuildList());
}

void InvitePeopleSheet::rebuildWays() {
    // The ways and, while shown, the code.
    while (QLayoutItem *item = _top->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    auto *ways = new WrapBox(8);
    ways->setObjectName(QStringLiteral("invite-ways"));
    QPointer<InvitePeopleSheet> self(this);
    // The helper captures by reference and is used within this method only; the actions it passes
    // on hold their own weak pointer to the sheet.
    auto way = [&](const QString &label, const stelvane::icons::LucideIcon &icon, const char *key,
                   std::function<void()> act, bool selected = false) {
        auto *pill = new PillButton(label, std::move(act), false, icon, 2.0);
        pill->setObjectName(QString::fromLatin1(key));
        pill->setWayLook(selected);
        ways->add(pill);
    };
    way(t("Text an invite"), lucide::messageSquare, "invite-text", [self] {
        if (!self)
            return;
        // Words and handler are copied out before close(), so nothing after it depends on the
        // sheet.
        const QString words = self->_target.words;
        auto compose = self->_compose;
        self->close();
        if (compose)
            compose(words);
    });
    way(t("Copy invite link"), lucide::link, "invite-copy", [self] {
        if (!self)
            return;
        QGuiApplication::clipboard()->setText(self->_target.link);
        Analytics::report(self->_s.analytics, QStringLiteral("invite_made"),
                          {{"to", stelvane::toStd(self->_target.kind)}, {"by", "link"}});
        // The toast is raised from the sheet, so it comes before close().
        self->toast(self->_target.copied, brisomar::BrisomarToastTone::neutral);
        self->close();
    });
    way(t("Share link…"), lucide::share2, "invite-share", [self] {
        if (!self)
            return;
        QPointer<Sms> phone = self->_s.phone;
        const QString subject = self->_target.name, words = self->_target.words;
        self->close();
        if (!phone)
            return;
        auto sharing = shareWords(phone, subject, words);
        Q_UNUSED(sharing);
    });
    way(_qr ? t("Hide QR code") : t("QR code"), lucide::qrCode, "invite-qr",
        [self] {
            if (self)
                self->toggleQr();
        },
        _qr);
    _top->addWidget(ways);
    if (_qr) {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        // Bevelled themes get square corners on the code too.
        const bool retro = tk && brisomar::bevel::isBevelChrome(*tk);
        auto *code = new pairing::QrView(t("The invite link to ") + _target.name + t(", as a QR code"), _target.link,
                                         168, retro ? 0 : 14);
        code->setObjectName(QStringLiteral("invite-qr-code"));
        _top->addWidget(code, 0, Qt::AlignHCenter);
    }
}

QList<InviteCandidate> InvitePeopleSheet::rebuildList() {
    QPointer<InvitePeopleSheet> self(this);
    // The list.
    const QList<InviteCandidate> all = candidatesFor(_query);
    // Remembers a typed number beyond this query, so that picked() can still find it once the
    // search text has changed.
    for (const InviteCandidate &c : all)
        if (c.typed)
            _typed.insert(c.key, c);
    QList<InviteCandidate> onNet, others;
    for (const InviteCandidate &c : all)
        (c.onApp ? onNet : others) << c;
    // Asks the friends list itself and not the rows, and only without a search, so a query that
    // matches nobody does not claim that there are no friends.
    const bool noFriends = (!_s.buddies || _s.buddies->friends().isEmpty()) && _query.trimmed().isEmpty();
    const QSet<QString> in = inside();
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("invite-rows"));
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(0);
    if (!onNet.isEmpty() || noFriends)
        col->addWidget(heading(t("On Stelvane")));
    if (noFriends) {
        auto *words = new PeopleText(t("No friends here yet. Add someone by their username and you can invite them in "
                                       "one press."),
                                     QStringLiteral("sm"), QStringLiteral("app-ink-3"), 400, 1.4);
        words->setObjectName(QStringLiteral("invite-no-friends"));
        words->setWordWrap(true);
        words->setContentsMargins(8, 0, 8, 4);
        col->addWidget(words);
        auto *add = new people_parts::PressRow(t("Add a friend"), [self] {
            if (!self)
                return;
            // The navigator and the services are fetched while the sheet is still in place. The
            // next drawer is opened on the navigator because the sheet is closing.
            auto *nav = stelvane::view::Navigator::rootOf(self);
            PeopleServices s = self->_s;
            self->close();
            if (nav)
                add_friend_drawer::showAddFriendDrawer(nav, s);
        });
        add->setObjectName(QStringLiteral("invite-add-friend"));
        auto *line = new QHBoxLayout(add);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(12);
        auto *icon = new brisomar::AppIcon(lucide::userPlus, 20);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
        auto *label = new PeopleText(t("Add a friend"), QStringLiteral("md"), QStringLiteral("app-ink"), 500);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(label, 1);
        col->addWidget(add);
    }
    // A row can be marked as inside only for a friend, since the set holds account ids and a
    // contact has just an address.
    for (const InviteCandidate &c : onNet)
        col->addWidget(personRow(c, c.buddy && in.contains(c.buddy->id)));
    if (!others.isEmpty())
        col->addWidget(heading(_s.standalone() ? t("Contacts") : t("Contacts · invited by text")));
    for (const InviteCandidate &c : others)
        col->addWidget(personRow(c, false));
    // The foot note: inset 16 at the sides, 12 above and 8 below.
    auto waitNote = [&](const QString &text, const char *key) {
        auto *note = new PeopleText(text, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4);
        note->setObjectName(QString::fromLatin1(key));
        note->setWordWrap(true);
        note->setContentsMargins(16, 12, 16, 8);
        col->addWidget(note);
    };
    // Left out while the contacts are loading, where the "looking" note stands instead, and when
    // the words about having no friends are already shown. The two notes exclude each other
    // through _contacts.
    if (all.isEmpty() && _contacts && !noFriends)
        waitNote(invite_people::waitNote(false, _query, _contactsFailed), "invite-empty");
    if (!_contacts)
        waitNote(invite_people::waitNote(true, QString(), false), "invite-looking");
    // setWidget would delete the previous list at once, and a row of that list may be handling the
    // press that led here. Taking it out first allows it to be deleted later.
    QWidget *old = _scroll->takeWidget();
    _scroll->setWidget(list);
    // Has to follow setWidget, which turns background filling on.
    list->setAutoFillBackground(false);
    _list = list;
    if (old) {
        old->hide();
        old->deleteLater();
    }
    _scroll->updateGeometry();

    return all;
}

void InvitePeopleSheet::rebuildFoot(const QList<InviteCandidate> &all) {
    // The footer.
    if (_foot) {
        // Deleted later for the same reason as the list: the footer's own buttons lead here.
        _foot->hide();
        _foot->setParent(nullptr);
        _foot->deleteLater();
        _foot = nullptr;
    }
    const QList<InviteCandidate> picks = picked();
    // The footer is left out when nobody is listed, nobody is picked and the contacts are in.
    // While they load it stays, and a search without a match keeps it as long as there are picks.
    if (!(all.isEmpty() && picks.isEmpty() && _contacts)) {
        _foot = footer(picks);
        _footHolder->addWidget(_foot);
    }
    updateGeometry();
}

QWidget *InvitePeopleSheet::personRow(const InviteCandidate &c, bool isInside) {
    const bool chosen = _chosen.contains(c.key);
    const QString insideLabel = t("In the ") + _target.kind;
    // The row is read out as one sentence, for example "Ana, on Stelvane, chosen". Someone already
    // inside gets just the name and the place, since the row cannot be chosen.
    QString spoken = c.name;
    if (isInside)
        spoken += QStringLiteral(", ") + insideLabel.toLower();
    else {
        if (c.onApp)
            spoken += t(", on Stelvane");
        if (chosen)
            spoken += t(", chosen");
    }
    QPointer<InvitePeopleSheet> self(this);
    const QString key = c.key;
    std::function<void()> tap;
    if (!isInside)
        tap = [self, key] {
            if (self)
                self->toggle(key);
        };
    // A row for someone inside still gets a callable, one that does nothing.
    if (!tap)
        tap = [] {};
    auto *row = new people_parts::PressRow(spoken, tap);
    row->setObjectName(QStringLiteral("invite-") + c.key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(12);
    // Friends by their account, contacts by their number.
    const QString faceKey = c.buddy ? QLatin1Char('@') + c.buddy->username : c.address.value_or(c.name);
    QWidget *face = new kit::Avatar({kit::FacePerson{faceKey, c.name, c.photo.value_or(QString())}}, 40);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(face);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *name = new PeopleText(c.name, QStringLiteral("md"), QStringLiteral("app-ink"), 500);
    name->setObjectName(QStringLiteral("invite-name"));
    name->setElided(true);
    // As wide as its words while there is room, cut short when there is not:
    // an ignored width beside the stretch would leave it none at all.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(name);
    // The mark stands right after the name, not across the row by the check.
    if (c.onApp) {
        auto *logo = new brisomar::QuorvelLogo(16);
        logo->setObjectName(QStringLiteral("invite-on-app"));
        logo->setAccessibleName(t("On Stelvane"));
        logo->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(logo);
    }
    top->addStretch(1);
    texts->addLayout(top);
    auto *second = new PeopleText(invite_people::secondLine(c), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    second->setObjectName(QStringLiteral("invite-detail"));
    second->setElided(true);
    second->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(second);
    line->addLayout(texts, 1);
    if (isInside) {
        // The label takes the place of the check, so a row shows one or the other.
        auto *label = new PeopleText(insideLabel, QStringLiteral("sm"), QStringLiteral("app-online"), 500);
        label->setObjectName(QStringLiteral("invite-inside"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(label);
    } else {
        line->addWidget(new InviteCheck(chosen));
    }
    return row;
}

QWidget *InvitePeopleSheet::footer(const QList<InviteCandidate> &picks) {
    auto *foot = new QWidget;
    foot->setObjectName(QStringLiteral("invite-footer"));
    auto *col = new QVBoxLayout(foot);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(new RuleLine);
    const int n = int(picks.size());
    // Counts the picks without a friend account, the same test by which go() chooses the text
    // route. Two friends and one contact give n = 3 and byText = 1: "Send 3 invites" over "2 in
    // the app, 1 by text".
    int byText = 0;
    for (const InviteCandidate &c : picks)
        if (!c.buddy)
            ++byText;
    QPointer<InvitePeopleSheet> self(this);
    auto run = [self] {
        if (!self)
            return;
        auto going = self->go();
        Q_UNUSED(going);
    };
    // _asking is set by go() on the first press when there is someone to text; this branch is the
    // confirmation, and its confirm button calls go() again.
    if (_asking) {
        const bool text = canText();
        // The function is run on the spot to find the name of the one person to be texted; with
        // another count the name is left empty.
        auto *title = new PeopleText(invite_people::askTitle(text, byText, byText == 1 ? [&] {
            for (const InviteCandidate &c : picks)
                if (!c.buddy)
                    return c.name;
            return QString();
        }() : QString()),
                                     QStringLiteral("md"), QStringLiteral("app-ink"), 700);
        title->setObjectName(QStringLiteral("invite-ask"));
        title->setWordWrap(true);
        col->addWidget(title);
        auto *detail = new PeopleText(invite_people::askDetail(text, _s.phone && _s.phone->paired(), n - byText),
                                      QStringLiteral("sm"), QStringLiteral("app-ink-3"), 400, 1.4);
        detail->setObjectName(QStringLiteral("invite-ask-detail"));
        detail->setWordWrap(true);
        col->addWidget(detail);
        const QString me = _s.inviterName ? _s.inviterName() : QString();
        auto *box = new FramedBox;
        box->setObjectName(QStringLiteral("invite-text-box"));
        auto *boxCol = new QVBoxLayout(box);
        boxCol->setContentsMargins(12, 10, 12, 10);
        // The same inviteText call with the same three values as in go(), so the box shows what
        // will be sent; softBreaks only adds places to wrap.
        auto *words = new PeopleText(softBreaks(stelvane::crypto::InviteSeal::inviteText(_target.link, me, _target.name)),
                                     QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4);
        words->setObjectName(QStringLiteral("invite-text-words"));
        words->setWordWrap(true);
        boxCol->addWidget(new WordsScroll(words));
        col->addWidget(box);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        std::function<void()> goBack;
        // While sending, Back and the confirm button both get an empty function in place of their
        // action.
        if (!_busy)
            goBack = [self] {
                if (self)
                    self->back();
            };
        auto *backButton = new PillButton(t("Back"), goBack, false);
        backButton->setObjectName(QStringLiteral("invite-back"));
        backButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(backButton, 1);
        auto *confirm = new PillButton(invite_people::confirmLabel(text, byText),
                                       _busy ? std::function<void()>() : std::function<void()>(run), true,
                                       text ? lucide::send : lucide::squareArrowOutUpRight);
        confirm->setObjectName(QStringLiteral("invite-confirm"));
        confirm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(confirm, 2);
        col->addLayout(buttons);
    } else {
        // At least one pick is needed, and the action is withheld while a sending is under way.
        const bool enabled = n >= 1 && !_busy;
        auto *send = new PillButton(invite_people::sendLabel(n), enabled ? std::function<void()>(run) : std::function<void()>(),
                                    true, lucide::send);
        send->setObjectName(QStringLiteral("invite-send"));
        send->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        col->addWidget(send);
        const QString by = invite_people::byTextLine(n, byText);
        if (!by.isEmpty()) {
            auto *line = new PeopleText(by, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
            line->setObjectName(QStringLiteral("invite-by-text"));
            line->setAlignment(Qt::AlignCenter);
            col->addWidget(line);
        }
    }
    return foot;
}

namespace {

// What texting the picks gave: how many were reached, who was missed, and
// the waiting invites' run that goes on.
struct TextRun {
    int reached = 0;
    QStringList missed;
    std::optional<QCoro::Task<void>> leave;
};

// A free function with its arguments by value, so it can finish the texts even if the sheet is
// deleted during the wait.
QCoro::Task<TextRun> sendTexts(PeopleServices s, InviteTarget target, QString me, QString text,
                               QList<InviteCandidate> texts) {
    TextRun run;
    if (s.standalone()) {
        // Where the app can't text by itself, one share sheet with the invitation serves all the
        // picks together, and leave stays empty.
        if (QPointer<Sms> phone = s.phone) {
            try {
                auto sharing = phone->shareText(target.name, text);
                co_await std::move(sharing);
            } catch (const std::exception &e) {
                stelvane::devLog(u"invite", QStringLiteral("the share sheet failed: ") + stelvane::errorText(e));
            }
        }
        run.reached = int(texts.size());
        co_return run;
    }
    const WaitingInvite invite{target.kind, target.link, target.name, me};
    // Operations supplied by the services are used first, else the standard ones over the phone.
    TextInvites invites(s.textInvites ? s.textInvites() : TextInvites::standardOps(s.phone, nullptr, nullptr));
    QList<TextInvitee> invitees;
    for (const InviteCandidate &c : texts)
        invitees << TextInvitee{c.name, c.address.value_or(QString()), c.onApp};
    auto sending = invites.send(invitees, invite, text);
    const QList<TextInvitee> failed = co_await std::move(sending);
    // Taken over after send() has finished and before invites goes out of scope with this
    // function.
    run.leave = std::move(invites.lastLeave);
    for (const TextInvitee &f : failed)
        run.missed << f.name;
    // send() returns those it could not reach: 4 texts with 1 failed count as 3 reached.
    run.reached = int(texts.size() - failed.size());
    co_return run;
}

} // namespace

QCoro::Task<void> InvitePeopleSheet::go() {
    // The flags are set before the first wait, so a second press during sending stops here.
    if (_busy || _sending)
        co_return;
    const QList<InviteCandidate> picks = picked();
    const QSet<QString> in = inside();
    QList<Buddy> friends;
    QList<InviteCandidate> texts;
    QStringList pickedNames;
    for (const InviteCandidate &c : picks) {
        // The picks were made earlier, and a friend may have joined since. Such a friend is
        // dropped without a message, and the name stays out of the toast too.
        if (c.buddy) {
            if (in.contains(c.buddy->id))
                continue;
            friends << *c.buddy;
        } else {
            texts << c;
        }
        pickedNames << c.name;
    }
    if (friends.isEmpty() && texts.isEmpty())
        co_return;
    // The first press stops here and shows the confirmation; the second finds _asking set and goes
    // on. With friends alone there is nothing to confirm, and they are invited at the first press.
    if (!texts.isEmpty() && !_asking) {
        _asking = true;
        rebuild();
        co_return;
    }
    QPointer<InvitePeopleSheet> self(this);
    _sending = true;
    Analytics::report(_s.analytics, QStringLiteral("invite_made"),
                      {{"to", stelvane::toStd(_target.kind)},
                       {"friends", friends.size()},
                       {"by_text", texts.size()}});
    _busy = true;
    rebuild();
    // Copies, because the sheet may be deleted during the waits below. The target's copy also
    // keeps the share function alive: a coroutine lambda reads its captures from the closure
    // object, which has to outlast the wait.
    const InviteTarget target = _target;
    const PeopleServices s = _s;
    try {
        const QString me = s.inviterName ? s.inviterName() : QString();
        const QString text = stelvane::crypto::InviteSeal::inviteText(target.link, me, target.name);
        int reached = 0;
        QStringList missed;
        if (!friends.isEmpty()) {
            QStringList missedIds;
            // share returns the ids it missed. A target without share cannot reach friends in the
            // app, so they are all counted as missed.
            if (target.share) {
                auto sharing = target.share(friends);
                missedIds = co_await std::move(sharing);
            } else {
                for (const Buddy &b : friends)
                    missedIds << b.id;
            }
            // Matched by id, with the names gathered for the message. Three friends with one id
            // returned add 2 to reached.
            int gone = 0;
            for (const Buddy &b : friends)
                if (missedIds.contains(b.id)) {
                    missed << b.shown();
                    ++gone;
                }
            reached += int(friends.size()) - gone;
        }
        if (!texts.isEmpty()) {
            auto sending = sendTexts(s, target, me, text, texts);
            TextRun run = co_await std::move(sending);
            // The waiting invites' run is handed to the sheet if that still exists.
            if (self && run.leave)
                self->lastLeave = std::move(run.leave);
            missed << run.missed;
            reached += run.reached;
        }
        // A sheet closed during sending shows no result; the sending itself is already done by
        // now.
        if (!self || self->_closing)
            co_return;
        // With nobody reached the sheet stays open and goes back to picking. _chosen is untouched,
        // so the same people can be tried again. If even one was reached, the sheet closes and the
        // missed names stand in a warning toast.
        if (reached == 0) {
            self->toast(t("Couldn't reach ") + missed.join(QStringLiteral(", ")) +
                            t(". Try again in a moment, or share the link."),
                        brisomar::BrisomarToastTone::danger);
            self->_busy = false;
            self->_sending = false;
            self->_asking = false;
            self->rebuild();
            co_return;
        }
        self->toast(invite_people::invitedToast(reached, pickedNames, missed),
                    missed.isEmpty() ? brisomar::BrisomarToastTone::neutral : brisomar::BrisomarToastTone::warning);
        self->close();
    } catch (const std::exception &e) {
        // Checked again, as an exception can arrive after any of the waits. The flags are then
        // cleared together: leaving _busy or _sending set would make go() refuse further presses.
        if (!self || self->_closing)
            co_return;
        self->toast(t("Couldn't send the invites: ") + stelvane::errorText(e), brisomar::BrisomarToastTone::danger);
        self->_busy = false;
        self->_sending = false;
        self->_asking = false;
        self->rebuild();
    }
}

} // namespace quorvel
