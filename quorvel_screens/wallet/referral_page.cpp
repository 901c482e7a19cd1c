/*
 * Builds the invite page and the smaller invite card from a JSON record that the relay gives about
 * the user's referrals. Both widgets work alike: the constructor draws what it can without a
 * record, load() awaits the read service, stores the record and calls rebuild(), which deletes the
 * old body and lays out a new one. On the page, claim() sends a friend's code, and its answer
 * takes the place of the record before the next rebuild. The coroutines and press handlers can
 * outlive their widget, so they hold it through a QPointer and check it before touching members.
 * Fields of the record are checked for type before use, and a missing one falls back to a default.
 */
#include "quorvel_screens/wallet/referral_page.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_messaging/wallet/wallet_word.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel::referral_page {

using stelvane::Json;
using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

namespace {

// A value of the record as it came: numbers and texts written, else the default.
QString shownValue(const Json &map, const char *key, const char *fallback) {
    // A missing key must be ruled out before the lookup below, since operator[] on a const object
    // can't add one.
    if (!map.is_object() || !map.contains(key))
        return QString::fromUtf8(fallback);
    const Json &v = map[key];
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Whole numbers are taken before the general number test, which they would pass too. Written
    // as a double, 1234567 would come out as 1.23457e+06, because QString::number keeps six
    // significant digits.
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number())
        return QString::number(v.get<double>());
    // Null, true or false, lists and objects end here, so the reader sees the default instead of
    // raw JSON.
    return QString::fromUtf8(fallback);
}

// Gives a reference into the record, or to one shared empty object, so callers can ask for keys
// without a null check. The record must live as long as the result is used.
const Json &amountsOf(const Json &record) {
    static const Json *none = new Json(Json::object()); // left to the end of the process
    if (record.is_object() && record.contains("amounts") && record["amounts"].is_object())
        return record["amounts"];
    return *none;
}

// A username as shown: it may break after "_" and inside long runs.
QString breakable(const QString &name) {
    // The mark put in is U+200B, a zero-width space: it can't be seen but lets a line wrap. A
    // 20-letter name gets one after its 16th letter; "ab_cd" gets one after "_", which also starts
    // the count again. The result is for display, as it no longer equals the name.
    QString out;
    int run = 0;
    for (QChar ch : name) {
        out += ch;
        ++run;
        if (ch == u'_' || run >= 16) {
            out += QChar(0x200B);
            run = 0;
        }
    }
    return out;
}

// True only for a JSON true. A missing key, the number 1 or the text "true" all count as false, so
// an unclear record leaves the option off.
bool flag(const Json &record, const char *key) {
    return record.is_object() && record.contains(key) && record[key].is_boolean() && record[key].get<bool>();
}

// A row of the page, named for tests.
kit::SettingRow *referralRow(std::optional<stelvane::icons::LucideIcon> icon, QString title, QString key,
                             std::function<void()> press = {}, QString subtitle = {}, QString value = {},
                             bool gold = false, QWidget *valueWidget = nullptr) {
    kit::SettingRowFields f;
    f.valueWidget = valueWidget;
    f.icon = icon;
    // The colour is given as a function of the tokens, not as a fixed value, so it is worked out
    // from whichever theme's tokens are passed in.
    if (gold)
        f.iconInk = [](const brisomar::Tokens &tk) { return wallet_screens::quintarGold(tk); };
    f.title = std::move(title);
    f.subtitle = std::move(subtitle);
    f.value = std::move(value);
    f.onPress = std::move(press);
    auto *r = new kit::SettingRow(f);
    r->setObjectName(key);
    return r;
}

// An invite code at a row's end: large and bold.
QWidget *codeAtEnd(const QString &code, const QString &key) {
    auto *shown = new kit::ThemeText(code, QStringLiteral("lg"), QStringLiteral("app-ink"), 700);
    shown->setObjectName(key);
    // Mouse presses pass through the label to the row under it, so pressing the code itself works
    // like pressing the row.
    shown->setAttribute(Qt::WA_TransparentForMouseEvents);
    return shown;
}

} // namespace

