// What a space chat hands on: the plug-ins' facts of a message and the
// wording they show for it, a person's card from a name or a mention, the
// line of a message still going up with its files, and the rail's map.

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/token_sheet.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/spaces/hangout_parts.h"
#include "quorvel_screens/conversation/bubbles/message_card_view.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/chat_rail.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/recycled_rows.h"
#include "quorvel_screens/message_text/emoji_words.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_messaging/tests/spaces/fake_chat_files.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/files/space_outgoing.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_chat_files.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_rail.h"
#include "quorvel_screens/spaces/space_row.h"
#include "quorvel_screens/spaces/space_thread.h"
#include "quorvel_screens/spaces/space_text.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QClipboard>
#include "quorvel_screens/kit/choices.h"
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::crypto::NetCrypto;

TEST(SpaceFacts, OthersWordsAsStoredAndNoneForOwnOrBlank) {
    HangoutMessage m;
    m.id = QStringLiteral("m1");
    m.from = QStringLiteral("ann");
    m.at = 1'767'000'000'000;
    struct Case {
        QString text;
        bool mine;
        bool some;
    };
    const Case cases[] = {
        {QStringLiteral("  hola \n"), false, true}, // not trimmed
        {QStringLiteral("hola"), true, false},      // the user's own
        {QStringLiteral(" \t\n "), false, false},   // blank
        {QString(), false, false},
    };
    for (const Case &c : cases) {
        m.text = c.text;
        const std::optional<MessageFacts> f = spaceFacts(m, c.mine);
        ASSERT_EQ(f.has_value(), c.some) << c.text.toStdString();
        if (!f)
            continue;
        EXPECT_EQ(f->thread, -1);
        EXPECT_EQ(f->senders, QStringList{"ann"});
        EXPECT_EQ(f->text, c.text);
        EXPECT_EQ(f->date, m.at);
        EXPECT_EQ(f->id, "space:m1");
        EXPECT_EQ(f->network, "space");
        EXPECT_EQ(f->outgoing, std::optional<bool>(false));
        EXPECT_FALSE(f->contact || f->group || f->unread || f->muted || f->encrypted || f->codeWaiting ||
                     f->phoneText);
    }
}

// A plug-in that shows one Spanish sentence in English.
std::shared_ptr<plugin_tests::MadePlugin> spanishPlugin() {
    auto plugin = std::make_shared<plugin_tests::MadePlugin>(QStringLiteral("tr"));
    plugin->textList << [](MessageFacts f, PluginPrefs, DeviceTextHost *) -> QCoro::Task<std::optional<ShownText>> {
        if (f.text != QString::fromUtf8("¿Sigues viniendo a la cena?"))
            co_return std::nullopt;
        ShownText t;
        t.text = QStringLiteral("Are you still coming to dinner?");
        t.original = f.text;
        t.note = QStringLiteral("Translated from Spanish");
        co_return t;
    };
    return plugin;
}

