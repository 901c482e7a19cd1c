/*
 * Checks which people an invite can be offered to, how the invite wording comes out, and how the
 * invite sheet behaves from opening to sending. The first two tests call plain functions on
 * prepared lists and counts. The sheet tests mostly run in a world whose share, text and compose
 * hooks write into lists, so a press on the sheet can be checked by what reached those lists and
 * by the toast shown. Target, friend records and contacts have to be in place before the sheet is
 * opened, while the unreachable names and the latch are read during the send. The last tests go
 * through the openers for circles and spaces instead.
 */
#include "people_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/friends/invite_people_sheet.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "stelvane_base/web/stream_reader.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// The nick is written over whatever name the record came with. Left empty, the friend is shown by
// username, which is why the tests expect rows and toasts that say plain "cy" or "bo".
Buddy inviteFriend(const char *username, const char *nick = "") {
    friends_testing::TestAccount a;
    a.name = QString::fromUtf8(username);
    Buddy b = friends_testing::recordOf(a, QStringLiteral("yes"));
    b.name = QString::fromUtf8(nick);
    return b;
}

// The reach is derived from the same number, so the two can't disagree. With onApp set the person
// is listed among the friends although they are still reached by text, as Ann is below.
Someone contact(const char *name, const char *number, bool onApp = false) {
    Someone s;
    s.name = QString::fromUtf8(name);
    s.number = QString::fromUtf8(number);
    s.isFriend = onApp;
    s.reaches = {Reach::ofNumber(*s.number)};
    return s;
}

// The suffix keeps a row made from the search text apart from a contact whose name happens to read
// the same.
QStringList namesOf(const QList<InviteCandidate> &list) {
    QStringList out;
    for (const InviteCandidate &c : list)
        out << c.name + (c.typed ? QStringLiteral(" (typed)") : QString());
    return out;
}

