// The browser's actions once the tab is chosen: pointer, keyboard, page
// reading, forms and tabs, each answering its words to the model.

#include "quorvel_messaging/assistant/claude_browser.h"
#include "quorvel_messaging/assistant/claude_browser_inner.h"
#include "quorvel_messaging/assistant/claude_browser_keys.h"
#include "quorvel_messaging/assistant/claude_page_scripts.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/web/web_socket.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using namespace browser_inner;

namespace {

// The coordinate form of a target, shared by both errors at the end of point(); when references
// are allowed too, that error adds the ref form after it.
const QString kTargetMessage = QStringLiteral("{\"type\": \"coordinate\", \"x\": …, \"y\": …}");

// One wording for every action that looks up a reference: point(), scrollTo(), readPage() and
// formInput() all throw it, so the model is told the same next step each time.
QString staleWords(const QString &ref) {
    return QStringLiteral("Error: %1 is stale or not found on the current page. Re-read the page to get fresh references.").arg(ref);
}

// A number of the input, or none when it is absent or not a number.
std::optional<double> numberIn(const Json &input, const char *key) {
    // A number sent as a string, such as "3", counts as absent, so callers fall back on their
    // default instead of failing.
    if (input.is_object() && input.contains(key) && input[key].is_number())
        return input[key].get<double>();
    return std::nullopt;
}

// Drops the fraction first and clamps afterwards. With a range of 1 to 10, 2.9 gives 2, 0.5 gives
// 1 and 40 gives 10. The fallback is clamped as well, so the result is in range whichever way it
// came.
qint64 wholeIn(const Json &input, const char *key, qint64 fallback, qint64 low, qint64 high) {
    const auto v = numberIn(input, key);
    return std::clamp<qint64>(v ? qint64(std::trunc(*v)) : fallback, low, high);
}

// Seconds clamped to 0..30, as whole milliseconds.
qint64 durationIn(const Json &input) {
    // An absent duration means one second. Clamping comes before the conversion, so 0.25 gives 250
    // ms, 45 gives 30000 ms and a negative number gives 0.
    const double seconds = std::clamp(numberIn(input, "duration").value_or(1.0), 0.0, 30.0);
    return qint64(std::llround(seconds * 1000));
}

// Whole seconds are written without a decimal and others with one: 2000 gives "2", 1500 gives
// "1.5" and 1234 gives "1.2".
QString secondsWords(qint64 ms) {
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000, 'f', 1);
}

} // namespace

// Throws for a missing, mistyped or empty reference, so callers can use the result without
// checking it. In scrollTo() and formInput() this comes before any script runs in the page.
QString ClaudeBrowser::refOf(const Json &target) {
    if (target.is_object() && textIn(target, "type") == QLatin1String("ref") && !textIn(target, "ref").isEmpty())
        return textIn(target, "ref");
    throw Fail(QStringLiteral("Error: This needs a target of {\"type\": \"ref\", \"ref\": \"ref_N\"} from read_page or find."));
}

// Turns a target into the place where mouse events are sent. A coordinate is checked and used as
// it stands; a reference is looked up by a page script. With refs false a reference is refused,
// which drag, scroll and the separate button actions rely on. Point::over is filled for references
// alone.
QCoro::Task<ClaudeBrowser::Point> ClaudeBrowser::point(std::shared_ptr<Tab> tab, Json target, bool refs) {
    Point p;
    if (target.is_object() && textIn(target, "type") == QLatin1String("coordinate")) {
        if (!target.contains("x") || !target["x"].is_number() || !target.contains("y") || !target["y"].is_number())
            throw Fail(QStringLiteral("Error: A coordinate target needs numbers x and y."));
        p.x = target["x"].get<double>();
        p.y = target["y"].get<double>();
        // The far edges are excluded: x equal to kWidth is refused, while kWidth - 1 is accepted.
        // A bad coordinate is an error and is not moved, so the model learns the size of the
        // viewport.
        if (!(p.x >= 0 && p.x < kWidth && p.y >= 0 && p.y < kHeight))
            throw Fail(QStringLiteral("Error: (%1, %2) is outside the viewport, which is %3×%4 pixels.").arg(number(p.x), number(p.y)).arg(kWidth).arg(kHeight));
        p.what = QStringLiteral("(%1, %2)").arg(number(p.x), number(p.y));
        co_return p;
    }
    // A target of type ref with an empty reference still enters here and gets the error of
    // refOf(). With refs false it falls through to the last throw.
    if (refs && target.is_object() && textIn(target, "type") == QLatin1String("ref")) {
        const QString ref = refOf(target);
        auto locating = js(tab, claude_page::hitPoint(ref));
        const Json hit = co_await std::move(locating);
        // Any answer other than an object is taken to mean that the reference no longer leads to
        // an element.
        if (!hit.is_object())
            throw Fail(staleWords(ref));
        // Both sizes must be zero for this error. An element with no width but a height of 20 goes
        // on to be used, and a size missing from the answer counts as zero.
        if (hit.value("w", 0.0) == 0.0 && hit.value("h", 0.0) == 0.0)
            throw Fail(QStringLiteral("Error: %1 has no size on the page (it is hidden). Read the page again, or use a coordinate.").arg(ref));
        // Unlike a coordinate sent by the model, a point found by the script is pulled inside the
        // viewport: an x of -12 becomes 0, and one past the right edge becomes kWidth - 1.
        p.x = std::clamp(hit.value("x", 0.0), 0.0, double(kWidth - 1));
        p.y = std::clamp(hit.value("y", 0.0), 0.0, double(kHeight - 1));
        p.what = QStringLiteral("element ") + ref;
        p.over = textIn(hit, "over");
        co_return p;
    }
    throw Fail(refs ? QStringLiteral("Error: target must be %1 or {\"type\": \"ref\", \"ref\": \"ref_N\"}.").arg(kTargetMessage)
                    : QStringLiteral("Error: target must be %1 here.").arg(kTargetMessage));
}

