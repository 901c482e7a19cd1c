/*
 * Drives the chips and lines shown with messages by simulated mouse clicks and checks what reaches
 * the services behind them. Most tests build a widget from a recording set of services, click it,
 * then compare the recorded calls and the toasts with exact strings. The recorder answers without
 * suspending, so expectations can follow a click directly; where an answer arrives later, or the
 * call goes through the phone channel, the test runs the event loop until it has come. The
 * remaining tests measure wrapped text at several font sizes, look at a painted corner pixel and
 * compare icon names.
 */
#include "quorvel_screens/plugins/cards/card_look.h"
#include "quorvel_screens/plugins/cards/message_chips.h"
#include "quorvel_screens/plugins/cards/conversation_views.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/tests/controls/controls_fixture.h"

#include <QCoro/QCoroSignal>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::plugin_cards;

namespace {

// Records every call, answering no where told.
struct ChipRig {
    // The lambdas hold this rig's address, so the rig has to outlive each widget given these
    // services. The set is returned by value, which lets a test replace one entry before handing
    // it over. The write entry is left unset here; tests that need writing add their own.
    ChipServices services()
    {
        ChipServices s;
        s.copy = [this](QString v) -> QCoro::Task<void> {
            done << "copy:" + v;
            co_return;
        };
        // The notes come before the title in the parameters, but the record puts the title first
        // and the notes after the bar. Both are filled in by one two-argument call, so a percent
        // sign inside the title is not taken for a place marker.
        s.addEvent = [this](bool allDay, qint64 at, QString notes, QString title) -> QCoro::Task<bool> {
            done << QString("event:%1:%2:%3|%4").arg(allDay).arg(at).arg(title, notes);
            co_return yes;
        };
        s.openMap = [this](QString v) -> QCoro::Task<bool> {
            done << "map:" + v;
            co_return yes;
        };
        s.addContact = [this](QString v) -> QCoro::Task<bool> {
            done << "contact:" + v;
            co_return yes;
        };
        // The call is recorded before it can throw, so a refused block still appears in the list
        // of calls. The flag prints as 1 for blocking and 0 for unblocking.
        s.setBlocked = [this](QString v, bool on) -> QCoro::Task<void> {
            done << QString("block:%1:%2").arg(v).arg(on);
            if (!blockWorks)
                throw std::runtime_error("permission denied");
            co_return;
        };
        s.remind = [this](qint64 at, QString body, qint64 thread, QString title) -> QCoro::Task<bool> {
            done << QString("remind:%1:%2:%3|%4").arg(at).arg(thread).arg(title, body);
            co_return yes;
        };
        // A leading exclamation mark records that the toast was a danger one, so a single string
        // comparison covers both the words and the tone.
        s.toast = [this](const QString &t, bool danger) { toasts << (danger ? "!" : "") + t; };
        return s;
    }
    // One answer shared by events, maps, contacts and reminders. It is read when a call is made,
    // so a test may change it after taking the services. Copying returns nothing and is not
    // affected.
    bool yes = true;
    bool blockWorks = true;
    QStringList done;
    QStringList toasts;
};

} // namespace