TEST(InviteCandidates, OneRowAPersonFriendsFirstAndTypedNumbers) {
    const Buddy bo = inviteFriend("bo", "Bo Bright");
    const Buddy cy = inviteFriend("cy");
    invite_people::CandidateLists lists;
    // Both friends stand in both lists, in opposite orders. The expected result has each of them
    // once and sorted by name, so neither list's order may leak through.
    lists.roomFriends = {cy, bo};
    lists.friends = {bo, cy};
    // Al and Al twin write one number in two ways: "+1 555 010 4000" and "(555) 010-4000" both
    // come down to 5550104000. The first one listed keeps the row, so "Al twin" is not expected in
    // a result.
    lists.contacts = {contact("Zed", "+1 555 010 3000", true), contact("Al", "+1 555 010 4000"),
                      contact("Al twin", "(555) 010-4000"), contact("Ann", "+1 555 010 5000", true)};
    // Zed's number belongs to Bo: Bo is offered once, as a friend.
    lists.idOf = [&](const QString &address) -> std::optional<QString> {
        // The lookup compares the address exactly as Zed's contact writes it. Other numbers give
        // nullopt, which leaves Al and Ann as contacts of their own.
        if (address == QLatin1String("+1 555 010 3000"))
            return bo.id;
        return std::nullopt;
    };
    struct Case {
        const char *query;
        QStringList names;
    };
    // The empty query pins the order: Ann, Bo Bright and cy are sorted together as people on the
    // app, then Al follows. "@BO" shows that the at sign and the case don't matter. "555019" has
    // six digits, one short of a typed row, and the x in "555 01x9999" stops it from counting as a
    // number.
    const Case cases[] = {
        {"", {"Ann", "Bo Bright", "cy", "Al"}},
        {"@BO", {"Bo Bright"}},
        {"bright", {"Bo Bright"}},
        // Seven digits no contact has: a typed row heads the contacts.
        {" 555 0199 ", {"555 0199 (typed)"}},
        {"555019", {}},
        {"555 01x9999", {}},
        // A contact's own number is no typed row.
        {"+1 555 010 4000", {"Al"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namesOf(invite_people::candidates(lists, QString::fromUtf8(c.query))), c.names) << c.query;

    // The same number as " 555 0199 " above, typed without spaces. Its key is made of the digits
    // alone, so the spelling of the number doesn't change which row it is.
    const QList<InviteCandidate> all = invite_people::candidates(lists, QStringLiteral("5550199"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].key, QStringLiteral("n:5550199"));
    EXPECT_EQ(invite_people::secondLine(all[0]), QStringLiteral("Not in your contacts · by text"));
    const QList<InviteCandidate> first = invite_people::candidates(lists, QString());
    // "+1 555 010 5000" holds eleven digits and the key ten: the leading 1 is dropped. That is
    // what lets a number with and without the country code meet in one row.
    EXPECT_EQ(first[0].key, QStringLiteral("n:5550105000"));
    EXPECT_EQ(invite_people::secondLine(first[0]), QStringLiteral("+1 555 010 5000 · text, opens in the app"));
    EXPECT_EQ(invite_people::secondLine(first[1]), QStringLiteral("@bo · in the app"));
    // The friend without a nick already has the username as the name, so the second line doesn't
    // repeat it, unlike "@bo" under Bo Bright.
    EXPECT_EQ(invite_people::secondLine(first[2]), QStringLiteral("In the app"));
    EXPECT_EQ(invite_people::secondLine(first[3]), QStringLiteral("+1 555 010 4000 · by text"));
}

// The wording functions get plain counts and names, so singular, plural and empty cases are
// checked here without building a sheet.
TEST(InviteWords, FooterAndToastWords) {
    using namespace invite_people;
    // byTextLine takes the number chosen and then how many of those go by text: (3, 1) gives 3 - 1
    // = 2 in the app and 1 by text, and no texts gives an empty line. invitedToast takes the
    // number reached, so three names with Cy missed go with a count of 2. inviterName trims the
    // name, falls back to "@" and the username when nothing is left, and is empty when there is
    // neither.
    const std::pair<QString, const char *> cases[] = {
        {sendLabel(0), "Send invites"},
        {sendLabel(1), "Send invite"},
        {sendLabel(3), "Send 3 invites"},
        {byTextLine(2, 0), ""},
        {byTextLine(1, 1), "By text"},
        {byTextLine(3, 3), "By text, one each"},
        {byTextLine(3, 1), "2 in the app, 1 by text"},
        {askTitle(true, 1, "Al"), "Send an invite by text?"},
        {askTitle(true, 2, ""), "Send 2 invites by text?"},
        {askTitle(false, 1, "Al"), "Share the invite with Al?"},
        {askTitle(false, 4, ""), "Share the invite with 4 people?"},
        {askDetail(true, true, 0), "Sent from your phone, one text each. Once they set up Stelvane, the invite will be waiting."},
        {askDetail(true, false, 1),
         "From your number, one text each, and 1 friend invited in the app. Once they set up Stelvane, the invite will be "
         "waiting."},
        {askDetail(true, false, 2),
         "From your number, one text each, and 2 friends invited in the app. Once they set up Stelvane, the invite will be "
         "waiting."},
        {confirmLabel(true, 1), "Send text"},
        {confirmLabel(true, 3), "Send 3 texts"},
        {confirmLabel(false, 3), "Share invite"},
        {invitedToast(1, {"Bo"}, {}), "Invited Bo"},
        {invitedToast(2, {"Bo", "Cy", "Di"}, {"Cy"}), "Invited 2; couldn't reach Cy"},
        {inviterName("  Maya ", QStringLiteral("maya")), "Maya"},
        {inviterName(" ", QStringLiteral("maya")), "@maya"},
        {inviterName("", std::nullopt), ""},
    };
    for (const auto &[got, want] : cases)
        EXPECT_EQ(got, QString::fromUtf8(want));
}

// The sheet over the people world, for a target whose share is recorded.
struct InviteWorld : PeopleWorld {
    // The hooks capture this, so the world must stay where it was built and outlive any send still
    // waiting in one of them.
    InviteWorld() {
        target.kind = QStringLiteral("circle");
        target.name = QStringLiteral("Hikers");
        target.link = QStringLiteral("https://stelvane.example/join/#c.ab");
        target.words = QStringLiteral("Join my circle Hikers on Stelvane: ") + target.link;
        target.copied = QStringLiteral("Invite link copied.");
        // The list is recorded before anyone is checked, so shared also holds the friends who turn
        // out to be missed. Misses are matched by username but handed back as ids, which is the
        // form the sheet turns into names for its toast.
        target.share = [this](QList<Buddy> friends) -> QCoro::Task<QStringList> {
            shared << friends;
            QStringList missed;
            for (const Buddy &b : friends)
                if (unreachable.contains(b.username))
                    missed << b.id;
            co_return missed;
        };
        // The flag is read when the contacts are asked for. The error is thrown inside the
        // coroutine, so it reaches the sheet where it awaits the list.
        s.inviteContacts = [this]() -> QCoro::Task<QList<Someone>> {
            if (contactsFail)
                throw stelvane::UserError(QStringLiteral("No contacts."));
            QList<Someone> copy = people;
            co_return copy;
        };
        s.inviterName = [] { return QStringLiteral("Maya"); };
        s.textInvites = [this] {
            TextInviteOps o;
            o.sendText = [this](QStringList to, QString text) -> QCoro::Task<void> {
                // The latch is looked at as a text starts to go out, so it has to be set before
                // the confirm press. With none set the text goes straight through.
                if (hold) {
                    auto waiting = hold->wait();
                    co_await std::move(waiting);
                }
                // Written only after the wait, so texts stays empty for as long as the latch
                // holds. An entry is the first recipient, an arrow and the message, which lets one
                // string comparison check both.
                texts << to.value(0) + QStringLiteral(" ← ") + text;
            };
            o.askRelay = [](stelvane::Json) -> QCoro::Task<stelvane::Json> { co_return stelvane::Json{{"left", 0}}; };
            return o;
        };
    }
    // Builds the sheet from the world's target and hooks as they are now, and returns once loading
    // is over. The closed signal is tied to the page's dismiss before the page is pushed, which is
    // what brings first back to the top after a send. It returns void because gtest's ASSERT
    // macros need that.
    void open() {
        ui.show();
        sheet = new InvitePeopleSheet(s, target, [this](QString words) { composed << words; });
        auto *page = new people_parts::DrawerPage(sheet);
        QObject::connect(sheet, &InvitePeopleSheet::closed, page, &people_parts::DrawerPage::dismiss);
        people_parts::DrawerPage::push(first, page);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return sheet->loaded(); }, 5000));
        settle();
    }
    // Frames go by until the sheet has closed.
    bool closedSoon() {
        // The wait is bounded at 100 rounds, so a sheet that stays open makes the test fail
        // instead of hanging. It ends early once first is the top page again.
        for (int i = 0; i < 100 && top() != first; ++i)
            settle(40);
        return top() == first;
    }
    // Friends are keyed by "b:" and their id, numbers by "n:" and their digits. Row object names
    // are the same key after "invite-".
    QString keyOf(const Buddy &b) const { return QStringLiteral("b:") + b.id; }
    // Searches the sheet by object name on each call and keeps no pointer between steps. Null
    // means the part isn't there or the sheet is gone, and several tests use that to check that
    // something is absent.
    template <typename T = QWidget>
    T *part(const char *name) const {
        return sheet ? sheet->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // A missing label and a label with no words both give an empty string, so use part() where the
    // difference matters.
    QString text(const char *name) const {
        auto *l = part<QLabel>(name);
        return l ? l->text() : QString();
    }
    // Asserts that the pill is enabled before activating it, so a press on a disabled one fails by
    // name. It settles afterwards, and the next line can read the result.
    void press(const char *name) {
        auto *b = part<people_parts::PillButton>(name);
        ASSERT_TRUE(b) << name;
        ASSERT_TRUE(b->enabled()) << name;
        b->pressable()->activate();
        settle();
    }

    // Change it before open(), since the sheet is built from it there.
    InviteTarget target;
    QList<Someone> people;
    bool contactsFail = false;
    // Holds usernames, not ids, and is read when the share runs, so it can be filled after the
    // sheet is open.
    QStringList unreachable;
    // One entry per share call, so its size tells how often a send really ran.
    QList<QList<Buddy>> shared;
    QStringList texts;
    QStringList composed;
    std::shared_ptr<stelvane::web::Latch> hold;
    // Turns null by itself when the sheet is destroyed, which part() relies on after a close.
    QPointer<InvitePeopleSheet> sheet;
};

