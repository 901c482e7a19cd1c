/*
 * Looks for a row that the list may not have built yet by moving through the list and checking
 * after each move. A Seeker runs one step at a time and sets a timer for the next, ending in a
 * single call of done. Once the row has a place, an animation owned by the list carries it towards
 * the middle, independent of the Seeker.
 */
#include "quorvel_screens/chat_chrome/scroll_to_shown.h"

#include "stelvane_base/clock.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/chat_run.h"
#include "stelvane_view/frame_scheduler.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace quorvel::chat_chrome {

namespace {
// Waits at the end count as steps too, so this bounds the whole search.
constexpr int kSteps = 120;
constexpr int kEndWaits = 10;

// Each pending timer holds a shared pointer to the Seeker, which keeps it alive between steps. It
// must be created through make_shared for shared_from_this to work.
struct Seeker : std::enable_shared_from_this<Seeker> {
    QPointer<stelvane::view::ChatListView> list;
    QVariant key;
    std::function<void(bool)> done;
    int steps = 0;
    int atEnd = 0;

    void finish(bool found) {
        // Emptied before the call, so a second finish() finds nothing to run.
        auto d = std::move(done);
        done = nullptr;
        if (d)
            d(found);
    }
    std::optional<int> builtIndex() const {
        const auto rowKey = list->options().rowKey;
        if (!rowKey)
            return std::nullopt;
        // A row counts only once it has both offset and extent, since centring needs its place.
        for (const auto &c : list->rows().children())
            if (c.offset && c.extent && rowKey(c.index) == key)
                return c.index;
        return std::nullopt;
    }
    void centre(int index) {
        auto &rows = list->rows();
        // The clamp keeps the target within the scroll range, so a row near either end stops short
        // of the middle.
        const double target = std::clamp(rows.placeOf(index, 0.5) + rows.before(), 0.0, list->maxPixels());
        auto *motion = new stelvane::view::AnimationController(250, list);
        motion->setCurve(QEasingCurve::OutCubic);
        auto run = std::make_shared<stelvane::view::ChatRun>(*list, target);
        // The lambda shares ownership of run, which lasts until motion deletes itself on
        // finishing.
        QObject::connect(motion, &stelvane::view::AnimationController::valueChanged, motion,
                         [run, motion] { run->step(motion->curvedValue()); });
        QObject::connect(motion, &stelvane::view::AnimationController::finished, motion, &QObject::deleteLater);
        motion->animateTo(1);
    }
    void step() {
        if (!list) {
            finish(false);
            return;
        }
        if (++steps > kSteps) {
            finish(false);
            return;
        }
        if (const auto index = builtIndex()) {
            centre(*index);
            // Reports success as the animation starts, not when it ends.
            finish(true);
            return;
        }
        if (!list->range()) {
            finish(false);
            return;
        }
        auto self = shared_from_this();
        if (list->pixels() >= list->maxPixels()) {
            if (++atEnd > kEndWaits) {
                finish(false);
                return;
            }
            stelvane::Clock::instance().singleShot(100, list, [self] { self->step(); });
            return;
        }
        // The list can move again, so the count of waits starts over.
        atEnd = 0;
        // Moving 0.8 of the viewport leaves an overlap: at 600 pixels high it moves 480, and 120
        // stay in view.
        list->jumpTo(std::min(list->maxPixels(), list->pixels() + 0.8 * list->viewport()->height()));
        stelvane::Clock::instance().singleShot(stelvane::view::FrameScheduler::kFrameMs, list, [self] { self->step(); });
    }
};
} // namespace

void scrollToShown(stelvane::view::ChatListView &list, const QVariant &key, std::function<void(bool)> done) {
    auto seeker = std::make_shared<Seeker>();
    seeker->list = &list;
    seeker->key = key;
    seeker->done = std::move(done);
    // The first step runs right here, so done may be called before this function returns.
    seeker->step();
}

} // namespace quorvel::chat_chrome
