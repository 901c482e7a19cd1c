// Three friends' clients in General of Tea club on the project's relay on
// loopback, each running the spaces service as start-up does, driven by keys
// and pointer: a mention picked with Tab, typing marks, a reaction from the
// hover bar and an edit by Up; a pin, a poll and a delete for everyone as the
// chat closes; slow mode and a read-only space; picked files, a wave and a
// held message; and the console's chat tabs on the same rooms.
#include "stelvane_admin/tests/admin/circle_walkers.h"
#include "quorvel_screens/plugins/cards/embed_card.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_screens/me/faces/cosmetic_effects.h"
#include "quorvel_screens/me/plates/name_tag.h"
#include "stelvane_admin/tests/common/signed_in_profile.h"

#include "stelvane_admin/panes/circle_pane.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/spaces/space_dialup.h"
#include "quorvel_screens/settings/words.h"
#include <QJsonDocument>
#include <QJsonObject>
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/panes/space_pane.h"
#include "stelvane_admin/tests/common/panes_fixture.h"
#include "stelvane_admin/tests/common/reach_pictures.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "quorvel_screens/conversation/bubbles/message_card_view.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/conversation/pieces/poof.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_messaging/message_text/emoji_data.h"
#include "quorvel_screens/message_text/stickers.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/semantics.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_messaging/tests/spaces/fake_chat_files.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_screens/spaces/new_poll_screen.h"
#include "quorvel_screens/spaces/pinned_bar.h"
#include "quorvel_screens/spaces/poll_card.h"
#include "quorvel_screens/spaces/space_automod_screen.h"
#include "quorvel_messaging/spaces/hangout_parts.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/account_crypto.h"
#include "quorvel_messaging/files/drive.h"

#include <QAccessible>
#include <QVariantAnimation>
#include <QBuffer>
#include <QLineEdit>
#include <QAbstractButton>
#include <QImage>
#include <QGuiApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <QFontInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace stelvane::admin {
namespace {

using namespace walk;
namespace hs = quorvel::hangout_screen;

// Whether the icon under a widget is drawn in the theme's ink of that name:
// one of its most common well-covered pixels (the stroke's, unpremultiplied;
// the wash stays below half cover) lies near it.
bool drawnInInk(QWidget *icon, const QString &ink) {
    const brisomar::TokensPtr t = icon ? brisomar::BrisomarTheme::maybeOf(icon) : nullptr;
    if (!t)
        return false;
    const QImage shot = icon->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const QColor c = shot.pixelColor(x, y); c.alpha() > 120)
                ++counts[c.rgb()];
    QList<std::pair<int, QRgb>> ranked;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ranked.push_back({it.value(), it.key()});
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const QColor want = t->color(ink);
    for (int i = 0; i < std::min<qsizetype>(3, ranked.size()); ++i) {
        const QColor got = QColor::fromRgb(ranked[i].second);
        if (std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) + std::abs(got.blue() - want.blue()) < 24)
            return true;
    }
    return false;
}

class SpaceChatWalk : public ThreeWalkers {
protected:
    SpaceChatWalk() : ThreeWalkers(true) {
        owner.shown = QStringLiteral("Owner");
        admin.shown = QStringLiteral("Admin");
        member.shown = QStringLiteral("Member");
        // The space screens' files, picker and poll page, as start-up hands
        // them over: one test store for all, the picker answering picks.
        for (Walker *w : {&owner, &admin, &member})
            w->moreSpaces = [this](hs::SpaceServices &s) {
                s.files = [this]() -> std::shared_ptr<quorvel::FilesStore> { return files; };
                s.pickFiles = [this]() -> QCoro::Task<std::vector<quorvel::PickedFile>> {
                    std::vector<quorvel::PickedFile> picked = picks;
                    co_return picked;
                };
                // The sticker sheet gives the picked sticker's asset; the
                // shipped packs draw it, as start-up hands them over.
                s.pickSticker = [this](QWidget *) -> QCoro::Task<std::optional<QString>> {
                    std::optional<QString> picked = stickerPick;
                    co_return picked;
                };
                s.stickers = quorvel::StickerShelf();
                s.newPoll = [](QWidget *context, quorvel::HangoutRoom *room) {
                    if (context && room)
                        quorvel::kit::common::push(context, new hs::NewPollScreen(room));
                };
            };
    }

    // Tea club made by the owner, joined by the others from its link, the
    // admin made one; its General's id.
    QString teaClub() {
        const auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
        EXPECT_TRUE(made);
        if (!made)
            return {};
        seed = made->seed;
        for (Walker *w : {&admin, &member})
            EXPECT_TRUE(w->circles.joinLink(made->link()));
        EXPECT_TRUE(walkUntil(shot->clock, [&] {
            for (Walker *w : {&admin, &member})
                if (!w->held(seed) || !w->held(seed)->manifest.isSigned() || !owner.circles.lastJoinOf(seed, w->id()))
                    return false;
            return true;
        }));
        EXPECT_TRUE(waitFor(owner.circles.grantAdmin(*owner.held(seed), admin.id(), true)));
        EXPECT_TRUE(walkUntil(shot->clock, [&] { return admin.circles.canEdit(*admin.held(seed)); }));
        for (const auto &s : owner.held(seed)->manifest.spaces)
            if (s.name == u"General")
                return s.id;
        return {};
    }
    // Everyone in General, each chat's room joined and the others present.
    bool allInGeneral() {
        for (Walker *w : {&owner, &admin, &member}) {
            hs::HangoutChat *chat = openSpaceIn(*w, shot->clock, seed, QStringLiteral("General"));
            if (!chat)
                return false;
            chats.push_back(chat);
        }
        return walkUntil(shot->clock, [&] {
            for (const auto &chat : chats) {
                if (!chat || !chat->room() || !chat->room()->joined())
                    return false;
                for (const Walker *w : {&owner, &admin, &member})
                    if (w->id() != chat->room()->me() && !chat->room()->person(w->id()))
                        return false;
            }
            return true;
        });
    }
    hs::HangoutChat *chatOf(const Walker &w) const {
        return chats[&w == &owner ? 0 : &w == &admin ? 1 : 2];
    }
    // What a row of a message shows as its heart chip; empty without one.
    static QString heartOf(hs::HangoutChat *chat, const QString &text) {
        const quorvel::HangoutMessage *m = messageIn(chat->room(), text);
        QWidget *row = m ? chat->rowOf(m->id) : nullptr;
        auto *chip = row ? row->findChild<quorvel::chat_chrome::ReactionChip *>(QStringLiteral("reaction-chip-❤️"))
                         : nullptr;
        return chip ? chip->shown() : QString();
    }
    // Whether the typing line under a composer names the member.
    bool seesMemberTyping(const Walker &w) const {
        auto *line = chatOf(w)->composer()->findChild<quorvel::effects::TypingLine *>(QStringLiteral("space-typing"));
        return line && line->shows() && line->words().contains(u"Member");
    }
    void enter(QPlainTextEdit *field) {
        QTest::keyClick(field, Qt::Key_Return);
        settle(shot->clock);
    }

    std::shared_ptr<quorvel::spaces_testing::FakeChatFiles> files =
        std::make_shared<quorvel::spaces_testing::FakeChatFiles>();
    std::vector<quorvel::PickedFile> picks;
    std::optional<QString> stickerPick;
    QString seed;
    std::vector<QPointer<hs::HangoutChat>> chats;
};

TEST_F(SpaceChatWalk, AMentionPickedWithTabTypingMarksAHeartAndAnEditByUp) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    QPlainTextEdit *field = chatOf(member)->composer()->field();
    QTest::mouseClick(field->viewport(), Qt::LeftButton);

    // The first key marks the member typing on the others' screens within 1 s.
    QElapsedTimer typed;
    typed.start();
    typeInto(field, QStringLiteral("😀 @Ow"));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return seesMemberTyping(admin) && seesMemberTyping(owner); }));
    EXPECT_LT(typed.elapsed(), 1000);

    // The list offers the owner; Tab picks them, Enter sends.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !chatOf(member)->composer()->offered().isEmpty(); }));
    EXPECT_EQ(chatOf(member)->composer()->offered().front().id, owner.id());
    QTest::keyClick(field, Qt::Key_Tab);
    settle(shot->clock);
    EXPECT_EQ(field->toPlainText(), u"😀 @Owner ");
    enter(field);
    const QString said = QStringLiteral("😀 @Owner");
    for (Walker *w : {&owner, &admin}) {
        ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(*w)->room(), said); }))
            << w->rc.me().name.toStdString();
        const quorvel::HangoutMessage &m = *messageIn(chatOf(*w)->room(), said);
        ASSERT_EQ(m.mentions.size(), 1u);
        EXPECT_EQ(m.mentions[0].start, 3);
        EXPECT_EQ(m.mentions[0].length, 6);
        EXPECT_EQ(m.mentions[0].id, owner.id());
    }
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !seesMemberTyping(admin); })) << "sent: typing is off";

    // Typing again marks once; keys within 3 s of it send no new mark, a key
    // after them does; clearing the field takes the mark off once.
    const QString chat = chatOf(admin)->room()->typingChat();
    quorvel::Typing &adminTyping = admin.voice->typing();
    typeInto(field, QStringLiteral("a"));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return seesMemberTyping(admin); }));
    const qint64 marked = shot->clock.nowMs();
    adminTyping.heard(chat, member.id(), false);
    settle(shot->clock);
    ASSERT_FALSE(seesMemberTyping(admin));
    shot->clock.advance(2500 - (shot->clock.nowMs() - marked));
    typeInto(field, QStringLiteral("b"));
    EXPECT_TRUE(staysFalseWalking(shot->clock, [&] { return adminTyping.typing(chat, member.id()); }, 400))
        << "no second mark within 3 s";
    shot->clock.advance(std::max<qint64>(0, 3100 - (shot->clock.nowMs() - marked)));
    typeInto(field, QStringLiteral("c"));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return adminTyping.typing(chat, member.id()); })) << "a mark after 3 s";
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !adminTyping.typing(chat, member.id()); })) << "off once cleared";
    adminTyping.heard(chat, member.id(), true);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(staysFalseWalking(shot->clock, [&] { return !adminTyping.typing(chat, member.id()); }, 400))
        << "an empty field sends no second off";

    // The owner's heart from the hover bar: "❤️ 1" on all three.
    const QString id = messageIn(chatOf(owner)->room(), said)->id;
    ASSERT_TRUE(pressOnBar(chatOf(owner), shot->clock, id, QStringLiteral("React ❤️")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (Walker *w : {&owner, &admin, &member})
            if (heartOf(chatOf(*w), said) != u"❤️ 1")
                return false;
        return true;
    })) << heartOf(chatOf(owner), said).toStdString() << " / " << heartOf(chatOf(member), said).toStdString();

    // The pointer resting on the member's heart shows who gave it, as the
    // chip of the reactions row; leaving it takes the card away.
    QWidget *heartRow = chatOf(member)->rowOf(messageIn(chatOf(member)->room(), said)->id);
    auto *heart = heartRow->findChild<quorvel::chat_chrome::ReactionChip *>(QStringLiteral("reaction-chip-❤️"));
    ASSERT_TRUE(heart);
    EXPECT_FALSE(heart->mine());
    EXPECT_EQ(heart->accessibleName(), u"❤️ 1");
    const auto whoCard = [&]() -> quorvel::chat_chrome::WhoCard * {
        // The card has no meta-object of its own: found by its name.
        for (auto *w : member.window->findChildren<QWidget *>(QStringLiteral("reaction-who")))
            if (auto *card = dynamic_cast<quorvel::chat_chrome::WhoCard *>(w); card && card->isVisible())
                return card;
        return nullptr;
    };
    QEnterEvent resting(QPointF(heart->rect().center()), QPointF(heart->rect().center()),
                        QPointF(heart->mapToGlobal(heart->rect().center())));
    QApplication::sendEvent(heart, &resting);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return whoCard() != nullptr; }));
    reach::pictures(member.window, member.rc.state, reach::looks(),
                                            QStringLiteral("space-reaction-chips-who"));
    ASSERT_TRUE(whoCard());
    ASSERT_EQ(whoCard()->entries().size(), 1u);
    EXPECT_EQ(whoCard()->entries()[0].emoji, u"❤️");
    EXPECT_EQ(whoCard()->entries()[0].names, QStringList{QStringLiteral("Owner")});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(heart, &leave);
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return whoCard() == nullptr; }));

    // Up in the empty field edits it; Enter sends the new words.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Up);
    settle(shot->clock);
    ASSERT_TRUE(chatOf(member)->composer()->editing());
    EXPECT_EQ(chatOf(member)->composer()->editing()->id, id);
    EXPECT_EQ(field->toPlainText(), said);
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral(" at four"));
    enter(field);
    const QString edited = said + QStringLiteral(" at four");
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(chatOf(admin)->room(), edited);
        return m && m->id == id && m->edited && messageIn(chatOf(owner)->room(), edited);
    }));
    EXPECT_FALSE(chatOf(member)->composer()->editing());
    EXPECT_TRUE(field->toPlainText().isEmpty());
    const qint64 editedAt = messageIn(chatOf(admin)->room(), edited)->edited.value_or(0);
    EXPECT_EQ(messageIn(chatOf(admin)->room(), edited)->mentions.size(), 1u) << "the mention stays with the edit";

    // The same words again: editing ends and nothing goes out.
    QTest::keyClick(field, Qt::Key_Up);
    settle(shot->clock);
    ASSERT_TRUE(chatOf(member)->composer()->editing());
    enter(field);
    EXPECT_FALSE(chatOf(member)->composer()->editing());
    EXPECT_TRUE(stelvane::testing::staysFalse(
        [&] {
            settle(shot->clock);
            const quorvel::HangoutMessage *m = messageIn(chatOf(admin)->room(), edited);
            return !m || m->edited.value_or(0) != editedAt;
        },
        1000));
}


