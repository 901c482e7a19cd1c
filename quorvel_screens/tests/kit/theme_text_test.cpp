// A one-line cut text measures as QLabel measures the same words and paints
// as the painter draws them in its box: it lays its line out once instead.
// Words at a line height are laid out here, their lines that far apart.
#include "quorvel_screens/kit/theme_text.h"
#include "stelvane_view/kit_style.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel::kit {
namespace {

// Both cut-line tests run over this list, so a new entry is checked in each look and at each
// width. It holds the empty text, outer spaces that must be kept, right-to-left and mixed scripts,
// glyphs from fallback fonts, and a sentence too long for the narrow widths.
const char *const kWords[] = {"Dilnoza Kristoffersen 1234", "", "  spaced out  ", "שלום עולם", "مرحبا Ali",
                              "Emoji 😀 here", "日本語の名前", "A rather long name that will not fit in the row at all"};

// One set of label properties, given alike to both labels. A negative indent leaves the choice to
// Qt, and a minimumWidth of 0 means none is set.
struct Look {
    int pixels;
    int weight;
    QMargins margins;
    Qt::Alignment align;
    int indent;
    int minimumWidth;
};

const Look kLooks[] = {
    {13, 400, {}, Qt::AlignLeft | Qt::AlignVCenter, -1, 0},
    {20, 500, {8, 4, 8, 4}, Qt::AlignRight | Qt::AlignVCenter, -1, 0},
    {15, 600, {}, Qt::AlignHCenter | Qt::AlignTop, 6, 50},
    {11, 400, {2, 0, 0, 3}, Qt::AlignLeft | Qt::AlignBottom, 0, 0},
};

// Dresses either label the same way, so a difference in their hints can come only from how each
// one measures. The font starts from the label's own, and just its size and weight are replaced.
template <typename Label>
void dress(Label &label, const Look &look) {
    QFont f = label.font();
    f.setPixelSize(look.pixels);
    f.setWeight(QFont::Weight(look.weight));
    label.setFont(f);
    label.setContentsMargins(look.margins);
    label.setAlignment(look.align);
    label.setIndent(look.indent);
    if (look.minimumWidth)
        label.setMinimumWidth(look.minimumWidth);
}

TEST(KitThemeText, ACutLineMeasuresAsALabelDoes) {
    for (const Look &look : kLooks)
        for (const char *words : kWords) {
            ThemeText cut(QString::fromUtf8(words), QStringLiteral("md"));
            cut.setElided(true);
            dress(cut, look);
            QLabel plain(QString::fromUtf8(words));
            // Without this QLabel would guess the format from the words, and might measure them as
            // rich text.
            plain.setTextFormat(Qt::PlainText);
            dress(plain, look);
            // The plain label cuts nothing, so the cut one has to ask for room for its whole text,
            // not for the shortened form.
            EXPECT_EQ(cut.sizeHint(), plain.sizeHint()) << words << " at " << look.pixels;
        }
}

// The reference: the painter's own text drawing in the label's box.
class DrawnText : public QWidget {
public:
    QString words;
    Qt::Alignment align;

protected:
    // Cuts first and aligns after: the ellipsis takes the place of what exceeds the width, then
    // the shortened line is set along the box and centred from top to bottom.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QString cut = fontMetrics().elidedText(words, Qt::ElideRight, width());
        // In a right-to-left widget this turns left into right, as drawText itself does not know
        // the widget's direction.
        const Qt::Alignment along = QStyle::visualAlignment(layoutDirection(), align);
        p.drawText(rect(), int((along & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine, cut);
    }
};

// Renders at two device pixels to one, so a 180 by 24 widget gives a 360 by 48 picture and a shift
// of half a logical pixel shows up.
QImage shot(QWidget &w) {
    QImage out(w.size() * 2, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(2);
    out.fill(Qt::white);
    w.render(&out);
    return out;
}

TEST(KitThemeText, ACutLinePaintsAsThePainterDrawsItInItsBox) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
        for (const int width : {60, 180, 400})
            for (const char *words : kWords) {
                ThemeText cut(QString::fromUtf8(words), QStringLiteral("md"));
                cut.setElided(true);
                DrawnText drawn;
                drawn.words = QString::fromUtf8(words);
                // Taken from the label, so the reference follows whatever alignment ThemeText
                // starts with.
                drawn.align = cut.alignment();
                for (QWidget *w : {static_cast<QWidget *>(&cut), static_cast<QWidget *>(&drawn)}) {
                    w->setLayoutDirection(direction);
                    QFont f = w->font();
                    f.setPixelSize(15);
                    w->setFont(f);
                    w->resize(width, 24);
                }
                // The second round would show a first paint that had changed the kept layout.
                for (int again = 0; again < 2; ++again) // laid out once, painted twice
                    EXPECT_EQ(shot(cut), shot(drawn)) << words << " in " << width << (direction ? " rtl" : "");
            }
}

// Wrapped words at a line height break and align as a label's do; their
// lines stand the line height's share of the pixel size apart, and the
// words are as tall as their lines.
struct InkLine {
    // Bounds in picture pixels, both ends included.
    int top = 0, bottom = 0, left = 0, right = 0;
};

// Scans row by row: neighbouring rows with ink join into one line, and a row without ink ends it.
// Ink in rows 4 to 11 and 26 to 33 gives two lines with tops 4 and 26. A letter with a detached
// dot would count as two lines, so the words given here must have none. Alpha of 96 or less is
// passed over as the faint rim of a glyph.
std::vector<InkLine> inkLines(const QImage &picture) {
    std::vector<InkLine> lines;
    bool in = false;
    for (int y = 0; y < picture.height(); ++y) {
        // Still -1 after the row means that it holds no ink.
        int left = -1, right = -1;
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 96) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left >= 0 && !in)
            lines.push_back({y, y, left, right});
        if (left >= 0) {
            InkLine &l = lines.back();
            l.bottom = y;
            l.left = std::min(l.left, left);
            l.right = std::max(l.right, right);
        }
        in = left >= 0;
    }
    return lines;
}

