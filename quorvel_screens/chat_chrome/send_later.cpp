/*
 * Leads from the send menu to a message in the store. The menu offers the suggested times and a
 * page for any other; both ways end in scheduleAt, which adds the message, tells the caller and
 * shows a toast. The menu and the page outlast the call that opened them, so their callbacks hold
 * copies and guarded pointers. The page's answer and the end of its route are folded into one call
 * of done.
 */
#include "quorvel_screens/chat_chrome/send_later.h"

#include "quorvel_screens/chat_chrome/schedule_page.h"
#include "quorvel_screens/chat_chrome/schedule_times.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QPointer>

#include <memory>

namespace quorvel::chat_chrome {

namespace lucide = stelvane::icons::lucide;

void pickScheduleTime(QWidget *context, std::optional<QDateTime> from,
                      std::function<void(std::optional<QDateTime>)> done) {
    // Runs done once, whichever of the page's answer and the route's end comes first.
    auto once = std::make_shared<std::function<void(std::optional<QDateTime>)>>(std::move(done));
    auto finish = [once](std::optional<QDateTime> at) {
        if (!*once)
            return;
        // Taken out before it runs, so a call that comes back in while d runs finds nothing left.
        auto d = std::move(*once);
        *once = nullptr;
        d(at);
    };
    // The page needs its callback before its route exists, so the callback reads the route from
    // this shared holder, filled after the push.
    auto route = std::make_shared<QPointer<stelvane::view::Route>>();
    auto *page = new ScheduleTimePage(std::move(from), [finish, route](std::optional<QDateTime> at) {
        // Answers before the pop, because the pop also reports an empty time through the route's
        // popped signal. The other way round, the chosen time would be lost.
        finish(at);
        QPointer<stelvane::view::Route> r = *route;
        if (!r || r->isPopped() || !r->page())
            return;
        // Pops only while this route is on top; otherwise another page would be closed in its
        // place.
        if (stelvane::view::Navigator *nav = stelvane::view::Navigator::of(r->page()); nav && nav->current() == r)
            nav->pop();
    });
    stelvane::view::Route *pushed = kit::common::push(context, page);
    // Nothing was pushed, so the page is deleted here and the caller still gets its one answer.
    if (!pushed) {
        delete page;
        finish(std::nullopt);
        return;
    }
    *route = pushed;
    QObject::connect(pushed, &stelvane::view::Route::popped, pushed, [finish] { finish(std::nullopt); });
    // Covers a route destroyed without being popped; after an earlier answer it does nothing.
    QObject::connect(pushed, &QObject::destroyed, [finish] { finish(std::nullopt); });
}

namespace {

void scheduleAt(QPointer<QWidget> context, QPointer<Scheduled> store, const std::function<void()> &onScheduled,
                const ScheduleTarget &target, const QString &text, const QDateTime &at) {
    // With the store gone nothing is scheduled, and onScheduled is not run either.
    if (!store)
        return;
    store->add(target, text, at);
    if (onScheduled)
        onScheduled();
    // Tested after onScheduled, which is free to hide or delete the widget.
    if (context && context->isVisible())
        kit::common::toast(context, stelvane::words::t(QStringLiteral("Scheduled for {label}"),
                                                       {{QStringLiteral("label"), scheduleWhen(at, QDateTime::currentDateTime())}}));
}

} // namespace

void openSendMenu(QWidget *context, Scheduled &store, std::function<void()> onScheduled, const QString &text,
                  const std::optional<ScheduleTarget> &target, const QDateTime &now) {
    // The trimmed text is what gets scheduled, not just what is tested for emptiness.
    const QString trimmed = text.trimmed();
    if (!target) {
        kit::common::toast(context, QStringLiteral("Messages here can't be scheduled."));
        return;
    }
    if (trimmed.isEmpty()) {
        kit::common::toast(context, QStringLiteral("Write something to schedule it."));
        return;
    }
    const QPointer<QWidget> where(context);
    const QPointer<Scheduled> kept(&store);
    const ScheduleTarget to = *target;
    QList<kit::Choice> choices;
    for (const ScheduleSuggestion &s : scheduleSuggestions(now)) {
        // The time is fixed when the menu opens: "In 1 hour" picked five minutes later still means
        // an hour from the opening.
        const QDateTime at = s.time;
        choices << kit::Choice{s.label, lucide::clock,
                               [where, kept, onScheduled, to, trimmed, at] {
                                   scheduleAt(where, kept, onScheduled, to, trimmed, at);
                               },
                               false, {}, scheduleWhen(at, now)};
    }
    choices << kit::Choice{QStringLiteral("Pick a time…"), lucide::calendarClock, [where, kept, onScheduled, to, trimmed] {
                               if (!where)
                                   return;
                               pickScheduleTime(where, std::nullopt,
                                                [where, kept, onScheduled, to, trimmed](std::optional<QDateTime> at) {
                                                    // A page left without a time schedules nothing, and
                                                    // neither does an answer that comes once the widget
                                                    // is hidden or gone.
                                                    if (at && where && where->isVisible())
                                                        scheduleAt(where, kept, onScheduled, to, trimmed, *at);
                                                });
                           }};
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Send later");
    kit::common::showChoices(context, choices, o);
}

} // namespace quorvel::chat_chrome
