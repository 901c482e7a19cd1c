/*
 * Draws the two sign-in pages, Telegram's steps and Signal's link code, and offers the calls that
 * push them over a navigator. Each screen starts its connection the first time it is shown, then
 * listens to that connection's changed signal: a change either redraws the column from the
 * connection's present state or, once it is ready, says so in a toast and closes the page. User
 * input goes the other way, from a row or the field into a coroutine that awaits the connection.
 * Those coroutines outlive the tasks dropped by their callers, so they hold QPointers and look at
 * them again after an await before touching the screen.
 */
#include "quorvel_screens/inbox/sign_in_screens.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/pair_room.h"

#include "quorvel_messaging/inbox/signal/signal.h"
#include "quorvel_messaging/inbox/telegram/telegram.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_messaging/standalone/sms.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QCoro/QCoroTimer>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

// A scrolling column under a page titled title; the column is returned.
QVBoxLayout *signInPage(QWidget *screen, const QString &title) {
    // Qt's parent chain owns all of this: the layout set on screen adopts the page, and inner owns
    // the returned column. Callers fill and empty that column without touching the frame around
    // it. The resizable scroll area gives inner the viewport's width, which is what lets the long
    // texts wrap.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    scroll->setWidget(inner);
    brisomar::QuorvelPageOptions o;
    o.heading = title;
    o.body = scroll;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *col = new QVBoxLayout(screen);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(page);
    return column;
}

// Empties the column for a redraw but spares keep, which may sit deep inside one of the sections
// being removed. It has to leave its parent first, or it would be destroyed along with that
// section. Null spares nothing.
void clearColumn(QVBoxLayout *column, QWidget *keep) {
    if (keep && keep->parentWidget())
        keep->setParent(nullptr);
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != keep) {
            // A redraw can start inside the press of a row that is itself being removed, as when
            // go() sets its busy state, so deletion waits for the event loop. Until then the old
            // widget is hidden and gives up its name, so that a lookup by that name can't return
            // it beside its successor.
            w->hide();
            w->setObjectName({});
            w->deleteLater();
        }
        // takeAt hands over the layout item but not its widget, so the item is freed here;
        // spacings and stretches are items without a widget.
        delete item;
    }
}

// Plain words that wrap, in the ink of token.
InboxText *signInWords(const QString &text, const QString &token, const QString &key, const QString &size = QStringLiteral("sm")) {
    auto *w = new InboxText(text, size, token);
    w->setObjectName(key);
    w->label()->setWordWrap(true);
    return w;
}

// Words that stand in a section's card, off its edges.
InboxText *cardWords(const QString &text, const QString &token, const QString &key) {
    InboxText *w = signInWords(text, token, key);
    w->layout()->setContentsMargins(12, 8, 12, 0);
    return w;
}

// A pressable row found by key. A disabled one is also drawn at half opacity, through an effect
// the row owns. The callers' coroutines check their own busy flags as well, so they don't depend
// on the row to block a second press.
kit::SettingRow *actionRow(const QString &key, stelvane::icons::LucideIcon icon, const QString &title, bool disabled,
                           std::function<void()> press) {
    kit::SettingRowFields f;
    f.icon = icon;
    f.title = title;
    f.disabled = disabled;
    f.onPress = std::move(press);
    auto *row = new kit::SettingRow(f);
    row->setObjectName(key);
    if (disabled) {
        auto *fade = new QGraphicsOpacityEffect(row);
        fade->setOpacity(0.5);
        row->setGraphicsEffect(fade);
    }
    return row;
}

// The failure's words for the user: the sentence, without a leading word
// naming the kind of error.
QString failureWords(const std::exception &e) {
    // The kinds are tried once each, in this order, on what the previous one left. "Error:
    // Exception: No link" becomes "No link", while "Exception: Error: No link" keeps "Error: No
    // link". Words without such a start are only trimmed.
    QString text = stelvane::errorText(e).trimmed();
    for (const QString &kind : {QStringLiteral("Error: "), QStringLiteral("Exception: "), QStringLiteral("PlatformException: ")})
        if (text.startsWith(kind))
            text = text.mid(kind.size()).trimmed();
    return text;
}

// Asks the navigator holding the screen to pop; a screen outside a navigator stays as it is.
void closeScreen(QWidget *screen) {
    if (auto *nav = stelvane::view::Navigator::of(screen))
        nav->maybePop();
}

} // namespace