// With friends only there is no question in between: one press on send shares and closes. Three
// are picked and cy is missed, so the toast counts 3 - 1 = 2 and names cy by nick.
TEST(InvitePeopleSheetFlow, FriendsGoAtOnceAndAnUnreachableOneIsNamed) {
    InviteWorld w;
    const Buddy bo = inviteFriend("bo"), cy = inviteFriend("cy", "Cy Young"), di = inviteFriend("di");
    w.keepRecords({bo, cy, di});
    w.open();
    w.unreachable = {QStringLiteral("cy")};
    EXPECT_EQ(w.part<people_parts::PillButton>("invite-send")->label(), QStringLiteral("Send invites"));
    EXPECT_FALSE(w.part<people_parts::PillButton>("invite-send")->enabled());
    for (const Buddy &b : {bo, cy, di})
        w.sheet->toggle(w.keyOf(b));
    EXPECT_EQ(w.part<people_parts::PillButton>("invite-send")->label(), QStringLiteral("Send 3 invites"));
    // None of the three goes by text, so the line that splits the count isn't there.
    EXPECT_FALSE(w.part("invite-by-text"));
    w.press("invite-send");
    ASSERT_TRUE(w.closedSoon());
    ASSERT_EQ(w.shared.size(), 1);
    EXPECT_EQ(w.shared[0].size(), 3);
    EXPECT_EQ(w.lastToast(), QStringLiteral("Invited 2; couldn't reach Cy Young"));
    EXPECT_EQ(w.toasts->current()->tone, brisomar::BrisomarToastTone::warning);
}

