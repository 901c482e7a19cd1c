/*
 * Checks links from plain functions up to a shown editor. The first tests call the shortening, the
 * address check and linksOfLine directly, the last of these on an EditorState with no window. The
 * ShortLinksHost tests go through LinkWindow, which shows an EditorHost and records the addresses
 * handed to its opener. They press at points taken from the current layout, or move the selection,
 * and then read the record or the visible InlineWords labels. Layout has to be up to date before
 * points or labels are read.
 */
#include "stelvane_notes/src/editor/media/short_links.h"
#include "stelvane_notes/src/core/short_url.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <QApplication>
#include "stelvane_notes/src/editor/media/inline_box.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::media {
namespace {

TEST(ShortLinks, ShortFormsAndWhatMayOpen) {
    // Nine characters after the host's slash stay whole, while ten are cut to the first three and
    // last three: 1234567890 becomes 123…890. Outer slashes are not counted, and a query or
    // fragment directly after the host gains a slash.
    const std::pair<const char *, const char *> forms[] = {
        {"https://www.example.org", "example.org"},
        {"https://example.org/a/b", "example.org/a/b"},
        {"https://example.org/reports/2024/summary", "example.org/rep…ary"},
        {"http://x.org/12345678", "x.org/12345678"},
        {"http://x.org/123456789", "x.org/123456789"},
        {"http://x.org/1234567890", "x.org/123…890"},
        {"  https://example.org/  ", "example.org"},
        {"https://example.org//docs//", "example.org/docs"},
        {"https://example.org?q=1", "example.org/?q=1"},
        {"HTTPS://WWW.example.org#top", "example.org/#top"},
    };
    // The expected forms hold an ellipsis, which is several bytes in a narrow string, so both
    // sides are decoded as UTF-8.
    for (const auto &[url, form] : forms)
        EXPECT_EQ(short_url::shortUrl(QString::fromUtf8(url)), QString::fromUtf8(form)) << url;
    EXPECT_TRUE(openableAddress(QStringLiteral("https://x.org")));
    EXPECT_TRUE(openableAddress(QStringLiteral("www.x.org")));
    EXPECT_EQ(linkTarget(QStringLiteral("www.x.org")), QStringLiteral("https://www.x.org"));
    EXPECT_TRUE(openableAddress(QStringLiteral("mailto:a@x.org")));
    EXPECT_TRUE(openableAddress(QStringLiteral("tel:+15551234")));
    EXPECT_TRUE(openableAddress(QStringLiteral("geo:48.2,16.4")));
    // A permitted scheme is not enough: there must be something after it, and white space inside
    // the address rules it out.
    EXPECT_FALSE(openableAddress(QStringLiteral("tel:")));
    EXPECT_FALSE(openableAddress(QStringLiteral("https://x.org/a b")));
    EXPECT_FALSE(openableAddress(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(openableAddress(QStringLiteral("file:///etc/passwd")));
}

TEST(ShortLinks, TheLinksOfALine) {
    const StateRef state = EditorState::create(
        QStringLiteral("see [map](https://x.org/m) and <https://y.org> or https://z.org/page now\n[empty]()"),
        view::noteExtensions(view::noteFormats(), {}, false));
    const std::vector<LineLink> links = linksOfLine(*state, 1);
    // An assertion and not an expectation, because the lines below index into the vector.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url, QStringLiteral("https://x.org/m"));
    // Lines count from 1, but offsets from 0. Offset 4 is the opening bracket, so the link's range
    // takes in its markup and not just the word map, which starts at 5.
    EXPECT_EQ(links[0].from, 4);
    EXPECT_EQ(links[1].url, QStringLiteral("https://y.org"));
    EXPECT_TRUE(links[2].bare);
    EXPECT_EQ(links[2].url, QStringLiteral("https://z.org/page"));
    // A link with an empty address is not reported at all.
    EXPECT_TRUE(linksOfLine(*state, 2).empty());
}

// A bare address ends at white space as the script reads it, the no-break
// and ideographic spaces included: the words after it are no part of the link.
TEST(ShortLinks, ABareAddressEndsAtAnyWhiteSpace) {
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"see https://x.org/a b", u"https://x.org/a"},
        {u"see https://x.org/a\u00A0next words", u"https://x.org/a"},
        {u"\u898B\u3066 https://x.org/a\u3000\u6B21\u306E", u"https://x.org/a"},
        {u"see www.x.org/a\u2003b", u"www.x.org/a"},
        {u"see https://x.org/a\uFEFFb", u"https://x.org/a"},
    };
    for (const auto &[text, url] : cases) {
        const StateRef state =
            EditorState::create(QString::fromUtf16(text), view::noteExtensions(view::noteFormats(), {}, false));
        const std::vector<LineLink> links = linksOfLine(*state, 1);
        ASSERT_EQ(links.size(), 1u) << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(links[0].url, QString::fromUtf16(url)) << QString::fromUtf16(text).toStdString();
    }
}

// An editor in a shown window whose opener only records addresses. The opener captures this, so
// the object must stay where it was built. The host is created with window as its parent and is
// not deleted here.
struct LinkWindow {
    explicit LinkWindow(const QString &text, bool withOpener = true) {
        view::EditorHost::Options options;
        if (withOpener)
            options.extensions = {shortLinks([this](const QString &url) { opened.push_back(url); })};
        host = new view::EditorHost(text, options, &window);
        window.resize(600, 300);
        host->resize(600, 300);
        window.show();
        // Lines need their geometry before a test can ask for points or labels.
        host->layoutLines();
    }
    // Gives the centre of the first rectangle of a range, for use with press. It lays out again
    // first, since a dispatched change can move the text. An empty result is recorded as a failure
    // and returns a null point, because a fatal assertion cannot be used in a function that
    // returns a value.
    QPoint middleOf(int from, int to) {
        host->layoutLines();
        const auto rects = host->view().rectsOfRange(from, to);
        EXPECT_FALSE(rects.empty());
        return rects.empty() ? QPoint() : rects.front().center().toPoint();
    }
    void press(QPoint p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(host->viewport(), button, mods, p);
    }
    QWidget window;
    view::EditorHost *host = nullptr;
    QStringList opened;
};

TEST(ShortLinksHost, PressesOpenLinksWithTheRightButtonsAndKeys) {
    const QString text = QStringLiteral("go [map](https://x.org/m) then some more words here\nnext");
    LinkWindow w(text);
    // Offsets 4 to 7 are the word map, inside the brackets.
    const QPoint link = w.middleOf(4, 7);
    w.press(link, Qt::RightButton);
    w.press(link, Qt::LeftButton, Qt::ShiftModifier);
    w.press(link, Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(w.opened.isEmpty());
    w.press(link);
    EXPECT_EQ(w.opened, QStringList{QStringLiteral("https://x.org/m")});

    // Far along the same line: no link under the pointer.
    w.opened.clear();
    // Offsets 40 to 45 lie in the plain words after the link. The record was cleared first, so the
    // earlier opening cannot hide a new one.
    w.press(w.middleOf(40, 45));
    EXPECT_TRUE(w.opened.isEmpty());

    // Writing in the link: only Control opens it.
    QApplication::setActiveWindow(&w.window);
    w.host->setFocus();
    w.host->view().setFocused(true);
    TransactionSpec in;
    // Offset 6 is between the a and the p of map, so the caret is within the link.
    in.selection = EditorSelection::single(6);
    w.host->view().dispatch(in);
    // Measured only now, because a caret in the link can change how its line is shown and so where
    // the word sits.
    const QPoint again = w.middleOf(4, 7);
    w.host->view().dispatch(in);
    w.press(again);
    EXPECT_TRUE(w.opened.isEmpty());
    // The plain press may have moved the caret, so it is put back into the link before the Control
    // press.
    w.host->view().dispatch(in);
    w.press(again, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(w.opened.size(), 1);

    // With no opener installed, the press on the link acts as an ordinary click and leaves the
    // caret past the start of the text.
    LinkWindow none(text, false);
    none.press(none.middleOf(4, 7));
    EXPECT_EQ(none.host->view().state()->selection().main().head() > 0, true);
}

// Phone and map links pass the link check as web links do.
TEST(ShortLinksHost, PressesOpenPhoneAndMapLinks) {
    // The word me spans offsets 6 to 8 and here spans 29 to 33. The final comparison also fixes
    // the order in which the two were opened.
    LinkWindow w(QStringLiteral("call [me](tel:+15551234) or [here](geo:48.2,16.4)\nnext"));
    w.press(w.middleOf(6, 8));
    w.press(w.middleOf(29, 33));
    EXPECT_EQ(w.opened, (QStringList{QStringLiteral("tel:+15551234"), QStringLiteral("geo:48.2,16.4")}));
}

TEST(ShortLinksHost, BareAddressesShowShortOffTheEditedLine) {
    LinkWindow w(QStringLiteral("https://example.org/reports/2024/summary\nhttps://x.org"));
    w.host->layoutLines();
    QStringList shown;
    // Hidden labels are skipped, so only short forms on show are counted. The list is compared in
    // order, first line first.
    for (InlineWords *label : w.host->viewport()->findChildren<InlineWords *>())
        if (label->objectName() == u"cm-shortLink" && label->isVisible())
            shown.push_back(label->text());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("example.org/rep…ary"), QStringLiteral("x.org")}));
    // Pressing the short form opens the whole address.
    InlineWords *first = nullptr;
    for (InlineWords *label : w.host->viewport()->findChildren<InlineWords *>())
        if (label->text() == u"example.org/rep…ary")
            first = label;
    ASSERT_TRUE(first);
    // The click goes to the viewport at the label's centre, so it is the editor that has to find
    // the link under the point, not the label.
    QTest::mouseClick(w.host->viewport(), Qt::LeftButton, {}, first->geometry().center());
    EXPECT_EQ(w.opened, QStringList{QStringLiteral("https://example.org/reports/2024/summary")});
}