// Turns the relay's short refusal into words. An unknown refusal, or the empty text that claim()
// passes when the answer has no "err" text, gets the general sentence at the end.
QString referralErrorWords(const QString &err) {
    if (err == u"code")
        return t("No one has that code. Check it and try again.");
    if (err == u"self")
        return t("That's your own code.");
    if (err == u"already")
        return t("You already entered a friend's code.");
    if (err == u"late")
        return t("A friend's code can only be entered in your account's first week.");
    if (err == u"no_name")
        return t("Choose a username first.");
    return t("That code couldn't be used.");
}

// The address put into the invite is the docs link up to "/docs/": X/docs/intro gives X. A link
// without that part would be used whole.
QString referralShareWords(const QString &code) {
    const QString sentence = QStringLiteral("Join me on Stelvane, the private messenger: ") + kit::common::docsLink().section(
                                 QStringLiteral("/docs/"), 0, 0) +
                             QStringLiteral(". When you sign up, enter my invite code: {code}");
    // The code is filled in after the lookup, so the sentence handed to words::t is the same for
    // every user.
    return brisomar::words::t(sentence).replace(QStringLiteral("{code}"), code);
}

// Adds the code to the add-me link as a "ref" query. The "?" is written as it is, so this relies
// on the link having no query of its own.
QString referralLink(const QString &username, const QString &code, const std::optional<QString> &id,
                     const std::optional<QString> &relayHost) {
    QString link = add_link::addMeLink(username, id, relayHost);
    // Percent-encoding keeps a code with special characters in one piece: "A B" becomes "A%20B".
    const QString ref = QStringLiteral("?ref=") + QString::fromUtf8(QUrl::toPercentEncoding(code));
    // A query has to stand before the "#", or it would be read as part of the fragment: L#f
    // becomes L?ref=CODE#f. Without a "#", it goes at the end.
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return link + ref;
    return link.insert(hash, ref);
}

// The defaults 50, 200 and 500 are written again in InviteCodeCard::total, and 15 again in
// friendWords. Change them together, or the page and the card will promise different rewards when
// the record has no amounts.
QString rulesWords(const Json &record) {
    const Json &a = amountsOf(record);
    return tf("When a friend joins with your code you get {join} Quintar, {active} more once they've been active for "
              "{days} days, and {phone} more when they verify their phone number. It stays locked until they verify "
              "their number, and it spends in the app.",
              {{"join", shownValue(a, "join", "50")},
               {"active", shownValue(a, "active", "200")},
               {"days", shownValue(a, "days", "15")},
               {"phone", shownValue(a, "phone", "500")}});
}

// Says how far one friend has come, from the entry's state, its "active" flag and its days against
// the days needed. A missing day count is shown as 0.
QString friendWords(const Json &entry, const Json &record) {
    const Json &a = amountsOf(record);
    const qint64 need = a.contains("days") && a["days"].is_number_integer() ? a["days"].get<qint64>() : 15;
    const qint64 days =
        entry.contains("days") && entry["days"].is_number_integer() ? entry["days"].get<qint64>() : 0;
    const QString state = entry.contains("state") && entry["state"].is_string()
                              ? QString::fromStdString(entry["state"].get<std::string>())
                              : QString();
    const std::pair<const char *, QString> n{"need", QString::number(need)}, d{"days", QString::number(days)};
    // This case must come before the plain confirmed one, which would also match. A confirmed
    // friend without the flag, at 4 days of 15, reads "Joined, number verified, active 4 of 15
    // days".
    if (state == u"confirmed" && flag(entry, "active"))
        return tf("Joined, active for {need} days, number verified", {n});
    if (state == u"confirmed")
        return tf("Joined, number verified, active {days} of {need} days", {d, n});
    if (state == u"dropped")
        return t("Not counted: no new phone number was verified in time");
    // Any other state, including a missing or unknown one, is shown as a friend whose number isn't
    // verified yet.
    return tf("Joined, active {days} of {need} days, number not verified yet", {d, n});
}