// The words for one step, kept apart from the widgets so they depend on the arguments alone. With
// no codeSentTo the code step reads "Telegram sent a code to you." A password hint of "cat" gives
// "This account has a two-step password (hint: cat)."; an absent or empty hint leaves the brackets
// out.
TelegramStepForm telegramStepForm(InboxStep step, const std::optional<QString> &codeSentTo,
                                  const std::optional<QString> &hint) {
    switch (step) {
    // Both steps ask for the number; rebuild() and go() pair them in the same way, so a change to
    // one of the three places concerns the others.
    case InboxStep::phone:
    case InboxStep::elsewhere:
        return {QStringLiteral("Your phone number"),
                QStringLiteral("The number of your Telegram account, with its country code. Telegram sends a code to your "
                               "Telegram app, or texts it."),
                QStringLiteral("+1 555 010 0199"), QStringLiteral("Send the code")};
    case InboxStep::code:
        return {QStringLiteral("The code"),
                QStringLiteral("Telegram sent a code to ") + codeSentTo.value_or(QStringLiteral("you")) + QLatin1Char('.'),
                QStringLiteral("12345"), QStringLiteral("Sign in")};
    case InboxStep::password:
        return {QStringLiteral("Your password"),
                QStringLiteral("This account has a two-step password") +
                    (hint && !hint->isEmpty() ? QStringLiteral(" (hint: ") + *hint + QLatin1Char(')') : QString()) +
                    QLatin1Char('.'),
                QStringLiteral("Password"), QStringLiteral("Sign in")};
    case InboxStep::none:
    case InboxStep::credentials:
        break;
    }
    // Steps without an answer to type get four empty strings, and rebuild() leaves out the text
    // row when the text is empty.
    return {};
}

// A null network gives false, since qobject_cast passes null through. The types named here must
// stay those openSignIn handles, or a row would offer a press that opens nothing.
bool hasSignInScreen(const InboxNetwork *network) {
    return qobject_cast<const Telegram *>(network) || qobject_cast<const Signal *>(network);
}

bool openSignIn(QWidget *context, InboxNetwork *network, QPointer<Sms> phone, QPointer<Net> net) {
    auto *nav = context ? stelvane::view::Navigator::of(context) : nullptr;
    // Checked before a screen is made, so false also means nothing was created or pushed, whether
    // the navigator or the network is absent.
    if (!nav || !network)
        return false;
    if (auto *telegram = qobject_cast<Telegram *>(network)) {
        nav->push(new TelegramSignInScreen(*telegram, std::move(phone)));
        return true;
    }
    if (auto *signal = qobject_cast<Signal *>(network)) {
        nav->push(new SignalLinkScreen(*signal, std::move(net)));
        return true;
    }
    return false;
}

// Gets the profile in two stages: the sign-in page when the network isn't ready, then the
// network's own profile. The arguments are QPointers because the network or the widget can go away
// while the page is open.
QCoro::Task<std::optional<InboxProfile>> signUpFrom(QPointer<QWidget> context, QPointer<InboxNetwork> network,
                                                    QPointer<Sms> phone, QPointer<Net> net) {
    auto *telegram = qobject_cast<Telegram *>(network.data());
    auto *signal = qobject_cast<Signal *>(network.data());
    // Both casts give null for a network already gone, so this covers that case along with
    // networks of another kind.
    if (!context || (!telegram && !signal))
        co_return std::nullopt;
    if (network->state() != InboxState::ready) {
        auto *nav = stelvane::view::Navigator::of(context);
        if (!nav)
            co_return std::nullopt;
        // The cast gives both branches one type; two unrelated screen pointers have no common type
        // for the conditional.
        QWidget *screen = telegram ? static_cast<QWidget *>(new TelegramSignInScreen(*telegram, std::move(phone)))
                                   : new SignalLinkScreen(*signal, std::move(net));
        auto closing = nav->pushForResult(screen);
        co_await std::move(closing);
        // What the page returned is not looked at: closing it by Escape and closing it after
        // success both resume here, and the network's state tells them apart. The network is
        // tested first, as it may have been destroyed during the wait.
        if (!network || network->state() != InboxState::ready)
            co_return std::nullopt;
    }
    auto reading = network->ownProfile();
    co_return co_await std::move(reading);
}

// ---- Telegram ----

