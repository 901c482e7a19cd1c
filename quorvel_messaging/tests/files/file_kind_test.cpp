// What kind a file is, from its ending and else its MIME type, and which
// pictures can be drawn here.
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/space_file.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// One row of the table below: a name, a MIME type that may be empty, and the kind they must lead
// to together.
struct KindCase {
    const char *name;
    const char *mime;
    FileKind::Value kind;
};

TEST(FileKinds, EndingFirstThenMime) {
    // A known ending beats the MIME type, whatever its case: report.PDF stays a pdf despite
    // text/plain. Without an ending the type decides, so index with text/html is text while
    // index.html is code. Some types need care with order: text/x-tar is an archive although it
    // starts with text/, and all three Office types contain the word document, so a loose search
    // for it would turn slides and sheets into doc.
    const KindCase cases[] = {
        {"report.PDF", "text/plain", FileKind::pdf},
        {"scan", "application/pdf", FileKind::pdf},
        {"scan", "APPLICATION/PDF", FileKind::pdf},
        {"index.html", "", FileKind::code},
        {"index", "text/html", FileKind::text},
        {"bundle", "text/x-tar", FileKind::archive},
        {"deck", "application/vnd.openxmlformats-officedocument.presentationml.presentation", FileKind::slides},
        {"letter", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", FileKind::doc},
        {"sums", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", FileKind::sheet},
        {"notes.odt", "", FileKind::doc},
        {"server.log", "", FileKind::text},
        {"a.b.c", "", FileKind::code},
        {"Photo.JPG", "", FileKind::image},
        {"clip", "video/webm", FileKind::video},
        {"song", "audio/ogg", FileKind::audio},
        {"backup.tar.gz", "", FileKind::archive},
        {"plain", "", FileKind::other},
        {".bashrc", "", FileKind::other},
    };
    // Casting both sides to int makes a failure print plain numbers.
    for (const KindCase &c : cases)
        EXPECT_EQ(int(FileKind::of(QString::fromUtf8(c.name), QString::fromUtf8(c.mime))), int(c.kind)) << c.name << " " << c.mime;
}

TEST(FileKinds, EveryEndingHasOneKindAndTheTablesHoldTheirCounts) {
    // The 113 endings of the table, one kind each.
    const char *all = "jpg jpeg png gif webp heic heif bmp svg tif tiff avif ico mp4 mov m4v mkv webm avi 3gp wmv "
                      "mp3 m4a aac wav flac ogg oga opus aiff aif amr mid midi pdf doc docx odt rtf pages epub xls "
                      "xlsx ods csv tsv numbers ppt pptx odp key zip rar 7z tar gz tgz bz2 xz dmg iso apk pkg dart js "
                      "mjs ts tsx jsx py rb go rs java kt kts swift c h cc cpp hpp cs php sh zsh bash ps1 sql html htm "
                      "css scss json yaml yml toml xml gradle lua r scala vue svelte txt md markdown log ini cfg conf "
                      "srt vtt";
    const QStringList endings = QString::fromLatin1(all).split(QLatin1Char(' '));
    // Guards the list itself. The joined literals rely on their trailing spaces: without the first
    // one, wmv and mp3 would merge into one word and the count would be 112.
    EXPECT_EQ(endings.size(), 113);
    int typed = 0;
    for (const QString &e : endings) {
        // Shows that an ending is known at all; which kind it has is checked by the table in the
        // test above.
        EXPECT_NE(FileKind::of(QStringLiteral("x.") + e), FileKind::other) << e.toStdString();
        if (FileKind::mimeOf(QStringLiteral("x.") + e) != QLatin1String("application/octet-stream"))
            ++typed;
    }
    // The other 78 endings fall back to application/octet-stream. Giving one of them a MIME type
    // changes this number.
    EXPECT_EQ(typed, 35);
    EXPECT_EQ(FileKind::mimeOf(QStringLiteral("a.txt")), QStringLiteral("text/plain"));
    // Having a kind does not imply having a MIME type: server.log counts as text above, yet its
    // type is the general one.
    EXPECT_EQ(FileKind::mimeOf(QStringLiteral("a.log")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(FileKind(FileKind::sheet).label(), QStringLiteral("Spreadsheet"));
    EXPECT_EQ(FileKind(FileKind::other).label(), QStringLiteral("File"));
    EXPECT_EQ(FileKind(FileKind::video).hue(), QStringLiteral("rose"));
}

TEST(FileKinds, EndingOfTakesTheLastDotInsideTheName) {
    EXPECT_EQ(FileKind::endingOf(QStringLiteral("a.b.c")), QStringLiteral("c"));
    EXPECT_EQ(FileKind::endingOf(QStringLiteral("Photo.JPG")), QStringLiteral("jpg"));
    // A leading dot marks a hidden file and starts no ending, and a trailing dot has nothing after
    // it. A null QString equals an empty one, so either passes.
    EXPECT_EQ(FileKind::endingOf(QStringLiteral(".bashrc")), QString());
    EXPECT_EQ(FileKind::endingOf(QStringLiteral("notes.")), QString());
    EXPECT_EQ(FileKind::endingOf(QStringLiteral("README")), QString());
}

TEST(FileKinds, DrawsAsPicture) {
    struct DrawCase {
        const char *name;
        const char *mime;
        bool draws;
    };
    // The ending outweighs the type here as well: a.png is drawn although its type says SVG, and
    // a.pdf is not although its type says PNG. The HEIC rows hold as long as readsHeic answers
    // false.
    const DrawCase cases[] = {
        {"a.png", "image/svg+xml", true}, {"a", "image/svg+xml", false}, {"a.svg", "", false},
        {"a.HEIC", "", false},           {"a.heif", "image/heif", false}, {"a", "image/heic", false},
        {"a.webp", "", true},            {"a", "image/png", true},        {"a.pdf", "image/png", false},
    };
    for (const DrawCase &c : cases)
        EXPECT_EQ(FileKind::drawsAsPicture(QString::fromUtf8(c.name), QString::fromUtf8(c.mime)), c.draws) << c.name;
    // A device that reads HEIC draws it.
    const auto before = file_kinds::readsHeic;
    // The check is a replaceable function shared by the process, so a test can stand in for a
    // device with HEIC support.
    file_kinds::readsHeic = [] { return true; };
    EXPECT_TRUE(FileKind::drawsAsPicture(QStringLiteral("a.HEIC")));
    // Put back because other tests in the process expect the first answer. EXPECT does not leave
    // the test on failure, so this line is still reached.
    file_kinds::readsHeic = before;
}

} // namespace
} // namespace quorvel