// Words after a no-break space are plain text: a press there opens nothing,
// a press on the address opens the address alone.
TEST(ShortLinksHost, WordsAfterANoBreakSpaceAreNoPartOfTheAddress) {
    LinkWindow w(QString::fromUtf16(u"https://x.org/a\u00A0later words\nnext"));
    // The address fills offsets 0 to 14 and the no-break space is 15, so 16 to 21 is the word
    // later.
    w.press(w.middleOf(16, 21));
    EXPECT_TRUE(w.opened.isEmpty());
    InlineWords *form = nullptr;
    for (InlineWords *label : w.host->viewport()->findChildren<InlineWords *>())
        if (label->objectName() == u"cm-shortLink" && label->isVisible())
            form = label;
    ASSERT_TRUE(form);
    EXPECT_EQ(form->text(), QStringLiteral("x.org/a"));
    QTest::mouseClick(w.host->viewport(), Qt::LeftButton, {}, form->geometry().center());
    EXPECT_EQ(w.opened, QStringList{QStringLiteral("https://x.org/a")});
}

// Every line a selection runs over is being worked on: its addresses show in full.
TEST(ShortLinksHost, ASelectionOverSeveralLinesShowsAllTheirAddresses) {
    const QString address = QStringLiteral("https://example.org/reports/2024/summary");
    LinkWindow w(address + u'\n' + address + u'\n' + address + QStringLiteral("\nend"));
    // Lays out before counting, so each call sees the labels as they stand after the latest
    // selection change.
    const auto shortShown = [&] {
        w.host->layoutLines();
        int n = 0;
        for (InlineWords *label : w.host->viewport()->findChildren<InlineWords *>())
            n += label->objectName() == u"cm-shortLink" && label->isVisible();
        return n;
    };
    ASSERT_EQ(shortShown(), 3);
    w.host->view().setFocused(true);
    TransactionSpec select;
    select.selection = EditorSelection::single(3, 2 * int(address.size()) + 5); // line 1 into line 3
    w.host->view().dispatch(select);
    EXPECT_EQ(shortShown(), 0);
    // Off the selection, on the last line, all three are short again.
    TransactionSpec away;
    away.selection = EditorSelection::single(w.host->text().size());
    w.host->view().dispatch(away);
    EXPECT_EQ(shortShown(), 3);
}