TelegramSignInScreen::TelegramSignInScreen(Telegram &telegram, QPointer<Sms> phone, QWidget *parent)
    : QWidget(parent), _telegram(&telegram), _phone(std::move(phone)) {
    setObjectName(QStringLiteral("telegram-sign-in"));
    setProperty("usagePage", QStringLiteral("network/telegram-sign-in"));
    _column = signInPage(this, QStringLiteral("Sign in to Telegram"));
    // The field lives as long as the screen: a rebuild keeps what is typed.
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("telegram-field"));
    _field->setSize(brisomar::BrisomarFieldSize::md);
    QPointer<TelegramSignInScreen> self(this);
    connect(_field->lineEdit(), &QLineEdit::returnPressed, this, [self] {
        if (self) {
            auto t = self->go();
            Q_UNUSED(t);
        }
    });
    // Connected before the first drawing, so later steps, errors and readiness all reach the
    // screen through changed(). The connection itself isn't started until showEvent.
    connect(&telegram, &stelvane::Notifier::changed, this, &TelegramSignInScreen::changed);
    rebuild();
}

// While the unavailable note or the starting spinner is shown, the field stands outside the widget
// tree and Qt won't delete it with the screen. With a parent it belongs to the tree and must not
// be deleted here.
TelegramSignInScreen::~TelegramSignInScreen() {
    if (_field && !_field->parentWidget())
        delete _field;
}

void TelegramSignInScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Show events come again whenever the page returns to view, for instance after being covered;
    // the flag keeps that from beginning the sign-in a second time.
    if (_started || !_telegram)
        return;
    _started = true;
    auto begun = _telegram->begin();
    Q_UNUSED(begun);
    // The phone is asked for its state only when the link's can() is false, the same condition
    // approvalShown() sets for offering approval.
    if (_phone && !_phone->can()) {
        auto asked = phoneStatus();
        Q_UNUSED(asked);
    }
}

void TelegramSignInScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        closeScreen(this);
        return;
    }
    QWidget::keyPressEvent(e);
}

// Asks the phone link whether the phone is signed in to Telegram and redraws with the answer.
// Until it comes, _phoneReady is false and the page shows the number form alone.
QCoro::Task<void> TelegramSignInScreen::phoneStatus() {
    QPointer<TelegramSignInScreen> self(this);
    QPointer<Sms> phone = _phone;
    if (!phone)
        co_return;
    bool ready = false;
    std::optional<QString> account;
    try {
        auto asking = phone->telegram(QVariantMap{{QStringLiteral("dir"), QStringLiteral("status")}});
        const QVariantMap answer = co_await std::move(asking);
        ready = answer.value(QStringLiteral("ready")).toBool();
        const QVariant a = answer.value(QStringLiteral("account"));
        // Only a real string counts as the account. A missing value or one of another type leaves
        // it unset, and the card then drops the " as …" part.
        if (a.typeId() == QMetaType::QString)
            account = a.toString();
    } catch (const std::exception &) {
        ready = false; // the phone gives no state: the section stays away
    }
    // The screen may have been closed while the phone was answering; members are reached through
    // self from here on.
    if (!self)
        co_return;
    self->_phoneReady = ready;
    self->_phoneAccount = ready ? account : std::nullopt;
    self->rebuild();
}

void TelegramSignInScreen::changed() {
    if (!_telegram)
        return;
    // The one field serves all steps, so a new step empties it: the phone number must not stand
    // there as the code. While the step stays the same, as after a refused code, what was typed
    // remains for correcting. The first change finds _step unset and counts as a new step.
    if (!_step || *_step != _telegram->step()) {
        _step = _telegram->step();
        _field->lineEdit()->clear();
    }
    if (_telegram->state() == InboxState::ready && isVisible() && !_done) {
        // Set before the toast and the close, so a further change from the connection can't
        // announce the sign-in or pop the navigator twice. go() and byPhone() read it too, and
        // skip their last redraw. A hidden screen does neither, so it can't pop a page lying over
        // it.
        _done = true;
        const auto account = _telegram->account();
        kit::common::toast(this, QStringLiteral("Signed in to Telegram") +
                                     (account && !account->isEmpty() ? QStringLiteral(" as ") + *account : QString()));
        closeScreen(this);
        return;
    }
    rebuild();
}