// Fills in read and claim from the account object and leaves openMe unset; without it, pressing
// the phone row does nothing.
ReferralServices ReferralServices::of(QPointer<Me> me) {
    ReferralServices s;
    // The capture belongs to the lambda, not to the coroutine's frame, and the page holding the
    // lambda may go while the request waits. So "me" is read before the co_await and not after it.
    s.read = [me]() -> QCoro::Task<Json> {
        // A lost account is reported as an exception, like a failed request, so load() and claim()
        // handle both in the same catch.
        if (!me)
            throw MeError(QStringLiteral("The relay server can't be reached right now."));
        auto t = me->referral();
        co_return co_await std::move(t);
    };
    s.claim = [me](QString code) -> QCoro::Task<Json> {
        if (!me)
            throw MeError(QStringLiteral("The relay server did not answer."));
        auto t = me->claimReferral(std::move(code));
        co_return co_await std::move(t);
    };
    return s;
}

// rebuild() needs _column, so it comes after the layout is made; with no record yet it draws the
// "Loading…" row. The task from load() can be dropped, because a QCoro coroutine starts at once
// and runs on without its Task.
ReferralPage::ReferralPage(ReferralServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("referral-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(16, 12, 16, 32);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    rebuild();
    auto t = load();
    Q_UNUSED(t);
}

// Null until the claim section has been built for the first time, since the field is made there.
brisomar::BrisomarInput *ReferralPage::codeField() const { return _field.data(); }

bool ReferralPage::event(QEvent *e) {
    if (e->type() == QEvent::Resize) {
        // Keeps the column near 640 wide and centred. At a width of 1000 each side gets 180; at
        // 600 the sum is negative, so the side stays at 16.
        const int side = std::max(16, (width() - 640) / 2);
        // Margins are set only when they change, which spares a new layout pass on resizes that
        // keep the same side.
        if (_column && _column->contentsMargins().left() != side)
            _column->setContentsMargins(side, 12, side, 32);
    }
    return QWidget::event(e);
}

// Runs at the start and again from the retry row. It ends in one rebuild, with either a record or
// the failed flag set.
QCoro::Task<void> ReferralPage::load() {
    QPointer<ReferralPage> self(this);
    std::optional<Json> got;
    try {
        auto t = _s.read();
        got = co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"referral", QStringLiteral("the record: ") + stelvane::errorText(e));
    }
    // The page may have been deleted during the wait, so this check stands before the first use of
    // a member.
    if (!self)
        co_return;
    if (got)
        _record = std::move(*got);
    else
        _failed = true;
    rebuild();
}

// Started by Enter in the field and by the row below it. _busy turns away a second start while the
// first still waits, and spaces around the code are dropped.
QCoro::Task<void> ReferralPage::claim() {
    const QString code = _code.trimmed();
    if (code.isEmpty() || _busy)
        co_return;
    QPointer<ReferralPage> self(this);
    _busy = true;
    // The last refusal is cleared and the page redrawn before the wait, so the user sees
    // "Working…" and not the old problem.
    _problem.reset();
    rebuild();
    std::optional<Json> answer;
    std::optional<QString> problem;
    try {
        // This t hides the words function t() inside the try block only, so the catch below can
        // call t() again.
        auto t = _s.claim(code);
        answer = co_await std::move(t);
    } catch (const std::exception &e) {
        // Whatever failed, the page says one thing: the relay gave no answer.
        stelvane::devLog(u"referral", QStringLiteral("a claim: ") + stelvane::errorText(e));
        problem = t("The relay server did not answer.");
    }
    if (!self)
        co_return;
    // The answer becomes the whole record even when the code is refused, so it needs the same
    // fields as the one from read(). The refusal is shown in the claim section, which rebuild()
    // draws only while "canClaim" is true. An answer with "claimed" false and "err" "self" gives
    // "That's your own code."
    if (answer) {
        _record = *answer;
        if (!flag(*answer, "claimed"))
            problem = referralErrorWords(answer->is_object() && answer->contains("err") && (*answer)["err"].is_string()
                                             ? QString::fromStdString((*answer)["err"].get<std::string>())
                                             : QString());
    }
    // When the request failed there is no answer, so the earlier record stays and only the problem
    // is new.
    _problem = problem;
    _busy = false;
    rebuild();
}

