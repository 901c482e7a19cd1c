/*
 * Builds the block of friend requests: those received, with accept and decline, above those sent,
 * which can be taken back. The widget keeps no list of its own: each rebuild reads both lists from
 * Buddies, throws the old rows away and makes new ones, and a change signal from Buddies or from
 * ownChanges starts the next rebuild. Presses go the other way, from a row's lambda into Buddies,
 * and leave the rows as they are until such a signal arrives. Rows with buttons also carry an
 * event filter that moves the buttons under the words when the row is narrow.
 */
#include "quorvel_screens/friends/friend_requests.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/friends/profile_head.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/rounded_fill.h"
#include "quorvel_messaging/me/handles.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using people_parts::PeopleText;
using people_parts::PillButton;
using people_parts::t;

namespace username_friends {

// Picks the row's second line from the outcome of the username check. The order matters at the
// end: a check value that is none of the three named ones, an empty one included, falls through to
// "not checked".
QString requestLine(const Buddy &r) {
    const QString handle = QLatin1Char('@') + r.username;
    if (r.check == QLatin1String("ok")) {
        // With a name, the title shows that name, so the handle goes here: "@ana · Likes chess",
        // or just "@ana" without a bio. Without one, the title is already the username, so only
        // the bio or a stock phrase is given. Trimming only tests for blankness; the bio itself is
        // shown as it came.
        if (!r.name.trimmed().isEmpty())
            return r.bio.trimmed().isEmpty() ? handle : handle + QStringLiteral(" · ") + r.bio;
        return r.bio.trimmed().isEmpty() ? t("Wants to be friends") : r.bio;
    }
    if (r.check == QLatin1String("nobody"))
        return handle + t(", a username this relay doesn't know");
    if (r.check == QLatin1String("other"))
        return handle + t(", a username the relay gives to someone else");
    return handle + t(", not checked with the relay yet");
}

// One request is announced without a number; three give "Friend requests · 3".
QString heading(int count) {
    return count == 1 ? t("Friend request") : t("Friend requests · ") + QString::number(count);
}

// The arguments are taken by value because the coroutine can outlive the press that started it;
// references into the row or its lambda could dangle after the first suspension. With Buddies
// already gone it ends quietly.
QCoro::Task<void> acceptRequest(QPointer<QWidget> context, Buddy record, QPointer<Buddies> buddies) {
    if (!buddies)
        co_return;
    try {
        auto accepting = buddies->accept(record);
        co_await std::move(accepting);
    } catch (const std::exception &e) {
        // The widget may have been destroyed or hidden during the wait, so it is looked at again
        // here, and a failure is then dropped without a toast.
        if (context && context->isVisible())
            kit::common::toast(context, QString::fromUtf8(e.what()), std::nullopt, brisomar::BrisomarToastTone::danger);
    }
}

} // namespace username_friends