class SpaceChatReach : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        member.connect(url);
        space = VoiceChannel::make(QStringLiteral("General"), SpaceKind(SpaceKind::Text), {});
        space.ownerKey = NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        member.enter(space);
    }
    const HangoutMessage *find(RoomClient &c, const QString &text) {
        for (const HangoutMessage &m : c.room->messages())
            if (m.text == text)
                return &m;
        return nullptr;
    }
    static void settle() {
        for (int i = 0; i < 10; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    RoomClient owner{QStringLiteral("Owner")};
    RoomClient member{QStringLiteral("Member")};
    VoiceChannel space;
};

// Others' words in another language show translated under the card that
// names the translation; flipped, as they came. The user's own never.
TEST_F(SpaceChatReach, ATranslationTakesTheWordsPlaceUnderItsCard) {
    PluginRegistry registry({spanishPlugin()});
    AppState settings;
    AppStore pluginStore(&settings);
    ShownStore shown(&registry);
    SpaceServices s;
    s.plugins = &registry;
    s.shown = &shown;
    s.pluginStore = &pluginStore;
    QStringList cards;
    s.shownCard = [&cards](const QWidget *, const QString &, const ShownText &text, bool flipped, double, bool) {
        cards << text.note + (flipped ? QStringLiteral(" (flipped)") : QString());
        return new QLabel(text.note);
    };
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(s, member.room.get()));
    ui.window.resize(480, 640);
    ui.show();
    const QString spanish = QString::fromUtf8("¿Sigues viniendo a la cena?");
    ASSERT_TRUE(owner.room->send(spanish));
    ASSERT_TRUE(member.room->send(spanish));
    ASSERT_TRUE(roomUntil([&] { return member.room->messages().size() == 2; }));
    const QString theirs = member.room->messages()[0].from == owner.id() ? member.room->messages()[0].id
                                                                          : member.room->messages()[1].id;
    const QString mine = member.room->messages()[0].id == theirs ? member.room->messages()[1].id
                                                                 : member.room->messages()[0].id;
    const auto wordsOf = [&](const QString &id) -> QString {
        QWidget *row = chat->rowOf(id);
        auto *text = row ? row->findChild<EmojiWords *>(QStringLiteral("text")) : nullptr;
        return text ? text->text() : QString();
    };
    ASSERT_TRUE(roomUntil([&] { return wordsOf(theirs) == "Are you still coming to dinner?"; }));
    EXPECT_EQ(wordsOf(mine), spanish);
    EXPECT_NE(chat->rowOf(theirs)->findChild<QWidget *>(QStringLiteral("shown-card")), nullptr);
    EXPECT_EQ(chat->rowOf(mine)->findChild<QWidget *>(QStringLiteral("shown-card")), nullptr);
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(cards.last(), "Translated from Spanish");

    shown.flip(QStringLiteral("space:") + theirs);
    ASSERT_TRUE(roomUntil([&] { return wordsOf(theirs) == spanish; }));
    EXPECT_EQ(cards.last(), "Translated from Spanish (flipped)");
}

// A card under a message stands one of the look's spacing steps below what
// is above it, also where the user's own style sets that step apart.
TEST_F(SpaceChatReach, ACardStandsOneSpacingStepUnderItsMessage) {
    brisomar::testing::Themed ui;
    auto *theme = ui.window.findChild<brisomar::BrisomarTheme *>();
    ASSERT_TRUE(theme);
    const brisomar::ShippedSheets shipped = brisomar::loadShippedSheets();
    theme->setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
        {shipped.tokens, shipped.ink, shipped.app, QStringLiteral(":root { --brisomar-space-1: 7px; }")})));
    ASSERT_EQ(theme->tokens()->space(1), 7);
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(480, 640);
    ui.show();
    MessageCard note;
    note.kind = QStringLiteral("note");
    note.title = QStringLiteral("Tasting on Sunday at four");
    HangoutMessage posted;
    posted.id = HangoutMessage::newId();
    posted.from = owner.id();
    posted.name = QStringLiteral("Owner");
    posted.at = QDateTime::currentMSecsSinceEpoch();
    posted.text = QStringLiteral("Shop news");
    posted.cards = {note};
    owner.room->sayPlain(hangout::withKind("msg", posted.toJson()), true);
    QWidget *row = nullptr;
    conversation::bubbles::MessageCardView *view = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        settle();
        QWidget *message = chat->rowOf(posted.id);
        row = message ? message->findChild<QWidget *>(QStringLiteral("message-card-%1-0").arg(posted.id)) : nullptr;
        view = row ? row->findChild<conversation::bubbles::MessageCardView *>() : nullptr;
        return view && view->isVisibleTo(&ui.window);
    }));
    EXPECT_EQ(view->mapTo(row, QPoint(0, 0)).y(), 7);
}