// The friend's code, entered in the first week, and the way to use it.
QWidget *ReferralPage::claimSection() {
    QPointer<ReferralPage> self(this);
    // The field is made once and used again by each later rebuild, so what was typed is kept. The
    // rest of the section is made anew every time.
    if (!_field) {
        _field = new brisomar::BrisomarInput;
        _field->setObjectName(QStringLiteral("referral-enter"));
        _field->setPlaceholder(QStringLiteral("ABCD2345"));
        _field->setSemanticLabel(t("Your friend's code"));
        _field->setMaxLength(80);
        // _code follows the field as the user types, so claim() can read the code without asking
        // the widget.
        _field->setOnChanged([self](const QString &typed) {
            if (self)
                self->_code = typed;
        });
        _field->setOnSubmitted([self](const QString &) {
            if (!self)
                return;
            auto t = self->claim();
            Q_UNUSED(t);
        });
    }
    _field->setDisabled(_busy);
    auto *box = new QWidget;
    auto *bl = new QVBoxLayout(box);
    bl->setContentsMargins(12, 12, 12, 12);
    // Adding the field to the new box also gives it a parent again, after rebuild() took it out of
    // the old body.
    bl->addWidget(_field);
    kit::SettingRowFields go;
    go.icon = lucide::check;
    go.title = _busy ? t("Working…") : t("Use this code");
    // A refusal or failure is shown under the row's title; with no problem the subtitle is empty.
    go.subtitle = _problem.value_or(QString());
    go.disabled = _busy;
    if (!_busy)
        go.onPress = [self] {
            if (!self)
                return;
            auto t = self->claim();
            Q_UNUSED(t);
        };
    auto *goRow = new kit::SettingRow(go);
    goRow->setObjectName(QStringLiteral("referral-enter-go"));
    // The label is named only if the row has one.
    if (QLabel *problem = goRow->subtitleLabel())
        problem->setObjectName(QStringLiteral("referral-problem"));
    return new kit::PaneSection(t("Were you invited?"), {box, goRow},
                                        t("Enter your friend's code in your first week, and they get Quintar for "
                                          "bringing you."));
}

// What the user's friends brought: earned, locked, and one row a friend.
QWidget *ReferralPage::friendsSection(const Json &r) {
    // The first two rows are totals taken from the record itself, not summed from the friends
    // below, so they appear even when the list is missing.
    QList<QWidget *> friends;
    friends << referralRow(lucide::sparkles, t("Quintar from friends"), QStringLiteral("referral-earned"), {}, {},
                   shownValue(r, "earned", "0"), true);
    friends << referralRow(lucide::lock, t("Locked until they verify their number"), QStringLiteral("referral-locked"), {}, {},
                   shownValue(r, "locked", "0"));
    // Counts the rows made, not the entries read. With an entry that isn't an object between two
    // good ones, the rows are numbered 0 and 1.
    int kept = 0;
    if (r.is_object() && r.contains("friends") && r["friends"].is_array())
        for (const Json &e : r["friends"]) {
            if (!e.is_object())
                continue;
            const QString state = e.contains("state") && e["state"].is_string()
                                      ? QString::fromStdString(e["state"].get<std::string>())
                                      : QString();
            const QString name = e.contains("name") && e["name"].is_string()
                                     ? QString::fromStdString(e["name"].get<std::string>())
                                     : QString();
            // The amount depends on the state: a confirmed friend shows what was earned, as
            // "+250"; a dropped one shows 0; any other shows what is still locked.
            const QString end = state == u"confirmed" ? QLatin1Char('+') + shownValue(e, "earned", "0")
                                : state == u"dropped" ? QStringLiteral("0")
                                                      : shownValue(e, "locked", "0");
            friends << referralRow(state == u"confirmed" ? lucide::circleCheck : state == u"dropped" ? lucide::circleX : lucide::clock,
                           name.isEmpty() ? t("A friend") : QLatin1Char('@') + breakable(name),
                           QStringLiteral("referral-friend-%1").arg(kept++), {}, friendWords(e, r), end);
        }
    // The empty message follows the rows made, so it also appears when the list held nothing
    // usable.
    return new kit::PaneSection(t("Your friends"), friends,
                                        kept == 0 ? t("No one has joined with your code yet.") : QString());
}