// Sends one half of a click. Callers must pair a mousePressed with a mouseReleased of the same
// button and clickCount, or the page goes on seeing the button as held.
QCoro::Task<void> ClaudeBrowser::button(std::shared_ptr<Tab> tab, QString type, QString name, int clickCount, int modifiers, double x, double y) {
    const bool pressed = type == QLatin1String("mousePressed");
    // The protocol's buttons field is a bit mask of what is down once the event has happened: 1
    // for left, 2 for right, 4 for middle. A release therefore sends 0. Any name but left and
    // right is given the middle bit.
    const int mask = !pressed ? 0 : name == QLatin1String("left") ? 1 : name == QLatin1String("right") ? 2 : 4;
    auto sending = cdp(QStringLiteral("Input.dispatchMouseEvent"),
                       Json{{"type", toStd(type)}, {"x", x}, {"y", y}, {"button", toStd(name)}, {"buttons", mask}, {"clickCount", clickCount},
                            {"modifiers", modifiers}},
                       tab->session);
    co_await std::move(sending);
}

QCoro::Task<void> ClaudeBrowser::move(std::shared_ptr<Tab> tab, int modifiers, double x, double y, int buttons) {
    Json event{{"type", "mouseMoved"}, {"x", x}, {"y", y}, {"modifiers", modifiers}, {"buttons", buttons}};
    // A move with the left button held names that button as well as setting its bit, so the page
    // takes it as part of a drag and not as plain pointer movement.
    if (buttons == 1)
        event["button"] = "left";
    auto sending = cdp(QStringLiteral("Input.dispatchMouseEvent"), std::move(event), tab->session);
    co_await std::move(sending);
}

// Sends a full stroke in a fixed order: the events in p.down, the key itself, its repeats if it is
// held, the key's release, then p.released. The key thus goes down and up inside whatever
// surrounds it.
QCoro::Task<void> ClaudeBrowser::press(std::shared_ptr<Tab> tab, QString combination, qint64 holdMs) {
    const claude_keys::Press p = claude_keys::pressOf(combination);
    // Checked before the first event, so a name that is not known fails with no key left down.
    if (!p.error.isEmpty())
        throw Fail(p.error);
    // An empty press is not an error: nothing is sent and the caller carries on.
    if (p.empty())
        co_return;
    // This is a plain function that hands back the task of cdp(). Since cdp() takes its parameters
    // by value, the event passed here need not outlive the call.
    auto send = [this, tab](const Json &event) { return cdp(QStringLiteral("Input.dispatchKeyEvent"), event, tab->session); };
    for (const Json &e : p.down) {
        auto sending = send(e);
        co_await std::move(sending);
    }
    auto keyDown = send(p.key);
    co_await std::move(keyDown);
    if (holdMs > 0) {
        // Repeats are the same key event marked autoRepeat, which pages see as a key being held
        // and not as new strokes.
        Json repeat = p.key;
        repeat["autoRepeat"] = true;
        // The browser can go away while the key is held. The callback looks at this guarded
        // pointer first because send uses a plain this, which must not be touched once the object
        // is gone.
        QPointer<ClaudeBrowser> self(this);
        auto holding = claude_keys::hold(holdMs, [self, send, repeat]() -> QCoro::Task<bool> {
            if (!self || !self->_socket)
                co_return false;
            auto again = send(repeat);
            co_await std::move(again);
            co_return true;
        });
        co_await std::move(holding);
    }
    // The release waits until the hold is over; sent earlier, it would be followed by repeats of a
    // key that is already up.
    auto keyUp = send(p.up);
    co_await std::move(keyUp);
    for (const Json &e : p.released) {
        auto sending = send(e);
        co_await std::move(sending);
    }
}