// Follows one mixed choice, a friend and a typed number, through search, question, back and send.
// Al is in the contacts but never picked, so he must not show up in a count or a text.
TEST(InvitePeopleSheetFlow, ATextAsksFirstBackKeepsTheChoiceAndATypedNumberOutlivesTheSearch) {
    InviteWorld w;
    w.phone.setStandalone(false);
    const Buddy bo = inviteFriend("bo");
    w.keepRecords({bo});
    w.people = {contact("Al", "+1 555 010 4000")};
    w.open();
    w.sheet->toggle(w.keyOf(bo));
    w.sheet->typed(QStringLiteral("555 0199"));
    w.settle();
    ASSERT_TRUE(w.part("invite-n:5550199"));
    w.sheet->toggle(QStringLiteral("n:5550199"));
    // Clearing the search removes the query that made the typed row. The number has to stay picked
    // all the same, giving two with bo.
    w.sheet->typed(QString());
    w.settle();
    ASSERT_EQ(w.sheet->picked().size(), 2);
    EXPECT_EQ(w.text("invite-by-text"), QStringLiteral("1 in the app, 1 by text"));

    w.press("invite-send");
    EXPECT_TRUE(w.sheet->asking());
    EXPECT_EQ(w.text("invite-ask"), QStringLiteral("Send an invite by text?"));
    // Zero-width spaces allow a line break without being seen, so they are taken out before the
    // words are compared. The message names the inviter and the target and ends in the link; it
    // isn't the target's own words.
    EXPECT_EQ(w.text("invite-text-words").remove(QChar(0x200B)),
              QStringLiteral("Maya invited you to join Hikers on Stelvane: https://stelvane.example/join/#c.ab"));
    w.press("invite-back");
    EXPECT_FALSE(w.sheet->asking());
    // Going back drops only the question. Both picks remain, and neither the friend nor the number
    // has been sent anything yet.
    EXPECT_EQ(w.sheet->chosen().size(), 2);
    EXPECT_TRUE(w.shared.isEmpty());
    EXPECT_TRUE(w.texts.isEmpty());

    // While the run goes on, nothing more can start it.
    w.hold = std::make_shared<stelvane::web::Latch>();
    // The first press only brings the question up again; the run starts with the confirm press and
    // then stops at the latch.
    w.press("invite-send");
    w.press("invite-confirm");
    EXPECT_TRUE(w.sheet->busy());
    for (const char *name : {"invite-confirm", "invite-back"})
        EXPECT_FALSE(w.part<people_parts::PillButton>(name)->enabled()) << name;
    // Calls go() directly, past the disabled pills, so the sheet itself must refuse a second run.
    // The single share and single text counted below would be doubled otherwise.
    auto again = w.sheet->go();
    Q_UNUSED(again);
    w.hold->wake();
    ASSERT_TRUE(w.closedSoon());
    EXPECT_EQ(w.shared.size(), 1);
    // The text goes to the number as it was typed, "555 0199", and not to the digits used for its
    // key.
    EXPECT_EQ(w.texts, QStringList{QStringLiteral("555 0199 ← Maya invited you to join Hikers on Stelvane: "
                                                  "https://stelvane.example/join/#c.ab")});
    EXPECT_EQ(w.lastToast(), QStringLiteral("Invited 2"));
}