// Who gave a reaction, as the pointer resting on its chip shows: "You"
// first for the user, then the others; another id of the user's own account
// is the user, never a name of its own.
TEST_F(SpaceChatWalk, WhoReactedNamesTheUserFirstAndNeverByAnotherOwnId) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    const auto whoCard = [&]() -> quorvel::chat_chrome::WhoCard * {
        for (auto *w : member.window->findChildren<QWidget *>(QStringLiteral("reaction-who")))
            if (auto *card = dynamic_cast<quorvel::chat_chrome::WhoCard *>(w); card && card->isVisible())
                return card;
        return nullptr;
    };
    // The names under the member's heart chip on the message.
    const auto heartNames = [&](const QString &said) -> QStringList {
        const quorvel::HangoutMessage *m = messageIn(chatOf(member)->room(), said);
        QWidget *row = m ? chatOf(member)->rowOf(m->id) : nullptr;
        auto *heart = row ? row->findChild<quorvel::chat_chrome::ReactionChip *>(QStringLiteral("reaction-chip-❤️"))
                          : nullptr;
        if (!heart)
            return {QStringLiteral("(no chip)")};
        QEnterEvent resting(QPointF(heart->rect().center()), QPointF(heart->rect().center()),
                            QPointF(heart->mapToGlobal(heart->rect().center())));
        QApplication::sendEvent(heart, &resting);
        if (!walkUntil(shot->clock, [&] { return whoCard() != nullptr; }))
            return {QStringLiteral("(no card)")};
        const QStringList names = whoCard()->entries().empty() ? QStringList() : whoCard()->entries()[0].names;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(heart, &leave);
        walkUntil(shot->clock, [&] { return whoCard() == nullptr; });
        return names;
    };
    const auto heartFromAdmin = [&](const QString &said) {
        ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(admin)->room(), said) != nullptr; }));
        chatOf(admin)->room()->react(*messageIn(chatOf(admin)->room(), said), QStringLiteral("❤️"));
        ASSERT_TRUE(walkUntil(shot->clock, [&] { return heartOf(chatOf(member), said).endsWith(u'1'); }));
    };

    // The admin's heart first, then the member's from the hover bar.
    const QString scones = QStringLiteral("Scones at four");
    ASSERT_TRUE(chatOf(owner)->room()->send(scones));
    ASSERT_NO_FATAL_FAILURE(heartFromAdmin(scones));
    ASSERT_TRUE(pressOnBar(chatOf(member), shot->clock, messageIn(chatOf(member)->room(), scones)->id,
                           QStringLiteral("React ❤️")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return heartOf(chatOf(member), scones) == u"❤️ 2"; }));
    EXPECT_EQ(heartNames(scones), (QStringList{QStringLiteral("You"), QStringLiteral("Admin")}));

    // The admin's id taken as an earlier id of the member's account: its
    // heart is the member's own.
    struct Kept {
        std::function<QString(const QString &)> was = quorvel::HangoutRoom::sameAs;
        ~Kept() { quorvel::HangoutRoom::sameAs = was; }
    } kept;
    const QString adminId = admin.id(), memberId = member.id();
    quorvel::HangoutRoom::sameAs = [was = kept.was, adminId, memberId](const QString &id) {
        return id == adminId ? memberId : was ? was(id) : id;
    };
    const QString jam = QStringLiteral("Jam first, then cream");
    ASSERT_TRUE(chatOf(owner)->room()->send(jam));
    ASSERT_NO_FATAL_FAILURE(heartFromAdmin(jam));
    EXPECT_EQ(heartNames(jam), QStringList{QStringLiteral("You")});
}

// In a circle's space the user's own lines are headed with the name the
// room sends them under, as the others see them.
TEST_F(SpaceChatWalk, OwnLinesAreHeadedWithTheUsersName) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    QPlainTextEdit *field = chatOf(member)->composer()->field();
    QTest::mouseClick(field->viewport(), Qt::LeftButton);
    typeInto(field, QStringLiteral("Kettle is on"));
    enter(field);
    const auto headOf = [&](Walker &w) -> QString {
        const quorvel::HangoutMessage *m = messageIn(chatOf(w)->room(), QStringLiteral("Kettle is on"));
        QWidget *row = m ? chatOf(w)->rowOf(m->id) : nullptr;
        auto *author = row ? row->findChild<QLabel *>(QStringLiteral("author")) : nullptr;
        return author ? author->text() : QString();
    };
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !headOf(member).isEmpty() && !headOf(owner).isEmpty(); }));
    EXPECT_EQ(headOf(member), u"Member");
    EXPECT_EQ(headOf(owner), u"Member");
    reach::pictures(member.window, member.rc.state, reach::looks(), QStringLiteral("space-own-line-head"));
}

// An answer the user chose is told to assistive technology as selected;
// the others are not.
TEST_F(SpaceChatWalk, AChosenPollAnswerIsToldAsSelected) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    const QString question = QStringLiteral("Tea or coffee?");
    const auto poll = quorvel::PollSpec::of({QStringLiteral("Tea"), QStringLiteral("Coffee")}, false);
    ASSERT_TRUE(poll);
    ASSERT_TRUE(chatOf(owner)->room()->sendPoll(question, *poll));
    const auto answer = [&](int i) -> QAbstractButton * {
        const quorvel::HangoutMessage *m = messageIn(chatOf(member)->room(), question);
        QWidget *row = m ? chatOf(member)->rowOf(m->id) : nullptr;
        return row ? row->findChild<QAbstractButton *>(QStringLiteral("poll-%1-option-%2").arg(m->id).arg(i)) : nullptr;
    };
    const auto selected = [&](int i) {
        QAccessibleInterface *a = answer(i) ? QAccessible::queryAccessibleInterface(answer(i)) : nullptr;
        return a && a->state().checkable && a->state().checked;
    };
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return answer(0) && answer(1); }));
    EXPECT_FALSE(selected(0));
    QTest::mouseClick(answer(0), Qt::LeftButton);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return answer(0) && answer(0)->accessibleName() == u"Tea, 1 vote"; }));
    EXPECT_TRUE(selected(0)) << "the chosen answer is not told as selected";
    EXPECT_FALSE(selected(1));
    // Pressed again, the vote is taken back and nothing is selected.
    QTest::mouseClick(answer(0), Qt::LeftButton);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return answer(0) && answer(0)->accessibleName() == u"Tea, 0 votes"; }));
    EXPECT_FALSE(selected(0));
}

// A poll's answer is felt: a touch on it gives a light tap, and the vote a
// selection click.
TEST_F(SpaceChatWalk, APollAnswerIsFeltUnderATouchAndItsVoteClicks) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    const QString question = QStringLiteral("Scones or crumpets?");
    const auto poll = quorvel::PollSpec::of({QStringLiteral("Scones"), QStringLiteral("Crumpets")}, false);
    ASSERT_TRUE(poll);
    ASSERT_TRUE(chatOf(owner)->room()->sendPoll(question, *poll));
    const auto answer = [&](int i) -> QAbstractButton * {
        const quorvel::HangoutMessage *m = messageIn(chatOf(member)->room(), question);
        QWidget *row = m ? chatOf(member)->rowOf(m->id) : nullptr;
        return row ? row->findChild<QAbstractButton *>(QStringLiteral("poll-%1-option-%2").arg(m->id).arg(i)) : nullptr;
    };
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return answer(1) && answer(1)->isVisibleTo(member.window); }));
    const auto felt = [](brisomar::HapticSignal signal) {
        const auto &played = brisomar::hapticRecorder().played();
        return std::any_of(played.begin(), played.end(),
                           [signal](const brisomar::HapticRecorder::Played &p) { return p.signal == signal; });
    };
    static QPointingDevice *finger = QTest::createTouchDevice();
    // Touched once the row has come to rest where it is drawn.
    QPoint on;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        on = answer(1)->mapTo(member.window, answer(1)->rect().center());
        return member.window->childAt(on) == answer(1);
    }));
    brisomar::hapticRecorder().clear();
    QTest::touchEvent(member.window, finger).press(0, on, member.window);
    QTest::touchEvent(member.window, finger).release(0, on, member.window);
    settle(shot->clock);
    EXPECT_TRUE(felt(brisomar::HapticSignal::lightImpact)) << "a touch on an answer gave no tap";
    brisomar::hapticRecorder().clear();
    QTest::mouseClick(answer(0), Qt::LeftButton);
    EXPECT_TRUE(felt(brisomar::HapticSignal::selectionClick)) << "a vote gave no selection click";
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return answer(0) && answer(0)->accessibleName() == u"Scones, 1 vote"; }));
}

// A poll's answer takes the look's corners ("sharp" rounds them little),
// and its ring shows for a focus from the keyboard, not after a press.
TEST_F(SpaceChatWalk, APollAnswerTakesTheLooksCornersAndRingsOnlyFromTheKeyboard) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    auto *root = member.window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(root, nullptr);
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(&member.rc.state, QStringLiteral("mobile"));
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("sharp"));
    attrs.insert(QStringLiteral("theme"), QStringLiteral("light"));
    root->setAttrs(attrs);
    const QString question = QStringLiteral("Jam or cream first?");
    const auto poll = quorvel::PollSpec::of({QStringLiteral("Jam"), QStringLiteral("Cream")}, false);
    ASSERT_TRUE(poll);
    ASSERT_TRUE(chatOf(owner)->room()->sendPoll(question, *poll));
    const auto answer = [&](int i) -> QAbstractButton * {
        const quorvel::HangoutMessage *m = messageIn(chatOf(member)->room(), question);
        QWidget *row = m ? chatOf(member)->rowOf(m->id) : nullptr;
        return row ? row->findChild<QAbstractButton *>(QStringLiteral("poll-%1-option-%2").arg(m->id).arg(i)) : nullptr;
    };
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return answer(1) && answer(1)->isVisibleTo(member.window) && answer(1)->height() > 30; }));
    QAbstractButton *cream = answer(1);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(cream);
    ASSERT_TRUE(t);
    // Drawn over a ground it never paints, so its corners show where it stops.
    const auto drawn = [&] {
        QImage image(cream->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        cream->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QColor paper = t->color(QStringLiteral("app-paper"));
    const QColor accent = t->color(QStringLiteral("app-accent"));
    EXPECT_EQ(drawn().pixelColor(3, 3).name().toStdString(), paper.name().toStdString())
        << "the answer's corner is not the look's";
    // A press takes the focus but draws no ring; released away, it votes nothing.
    const QPoint mid = cream->rect().center();
    QTest::mousePress(cream, Qt::LeftButton, {}, mid);
    ASSERT_TRUE(cream->hasFocus());
    EXPECT_NE(drawn().pixelColor(0, cream->height() / 2).name().toStdString(), accent.name().toStdString())
        << "a press drew the keyboard's ring";
    QTest::mouseRelease(cream, Qt::LeftButton, {}, QPoint(-40, -40));
    // From the keyboard it rings.
    QTest::keyClick(member.window, Qt::Key_Shift);
    cream->clearFocus();
    cream->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(drawn().pixelColor(0, cream->height() / 2).name().toStdString(), accent.name().toStdString())
        << "no ring for a focus from the keyboard";
}

// A sticker picked from the composer's sheet goes out under its name and
// shows as that sticker in the others' chats.
TEST_F(SpaceChatWalk, AStickerFromTheSheetShowsAsTheStickerInTheOthersChats) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    stickerPick = QStringLiteral("assets/stickers/love/heart.webp");
    QAbstractButton *button = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        button = chatOf(member)->composer()->findChild<QAbstractButton *>(QStringLiteral("composer-stickers"));
        return button && button->isVisibleTo(member.window);
    }));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle(shot->clock);
    for (Walker *w : {&owner, &admin}) {
        const quorvel::HangoutMessage *sent = nullptr;
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            for (const quorvel::HangoutMessage &m : chatOf(*w)->room()->messages())
                if (m.sticker)
                    sent = &m;
            return sent != nullptr;
        }));
        EXPECT_EQ(*sent->sticker, u"love-heart");
        quorvel::SpaceSticker *drawn = nullptr;
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            QWidget *row = chatOf(*w)->rowOf(sent->id);
            drawn = row ? row->findChild<quorvel::SpaceSticker *>(QStringLiteral("space-sticker")) : nullptr;
            return drawn && !drawn->looking() && drawn->isVisibleTo(w->window);
        }));
        EXPECT_EQ(drawn->found(), std::optional<QString>(QStringLiteral("assets/stickers/love/heart.webp")));
        EXPECT_EQ(drawn->accessibleName(), u"Sticker");
        // Beside the face of a circle's flat line: 8 rem across.
        EXPECT_EQ(drawn->sizeHint(), QSize(8 * 16, 8 * 16));
    }
    reach::pictures(owner.window, owner.rc.state, reach::looks(),
                                            QStringLiteral("space-sticker"));
}