// Moves through the tab's own list of visited entries. Knowing the list makes it possible to
// refuse a step past either end with a clear error.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::history(QString word, std::shared_ptr<Tab> tab) {
    auto reading = cdp(QStringLiteral("Page.getNavigationHistory"), Json::object(), tab->session);
    const Json h = co_await std::move(reading);
    const Json entries = h.contains("entries") && h["entries"].is_array() ? h["entries"] : Json::array();
    const qint64 current = h.contains("currentIndex") && h["currentIndex"].is_number() ? h["currentIndex"].get<qint64>() : 0;
    // With three entries and the last one current (index 2), back gives 1 and is allowed, while
    // forward gives 3 and is refused. An empty list refuses both.
    const qint64 index = current + (word == QLatin1String("back") ? -1 : 1);
    if (index < 0 || index >= qint64(entries.size()))
        throw Fail(QStringLiteral("Error: There is no page to go %1 to in %2.").arg(word, tab->id));
    // The protocol wants the entry's own id here, not its position in the list.
    auto going = cdp(QStringLiteral("Page.navigateToHistoryEntry"), Json{{"entryId", entries[std::size_t(index)].value("id", 0)}}, tab->session);
    co_await std::move(going);
    auto settling = settle(tab);
    co_await std::move(settling);
    auto syncing = sync(true);
    co_await std::move(syncing);
    // The address is read from the tab only now, after settling and syncing, and is clipped to
    // 2000 so that a very long one does not fill the answer.
    auto r = text(QStringLiteral("Went %1 to %2.").arg(word, clip(tab->address, 2000)));
    co_return co_await std::move(r);
}

// Takes a fresh, enlarged picture of part of the viewport. The browser draws the region again at
// the larger scale, so small text gains detail that stretching an earlier screenshot would not
// give.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::zoom(Json input, std::shared_ptr<Tab> tab) {
    const Json region = input.value("region", Json());
    if (!region.is_array() || region.size() != 4 || !std::all_of(region.begin(), region.end(), [](const Json &v) { return v.is_number(); }))
        throw Fail(QStringLiteral("Error: region must be [x0, y0, x1, y1] in viewport pixels."));
    // The corners are edges and not pixels, so kWidth and kHeight themselves are allowed here,
    // unlike in point(). A region reaching past the viewport is cut to the part that lies within
    // it.
    const double x0 = std::clamp(region[0].get<double>(), 0.0, double(kWidth)), x1 = std::clamp(region[2].get<double>(), 0.0, double(kWidth));
    const double y0 = std::clamp(region[1].get<double>(), 0.0, double(kHeight)), y1 = std::clamp(region[3].get<double>(), 0.0, double(kHeight));
    // Catches regions under one pixel, those wholly outside the viewport and those with swapped
    // corners, whose difference is negative. It also keeps the divisions below away from zero. The
    // message repeats the numbers as sent, not as clamped.
    if (x1 - x0 < 1 || y1 - y0 < 1) {
        QStringList sent;
        for (const Json &v : region)
            sent.append(number(v.get<double>()));
        throw Fail(QStringLiteral("Error: The region [%1] is empty within the %2×%3 viewport.").arg(sent.join(QStringLiteral(", "))).arg(kWidth).arg(kHeight));
    }
    // The smaller ratio wins, so the enlarged picture fits the viewport both ways. A region half
    // as wide and a quarter as high has ratios 2 and 4 and gets 2; one a tenth of each side would
    // get 10 and is held at 8.
    const double scale = std::min({kWidth / (x1 - x0), kHeight / (y1 - y0), 8.0});
    auto measuring = cdp(QStringLiteral("Page.getLayoutMetrics"), Json::object(), tab->session);
    const Json metrics = co_await std::move(measuring);
    // The CSS-pixel metrics are preferred because the region is given in those units; the plain
    // visualViewport is the fallback where they are absent.
    const Json view = metrics.contains("cssVisualViewport") ? metrics["cssVisualViewport"] : metrics.value("visualViewport", Json::object());
    const double pageX = view.value("pageX", 0.0), pageY = view.value("pageY", 0.0);
    // The clip is measured from the top of the page, while the model's region is measured from the
    // viewport, so the scroll offset is added: on a page scrolled down by 600, a y0 of 100 becomes
    // 700.
    const Json clip{{"x", pageX + x0}, {"y", pageY + y0}, {"width", x1 - x0}, {"height", y1 - y0}, {"scale", scale}};
    auto taking = cdp(QStringLiteral("Page.captureScreenshot"), Json{{"format", "png"}, {"clip", clip}}, tab->session);
    Json shot = co_await std::move(taking);
    QString type = QStringLiteral("image/png");
    // The size is that of the base64 text, so the limit is about 750,000 bytes of picture. Above
    // it the same clip is taken again as JPEG, and the media type must change along with the data.
    if (textIn(shot, "data").size() > 1000000) {
        auto again = cdp(QStringLiteral("Page.captureScreenshot"), Json{{"format", "jpeg"}, {"quality", 85}, {"clip", clip}}, tab->session);
        shot = co_await std::move(again);
        type = QStringLiteral("image/jpeg");
    }
    const Json image{{"type", "image"}, {"source", {{"type", "base64"}, {"media_type", toStd(type)}, {"data", toStd(textIn(shot, "data"))}}}};
    const QString words = QStringLiteral("Zoomed into [%1, %2, %3, %4] of %5, %6× larger.")
                              .arg(std::lround(x0))
                              .arg(std::lround(y0))
                              .arg(std::lround(x1))
                              .arg(std::lround(y1))
                              .arg(tab->id, QString::number(scale, 'f', 1));
    auto r = ok(Json::array({image, textBlock(words)}));
    co_return co_await std::move(r);
}

