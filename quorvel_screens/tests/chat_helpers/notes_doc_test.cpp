// The note to self: delayed saves, folding the chat's earlier messages in,
// and the saved form.

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_notes/src/sync/note_history.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct NotesRig {
    stelvane::FakeClock clock;
    AppState state;
    std::unique_ptr<NotesDoc> doc = std::make_unique<NotesDoc>(AppNotesPort(&state, nullptr, nullptr));
    std::unique_ptr<QSignalSpy> told = std::make_unique<QSignalSpy>(doc.get(), &NotesDoc::changed);
    void again() {
        told.reset();
        doc = std::make_unique<NotesDoc>(AppNotesPort(&state, nullptr, nullptr));
        told = std::make_unique<QSignalSpy>(doc.get(), &NotesDoc::changed);
    }
};

TEST(NotesDoc, TwoEditsWithinTheDelayMakeOneVersionOfTheSecond) {
    NotesRig r;
    r.doc->edited(QStringLiteral("one"));
    r.clock.advance(1000);
    r.doc->edited(QStringLiteral("two"));
    r.clock.advance(1499);
    EXPECT_TRUE(r.doc->history().versions().empty());
    r.clock.advance(1);
    ASSERT_EQ(r.doc->history().versions().size(), 1u);
    EXPECT_EQ(r.doc->history().text(), QStringLiteral("two"));
    EXPECT_TRUE(r.doc->history().headId()->startsWith(u's'));
    EXPECT_EQ(r.doc->history().headId()->size(), 19);
    // Typing back to the saved text still saves, and makes no version.
    r.doc->edited(QStringLiteral("tw"));
    r.doc->edited(QStringLiteral("two"));
    r.clock.advance(1500);
    EXPECT_EQ(r.doc->history().versions().size(), 1u);
    // The same text again: no timer, no notice.
    r.told->clear();
    r.doc->edited(QStringLiteral("two"));
    EXPECT_EQ(r.told->count(), 0);
    EXPECT_EQ(r.clock.activeTimers(), 0);
}

TEST(NotesDoc, FoldingEarlierMessagesOnceAndThenOnlyNewOnes) {
    NotesRig r;
    r.doc->fold({{10, QStringLiteral(" a plain line ")}, {20, QStringLiteral("📎 photo.jpg\nsent from the phone")}, {30, QStringLiteral("  \n")}});
    EXPECT_EQ(r.doc->text(), QStringLiteral("a plain line\n\n📎 photo.jpg"));
    EXPECT_TRUE(r.doc->history().headId()->startsWith(u'f'));
    EXPECT_EQ(r.doc->folded(), 30);
    EXPECT_EQ(r.told->count(), 1);
    r.again(); // a reopening after a restart
    EXPECT_EQ(r.doc->text(), QStringLiteral("a plain line\n\n📎 photo.jpg"));
    r.doc->fold({{10, QStringLiteral("a plain line")}, {40, QStringLiteral("four")}, {50, QStringLiteral("five")}});
    EXPECT_EQ(r.doc->text(), QStringLiteral("a plain line\n\n📎 photo.jpg\n\nfour\n\nfive"));
    EXPECT_EQ(r.doc->history().versions().size(), 2u);
    const auto before = r.doc->history().versions().size();
    r.doc->fold({{40, QStringLiteral("four")}, {50, QStringLiteral("five")}});
    EXPECT_EQ(r.doc->history().versions().size(), before);
    EXPECT_EQ(r.doc->text(), QStringLiteral("a plain line\n\n📎 photo.jpg\n\nfour\n\nfive"));
}

TEST(NotesDoc, TheSameFoldedTextGetsTheSameId) {
    NotesRig one, two;
    one.doc->fold({{1, QStringLiteral("same")}});
    two.doc->fold({{2, QStringLiteral("same")}});
    EXPECT_EQ(one.doc->history().headId(), two.doc->history().headId());
}

TEST(NotesDoc, ANoteWrittenBeforeAnyFoldTakesTheEarlierMessagesAsIn) {
    NotesRig r;
    r.doc->edited(QStringLiteral("mine"));
    r.doc->flush();
    r.doc->fold({{5, QStringLiteral("old")}, {9, QStringLiteral("older")}});
    EXPECT_EQ(r.doc->text(), QStringLiteral("mine"));
    EXPECT_EQ(r.doc->folded(), 9);
}

TEST(NotesDoc, SavedForms) {
    NotesRig r;
    r.doc->edited(QStringLiteral("kept"));
    r.doc->flush();
    const QString saved = r.state.choice(QStringLiteral("notes_doc"), {});
    const auto doc = stelvane::parseJson(saved.toUtf8());
    ASSERT_TRUE(doc && doc->contains("history"));
    EXPECT_FALSE(doc->contains("folded"));
    // A bare history loads; "folded" that is no integer loads as none.
    const QString bare = QString::fromUtf8(stelvane::dumpJson((*doc)["history"]));
    for (const QString &value : {bare, QStringLiteral(R"({"history":%1,"folded":"soon"})").arg(bare)}) {
        r.state.set(QStringLiteral("notes_doc"), value);
        r.again();
        EXPECT_EQ(r.doc->text(), QStringLiteral("kept"));
        EXPECT_EQ(r.doc->folded(), std::nullopt);
    }
    for (const QString &value : {QStringLiteral("not json"), QStringLiteral("[1,2]")}) {
        r.state.set(QStringLiteral("notes_doc"), value);
        r.again();
        EXPECT_TRUE(r.doc->empty());
    }
    // Without a store: nothing read, nothing kept, not ready.
    NotesDoc loose{AppNotesPort()};
    loose.edited(QStringLiteral("x"));
    loose.flush();
    EXPECT_FALSE(loose.ready());
}

// Another device's version arrives while this one is being written: the
// words written here are saved first and merged with it, nothing lost; the
// result is kept and told; a version that does not read changes nothing.
TEST(NotesDoc, AVersionFromAnotherDeviceMergesWithWhatIsBeingWritten) {
    NotesRig r;
    r.doc->edited(QStringLiteral("list\n- milk"));
    r.doc->flush();
    stelvane::notes::NoteHistory there = stelvane::notes::NoteHistory::fromJson(r.doc->history().toJson());
    const auto theirs = there.save(QStringLiteral("list\n- milk\n- eggs"), 7, QStringLiteral("s-there"));
    ASSERT_TRUE(theirs);
    r.doc->edited(QStringLiteral("List\n- milk"));
    r.told->clear();
    EXPECT_TRUE(r.doc->take(theirs->toJson()));
    EXPECT_EQ(r.doc->text(), QStringLiteral("List\n- milk\n- eggs"));
    EXPECT_EQ(r.told->count(), 1);
    EXPECT_EQ(r.clock.activeTimers(), 0); // the edit was saved, not left waiting
    r.again();
    EXPECT_EQ(r.doc->text(), QStringLiteral("List\n- milk\n- eggs"));
    EXPECT_FALSE(r.doc->take(stelvane::Json{{"k", "v"}, {"i", "x"}}));
    EXPECT_EQ(r.doc->text(), QStringLiteral("List\n- milk\n- eggs"));
}

} // namespace
} // namespace quorvel
