/*
 * Shows a friend's safety number as digits and a QR code, and turns a comparison by eye or by
 * camera into one of two results: a verified mark kept in AppState, or the pick of one claim among
 * contested keys. The onPick option decides which. For a contested friend a list of claims comes
 * first; choosing one opens the same number sheet on that claim's record, and confirming there
 * goes on to Buddies. Scanning is split in two: scanned() only judges the text, and scanFor() acts
 * on the verdict.
 */
#include "quorvel_screens/friends/safety_sheet.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/rounded_fill.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_icons/src/icon_data.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

QString safetyWords(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }
// Translates first and fills in the name afterwards, so the lookup sees the fixed sentence and the
// name itself is never looked up.
QString safetyWordsWith(const char *text, const QString &name) {
    return safetyWords(text).replace(QStringLiteral("{name}"), name);
}

// The rounded panel behind the digits.
class SafetyDigits : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        kit::paintRoundedFill(this, QStringLiteral("app-paper-3"), QStringLiteral("md"));
    }
};

} // namespace

// The body must read _number and _name, since the parameters have been moved from. Line fonts and
// all text colours are left to applyTokens, which is why the line labels and the words are kept as
// members.
FriendSafetyNumber::FriendSafetyNumber(QString number, QString name, QWidget *parent)
    : Restyled(parent), _number(std::move(number)), _name(std::move(name)) {
    setObjectName(QStringLiteral("friend-safety-number"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(12);

    _digits = new SafetyDigits;
    _digits->setObjectName(QStringLiteral("friend-safety-digits"));
    _digits->setAccessibleName(spoken());
    auto *lines = new QVBoxLayout(_digits);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(2);
    // The class name is needed here: the local layout called lines hides the static method.
    for (const QString &line : FriendSafetyNumber::lines(_number)) {
        auto *l = new QLabel(line);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        // Digits read left to right in every language.
        l->setLayoutDirection(Qt::LeftToRight);
        l->setObjectName(QStringLiteral("friend-safety-line"));
        // Screen readers read the panel's label, not the lines.
        l->setAccessibleName(QStringLiteral(" "));
        // The name just set is a space and not an empty string: with an empty accessible name, Qt
        // falls back to the label's text, and each line would be read out again after the panel.
        lines->addWidget(l);
        _lines << l;
    }
    column->addWidget(_digits);

    // The QR code carries SafetyNumber::code() of the number, not the spaced lines above it. The
    // friend's scan comes back through scanned(), which compares it with the number on their side.
    auto *qr = new pairing::QrView(safetyWords("The safety number, as a QR code"), SafetyNumber::code(_number), 168, 14);
    qr->setObjectName(QStringLiteral("friend-safety-qr"));
    column->addWidget(qr, 0, Qt::AlignHCenter);

    _words = new QLabel(safetyWordsWith("Compare it with {name}'s, in person or on a call you trust, or scan their code. "
                                        "They find it in your conversation's settings. The same digits on both phones "
                                        "mean nobody swapped a key on the way.",
                                        _name));
    _words->setObjectName(QStringLiteral("friend-safety-words"));
    _words->setTextFormat(Qt::PlainText); // the name comes from outside
    _words->setWordWrap(true);
    column->addWidget(_words);
}

// Cuts the groups into rows of four. Twelve groups give i = 0, 4 and 8, so three lines; mid()
// stops at the end of the list, so a remainder would make a shorter last line, and no groups make
// no lines.
QStringList FriendSafetyNumber::lines(const QString &number) {
    const QStringList groups = SafetyNumber::groups(number);
    QStringList out;
    for (int i = 0; i < groups.size(); i += 4)
        out << groups.mid(i, 4).join(QStringLiteral("  "));
    return out;
}

// Called from the constructor, so it may rely only on _number, which the initializer list has
// already set.
QString FriendSafetyNumber::spoken() const {
    return safetyWords("Safety number") + QStringLiteral(": ") + SafetyNumber::groups(_number).join(QStringLiteral(", "));
}

// Sets everything that depends on the theme, and can run again with other tokens because it
// replaces values and adds none. The fixed-width font keeps the digits of the rows in columns.
void FriendSafetyNumber::applyTokens(const brisomar::Tokens &tk) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(int(std::lround(tk.fontSize(QStringLiteral("md")))));
    mono.setWeight(QFont::DemiBold);
    for (QLabel *l : std::as_const(_lines)) {
        l->setFont(mono);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, tk.color(QStringLiteral("app-ink")));
        l->setPalette(pal);
        // Line height follows the font: at 16 px it is 24, and at 15 px 22.5 rounds to 23.
        l->setMinimumHeight(int(std::lround(mono.pixelSize() * 1.5)));
    }
    const QColor ink = tk.color(QStringLiteral("app-ink-2"));
    kit::inkLabel(_words, kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink, 1.4), ink);
    // The minimum heights may have changed, so the layout around the panel has to ask for its size
    // again.
    updateGeometry();
}