// A picked file's remove button says its whole name in the language in use.
TEST_F(SpaceChatWalk, APickedFilesRemoveButtonIsNamedInTheLanguageInUse) {
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                return text == u"Take off {name}" ? QStringLiteral("{name} entfernen") : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("minutes-of-march.txt"));
    stelvane::testing::writeFile(path, QByteArray("tea"));
    picks.push_back({false, path});
    hs::SpaceComposer *composer = chatOf(member)->composer();
    ASSERT_TRUE(pressIn(chatOf(member), shot->clock, QStringLiteral("composer-plus")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(member.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(member.window, QStringLiteral("Photos and files")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return composer->picked().size() == 1u; }));
    auto *remove = composer->findChild<QAbstractButton *>(QStringLiteral("picked-remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->accessibleName().toStdString(), "minutes-of-march.txt entfernen");
}

// A sticker's word is the language in use, on a shipped sticker's label and
// in place of one this client does not have.
TEST_F(SpaceChatWalk, AStickersWordIsInTheLanguageInUse) {
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                return text == u"Sticker" ? QStringLiteral("Aufkleber") : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    QAbstractButton *button = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        button = chatOf(member)->composer()->findChild<QAbstractButton *>(QStringLiteral("composer-stickers"));
        return button && button->isVisibleTo(member.window);
    }));
    for (const QString &asset : {QStringLiteral("assets/stickers/love/heart.webp"),
                                 QStringLiteral("assets/stickers/love/unshipped.webp")}) {
        SCOPED_TRACE(asset.toStdString());
        stickerPick = asset;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle(shot->clock);
        const QString name = quorvel::stickerName(asset);
        quorvel::SpaceSticker *drawn = nullptr;
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            drawn = nullptr;
            for (const quorvel::HangoutMessage &m : chatOf(owner)->room()->messages())
                if (m.sticker == name)
                    if (QWidget *row = chatOf(owner)->rowOf(m.id))
                        drawn = row->findChild<quorvel::SpaceSticker *>(QStringLiteral("space-sticker"));
            return drawn && !drawn->looking() && drawn->isVisibleTo(owner.window);
        }));
        EXPECT_EQ(drawn->accessibleName(), u"Aufkleber");
    }
}

// The shipped packs with one wide sticker beside them, twice as wide as it
// is tall, on every walker's shelf.
class WideStickerWalk : public SpaceChatWalk {
protected:
    WideStickerWalk() {
        QBuffer png(&widePng);
        png.open(QIODevice::WriteOnly);
        QImage wide(200, 100, QImage::Format_ARGB32);
        wide.fill(QColor(0xd0, 0x20, 0x20));
        wide.save(&png, "PNG");
        const quorvel::StickerShelf::AssetLister shipped = quorvel::StickerShelf::resourceLister();
        const quorvel::StickerShelf::AssetLister lister = [shipped]() -> QCoro::Task<QStringList> {
            auto listing = shipped();
            QStringList all = co_await std::move(listing);
            all << QStringLiteral("assets/stickers/love/wide.png");
            co_return all;
        };
        const quorvel::StickerShelf::AssetReader reader = [this](const QString &path) -> std::optional<QByteArray> {
            if (path == u"assets/stickers/love/wide.png")
                return widePng;
            return quorvel::StickerShelf::resourceReader()(path);
        };
        for (Walker *w : {&owner, &admin, &member}) {
            auto before = w->moreSpaces;
            w->moreSpaces = [before, lister, reader](hs::SpaceServices &s) {
                if (before)
                    before(s);
                s.stickers = quorvel::StickerShelf(lister, reader);
            };
        }
    }
    QByteArray widePng;
};

// A sticker that is not square keeps its proportions in the others' chats:
// fitted into its square, it fills the width and half the height.
TEST_F(WideStickerWalk, AWideStickerKeepsItsProportionsInTheOthersChats) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    stickerPick = QStringLiteral("assets/stickers/love/wide.png");
    QAbstractButton *button = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        button = chatOf(member)->composer()->findChild<QAbstractButton *>(QStringLiteral("composer-stickers"));
        return button && button->isVisibleTo(member.window);
    }));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle(shot->clock);
    quorvel::SpaceSticker *drawn = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (const quorvel::HangoutMessage &m : chatOf(owner)->room()->messages())
            if (m.sticker)
                if (QWidget *row = chatOf(owner)->rowOf(m.id))
                    drawn = row->findChild<quorvel::SpaceSticker *>(QStringLiteral("space-sticker"));
        return drawn && !drawn->looking() && drawn->isVisibleTo(owner.window);
    }));
    ASSERT_EQ(drawn->found(), std::optional<QString>(QStringLiteral("assets/stickers/love/wide.png")));
    // The red of the picture, row by row and column by column.
    const QImage picture = drawn->grab().toImage();
    int top = picture.height(), bottom = -1, left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const QColor c = picture.pixelColor(x, y); c.red() > 150 && c.green() < 90 && c.blue() < 90) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, top);
    const double across = right - left + 1, down = bottom - top + 1;
    EXPECT_NEAR(across / down, 2.0, 0.1) << across << " by " << down;
    EXPECT_NEAR(across, picture.width(), 2);
    reach::pictures(owner.window, owner.rc.state, reach::looks(), QStringLiteral("space-sticker-wide"));
}

// The chats as start-up makes them, with the phone link that opens links.
class SpaceCardsWalk : public SpaceChatWalk {
protected:
    SpaceCardsWalk() {
        for (Walker *w : {&owner, &admin, &member}) {
            auto more = w->moreSpaces;
            w->moreSpaces = [w, more](hs::SpaceServices &s) {
                if (more)
                    more(s);
                s.phone = w->phone.get();
            };
        }
    }
};

// A bot of the circle (the member's own client writing the room's message
// itself, as a bot does) posts words with two cards: the owner's chat draws
// one view per card under the words, in order; the first card's button and
// a press on the card open their links through the phone link, and a card
// without a link opens nothing.
TEST_F(SpaceCardsWalk, ABotsCardsStandUnderItsMessageAndTheirLinksOpen) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    auto opened = std::make_shared<QStringList>();
    owner.calls->setOpenLink([opened](QString url) -> QCoro::Task<bool> {
        opened->append(url);
        co_return true;
    });

    quorvel::MessageCard order;
    order.kind = QStringLiteral("order");
    order.title = QStringLiteral("Order #1042 is on its way");
    order.description = QStringLiteral("Two tins of sencha and a kyusu teapot left the shop this morning.");
    order.link = QStringLiteral("https://www.tea.example/orders/1042");
    order.color = QStringLiteral("#2a9d4b");
    order.fields = {{QStringLiteral("Carrier"), QStringLiteral("Swift Post")},
                    {QStringLiteral("Arrives"), QStringLiteral("Friday")},
                    {QString(), QStringLiteral("Signed for")}};
    order.actions = {{std::nullopt, QStringLiteral("Track parcel"), QStringLiteral("https://track.example/1042")},
                     {std::nullopt, QStringLiteral("Receipt"), QStringLiteral("https://www.tea.example/r/1042")},
                     {std::nullopt, QStringLiteral("No link"), std::nullopt}};
    order.footer = QStringLiteral("Tea club shop bot");
    quorvel::MessageCard note;
    note.kind = QStringLiteral("note");
    note.title = QStringLiteral("Tasting on Sunday at four");
    quorvel::HangoutMessage posted;
    posted.id = quorvel::HangoutMessage::newId();
    posted.from = member.id();
    posted.name = member.shownName();
    posted.at = shot->clock.nowMs();
    posted.text = QStringLiteral("Shop news");
    posted.cards = {order, note};
    chatOf(member)->room()->sayPlain(quorvel::hangout::withKind("msg", posted.toJson()), true);

    hs::HangoutChat *chat = chatOf(owner);
    QList<quorvel::conversation::bubbles::MessageCardView *> views;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        QWidget *row = chat->rowOf(posted.id);
        views = row ? row->findChildren<quorvel::conversation::bubbles::MessageCardView *>()
                    : QList<quorvel::conversation::bubbles::MessageCardView *>();
        return views.size() == 2 && views[0]->isVisibleTo(owner.window) && views[0]->width() > 0 &&
               views[1]->width() > 0;
    })) << "the owner's chat shows no cards under the bot's message";
    const quorvel::HangoutMessage *heard = messageIn(chat->room(), posted.text);
    ASSERT_NE(heard, nullptr);
    ASSERT_EQ(heard->cards.size(), 2u);
    EXPECT_EQ(views[0]->card(), heard->cards[0]);
    EXPECT_EQ(views[0]->pieces(), (QStringList{"host", "title", "words", "field", "field", "field", "footer"}));
    EXPECT_EQ(views[0]->accent(), QColor(0x2a, 0x9d, 0x4b));
    EXPECT_EQ(views[0]->accessibleName(), u"Order #1042 is on its way, tea.example");
    EXPECT_EQ(views[1]->pieces(), QStringList{"title"});
    // The title's lines are 1.3 of its size high, the words' 1.35.
    for (const auto &[name, lh] : {std::pair{"title", 1.3}, std::pair{"words", 1.35}}) {
        const auto drawn = views[0]->piece(QString::fromLatin1(name));
        ASSERT_TRUE(drawn) << name;
        const double px = QFontInfo(drawn->second).pixelSize();
        const double lines = std::round(drawn->first.height() / (px * lh));
        EXPECT_GE(lines, 1) << name;
        EXPECT_NEAR(drawn->first.height(), lines * px * lh, 0.5) << name << " at " << px << " px";
    }
    QWidget *row = chat->rowOf(posted.id);
    ASSERT_NE(row->findChild<QWidget *>(QStringLiteral("message-card-%1-1").arg(posted.id)), nullptr);
    // Under the words, in order, no wider than 26 rem.
    const auto topIn = [row](QWidget *w) { return w->mapTo(row, QPoint(0, 0)).y(); };
    EXPECT_LT(topIn(views[0]), topIn(views[1]));
    EXPECT_LE(views[0]->width(), 26 * 16);
    // The links that have an address, each a button in order.
    const std::vector<quorvel::conversation::bubbles::CardButton *> buttons = views[0]->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), u"Track parcel");
    EXPECT_EQ(buttons[1]->text(), u"Receipt");
    // The chat's own motions run to their end before the pictures.
    settle(shot->clock);
    reach::pictures(owner.window, owner.rc.state, reach::looks(), QStringLiteral("space-message-cards"));

    // The rows may be built again for the looks: look the cards up again.
    const auto cardsNow = [&] {
        QWidget *r = chat->rowOf(posted.id);
        return r ? r->findChildren<quorvel::conversation::bubbles::MessageCardView *>()
                 : QList<quorvel::conversation::bubbles::MessageCardView *>();
    };
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return cardsNow().size() == 2 && cardsNow()[0]->width() > 0; }));
    quorvel::conversation::bubbles::CardButton *track = cardsNow()[0]->buttons()[0];
    QTest::mouseClick(track, Qt::LeftButton, {}, track->rect().center());
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !opened->isEmpty(); }));
    EXPECT_EQ(*opened, QStringList{"https://track.example/1042"});
    quorvel::conversation::bubbles::MessageCardView *card = cardsNow()[0];
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 12));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return opened->size() == 2; }));
    EXPECT_EQ(opened->back(), u"https://www.tea.example/orders/1042");
    quorvel::conversation::bubbles::MessageCardView *plain = cardsNow()[1];
    QTest::mouseClick(plain, Qt::LeftButton, {}, plain->rect().center());
    EXPECT_TRUE(staysFalseWalking(shot->clock, [&] { return opened->size() != 2; }, 300))
        << "a card without a link is not pressable";
}

// The owner's client with the plug-ins its core makes, its space pages
// given them as start-up gives them.
class SpaceLinkCardsWalk : public SpaceChatWalk {
protected:
    SpaceLinkCardsWalk() {
        owner.addons = true;
        owner.moreSpaces = [this, more = owner.moreSpaces](hs::SpaceServices &s) {
            if (more)
                more(s);
            if (owner.core) {
                s.plugins = owner.core->plugins.get();
                s.pluginStore = owner.core->pluginStore.get();
            }
        };
    }
};

// The member writes links in the circle's space: with the link-preview
// plug-in on, the owner's chat shows a link's preview card under the words;
// a link to Notion is left to the Notion card.
TEST_F(SpaceLinkCardsWalk, ALinkInASpaceMessageHasItsPreviewCardUnderTheWords) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(owner.core && owner.core->plugins);
    const auto embeds = owner.core->plugins->byId(QStringLiteral("embeds"));
    ASSERT_TRUE(embeds);
    owner.core->plugins->setOn(*embeds, *owner.core->pluginStore, true);
    ASSERT_TRUE(allInGeneral());
    const QString link = QStringLiteral("http://127.0.0.1:9/tea");
    const QString notion = QStringLiteral("https://www.notion.so/Road-0123456789abcdef0123456789abcdef");
    const QString words = QStringLiteral("Tasting notes at ") + link + QStringLiteral(" and ") + notion;
    ASSERT_TRUE(chatOf(member)->room()->send(words));
    hs::HangoutChat *chat = chatOf(owner);
    QString id;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *heard = messageIn(chat->room(), words);
        id = heard ? heard->id : QString();
        return heard && chat->rowOf(id);
    }));
    QWidget *card = nullptr;
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        QWidget *row = chat->rowOf(id);
        return row && (card = row->findChild<quorvel::plugin_cards::EmbedCard *>(QStringLiteral("embed-") + link));
    })) << "no preview card under the member's words";
    QWidget *row = chat->rowOf(id);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->findChild<QWidget *>(QStringLiteral("embed-") + notion)) << "a Notion link has a card of its own";
    auto *text = row->findChild<QWidget *>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    if (card) {
        EXPECT_GE(card->mapTo(row, QPoint()).y(), text->mapTo(row, QPoint()).y() + text->height() - 1)
            << "the card stands above the words";
    }
}