// Clicks, hovers and pointer moves, at a reference from the page or a coordinate.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::pointer(QString name, Json input, std::shared_ptr<Tab> tab) {
    const bool moveOnly = name == QLatin1String("mouse_move"), hover = name == QLatin1String("hover");
    // mouse_move takes coordinates only; clicks and hover also accept a reference.
    auto resolving = point(tab, input.value("target", Json()), !moveOnly);
    const Point at = co_await std::move(resolving);
    // Modifier keys count for clicks alone. A hover or a move sends none, even if the input names
    // some.
    const int mask = moveOnly || hover ? 0 : claude_keys::modifiers(input.value("modifiers", Json()));
    // The pointer goes to the place before any button is pressed, so the page gets its hover
    // events first, as it would from a real mouse.
    auto moving = move(tab, mask, at.x, at.y);
    co_await std::move(moving);
    if (moveOnly) {
        auto r = text(QStringLiteral("Moved the pointer to %1.").arg(at.what));
        co_return co_await std::move(r);
    }
    if (!hover) {
        // Left is the default, which also covers double_click and triple_click.
        const QString which = name == QLatin1String("right_click") ? QStringLiteral("right") : name == QLatin1String("middle_click") ? QStringLiteral("middle") : QStringLiteral("left");
        const int count = name == QLatin1String("double_click") ? 2 : name == QLatin1String("triple_click") ? 3 : 1;
        // A multiple click is a run of full clicks with a rising count. A triple click sends press
        // and release with 1, then 2, then 3; the count is what tells the browser that they belong
        // together.
        for (int i = 1; i <= count; ++i)
            for (const char *type : {"mousePressed", "mouseReleased"}) {
                auto clicking = button(tab, QString::fromLatin1(type), which, i, mask, at.x, at.y);
                co_await std::move(clicking);
            }
    }
    auto settling = settle(tab);
    co_await std::move(settling);
    // Holds an entry for each name that run() sends here except mouse_move, which has already
    // answered. A new click action needs one too, or its answer would begin with no verb.
    static const QMap<QString, QString> done{{QStringLiteral("left_click"), QStringLiteral("Clicked")},
                                             {QStringLiteral("right_click"), QStringLiteral("Right-clicked")},
                                             {QStringLiteral("middle_click"), QStringLiteral("Middle-clicked")},
                                             {QStringLiteral("double_click"), QStringLiteral("Double-clicked")},
                                             {QStringLiteral("triple_click"), QStringLiteral("Triple-clicked")},
                                             {QStringLiteral("hover"), QStringLiteral("Hovered over")}};
    QString said = done.value(name) + QLatin1Char(' ') + at.what + QLatin1Char('.');
    // This is a remark and not an error: the event has already been sent, and the model is told
    // which element really received it.
    if (!at.over.isEmpty())
        said += hover ? QStringLiteral(" Something else lies over its middle (%1), so the pointer is over that.").arg(at.over)
                      : QStringLiteral(" Something else lies over its middle (%1), so that is what got the click.").arg(at.over);
    auto r = text(said);
    co_return co_await std::move(r);
}