namespace {

// A name of nothing but spaces counts as no name and gives way to the username.
QString shownOf(const Buddy &r) { return names::bareName(r.name.trimmed().isEmpty() ? r.username : r.name); }

PeopleText *requestsHeading(const QString &text) {
    auto *h = new PeopleText(text, QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
    h->setObjectName(QStringLiteral("requests-heading"));
    h->setContentsMargins(8, 12, 8, 4); // level with the contacts list's headings
    return h;
}

// Turns a request row's body to stack its buttons under the words when the
// row is too narrow for both on one line.
class RequestRowFit : public QObject {
public:
    // Being a child of the row, the filter dies with it, so the plain pointers to the row's own
    // layouts and labels don't outlive what they point at. The full words are kept apart because
    // the labels elide theirs.
    RequestRowFit(QWidget *row, QBoxLayout *body, QHBoxLayout *buttons, std::array<QWidget *, 2> texts,
                  std::array<QString, 2> words)
        : QObject(row), _row(row), _body(body), _buttons(buttons), _texts(texts), _words(std::move(words)) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == _row && (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::FontChange))
            fit();
        // The event is only watched; returning true would keep the row from handling its own
        // resize or show.
        return false;
    }

private:
    // Works out the width left for the words if the buttons stood beside them, whichever way the
    // body runs now, and stacks when that is too little. For example, a 320 wide row with 8
    // margins, a 40 face, 12 spacings and 150 of buttons leaves 320 - 16 - 40 - 12 - 150 - 12 =
    // 90. If an average letter is 8 wide, long words want 128, so the buttons go below; a short
    // name and line wanting 70 would stay beside them.
    void fit() {
        // The room the name and its line want: all of them, up to about
        // sixteen of the name's letters.
        const QFontMetrics fm(_texts[0]->font());
        const int whole = std::max(fm.horizontalAdvance(_words[0]), QFontMetrics(_texts[1]->font()).horizontalAdvance(_words[1]));
        const int wanted = std::min(whole, fm.averageCharWidth() * 16);
        const QMargins m = _row->layout()->contentsMargins();
        const int face = _row->layout()->itemAt(0) ? _row->layout()->itemAt(0)->sizeHint().width() : 0;
        const int beside = _row->width() - m.left() - m.right() - face - _row->layout()->spacing() -
                           _buttons->sizeHint().width() - _body->spacing();
        const QBoxLayout::Direction d = beside < wanted ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        // Changing the direction invalidates the layout and can bring another resize back here;
        // stopping when nothing changes ends that round.
        if (_body->direction() == d)
            return;
        _body->setDirection(d);
        // Stacked buttons keep to the leading edge at their own width; the empty alignment lets
        // them fill their cell again.
        _buttons->setAlignment(d == QBoxLayout::TopToBottom ? Qt::AlignLeading : Qt::Alignment());
        _body->setSpacing(d == QBoxLayout::TopToBottom ? 8 : 12);
        _row->updateGeometry();
    }
    QWidget *_row;
    QBoxLayout *_body;
    QHBoxLayout *_buttons;
    std::array<QWidget *, 2> _texts; // the name and its line
    std::array<QString, 2> _words;
};

// Face or icon, a title over a line, then the trailing controls.
QWidget *requestRow(const QString &key, QWidget *face, const QString &title, const QString &line,
                    std::function<void()> onTap, std::function<void()> onMenu, QList<QWidget *> trailing) {
    QWidget *row = nullptr;
    if (onTap)
        row = new people_parts::PressRow(title + QStringLiteral(", ") + line, onTap, onMenu ? onMenu : onTap);
    else if (onMenu) // a press needs a tap to stand on: a plain press opens the menu too
        row = new people_parts::PressRow(title + QStringLiteral(", ") + line, onMenu, onMenu);
    else
        row = new QWidget;
    // The key serves as the object name, built by the callers from a prefix and the username.
    row->setObjectName(key);
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(8, 6, 8, 6);
    lay->setSpacing(12);
    // The face and both labels let the mouse through, so a press on them reaches the row; the
    // trailing buttons keep their own presses.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(face);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new PeopleText(title, QStringLiteral("md"), QStringLiteral("app-ink"), 500);
    name->setElided(true);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    auto *second = new PeopleText(line, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    second->setObjectName(QStringLiteral("request-line"));
    second->setElided(true);
    second->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(second);
    if (trailing.isEmpty()) {
        lay->addLayout(texts, 1);
        return row;
    }
    // The words and the buttons side by side, or the buttons under the words
    // when beside them the name would keep only a few letters.
    auto *body = new QBoxLayout(QBoxLayout::LeftToRight);
    body->setSpacing(12);
    body->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QWidget *w : trailing)
        buttons->addWidget(w);
    body->addLayout(buttons);
    lay->addLayout(body, 1);
    // Installed last, since the fit reads the finished layout and expects the face as its first
    // item.
    row->installEventFilter(new RequestRowFit(row, body, buttons, {name, second}, {title, line}));
    return row;
}