// While an input method composes, the short forms only move with the text:
// a half-composed fence must not take them away under the writer's hands.
TEST(ShortLinksHost, ACompositionMovesShortFormsWithoutRebuildingThem) {
    LinkWindow w(QStringLiteral("x\nhttps://example.org/reports/2024/summary\nend"));
    const auto shortShown = [&] {
        w.host->layoutLines();
        QStringList shown;
        for (InlineWords *label : w.host->viewport()->findChildren<InlineWords *>())
            if (label->objectName() == u"cm-shortLink" && label->isVisible())
                shown.push_back(label->text());
        return shown;
    };
    const QStringList before{QStringLiteral("example.org/rep…ary")};
    ASSERT_EQ(shortShown(), before);
    QApplication::setActiveWindow(&w.window);
    w.host->setFocus();
    w.host->view().setFocused(true);
    TransactionSpec caret;
    caret.selection = EditorSelection::single(0);
    w.host->view().dispatch(caret);

    // The preedit goes in at offset 0 and turns the first line into an opening fence. With no
    // closing fence, Markdown would take everything below as code, the address included.
    QInputMethodEvent compose(QStringLiteral("```"), {});
    QApplication::sendEvent(w.host, &compose);
    ASSERT_TRUE(w.host->view().isComposing());
    // Preedit text is already part of the document text while composing, so the short form stays
    // although the text now reads as a fence.
    ASSERT_EQ(w.host->text(), QStringLiteral("```x\nhttps://example.org/reports/2024/summary\nend"));
    EXPECT_EQ(shortShown(), before);

    // Committed, the fence is real: the address is code now and shows as typed.
    QInputMethodEvent done(QString(), {});
    done.setCommitString(QStringLiteral("```"));
    QApplication::sendEvent(w.host, &done);
    EXPECT_FALSE(w.host->view().isComposing());
    EXPECT_TRUE(shortShown().isEmpty());
}

} // namespace
} // namespace stelvane::notes::media
