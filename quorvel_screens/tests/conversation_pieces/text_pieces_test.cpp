// Linked text (links, mentions, spoilers, opening) and pasted pictures.

#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/conversation/pieces/paste_images.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::conversation {
namespace {

// "@example.com" is 12 characters long, just what the first mention covers, so the address-like
// part inside it must not be counted as a link beside the real one.
TEST(LinkedReadings, LinksInsideMentionsAreNotLinks) {
    const QString text = QStringLiteral("@example.com hi, see https://a.example/x and **bold**");
    // A mention is a start, a length and an id over the raw text. The second starts at 200 in a
    // text of 53 characters, so it points at nothing.
    const std::vector<Mention> mentions = {{0, 12, QStringLiteral("p1")}, {200, 3, QStringLiteral("bad")}};
    const LinkedReading r = LinkedReading::of(text, mentions);
    ASSERT_EQ(r.mentions.size(), 1u); // the one out of the text is dropped
    ASSERT_EQ(r.links.size(), 1);
    EXPECT_EQ(r.links[0].url, QStringLiteral("https://a.example/x"));
}

// One widget goes through all the steps, so what an earlier step uncovered is what the next
// setText has to keep or clear.
TEST(LinkedTextTaps, SpoilersStayUncoveredUntilTheTextChanges) {
    brisomar::testing::Themed ui;
    QStringList opened;
    LinkOpenDeps deps;
    deps.open = [&](QString url) -> QCoro::Task<bool> {
        opened.append(url);
        co_return true;
    };
    auto *text = ui.add(new LinkedText(deps));
    int mentioned = 0;
    // Mention offsets count in the raw text with its markers: "@ann" starts at 20 there, but at 12
    // in the shown text, where the eight spoiler bars are gone.
    text->setText(QStringLiteral("a ||one|| b ||two|| @ann"), {{20, 4, QStringLiteral("p1")}},
                  [&](const Mention &) { ++mentioned; });
    ui.show();
    EXPECT_EQ(text->reading().format.spoilers, 2);
    EXPECT_EQ(text->shownText(), QStringLiteral("a one b two @ann"));
    // shownText() holds the covered words, but the spoken name must not give them away, so a
    // covered spoiler is replaced by its hint until it is tapped.
    EXPECT_EQ(text->accessibleName(),
              QStringLiteral("a Spoiler, tap to reveal b Spoiler, tap to reveal Mention: ann"));
    // tapAt takes a position in the shown text, here 8. Spoilers are numbered from 0, so
    // uncovering the second one gives {1} and leaves the first covered.
    text->tapAt(int(text->shownText().indexOf(QStringLiteral("two"))));
    EXPECT_EQ(text->revealed(), QSet<int>{1});
    EXPECT_EQ(text->accessibleName(), QStringLiteral("a Spoiler, tap to reveal b two Mention: ann"));
    text->tapAt(int(text->shownText().indexOf(QStringLiteral("ann"))));
    EXPECT_EQ(mentioned, 1);

    // Same settings: nothing read again, the spoiler stays uncovered.
    text->setText(QStringLiteral("a ||one|| b ||two|| @ann"), {{20, 4, QStringLiteral("p1")}},
                  [&](const Mention &) { ++mentioned; });
    // The call above passed a new lambda, and std::function cannot be compared for equality. Being
    // the same therefore cannot rest on which action was given, and the next step shows that
    // losing the action does count as a change.
    EXPECT_EQ(text->revealed(), QSet<int>{1});
    // The mention action gone: read again, covered again, mentions do nothing.
    text->setText(QStringLiteral("a ||one|| b ||two|| @ann"), {{20, 4, QStringLiteral("p1")}});
    EXPECT_TRUE(text->revealed().isEmpty());
    text->tapAt(int(text->shownText().indexOf(QStringLiteral("ann"))));
    EXPECT_EQ(mentioned, 1);

    text->setText(QStringLiteral("go to https://b.example now"));
    EXPECT_EQ(text->accessibleName(), QStringLiteral("go to Link: https://b.example now"));
    // Position 10 falls inside the link, which takes up 6 to 22 of the shown text. The open action
    // is a coroutine, so the test waits for its effect.
    text->tapAt(10);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{"https://b.example"});
}