// The picture stays transparent wherever no word is drawn, which inkLines needs to find the gaps.
// It has one pixel to a logical pixel, so its distances compare directly with font sizes.
QImage inkOf(QWidget &w) {
    QImage out(w.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    w.render(&out, QPoint(), QRegion(), QWidget::DrawChildren); // the words alone
    return out;
}

TEST(KitThemeText, WrappedWordsStandTheirLineHeightApartAsALabelBreaksThem) {
    // Letters without dots or parts standing apart, so each laid out line is one unbroken band of
    // ink.
    const char *const texts[] = {"xx xxxxx xxx xxxxxxx x xxxx xxxxxxxxx xx xxx xxxxx x xxxxxxx xxxx xx xxxxx",
                                 "ממממ מם ממממממ מממ ממ ממממממממ ממ מממ ממממ ממ מממממ"};
    // The line height is a multiple of the pixel size. The last look adds AlignAbsolute, which
    // keeps right as right whatever the direction.
    const struct {
        double lineHeight;
        Qt::Alignment align;
        Qt::LayoutDirection direction;
        QMargins margins;
    } looks[] = {
        {1.45, Qt::AlignLeft | Qt::AlignVCenter, Qt::LeftToRight, {}},
        {1.35, Qt::AlignLeft | Qt::AlignTop, Qt::RightToLeft, {10, 8, 10, 8}},
        {2.0, Qt::AlignHCenter | Qt::AlignVCenter, Qt::LeftToRight, {0, 3, 5, 0}},
        {1.6, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter, Qt::LeftToRight, {}},
    };
    // A widget does not own the style set on it, so this one stands outside the loops and outlives
    // the labels that use it.
    stelvane::view::KitStyle kitStyle{stelvane::view::KitLook{}};
    for (const char *text : texts)
        for (const auto &look : looks) {
            ThemeText spaced(QString::fromUtf8(text), QStringLiteral("md"), QStringLiteral("app-ink"), 400,
                             look.lineHeight);
            QLabel plain(QString::fromUtf8(text));
            plain.setTextFormat(Qt::PlainText);
            plain.setWordWrap(true);
            // The app's labels, which align by the window's direction too.
            plain.setStyle(&kitStyle);
            for (QLabel *l : {static_cast<QLabel *>(&spaced), &plain}) {
                QFont f = l->font();
                f.setPixelSize(15);
                l->setFont(f);
                l->setAlignment(look.align);
                l->setLayoutDirection(look.direction);
                l->setContentsMargins(look.margins);
                // Comes last, because font and margins change the height for a width. Each label
                // gets just its own height, so vertical centring leaves no spare room and the
                // first lines can be compared.
                l->resize(220, l->heightForWidth(220));
            }
            const std::vector<InkLine> lines = inkLines(inkOf(spaced)), theirs = inkLines(inkOf(plain));
            // Three lines give at least two gaps to measure. Both asserts must hold before the
            // lines are indexed in pairs.
            ASSERT_GE(lines.size(), 3u) << text;
            ASSERT_EQ(lines.size(), theirs.size()) << text;
            const double apart = look.lineHeight * 15;
            // A label keeps a wrapped right-to-left line's last space at
            // the line's end on the right; these lines stand without it.
            const bool rtl = QString::fromUtf8(text).isRightToLeft();
            const double space = QFontMetricsF(spaced.font()).horizontalAdvance(QLatin1Char(' '));
            for (size_t i = 0; i < lines.size(); ++i) {
                // The last line has no space from a wrap at its end, so it is compared unshifted,
                // as are centred lines.
                const double shift = rtl && i + 1 < lines.size() && !(look.align & Qt::AlignHCenter) ? space : 0;
                EXPECT_NEAR(lines[i].left, theirs[i].left + shift, 1) << text << " line " << i;
                EXPECT_NEAR(lines[i].right, theirs[i].right + shift, 1) << text << " line " << i;
                // Measured from the first line, so rounding may not add up: at 1.45 the fourth
                // line belongs 3 × 21.75 = 65.25 below it, within one pixel.
                EXPECT_NEAR(lines[i].top - lines[0].top, i * apart, 1) << text << " line " << i;
            }
            // Rounded up once for the whole, not line by line: five lines at 1.45 make 108.75, so
            // 109 and not 110, before the margins.
            const int tall = int(std::ceil(double(lines.size()) * apart)) + look.margins.top() + look.margins.bottom();
            EXPECT_EQ(spaced.heightForWidth(220), tall) << text;
            // Whatever width the hint picks, its height must be the one the words need at that
            // width.
            EXPECT_EQ(spaced.sizeHint().height(), spaced.heightForWidth(spaced.sizeHint().width())) << text;
            // Each line's words stand in its middle.
            EXPECT_NEAR(lines[0].top - theirs[0].top, (apart - QFontMetricsF(spaced.font()).height()) / 2, 1) << text;
        }
}

} // namespace
} // namespace quorvel::kit