// The member wears the "rocket" plate on their profile, the owner the
// "brackets" one, the admin the "sunrise" name effect.
class SpacePlatesWalk : public SpaceChatWalk {
protected:
    SpacePlatesWalk() {
        using quorvel::CosmeticKind;
        memberProfile.me.setCosmetics(quorvel::Cosmetics{}.withKind(CosmeticKind::nameplate, QStringLiteral("rocket")));
        ownerProfile.me.setCosmetics(quorvel::Cosmetics{}.withKind(CosmeticKind::nameplate, QStringLiteral("brackets")));
        adminProfile.me.setCosmetics(quorvel::Cosmetics{}.withKind(CosmeticKind::name, QStringLiteral("sunrise")));
        member.me = &memberProfile.me;
        owner.me = &ownerProfile.me;
        admin.me = &adminProfile.me;
        owner.moreSpaces = [this, more = owner.moreSpaces](hs::SpaceServices &s) {
            if (more)
                more(s);
            s.pictures.me = &ownerProfile.me;
        };
    }
    testing::SignedInProfile memberProfile{QStringLiteral("mo")};
    testing::SignedInProfile ownerProfile{QStringLiteral("olive")};
    testing::SignedInProfile adminProfile{QStringLiteral("ada")};
};

// In the owner's chat of the circle's space each author's name stands on
// the plate they wear, or in their name effect: the others' as the room
// heard it from them, the owner's own from their profile.
TEST_F(SpacePlatesWalk, AuthorsNamesStandOnThePlatesAndInTheEffectsTheyWear) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    const QString theirs = QStringLiteral("Kettle's on");
    const QString mine = QStringLiteral("Coming over");
    ASSERT_TRUE(chatOf(member)->room()->send(theirs));
    hs::HangoutChat *chat = chatOf(owner);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chat->room(), theirs) != nullptr; }));
    ASSERT_TRUE(chat->room()->send(mine));
    const auto plateOn = [&](const QString &text) -> QString {
        const quorvel::HangoutMessage *m = messageIn(chat->room(), text);
        QWidget *row = m ? chat->rowOf(m->id) : nullptr;
        auto *tag = row ? row->findChild<quorvel::plates::NameTag *>() : nullptr;
        QWidget *keyed = row ? row->findChild<QWidget *>(QStringLiteral("space-plate-") + m->id) : nullptr;
        return tag && keyed && tag->isVisibleTo(row) ? tag->plateId() + u':' + tag->name() : QString();
    };
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return plateOn(theirs) == u"rocket:Member"; }))
        << "the member's name reads \"" << plateOn(theirs).toStdString() << "\"";
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return plateOn(mine).startsWith(u"brackets:"); }))
        << "the owner's own name reads \"" << plateOn(mine).toStdString() << "\"";
    const QString glowing = QStringLiteral("Sunrise tea");
    ASSERT_TRUE(chatOf(admin)->room()->send(glowing));
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(chat->room(), glowing);
        QWidget *row = m ? chat->rowOf(m->id) : nullptr;
        QWidget *keyed = row ? row->findChild<QWidget *>(QStringLiteral("space-name-") + m->id) : nullptr;
        auto *effect = keyed ? keyed->findChild<quorvel::faces::NameEffectText *>() : nullptr;
        return effect && effect->piece() && effect->piece()->id == u"sunrise" && effect->isVisibleTo(row);
    })) << "the admin's name is not in their name effect";
    // The painted form stands under the effect's key, as the drawn forms do.
    {
        const quorvel::HangoutMessage *m = messageIn(chat->room(), glowing);
        QWidget *row = m ? chat->rowOf(m->id) : nullptr;
        auto *effect = row ? row->findChild<quorvel::faces::NameEffectText *>() : nullptr;
        ASSERT_NE(effect, nullptr);
        QWidget *form = effect->findChild<QWidget *>(QStringLiteral("name-sunrise"));
        ASSERT_NE(form, nullptr) << "no \"name-sunrise\" under the name";
        EXPECT_TRUE(form->isVisibleTo(row));
        EXPECT_EQ(form->size(), effect->size());
    }
    settle(shot->clock);
    reach::pictures(owner.window, owner.rc.state, reach::looks(), QStringLiteral("space-author-plates"));

    // A space of friends, outside any circle, draws bubbles: the member's
    // name over their bubble stands on the plate too.
    const quorvel::VoiceChannel den = waitFor(owner.voice->make(QStringLiteral("Den"), quorvel::SpaceKind(quorvel::SpaceKind::Text)));
    ASSERT_TRUE(waitFor(owner.voice->share(den, {member.id()})).isEmpty());
    hs::HangoutChat *denChats[2] = {nullptr, nullptr};
    for (Walker *w : {&owner, &member}) {
        const QString key = QStringLiteral("conversation-row-s:") + den.room();
        w->host->shell()->go(QStringLiteral("messages"));
        ASSERT_TRUE(walkUntil(shot->clock, [&] { return shownIn(w->window, key) != nullptr; }))
            << w->shownName().toStdString() << ": no row for the den";
        QTest::mouseClick(shownIn(w->window, key), Qt::LeftButton, {}, QPoint(40, 20));
        hs::HangoutChat *&chatHere = denChats[w == &owner ? 0 : 1];
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            return (chatHere = chatIn(w->window, QStringLiteral("Den"))) && chatHere->room() && chatHere->room()->joined();
        })) << w->shownName().toStdString() << ": the den did not open";
    }
    const QString inDen = QStringLiteral("Tea in the den");
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return denChats[1]->room()->person(owner.id()) != nullptr; }));
    ASSERT_TRUE(denChats[1]->room()->send(inDen));
    hs::HangoutChat *ownersDen = denChats[0];
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(ownersDen->room(), inDen);
        QWidget *row = m ? ownersDen->rowOf(m->id) : nullptr;
        auto *tag = row ? row->findChild<quorvel::plates::NameTag *>() : nullptr;
        return tag && tag->plateId() == u"rocket" && row->findChild<QWidget *>(QStringLiteral("space-plate-") + m->id);
    })) << "no plate over the member's bubble";
    settle(shot->clock);
    reach::pictures(owner.window, owner.rc.state, reach::looks(), QStringLiteral("space-bubble-plate"));
}

// Markup typed in the composer shows styled in the others' chats: the
// markers hidden, the bold word bold, the spoiler covered until pressed; a
// link in the words is a link.
TEST_F(SpaceChatWalk, MarkupFromTheComposerShowsStyledWithItsSpoilerCovered) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    QPlainTextEdit *field = chatOf(member)->composer()->field();
    QTest::mouseClick(field->viewport(), Qt::LeftButton);
    const QString said = QStringLiteral("**tea** at ||five|| see https://tea.example/menu");
    typeInto(field, said);
    enter(field);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(owner)->room(), said); }));
    quorvel::conversation::LinkedText *words = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(chatOf(owner)->room(), said);
        QWidget *row = m ? chatOf(owner)->rowOf(m->id) : nullptr;
        words = row ? row->findChild<quorvel::conversation::LinkedText *>(QStringLiteral("text")) : nullptr;
        return words && words->isVisibleTo(chatOf(owner)) && words->width() > 0;
    }));
    EXPECT_EQ(words->shownText(), u"tea at five see https://tea.example/menu");
    EXPECT_EQ(words->formatAt(1).fontWeight(), 700);
    EXPECT_NE(words->formatAt(5).fontWeight(), 700);
    ASSERT_EQ(words->reading().links.size(), 1);
    EXPECT_EQ(words->reading().links.front().url, u"https://tea.example/menu");
    EXPECT_TRUE(words->revealed().isEmpty());

    // A press on the covered word uncovers it.
    std::optional<QPoint> onSpoiler;
    for (int y = 1; y < words->height() && !onSpoiler; y += 2)
        for (int x = 1; x < words->width() && !onSpoiler; x += 2)
            if (words->targetAt(QPointF(x, y)) == quorvel::conversation::LinkedText::Target::spoiler)
                onSpoiler = QPoint(x, y);
    ASSERT_TRUE(onSpoiler);
    QTest::mouseClick(words, Qt::LeftButton, {}, *onSpoiler);
    settle(shot->clock);
    EXPECT_TRUE(words->revealed().contains(0));

    // The words are chosen with the mouse as plain words are, and copied as shown.
    auto *marked = qobject_cast<hs::SpaceMarkedWords *>(words);
    ASSERT_NE(marked, nullptr);
    const int midY = words->height() / 2;
    QTest::mousePress(words, Qt::LeftButton, {}, QPoint(1, midY));
    QTest::mouseMove(words, QPoint(words->width() / 2, midY));
    QTest::mouseRelease(words, Qt::LeftButton, {}, QPoint(words->width() / 2, midY));
    settle(shot->clock);
    const QString dragged = marked->selectedText();
    EXPECT_FALSE(dragged.isEmpty());
    EXPECT_TRUE(words->shownText().startsWith(dragged)) << dragged.toStdString();
    QTest::mouseDClick(words, Qt::LeftButton, {}, QPoint(1, midY));
    words->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(words, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), words->shownText());
}

TEST_F(SpaceChatWalk, APinAPollAndADeleteForEveryoneAsTheChatCloses) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    QPlainTextEdit *field = chatOf(member)->composer()->field();
    typeInto(field, QStringLiteral("scones at four"));
    enter(field);
    const QString said = QStringLiteral("scones at four");
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(owner)->room(), said) && messageIn(chatOf(admin)->room(), said); }));
    const QString id = messageIn(chatOf(owner)->room(), said)->id;

    // The owner pins it from the message's menu: every chat's bar names the member.
    ASSERT_TRUE(pressOnBar(chatOf(owner), shot->clock, id, QStringLiteral("More")));
    ASSERT_TRUE(chooseInMenu(owner.window, shot->clock, QStringLiteral("Pin to top")));
    settle(shot->clock);
    const auto pinnedTitle = [](hs::HangoutChat *chat) {
        for (auto *l : chat->findChildren<QLabel *>(QStringLiteral("space-pinned-title")))
            if (l->isVisibleTo(chat))
                return l->text();
        return QString();
    };
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (Walker *w : {&owner, &admin, &member})
            if (pinnedTitle(chatOf(*w)) != u"Pinned · Member")
                return false;
        return true;
    })) << pinnedTitle(chatOf(admin)).toStdString();
    EXPECT_TRUE(drawnInInk(shownIn(chatOf(admin), QStringLiteral("space-pinned-icon")), QStringLiteral("app-accent")))
        << "the pin is not drawn in the accent";
    {
        // A click on the bar shows the message and leaves no focus ring; a
        // Tab to it shows the ring.
        QWidget *bar = shownIn(chatOf(admin), QStringLiteral("space-pinned"));
        ASSERT_TRUE(bar);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(bar);
        ASSERT_TRUE(t);
        const auto ringed = [&] {
            const QImage drawn = bar->grab().toImage();
            const qreal d = drawn.devicePixelRatio();
            const QColor got = drawn.pixelColor(int(10 * d), int(bar->height() / 2 * d));
            const QColor want = t->color(QStringLiteral("app-accent"));
            return std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                       std::abs(got.blue() - want.blue()) < 60;
        };
        bar->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(bar->window()));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
        settle(shot->clock);
        ASSERT_TRUE(bar->hasFocus());
        EXPECT_FALSE(ringed()) << "a click left the keyboard's ring on the pinned bar";
        bar->clearFocus();
        QTest::keyClick(bar, Qt::Key_Shift); // the keys in use, as a Tab would be
        bar->setFocus(Qt::TabFocusReason);
        settle(shot->clock);
        EXPECT_TRUE(ringed()) << "no ring on the pinned bar reached by Tab";
        bar->clearFocus();
    }

    // The owner asks "Tea or coffee?" from the plus button's "Poll".
    ASSERT_TRUE(pressIn(chatOf(owner), shot->clock, QStringLiteral("composer-plus")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }));
    {
        // The poll's choice carries the column chart.
        quorvel::kit::ChoiceSheet *sheet = sheetIn(owner.window);
        ASSERT_TRUE(sheet);
        bool charted = false;
        for (auto *icon : sheet->findChildren<brisomar::AppIcon *>())
            charted = charted || icon->icon() == stelvane::icons::lucide::chartColumn;
        EXPECT_TRUE(charted) << "the \"Poll\" choice has no column chart";
    }
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Poll")));
    hs::NewPollScreen *page = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        page = owner.window->findChild<hs::NewPollScreen *>();
        return page && page->isVisibleTo(owner.window);
    }));
    const auto typeIn = [&](brisomar::BrisomarInput *input, const QString &text) {
        QLineEdit *edit = input->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, text);
        settle(shot->clock);
    };
    typeIn(page->question(), QStringLiteral("Tea or coffee?"));
    typeIn(page->answers()[0], QStringLiteral("Tea"));
    typeIn(page->answers()[1], QStringLiteral("Coffee"));
    ASSERT_TRUE(pressIn(page, shot->clock, QStringLiteral("poll-ask")));
    const QString question = QStringLiteral("Tea or coffee?");
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(chatOf(member)->room(), question);
        return m && m->poll && chatOf(member)->rowOf(m->id);
    }));
    const QString poll = messageIn(chatOf(member)->room(), question)->id;
    {
        // The card stands in its frame on the second paper, a column chart
        // before its head.
        QWidget *card = chatOf(member)->rowOf(poll)->findChild<QWidget *>(QStringLiteral("poll-") + poll);
        ASSERT_TRUE(card);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(card);
        ASSERT_TRUE(t);
        const QImage drawn = card->grab().toImage();
        const QColor inside = drawn.pixelColor(int(6 * drawn.devicePixelRatio()), drawn.height() / 2);
        EXPECT_EQ(inside.name().toStdString(), t->color(QStringLiteral("app-paper-2")).name().toStdString())
            << "the poll card has no ground of its own";
        EXPECT_TRUE(drawnInInk(card->findChild<QWidget *>(QStringLiteral("poll-%1-chart").arg(poll)), QStringLiteral("app-ink-3")))
            << "no column chart before the poll's head";
    }
    const auto voters = [&](const Walker &w) {
        QWidget *row = chatOf(w)->rowOf(poll);
        auto *foot = row ? row->findChild<QLabel *>(QStringLiteral("poll-%1-voters").arg(poll)) : nullptr;
        return foot ? foot->text() : QString();
    };
    const auto answer = [&](const Walker &w, int i) -> QAbstractButton * {
        QWidget *row = chatOf(w)->rowOf(poll);
        return row ? row->findChild<QAbstractButton *>(QStringLiteral("poll-%1-option-%2").arg(poll).arg(i)) : nullptr;
    };
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return voters(owner) == u"No votes yet" && answer(member, 0); }));

    // The member's vote: "1 vote" and the whole share for Tea, on all three;
    // pressed again, the vote is taken back.
    QTest::mouseClick(answer(member, 0), Qt::LeftButton);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (Walker *w : {&owner, &admin, &member})
            if (voters(*w) != u"1 vote" || !answer(*w, 0) || answer(*w, 0)->accessibleName() != u"Tea, 1 vote" ||
                answer(*w, 1)->accessibleName() != u"Coffee, 0 votes")
                return false;
        return true;
    })) << voters(owner).toStdString() << " / " << voters(member).toStdString();
    const quorvel::PollTally tally = chatOf(admin)->room()->tally(*messageIn(chatOf(admin)->room(), question));
    EXPECT_EQ(hs::pollPercent(double(tally.counts[0]) / tally.voters), 100);
    // The member's answer wears the filled mark of a one-answer poll; the other does not.
    const auto markOf = [&](int i) { return qobject_cast<hs::PollAnswer *>(answer(member, i))->mark(); };
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return markOf(0) && markOf(0)->chosen(); }));
    EXPECT_FALSE(markOf(0)->several());
    EXPECT_FALSE(markOf(1)->chosen());
    EXPECT_TRUE(markOf(0)->isVisibleTo(member.window));
    reach::pictures(member.window, member.rc.state,
                                            {reach::looks()[0],
                                             reach::looks()[1]},
                                            QStringLiteral("space-poll-marks"));
    QTest::mouseClick(answer(member, 0), Qt::LeftButton);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (Walker *w : {&owner, &admin, &member})
            if (voters(*w) != u"No votes yet")
                return false;
        return true;
    }));

    // The member deletes the pinned message for everyone and closes the chat
    // before its vanish ends: it is gone on all three.
    ASSERT_TRUE(pressOnBar(chatOf(member), shot->clock, id, QStringLiteral("More")));
    ASSERT_TRUE(chooseInMenu(member.window, shot->clock, QStringLiteral("Delete for everyone")));
    ASSERT_TRUE(chatOf(member)->vanishing(id));
    // The member's own message goes left, as every row of a space's chat does.
    auto *poof = chatOf(member)->findChild<quorvel::conversation::Poof *>(QStringLiteral("poof-") + id);
    ASSERT_NE(poof, nullptr);
    EXPECT_EQ(poof->side(), quorvel::conversation::PoofSide::left);
    const qint64 pressed = shot->clock.nowMs();
    QPointer<hs::HangoutChat> closing = chatOf(member);
    member.host->shell()->close();
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !closing;
    })) << "the chat is gone";
    EXPECT_LT(shot->clock.nowMs() - pressed, 420) << "before its vanish ends";
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (Walker *w : {&owner, &admin})
            if (messageIn(chatOf(*w)->room(), said))
                return false;
        return true;
    }));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return pinnedTitle(chatOf(owner)).isEmpty(); })) << "the pin goes with it";
    hs::HangoutChat *again = openSpaceIn(member, shot->clock, seed, QStringLiteral("General"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(again->room(), question); }));
    EXPECT_FALSE(messageIn(again->room(), said));
}