// A plug-in's message choice ends the menu of others' messages, told the
// message's facts; the user's own get none.
TEST_F(SpaceChatReach, APluginsMessageChoiceIsToldTheFacts) {
    auto plugin = std::make_shared<plugin_tests::MadePlugin>(QStringLiteral("keeper"));
    QStringList told;
    plugin->fills << SlotFill::fillMessage(
        QStringLiteral("conversation.message.menu"), [&told](const MessagePlace &place, const PluginPrefs &) {
            told << place.facts.id;
            PluginAction keep;
            keep.label = QStringLiteral("Keep a note");
            keep.run = [text = place.facts.text](PluginHost *host) -> QCoro::Task<void> {
                host->copy(text, QStringLiteral("Kept"));
                co_return;
            };
            return QList<PluginAction>{keep};
        });
    PluginRegistry registry({plugin});
    AppState settings;
    AppStore pluginStore(&settings);
    SpaceServices s;
    s.plugins = &registry;
    s.pluginStore = &pluginStore;
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(s, member.room.get()));
    ui.show();
    ASSERT_TRUE(owner.room->send(QStringLiteral("bring the trays")));
    ASSERT_TRUE(member.room->send(QStringLiteral("on it")));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("bring the trays")) && find(member, QStringLiteral("on it")); }));
    settle();
    const auto labels = [](const QList<kit::Choice> &choices) {
        QStringList out;
        for (const kit::Choice &c : choices)
            out << c.label;
        return out;
    };
    auto *theirs = qobject_cast<SpaceRow *>(chat->rowOf(find(member, QStringLiteral("bring the trays"))->id));
    auto *mine = qobject_cast<SpaceRow *>(chat->rowOf(find(member, QStringLiteral("on it"))->id));
    ASSERT_TRUE(theirs && mine);
    const QList<kit::Choice> choices = theirs->menuChoices();
    ASSERT_FALSE(choices.isEmpty());
    ASSERT_EQ(labels(choices).last(), "Keep a note");
    EXPECT_EQ(told, QStringList{QStringLiteral("space:") + find(member, QStringLiteral("bring the trays"))->id});
    choices.last().action();
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "bring the trays");
    EXPECT_FALSE(labels(mine->menuChoices()).contains("Keep a note"));
}