// Approval is offered when a phone link exists whose can() is false, the phone has said it is
// signed in, and Telegram still waits for a number. Once the step is code or password the offer
// goes, as a sign-in by number is under way.
bool TelegramSignInScreen::approvalShown() const {
    if (!_telegram || !_phone || _phone->can() || !_phoneReady)
        return false;
    const InboxStep s = _telegram->step();
    return _telegram->state() != InboxState::unavailable && (s == InboxStep::phone || s == InboxStep::elsewhere);
}

// Redraws the whole column from the connection's state: a note when unavailable, a spinner before
// the first step, otherwise the step's form, with the footnote under each. Everything is made anew
// except _field, so the typed text survives.
void TelegramSignInScreen::rebuild() {
    clearColumn(_column, _field);
    if (!_telegram)
        return;
    QPointer<TelegramSignInScreen> self(this);
    const InboxStep step = _telegram->step();
    // Tested before the step, so an unavailable connection shows its reason whatever step it
    // reports.
    if (_telegram->state() == InboxState::unavailable) {
        auto *note = new kit::SettingsCallout(
            std::nullopt, _telegram->error().value_or(QStringLiteral("Telegram isn't in this build of the app.")));
        note->setObjectName(QStringLiteral("telegram-callout"));
        _column->addWidget(note);
    } else if (step == InboxStep::none) {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setAlignment(Qt::AlignHCenter);
        auto *spin = new kit::QuorvelSpinner(26);
        col->addWidget(spin, 0, Qt::AlignHCenter);
        auto *words = signInWords(QStringLiteral("Starting Telegram…"), QStringLiteral("app-ink-2"),
                                  QStringLiteral("telegram-starting"));
        words->label()->setAlignment(Qt::AlignHCenter);
        col->addWidget(words);
        _column->addWidget(box);
    } else {
        // Taken once, as it decides both the approval section here and the form's heading below,
        // which turns to "Or with your number" when there are two ways in.
        const bool approval = approvalShown();
        if (approval) {
            QList<QWidget *> rows;
            rows << cardWords(QStringLiteral("Your phone is signed in to Telegram") +
                                    (_phoneAccount && !_phoneAccount->isEmpty() ? QStringLiteral(" as ") + *_phoneAccount
                                                                                : QString()) +
                                    QStringLiteral(". It approves this computer, and this computer gets a session of its "
                                                   "own: no number, no code."),
                                QStringLiteral("app-ink-2"), QStringLiteral("telegram-phone-text"));
            if (_approveError)
                rows << cardWords(*_approveError, QStringLiteral("app-danger"), QStringLiteral("telegram-approve-error"));
            rows << actionRow(QStringLiteral("telegram-approve"), lucide::smartphone,
                              _waiting ? QStringLiteral("Waiting for your phone…") : QStringLiteral("Approve on my phone"),
                              _waiting, [self] {
                                  if (self) {
                                      auto t = self->byPhone();
                                      Q_UNUSED(t);
                                  }
                              });
            _column->addWidget(new kit::PaneSection(QStringLiteral("Sign in with your phone"), rows));
            _column->addSpacing(24);
        }
        const TelegramStepForm form = telegramStepForm(step, _telegram->codeSentTo(), _telegram->passwordHint());
        QList<QWidget *> rows;
        if (!form.text.isEmpty())
            rows << cardWords(form.text, QStringLiteral("app-ink-2"), QStringLiteral("telegram-step-text"));
        if (const auto error = _telegram->error(); error && !error->isEmpty())
            rows << cardWords(*error, QStringLiteral("app-danger"), QStringLiteral("telegram-error"));
        // The field outlives the step, so its placeholder, accessible name and type are set on
        // each redraw; otherwise the password step would show its letters with the type left from
        // the code step.
        _field->setPlaceholder(form.placeholder);
        _field->setAccessibleName(form.title);
        _field->setType(step == InboxStep::password ? brisomar::BrisomarInputType::password
                        : step == InboxStep::code   ? brisomar::BrisomarInputType::number
                        : step == InboxStep::phone || step == InboxStep::elsewhere ? brisomar::BrisomarInputType::tel
                                                                                   : brisomar::BrisomarInputType::text);
        auto *fieldBox = new QWidget;
        fieldBox->setObjectName(QStringLiteral("telegram-field-box"));
        auto *fieldRow = new QVBoxLayout(fieldBox);
        fieldRow->setContentsMargins(12, 8, 12, 4);
        fieldRow->addWidget(_field);
        rows << fieldBox;
        rows << actionRow(QStringLiteral("telegram-go"), step == InboxStep::phone || step == InboxStep::elsewhere
                                                             ? lucide::messageSquare
                                                             : lucide::arrowRight,
                          _busy ? QStringLiteral("One moment…") : form.action, _busy, [self] {
                              if (self) {
                                  auto t = self->go();
                                  Q_UNUSED(t);
                              }
                          });
        _column->addWidget(
            new kit::PaneSection(approval ? QStringLiteral("Or with your number") : form.title, rows));
        // Taking the field from its parent in clearColumn hid it, and putting it into a new layout
        // doesn't undo that.
        _field->show();
    }
    _column->addSpacing(16);
    _column->addWidget(signInWords(
        QStringLiteral("Stelvane signs in as a Telegram app of its own, on this device. Your chats go between it and "
                       "Telegram; Stelvane's own server never sees them. Sign out here, or end the session in Telegram › "
                       "Settings › Devices."),
        QStringLiteral("app-ink-3"), QStringLiteral("telegram-footnote"), QStringLiteral("xs")));
    _column->addStretch(1);
}