// Both ends are resolved before the button goes down, so a bad second target fails without leaving
// the page in the middle of a drag.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::drag(Json input, std::shared_ptr<Tab> tab) {
    auto fromResolving = point(tab, input.value("from", Json()), false);
    const Point from = co_await std::move(fromResolving);
    auto toResolving = point(tab, input.value("target", Json()), false);
    const Point to = co_await std::move(toResolving);
    auto moving = move(tab, 0, from.x, from.y);
    co_await std::move(moving);
    auto pressing = button(tab, QStringLiteral("mousePressed"), QStringLiteral("left"), 1, 0, from.x, from.y);
    co_await std::move(pressing);
    // Moves in ten equal steps with the button held, since many pages start a drag only once they
    // see movement. From x 100 to 200 the steps are 110, 120 and so on; the tenth lands exactly on
    // the target.
    for (int i = 1; i <= 10; ++i) {
        auto step = move(tab, 0, from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10, 1);
        co_await std::move(step);
    }
    auto releasing = button(tab, QStringLiteral("mouseReleased"), QStringLiteral("left"), 1, 0, to.x, to.y);
    co_await std::move(releasing);
    auto settling = settle(tab);
    co_await std::move(settling);
    auto r = text(QStringLiteral("Dragged from %1 to %2.").arg(from.what, to.what));
    co_return co_await std::move(r);
}

QCoro::Task<ClaudeToolResult> ClaudeBrowser::leftButton(bool down, Json input, std::shared_ptr<Tab> tab) {
    auto resolving = point(tab, input.value("target", Json()), false);
    const Point at = co_await std::move(resolving);
    // For a release the move is sent as a drag, because the button was pressed by an earlier
    // action. This lets left_mouse_down, mouse_move and left_mouse_up be put together by the
    // model.
    auto moving = move(tab, 0, at.x, at.y, down ? 0 : 1);
    co_await std::move(moving);
    auto sending = button(tab, down ? QStringLiteral("mousePressed") : QStringLiteral("mouseReleased"), QStringLiteral("left"), 1, 0, at.x, at.y);
    co_await std::move(sending);
    // Only a release waits for the page to settle; a press answers straight away, with the button
    // still down.
    if (!down) {
        auto settling = settle(tab);
        co_await std::move(settling);
    }
    auto r = text(QStringLiteral("%1 the left button at %2.").arg(down ? QStringLiteral("Pressed") : QStringLiteral("Released"), at.what));
    co_return co_await std::move(r);
}

QCoro::Task<ClaudeToolResult> ClaudeBrowser::scroll(Json input, std::shared_ptr<Tab> tab) {
    auto resolving = point(tab, input.value("target", Json()), false);
    const Point at = co_await std::move(resolving);
    // Counted in wheel steps: 3 when absent, and held between 1 and 10.
    const qint64 amount = wholeIn(input, "scroll_amount", 3, 1, 10);
    const QString direction = input.contains("scroll_direction") ? textIn(input, "scroll_direction") : QStringLiteral("down");
    double dx = 0, dy = 0;
    // Each step is 100 pixels, and positive values go down or right. An amount of 3 gives a deltaY
    // of 300 for down and -300 for up. A wrong direction throws before any event is sent.
    if (direction == QLatin1String("up"))
        dy = -100.0 * amount;
    else if (direction == QLatin1String("down"))
        dy = 100.0 * amount;
    else if (direction == QLatin1String("left"))
        dx = -100.0 * amount;
    else if (direction == QLatin1String("right"))
        dx = 100.0 * amount;
    else
        throw Fail(QStringLiteral("Error: scroll_direction must be up, down, left or right, not \"%1\".").arg(direction));
    // The wheel acts on what lies under the pointer, so the pointer is put there first.
    auto moving = move(tab, 0, at.x, at.y);
    co_await std::move(moving);
    auto wheel = cdp(QStringLiteral("Input.dispatchMouseEvent"),
                     Json{{"type", "mouseWheel"}, {"x", at.x}, {"y", at.y}, {"deltaX", dx}, {"deltaY", dy}, {"modifiers", 0}}, tab->session);
    co_await std::move(wheel);
    // The page needs a moment to carry out the scroll; read at once, the position below could
    // still be the old one.
    auto pause = stelvane::sleepFor(250);
    co_await std::move(pause);
    auto reading = js(tab, claude_page::scrollPosition());
    const Json where = co_await std::move(reading);
    auto r = text(QStringLiteral("Scrolled %1 by %2 at %3; the page is now scrolled to (%4, %5).")
                      .arg(direction)
                      .arg(amount)
                      .arg(at.what)
                      .arg(where.is_object() ? where.value("x", qint64(0)) : 0)
                      .arg(where.is_object() ? where.value("y", qint64(0)) : 0));
    co_return co_await std::move(r);
}