namespace safety_number_ui {

// Decides without side effects: no mark is written and no toast shown here. matched becomes true
// only for a code that equals the number; an unrelated code and a different number both leave it
// false.
ScanOutcome scanned(bool refused, const std::optional<QString> &text, const QString &number, const QString &name) {
    ScanOutcome out;
    // Must come before the test for text: a refusal that brings no text would otherwise pass for a
    // cancelled scan and end without a word.
    if (refused) {
        out.toast = safetyWords("The camera was refused. Compare the digits instead, or allow the camera on Android's "
                                "page for the app.");
        out.danger = true;
        return out;
    }
    if (!text)
        return out;
    switch (SafetyNumber::compare(*text, number)) {
    case SafetyScan::notOne:
        out.toast = safetyWords("That isn't a safety number's code.");
        out.danger = true;
        break;
    case SafetyScan::other:
        out.toast = safetyWordsWith("They don't match. Someone may be in the middle: check with {name} in person before "
                                    "trusting this conversation.",
                                    name);
        out.danger = true;
        break;
    case SafetyScan::same:
        out.toast = safetyWordsWith("They match: {name} is verified.", name);
        out.matched = true;
        break;
    }
    return out;
}

namespace {

// Runs one scan and applies its verdict. All arguments are by value, because the sheet that
// started it may close while the camera is open.
QCoro::Task<void> scanFor(QPointer<QWidget> context, SafetyServices services, Buddy record, QString number,
                          QString name, SafetySheetOptions options) {
    if (!services.phone)
        co_return;
    auto scanning = services.phone->scanPairingCode();
    const ScanResult got = co_await std::move(scanning);
    // With the screen gone the result is dropped entirely, so not even a match is marked.
    if (!context)
        co_return;
    ScanOutcome out = scanned(got.denied, got.text, number, name);
    // In the choosing form a match does the same as pressing the "They match" entry: it calls
    // onPick and leaves, with no verified mark and no toast from here. A mismatch falls through to
    // the toast below.
    if (out.matched && options.onPick) {
        options.onPick();
        co_return;
    }
    if (out.matched && services.state) {
        // Written before onChanged runs, so a listener that reads the mark sees the new value.
        SafetyNumber::setVerified(*services.state, record.id, record.key, true);
        if (options.onChanged)
            options.onChanged();
    }
    if (out.toast)
        kit::common::toastAsIs(context, *out.toast, std::nullopt,
                               out.danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
}

} // namespace

// Works out the number from both sides' id and key, then offers the entries that fit. Nothing is
// shown until every input is there: a context, the buddies, the own identity and a number that
// could be computed. Callers must expect null.
stelvane::view::Route *showFriendSafetyNumber(QWidget *context, const SafetyServices &services, const Buddy &record,
                                              SafetySheetOptions options) {
    if (!context || !services.buddies)
        return nullptr;
    const std::optional<OwnIdentity> &own = services.buddies->own();
    if (!own)
        return nullptr;
    const std::optional<QString> number = SafetyNumber::of(own->id, own->key, record.id, record.key);
    if (!number)
        return nullptr;
    const QString name = record.name.trimmed().isEmpty() ? record.username : record.name;
    // Read once, as the sheet opens; it picks which of the two marking entries appears.
    const bool verified = services.state && SafetyNumber::verified(*services.state, record.id, record.key);

    QList<kit::Choice> choices;
    // A plain pointer, unlike the guarded buddies and phone, so the AppState has to outlive the
    // sheet and a scan started from it.
    AppState *state = services.state;
    const QString id = record.id;
    const QString key = record.key;
    // A pick comes before the mark: even for keys already verified, the sheet then offers to
    // choose them and leaves the mark alone.
    if (options.onPick) {
        kit::Choice match{safetyWordsWith("They match: these are {name}'s", name), lucide::shieldCheck, options.onPick};
        match.asIs = true;
        choices.append(match);
    } else if (verified) {
        choices.append({safetyWords("Mark as not verified"), lucide::x, [state, id, key, options] {
                            if (state)
                                SafetyNumber::setVerified(*state, id, key, false);
                            if (options.onChanged)
                                options.onChanged();
                        }});
    } else {
        choices.append({safetyWords("They match: mark as verified"), lucide::shieldCheck, [state, id, key, options] {
                            if (state)
                                SafetyNumber::setVerified(*state, id, key, true);
                            if (options.onChanged)
                                options.onChanged();
                        }});
    }
    // Needs both the permission flag, false by default, and a phone object that still exists. The
    // same options go along, so a scan picks or marks just as the entry above it does.
    if (services.canScan && services.phone) {
        QPointer<QWidget> held = context;
        choices.append({safetyWords("Scan their code"), lucide::scanText,
                        [held, services, record, number = *number, name, options] {
                            auto t = scanFor(held, services, record, number, name, options);
                            Q_UNUSED(t);
                        }});
    }
    kit::ChoicesOptions o;
    o.title = safetyWordsWith("Safety number with {name}", name);
    o.titleAsIs = true;
    o.header = new FriendSafetyNumber(*number, name);
    return kit::common::showChoices(context, choices, o);
}

namespace {

// Has no catch of its own: if chooseMove throws, the toast is skipped and the failure reaches the
// wrapper in showContestedFriend.
QCoro::Task<void> followClaim(QPointer<QWidget> context, QPointer<Buddies> buddies, Buddy record, QString newId,
                              QString name) {
    if (!buddies)
        co_return;
    auto choosing = buddies->chooseMove(record, newId);
    co_await std::move(choosing);
    // A screen that still exists but is hidden gets no toast either; the choice has been made all
    // the same.
    if (context && context->isVisible())
        kit::common::toastAsIs(context,
                               safetyWordsWith("{name} is on the keys you compared. The others are blocked.", name));
}

} // namespace

// Leads from a list of claims to the number of one of them and then to followClaim. The claims are
// read once, and each entry keeps its own copy, so the list doesn't follow later changes.
stelvane::view::Route *showContestedFriend(QWidget *context, const SafetyServices &services, const Buddy &record) {
    if (!context || !services.buddies)
        return nullptr;
    const QList<MoveClaim> claims = services.buddies->claimsFor(record);
    if (claims.isEmpty())
        return nullptr;
    const QString name = record.name.trimmed().isEmpty() ? record.username : record.name;
    QPointer<QWidget> held(context);
    QList<kit::Choice> choices;
    for (int i = 0; i < claims.size(); ++i) {
        const MoveClaim claim = claims[i];
        // Counts from one in the order claimsFor gives: two claims become "Compare new keys 1" and
        // "Compare new keys 2".
        choices.append({safetyWords("Compare new keys {n}").replace(QStringLiteral("{n}"), QString::number(i + 1)),
                        lucide::hash, [held, services, record, claim, name] {
                            if (!held)
                                return;
                            SafetySheetOptions o;
                            QPointer<Buddies> buddies = services.buddies;
                            // Passes the friend's original record together with the chosen claim's
                            // id, because chooseMove needs to know whose move is being settled and
                            // which id was picked.
                            o.onPick = [held, buddies, record, id = claim.first, name] {
                                auto t = stelvane::quietly(QStringLiteral("friends"),
                                                           QStringLiteral("choosing a claim failed"),
                                                           followClaim(held, buddies, record, id, name));
                                Q_UNUSED(t);
                            };
                            // The number is computed from the claimant's record, so the digits
                            // belong to this claim's keys and not to the friend's old ones.
                            // Passing record here would show the same number for each claim.
                            showFriendSafetyNumber(held, services, Buddies::claimant(record, claim), o);
                        }});
        choices.back().asIs = true;
    }
    kit::ChoicesOptions o;
    o.title = safetyWordsWith("{name}'s old keys were moved twice", name);
    o.titleAsIs = true;
    return kit::common::showChoices(context, choices, o);
}

} // namespace safety_number_ui

} // namespace quorvel