// Covers both guards for someone already inside: the row that takes no tap, and the send that
// leaves them out.
TEST(InvitePeopleSheetFlow, InsideASpaceAFriendCannotBeChosenOrSent) {
    InviteWorld w;
    const Buddy bo = inviteFriend("bo"), cy = inviteFriend("cy");
    w.keepRecords({bo, cy});
    w.target.kind = QStringLiteral("space");
    // The id is copied into the lambda, and both this and the kind are set before open() so that
    // the sheet starts out knowing who is inside.
    w.target.inside = [id = bo.id] { return QSet<QString>{id}; };
    w.open();
    auto *row = w.part<people_parts::PressRow>(("invite-b:" + bo.id.toStdString()).c_str());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->pressable()->semanticLabel(), QStringLiteral("bo, in the space"));
    EXPECT_EQ(w.text("invite-inside"), QStringLiteral("In the space"));
    row->tap();
    w.settle();
    EXPECT_TRUE(w.sheet->chosen().isEmpty());
    // Chosen before they joined: still not sent.
    w.sheet->toggle(w.keyOf(bo));
    // These toggles are made on the sheet and not through the row, so the row's own guard plays no
    // part. What counts is that the share then gets cy alone.
    w.sheet->toggle(w.keyOf(cy));
    w.press("invite-send");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !w.shared.isEmpty(); }, 5000));
    ASSERT_EQ(w.shared[0].size(), 1);
    EXPECT_EQ(w.shared[0][0].username, QStringLiteral("cy"));
    // Bo was left out, not missed, so the toast has no "couldn't reach" part and names the one
    // person invited.
    EXPECT_EQ(w.lastToast(), QStringLiteral("Invited cy"));
}