QCoro::Task<ClaudeToolResult> ClaudeBrowser::scrollTo(Json input, std::shared_ptr<Tab> tab) {
    const QString ref = refOf(input.value("target", Json()));
    auto scrolling = js(tab, claude_page::scrollTo(ref));
    const Json done = co_await std::move(scrolling);
    // Only a literal true counts as success; any other answer is reported as a stale reference.
    if (done != Json(true))
        throw Fail(staleWords(ref));
    auto settling = settle(tab);
    co_await std::move(settling);
    auto r = text(QStringLiteral("Scrolled %1 into view.").arg(ref));
    co_return co_await std::move(r);
}

QCoro::Task<ClaudeToolResult> ClaudeBrowser::typeText(Json input, std::shared_ptr<Tab> tab) {
    const QString given = textIn(input, "text");
    if (given.isEmpty())
        throw Fail(QStringLiteral("Error: No text was given to type."));
    // Line breaks are typed as Enter and the rest is inserted line by line. "a\nb\n" splits into
    // "a", "b" and an empty last piece, which gives a, Enter, b, Enter.
    const QStringList lines = given.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].isEmpty()) {
            // Inserts the line in one go, without key events for its characters. Pages that need
            // real key strokes are served by the key action.
            auto inserting = cdp(QStringLiteral("Input.insertText"), Json{{"text", toStd(lines[i])}}, tab->session);
            co_await std::move(inserting);
        }
        // There is one Enter between two pieces and none after the last. As a real key press it
        // can also submit a form or send a message.
        if (i + 1 < lines.size()) {
            auto enter = press(tab, QStringLiteral("Enter"));
            co_await std::move(enter);
        }
    }
    auto settling = settle(tab);
    co_await std::move(settling);
    // Counts UTF-16 units, line breaks included: "a\nb" is 3, and an emoji outside the basic plane
    // is 2.
    auto r = text(QStringLiteral("Typed %1 characters.").arg(given.size()));
    co_return co_await std::move(r);
}

// "key" presses combinations in turn; "hold_key" holds one; "wait" only waits.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::keys(QString name, Json input, std::shared_ptr<Tab> tab) {
    if (name == QLatin1String("wait")) {
        const qint64 ms = durationIn(input);
        auto waiting = stelvane::sleepFor(ms);
        co_await std::move(waiting);
        auto r = text(QStringLiteral("Waited %1 seconds.").arg(secondsWords(ms)));
        co_return co_await std::move(r);
    }
    const QString given = textIn(input, "text").trimmed();
    if (name == QLatin1String("hold_key")) {
        const qint64 ms = durationIn(input);
        // The whole text is one combination here; unlike the key action, it is not split at
        // spaces.
        auto holding = press(tab, given, ms);
        co_await std::move(holding);
        auto settling = settle(tab);
        co_await std::move(settling);
        auto r = text(QStringLiteral("Held %1 for %2 seconds.").arg(given, secondsWords(ms)));
        co_return co_await std::move(r);
    }
    if (given.isEmpty())
        throw Fail(QStringLiteral("Error: No key was given."));
    const qint64 count = wholeIn(input, "repeat", 1, 1, 100);
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList combinations = given.split(spaces, Qt::SkipEmptyParts);
    // The whole sequence is repeated, not each key by itself: "Down Enter" with a repeat of 2
    // presses Down, Enter, Down, Enter. A name that fails ends the run, but the presses before it
    // have already reached the page.
    for (qint64 i = 0; i < count; ++i)
        for (const QString &c : combinations) {
            auto pressing = press(tab, c);
            co_await std::move(pressing);
        }
    // Settles once after the last press, so a long sequence does not wait after each key.
    auto settling = settle(tab);
    co_await std::move(settling);
    auto r = text(QStringLiteral("Pressed %1%2.").arg(given, count >= 2 ? QStringLiteral(" %1 times").arg(count) : QString()));
    co_return co_await std::move(r);
}

// read_page and find share one page script and differ only in the options passed to it.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::readPage(QString name, Json input, std::shared_ptr<Tab> tab) {
    const bool finding = name == QLatin1String("find");
    const QString query = textIn(input, "query").trimmed();
    if (finding && query.isEmpty())
        throw Fail(QStringLiteral("Error: find needs a query."));
    Json options = Json::object();
    // find always searches with filter "all" and a depth of 1000; a filter, depth or ref in its
    // input is not looked at.
    if (finding) {
        options["filter"] = "all";
        options["depth"] = 1000;
        options["query"] = toStd(query);
    } else {
        if (input.contains("filter"))
            options["filter"] = input["filter"];
        // Without a depth, read_page uses 15; values sent by the model are held between 1 and
        // 1000.
        options["depth"] = wholeIn(input, "depth", 15, 1, 1000);
        if (input.contains("ref"))
            options["ref"] = input["ref"];
    }
    options["most"] = 50000;
    // The options travel to the page as JSON text built into the script's expression.
    auto reading = js(tab, claude_page::snapshot(QString::fromUtf8(stelvane::dumpJson(options))));
    const Json answer = co_await std::move(reading);
    if (!answer.is_object())
        throw Fail(QStringLiteral("Error: The page could not be read."));
    // The script marks a stale reference inside its object, so this is told apart from a page that
    // could not be read at all.
    if (answer.contains("stale") && answer["stale"] == true)
        throw Fail(staleWords(textIn(input, "ref")));
    auto r = text(textIn(answer, "text"));
    co_return co_await std::move(r);
}