void ReferralPage::rebuild() {
    QPointer<ReferralPage> self(this);
    // Must come before the body is deleted: Qt deletes children with their parent, and the field
    // would go with its text.
    if (_field)
        _field->setParent(nullptr);
    delete _body;
    _body = new QWidget;
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(20);
    _column->insertWidget(0, _body);
    // Without a record there is either a row that tries again when pressed or the loading row.
    // Both have the same object name, so a test must tell them apart by their title.
    if (!_record) {
        if (_failed)
            col->addWidget(new kit::PaneSection(
                {}, {referralRow(lucide::userPlus, t("The relay server can't be reached right now."), QStringLiteral("referral-loading"),
                         [self] {
                             if (!self)
                                 return;
                             self->_failed = false;
                             self->rebuild();
                             auto t = self->load();
                             Q_UNUSED(t);
                         })}));
        else
            col->addWidget(new kit::PaneSection({}, {referralRow(lucide::userPlus, t("Loading…"), QStringLiteral("referral-loading"))}));
        col->addStretch(1);
        _body->show();
        return;
    }
    // Refers into _record, which a claim's answer replaces later. Handlers therefore capture
    // copies of the texts they need and not r.
    const Json &r = *_record;
    // When the relay has inviting turned off, nothing more is drawn: no code, no claim field and
    // no friends.
    if (flag(r, "off")) {
        col->addWidget(new kit::PaneSection(t("Invite friends"), {},
                                            t("Inviting friends for Quintar isn't on for this relay server.")));
        _body->show();
        return;
    }
    QList<QWidget *> mine;
    const QString code = r.is_object() && r.contains("code") && r["code"].is_string()
                             ? QString::fromStdString(r["code"].get<std::string>())
                             : QString();
    // A missing code, or one that isn't text, is taken to mean that the phone number still has to
    // be verified.
    if (code.isEmpty()) {
        auto openMe = _s.openMe;
        mine << referralRow(lucide::phone, t("Verify your phone number to get your code"), QStringLiteral("referral-need-phone"),
                    [self, openMe] {
                        if (self && openMe)
                            openMe(self);
                    },
                    t("One number, one code: it keeps the rewards for real people."));
    } else {
        mine << referralRow(lucide::ticket, t("Your code"), QStringLiteral("referral-code"), {}, {}, {}, true,
                            codeAtEnd(code, QStringLiteral("referral-code-value")));
        // Copies the whole invite sentence with the code in it; the card's code row copies the
        // bare code.
        mine << referralRow(lucide::copy, t("Copy the invite"), QStringLiteral("referral-copy"), [self, code] {
            if (self)
                wallet_screens::walletCopy(self, referralShareWords(code), t("Copied."));
        });
    }
    col->addWidget(new kit::PaneSection(t("Invite friends, get Quintar"), mine, rulesWords(r)));
    // The claim field takes precedence: the inviter's name is shown only when "canClaim" isn't
    // true. An empty name gives the line without a username.
    if (flag(r, "canClaim")) {
        col->addWidget(claimSection());
    } else if (r.is_object() && r.contains("by") && r["by"].is_string()) {
        const QString by = QString::fromStdString(r["by"].get<std::string>());
        col->addWidget(new kit::PaneSection(
            {}, {referralRow(lucide::userCheck,
                     by.isEmpty() ? t("A friend invited you") : tf("Invited by {name}", {{"name", QLatin1Char('@') + breakable(by)}}),
                     QStringLiteral("referral-by"))}));
    }
    col->addWidget(friendsSection(r));
    col->addStretch(1);
    _body->show();
}

// The most one friend can bring: 750 with the defaults, or 850 if the record sets only "active" to
// 300. Fractions are cut off, and an amount sent as text counts as missing here, though shownValue
// would show it.
qint64 InviteCodeCard::total(const Json &record) {
    const Json &a = amountsOf(record);
    const auto n = [&](const char *key, qint64 fallback) {
        return a.contains(key) && a[key].is_number() ? qint64(a[key].get<double>()) : fallback;
    };
    return n("join", 50) + n("active", 200) + n("phone", 500);
}

