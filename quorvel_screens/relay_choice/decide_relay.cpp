/*
 * Builds the words of the sheet that asks whether to move to a tested relay, shows that sheet and
 * hands back the user's answer. decideTexts turns the check into plain strings and two flags
 * without touching a widget; decideRelay feeds them to a DecideHeader and to the one choice the
 * sheet may offer, then suspends until the sheet's route is popped. The answer travels through two
 * shared values, one set by the choice and one filled from the pass phrase field, because the
 * widgets may be gone by the time the coroutine goes on.
 */
#include "quorvel_screens/relay_choice/decide_relay.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/relay_choice/relay_words.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include "stelvane_base/signal_wait.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::relay_host_section {

namespace {

QString words(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }

// The sheet's header: the paragraphs and, when asked, the pass phrase field.
class DecideHeader : public kit::Restyled<QWidget> {
public:
    DecideHeader(const DecideTexts &texts, QWidget *parent = nullptr) : Restyled(parent) {
        auto *column = new QVBoxLayout(this);
        _words = new QLabel(texts.paragraphs.join(QStringLiteral("\n\n")), this);
        _words->setObjectName(QStringLiteral("relay-words"));
        _words->setTextFormat(Qt::PlainText);
        _words->setWordWrap(true);
        column->addWidget(_words);
        if (texts.asksPass) {
            _pass = new brisomar::BrisomarInput(this);
            _pass->setObjectName(QStringLiteral("relay-pass"));
            _pass->setType(brisomar::BrisomarInputType::password);
            _pass->setPlaceholder(words("Its pass phrase"));
            _pass->setAccessibleName(words("The relay's pass phrase"));
            column->addWidget(_pass);
        }
    }
    // Without a pass phrase field this is a null string, which decideRelay treats the same as an
    // empty one.
    QString pass() const { return _pass ? _pass->text() : QString(); }

private:
    void applyTokens(const brisomar::Tokens &tokens) override {
        const QColor ink = tokens.color(QStringLiteral("app-ink-2"));
        kit::inkLabel(_words, kit::pageText(tokens, tokens.fontSize(QStringLiteral("sm")), ink, 1.4), ink);
        const int s4 = int(std::lround(tokens.space(4))), s2 = int(std::lround(tokens.space(2)));
        layout()->setContentsMargins(s4, 0, s4, s2);
        layout()->setSpacing(int(std::lround(tokens.space(3))));
    }

    QLabel *_words = nullptr;
    brisomar::BrisomarInput *_pass = nullptr;
};

} // namespace

DecideTexts decideTexts(const QString &address, const RelayCheck &check, const QString &hubUrl,
                        const QString &siteHost, const std::optional<QString> &hostedHere) {
    DecideTexts d;
    const bool fed = check.relay && check.relay->federates;
    // A relay that does not run in someone's app can be used at once; a hosted one only when the
    // check brought a relay that federates. Hosted with check.relay unset makes fed false, so it
    // counts as not usable.
    d.canUse = !check.hosted || fed;
    d.asksPass = check.pass;
    // The user's own relay goes by its host alone.
    const relay_choice::RelayInUse in = relay_choice::relayInUse(address, hostedHere);
    const QString name = in.kind == relay_choice::RelayInUse::Kind::own
                             ? in.name
                             : relay_choice::relayInUseWords(address, hostedHere);
    d.title = brisomar::words::t(QStringLiteral("Use {name}?"), {{QStringLiteral("name"), name}});
    d.paragraphs << network::movingWords(hubUrl);
    if (check.hosted)
        d.paragraphs << words(
            "This relay runs in someone's Stelvane app. They see which installs connect to it and when, and who sends "
            "to whom, never what is said. It is up only while their app is open. It keeps no accounts, usernames or "
            "invite words: while you are on it, adding a device, refreshing your backup, deleting your account and "
            "finding friends by username don't work. On an Android phone, a closed app can't check it for new "
            "messages: they come when you open the app.");
    if (address.trimmed().startsWith(QStringLiteral("ws://")))
        d.paragraphs << words("On this network, who signs in to it and who talks to whom can be seen by others on the "
                              "network. What is said is still sealed end to end. It takes 3 connections at a time "
                              "from one device on the network, and 64 in all.");
    if (!d.canUse)
        d.paragraphs << words("It can't be used yet: until its public relay lets it stay linked, friends on other "
                              "relays couldn't reach you there, nor you them.");
    d.paragraphs << words("Relays can pass messages to each other. Add a friend on another relay as ") +
                        QStringLiteral("@name@their.relay") +
                        words(", and what you write to each other goes through your relay to theirs, where both "
                              "relays allow it. Everything else is still kept on each relay apart: usernames, your "
                              "account backup, circles, spaces, calls, who is online and invite words reach only "
                              "people using the same relay. Texts (SMS) still reach anyone.") +
                        u' ' + words("The Marketplace always comes from ") + siteHost + u'.' + u' ' +
                        words("How to run one: ") + siteHost + QStringLiteral("/docs/routes") + u'.';
    d.subtitle = check.pass ? words("It asks for a pass phrase: whoever runs it can give it to you.")
                            : words("It answered as a Stelvane relay.");
    return d;
}