// The words of the shown line named key under a composer; empty without it.
QString lineIn(hs::SpaceComposer *composer, const QString &key) {
    for (QWidget *line : composer->findChildren<QWidget *>(key))
        if (line->isVisibleTo(composer))
            if (auto *words = line->findChild<QLabel *>(QStringLiteral("words")))
                return words->text();
    return {};
}

// The pinned bar and the held bar are buttons: a light haptic on a touch
// and on a tap, the pinned bar's deeper paper while held down, nothing for
// a press dragged off it, an Unpin of 2rem, and "Unpin" wearing pin-off.
TEST_F(SpaceChatWalk, ThePinnedAndHeldBarsAreButtonsThatFeelTheirPress) {
    const QString general = teaClub();
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(allInGeneral());
    QPlainTextEdit *field = chatOf(member)->composer()->field();
    typeInto(field, QStringLiteral("the pinned minutes"));
    enter(field);
    const QString said = QStringLiteral("the pinned minutes");
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(owner)->room(), said); }));
    const QString id = messageIn(chatOf(owner)->room(), said)->id;
    ASSERT_TRUE(pressOnBar(chatOf(owner), shot->clock, id, QStringLiteral("More")));
    ASSERT_TRUE(chooseInMenu(owner.window, shot->clock, QStringLiteral("Pin to top")));
    QWidget *bar = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (bar = shownIn(chatOf(owner), QStringLiteral("space-pinned"))); }));
    settle(shot->clock);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(bar);
    ASSERT_TRUE(t);
    EXPECT_EQ(brisomar::hapticMarkAt(bar).kind, std::optional(brisomar::HapticKind::light)) << "no light haptic on a touch";
    const auto roleOf = [](const QWidget *w) {
        const stelvane::view::Semantics *s = stelvane::view::semanticsOf(w);
        return s ? s->role : QAccessible::NoRole;
    };
    EXPECT_EQ(roleOf(bar), QAccessible::Button) << "the pinned bar is not told as a button";
    // Held down, its box takes the deeper paper; dragged off, it does nothing.
    const auto paperAt = [&] {
        const QImage drawn = bar->grab().toImage();
        const qreal d = drawn.devicePixelRatio();
        return drawn.pixelColor(int((t->space(3) + 5) * d), int(bar->height() / 2 * d));
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 12;
    };
    brisomar::hapticRecorder().clear();
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->rect().center());
    EXPECT_TRUE(near(paperAt(), t->color(QStringLiteral("app-paper-3")))) << "no pressed shade on the pinned bar";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() + 40));
    settle(shot->clock);
    EXPECT_TRUE(brisomar::hapticRecorder().played().isEmpty()) << "a press dragged off the bar acted";
    const auto felt = [] {
        const auto &played = brisomar::hapticRecorder().played();
        return std::any_of(played.begin(), played.end(), [](const brisomar::HapticRecorder::Played &p) {
            return p.signal == brisomar::HapticSignal::lightImpact;
        });
    };
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    settle(shot->clock);
    EXPECT_TRUE(felt()) << "a tap on the pinned bar plays no light haptic";
    // Unpin: its icon of 16 in a tap area of 2rem.
    auto *unpin = bar->findChild<brisomar::IconTap *>(QStringLiteral("space-unpin"));
    ASSERT_TRUE(unpin);
    EXPECT_EQ(unpin->width(), int(std::lround(t->lenOf(QStringLiteral("2rem")))));
    // Right to left, the start's padding (step 3 in a box set in by step 3) is on the right.
    const int start = int(std::lround(2 * t->space(3)));
    EXPECT_EQ(bar->layout()->contentsMargins().left(), start);
    bar->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(bar->layout()->contentsMargins().right(), start) << "the pinned bar's padding is not mirrored";
    bar->setLayoutDirection(Qt::LeftToRight);
    // The menu of the pinned message offers "Unpin" with the pin-off mark.
    ASSERT_TRUE(pressOnBar(chatOf(owner), shot->clock, id, QStringLiteral("More")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }));
    QString unpinMark;
    for (brisomar::BrisomarPressable *row : sheetIn(owner.window)->rows())
        if (row->semanticLabel().startsWith(QStringLiteral("Unpin")))
            if (auto *icon = row->parentWidget()->findChild<brisomar::AppIcon *>())
                unpinMark = icon->icon().nameText();
    EXPECT_EQ(unpinMark.toStdString(), "pin-off");
    QTest::keyClick(sheetIn(owner.window), Qt::Key_Escape);
    settle(shot->clock);

    // The held bar: its words in the language in use, a light haptic, a
    // button, and no ring after a click.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                return text == u"{n} held for review" ? QStringLiteral("{n} zur Prüfung zurückgehalten") : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    quorvel::AutomodRules rules;
    rules.held = QStringList{QStringLiteral("bananas")};
    ASSERT_TRUE(waitFor(owner.circles.setAutomod(*owner.held(seed), rules)));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::Circle *c = member.held(seed);
        return c && member.circles.automodOf(*c).held.contains(u"bananas");
    }));
    typeInto(field, QStringLiteral("bananas for all"));
    enter(field);
    QWidget *held = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (held = shownIn(chatOf(owner), QStringLiteral("automod-held-bar"))); }));
    EXPECT_EQ(held->accessibleName().toStdString(), "1 zur Prüfung zurückgehalten");
    EXPECT_EQ(brisomar::hapticMarkAt(held).kind, std::optional(brisomar::HapticKind::light));
    EXPECT_EQ(roleOf(held), QAccessible::Button) << "the held bar is not told as a button";
    held->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(held->window()));
    brisomar::hapticRecorder().clear();
    // A press takes the focus but shows no ring; let go off the bar, it does nothing.
    QTest::mousePress(held, Qt::LeftButton, {}, held->rect().center());
    ASSERT_TRUE(held->hasFocus());
    const QImage drawn = held->grab().toImage();
    const qreal d = drawn.devicePixelRatio();
    EXPECT_FALSE(near(drawn.pixelColor(int(4 * d), int(held->height() / 2 * d)), t->color(QStringLiteral("app-accent"))))
        << "a click left the keyboard's ring on the held bar";
    QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(held->width() / 2, held->height() + 40));
    settle(shot->clock);
    EXPECT_TRUE(brisomar::hapticRecorder().played().isEmpty());
    EXPECT_FALSE(owner.window->findChild<hs::SpaceAutomodScreen *>()) << "a press dragged off the held bar opened its page";
    QTest::mouseClick(held, Qt::LeftButton, {}, held->rect().center());
    settle(shot->clock);
    EXPECT_TRUE(felt()) << "a tap on the held bar plays no light haptic";
    EXPECT_TRUE(owner.window->findChild<hs::SpaceAutomodScreen *>()) << "the tap opened no automod page";
}

TEST_F(SpaceChatWalk, SlowModeHoldsTheSecondEnterAndAReadOnlySpaceSaysWhoPosts) {
    const QString general = teaClub();
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(waitFor(owner.circles.setSlowMode(*owner.held(seed), general, 30)));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::Circle *c = member.held(seed);
        return c && member.circles.slowModeFor(c->channelOf(*c->space(general))) == 30;
    }));
    ASSERT_TRUE(allInGeneral());
    hs::SpaceComposer *composer = chatOf(member)->composer();
    QPlainTextEdit *field = composer->field();
    EXPECT_EQ(lineIn(composer, QStringLiteral("slow-mode-on")), u"Slow mode: one message every 30 seconds");
    {
        QWidget *line = shownIn(composer, QStringLiteral("slow-mode-on"));
        EXPECT_TRUE(line && drawnInInk(line->findChild<QWidget *>(QStringLiteral("glyph")), QStringLiteral("app-ink-3")))
            << "the hourglass is not in the third ink";
    }
    typeInto(field, QStringLiteral("first"));
    enter(field);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(admin)->room(), QStringLiteral("first")); }));

    // The second Enter sends nothing while the wait runs, and keeps the words.
    typeInto(field, QStringLiteral("second"));
    enter(field);
    const QString wait = lineIn(composer, QStringLiteral("slow-mode-wait"));
    EXPECT_TRUE(wait == u"Slow mode: you can write again in 0:30" || wait == u"Slow mode: you can write again in 0:29")
        << wait.toStdString();
    EXPECT_EQ(field->toPlainText(), u"second");
    // Up to 29 s after the first, the sockets served each second.
    const qint64 firstAt = messageIn(chatOf(member)->room(), QStringLiteral("first"))->at;
    const auto until = [&](qint64 at) {
        while (shot->clock.nowMs() < at) {
            shot->clock.advance(std::min<qint64>(1000, at - shot->clock.nowMs()));
            stelvane::view::pumpFrames();
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    until(firstAt + 29000);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(staysFalseWalking(shot->clock, [&] { return messageIn(chatOf(admin)->room(), QStringLiteral("second")); }, 500))
        << "still within the 30 s";
    EXPECT_FALSE(lineIn(composer, QStringLiteral("slow-mode-wait")).isEmpty());
    until(firstAt + 30500);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !lineIn(composer, QStringLiteral("slow-mode-on")).isEmpty(); }))
        << "the rule again once the wait is over";
    enter(field);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(admin)->room(), QStringLiteral("second")); }));

    // A read-only News: the member reads who posts there; the admin writes under a line.
    const auto news = waitFor(owner.circles.addSpace(*owner.held(seed), QStringLiteral("News"), stelvane::Json::object(),
                                                      quorvel::SpaceKind(quorvel::SpaceKind::Text)));
    ASSERT_TRUE(news);
    ASSERT_TRUE(waitFor(owner.circles.setReadOnly(*owner.held(seed), news->id, true)));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::Circle *c = member.held(seed);
        return c && c->space(news->id) && member.circles.isReadOnly(c->channelOf(*c->space(news->id)));
    }));
    hs::HangoutChat *memberNews = openSpaceIn(member, shot->clock, seed, QStringLiteral("News"));
    ASSERT_TRUE(memberNews);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !lineIn(memberNews->composer(), QStringLiteral("read-only-foot")).isEmpty(); }));
    EXPECT_EQ(lineIn(memberNews->composer(), QStringLiteral("read-only-foot")), u"Only admins can post in # News.");
    EXPECT_FALSE(memberNews->composer()->field()->isVisibleTo(memberNews));
    {
        // Centred across the chat: the lock and the words between equal margins.
        QWidget *foot = shownIn(memberNews->composer(), QStringLiteral("read-only-foot"));
        ASSERT_TRUE(foot);
        auto *words = foot->findChild<QLabel *>(QStringLiteral("words"));
        auto *lock = foot->findChild<brisomar::AppIcon *>();
        ASSERT_TRUE(words && lock);
        EXPECT_TRUE(drawnInInk(lock, QStringLiteral("app-ink-3"))) << "the lock is not in the third ink";
        const int textEnd = words->geometry().left() + words->fontMetrics().horizontalAdvance(words->text());
        EXPECT_NEAR(lock->geometry().left(), foot->width() - textEnd, 12) << lock->geometry().left() << " " << textEnd;
    }
    hs::HangoutChat *adminNews = openSpaceIn(admin, shot->clock, seed, QStringLiteral("News"));
    ASSERT_TRUE(adminNews);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return lineIn(adminNews->composer(), QStringLiteral("read-only-admin")) ==
               u"Read-only: only admins post here, everyone else reads";
    }));
}