// Sends the field's text to whichever step the connection is on now. Enter and the action row both
// come here. A busy screen, a blank field or a step that takes no answer ends it before anything
// is sent.
QCoro::Task<void> TelegramSignInScreen::go() {
    QPointer<TelegramSignInScreen> self(this);
    QPointer<Telegram> telegram = _telegram;
    if (!telegram || _busy)
        co_return;
    const QString typed = _field->lineEdit()->text();
    if (typed.trimmed().isEmpty())
        co_return;
    const InboxStep step = telegram->step();
    if (step != InboxStep::phone && step != InboxStep::elsewhere && step != InboxStep::code &&
        step != InboxStep::password)
        co_return;
    // Raised before the first await, so a second Enter during the wait returns at the top. The
    // redraw shows it as "One moment…" on a disabled row.
    _busy = true;
    rebuild();
    try {
        if (step == InboxStep::code) {
            auto t = telegram->sendCode(typed.trimmed());
            co_await std::move(t);
        } else if (step == InboxStep::password) {
            // Spaces may be part of a password, so " abc " goes out whole, whereas codes and
            // numbers are trimmed. The blank test above still turns away one made of spaces alone.
            auto t = telegram->sendPassword(typed); // as typed
            co_await std::move(t);
        } else {
            auto t = telegram->sendPhone(typed.trimmed());
            co_await std::move(t);
        }
    } catch (const std::exception &e) {
        // The connection keeps its own words for a refusal; this is the rest.
        stelvane::devLog(u"telegram", stelvane::errorText(e));
    }
    if (!self)
        co_return;
    self->_busy = false;
    // After success the page is already closing; redrawing it would put the form back for its last
    // moments.
    if (!self->_done)
        self->rebuild();
}

// Gets a login link from Telegram and passes it to the phone to approve. Success draws nothing of
// its own: the connection turning ready is what closes the page, through changed().
QCoro::Task<void> TelegramSignInScreen::byPhone() {
    QPointer<TelegramSignInScreen> self(this);
    QPointer<Telegram> telegram = _telegram;
    QPointer<Sms> phone = _phone;
    if (_waiting || !telegram || !phone)
        co_return;
    _waiting = true;
    // An earlier failure is cleared before the wait, so the old words don't stand beside "Waiting
    // for your phone…".
    _approveError.reset();
    rebuild();
    std::optional<QString> failed;
    try {
        auto asking = telegram->askLoginLink();
        const QString link = co_await std::move(asking);
        // The link to the phone can go while Telegram prepares the login link. Throwing sends this
        // down the same path as other failures, ending as red words above the approve row.
        if (!phone)
            throw stelvane::UserError(QStringLiteral("The phone link went away."));
        auto approving = phone->telegram(
            QVariantMap{{QStringLiteral("dir"), QStringLiteral("approve")}, {QStringLiteral("link"), link}});
        co_await std::move(approving);
    } catch (const std::exception &e) {
        failed = failureWords(e);
    }
    if (!self)
        co_return;
    // Reached on success and failure alike, so the row can be pressed again; failed is empty after
    // success and leaves no error row.
    self->_waiting = false;
    self->_approveError = failed;
    if (!self->_done)
        self->rebuild();
}

// ---- Signal ----