// A window whose navigator holds the chat, for the card's sheet.
struct SheetChat {
    explicit SheetChat(HangoutRoom *room) {
        chat = new HangoutChat({}, room);
        nav = ui.add(new stelvane::view::Navigator(chat));
        ui.window.resize(480, 700);
        ui.show();
    }
    kit::ChoiceSheet *sheet() const {
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    QStringList choices() const {
        QStringList out;
        if (kit::ChoiceSheet *s = sheet())
            for (auto *row : s->rows())
                out << row->semanticLabel();
        return out;
    }
    brisomar::testing::Themed ui;
    HangoutChat *chat = nullptr;
    stelvane::view::Navigator *nav = nullptr;
};

// A press on an author's name, on their face, or on a mention of someone
// opens that person's card: "Mention" for others where the user may write
// (it puts them in the composer), and "Members".
TEST_F(SpaceChatReach, ANameFaceOrMentionOpensThatPersonsCard) {
    SheetChat ui(member.room.get());
    HangoutRoom::Post post;
    post.text = QStringLiteral("hi @Member");
    post.mentions = {Mention{3, 7, member.id()}};
    ASSERT_TRUE(owner.room->sendWith(post));
    ASSERT_TRUE(roomUntil([&] { return find(member, post.text); }));
    settle();
    QWidget *row = ui.chat->rowOf(find(member, post.text)->id);
    ASSERT_TRUE(row);

    struct Case {
        QString what;
        QString id;
        QStringList choices;
    };
    const Case cases[] = {
        {QStringLiteral("author"), owner.id(), {"Mention", "Members"}},
        {QStringLiteral("face"), owner.id(), {"Mention", "Members"}},
        {QStringLiteral("mention"), member.id(), {"Members"}}, // the user: no mention of themself
    };
    for (const Case &c : cases) {
        while (ui.nav->canPop())
            ui.nav->pop();
        settle();
        row = ui.chat->rowOf(find(member, post.text)->id);
        if (c.what == "mention") {
            auto *words = row->findChild<SpaceWords *>(QStringLiteral("text"));
            ASSERT_TRUE(words);
            // Across the mention's letters, and off it on "hi".
            const QFontMetrics fm(words->font());
            const int onMention = fm.horizontalAdvance(QStringLiteral("hi @Mem"));
            const int onHi = fm.horizontalAdvance(QStringLiteral("h"));
            EXPECT_FALSE(words->mentionAt(QPoint(onHi, fm.height() / 2)));
            ASSERT_TRUE(words->mentionAt(QPoint(onMention, fm.height() / 2)));
            QTest::mouseClick(words, Qt::LeftButton, {}, QPoint(onMention, fm.height() / 2));
        } else {
            QWidget *target = row->findChild<QWidget *>(c.what);
            ASSERT_TRUE(target) << c.what.toStdString();
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
        }
        settle();
        ASSERT_TRUE(ui.sheet()) << c.what.toStdString();
        EXPECT_TRUE(ui.sheet()->findChild<QWidget *>(QStringLiteral("person-card-") + c.id)) << c.what.toStdString();
        EXPECT_EQ(ui.choices(), c.choices) << c.what.toStdString();
    }
    // A thread's lines open the card too.
    while (ui.nav->canPop())
        ui.nav->pop();
    settle();
    auto *thread = new SpaceThreadView({}, member.room.get(), *find(member, post.text), false);
    ui.nav->push(thread);
    settle();
    auto *rootAuthor = thread->findChild<QWidget *>(QStringLiteral("author"));
    ASSERT_TRUE(rootAuthor);
    QTest::mouseClick(rootAuthor, Qt::LeftButton, {}, QPoint(4, rootAuthor->height() / 2));
    settle();
    ASSERT_TRUE(ui.sheet());
    EXPECT_TRUE(ui.sheet()->findChild<QWidget *>(QStringLiteral("person-card-") + owner.id()));

    // "Mention" from the owner's card puts them in the composer.
    while (ui.nav->canPop())
        ui.nav->pop();
    ui.chat->openPerson(owner.id());
    settle();
    ASSERT_TRUE(ui.sheet());
    ui.sheet()->choose(0);
    settle();
    ASSERT_EQ(ui.chat->composer()->mentions().size(), 1u);
    EXPECT_EQ(ui.chat->composer()->mentions()[0].id, owner.id());
    EXPECT_TRUE(ui.chat->composer()->field()->toPlainText().startsWith(QStringLiteral("@Owner")));
}

// A message going up with its files stands at the chat's foot in its own
// line: at the end as the user's bubble outside circles, flat at the words'
// edge inside one; a failed upload offers "Try again" and "Don't send".
TEST_F(SpaceChatReach, AMessageWithFilesGoesInItsLineWithRetryAndDiscard) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/big.zip";
    stelvane::testing::writeFile(path, QByteArray(10, 'x'));
    auto files = std::make_shared<spaces_testing::FakeChatFiles>();
    files->refuse = {QStringLiteral("big.zip")};
    SpaceServices s;
    s.files = [files]() -> std::shared_ptr<FilesStore> { return files; };
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(s, member.room.get()));
    ui.window.resize(600, 640);
    ui.show();
    HangoutRoom::FilesPost post;
    post.text = QStringLiteral("the archive");
    auto out = member.room->sendFiles({{false, path}}, files, post);
    ASSERT_TRUE(out);
    ASSERT_TRUE(roomUntil([&] { return out->failed(); }));
    settle();
    auto *going = chat->findChild<SpaceGoing *>(QStringLiteral("going-row-") + out->id);
    ASSERT_TRUE(going);
    ASSERT_TRUE(going->isVisible());
    EXPECT_FALSE(going->flat());
    // At the end, at most 72 % of the window wide.
    ASSERT_TRUE(going->bubble());
    EXPECT_LE(going->bubble()->width(), int(0.72 * 600) + 1);
    EXPECT_EQ(going->bubble()->geometry().right(), going->contentsRect().right());
    auto *retry = going->findChild<QWidget *>(QStringLiteral("space-outgoing-retry"));
    auto *discard = going->findChild<QWidget *>(QStringLiteral("space-outgoing-discard"));
    ASSERT_TRUE(retry && discard);

    // Retried with the store taking it: sent, and its line is gone.
    files->refuse.clear();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(roomUntil([&] { return member.message(out->id) != nullptr; }));
    settle();
    EXPECT_FALSE(chat->findChild<SpaceGoing *>(QStringLiteral("going-row-") + out->id));
    EXPECT_TRUE(chat->rowOf(out->id));

    // Refused again and dropped: nothing is sent.
    files->refuse = {QStringLiteral("big.zip")};
    auto dropped = member.room->sendFiles({{false, path}}, files, post);
    ASSERT_TRUE(roomUntil([&] { return dropped->failed(); }));
    settle();
    going = chat->findChild<SpaceGoing *>(QStringLiteral("going-row-") + dropped->id);
    ASSERT_TRUE(going);
    QTest::mouseClick(going->findChild<QWidget *>(QStringLiteral("space-outgoing-discard")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(member.room->outgoing().empty());
    EXPECT_FALSE(member.message(dropped->id));

    // Flat, it starts at the words' edge of the flat lines.
    auto kept = member.room->sendFiles({{false, path}}, files, post);
    ASSERT_TRUE(roomUntil([&] { return kept->failed(); }));
    auto *flat = ui.add(new SpaceGoing(s, member.room.get(), kept, true));
    flat->setFixedWidth(500);
    settle();
    EXPECT_TRUE(flat->flat());
    EXPECT_EQ(flat->bubble()->geometry().left(), 50);
}

// Why a message with files was not sent stands in at most two lines beside
// its links, the second cut with an ellipsis.
TEST_F(SpaceChatReach, ALongReasonForAFailedSendStandsInTwoLines) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/big.zip";
    stelvane::testing::writeFile(path, QByteArray(10, 'x'));
    auto files = std::make_shared<spaces_testing::FakeChatFiles>();
    files->refuse = {QStringLiteral("big.zip")};
    files->refusal = QStringLiteral("The relay that keeps this space's files turned the file away because it is busy "
                                    "taking in a great many other files from everyone in the space just now, so try "
                                    "again a little later when it has room to take it in.");
    SpaceServices s;
    s.files = [files]() -> std::shared_ptr<FilesStore> { return files; };
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(s, member.room.get()));
    ui.window.resize(600, 640);
    ui.show();
    auto out = member.room->sendFiles({{false, path}}, files, HangoutRoom::FilesPost{});
    ASSERT_TRUE(out);
    ASSERT_TRUE(roomUntil([&] { return out->failed(); }));
    settle();
    auto *going = chat->findChild<SpaceGoing *>(QStringLiteral("going-row-") + out->id);
    ASSERT_TRUE(going);
    // The view is made again as the message changes: the one shown.
    QLabel *said = nullptr;
    for (auto *l : going->findChildren<QLabel *>(QStringLiteral("space-outgoing-status")))
        if (l->isVisible())
            said = l;
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->text().startsWith(QStringLiteral("Not sent: The relay"))) << said->text().toStdString();
    EXPECT_LE(said->text().count(QLatin1Char('\n')), 1) << said->text().toStdString();
    EXPECT_TRUE(said->text().endsWith(QChar(0x2026))) << said->text().toStdString();
    EXPECT_LE(said->height(), 2 * said->fontMetrics().lineSpacing() + said->contentsMargins().top() +
                                  said->contentsMargins().bottom() + 2);
}

