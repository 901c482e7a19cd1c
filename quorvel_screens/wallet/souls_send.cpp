/*
 * Lets the user send a friend a count of quintar with a note, and shows the chat card that tells
 * of it. Typed text goes through setAmount() to parts(), which redraws the count line and the send
 * row; pressing the row runs ask(), then send() once the question is answered. send() goes through
 * the relay or hands over to sendOnChain(), and both end either with a toast and a closed page or
 * with an error and a rebuilt one. The gift's id survives an unreachable relay, so a retry names
 * the same gift. SoulsSentCard takes its words from what the receipts say about the card, and
 * checks once after it is built.
 */
#include "quorvel_screens/wallet/souls_send.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/quintar/quintar_spending.h"
#include "quorvel_messaging/quintar/quintar_v2.h"
#include "quorvel_screens/wallet/soul_flame.h"
#include "quorvel_screens/wallet/wallet_send.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::souls_send {

using wallet_screens::t;
using wallet_screens::tf;
namespace lucide = stelvane::icons::lucide;

SoulsSendServices SoulsSendServices::of(Me *me, std::function<SoulsApi()> api, SoulsReceipts *receipts,
                                        quintar::QuintarV2 *v2) {
    SoulsSendServices s;
    // The callbacks hold a guarded pointer, so once the profile is gone the count reads 0, the
    // chain reads as off and a new count is dropped.
    QPointer<Me> held(me);
    s.have = [held] { return held ? held->souls() : qint64(0); };
    s.onChain = [held] { return held && held->chain().has_value(); };
    s.took = [held](qint64 n) {
        if (held)
            held->soulsNow(n);
    };
    s.me = me;
    s.api = std::move(api);
    s.receipts = receipts;
    s.v2 = v2;
    return s;
}

QString soulsChars(const QString &typed) {
    QString kept;
    // Only ASCII digits pass; digits of other scripts are dropped, as are signs and spaces.
    // "a1b2c345" becomes "123".
    for (QChar ch : typed)
        if (ch >= u'0' && ch <= u'9')
            kept += ch;
    // Three digits still allow 101 to 999, which soulsWhy() turns down.
    return kept.left(3);
}

std::optional<QString> soulsWhy(qint64 have, std::optional<qint64> n) {
    // No value means the count may be sent. The order decides which reason is given: with 40 held,
    // 150 gets the limit of 100, 60 gets the 40 held, and an empty field or 0 gets the request for
    // a count. Holding nothing comes before all of these.
    if (have < 1)
        return t("You have no quintar to send yet.");
    if (n && *n >= 1) {
        if (*n > 100)
            return t("Up to 100 quintar at a time.");
        if (*n > have)
            return tf("You have {n}.", {{"n", soulsWords(have)}});
        return std::nullopt;
    }
    return t("Say how much quintar to send.");
}

std::pair<std::optional<QString>, QString> soulsCardWords(const SoulsCard &card, SoulsCardState state, bool mine,
                                                          const QString &name, bool repeated) {
    const QString n = soulsWords(card.count);
    // The pair is the detail first and the title second. A repeated card is settled before the
    // state is looked at, so it never reads as a second gift, even when the receipt is confirmed.
    if (repeated)
        return {tf("The same {n} as the card above. Nothing more was sent.", {{"n", n}}), t("Quintar card, repeated")};
    // The note appears only on a confirmed card; while the state is unknown or refused, the detail
    // explains that instead. An empty note gives no detail at all.
    const std::optional<QString> note = card.note.isEmpty() ? std::nullopt : std::optional<QString>(card.note);
    switch (state) {
    case SoulsCardState::unknown:
        return {t("Not confirmed yet. Checking with the relay."),
                mine ? tf("{n} to {name}", {{"n", n}, {"name", name}}) : tf("{n} from {name}", {{"n", n}, {"name", name}})};
    case SoulsCardState::refused:
        return {mine ? tf("This says you sent {n}, but the relay has no record of it.", {{"n", n}})
                     : tf("This says {name} sent you {n}, but the relay has no record of it.", {{"name", name}, {"n", n}}),
                t("Not confirmed")};
    case SoulsCardState::confirmed:
        return {note, mine ? tf("You sent {name} {n}", {{"name", name}, {"n", n}})
                           : tf("{name} sent you {n}", {{"name", name}, {"n", n}})};
    }
    return {std::nullopt, QString()};
}

