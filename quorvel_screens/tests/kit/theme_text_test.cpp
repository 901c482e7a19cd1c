// A one-line cut text measures as QLabel measures the same words and paints
// as the painter draws them in its box: it lays its line out once instead.
#include "quorvel_screens/kit/theme_text.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>

#include <gtest/gtest.h>

namespace quorvel::kit {
namespace {

const char *const kWords[] = {"Dilnoza Kristoffersen 1234", "", "  spaced out  ", "שלום עולם", "مرحبا Ali",
                              "Emoji 😀 here", "日本語の名前", "A rather long name that will not fit in the row at all"};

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
            plain.setTextFormat(Qt::PlainText);
            dress(plain, look);
            EXPECT_EQ(cut.sizeHint(), plain.sizeHint()) << words << " at " << look.pixels;
        }
}

// The reference: the painter's own text drawing in the label's box.
class DrawnText : public QWidget {
public:
    QString words;
    Qt::Alignment align;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QString cut = fontMetrics().elidedText(words, Qt::ElideRight, width());
        const Qt::Alignment along = QStyle::visualAlignment(layoutDirection(), align);
        p.drawText(rect(), int((along & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine, cut);
    }
};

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
                drawn.align = cut.alignment();
                for (QWidget *w : {static_cast<QWidget *>(&cut), static_cast<QWidget *>(&drawn)}) {
                    w->setLayoutDirection(direction);
                    QFont f = w->font();
                    f.setPixelSize(15);
                    w->setFont(f);
                    w->resize(width, 24);
                }
                for (int again = 0; again < 2; ++again) // laid out once, painted twice
                    EXPECT_EQ(shot(cut), shot(drawn)) << words << " in " << width << (direction ? " rtl" : "");
            }
}

} // namespace
} // namespace quorvel::kit