// The rail maps the chat: one mark per message, newest first, the user's
// own marked; a press on it brings that message into the middle.
TEST_F(SpaceChatReach, TheRailMarksEachMessageAndAPressScrollsToIt) {
    // Reduced motion: the press lands without its slide.
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, true);
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(480, 640);
    ui.show();
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE((i % 3 ? owner : member).room->send(QStringLiteral("line %1").arg(i)));
    ASSERT_TRUE(roomUntil([&] { return member.room->messages().size() == 40; }));
    settle();
    chat_chrome::ChatRail *rail = chat->rail();
    ASSERT_TRUE(rail);
    ASSERT_EQ(rail->ticks().size(), 40u);
    // Newest first, the member's own marked as theirs, the owner's by id.
    const std::vector<HangoutMessage> timeline = member.room->timeline();
    for (int i = 0; i < 40; ++i) {
        const HangoutMessage &m = timeline[std::size_t(39 - i)];
        const bool own = m.from == member.id();
        EXPECT_EQ(rail->ticks()[std::size_t(i)].mine, own) << i;
        EXPECT_EQ(rail->ticks()[std::size_t(i)].who, own ? QStringLiteral("me") : owner.id()) << i;
    }
    ASSERT_TRUE(rail->railShown());
    auto *area = chat->findChild<QScrollArea *>(QStringLiteral("space-messages"));
    ASSERT_TRUE(area);
    const QScrollBar *bar = area->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()); // at the newest

    // A press on the mark 30 from the newest, then let go.
    const QString id = timeline[9].id;
    rail->mouseDown(rail->yOfMark(30));
    rail->mouseUp(std::nullopt);
    settle();
    QWidget *row = chat->rowOf(id);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->isVisible());
    const QRect inView(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
    const int middle = area->viewport()->height() / 2;
    EXPECT_LE(std::abs(inView.center().y() - middle), inView.height()) << inView.center().y() << " vs " << middle;
    EXPECT_LT(bar->value(), bar->maximum());
    // The rows in view seen by the rail are around that mark.
    const auto seen = chat->railList()->seen();
    ASSERT_TRUE(seen);
    EXPECT_LE(seen->seenLow, 30.5);
    EXPECT_GE(seen->seenHigh, 30.5);
}

