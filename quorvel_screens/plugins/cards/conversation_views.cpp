/*
 * Builds the small views shown in a conversation and the phone services behind their chips.
 * conversationViews() returns a set of factories; a view gets its services from chipServicesOf()
 * at the moment it is made, where such services are needed. Both hold the phone through a guarded
 * pointer and check it at the time of use, so a view may outlast the phone link. The keys decide
 * how long a widget lives: the same key keeps it, a changed key makes a new one.
 */
#include "quorvel_screens/plugins/cards/conversation_views.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/user_error.h"
#include "stelvane_view/scope.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel::plugin_cards {

namespace {

using stelvane::view::Element;

// A widget made once per key from its inputs; a rebuild with the same key keeps it.
template <typename W>
Element madeOnce(QString key, std::function<W *()> make)
{
    return stelvane::view::widgetFrom<W>(std::move(key), std::move(make));
}

} // namespace

// Wraps the phone for the chips. When the phone is gone, the calls that answer with a bool give
// false, dial does nothing and setBlocked throws.
ChipServices chipServicesOf(QPointer<Sms> phone, QWidget *context)
{
    ChipServices s;
    // Guarded because a toast may be asked for after a long phone call, when the view is already
    // destroyed; the toast is then dropped.
    QPointer<QWidget> where(context);
    s.copy = [](QString text) -> QCoro::Task<void> {
        QGuiApplication::clipboard()->setText(text);
        // This makes the lambda a coroutine, as the callback's type wants, though the copy is done
        // without any wait.
        co_return;
    };
    s.openLink = [phone](QString url) -> QCoro::Task<bool> {
        // The pointer is checked when the chip is used, not when the services are built, as the
        // phone may go away in between. The calls below follow the same pattern.
        if (!phone)
            co_return false;
        auto t = phone->openLink(std::move(url));
        co_return co_await std::move(t);
    };
    s.addEvent = [phone](bool allDay, qint64 beginMs, QString notes, QString title) -> QCoro::Task<bool> {
        if (!phone)
            co_return false;
        auto t = phone->addEvent(allDay, beginMs, std::move(notes), std::move(title));
        co_return co_await std::move(t);
    };
    s.openMap = [phone](QString place) -> QCoro::Task<bool> {
        if (!phone)
            co_return false;
        auto t = phone->openMap(std::move(place));
        co_return co_await std::move(t);
    };
    s.dial = [phone](QString address) -> QCoro::Task<void> {
        if (!phone)
            co_return;
        auto t = phone->dial(std::move(address));
        co_await std::move(t);
    };
    s.addContact = [phone](QString address) -> QCoro::Task<bool> {
        if (!phone)
            co_return false;
        auto t = phone->addContact(std::move(address));
        co_return co_await std::move(t);
    };
    s.setBlocked = [phone](QString address, bool blocked) -> QCoro::Task<void> {
        // Has no result to report a failure with, so a missing phone is thrown as an error with
        // words for the person; a silent return would look as if the number had been blocked.
        if (!phone)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        auto t = phone->setBlocked(std::move(address), blocked);
        co_await std::move(t);
    };
    s.remind = [phone](qint64 atMs, QString body, qint64 thread, QString title) -> QCoro::Task<bool> {
        if (!phone)
            co_return false;
        auto t = phone->remind(atMs, std::move(body), thread, std::move(title));
        co_return co_await std::move(t);
    };
    s.toast = [where](const QString &text, bool danger) {
        if (where)
            kit::common::toast(where, text, std::nullopt,
                       danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
    };
    // The nearest conversation above the view; none outside one.
    if (const PluginThread *thread = stelvane::view::Scope<PluginThread>::peek(context); thread && thread->write)
        s.write = thread->write;
    return s;
}

BuiltInViews conversationViews(ConversationViewServices services)
{
    BuiltInViews v;
    const QPointer<Sms> phone = services.phone;
    v.actions = [phone](QWidget *context, QList<MessageAction> actions) {
        QStringList kinds;
        for (const MessageAction &a : actions)
            kinds << a.kind + a.value;
        // Kinds and values make up the key: actions "a" with "1" and "b" with "2" give
        // "action-chips:a1|b2". The same actions keep their chips on a rebuild, while a change to
        // one of these gives new chips.
        return madeOnce<ActionChips>(QStringLiteral("action-chips:") + kinds.join(u'|'), [phone, context, actions] {
            return new ActionChips(actions, chipServicesOf(phone, context));
        });
    };
    EmbedViewDeps embedDeps;
    // Copied when given; otherwise the default of EmbedViewDeps stands.
    if (services.embeds)
        embedDeps.embeds = *services.embeds;
    embedDeps.fetch = services.pictures;
    embedDeps.openLink = [phone](const QString &link) {
        if (!phone)
            return;
        // The call starts at once and runs on without its task; whether the link opened is not
        // reported to the card.
        auto t = phone->openLink(link);
        Q_UNUSED(t);
    };
    // Unlike the views around it, this one passes a third function that updates a kept card: `any`
    // is not part of the key, so a change of it reaches the card through setLink().
    v.embed = [embedDeps](QWidget *, QString link, bool any) {
        return stelvane::view::widgetFrom<EmbedCard>(
            QStringLiteral("embed-") + link, [embedDeps, link, any] { return new EmbedCard(link, any, embedDeps); },
            [link, any](EmbedCard &card) { card.setLink(link, any); });
    };
    v.replies = [phone, ai = services.ai](QWidget *context, QString key, QStringList replies,
                                          QList<RecentLine> recent, std::optional<replies::CatchUp> catchUp) {
        // The key comes from the caller and the inputs are read just when the widget is made, so
        // new replies need a new key to be seen.
        return madeOnce<SmartReplyChips>(key, [phone, ai, context, replies, recent, catchUp] {
            return new SmartReplyChips(replies, recent, catchUp, chipServicesOf(phone, context), ai);
        });
    };
    v.promise = [phone](QWidget *context, qint64 thread, QString name, QString text, replies::Promise promise) {
        // Thread 7 with a promise at 1000 gives "promise:7:1000". Name and text are not in the
        // key, so a change of these alone keeps the chip as it was made.
        return madeOnce<PromiseChip>(QStringLiteral("promise:%1:%2").arg(thread).arg(promise.at),
                                     [phone, context, thread, name, text, promise] {
                                         return new PromiseChip(thread, name, text, promise,
                                                                chipServicesOf(phone, context));
                                     });
    };
    v.stranger = [phone](QWidget *context, QString address, QString guess, std::function<void()> notNow) {
        // A new guess for the same address gives a new line. The `notNow` kept is the one from the
        // time the line was made.
        return madeOnce<StrangerLine>(QStringLiteral("stranger:") + address + u':' + guess,
                                      [phone, context, address, guess, notNow] {
                                          return new StrangerLine(address, guess, notNow,
                                                                  chipServicesOf(phone, context));
                                      });
    };
    v.soundPlayed = [sound = services.sound](QWidget *) {
        // The key is fixed, so the services are asked for once, when the line is made; without a
        // source it gets default ones.
        return madeOnce<SoundPlayedLine>(QStringLiteral("sound-played"), [sound] {
            return new SoundPlayedLine(sound ? sound() : SoundPlayedServices{});
        });
    };
    return v;
}

} // namespace quorvel::plugin_cards