TEST(ActionChipsRun, EachKindAndItsWords) {
    ChipRig rig;
    rig.yes = false;
    const QString longText = QString("Dinner at the harbour restaurant with everyone from the office, ") +
                             "bring a coat and your appetite";
    // The event title is cut at 60 characters, so the text must be longer than that for the cut to
    // be exercised at all.
    ASSERT_GT(longText.size(), 60);
    QList<MessageAction> actions{{"code", "Copy 482913", "482913", 0, false},
                                 {"event", "Friday 7:30 PM", longText, 1772827800123, false},
                                 {"map", "Open in Maps", "221 Baker Street", 0, false}};
    ActionChips chips(actions, rig.services());
    chips.resize(360, 80);
    chips.show();
    ASSERT_EQ(chips.chips().size(), 3);
    EXPECT_EQ(chips.chips()[1]->accessibleName().toStdString(), "Add to calendar, Friday 7:30 PM");
    // Clicking in chip order fixes the order of the recorded calls, which the checks below read by
    // position.
    for (IconChip *c : chips.chips())
        QTest::mouseClick(c, Qt::LeftButton);
    EXPECT_EQ(rig.done.value(0).toStdString(), "copy:482913");
    // The start loses its milliseconds: 1772827800123 becomes 1772827800000, still counted in
    // milliseconds. The title is the first 60 characters with an ellipsis, while the notes keep
    // the whole text.
    EXPECT_EQ(rig.done.value(1).toStdString(),
              ("event:0:1772827800000:" + longText.left(60) + "…|" + longText).toStdString()); // whole seconds
    // Copying has no answer to refuse, so it reports success even here; the event and the map each
    // get their own words for a no.
    EXPECT_EQ(rig.toasts.join(" / ").toStdString(), "Copied 482913 / No calendar app to add it to / No map app to open it");
    // The outer spaces are trimmed and the line break becomes a space, giving a title on one line.
    EXPECT_EQ(ActionChips::eventTitle(" Lunch\nat noon ").toStdString(), "Lunch at noon");
}

// The phone's own channel, recording what it is asked and saying yes.
struct ChipsPhone : SmsCalls {
    QList<std::pair<QString, QVariantMap>> calls;
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        calls.append({method, arguments.toMap()});
        co_return QVariant(true);
    }
};

// An event chip on the phone's own link hands the phone its start in whole
// seconds, as the channel takes it.
TEST(ActionChipsOnThePhone, AnEventStartsInWholeSecondsOnTheChannel) {
    // The test keeps its own shared pointer to the channel so that it can read the recorded calls
    // after handing it to the link.
    auto native = std::make_shared<ChipsPhone>();
    Sms phone;
    phone.setChannel(native);
    ASSERT_TRUE(phone.can());
    QWidget page;
    // Both the page and its child live on the stack. The chips are declared after the page, so
    // they are destroyed first and leave it before it deletes its remaining children.
    ActionChips chips({{"event", "Friday 7:30 PM", "Dinner on Friday", 1772827800123, false}},
                      chipServicesOf(&phone, &page), &page);
    page.resize(360, 80);
    page.show();
    QTest::mouseClick(chips.chips().first(), Qt::LeftButton);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !native->calls.isEmpty(); }));
    EXPECT_EQ(native->calls.first().first.toStdString(), "addEvent");
    // The channel counts in seconds, unlike the chip's service: 1772827800123 milliseconds arrive
    // as 1772827800.
    EXPECT_EQ(native->calls.first().second.value("begin").toLongLong(), 1772827800LL);
    EXPECT_EQ(native->calls.first().second.value("title").toString().toStdString(), "Dinner on Friday");
    EXPECT_FALSE(native->calls.first().second.value("allDay").toBool());
}

TEST(StrangerLineButtons, WordsSaveBlockAndNotNow) {
    EXPECT_EQ(StrangerLine::wordsFor("business").toStdString(), "Not in your contacts · looks like a business");
    EXPECT_EQ(StrangerLine::iconFor("business").toStdString(), "receipt");
    EXPECT_EQ(StrangerLine::wordsFor("person").toStdString(), "Not in your contacts · could be someone you know");
    ChipRig rig;
    // Both refusals are arranged at once: the contact is answered with no, and the block throws.
    rig.yes = false;
    rig.blockWorks = false;
    bool away = false;
    StrangerLine line("+14155550134", "spam", [&] { away = true; }, rig.services());
    line.resize(400, 60);
    line.show();
    QTest::mouseClick(line.button("Save"), Qt::LeftButton);
    QTest::mouseClick(line.button("Block"), Qt::LeftButton);
    QTest::mouseClick(line.button("Not now"), Qt::LeftButton);
    EXPECT_TRUE(away);
    // Not now adds no call of its own. The final 1 shows that the block was asked to be switched
    // on.
    EXPECT_EQ(rig.done.join(" ").toStdString(), "contact:+14155550134 block:+14155550134:1");
    // A refused save is an ordinary toast, while a failed block is a danger toast ending in the
    // exception's own text.
    EXPECT_EQ(rig.toasts.join(" / ").toStdString(),
              "No contacts app to save it in / !Couldn't block: permission denied");
    // Not now only runs the callback given to the line; taking the line off the screen is left to
    // whoever supplied that callback.
    EXPECT_TRUE(line.isVisible()); // the line stays
}