namespace {

kit::ThemeText *soulsLine(const QString &text, const QString &key = {}) {
    auto *l = new kit::ThemeText(text, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4);
    // Hints can hold a friend's name or an error's sentence, so they are shown as typed and not
    // read as markup.
    l->setTextFormat(Qt::PlainText);
    if (!key.isEmpty())
        l->setObjectName(key);
    return l;
}

QWidget *soulsFieldBox(QWidget *field) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    col->addWidget(field);
    return box;
}

QWidget *soulsGap(int px) {
    auto *g = new QWidget;
    g->setFixedHeight(px);
    return g;
}

} // namespace

SendSoulsScreen::SendSoulsScreen(SoulsSendServices services, QString friendId, QString name, Write write,
                                 std::function<std::optional<QString>()> wallet, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _s(std::move(services)), _friendId(std::move(friendId)), _name(std::move(name)),
      _write(std::move(write)), _wallet(std::move(wallet)) {
    setObjectName(QStringLiteral("send-souls"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    QPointer<SendSoulsScreen> self(this);
    // Both fields are made once and moved from body to body by rebuild(), which keeps what was
    // typed in them.
    _amountField = new brisomar::BrisomarInput;
    _amountField->setObjectName(QStringLiteral("send-souls-amount"));
    _amountField->setFieldSize(brisomar::BrisomarFieldSize::md);
    _amountField->setMaxLength(3);
    _amountField->setPlaceholder(t("Up to 100"));
    _amountField->setSemanticLabel(t("How much quintar"));
    _amountField->setInputHints(Qt::ImhDigitsOnly);
    // Cleans the text inside the field; setAmount() applies the same rule again to whatever
    // reaches it.
    _amountField->setFilters({[](const QString &, const QString &now) -> std::optional<QString> {
        return soulsChars(now);
    }});
    _amountField->setOnChanged([self](const QString &text) {
        if (self)
            self->setAmount(text);
    });
    _noteField = new brisomar::BrisomarInput;
    _noteField->setObjectName(QStringLiteral("send-souls-note"));
    _noteField->setFieldSize(brisomar::BrisomarFieldSize::md);
    _noteField->setMaxLength(80);
    _noteField->setPlaceholder(t("Thanks for the help"));
    _noteField->setSemanticLabel(t("A note"));
    _noteField->setOnChanged([self](const QString &text) {
        if (self)
            self->setNote(text);
    });
    // The balance can change while the page is open, and the count line, the hint and the send row
    // all depend on it.
    if (_s.me)
        connect(_s.me, &Me::changed, this, [this] { parts(); });
    rebuild();
}

SendSoulsScreen::~SendSoulsScreen() {
    // A field that sits in the body is deleted with it. One that rebuild() has detached has no
    // parent, so nothing else would free it.
    for (QWidget *f : {static_cast<QWidget *>(_amountField.data()), static_cast<QWidget *>(_noteField.data())})
        if (f && !f->parent())
            delete f;
}

std::optional<qint64> SendSoulsScreen::n() const {
    const QString s = _amount.trimmed();
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    // An empty field gives no value instead of 0, while "007" gives 7.
    return ok && !s.isEmpty() ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<QString> SendSoulsScreen::why() const { return soulsWhy(_s.have ? _s.have() : 0, n()); }

void SendSoulsScreen::setAmount(const QString &text) {
    const QString kept = soulsChars(text);
    // Writing back only on a difference leaves the field alone in the usual case and ends any
    // round trip through the change callback.
    if (_amountField && _amountField->text() != kept)
        _amountField->setValue(kept);
    if (kept == _amount)
        return;
    _amount = kept;
    // Redraws the line and the row but not the fields, so typing keeps its focus and cursor.
    parts();
}

void SendSoulsScreen::setNote(const QString &text) {
    const QString kept = text.left(80);
    if (_noteField && _noteField->text() != kept)
        _noteField->setValue(kept);
    // Nothing drawn by parts() depends on the note, so there is nothing to refresh.
    _note = kept;
}

void SendSoulsScreen::ask() {
    const std::optional<qint64> count = n();
    // Checks everything again at the moment of the press, because the balance may have dropped or
    // a send may have begun since the row was drawn.
    if (why() || !count || _sending)
        return;
    // The extra warning is for a send on chain when the wallet callback is missing or gives
    // nothing.
    const bool unconfirmed = _s.onChain && _s.onChain() && !(_wallet && _wallet());
    const QString words = soulsWords(*count);
    QString title = tf("Send {n} to {name}? They can't be taken back.", {{"n", words}, {"name", _name}});
    if (unconfirmed)
        title += QStringLiteral("\n\n") +
                 tf("{name}'s app hasn't confirmed which wallet is theirs yet, so Stelvane has only the relay's word "
                    "for where this goes.",
                    {{"name", _name}});
    QPointer<SendSoulsScreen> self(this);
    // Fixes the count that the question names, so a later change to the field cannot alter what is
    // sent.
    const qint64 chosen = *count;
    kit::Choice go{tf("Send {n}", {{"n", words}}), lucide::sparkles, [self, chosen] {
                       if (!self)
                           return;
                       // A QCoro task starts running when it is called and goes on after its
                       // handle is dropped, so the result need not be kept.
                       auto sending = self->send(chosen);
                       Q_UNUSED(sending);
                   }};
    kit::ChoicesOptions o;
    o.title = title;
    kit::common::showChoices(this, {go}, o);
}

QCoro::Task<void> SendSoulsScreen::send(qint64 count) {
    // The question can be answered after another send has begun, so the guard in ask() is not
    // enough by itself.
    if (_sending)
        co_return;
    // The id names the gift: a retry of the same count gives nothing twice.
    if (!_id || _idFor != count) {
        _id = SoulsCard::newId();
        _idFor = count;
    }
    _sending = true;
    _error.reset();
    // Built again, so the fields are off while the gift is on its way.
    rebuild();
    if (_s.onChain && _s.onChain()) {
        auto chain = sendOnChain(count);
        co_await std::move(chain);
        co_return;
    }
    // The page may be destroyed during the wait below. What is needed afterwards is copied first,
    // and self is tested before any member is touched.
    QPointer<SendSoulsScreen> self(this);
    const QString id = *_id, note = _note, to = _friendId, name = _name;
    const auto took = _s.took;
    std::optional<Sent> sent;
    std::optional<QString> code, said;
    bool toChain = false;
    try {
        SoulsApi api(QString(), nullptr);
        if (_s.api)
            api = _s.api();
        auto sending = sendSoulsCard(api, _s.receipts, id, note, int(count), to, _write);
        sent = co_await std::move(sending);
    } catch (const SoulsSendError &e) {
        // The relay can answer that the count has moved to the chain even when onChain() said
        // otherwise. That is noted here and acted on after the handler, since C++ does not allow
        // co_await inside a catch block.
        if (e.code() == QLatin1String("chain"))
            toChain = true;
        code = e.code();
        said = e.sentence();
    } catch (const std::exception &e) {
        stelvane::devLog(u"souls", QStringLiteral("sending quintar: ") + stelvane::errorText(e));
        said = t("That didn't work. Nothing was sent.");
    }
    if (toChain && self) {
        // The id is still set and _sending is still true, so the chain attempt carries on as the
        // same gift.
        auto chain = self->sendOnChain(count);
        co_await std::move(chain);
        co_return;
    }
    if (sent) {
        // The number that came back goes to the profile even if the page has closed meanwhile,
        // because took was copied and guards its own pointer.
        if (took)
            took(sent->n);
        brisomar::haptics::fireMotor(brisomar::HapticKind::light);
        // A popped page can still exist for a while, so being alive is not enough to show a toast
        // or to pop.
        if (!self || !self->stillShown())
            co_return;
        const QString words = soulsWords(count);
        QString toast = tf("Sent {n} to {name}", {{"n", words}, {"name", name}});
        // The gift went through but its card did not reach the chat, so the toast asks the user to
        // tell the friend instead of reporting a failure.
        if (!sent->written)
            toast = tf("{name} got {n}, but the card couldn't be put in the chat. Tell them yourself.",
                       {{"name", name}, {"n", words}});
        kit::common::toast(self, toast);
        self->close();
        co_return;
    }
    if (!self || !self->stillShown())
        co_return;
    _sending = false;
    // With no code set, as after a plain exception, the comparison is false and the id is dropped
    // below.
    const bool unreachable = code == QStringLiteral("unreachable");
    _error = said;
    // After an unreachable relay it is not known whether the gift arrived, so the id is kept and
    // sending the same count again repeats that gift. With another error the id goes and the next
    // try is a new gift.
    if (unreachable)
        _error = said.value_or(QString()) + t(" Send again: nothing is sent twice.");
    else
        _id.reset();
    rebuild();
}

QCoro::Task<void> SendSoulsScreen::sendOnChain(qint64 count) {
    QPointer<SendSoulsScreen> self(this);
    QPointer<quintar::QuintarV2> v2 = _s.v2;
    // Copied before the first wait, for the same reason as in send(). The fallback covers a call
    // made with no id set.
    const QString id = _id.value_or(SoulsCard::newId()), name = _name, to = _friendId;
    // The wallet is asked for again here, so an address confirmed after the question was shown is
    // still used.
    const std::optional<QString> wallet = _wallet ? _wallet() : std::nullopt;
    const SoulsCard card{int(count), SoulsCard::tidyNote(_note), id};
    const Write write = _write;
    std::optional<quintar::QuintarSpent> spent;
    std::optional<QString> code, said;
    try {
        // A missing spending service is thrown as a spending error, so it takes the same path to
        // the screen as a refusal.
        if (!v2)
            throw quintar::QuintarSpendError::of(QStringLiteral("off"));
        auto sending = v2->send(to, count, id, wallet);
        spent = co_await std::move(sending);
    } catch (const quintar::QuintarSpendError &e) {
        code = e.code();
        said = e.message();
    } catch (const std::exception &e) {
        stelvane::devLog(u"souls", QStringLiteral("sending quintar on chain: ") + stelvane::errorText(e));
        said = t("That didn't work. Nothing was sent.");
    }
    if (spent) {
        bool written = false;
        // The quintar is already spent at this point. A failure to write the card is therefore
        // caught apart and changes only the toast; it must not reach the error path, which would
        // invite another send.
        try {
            if (write) {
                auto writing = write(card.words());
                written = co_await std::move(writing);
            }
        } catch (const std::exception &e) {
            stelvane::devLog(u"souls", QStringLiteral("the quintar card was not written: ") + stelvane::errorText(e));
        }
        brisomar::haptics::fireMotor(brisomar::HapticKind::light);
        if (!self || !self->stillShown())
            co_return;
        const QString words = soulsWords(count);
        QString toast;
        // The missing card is the first concern, as the friend would otherwise hear nothing. After
        // that, "done" reads as sent and any other state as signed and still on its way.
        if (!written)
            toast = tf("{name} got {n}, but the card couldn't be put in the chat. Tell them yourself.",
                       {{"name", name}, {"n", words}});
        else if (spent->state == QLatin1String("done"))
            toast = tf("Sent {n} to {name}", {{"n", words}, {"name", name}});
        else
            toast = tf("Signed and on its way to {name}.", {{"name", name}});
        kit::common::toast(self, toast);
        self->close();
        co_return;
    }
    if (!self || !self->stillShown())
        co_return;
    _sending = false;
    const bool unreachable = code == QStringLiteral("unreachable");
    _error = said;
    // Uses a sentence of its own in place of the error's, and keeps the id so that a retry is the
    // same gift.
    if (unreachable)
        _error = t("Couldn't reach the relay. Send again: nothing is sent twice.");
    else
        _id.reset();
    rebuild();
}

bool SendSoulsScreen::stillShown() const {
    const stelvane::view::Route *route = stelvane::view::Navigator::routeOf(this);
    // A page outside any route has nothing to be popped from and counts as shown.
    return !route || !route->isPopped();
}

void SendSoulsScreen::close() {
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(this);
    stelvane::view::Route *mine = stelvane::view::Navigator::routeOf(this);
    // Pops only while this page is on top; otherwise the pop would take away a page opened above
    // it.
    if (nav && mine && nav->current() == mine)
        nav->pop();
}

void SendSoulsScreen::applyTokens(const brisomar::Tokens &) {
    // Tokens may arrive before the first rebuild(), when there is nothing to redraw.
    if (!_body)
        return;
    // parts() deletes widgets that may be receiving the same tokens right now, so it waits for the
    // next turn of the event loop. With this as the context, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { parts(); });
}

bool SendSoulsScreen::event(QEvent *e) {
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    // Focus is given once, on the first show, so coming back to the page does not pull it to the
    // amount again.
    if (e->type() == QEvent::Show && !_focused) {
        _focused = true;
        QPointer<SendSoulsScreen> self(this);
        // Waits until the show is finished, then checks again: the field may have been hidden, or
        // disabled by a send, in between.
        QTimer::singleShot(0, this, [self] {
            if (self && self->_amountField && self->_amountField->isVisible() && !self->_sending)
                if (QWidget *edit = self->_amountField->lineEdit())
                    edit->setFocus(Qt::OtherFocusReason);
        });
    }
    return handled;
}

void SendSoulsScreen::rebuild() {
    // The fields must leave the old body before it is deleted, or they would be deleted with it.
    _amountField->setParent(nullptr);
    _noteField->setParent(nullptr);
    delete _body;
    _body = new QWidget;
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _haveSlot = new QWidget;
    auto *hl = new QVBoxLayout(_haveSlot);
    hl->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_haveSlot);
    col->addWidget(soulsGap(20));
    // This is how a send locks the fields: send() sets _sending and rebuilds, and a failure clears
    // it and rebuilds again.
    _amountField->setDisabled(_sending);
    _noteField->setDisabled(_sending);
    col->addWidget(new kit::PaneSection(t("How many"), {soulsFieldBox(_amountField)}));
    col->addWidget(soulsGap(20));
    col->addWidget(new kit::PaneSection(t("A note, if you like"), {soulsFieldBox(_noteField)}));
    col->addWidget(soulsGap(20));
    _sendSlot = new QWidget;
    auto *sl = new QVBoxLayout(_sendSlot);
    sl->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_sendSlot);
    _column->addWidget(_body);
    parts();
    // A child added to a page already on screen starts hidden, so the new body is shown
    // explicitly.
    _body->show();
}

// The count line and the send row follow the count and what is typed.
void SendSoulsScreen::parts() {
    // The slots exist only after the first rebuild().
    if (!_haveSlot || !_sendSlot)
        return;
    for (QWidget *slot : {_haveSlot.data(), _sendSlot.data()})
        while (QLayoutItem *item = slot->layout()->takeAt(0)) {
            // Taking an item out of a layout leaves its widget alive, so the widget and the item
            // are deleted separately.
            delete item->widget();
            delete item;
        }
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("send-souls-have-line"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Given no count, this flame does not twinkle for a rise; each redraw makes a new one that
    // begins with its first wait.
    auto *flame = new wallet_screens::SoulFlame(22);
    flame->setObjectName(QStringLiteral("send-souls-flame"));
    row->addWidget(flame, 0, Qt::AlignTop);
    auto *have = new kit::ThemeText(tf("You have {count} quintar. Send some to {name} to say thanks.",
                                       {{"count", wallet_screens::soulsCount(_s.have ? _s.have() : 0)}, {"name", _name}}),
                                    QStringLiteral("md"), QStringLiteral("app-ink-2"), 400, 1.4);
    have->setTextFormat(Qt::PlainText);
    have->setWordWrap(true);
    have->setObjectName(QStringLiteral("send-souls-have"));
    row->addWidget(have, 1);
    _haveSlot->layout()->addWidget(line);
    _sendSlot->layout()->addWidget(sendSection());
}

QWidget *SendSoulsScreen::sendSection() {
    QPointer<SendSoulsScreen> self(this);
    // Reason and count are read together, so the title, the hint and the disabled state agree.
    // With 40 held and nothing typed, the row says "Send", asks for a count and is off; typing 5
    // names the count and the friend and turns it on.
    const std::optional<QString> notYet = why();
    const std::optional<qint64> count = n();
    QString title;
    if (_sending)
        title = t("Sending…");
    else if (!notYet && count)
        title = tf("Send {n} to {name}", {{"n", soulsWords(*count)}, {"name", _name}});
    else
        title = t("Send");
    // A failed send's message comes first and stays while the user types, until the next send()
    // clears it. Then comes the reason the count cannot go, and last what will happen.
    const QString hint = _error ? *_error : notYet ? *notYet : tf("A card in the chat tells {name}.", {{"name", _name}});
    kit::SettingRowFields f;
    f.icon = lucide::sparkles;
    f.title = title;
    f.below = soulsLine(hint, QStringLiteral("send-souls-hint"));
    f.disabled = notYet.has_value() || _sending;
    f.onPress = [self] {
        if (self)
            self->ask();
    };
    auto *r = new kit::SettingRow(f);
    r->setObjectName(QStringLiteral("send-souls-send"));
    return new kit::PaneSection({}, {r});
}

QWidget *sendSoulsPage(SoulsSendServices services, wallet_cards::WalletFriend buddy,
                       std::function<std::optional<QString>()> wallet) {
    auto *screen = new SendSoulsScreen(std::move(services), buddy.id, buddy.name, buddy.send, std::move(wallet));
    // Spacing step 2 above the list.
    return wallet_send::coinsPage(t("Send quintar"), screen, 2);
}

// ---- the card

SoulsSentCard::SoulsSentCard(SoulsCardServices services, SoulsCard card, bool mine, QString name, QString from,
                             QString to, bool repeated, double maxWidth, std::function<void()> menu, QWidget *parent)
    : WalletCardBox(wallet_cards::CardFields{}, parent), _s(std::move(services)), _card(std::move(card)), _mine(mine),
      _name(std::move(name)), _from(std::move(from)), _to(std::move(to)), _repeated(repeated), _maxWidth(maxWidth),
      _menu(std::move(menu)) {
    setObjectName(QStringLiteral("souls-card-") + _card.receiptId);
    // The store is attached before the fields are first worked out, because fieldsNow() asks the
    // receipts for the state.
    if (_s.receipts && _s.store)
        _s.receipts->attach(_s.store);
    // The base class is built with empty fields, as fieldsNow() reads members that are not yet set
    // at that point.
    setFields(fieldsNow());
    // One card's check can settle the state of another showing the same receipt, so the words
    // follow the receipts' signal.
    if (_s.receipts)
        connect(_s.receipts, &SoulsReceipts::changed, this, [this] { setFields(fieldsNow()); });
    // The first look after the first frame.
    QPointer<SoulsSentCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        auto checking = self->check();
        Q_UNUSED(checking);
    });
}

SoulsCardState SoulsSentCard::state() const {
    // Without receipts the card stays at unknown, and its words say it is not confirmed yet.
    return _s.receipts ? _s.receipts->stateOf(_card, _from, _to) : SoulsCardState::unknown;
}

wallet_cards::CardFields SoulsSentCard::fieldsNow() const {
    const auto [detail, title] = soulsCardWords(_card, state(), _mine, _name, _repeated);
    wallet_cards::CardFields f;
    f.symbol = lucide::sparkles;
    f.flameWhenLit = true;
    f.title = title;
    f.detail = detail;
    // A repeated card stays unlit even when its receipt is confirmed, since it brought nothing
    // more.
    f.lit = state() == SoulsCardState::confirmed && !_repeated;
    f.maxWidth = _maxWidth;
    f.menu = _menu;
    return f;
}

QString SoulsSentCard::line() const {
    const auto [detail, title] = soulsCardWords(_card, state(), _mine, _name, _repeated);
    // The whole card as one line of text: the title, a full stop and the detail, or just the title
    // and a full stop when there is no detail, as on a confirmed card with no note.
    return detail ? title + QStringLiteral(". ") + *detail : title + QLatin1Char('.');
}

QCoro::Task<void> SoulsSentCard::check() {
    // Only an unknown state is worth asking about; a confirmed or refused card is settled, and a
    // repeated one leaves the checking to the card above.
    if (_repeated || !_s.receipts || state() != SoulsCardState::unknown)
        co_return;
    // The card can leave the chat while the answer is on its way, so what the end of the check
    // needs is copied before the wait.
    QPointer<SoulsSentCard> self(this);
    QPointer<SoulsReceipts> receipts = _s.receipts;
    const auto askSouls = _s.askSouls;
    const bool mine = _mine;
    ++_checks;
    bool confirmed = false;
    try {
        auto checking = receipts->check(_card, _from, _to);
        confirmed = co_await std::move(checking);
    } catch (const std::exception &e) {
        // A failed check is only logged: confirmed stays false, the balance is not asked for, and
        // the card shows whatever state the receipts hold.
        stelvane::devLog(u"souls", QStringLiteral("checking a quintar card: ") + stelvane::errorText(e));
    }
    // A gift received shows in the count.
    if (confirmed && !mine && askSouls)
        askSouls();
    if (self)
        self->setFields(self->fieldsNow());
}

} // namespace quorvel::souls_send