// The chat reads the room's messages where they lie: a message deleted
// from the middle moves every later one down a place, and the rows, the
// rail and the arrow's count then read the messages now in those places.
TEST_F(SpaceChatReach, AMessageGoneFromTheMiddleLeavesEveryRowOnItsOwnMessage) {
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, true);
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(480, 640);
    ui.show();
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE((i % 3 ? owner : member).room->send(QStringLiteral("line %1").arg(i)));
    ASSERT_TRUE(roomUntil([&] { return member.room->messages().size() == 30; }));
    settle();
    const QString gone = member.room->timeline()[27].id;
    owner.room->deleteMessage(owner.room->timeline()[27]);
    ASSERT_TRUE(roomUntil([&] { return member.room->messages().size() == 29; }));
    settle();
    const std::vector<HangoutMessage> timeline = member.room->timeline();
    EXPECT_FALSE(chat->rowOf(gone));
    EXPECT_EQ(chat->rows()->indexOf(gone), -1);
    int checked = 0;
    for (const HangoutMessage &m : timeline)
        if (auto *row = qobject_cast<SpaceRow *>(chat->rowOf(m.id))) {
            EXPECT_EQ(row->message().text, m.text) << m.id.toStdString();
            ++checked;
        }
    EXPECT_GE(checked, 3) << "the rows in view";
    const std::vector<chat_chrome::RailTick> ticks = chat->rail()->ticks();
    ASSERT_EQ(ticks.size(), timeline.size());
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i].mine, timeline[timeline.size() - 1 - i].from == member.id()) << i;
    // Up at the oldest, one more from the owner: one unseen.
    auto *area = chat->findChild<QScrollArea *>(QStringLiteral("space-messages"));
    area->verticalScrollBar()->setValue(0);
    settle();
    ASSERT_TRUE(owner.room->send(QStringLiteral("one more")));
    EXPECT_TRUE(roomUntil([&] { return chat->jumpArrow()->isVisible() && chat->jumpArrow()->count() == 1; }))
        << chat->jumpArrow()->count();
}

} // namespace
} // namespace quorvel::hangout_screen