// A quoted line shows a bar for its "> "; list items their bullet or
// number, one level further in per level, the bullet read as "Bullet".
TEST(LinkedTextMarks, QuoteBarsAndListItems) {
    brisomar::testing::Themed ui;
    auto *text = ui.add(new LinkedText({}));
    text->setText(QStringLiteral("> said so\n- milk\n  - oat\n2. bread"));
    ui.show();
    // These spaces look alike in source, so they are written by code point. The em space stands
    // for one level of indent, the thin space goes before the mark and the en space after it.
    const QString em(QChar(0x2003)), thin(QChar(0x2009)), en(QChar(0x2002));
    EXPECT_EQ(text->shownText(), QStringLiteral("▍ said so\n") + thin + QStringLiteral("•") + en + QStringLiteral("milk\n") + em +
                                     thin + QStringLiteral("•") + en + QStringLiteral("oat\n") + thin + QStringLiteral("2.") + en +
                                     QStringLiteral("bread"));
    // The spoken name leaves out the quote bar and the indent spaces, so milk and oat read alike
    // although they stand on different levels.
    EXPECT_EQ(text->accessibleName(), QStringLiteral("said so\nBullet milk\nBullet oat\n2. bread"));
    // Each line of the message stands on a line of its own, however wide.
    const int four = text->heightForWidth(2000);
    // The height of the four lines has to be taken before this call replaces them. At 2000 px
    // these short lines have no need to wrap, so the height comes from the line breaks alone.
    text->setText(QStringLiteral("one line"));
    EXPECT_GE(four, 4 * text->heightForWidth(2000));
}

// Four links cover the four ways it can go: taken by blendInvite, opened, refused by returning
// false, and failed by throwing.
TEST(LinkOpening, BlendInvitesFirstAndAFailedOpenIsTold) {
    QStringList told, opened;
    QObject screen;
    LinkOpenDeps deps;
    deps.blendInvite = [](QString url) -> QCoro::Task<bool> { co_return url.contains(QStringLiteral("blend")); };
    deps.open = [&](QString url) -> QCoro::Task<bool> {
        opened.append(url);
        // An opener that throws is treated like one that answers false. Both end in the same
        // sentence, so it is told twice, and the exception does not get out of openLink.
        if (url.contains(QStringLiteral("throws")))
            throw std::runtime_error("no opener");
        co_return !url.contains(QStringLiteral("refused"));
    };
    deps.failed = [&](const QString &w) { told.append(w); };
    stelvane::testing::waitFor(linked_text::openLink(deps, QStringLiteral("https://x/blend"), &screen));
    stelvane::testing::waitFor(linked_text::openLink(deps, QStringLiteral("https://x/ok"), &screen));
    stelvane::testing::waitFor(linked_text::openLink(deps, QStringLiteral("https://x/refused"), &screen));
    stelvane::testing::waitFor(linked_text::openLink(deps, QStringLiteral("https://x/throws"), &screen));
    EXPECT_EQ(opened, (QStringList{"https://x/ok", "https://x/refused", "https://x/throws"}));
    EXPECT_EQ(told, (QStringList{"Couldn't open that link", "Couldn't open that link"}));
    // In the language in use.
    stelvane::words::setTranslator([](const QString &text) {
        // The English sentence is the key that is looked up; other texts pass through unchanged.
        return text == u"Couldn't open that link" ? QStringLiteral("Der Link ließ sich nicht öffnen") : text;
    });
    told.clear();
    stelvane::testing::waitFor(linked_text::openLink(deps, QStringLiteral("https://x/refused"), &screen));
    // The translator is set for the whole program, not for this test, so it is cleared again. Left
    // in place, it would give later tests in the same run the German sentence.
    stelvane::words::setTranslator({});
    EXPECT_EQ(told, (QStringList{"Der Link ließ sich nicht öffnen"}));
}