// A circle in "app-paper-3" holding an icon.
class IconFace : public QWidget {
public:
    explicit IconFace(const stelvane::icons::LucideIcon &icon) {
        setFixedSize(40, 40);
        auto *mark = new brisomar::AppIcon(icon, 18, this);
        // Centred: (40 - 18) / 2 = 11 on each side.
        mark->setGeometry(11, 11, 18, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override { kit::paintDiscFill(this, QStringLiteral("app-paper-3")); }
};

} // namespace

UsernameFriends::UsernameFriends(PeopleServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("username-friends"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    if (_s.buddies)
        connect(_s.buddies, &Buddies::changed, this, &UsernameFriends::rebuild);
    // This connection is matched by name at run time, so renaming the signal or the slot would
    // still compile but end these refreshes.
    if (_s.ownChanges)
        connect(_s.ownChanges, SIGNAL(changed()), this, SLOT(rebuild()));
    rebuild();
}

void UsernameFriends::rebuild() {
    // The old rows leave the column at once but are deleted later, because a rebuild can be set
    // off from a press on one of their own buttons, whose handler must still return.
    if (_shown) {
        _shown->hide();
        _shown->setParent(nullptr);
        _shown->deleteLater();
        _shown = nullptr;
    }
    const QList<Buddy> received = _s.buddies ? _s.buddies->requests() : QList<Buddy>();
    const QList<Buddy> sent = _s.buddies ? _s.buddies->asked() : QList<Buddy>();
    // With no requests either way, _shown stays null and the widget holds no rows or headings.
    if (received.isEmpty() && sent.isEmpty()) {
        updateGeometry();
        return;
    }
    _shown = new QWidget;
    auto *col = new QVBoxLayout(_shown);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The lambdas below can run after this widget or Buddies is gone, hence the guarded pointers.
    // Each also copies its record, as the lists are local to this function.
    QPointer<QWidget> self(this);
    QPointer<Buddies> buddies = _s.buddies;
    if (!received.isEmpty()) {
        col->addWidget(requestsHeading(username_friends::heading(int(received.size()))));
        for (const Buddy &r : received) {
            const QString shown = shownOf(r);
            auto *decline = new PillButton(t("Decline"), [buddies, r] {
                if (!buddies)
                    return;
                auto d = buddies->decline(r);
                Q_UNUSED(d);
            }, false, std::nullopt, 2.1);
            decline->setObjectName(QStringLiteral("decline-") + r.username);
            auto *accept = new PillButton(t("Accept"), [self, buddies, r] {
                // Nobody waits for the task: dropping a QCoro task doesn't cancel it, and
                // acceptRequest shows its own failures.
                auto a = username_friends::acceptRequest(self, r, buddies);
                Q_UNUSED(a);
            }, true, std::nullopt, 2.1);
            accept->setObjectName(QStringLiteral("accept-") + r.username);
            // Offers the same two actions inside the person's profile sheet. The row gets no tap
            // of its own, so a plain press opens this as well.
            auto menu = [self, buddies, r] {
                if (!self)
                    return;
                QList<kit::Choice> choices{
                    {t("Accept"), stelvane::icons::lucide::userCheck, [self, buddies, r] {
                         auto a = username_friends::acceptRequest(self, r, buddies);
                         Q_UNUSED(a);
                     }},
                    {t("Decline"), stelvane::icons::lucide::x, [buddies, r] {
                         if (!buddies)
                             return;
                         auto d = buddies->decline(r);
                         Q_UNUSED(d);
                     }, true}};
                showProfileSheet(self, buddies, r, choices);
            };
            auto *face = new kit::Avatar({kit::FacePerson{QLatin1Char('@') + shown, shown, {}}}, 40);
            col->addWidget(requestRow(QStringLiteral("request-") + r.username, face, shown,
                                      username_friends::requestLine(r), {}, menu, {decline, accept}));
        }
    }
    if (!sent.isEmpty()) {
        col->addWidget(requestsHeading(t("Waiting for them")));
        for (const Buddy &r : sent) {
            // A press asks first, and the request is removed only once the choice is taken. The
            // question names the username even where the row shows a name, for instance "Take back
            // your request to @ana?".
            auto tap = [self, buddies, r] {
                if (!self)
                    return;
                kit::ChoicesOptions o;
                o.title = t("Take back your request to @") + r.username + QStringLiteral("?");
                kit::common::showChoices(self, {{t("Take it back"), stelvane::icons::lucide::x, [buddies, r] {
                                                     if (!buddies)
                                                         return;
                                                     auto d = buddies->remove(r);
                                                     Q_UNUSED(d);
                                                 }, true}},
                                         o);
            };
            col->addWidget(requestRow(QStringLiteral("sent-") + r.username, new IconFace(stelvane::icons::lucide::clock),
                                      shownOf(r), t("Friend request sent"), tap, {}, {}));
        }
    }
    _column->addWidget(_shown);
    _shown->show();
    updateGeometry();
}

} // namespace quorvel