// Each block has a world of its own, so friends, contacts and an open sheet from one case don't
// reach the next.
TEST(InvitePeopleSheetFlow, EmptyStatesAndTheOtherWays) {
    {
        // No friends, nothing typed: the way to add one.
        InviteWorld w;
        w.open();
        EXPECT_EQ(w.text("invite-heading"), QStringLiteral("On Stelvane"));
        EXPECT_TRUE(w.part("invite-no-friends"));
        EXPECT_TRUE(w.part("invite-add-friend"));
        // "zz" is no number, so it makes no typed row, and with no friends or contacts the list is
        // empty. The hint about adding a friend gives way to the one about the search.
        w.sheet->typed(QStringLiteral("zz"));
        w.settle();
        EXPECT_FALSE(w.part("invite-no-friends"));
        EXPECT_EQ(w.text("invite-empty"),
                  QStringLiteral("Nobody called \"zz\". Type a whole number to text an invite to it."));
        EXPECT_FALSE(w.part("invite-footer"));
    }
    {
        InviteWorld w;
        w.keepRecords({inviteFriend("bo")});
        // Set before open() because contacts are fetched while loading. The sheet must still count
        // as loaded after the failure, or the wait in open() would run out.
        w.contactsFail = true;
        w.open();
        EXPECT_TRUE(w.sheet->contactsFailed());
        // Friends are still offered.
        EXPECT_EQ(w.text("invite-heading"), QStringLiteral("On Stelvane"));
        w.press("invite-qr");
        auto *code = w.sheet->findChild<pairing::QrView *>(QStringLiteral("invite-qr-code"));
        ASSERT_TRUE(code);
        // The code carries the bare link, without the words around it.
        EXPECT_EQ(code->text(), w.target.link);
        EXPECT_EQ(w.part<people_parts::PillButton>("invite-qr")->label(), QStringLiteral("Hide QR code"));
        // The ways are outlined pills on the paper; the shown code's way is
        // filled with paper-3 and labelled in the ink, not the strong fill.
        auto fillOf = [](QWidget *pill) {
            // Reads a single pixel, halfway across and four rows below the top, as the pill's
            // fill. A thicker outline or a label reaching that high would change what it measures.
            const QImage shot = pill->grab().toImage();
            return shot.pixelColor(shot.width() / 2, 4).name();
        };
        auto *qr = w.part<people_parts::PillButton>("invite-qr");
        EXPECT_TRUE(qr->active());
        EXPECT_EQ(fillOf(qr), w.ui.tokens()->color("app-paper-3").name());
        EXPECT_EQ(fillOf(w.part<people_parts::PillButton>("invite-copy")), w.ui.tokens()->color("app-paper").name());
        EXPECT_EQ(qr->wayInks(false).second, w.ui.tokens()->color("app-ink"));
        w.press("invite-copy");
        // Copying puts only the link on the clipboard, while the text way below hands the full
        // words to the composer callback.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), w.target.link);
        EXPECT_EQ(w.lastToast(), QStringLiteral("Invite link copied."));
    }
    {
        InviteWorld w;
        w.open();
        w.press("invite-text");
        EXPECT_EQ(w.composed, QStringList{w.target.words});
    }
}

// A row shows the person's name, the product's mark right after it; a name
// too long for the row is cut short rather than pushing the check out.
TEST(InvitePeopleSheetFlow, ARowShowsTheNameWithTheMarkAfterIt) {
    InviteWorld w;
    w.keepRecords({inviteFriend("bo"),
                   inviteFriend("wenceslas_abernathy_okonkwo_the_younger_of_the_northern_allotments")});
    w.open();
    int rows = 0;
    for (auto *row : w.sheet->findChildren<QWidget *>()) {
        // The search returns every widget under the sheet, so rows are picked out by the prefix of
        // their name, and hidden ones are skipped.
        if (!row->objectName().startsWith(QStringLiteral("invite-b:")) || !row->isVisible())
            continue;
        ++rows;
        auto *name = row->findChild<people_parts::PeopleText *>(QStringLiteral("invite-name"));
        auto *mark = row->findChild<QWidget *>(QStringLiteral("invite-on-app"));
        ASSERT_TRUE(name && mark) << row->objectName().toStdString();
        EXPECT_GT(name->width(), 0) << name->text().toStdString();
        const int natural = name->fontMetrics().horizontalAdvance(name->text());
        // Only a name that needs less than half the row must be shown at full width. The long
        // username is exempt, since it is meant to be cut.
        if (natural < row->width() / 2) {
            EXPECT_GE(name->width(), natural) << name->text().toStdString();
        }
        // Geometry is relative to the parent, so this comparison needs name and mark to sit in the
        // same one. QRect::right() is the last pixel inside the name, so a mark directly beside it
        // passes.
        EXPECT_GE(mark->geometry().left(), name->geometry().right()) << "the mark stands after the name";
        // The right edge is mapped into the row's coordinates first, as the name may sit in a
        // widget nested inside the row.
        EXPECT_LE(name->mapTo(row, QPoint(name->width(), 0)).x(), row->width()) << "the name stays inside the row";
    }
    // Without this count the test would pass with no row found, because the checks above would
    // never run.
    EXPECT_EQ(rows, 2);
}