QCoro::Task<ClaudeToolResult> ClaudeBrowser::pageText(std::shared_ptr<Tab> tab) {
    auto reading = js(tab, claude_page::pageText());
    const Json answer = co_await std::move(reading);
    // Three or more line breaks in a row become two, which leaves at most one blank line between
    // paragraphs.
    static const QRegularExpression breaks(QStringLiteral("\n{3,}"));
    QString said = (answer.is_string() ? toQString(answer.get<std::string>()) : QString()).replace(breaks, QStringLiteral("\n\n")).trimmed();
    // The limit applies to the tidied text, so blank lines that were removed do not use it up. The
    // note comes on top of the 50,000 characters.
    if (said.size() > 50000)
        said = said.left(50000) + QStringLiteral("\n\n(The text was cut at 50,000 characters.)");
    auto r = text(said.isEmpty() ? QStringLiteral("(The page has no text.)") : said);
    co_return co_await std::move(r);
}

QCoro::Task<ClaudeToolResult> ClaudeBrowser::formInput(Json input, std::shared_ptr<Tab> tab) {
    const QString ref = refOf(input.value("target", Json()));
    const Json value = input.value("value", Json());
    // Null, lists and objects are refused before the page is touched; a missing value arrives here
    // as null.
    if (!value.is_string() && !value.is_number() && !value.is_boolean())
        throw Fail(QStringLiteral("Error: value must be a string, a number or a boolean."));
    auto filling = js(tab, claude_page::formFill(ref, value));
    const Json answer = co_await std::move(filling);
    if (!answer.is_object())
        throw Fail(QStringLiteral("Error: The element could not be set."));
    // The script answers with either "error" or "ok". The error "stale" gets the shared wording,
    // any other is passed on after "Error: ", and "ok" holds the finished sentence for the model.
    const QString error = textIn(answer, "error");
    if (error == QLatin1String("stale"))
        throw Fail(staleWords(ref));
    if (!error.isEmpty())
        throw Fail(QStringLiteral("Error: ") + error);
    auto settling = settle(tab);
    co_await std::move(settling);
    auto r = text(textIn(answer, "ok"));
    co_return co_await std::move(r);
}

// The tab actions answer the state block alone.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::tabAction(QString name, Json input, std::shared_ptr<Tab> tab) {
    // Wraps a single block as the whole answer. These actions have no words of their own, so they
    // do not go through text().
    auto only = [](Json block) { return ClaudeToolResult{false, Json::array({std::move(block)})}; };
    if (name == QLatin1String("new_tab")) {
        auto making = newTab();
        const auto made = co_await std::move(making);
        try {
            auto syncing = sync(true);
            co_await std::move(syncing);
        } catch (const std::exception &) {
            // The new tab stands either way.
        }
        // Set after the sync, so the new tab ends up current whatever the sync did.
        _current = made;
        co_return only(state(true, made->id));
    }
    if (name == QLatin1String("list_tabs"))
        co_return only(state(false));
    // The tab passed in is already chosen, so this check makes sure that the model named one
    // itself. Without it, close_tab could close a tab that was never mentioned.
    if (!input.contains("tab_id") || input["tab_id"].is_null())
        throw Fail(QStringLiteral("Error: %1 needs a tab_id.").arg(name));
    if (name == QLatin1String("switch_tab")) {
        // Set before the call below, so a failure to bring the tab to the front does not undo the
        // switch.
        _current = tab;
        try {
            auto front = cdp(QStringLiteral("Page.bringToFront"), Json::object(), tab->session);
            co_await std::move(front);
        } catch (const std::exception &) {
            // Only a headless window's order; the tab is current all the same.
        }
        co_return only(state(false));
    }
    // Reached by close_tab, the one name left. The command carries no session, since it goes to
    // the browser as a whole and not to the page being closed.
    auto closing = cdp(QStringLiteral("Target.closeTarget"), Json{{"targetId", toStd(tab->target)}});
    co_await std::move(closing);
    std::erase(_tabs, tab);
    // If the closed tab was current, the last one in the list takes over, or none when the list is
    // empty. Of tabs A, B and C with B current, closing B makes C current, while closing A leaves
    // B.
    if (_current == tab)
        _current = _tabs.empty() ? nullptr : _tabs.back();
    // Gives the browser time to finish closing the target before the list of tabs is synced again.
    auto pause = stelvane::sleepFor(100);
    co_await std::move(pause);
    auto syncing = sync(true);
    co_await std::move(syncing);
    co_return only(state(false));
}