TEST_F(SpaceChatWalk, TwelveFilesPickedAWaveAndAHeldMessageLetThrough) {
    const QString general = teaClub();
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(waitFor(owner.circles.setGreetSpace(*owner.held(seed), general)));
    quorvel::AutomodRules rules;
    rules.held = QStringList{QStringLiteral("bananas")};
    ASSERT_TRUE(waitFor(owner.circles.setAutomod(*owner.held(seed), rules)));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::Circle *c = member.held(seed);
        return c && member.circles.automodOf(*c).held.contains(u"bananas") && admin.held(seed) &&
               admin.circles.automodOf(*admin.held(seed)).held.contains(u"bananas");
    }));
    ASSERT_TRUE(allInGeneral());

    // Twelve files picked at once: the first ten stay, with the toast; they go together.
    QTemporaryDir dir;
    for (int i = 0; i < 12; ++i) {
        const QString path = dir.filePath(QStringLiteral("note-%1.txt").arg(i + 1));
        stelvane::testing::writeFile(path, QByteArray("tea"));
        picks.push_back({false, path});
    }
    hs::SpaceComposer *composer = chatOf(member)->composer();
    ASSERT_TRUE(pressIn(chatOf(member), shot->clock, QStringLiteral("composer-plus")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(member.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(member.window, QStringLiteral("Photos and files")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !composer->picked().empty(); }));
    ASSERT_EQ(composer->picked().size(), 10u);
    EXPECT_EQ(composer->picked().back().path, picks[9].path);
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return toastIn(member.window) == u"Up to 10 files go with one message."; }))
        << toastIn(member.window).toStdString();
    typeInto(composer->field(), QStringLiteral("the minutes"));
    enter(composer->field());
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(chatOf(admin)->room(), QStringLiteral("the minutes"));
        return m && m->files.size() == 10;
    }));
    EXPECT_TRUE(composer->picked().empty());

    // The member's join in the greet space: the owner waves from it.
    QWidget *wave = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return (wave = shownIn(chatOf(owner), QStringLiteral("greet-wave-") + member.id())) != nullptr;
    }));
    QTest::mouseClick(wave, Qt::LeftButton, {}, wave->rect().center());
    const QString welcome = QStringLiteral("Welcome, Member! 👋");
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(member)->room(), welcome); }));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !shownIn(chatOf(owner), QStringLiteral("greet-wave-") + member.id()); }))
        << "one wave a person";

    // A held word: the owner reads "1 held for review", lets it through, the others get it.
    typeInto(composer->field(), QStringLiteral("more bananas please"));
    enter(composer->field());
    const QString held = QStringLiteral("more bananas please");
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        return toastIn(member.window) == u"Sent, and held for a moderator: others see it once they let it through.";
    })) << toastIn(member.window).toStdString();
    QWidget *bar = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        bar = shownIn(chatOf(owner), QStringLiteral("automod-held-bar"));
        return bar && bar->accessibleName() == u"1 held for review";
    }));
    EXPECT_TRUE(drawnInInk(bar->findChild<QWidget *>(QStringLiteral("held-chevron")), QStringLiteral("app-ink-3")))
        << "the held bar's chevron is not in the third ink";
    EXPECT_FALSE(messageIn(chatOf(admin)->room(), held)) << "held back from the others";
    // The writer's own row says it waits for a moderator.
    const auto heldMarkIn = [&](hs::HangoutChat *chat) -> QWidget * {
        const quorvel::HangoutMessage *m = messageIn(chat->room(), held);
        QWidget *row = m ? chat->rowOf(m->id) : nullptr;
        if (!row)
            return nullptr;
        for (auto *mark : row->findChildren<QLabel *>(QStringLiteral("space-held-mark")))
            if (mark->isVisibleTo(row))
                return mark;
        return nullptr;
    };
    QWidget *mark = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (mark = heldMarkIn(chatOf(member))) != nullptr; }))
        << "no held mark on the writer's own message";
    EXPECT_EQ(static_cast<QLabel *>(mark)->text().toStdString(), "(held for review)");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    QPushButton *approve = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (auto *b : owner.window->findChildren<QPushButton *>(QStringLiteral("approve")))
            if (b->isVisibleTo(owner.window))
                approve = b;
        return approve != nullptr;
    }));
    QTest::mouseClick(approve, Qt::LeftButton);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(admin)->room(), held); })) << "let through";
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !shownIn(chatOf(owner), QStringLiteral("automod-held-bar")); }));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return heldMarkIn(chatOf(member)) == nullptr; }))
        << "the mark goes once it is let through";
}


// Under the retro chrome the greet space's transcript says who joined, as
// the other look's greet lines do.
TEST_F(SpaceChatWalk, TheRetroTranscriptOfTheGreetSpaceSaysWhoJoined) {
    const QString general = teaClub();
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(waitFor(owner.circles.setGreetSpace(*owner.held(seed), general)));
    auto *root = owner.window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(root, nullptr);
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(&owner.rc.state, QStringLiteral("mobile"));
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    root->setAttrs(attrs);
    settle(shot->clock);
    hs::HangoutChat *chat = openSpaceIn(owner, shot->clock, seed, QStringLiteral("General"));
    ASSERT_NE(chat, nullptr);
    QStringList lines;
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        lines = chat->dialupRoom() ? chat->dialupRoom()->lines() : QStringList();
        return lines.contains(u"Member just joined. Say hello!") && lines.contains(u"Admin just joined. Say hello!");
    })) << lines.join(u'|').toStdString();
}

// Under the retro chrome a secondary click on a transcript line opens its
// menu: "Pin to top" with the pin pins it, and then "Unpin" with the pin-off
// mark takes the pin away.
TEST_F(SpaceChatWalk, TheRetroTranscriptsMenuPinsAndUnpinsWithTheirMarks) {
    const QString general = teaClub();
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(allInGeneral());
    hs::HangoutChat *chat = chatOf(owner);
    QPlainTextEdit *field = chatOf(member)->composer()->field();
    typeInto(field, QStringLiteral("the pinned minutes"));
    enter(field);
    const QString said = QStringLiteral("the pinned minutes");
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chat->room(), said); }));
    const QString id = messageIn(chat->room(), said)->id;
    // The dial-up preset on the owner's root theme (again after a change of
    // the app's state, which sets the state's own attributes back).
    auto *root = owner.window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(root, nullptr);
    const auto retro = [&] {
        brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(&owner.rc.state, QStringLiteral("mobile"));
        attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
        root->setAttrs(attrs);
        settle(shot->clock);
        return chat->dialupRoom() != nullptr;
    };
    ASSERT_TRUE(retro());
    // The mark of the menu's entry that starts with entry, the menu opened
    // by a secondary click on the line.
    const auto markIn = [&](const QString &entry) -> QString {
        QWidget *line = nullptr;
        if (!walkUntil(shot->clock, [&] { return (line = shownIn(chat, QStringLiteral("dialup-") + id)) != nullptr; }))
            return QStringLiteral("no line");
        const QPoint at = line->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, line->mapToGlobal(at));
        QApplication::sendEvent(line, &menu);
        if (!walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }))
            return QStringLiteral("no menu");
        for (brisomar::BrisomarPressable *row : sheetIn(owner.window)->rows())
            if (row->semanticLabel().startsWith(entry))
                if (auto *icon = row->parentWidget()->findChild<brisomar::AppIcon *>())
                    return icon->icon().nameText();
        return QStringLiteral("no entry");
    };
    const auto pinned = [&] {
        const auto &pin = chat->room()->pin();
        return pin ? pin->text : QString();
    };
    EXPECT_EQ(markIn(QStringLiteral("Pin to top")).toStdString(), "pin");
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Pin to top")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return pinned() == id; })) << "not pinned";
    ASSERT_TRUE(retro());
    EXPECT_EQ(markIn(QStringLiteral("Unpin")).toStdString(), "pin-off");
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Unpin")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return pinned().isEmpty(); })) << "still pinned";
}

// Up in the empty field with files picked moves no edit in (an edit drops
// the picked files); the microphone is offered only with the right to add
// files, which a voice message needs.
// The walk with the phone link handed to the space screens, as start-up
// does: the composer offers voice messages.
class SpaceMicWalk : public SpaceChatWalk {
protected:
    SpaceMicWalk() {
        for (Walker *w : {&owner, &admin, &member}) {
            auto more = w->moreSpaces;
            w->moreSpaces = [more, w](hs::SpaceServices &s) {
                if (more)
                    more(s);
                s.phone = w->phone.get();
            };
        }
    }
};

TEST_F(SpaceMicWalk, UpKeepsPickedFilesAndTheMicrophoneNeedsTheFilesRight) {
    const QString general = teaClub();
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(allInGeneral());
    hs::SpaceComposer *composer = chatOf(member)->composer();
    QPlainTextEdit *field = composer->field();
    typeInto(field, QStringLiteral("first words"));
    enter(field);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(admin)->room(), QStringLiteral("first words")); }));

    QTemporaryDir dir;
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.filePath(QStringLiteral("page-%1.txt").arg(i + 1));
        stelvane::testing::writeFile(path, QByteArray("tea"));
        picks.push_back({false, path});
    }
    ASSERT_TRUE(pressIn(chatOf(member), shot->clock, QStringLiteral("composer-plus")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(member.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(member.window, QStringLiteral("Photos and files")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return composer->picked().size() == 2; }));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Up);
    settle(shot->clock);
    EXPECT_FALSE(composer->editing()) << "Up started an edit over the picked files";
    EXPECT_EQ(composer->picked().size(), 2u);
    typeInto(field, QStringLiteral("two pages"));
    enter(field);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(chatOf(admin)->room(), QStringLiteral("two pages"));
        return m && m->files.size() == 2;
    }));

    // The microphone stands in the empty composer; once the circle takes the
    // files right away in General, it goes.
    const auto micShown = [&] { return shownIn(chatOf(member), QStringLiteral("composer-mic")) != nullptr; };
    ASSERT_TRUE(walkUntil(shot->clock, micShown));
    ASSERT_TRUE(waitFor(owner.circles.setOverride(*owner.held(seed), general, QStringLiteral("@"),
                                                  quorvel::CirclePerm::files, quorvel::PermOverride::deny)));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::Circle *c = member.held(seed);
        return c && !member.circles.allows(c->channelOf(*c->space(general)), quorvel::CirclePerm::files);
    }));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !micShown(); })) << "a voice message offered without the files right";
}

// The walk with a folder for pasted pictures, as start-up hands it over.
class SpacePasteWalk : public SpaceChatWalk {
protected:
    SpacePasteWalk() {
        auto more = member.moreSpaces;
        member.moreSpaces = [this, more](hs::SpaceServices &s) {
            if (more)
                more(s);
            s.pictureFolder = pasted.path();
        };
    }
    QTemporaryDir pasted;
};

// Ctrl+V with a picture on the clipboard picks it with the files; it goes
// with the next message. Words on the clipboard paste as words.
TEST_F(SpacePasteWalk, APastedPictureIsPickedAndGoesWithTheMessage) {
    const QString general = teaClub();
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(allInGeneral());
    hs::SpaceComposer *composer = chatOf(member)->composer();
    QPlainTextEdit *field = composer->field();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(0xcc, 0x33, 0x33));
    QGuiApplication::clipboard()->setImage(picture);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return composer->picked().size() == 1; })) << "the pasted picture was not picked";
    const QString path = composer->picked().front().path;
    EXPECT_TRUE(path.startsWith(pasted.path())) << path.toStdString();
    EXPECT_EQ(QImage(path).size(), QSize(40, 30));
    EXPECT_TRUE(field->toPlainText().isEmpty());
    typeInto(field, QStringLiteral("a picture"));
    enter(field);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(chatOf(admin)->room(), QStringLiteral("a picture"));
        return m && m->files.size() == 1;
    }));
    QGuiApplication::clipboard()->setText(QStringLiteral("plain words"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    settle(shot->clock);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("plain words"));
    EXPECT_TRUE(composer->picked().empty());
}