// Each of the other ways carries its own mark.
TEST(InvitePeopleSheetFlow, TheWaysCarryTheirIcons) {
    InviteWorld w;
    w.open();
    // std::pair turns the literals into const char pointers, giving the four entries one type
    // despite their different lengths, as an initializer list needs.
    for (const auto &[key, icon] : {std::pair{"invite-text", "message-square"}, std::pair{"invite-copy", "link"},
                                    std::pair{"invite-share", "share-2"}, std::pair{"invite-qr", "qr-code"}}) {
        auto *pill = w.part<people_parts::PillButton>(key);
        ASSERT_TRUE(pill) << key;
        ASSERT_TRUE(pill->icon()) << key;
        // The left side is made a std::string so that the characters are compared and not two
        // pointers.
        EXPECT_EQ(pill->icon()->nameText().toStdString(), icon) << key;
    }
}

// Uses the plain world and the real opener, so there is no composer callback from the test. The
// press then has to end in the recorded shareText call.
TEST(InvitePeopleSheetFlow, WithoutAShellTextAnInviteOpensTheShareSheet) {
    PeopleWorld w;
    w.ui.show();
    Circle circle;
    circle.seed = QString(64, QLatin1Char('5'));
    circle.manifest.name = QStringLiteral("Tea club");
    auto *route = invite_people::showCircleInvitePeople(w.first, w.s, circle);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->transition().inMs, 220); // in over 220 ms, out over 180 ms
    EXPECT_EQ(route->transition().outMs, 180);
    w.settle();
    // The opener returns the route, so the sheet is looked up under the navigator.
    auto *sheet = w.nav->findChild<InvitePeopleSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->target().copied, QStringLiteral("Invite link copied. Anyone with it can join Tea club."));
    EXPECT_TRUE(sheet->target().link.contains(QStringLiteral("/join/#c.") + circle.seed));
    auto *text = sheet->findChild<people_parts::PillButton *>(QStringLiteral("invite-text"));
    ASSERT_TRUE(text);
    text->pressable()->activate();
    w.settle();
    EXPECT_TRUE(w.calls->calls.contains(QStringLiteral("shareText")));
}

// The space opener: a group's space opens nothing, a blended one the blend
// sheet only, any other the sheet for the space with its own words.
TEST(SpaceInviteOpener, NothingForAGroupTheBlendSheetForABlendElseTheSheet) {
    // The blend callback only counts, which shows whether the opener handed over to it or opened
    // its own sheet.
    PeopleWorld w;
    w.ui.show();
    int blends = 0;
    auto blend = [&](QWidget *, const VoiceChannel &) { ++blends; };
    VoiceChannel group = VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Hikers"));
    EXPECT_FALSE(invite_people::showSpaceInvite(w.first, w.s, nullptr, group, blend));
    VoiceChannel blended = VoiceChannel::make(QStringLiteral("Shared stage"), SpaceKind(), QString());
    blended.blended = true;
    // A null result doesn't mean that nothing happened: here the opener returns none because the
    // blend callback took over.
    EXPECT_FALSE(invite_people::showSpaceInvite(w.first, w.s, nullptr, blended, blend));
    w.settle();
    // One call in total, so the group before it made none.
    EXPECT_EQ(blends, 1);
    EXPECT_FALSE(w.nav->findChild<InvitePeopleSheet *>());

    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Book club"), SpaceKind(), QString());
    ASSERT_TRUE(invite_people::showSpaceInvite(w.first, w.s, nullptr, space, blend));
    w.settle();
    auto *sheet = w.nav->findChild<InvitePeopleSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(blends, 1);
    EXPECT_EQ(sheet->target().kind, QStringLiteral("space"));
    EXPECT_EQ(sheet->target().copied,
              QStringLiteral("Invite link copied. Anyone with it can join Book club from a browser."));
    EXPECT_TRUE(sheet->target().words.startsWith(QStringLiteral("Join me in Book club on Stelvane: ")));
    // A space's link has the seed directly after "#", where a circle's puts "c." in front of it.
    EXPECT_TRUE(sheet->target().link.contains(QStringLiteral("/join/#") + space.seed));
}

} // namespace
} // namespace quorvel