TEST(ReplyAndPromiseChips, WritingRemindingAndTheirTexts) {
    ChipRig rig;
    QStringList written;
    // A copy of the services gets a writer here, while the rig itself stays without one for the
    // disabled case below.
    ChipServices s = rig.services();
    s.write = [&](const QString &t) { written << t; };
    ReplyChips replies({"Sounds good", "Works for me"}, s);
    replies.show();
    EXPECT_EQ(replies.chips()[0]->accessibleName().toStdString(), "Reply: Sounds good");
    QTest::mouseClick(replies.chips()[1], Qt::LeftButton);
    EXPECT_EQ(written, QStringList{"Works for me"});
    ReplyChips cannot({"Okay"}, rig.services()); // nothing to write into
    EXPECT_FALSE(cannot.chips()[0]->isEnabled());

    // The label is lowercased for Later because it stands mid-sentence, but the day name in the
    // next case keeps its capital.
    EXPECT_EQ(PromiseChip::labelFor({0, "Later"}).toStdString(), "You promised something · remind me later");
    EXPECT_EQ(PromiseChip::labelFor({0, "Friday 9:00 AM"}).toStdString(),
              "You promised something · remind me Friday 9:00 AM");
    // Without a name the title stops before the word with; for Ann it becomes "Follow up with
    // Ann", as the recorded reminder shows.
    EXPECT_EQ(PromiseChip::titleFor("").toStdString(), "Follow up");
    PromiseChip promise(42, "Ann", "I'll send it later", {1000, "Later"}, rig.services());
    promise.show();
    QTest::mouseClick(promise.chip(), Qt::LeftButton);
    // The record reads time, thread, title, then body: 1000 and 42 are the values given to the
    // chip, and the body is the promise as it was written.
    EXPECT_EQ(rig.done.last().toStdString(), "remind:1000:42:Follow up with Ann|I'll send it later");
    EXPECT_EQ(rig.toasts.last().toStdString(), "I'll remind you");
}

// Wrapped words fill every line they are allowed before the ellipsis, at
// each font size (some lay out taller than whole line spacings), and never
// take more lines than that.
TEST(WrapTextLines, TwoLinesAreUsedBeforeTheCutAtEverySize) {
    const QString words = QStringLiteral("Not in your contacts · could be someone you know");
    for (const char *size : {"xs", "sm", "md", "lg"}) {
        WrapText text(QStringLiteral("words"), QString::fromLatin1(size), QFont::Medium, QStringLiteral("app-ink-2"), 2);
        text.setText(words);
        const QFontMetrics m(fontAt(&text, QString::fromLatin1(size), QFont::Medium));
        // Counts lines by comparing measured heights instead of dividing by the line spacing,
        // since some sizes lay out taller than whole spacings. Up to the height of one X is one
        // line, up to two stacked is two, and anything taller counts as 3. The rectangle is 1 <<
        // 20 high so that height never limits the layout.
        const auto linesAt = [&](int width) {
            const int h = m.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text.shownAt(width)).height();
            const int one = m.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, QStringLiteral("X")).height();
            return h <= one ? 1 : h <= m.boundingRect(QRect(0, 0, width, 1 << 20), 0, QStringLiteral("X\nX")).height() ? 2 : 3;
        };
        // Narrow enough that the words need more than two lines.
        const int width = m.horizontalAdvance(QStringLiteral("Not in your")) + 4;
        EXPECT_TRUE(text.shownAt(width).endsWith(QStringLiteral("…"))) << size;
        EXPECT_EQ(linesAt(width), 2) << size << " " << text.shownAt(width).toStdString();
        // The height the widget asks for has to match the text after the cut, or the layout would
        // clip it or leave a gap.
        EXPECT_EQ(text.heightForWidth(width),
                  m.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text.shownAt(width)).height());
        EXPECT_EQ(text.shownAt(m.horizontalAdvance(words) + 4), words) << "room for all: uncut";
    }
}

