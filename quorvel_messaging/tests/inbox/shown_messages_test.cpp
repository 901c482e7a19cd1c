// A chat's shown messages kept per message: after a change only the records
// that changed are made again, and the list is the one a full remake gives.

#include "quorvel_messaging/inbox/shown_messages.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvel {
namespace {

using stelvane::Json;

// Makes one record per stamp, with a text drawn from it: {1, 2} gives the texts m1 and m2.
Json records(std::initializer_list<int> stamps) {
    Json out = Json::array();
    for (const int ts : stamps)
        out.push_back(Json{{"ts", ts}, {"text", "m" + std::to_string(ts)}});
    return out;
}

// Each message's id and text, with the reader's name as the context gives it.
QStringList seen(const QList<InboxMessage> &list) {
    QStringList out;
    for (const InboxMessage &m : list)
        out.append(m.id + QLatin1Char(':') + m.text + QLatin1Char(':') + m.sender);
    return out;
}

// Turns a record into a message and counts its calls in made, which is how the tests tell a kept
// message from one made again. The sender comes from name and not from the record, so a new name
// changes every message while the list stays the same.
struct Maker {
    int made = 0;
    QString name = QStringLiteral("Ann");
    InboxMessage operator()(const Json &r) {
        ++made;
        InboxMessage m;
        m.id = QString::number(r.value("ts", 0));
        m.text = QString::fromStdString(r.value("text", std::string()));
        m.sender = name;
        return m;
    }
};

TEST(ShownMessages, OnlyChangedRecordsAreMadeAgainAndTheListIsAsIfRemade) {
    struct Case {
        const char *what;
        std::function<void(Json &list, QString &name)> change;
        int made;
    };
    // The last value is how many records must be made again. An insertion costs 1 and a removal 0
    // although later records shift, so messages can't be kept by position alone. The number 7 is
    // no record and never reaches the maker.
    const QList<Case> cases = {
        {"nothing", [](Json &, QString &) {}, 0},
        {"one changed", [](Json &l, QString &) { l[2]["text"] = "edited"; }, 1},
        {"two changed apart", [](Json &l, QString &) { l[0]["text"] = "a"; l[4]["text"] = "b"; }, 2},
        {"one removed", [](Json &l, QString &) { l.erase(l.begin() + 1); }, 0},
        {"one inserted", [](Json &l, QString &) { l.insert(l.begin() + 2, Json{{"ts", 25}, {"text", "new"}}); }, 1},
        {"one added", [](Json &l, QString &) { l.push_back(Json{{"ts", 9}, {"text", "last"}}); }, 1},
        {"a name changed", [](Json &, QString &name) { name = QStringLiteral("Bea"); }, 5},
        {"not an object", [](Json &l, QString &) { l.insert(l.begin(), 7); }, 0},
        {"all gone", [](Json &l, QString &) { l = Json::array(); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShownMessages shown;
        Maker maker;
        Json list = records({1, 2, 3, 4, 5});
        // Reads the name through a reference at each call, so a name changed below is seen on the
        // next look.
        const auto context = [&maker] { return Json(maker.name.toStdString()); };
        const auto make = [&maker](const Json &r) { return maker(r); };
        const QList<InboxMessage> before = shown.of(QStringLiteral("c"), &list, 1, context, make);
        ASSERT_EQ(maker.made, 5);
        const QStringList wasSeen = seen(before);

        c.change(list, maker.name);
        // Counting restarts before the call with the old revision, so a message made there would
        // also show in the count checked below.
        maker.made = 0;
        // Nothing is looked at while the revision stands.
        EXPECT_EQ(seen(shown.of(QStringLiteral("c"), &list, 1, context, make)), wasSeen);
        // Only the new revision number makes the changed list count; the pointer is the same as
        // before.
        const QList<InboxMessage> after = shown.of(QStringLiteral("c"), &list, 2, context, make);
        EXPECT_EQ(maker.made, c.made);

        // An object that has kept nothing must make the whole list, which gives the result to
        // compare with.
        ShownMessages fresh;
        Maker again;
        again.name = maker.name;
        EXPECT_EQ(seen(after), seen(fresh.of(QStringLiteral("c"), &list, 1, [&again] {
            return Json(again.name.toStdString());
        }, [&again](const Json &r) { return again(r); })));
        // The list read before is untouched.
        EXPECT_EQ(seen(before), wasSeen);
    }
}

TEST(ShownMessages, ClearingMakesEveryMessageAgain) {
    ShownMessages shown;
    Maker maker;
    const Json list = records({1, 2});
    const auto make = [&maker](const Json &r) { return maker(r); };
    // The list and revision are the same in both calls, so only clear() can cause the second
    // making: 2 + 2 = 4. An empty context function is accepted, and a null list gives no messages.
    shown.of(QStringLiteral("c"), &list, 1, {}, make);
    shown.clear();
    shown.of(QStringLiteral("c"), &list, 1, {}, make);
    EXPECT_EQ(maker.made, 4);
    EXPECT_TRUE(shown.of(QStringLiteral("none"), nullptr, 1, {}, make).isEmpty());
}

} // namespace
} // namespace quorvel
