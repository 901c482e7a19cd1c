/*
 * Builds real editor hosts around short Markdown list notes and checks how far the markers hang.
 * The two lookup helpers lay the host out first and then read the hang from the decorations
 * touching offset 0, so they speak for the first line alone. The last test instead compares
 * coordinates of laid-out text, which ties the hang to where wrapped lines really start. Font
 * substitutions belong to the whole application, so the font test has to take its own away again.
 */
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

// The "--hang" style the first line's list marker carries.
QString hangOf(EditorHost &host) {
    // Layout comes first, so that the decorations read below belong to the host's current text and
    // fonts.
    host.layoutLines();
    QString found;
    for (const RangeSetRef &set : host.view().decorationSets())
        set->between(0, 0, [&](int, int, const RangeValueRef &v) {
            // The cast checks nothing at run time: it relies on the values met at offset 0 being
            // Decorations.
            const auto &d = static_cast<const Decoration &>(*v);
            if (d.desc.attributes && d.desc.attributes->contains(QStringLiteral("style")))
                found = d.desc.attributes->value(QStringLiteral("style"));
            // The scan does not stop at a match, so a later style replaces an earlier one and the
            // last found is returned.
            return true;
        });
    return found;
}

// How many characters of the first line hang (empty when none do).
QString hangCharsOf(EditorHost &host) {
    host.layoutLines();
    QString found;
    for (const RangeSetRef &set : host.view().decorationSets())
        set->between(0, 0, [&](int, int, const RangeValueRef &v) {
            const auto &d = static_cast<const Decoration &>(*v);
            if (d.desc.attributes && d.desc.attributes->contains(QStringLiteral("data-hang-chars")))
                found = d.desc.attributes->value(QStringLiteral("data-hang-chars"));
            return true;
        });
    return found;
}

TEST(ListMarkers, AMarkerHangsOnlyBeforeAWordAfterAnyWhiteSpace) {
    struct Case {
        const char *line;
        const char *hanging;
    };
    // The hang includes the space after the marker: "- " is 2 characters and "- [x] " is 6. With a
    // no-break space or U+FEFF after the box only the bullet's 2 hang, and with such a space right
    // after the bullet nothing does.
    const Case cases[] = {
        {"- a", "2"},
        {"- [x] a", "6"},
        {"- [x] \u00A0a", "2"},
        {"- [x] \uFEFFa", "2"},
        {"- \u00A0a", ""},
        {"- \u3000a", ""},
    };
    for (const Case &c : cases) {
        EditorHost host(QString::fromUtf8(c.line), EditorHost::Options{});
        host.resize(400, 300);
        EXPECT_EQ(hangCharsOf(host), QString::fromUtf8(c.hanging)) << c.line;
    }
}

TEST(ListMarkers, NewSystemFontsMeasureTheHangingMarkersAgain) {
    // A face the system resolves to a proportional font, then to a monospaced one.
    const QString face = QStringLiteral("Stelvane Marker Face");
    QFont::insertSubstitution(face, QStringLiteral("DejaVu Sans"));
    EditorHost::Options options;
    options.env.noteFamilies = {face};
    const QString note = QStringLiteral("12. an item that is long enough\n- and a bullet");
    EditorHost host(note, options);
    host.resize(400, 300);
    const QString sans = hangOf(host);
    ASSERT_TRUE(sans.startsWith(QStringLiteral("--hang: "))) << sans.toStdString();

    // insertSubstitution appends to the face's list, so without this removal the proportional font
    // would stay first and still be chosen.
    QFont::removeSubstitutions(face);
    QFont::insertSubstitution(face, QStringLiteral("DejaVu Sans Mono"));
    QEvent changed(QEvent::ApplicationFontChange);
    // sendEvent delivers before it returns, and the event stays owned by this scope, so the next
    // measurement already follows the change.
    QApplication::sendEvent(&host, &changed);
    const QString mono = hangOf(host);
    // What a host made now, in the new fonts, measures.
    EditorHost fresh(note, options);
    fresh.resize(400, 300);
    const QString expected = hangOf(fresh);
    QFont::removeSubstitutions(face);
    // Guards the check below: if both fonts gave one width, a stale measurement would pass
    // unnoticed.
    EXPECT_NE(sans, expected) << "the two faces give the marker different widths";
    EXPECT_EQ(mono, expected);
}

TEST(ListMarkers, WrappedItemLinesStartUnderTheItemsText) {
    EditorHost::Options options;
    const QString words = QStringLiteral("words that run on and on until the item has to wrap onto more lines");
    for (const char *marker : {"- ", "12. ", "- [ ] ", "- [x] ", "3) [X] "}) {
        const QString prefix = QString::fromLatin1(marker);
        EditorHost host(prefix + words, options);
        // Narrow enough that the words must wrap; the size assertion below confirms that they did.
        host.resize(260, 400);
        host.show();
        QCoreApplication::processEvents();
        host.layoutLines();
        const RenderEditorLine *line = host.lineOf(1);
        ASSERT_TRUE(line) << marker;
        ASSERT_GE(line->visualLines().size(), 2u) << marker;
        // The left edge of the first character after the marker is the reference for the wrapped
        // line.
        const auto first = line->coordsAtPos(int(prefix.size()), 1);
        ASSERT_TRUE(first) << marker;
        std::optional<QRectF> wrapped;
        for (int pos = int(prefix.size()) + 1; pos < int(prefix.size() + words.size()) && !wrapped; ++pos) {
            const auto r = line->coordsAtPos(pos, 1);
            // A top below the first character's bottom means a later visual line, so the loop ends
            // at the first position that wrapped.
            if (r && r->top() > first->bottom())
                wrapped = r;
        }
        ASSERT_TRUE(wrapped) << marker;
        EXPECT_NEAR(wrapped->left(), first->left(), 0.5) << marker;
        EXPECT_EQ(line->lead(), 0) << marker;
    }
}

} // namespace
} // namespace stelvane::notes::view