// A block answered after the line was put away tells nothing.
TEST(StrangerLineButtons, ABlockAnsweredAfterTheLineWentAwayShowsNoToast) {
    ChipRig rig;
    QTimer answer;
    answer.setSingleShot(true);
    bool answered = false;
    ChipServices s = rig.services();
    // This block waits for the timer, so the test decides when the answer comes. The timer and the
    // flag are captured by reference and must outlive the waiting coroutine.
    s.setBlocked = [&](QString, bool) -> QCoro::Task<void> {
        co_await qCoro(&answer, &QTimer::timeout);
        answered = true;
    };
    StrangerLine line("+14155550134", "spam", [] {}, s);
    line.resize(400, 60);
    line.show();
    QTest::mouseClick(line.button("Block"), Qt::LeftButton);
    // The line is hidden before the timer is even started, so the answer cannot arrive while it is
    // still visible.
    line.hide();
    answer.start(0);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return answered; }));
    // The flag is set just before the task ends. This extra turn lets the code waiting on it
    // continue, so a late toast would be caught.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.toasts.isEmpty()) << rig.toasts.join(" / ").toStdString();
}

// The line's box takes its corners from the look's large radius: a look
// whose large radius is none draws square corners.
TEST(StrangerLineLook, TheBoxCornersFollowTheLooksLargeRadius) {
    brisomar::testing::Themed themed;
    const brisomar::ShippedSheets shipped = brisomar::loadShippedSheets();
    // The extra rule is parsed last so that its 0px radius overrides the one in the shipped
    // sheets. The check below confirms that it took effect before any pixels are judged.
    themed.theme_->setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
        {shipped.tokens, shipped.ink, shipped.app, QStringLiteral(":root { --brisomar-radius-lg: 0px; }")})));
    ASSERT_EQ(themed.tokens()->radius(QStringLiteral("lg")), 0);
    ChipRig rig;
    auto *line = themed.add(new StrangerLine("+14155550134", "spam", [] {}, rig.services()));
    themed.show();
    const QImage shot = line->grab().toImage();
    // The box stands 12 in from the sides and 8 down; its corner pixel is
    // inked only when the corner is square.
    const QColor corner = shot.pixelColor(12, 8);
    // This pixel lies outside the box, so it gives the plain background to compare the corner
    // with.
    const QColor ground = shot.pixelColor(2, 2);
    EXPECT_NE(corner.rgba(), ground.rgba()) << corner.name(QColor::HexArgb).toStdString();
}

// Each action's chip carries its own drawing: a parcel for a tracking
// number, a calendar with a plus for an event.
TEST(ActionChipsLook, EachKindCarriesItsIcon) {
    ChipRig rig;
    QList<MessageAction> actions{{"code", "Copy 482913", "482913", 0, false},
                                 {"track", "Track parcel", "1Z999AA10123456784", 0, false},
                                 {"event", "Friday 7:30 PM", "Dinner", 1772827800123, false},
                                 {"map", "Open in Maps", "221 Baker Street", 0, false},
                                 {"call", "Call", "+14155550134", 0, false}};
    ActionChips chips(actions, rig.services());
    ASSERT_EQ(chips.chips().size(), 5);
    // The names are in the same order as the actions above, since they are compared by index.
    const QStringList want{"copy", "package", "calendar-plus", "target", "phone"};
    for (int i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].toStdString());
        EXPECT_EQ(chips.chips()[i]->icon().toStdString(), want[i].toStdString());
        // Matching names alone would not show that anything can be drawn, so each name is also
        // looked up in the icon set.
        EXPECT_TRUE(stelvane::icons::iconNamed(want[i]).has_value()) << "a drawing of that name";
    }
}