QCoro::Task<Net::RelayDecision> decideRelay(QWidget *context, QString address, RelayCheck check, QString hubUrl,
                                            std::optional<QString> hostedHere) {
    const DecideTexts texts = decideTexts(address, check, hubUrl, QUrl(siteOrigin()).host(), hostedHere);
    auto *header = new DecideHeader(texts);
    QPointer<DecideHeader> field(header);
    // Shared, because the choice's callback holds its own copy and can set the value whatever has
    // become of this coroutine's frame.
    auto yes = std::make_shared<bool>(false);
    QList<kit::Choice> choices;
    // Without a choice the sheet still opens with its paragraphs, but nothing in it can set yes.
    if (texts.canUse) {
        kit::Choice use{words("Use this relay"), stelvane::icons::lucide::check, [yes] { *yes = true; }};
        use.detail = texts.subtitle;
        choices << use;
    }
    QPointer<stelvane::view::Route> route = kit::common::showChoices(context, choices, {texts.title, header, {}});
    // No route means no sheet took the header, which was made without a parent, so it has to be
    // deleted here.
    if (!route) {
        delete header;
        co_return Net::RelayDecision{};
    }
    // Escape closes the sheet as a tap on the scrim does.
    if (QWidget *page = route->page()) {
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, page, [page] {
            // Only the sheet's own route is popped: the shortcut works for the whole window, and
            // with another page opened over the sheet an unchecked pop would close that page
            // instead.
            if (auto *nav = stelvane::view::Navigator::of(page); nav && stelvane::view::Route::of(page) == nav->current())
                nav->pop();
        });
    }
    // The pass phrase is read as the sheet closes, before its page goes.
    auto typed = std::make_shared<QString>();
    // With header as the connection's context, the slot goes when the header does.
    QObject::connect(route, &stelvane::view::Route::popped, header, [field, typed] {
        if (field)
            *typed = field->pass();
    });
    // A sheet already popped by now would not emit the signal again, and the wait for it would
    // never end.
    if (!route->isPopped())
        co_await stelvane::untilSignal(route.data(), &stelvane::view::Route::popped);
    // Reads the field again if the header is still alive after the wait; if it is gone, the value
    // taken when the route popped stands.
    if (field)
        *typed = field->pass();
    Net::RelayDecision decision;
    const QString pass = typed->trimmed();
    // A field left empty or holding only blanks leaves decision.pass untouched, and " oak "
    // becomes "oak". It is filled even when the sheet was dismissed, so a caller has to go by yes
    // first.
    if (!pass.isEmpty())
        decision.pass = pass;
    decision.yes = *yes;
    co_return decision;
}

} // namespace quorvel::relay_host_section