// The console's circle pane and room pane over the owner's client, their
// chat tabs made as start-up makes them: both show General's chat; what the
// owner writes there reaches the member.
TEST_F(SpaceChatWalk, TheConsolesChatsAndChatTabsShowTheRoomAndWriteToIt) {
    const QString general = teaClub();
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(allInGeneral());
    typeInto(chatOf(member)->composer()->field(), QStringLiteral("hello console"));
    enter(chatOf(member)->composer()->field());
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(owner)->room(), QStringLiteral("hello console")); }));

    const std::shared_ptr<HostedScreens> screens = owner.consoleScreens();
    testing::PanesWindow console{true};
    auto *circlePane = console.put(new CirclePane(seed, adminSourcesOf(owner.circles), screens));
    console.show();
    auto *tabs = circlePane->findChild<brisomar::BrisomarSegmentedControl *>();
    ASSERT_TRUE(tabs);
    QTest::mouseClick(tabs->segment(1), Qt::LeftButton, {}, tabs->segment(1)->rect().center()); // "Chats"
    hs::HangoutChat *held = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        console.settle();
        held = chatIn(&console.window, QStringLiteral("General"));
        return held && messageIn(held->room(), QStringLiteral("hello console")) &&
               held->rowOf(messageIn(held->room(), QStringLiteral("hello console"))->id);
    })) << circlePane->tab().toStdString();
    QPlainTextEdit *field = held->composer()->field();
    QTest::mouseClick(field->viewport(), Qt::LeftButton);
    typeInto(field, QStringLiteral("from the console"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(member)->room(), QStringLiteral("from the console")); }));

    // The room pane's Chat tab: the same room, written to from there too.
    delete circlePane;
    console.settle();
    const quorvel::Circle *c = owner.held(seed);
    auto *spacePane = console.put(new SpacePane(c->channelOf(*c->space(general)), screens));
    console.settle();
    auto *roomTabs = spacePane->findChild<brisomar::BrisomarSegmentedControl *>();
    ASSERT_TRUE(roomTabs);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        console.settle();
        return roomTabs->segment(3) != nullptr;
    }));
    QTest::mouseClick(roomTabs->segment(3), Qt::LeftButton, {}, roomTabs->segment(3)->rect().center()); // "Chat"
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        console.settle();
        held = chatIn(&console.window, QStringLiteral("General"));
        return held && messageIn(held->room(), QStringLiteral("from the console"));
    }));
    typeInto(held->composer()->field(), QStringLiteral("from the room pane"));
    QTest::keyClick(held->composer()->field(), Qt::Key_Return);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(member)->room(), QStringLiteral("from the room pane")); }));
}

// A space chat scrolled back and left opens again where it was left, its
// arrow showing, as the app's other chats do.
TEST_F(SpaceChatWalk, ASpaceChatOpenedAgainStandsWhereItWasLeft) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(chatOf(member)->room()->send(QStringLiteral("line %1").arg(i)));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(owner)->room(), QStringLiteral("line 59")); }));
    QPointer<hs::HangoutChat> chat = chatOf(owner);
    QScrollBar *bar = chat->findChild<QScrollArea *>(QStringLiteral("space-messages"))->verticalScrollBar();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return bar->maximum() > 1500; })) << bar->maximum();
    // Dragged back 900 px from the newest end.
    bar->setValue(bar->maximum() - 900);
    settle(shot->clock);
    const int kept = bar->maximum() - bar->value();
    ASSERT_GT(kept, 48);

    owner.host->shell()->settings(); // the pane goes to the settings
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return chat.isNull(); }));
    chat = openSpaceIn(owner, shot->clock, seed, QStringLiteral("General"));
    ASSERT_TRUE(chat);
    QScrollBar *again = chat->findChild<QScrollArea *>(QStringLiteral("space-messages"))->verticalScrollBar();
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        return std::abs(again->maximum() - again->value() - kept) <= 2 && chat->jumpArrow()->isVisible();
    })) << again->maximum() - again->value() << " from the end, kept " << kept;
}

// The space chat's arrow glides down to the newest message over 260 ms, as
// the app's other chats do, rather than jumping there.
TEST_F(SpaceChatWalk, TheSpaceChatsArrowGlidesToTheNewest) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(chatOf(member)->room()->send(QStringLiteral("line %1").arg(i)));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(owner)->room(), QStringLiteral("line 59")); }));
    QPointer<hs::HangoutChat> chat = chatOf(owner);
    QScrollBar *bar = chat->findChild<QScrollArea *>(QStringLiteral("space-messages"))->verticalScrollBar();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return bar->maximum() > 1500; })) << bar->maximum();
    bar->setValue(bar->maximum() - 900);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return chat->jumpArrow()->isVisible(); }));
    QAbstractButton *arrow = chat->jumpArrow();
    QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
    EXPECT_GT(bar->maximum() - bar->value(), 48) << "the list jumped to the newest at once";
    QVariantAnimation *glide = nullptr;
    for (auto *a : chat->findChildren<QVariantAnimation *>())
        if (a->state() == QAbstractAnimation::Running)
            glide = a;
    ASSERT_NE(glide, nullptr) << "no glide runs";
    EXPECT_EQ(glide->duration(), 260);
    EXPECT_EQ(glide->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return bar->value() == bar->maximum(); }))
        << bar->maximum() - bar->value() << " from the end";
}

// Words typed key by key into whatever holds the keys stay in the composer,
// as a new message and as a reply: nothing goes to the search field or opens
// a button on the Space bar.
TEST_F(SpaceChatWalk, EveryKeyOfAMessageAndOfAReplyStaysInTheComposer) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    member.window->show();
    member.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(member.window));
    QPlainTextEdit *field = chatOf(member)->composer()->field();
    const auto typeByKeys = [&](const QString &words) {
        for (const QChar c : words) {
            QWidget *keys = QApplication::focusWidget();
            ASSERT_TRUE(keys);
            QTest::keyClick(keys, c.toLatin1());
            stelvane::view::pumpFrames();
        }
        settle(shot->clock);
    };

    QTest::mouseClick(field->viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), field);
    typeByKeys(QStringLiteral("tea at five"));
    EXPECT_EQ(field->toPlainText(), u"tea at five");
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(owner)->room(), QStringLiteral("tea at five")); }));

    // The reply's strip comes in with the first letter, and the keys stay.
    const QString id = messageIn(chatOf(member)->room(), QStringLiteral("tea at five"))->id;
    ASSERT_TRUE(pressOnBar(chatOf(member), shot->clock, id, QStringLiteral("Reply")));
    ASSERT_EQ(QApplication::focusWidget(), field);
    typeByKeys(QStringLiteral("or six"));
    EXPECT_EQ(field->toPlainText(), u"or six");
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(chatOf(owner)->room(), QStringLiteral("or six"));
        return m && m->reply && m->reply->id == id;
    }));
}

// Banned from the owner's drawer, the member's own screens follow at once:
// the circle goes from the member's list, its chat with its history leaves
// the window, and the circle's page says "You left this circle.".
TEST_F(SpaceChatWalk, ABannedMembersWindowLeavesTheCircleAndSaysSo) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    QPlainTextEdit *ownerField = chatOf(owner)->composer()->field();
    typeInto(ownerField, QStringLiteral("before the ban"));
    enter(ownerField);
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::HangoutMessage *m = messageIn(chatOf(member)->room(), QStringLiteral("before the ban"));
        return m && chatOf(member)->rowOf(m->id);
    }));

    ASSERT_TRUE(openMembers(owner.window, shot->clock));
    quorvel::CircleMemberRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        // Beside the circle in the shell.
        if (auto *list = owner.window->findChild<quorvel::CircleMembersList *>())
            for (auto *r : list->findChildren<quorvel::CircleMemberRow *>())
                if (r->person().id == member.id())
                    row = r;
        return row != nullptr;
    }));
    row->pressable()->activate();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Ban from Tea club")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) && sheetIn(owner.window)->rows().size() == 1; }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Ban ")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return owner.held(seed)->manifest.removed().contains(member.id()); }));

    const auto leftSaid = [&] {
        for (auto *l : member.window->findChildren<QLabel *>(QStringLiteral("circle-left")))
            if (l->isVisibleTo(member.window) && l->text() == u"You left this circle.")
                return true;
        return false;
    };
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !member.held(seed); })) << "the member's device leaves";
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !chatIn(member.window, QStringLiteral("General")); }))
        << "the chat and its history leave the member's window";
    EXPECT_TRUE(walkUntil(shot->clock, leftSaid));
}



// Banned from the space by its owner, the member's page says so in the
// app's language, as the rest of the page's words are.
TEST_F(SpaceChatWalk, ABanFromTheSpaceIsSaidInTheAppsLanguage) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    const char *english = "You were banned from this space.";
    const char *french = "Vous avez été exclu de cet espace.";
    quorvel::settings_screens::Words words(
        [&](QString path) -> QCoro::Task<QByteArray> {
            QJsonObject table;
            table.insert(QStringLiteral("banned"), QString::fromUtf8(path.endsWith(u"app_fr.arb") ? french : english));
            co_return QJsonDocument(table).toJson();
        },
        QStringLiteral("en"));
    waitFor(words.use(QStringLiteral("fr")));
    ASSERT_EQ(words.language(), QStringLiteral("fr"));
    words.install();
    ASSERT_TRUE(waitFor(chatOf(owner)->room()->moderation().ban(member.id())));
    const auto said = [&] {
        QWidget *shut = shownIn(member.window, QStringLiteral("space-shut-out"));
        QStringList texts;
        if (shut)
            for (auto *l : shut->findChildren<QLabel *>())
                texts << l->text();
        return texts;
    };
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !said().isEmpty(); })) << "the member's page never said the ban";
    EXPECT_TRUE(said().contains(QString::fromUtf8(french))) << said().join(u'|').toStdString();
}

// The same clients with the relay's file service and each one's files
// store, as the hosted relay and start-up give them.
class FilesSpaceChatWalk : public SpaceChatWalk {
protected:
    FilesSpaceChatWalk() {
        relayFiles = true;
        for (Walker *w : {&owner, &admin, &member}) {
            w->addons = true;
            w->filesStore = true;
            // The invite sheet start-up gives, as the spaces it was asked for.
            w->moreSpaces = [this, first = w->moreSpaces](hs::SpaceServices &s) {
                if (first)
                    first(s);
                s.invite = [this](QWidget *, const quorvel::VoiceChannel &space) { invited << space.seed; };
            };
        }
    }
    QStringList invited;
};

// A files space opened from the circle's list: once its room is held the
// page offers the space's invite and settings; "Chat" puts the space's chat
// in place of the files (the line says so, the links go), a message written
// there reaches the admin's room, a back leaves at once even from a folder,
// and "Show the files" brings the files back.
TEST_F(FilesSpaceChatWalk, TheFilesPageSwitchesToTheSpacesChatAndBack) {
    ASSERT_FALSE(teaClub().isEmpty());
    const auto shelf = waitFor(owner.circles.addSpace(*owner.held(seed), QStringLiteral("Shelf"), stelvane::Json::object(),
                                                      quorvel::SpaceKind(quorvel::SpaceKind::Files)));
    ASSERT_TRUE(shelf);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return admin.held(seed)->space(shelf->id) != nullptr; }));
    // The files page of Shelf, opened from its row in the circle.
    const auto openShelf = [&](Walker &w) -> QPointer<quorvel::FilesSpaceScreen> {
        w.host->shell()->openCircle(seed);
        quorvel::CircleSpaceRow *row = nullptr;
        if (!walkUntil(shot->clock, [&] { return (row = spaceRowIn(w.window, QStringLiteral("Shelf"))) != nullptr; }))
            return nullptr;
        QWidget *tap = row->findChild<brisomar::BrisomarPressable *>();
        QTest::mouseClick(tap ? tap : row, Qt::LeftButton, {}, (tap ? tap : row)->rect().center());
        settle(shot->clock);
        QPointer<quorvel::FilesSpaceScreen> shown;
        walkUntil(shot->clock, [&] {
            for (auto *p : w.window->findChildren<quorvel::FilesSpaceScreen *>())
                if (p->isVisibleTo(w.window))
                    shown = p;
            return shown != nullptr;
        });
        return shown;
    };
    QPointer<quorvel::FilesSpaceScreen> page = openShelf(owner);
    ASSERT_TRUE(page);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return page->room() && shownIn(owner.window, QStringLiteral("files-space-settings")); }))
        << "the room was never held";
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("files-invite")));
    EXPECT_EQ(invited, QStringList{owner.held(seed)->channelOf(*owner.held(seed)->space(shelf->id)).seed});
    EXPECT_TRUE(shownIn(owner.window, QStringLiteral("files-deal-links")));
    EXPECT_FALSE(page->chatShown());

    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("files-chat")));
    hs::HangoutChat *chat = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        chat = page->findChild<hs::HangoutChat *>();
        return page->chatShown() && chat && chat->isVisibleTo(owner.window);
    }));
    auto *line = page->findChild<QLabel *>(QStringLiteral("files-line"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Chat"));
    EXPECT_FALSE(shownIn(owner.window, QStringLiteral("files-deal-links")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return chat->room() && chat->room()->joined(); }));
    quorvel::HangoutRoom *adminRoom = waitFor(admin.voice->hold(admin.held(seed)->channelOf(*admin.held(seed)->space(shelf->id))));
    ASSERT_NE(adminRoom, nullptr);
    typeInto(chat->composer()->field(), QStringLiteral("the shelf's own chat"));
    enter(chat->composer()->field());
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return heardIn(adminRoom, QStringLiteral("the shelf's own chat")); }));

    page->go(QStringLiteral("a"));
    EXPECT_FALSE(page->stepBack()) << "a back from the chat leaves the page";
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("files-chat")));
    EXPECT_FALSE(page->chatShown());
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        return shownIn(owner.window, QStringLiteral("files-deal-links")) && !chat->isVisibleTo(owner.window);
    }));
    waitFor(admin.voice->release(admin.held(seed)->channelOf(*admin.held(seed)->space(shelf->id))));

    // Banned from the space, the member's page says so and nothing else.
    QPointer<quorvel::FilesSpaceScreen> theirs = openShelf(member);
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return theirs->room() && theirs->room()->joined(); }));
    EXPECT_TRUE(shownIn(member.window, QStringLiteral("files-deal-links")));
    ASSERT_TRUE(waitFor(page->room()->moderation().ban(member.id())));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return shownIn(member.window, QStringLiteral("files-removed")) != nullptr; }));
    auto *said = shownIn(member.window, QStringLiteral("files-removed"));
    QStringList texts;
    for (auto *l : said->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("You were banned from this space."))) << texts.join(u'|').toStdString();
    for (const QString &key : {QStringLiteral("files-deal-links"), QStringLiteral("files-chat"), QStringLiteral("files-invite"),
                              QStringLiteral("files-space-settings"), QStringLiteral("files-toolbar")})
        EXPECT_FALSE(shownIn(member.window, key)) << key.toStdString();
}

