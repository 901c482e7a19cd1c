// Reacting to a message in a conversation of the started console, by the
// message's menu: the reaction is counted in the usage, and a reaction that
// cannot go out says so as a danger.

#include "stelvane_admin/tests/admin/started_console.h"

#include "stelvane_admin/client_window.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/list_entry.h"
#include "stelvane_base/words.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

namespace stelvane::admin {
namespace {

ClientHost *reactingHost() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QWidget *root = top->findChild<QWidget *>("admin-root"))
            if (const ClientDoor *door = ClientDoorScope::peek(root); door && door->host)
                return door->host;
    return nullptr;
}

// The usage records of this event, as kept by the console's counter.
QList<nlohmann::ordered_json> usageOf(ClientCore &core, const std::string &event) {
    QList<nlohmann::ordered_json> out;
    auto *counted = dynamic_cast<quorvel::QuietAnalytics *>(core.analytics);
    if (!counted)
        return out;
    for (const QByteArray &line : counted->queue()) {
        const auto record = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
        if (record.is_object() && record.value("event", std::string()) == event)
            out.append(record);
    }
    return out;
}

std::optional<brisomar::BrisomarToastProvider::Entry> toastSaying(const QString &start) {
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *provider : top->findChildren<brisomar::BrisomarToastProvider *>())
            for (const auto &e : provider->entries())
                if (e.message.startsWith(start))
                    return e;
    return std::nullopt;
}

// Reacts to Ann's message from its menu on a started console, where the
// reaction has no way out; the failure's toast starts with told.
void reactWhereItCannotGo(const QString &told, const std::function<QString(const QString &)> &words) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        // The table the run is in (the console installed its own).
        struct Table {
            explicit Table(const std::function<QString(const QString &)> &w) : on(bool(w)) {
                if (on)
                    stelvane::words::setTranslator(w);
            }
            ~Table() {
                if (on)
                    stelvane::words::setTranslator({});
            }
            bool on;
        } table(words);
        // Ann is no friend of this account: a reaction to her has no way out.
        const QString said = QStringLiteral("hello there");
        stelvane::testing::waitFor(core.phone->netTextIn(QStringLiteral("@ann"), said,
                                                         QDateTime::currentMSecsSinceEpoch() - 60'000, "m-1"));
        const qint64 thread = stelvane::testing::waitFor(core.phone->threadFor({QStringLiteral("@ann")}));
        ClientHost *host = reactingHost();
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> client = host->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        const QString key = quorvel::conversation_list::ListEntry::textKey(thread);
        quorvel::conversation_list::ConversationRowView *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<quorvel::conversation_list::ConversationRowView *>())
                if (r->props().key == key && r->isVisibleTo(client))
                    row = r;
            return row != nullptr;
        }));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
        quorvel::conversation::bubbles::BubbleRow *bubble = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (auto *r : client->findChildren<quorvel::conversation::bubbles::BubbleRow *>())
                if (r->input().message.body == said && r->isVisibleTo(client) && r->width() > 0)
                    bubble = r;
            return bubble != nullptr;
        }));
        ASSERT_TRUE(usageOf(core, "reaction_added").isEmpty());

        // A secondary click on the bubble opens its menu; its thumbs-up reacts.
        QTest::mouseClick(bubble, Qt::RightButton, {}, bubble->bubbleRect().center());
        brisomar::BrisomarPressable *thumbs = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *p : top->findChildren<brisomar::BrisomarPressable *>())
                    if (p->semanticLabel() == QStringLiteral("React 👍") && p->isVisible())
                        thumbs = p;
            return thumbs != nullptr;
        })) << "the menu shows no reactions";
        QTest::mouseClick(thumbs, Qt::LeftButton, {}, thumbs->rect().center());

        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !usageOf(core, "reaction_added").isEmpty(); }))
            << "the reaction was not counted";
        const nlohmann::ordered_json record = usageOf(core, "reaction_added").first();
        const nlohmann::ordered_json props = record.contains("properties") ? record["properties"] : record;
        EXPECT_EQ(props.value("chat", std::string()), "thread") << record.dump();
        EXPECT_EQ(props.value("on", false), true) << record.dump();

        std::optional<brisomar::BrisomarToastProvider::Entry> toast;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (toast = toastSaying(told)).has_value(); }))
            << "the failure was not told";
        EXPECT_EQ(toast->tone, brisomar::BrisomarToastTone::danger) << toast->message.toStdString();
        EXPECT_FALSE(toast->message.contains(u"{error}")) << toast->message.toStdString();
        EXPECT_GT(toast->message.size(), told.size()) << "the error's words are missing";
        delete client.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

TEST(ThreadReaction, AReactionFromTheMenuIsCountedAndItsFailureIsADangerOnTheStartedConsole) {
    reactWhereItCannotGo(QStringLiteral("Couldn't send the reaction: "), {});
}

// The failure is told in the language in use, the error in the table's place.
TEST(ThreadReaction, AReactionsFailureIsToldInTheLanguageInUse) {
    reactWhereItCannotGo(QStringLiteral("Die Reaktion ging nicht raus: "), [](const QString &text) {
        return text == u"Couldn't send the reaction: {error}" ? QStringLiteral("Die Reaktion ging nicht raus: {error}")
                                                               : text;
    });
}

} // namespace
} // namespace stelvane::admin