// Finds the action by name and waits for its result. The methods take their input and tab by
// value, so both stay alive while an action is suspended.
QCoro::Task<ClaudeToolResult> ClaudeBrowser::run(QString name, Json input, std::shared_ptr<Tab> tab) {
    using Action = std::function<QCoro::Task<ClaudeToolResult>(ClaudeBrowser *, QString, Json, std::shared_ptr<Tab>)>;
    // Built once and shared by all browsers, so each entry is given the browser as an argument and
    // captures nothing. A new action needs its name here, and also in the method it leads to if
    // that method tells names apart.
    static const std::vector<std::pair<QStringList, Action>> actions{
        {{QStringLiteral("navigate")}, [](ClaudeBrowser *b, QString, Json i, std::shared_ptr<Tab> t) { return b->navigate(std::move(i), t); }},
        {{QStringLiteral("screenshot")}, [](ClaudeBrowser *b, QString, Json, std::shared_ptr<Tab> t) { return b->screenshot(t); }},
        {{QStringLiteral("zoom")}, [](ClaudeBrowser *b, QString, Json i, std::shared_ptr<Tab> t) { return b->zoom(std::move(i), t); }},
        {{QStringLiteral("left_click"), QStringLiteral("right_click"), QStringLiteral("middle_click"), QStringLiteral("double_click"),
          QStringLiteral("triple_click"), QStringLiteral("hover"), QStringLiteral("mouse_move")},
         [](ClaudeBrowser *b, QString n, Json i, std::shared_ptr<Tab> t) { return b->pointer(std::move(n), std::move(i), t); }},
        {{QStringLiteral("left_click_drag")}, [](ClaudeBrowser *b, QString, Json i, std::shared_ptr<Tab> t) { return b->drag(std::move(i), t); }},
        {{QStringLiteral("left_mouse_down"), QStringLiteral("left_mouse_up")},
         [](ClaudeBrowser *b, QString n, Json i, std::shared_ptr<Tab> t) { return b->leftButton(n == QLatin1String("left_mouse_down"), std::move(i), t); }},
        {{QStringLiteral("scroll")}, [](ClaudeBrowser *b, QString, Json i, std::shared_ptr<Tab> t) { return b->scroll(std::move(i), t); }},
        {{QStringLiteral("scroll_to")}, [](ClaudeBrowser *b, QString, Json i, std::shared_ptr<Tab> t) { return b->scrollTo(std::move(i), t); }},
        {{QStringLiteral("type")}, [](ClaudeBrowser *b, QString, Json i, std::shared_ptr<Tab> t) { return b->typeText(std::move(i), t); }},
        {{QStringLiteral("key"), QStringLiteral("hold_key"), QStringLiteral("wait")},
         [](ClaudeBrowser *b, QString n, Json i, std::shared_ptr<Tab> t) { return b->keys(std::move(n), std::move(i), t); }},
        {{QStringLiteral("read_page"), QStringLiteral("find")},
         [](ClaudeBrowser *b, QString n, Json i, std::shared_ptr<Tab> t) { return b->readPage(std::move(n), std::move(i), t); }},
        {{QStringLiteral("get_page_text")}, [](ClaudeBrowser *b, QString, Json, std::shared_ptr<Tab> t) { return b->pageText(t); }},
        {{QStringLiteral("form_input")}, [](ClaudeBrowser *b, QString, Json i, std::shared_ptr<Tab> t) { return b->formInput(std::move(i), t); }},
        {{QStringLiteral("new_tab"), QStringLiteral("list_tabs"), QStringLiteral("switch_tab"), QStringLiteral("close_tab")},
         [](ClaudeBrowser *b, QString n, Json i, std::shared_ptr<Tab> t) { return b->tabAction(std::move(n), std::move(i), t); }},
    };
    for (const auto &[names, action] : actions)
        if (names.contains(name)) {
            auto r = action(this, name, std::move(input), tab);
            co_return co_await std::move(r);
        }
    // A name outside the table ends as an error for the model, the same way as a failed action.
    throw Fail(QStringLiteral("Error: ") + name + QStringLiteral(" is not enabled in this environment."));
}

} // namespace quorvel