// The first rebuild() has no record and folds the card to no height, so it takes no room until
// load() succeeds.
InviteCodeCard::InviteCodeCard(InviteCardServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("invite-card-box"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
    auto t = load();
    Q_UNUSED(t);
}

QCoro::Task<void> InviteCodeCard::load() {
    QPointer<InviteCodeCard> self(this);
    if (!_s.read)
        co_return;
    std::optional<Json> got;
    try {
        auto t = _s.read();
        got = co_await std::move(t);
    } catch (const std::exception &e) {
        // The card stays hidden until it is made again.
        stelvane::devLog(u"referral", QStringLiteral("the card's record: ") + stelvane::errorText(e));
    }
    // With no record there is nothing new to draw, so the card is left as the constructor made it.
    if (!self || !got)
        co_return;
    _record = std::move(*got);
    rebuild();
}

void InviteCodeCard::rebuild() {
    delete _body;
    const std::optional<QString> name = _s.username ? _s.username() : std::nullopt;
    // The card needs a record, inviting turned on and a username, which the invite link is built
    // from. If one is missing it folds to height 0.
    if (!_record || flag(*_record, "off") || !name || name->isEmpty()) {
        setFixedHeight(0);
        return;
    }
    // setFixedHeight(0) set both the lowest and the highest height, so both must be lifted. With
    // the maximum left at 0 the rows would be there but have no room.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    const Json &r = *_record;
    QPointer<InviteCodeCard> self(this);
    const QString code = r.is_object() && r.contains("code") && r["code"].is_string()
                             ? QString::fromStdString(r["code"].get<std::string>())
                             : QString();
    QList<QWidget *> rows;
    if (code.isEmpty()) {
        auto openMe = _s.openMe;
        rows << referralRow(lucide::phone, t("Verify your phone number to get your code"), QStringLiteral("invite-card-need-phone"),
                    [self, openMe] {
                        if (self && openMe)
                            openMe(self);
                    });
    } else {
        // The id and the relay host may be left out of the services; the link is then made without
        // them.
        const QString link = referralLink(*name, code, _s.ownId ? _s.ownId() : std::nullopt,
                                          _s.relayHost ? _s.relayHost() : std::nullopt);
        rows << referralRow(lucide::ticket, t("Your invite code"), QStringLiteral("invite-card-code"),
                    [self, code] {
                        if (self)
                            wallet_screens::walletCopy(self, code, t("Copied."));
                    },
                    {}, {}, true, codeAtEnd(code, QStringLiteral("invite-card-code-value")));
        // A link of 34 characters is shown whole; one of 40 is shown as its first 33 and an
        // ellipsis, 34 in all. The handler holds the uncut link.
        rows << referralRow(lucide::link, t("Your invite link"), QStringLiteral("invite-card-link"),
                    [self, link] {
                        if (self)
                            wallet_screens::walletCopy(self, link, t("Copied."));
                    },
                    // One line, cut short; the copy takes it whole.
                    link.size() > 34 ? link.left(33) + QChar(0x2026) : link, t("Copy"));
    }
    auto open = _s.openReferral;
    rows << referralRow(lucide::userPlus, t("Friends you've invited"), QStringLiteral("invite-card-open"), [self, open] {
        if (self && open)
            open(self);
    });
    // The total comes from the same record as the rows, so the sum promised follows the relay's
    // own amounts where it sends them.
    auto *section = new kit::PaneSection(
        t("Invite friends"), rows,
        tf("Friends who join with your code bring you up to {total} Quintar each.", {{"total", QString::number(total(r))}}));
    section->setObjectName(QStringLiteral("invite-card"));
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(16, 4, 16, 12);
    col->addWidget(section);
    _body = box;
    layout()->addWidget(box);
    box->show();
}

// The page comes back without a parent, so the caller has to place it.
QWidget *referralPage(ReferralServices services) {
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Invite friends");
    o.body = new ReferralPage(std::move(services));
    return new brisomar::QuorvelPage(std::move(o));
}

} // namespace quorvel::referral_page