SignalLinkScreen::SignalLinkScreen(Signal &signal, QPointer<Net> net, QWidget *parent)
    : QWidget(parent), _signal(&signal), _room(net ? new PairRoom(*net, this) : nullptr) {
    setObjectName(QStringLiteral("signal-link"));
    setProperty("usagePage", QStringLiteral("network/signal-link"));
    _column = signInPage(this, QStringLiteral("Link Signal"));
    connect(&signal, &stelvane::Notifier::changed, this, &SignalLinkScreen::changed);
    rebuild();
}

SignalLinkScreen::~SignalLinkScreen() {
    // This body runs before QObject deletes the screen's children, so the room, a child of the
    // screen, still exists here. It is null when the screen was given no net.
    if (_room)
        _room->close();
}

void SignalLinkScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (_started || !_signal)
        return;
    // Showing the page again doesn't begin again, which would ask for another code; the "A new
    // code" row does that on purpose.
    _started = true;
    auto begun = _signal->begin();
    Q_UNUSED(begun);
}

void SignalLinkScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        closeScreen(this);
        return;
    }
    QWidget::keyPressEvent(e);
}

void SignalLinkScreen::changed() {
    if (!_signal)
        return;
    // The same rule as on Telegram's page: one toast and one pop, from a visible screen. Other
    // changes, such as a link address arriving or an error, redraw the page.
    if (_signal->state() == InboxState::ready && isVisible() && !_done) {
        _done = true;
        const auto account = _signal->account();
        kit::common::toast(this, QStringLiteral("Signal linked") +
                                     (account && !account->isEmpty() ? QStringLiteral(" as ") + *account : QString()));
        closeScreen(this);
        return;
    }
    rebuild();
}

void SignalLinkScreen::rebuild() {
    // Nothing is typed on this page, so no widget needs to be carried over.
    clearColumn(_column, nullptr);
    if (!_signal)
        return;
    QList<QWidget *> rows;
    rows << cardWords(
        QStringLiteral("In Signal on your phone: Settings › Linked devices › Link new device, then point it at this code. "
                       "Stelvane becomes another of your devices, as Signal Desktop is. Messages from now on come here; "
                       "Signal keeps no older ones for a new device."),
        QStringLiteral("app-ink-2"), QStringLiteral("signal-text"));
    if (const auto error = _signal->error(); error && !error->isEmpty())
        rows << cardWords(*error, QStringLiteral("app-danger"), QStringLiteral("signal-error"));
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("signal-code-box"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(8, 12, 8, 12);
    // The link address decides between code and spinner, and an empty one counts as none. The
    // spinner gives way when the connection signals a change and has an address by then.
    if (const auto url = _signal->linkUrl(); url && !url->isEmpty()) {
        auto *code = new pairing::QrView(QStringLiteral("The pairing code, as a QR code"), *url, 220, 14);
        code->setObjectName(QStringLiteral("signal-code"));
        col->addWidget(code, 0, Qt::AlignHCenter);
    } else {
        col->addWidget(new kit::QuorvelSpinner(24), 0, Qt::AlignHCenter);
        auto *asking = signInWords(QStringLiteral("Asking Signal for a code…"), QStringLiteral("app-ink-2"),
                                   QStringLiteral("signal-asking"));
        asking->label()->setAlignment(Qt::AlignHCenter);
        col->addWidget(asking);
    }
    rows << box;
    QPointer<SignalLinkScreen> self(this);
    rows << actionRow(QStringLiteral("signal-new-code"), lucide::rotateCcw, QStringLiteral("A new code"), false, [self] {
        // The row can outlive the connection on a page left open, so both pointers are tested
        // before asking again.
        if (self && self->_signal) {
            auto t = self->_signal->begin();
            Q_UNUSED(t);
        }
    });
    _column->addWidget(new kit::PaneSection(QStringLiteral("Scan this with Signal"), rows));
    _column->addSpacing(16);
    _column->addWidget(signInWords(
        QStringLiteral("Signal has no API for other apps: Stelvane links the way Signal Desktop does, through the "
                       "open-source mautrix-signal (GNU AGPL). Your messages go between this device and Signal only, never "
                       "through Stelvane's servers."),
        QStringLiteral("app-ink-3"), QStringLiteral("signal-footnote"), QStringLiteral("xs")));
    _column->addStretch(1);
}

} // namespace quorvel::inbox_screens