// Pastes are asynchronous and end in the pasted signal, whether text or a picture came out. done
// counts those signals, and each step waits for its number before it checks.
TEST(PastingPictures, TextStillPastesAndAPictureIsHandedOver) {
    brisomar::testing::Themed ui;
    QTemporaryDir dir;
    auto *field = ui.add(new QPlainTextEdit);
    ui.show();
    field->setFocus();
    QStringList pictures;
    bool open = true;
    // No answer means the host has no picture, and the ordinary text paste goes ahead.
    std::optional<QString> hostAnswer;
    PasteImagesDeps deps;
    deps.pasteImage = [&]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> a = hostAnswer;
        co_return a;
    };
    deps.picture = [&](const QString &p) { pictures.append(p); };
    deps.open = [&] { return open; };
    // Declared after the variables its callbacks refer to, so it is destroyed before them.
    PasteImages paste(field, deps);
    int done = 0;
    QObject::connect(&paste, &PasteImages::pasted, &paste, [&] { ++done; });

    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return done == 1; }));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("words"));

    // A picture on the clipboard: the host's file goes to the composer, as PNG.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString bmp = dir.path() + QStringLiteral("/clip.bmp");
    ASSERT_TRUE(image.save(bmp, "BMP"));
    // The clipboard still holds "words" at this point. If the picture did not stop the text paste,
    // the field would read "wordswords".
    hostAnswer = bmp;
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return done == 2; }));
    ASSERT_EQ(pictures.size(), 1);
    // The converted picture lands beside the bmp under the same base name, and the pixel read back
    // shows that its content came through.
    EXPECT_EQ(pictures[0], dir.path() + QStringLiteral("/clip.png"));
    EXPECT_EQ(QImage(pictures[0]).pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("words")); // no text inserted

    // Pasting pictures off: the text paste runs.
    deps.enabled = [] { return false; };
    // The setting was changed in the local deps after the first filter had been built, so a second
    // one is made with it.
    PasteImages off(field, deps);
    // Both objects filter the same field. Left installed, the first could still see Ctrl+V and
    // hand over the bmp, which hostAnswer still names.
    field->removeEventFilter(&paste);
    QObject::connect(&off, &PasteImages::pasted, &off, [&] { ++done; });
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return done == 3; }));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("wordswords"));
    EXPECT_EQ(pictures.size(), 1);
}

TEST(PastingPictures, TheDesktopHostSavesTheClipboardOwnerOnly) {
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(image);
    // The test does not make the "pasted" folder, so clipboardPicture has to create it before it
    // can save there.
    const std::optional<QString> path = paste_images::clipboardPicture(dir.path() + QStringLiteral("/pasted"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QStringLiteral(".png")));
    // The mask picks out reading by group and others and writing by others; all three bits must be
    // off. The owner's bits are not looked at.
    EXPECT_EQ(int(QFile(*path).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther)), 0);
    EXPECT_EQ(QImage(*path).pixelColor(1, 1), QColor(Qt::blue));
    // Setting text replaces the picture on the clipboard. The answer is then no path at all, not a
    // path to an empty file.
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    EXPECT_EQ(paste_images::clipboardPicture(dir.path() + QStringLiteral("/pasted")), std::nullopt);
}

} // namespace
} // namespace quorvel::conversation

#include "quorvel_screens/conversation/pieces/message_line.h"

namespace quorvel::conversation {
namespace {

TEST(LineNames, SixteenWholeSeventeenCut) {
    using message_line::lineName;
    // Blanks at the ends go before counting: 19 characters become 16 and stay whole. The limit
    // includes the ellipsis, so 17 letters turn into 15 and "…", 16 in all.
    EXPECT_EQ(lineName(QStringLiteral("  abcdefghijklmnop ")), QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(lineName(QStringLiteral("abcdefghijklmnopq")), QStringLiteral("abcdefghijklmno…"));
    // A family emoji of several code points counts as one character.
    const QString family = QStringLiteral("👨‍👩‍👧");
    // The emoji is three people held together by two joiners, 8 QChars in all. Counting by size()
    // would give 23 and cut the name; counted as one, it makes 1 + 15 = 16 and fits.
    EXPECT_EQ(lineName(family + QStringLiteral("abcdefghijklmno")), family + QStringLiteral("abcdefghijklmno"));
    // 1 + 16 = 17 is one too many: the emoji, 14 letters and the ellipsis make 16 again.
    EXPECT_EQ(lineName(family + QStringLiteral("abcdefghijklmnop")), family + QStringLiteral("abcdefghijklmn…"));
}

} // namespace
} // namespace quorvel::conversation
