/*
 * Turns a sheet's press or close into one awaited yes or no. The object from answerFor takes the
 * first give, and answerOf hands that answer to its awaiter.
 */
#include "quorvel_screens/wallet/answer_once.h"

#include "stelvane_view/navigator.h"

#include "stelvane_base/signal_wait.h"
#include <QTimer>

namespace quorvel::wallet_screens {

QPointer<AnswerOnce> answerFor(QObject *context) {
    QPointer<AnswerOnce> answer = new AnswerOnce;
    QObject::connect(context, &QObject::destroyed, answer, [answer] {
        if (answer)
            answer->give(false);
    });
    return answer;
}

QCoro::Task<bool> answerOf(QPointer<AnswerOnce> answer, stelvane::view::Route *route) {
    if (!answer)
        co_return false;
    // The no waits for the next event loop turn, so a yes given while the route pops comes first.
    QObject::connect(route, &stelvane::view::Route::popped, answer, [answer] {
        QTimer::singleShot(0, answer, [answer] {
            if (answer)
                answer->give(false);
        });
    });
    AnswerOnce *waiting = answer;
    const auto given = co_await stelvane::untilSignal(waiting, &AnswerOnce::answered);
    const bool said = given.value_or(false);
    if (answer)
        answer->deleteLater();
    co_return said;
}

} // namespace quorvel::wallet_screens