// Banned from a files space, the member's files page says so in the app's
// language.
TEST_F(FilesSpaceChatWalk, ABanFromAFilesSpaceIsSaidInTheAppsLanguage) {
    ASSERT_FALSE(teaClub().isEmpty());
    const auto shelf = waitFor(owner.circles.addSpace(*owner.held(seed), QStringLiteral("Shelf"), stelvane::Json::object(),
                                                      quorvel::SpaceKind(quorvel::SpaceKind::Files)));
    ASSERT_TRUE(shelf);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return member.held(seed) && member.held(seed)->space(shelf->id) != nullptr; }));
    const char *english = "You were banned from this space.";
    const char *french = "Vous avez été exclu de cet espace.";
    quorvel::settings_screens::Words words(
        [&](QString path) -> QCoro::Task<QByteArray> {
            QJsonObject table;
            table.insert(QStringLiteral("banned"), QString::fromUtf8(path.endsWith(u"app_fr.arb") ? french : english));
            co_return QJsonDocument(table).toJson();
        },
        QStringLiteral("en"));
    waitFor(words.use(QStringLiteral("fr")));
    words.install();
    // The member's files page of Shelf, opened from its row in the circle.
    member.host->shell()->openCircle(seed);
    quorvel::CircleSpaceRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (row = spaceRowIn(member.window, QStringLiteral("Shelf"))) != nullptr; }));
    QWidget *tap = row->findChild<brisomar::BrisomarPressable *>();
    QTest::mouseClick(tap ? tap : row, Qt::LeftButton, {}, (tap ? tap : row)->rect().center());
    settle(shot->clock);
    QPointer<quorvel::FilesSpaceScreen> theirs;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (auto *p : member.window->findChildren<quorvel::FilesSpaceScreen *>())
            if (p->isVisibleTo(member.window))
                theirs = p;
        return theirs && theirs->room() && theirs->room()->joined();
    }));
    quorvel::HangoutRoom *ownerRoom =
        waitFor(owner.voice->hold(owner.held(seed)->channelOf(*owner.held(seed)->space(shelf->id))));
    ASSERT_NE(ownerRoom, nullptr);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return ownerRoom->joined(); }));
    ASSERT_TRUE(waitFor(ownerRoom->moderation().ban(member.id())));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return shownIn(member.window, QStringLiteral("files-removed")) != nullptr; }));
    QStringList texts;
    for (auto *l : shownIn(member.window, QStringLiteral("files-removed"))->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(french))) << texts.join(u'|').toStdString();
    waitFor(owner.voice->release(owner.held(seed)->channelOf(*owner.held(seed)->space(shelf->id))));
}

// The member's account is on this device (its words kept as making it
// keeps them), so My files opens on the account's drive.
class MyFilesSendWalk : public FilesSpaceChatWalk {
protected:
    MyFilesSendWalk() {
        member.accountWords = stelvane::crypto::AccountCrypto::newWords();
        member.circleSpaces = true;
    }
};

// News is read-only: only its signers post there. The member's role still
// lets them write and attach files, so My files offers News, with its
// circle's name, among the chats a file may go into; sending a file of My
// files there is refused with the role's sentence, and nothing of it goes
// into News, for the member or for the owner. General takes it.
TEST_F(MyFilesSendWalk, AFileOfMyFilesSentIntoAReadOnlySpaceIsRefusedWithTheRolesSentence) {
    const QString generalId = teaClub();
    ASSERT_FALSE(generalId.isEmpty());
    const auto added = waitFor(owner.circles.addSpace(*owner.held(seed), QStringLiteral("News"),
                                                      stelvane::Json{{"rdo", true}}, quorvel::SpaceKind(quorvel::SpaceKind::Text)));
    ASSERT_TRUE(added);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return member.held(seed)->space(added->id) != nullptr; }));
    const quorvel::VoiceChannel news = member.held(seed)->channelOf(*member.held(seed)->space(added->id));
    ASSERT_TRUE(member.circles.isReadOnly(news));

    // My files from the rail; a file uploaded there from this computer.
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("minutes.pdf"));
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(4000, 'm')) == 4000);
    }
    member.toPick = {local};
    auto *rail = member.window->findChild<QAbstractButton *>(QStringLiteral("rail-files:mine"));
    ASSERT_TRUE(rail && rail->isVisibleTo(member.window)) << "no My files in the rail";
    QTest::mouseClick(rail, Qt::LeftButton, {}, rail->rect().center());
    const quorvel::FilesChannel drive =
        quorvel::Drive::channelOf(quorvel::Me::mineKeyOf(member.accountWords));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return shownIn(member.window, QStringLiteral("files-space-") + drive.seed); }))
        << "My files did not open on the account's drive";
    ASSERT_TRUE(pressIn(member.window, shot->clock, QStringLiteral("files-upload")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return member.core->files->of(drive).list.files.size() == 1; }))
        << "the file never reached My files";
    const quorvel::SpaceFile mine = member.core->files->of(drive).list.files.values().front();

    // Its menu: "Send to a chat", then News.
    ASSERT_TRUE(pressIn(member.window, shot->clock, QStringLiteral("file-more-") + mine.id));
    ASSERT_TRUE(chooseInMenu(member.window, shot->clock, QStringLiteral("Send to a chat")));
    brisomar::BrisomarPressable *row = nullptr;
    QStringList said;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        row = nullptr;
        said.clear();
        if (quorvel::kit::ChoiceSheet *sheet = sheetIn(member.window))
            for (brisomar::BrisomarPressable *r : sheet->rows())
                if (r->semanticLabel().startsWith(QStringLiteral("News"))) {
                    row = r;
                    for (auto *l : r->parentWidget()->findChildren<QLabel *>())
                        said << l->text();
                }
        return row != nullptr;
    })) << "News is not offered: " << [&] {
        QStringList rows;
        if (quorvel::kit::ChoiceSheet *sheet = sheetIn(member.window))
            for (brisomar::BrisomarPressable *r : sheet->rows())
                rows << r->semanticLabel();
        return (rows.join(u'|') + QStringLiteral(" / ") + toastIn(member.window)).toStdString();
    }();
    EXPECT_TRUE(said.contains(QStringLiteral("Tea club"))) << said.join(u'|').toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return toastIn(member.window) == QStringLiteral("Your role in News can't send files."); }))
        << toastIn(member.window).toStdString();

    quorvel::HangoutRoom *theirs = member.voice->heldHangout(news);
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(theirs->outgoing().empty());
    quorvel::HangoutRoom *owners = waitFor(owner.voice->hold(owner.held(seed)->channelOf(*owner.held(seed)->space(added->id))));
    ASSERT_NE(owners, nullptr);
    EXPECT_TRUE(staysFalseWalking(shot->clock, [&] {
        for (const quorvel::HangoutMessage &m : owners->messages())
            if (!m.files.empty())
                return true;
        return false;
    }, 2000)) << "a file reached News";
    EXPECT_EQ(member.core->files->of(drive).list.files.size(), 1) << "the file left My files";
    waitFor(owner.voice->release(owners->channel()));

    // General takes it: the same steps bring it to the owner's General.
    quorvel::HangoutRoom *general = waitFor(owner.voice->hold(owner.held(seed)->channelOf(*owner.held(seed)->space(generalId))));
    ASSERT_NE(general, nullptr);
    ASSERT_TRUE(pressIn(member.window, shot->clock, QStringLiteral("file-more-") + mine.id));
    ASSERT_TRUE(chooseInMenu(member.window, shot->clock, QStringLiteral("Send to a chat")));
    ASSERT_TRUE(chooseInMenu(member.window, shot->clock, QStringLiteral("General")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return toastIn(member.window) == QStringLiteral("minutes.pdf sent to General"); }))
        << toastIn(member.window).toStdString();
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        for (const quorvel::HangoutMessage &m : general->messages())
            if (m.files.size() == 1 && m.files.front().name == u"minutes.pdf")
                return true;
        return false;
    })) << "the file never reached General";
    waitFor(owner.voice->release(general->channel()));

    // In another language the send's toast is the table's sentence, with the
    // file's and the space's names filled in after the look-up.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                return text == u"{name} sent to {to}" ? QStringLiteral("{name} envoyé dans {to}") : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } french;
    ASSERT_TRUE(pressIn(member.window, shot->clock, QStringLiteral("file-more-") + mine.id));
    ASSERT_TRUE(chooseInMenu(member.window, shot->clock, QStringLiteral("Send to a chat")));
    ASSERT_TRUE(chooseInMenu(member.window, shot->clock, QStringLiteral("General")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return toastIn(member.window) == QStringLiteral("minutes.pdf envoyé dans General"); }))
        << toastIn(member.window).toStdString();
}

// The member's composer with the emoji and sticker sheets start-up gives it.
class SpaceSheetsWalk : public SpaceChatWalk {
protected:
    SpaceSheetsWalk() {
        auto before = member.moreSpaces;
        member.moreSpaces = [this, before](hs::SpaceServices &s) {
            if (before)
                before(s);
            giveChatSheets(s, emoji, quorvel::StickerShelf(), &member.rc.state);
        };
    }
    quorvel::EmojiTableLoader emoji{quorvel::EmojiTableLoader::resourceReader()};
};

// With the emoji table start-up hands over, ":code" before the caret offers
// its emoji, which Enter picks (without sending); an emoticon left at the
// end of the words goes out as its emoji.
TEST_F(SpaceSheetsWalk, ShortcodesOfferTheirEmojiAndAnEmoticonAtTheEndGoesAsItsEmoji) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    hs::SpaceComposer *composer = chatOf(member)->composer();
    QPlainTextEdit *field = composer->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("tea :smil"));
    QWidget *list = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        list = shownIn(composer, QStringLiteral("shortcode-suggestions"));
        return list && list->height() > 0;
    })) << "no suggestions for \":smil\"";
    QTest::keyClick(field, Qt::Key_Return);
    settle(shot->clock);
    EXPECT_TRUE(field->toPlainText().startsWith(QStringLiteral("tea "))) << field->toPlainText().toStdString();
    EXPECT_FALSE(field->toPlainText().contains(u':')) << "the pick left the code: " << field->toPlainText().toStdString();
    EXPECT_FALSE(messageIn(chatOf(admin)->room(), field->toPlainText().trimmed())) << "Enter sent instead of picking";
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QStringLiteral("lovely :)"));
    enter(field);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return messageIn(chatOf(admin)->room(), QStringLiteral("lovely 🙂")); }))
        << "the emoticon went as typed";
}

// Focus left on a button of the composer by a stray key, Space opens its
// sheet; Escape, wherever the sheet put the focus, closes it, and the
// focus is back in the field with the words typed.
TEST_F(SpaceSheetsWalk, EverySheetOfTheComposerClosesOnEscapeWithTheFocusBackInTheField) {
    ASSERT_FALSE(teaClub().isEmpty());
    ASSERT_TRUE(allInGeneral());
    member.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(member.window));
    hs::SpaceComposer *composer = chatOf(member)->composer();
    QPlainTextEdit *field = composer->field();
    QTest::mouseClick(field->viewport(), Qt::LeftButton);
    stelvane::view::Navigator *nav = stelvane::view::Navigator::rootOf(field);
    ASSERT_NE(nav, nullptr);
    const size_t depth = nav->routes().size();
    // The stickers button stands while the field is empty; the words typed
    // then stay through the other sheets.
    const std::pair<const char *, const char *> sheets[] = {
        {"composer-stickers", ""}, {"composer-emoji", "tea"}, {"composer-plus", "tea"}};
    for (const auto &[name, words] : sheets) {
        if (field->toPlainText() != QString::fromUtf8(words))
            typeInto(field, QString::fromUtf8(words));
        QAbstractButton *button = nullptr;
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            for (auto *b : composer->findChildren<QAbstractButton *>(QString::fromLatin1(name)))
                if (b->isVisibleTo(member.window))
                    button = b;
            return button != nullptr;
        })) << name;
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(walkUntil(shot->clock, [&] { return nav->routes().size() > depth; })) << name;
        settle(shot->clock);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << name;
        EXPECT_TRUE(nav->current()->page() == focus || nav->current()->page()->isAncestorOf(focus))
            << name << ": the keys go to the sheet";
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(walkUntil(shot->clock, [&] { return nav->routes().size() == depth; }))
            << name << ": still open, the key went to " << focus->metaObject()->className() << " "
            << focus->objectName().toStdString();
        EXPECT_TRUE(walkUntil(shot->clock, [&] { return QApplication::focusWidget() == field; }))
            << name << ": the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        EXPECT_EQ(field->toPlainText(), QString::fromUtf8(words));
    }
}

} // namespace
} // namespace stelvane::admin
