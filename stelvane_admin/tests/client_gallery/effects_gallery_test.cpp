// Screen effects, bubble entrances, the typing and busy lines and the quill
// through the client's real root, in light and dark at 2x, at 150 % text
// and right to left, with long and empty content (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/effects/bubble_entrance.h"
#include "quorvel_screens/effects/effect_painter.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_screens/effects/effect_layer.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/settings/own_sections.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/text.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace quorvel::effects;

// Runs 30 frames of 16 ms, exactly 480 ms of fake time. The message effects pane test subtracts
// that figure when it places its picture, so a change to the count or the step must be carried
// over there.
void settleEffects(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// A label in the look's ink, at the app's text size.
class EntranceName : public QLabel {
public:
    explicit EntranceName(const QString &text) : QLabel(text) {}

protected:
    // The font depends on where the label sits, so it is worked out again when the parent or the
    // style changes. setFont raises change events of its own; comparing with the current font
    // first keeps them from setting it again without end. updateGeometry then tells the layout
    // that the size hint has moved.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || quorvel::kit::isStyleEvent(e))
            if (const QFont f = quorvel::conversation::pieces_look::textFont(this); f != font()) {
                setFont(f);
                updateGeometry();
            }
        return QLabel::event(e);
    }

    // Draws the text itself instead of calling QLabel. With no theme in scope the painter keeps
    // its default pen. AlignLeading follows the widget's direction, so the words start at the
    // right edge in a right-to-left look.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            p.setPen(t->color(QStringLiteral("app-ink")));
        p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, text());
    }
};

// One way of rendering a page. With `reduced` set, the typing test expects the visible quills to
// stand still.
struct EffectsLook {
    const char *name;
    const char *theme;
    double ratio;
    int textPercent;
    bool rtl;
    bool reduced;
};

// A page of the look's ground with a pretend conversation beneath the effect.
class EffectsTile : public QWidget {
public:
    // The tile shows one frozen moment: `t` is fixed here and handed to the painter at each paint,
    // so the tile needs no clock. The fixed size is what the tests' sheet sizes are worked out
    // from; change them together.
    EffectsTile(ScreenEffect effect, double t, QString text) : _effect(effect), _t(t), _text(std::move(text)) {
        setObjectName(QStringLiteral("effects-tile-") + valueName(effect));
        setFixedSize(230, 330);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without a theme the tile falls back to black and grey on white, so it still paints
        // something readable.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor ground = t ? t->color(QStringLiteral("brisomar-bg")) : Qt::white;
        const QColor ink = t ? t->color(QStringLiteral("app-ink")) : Qt::black;
        const QColor ink3 = t ? t->color(QStringLiteral("app-ink-3")) : Qt::gray;
        p.fillRect(rect(), ground);
        // Two bubbles of the page beneath.
        QColor bubble = ink3;
        bubble.setAlphaF(0.18f);
        p.setPen(Qt::NoPen);
        p.setBrush(bubble);
        p.drawRoundedRect(QRectF(12, 200, 130, 34), 14, 14);
        // At the tile's width of 230 this bubble runs from 78 to 218, which leaves the same 12
        // pixels at the right as the first bubble has at the left. Both are placed by plain
        // coordinates and do not mirror.
        p.drawRoundedRect(QRectF(width() - 152, 244, 140, 34), 14, 14);
        // The words as the settings page plays them: 26 at 100 %, grown with the text size.
        const double scale = stelvane::view::textScaleAt(this);
        // The scale multiplies the base size, so a text scale of 1.5 makes 39 of the 26. Without a
        // theme there are no tokens to build the style from, and a default font stands in.
        const QFont font = t ? quorvel::kit::pageText(*t, 26 * scale, ink).font() : QFont();
        EffectPainter painter(_effect, nullptr, 4321, nullptr, EffectTextStyle{font, ink}, _text);
        painter.paintAt(p, QSizeF(size()), _t);
        // The name, where a user would read it.
        p.setOpacity(1);
        QFont small = t ? quorvel::kit::pageText(*t, t->fontSize(QStringLiteral("xs")) * scale, ink).font() : QFont();
        p.setFont(small);
        p.setPen(ink);
        p.drawText(QRectF(8, 4, width() - 16, 20), Qt::AlignLeading | Qt::AlignVCenter,
                   effectLabel(_effect) + QStringLiteral(" · t ") + QString::number(_t));
    }

private:
    ScreenEffect _effect;
    double _t;
    QString _text;
};

// Hands settleEffects to the shared root, so the root settles in the same 480 ms runs as the tests
// do.
struct EffectsRoot : client_gallery::AppRootShot {
    EffectsRoot(const EffectsLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settleEffects) {}
};

// Lays out one tile per effect, all at the same moment `t`. Only the echo tile takes the caller's
// text; the others carry their own label.
QWidget *effectsSheet(double t, const QString &text) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("effects-sheet"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    int i = 0;
    for (ScreenEffect e : allScreenEffects()) {
        // Fills row by row, five to a row: the effect at index 7 lands in row 1, column 2.
        grid->addWidget(new EffectsTile(e, t, e == ScreenEffect::echo ? text : effectLabel(e)), i / 5, i % 5);
        ++i;
    }
    return page;
}

// EchoWithLongAndEmptyTexts picks entries 1 and 3 by position for its 2x looks, so reordering this
// table changes what it draws.
const EffectsLook kEffectLooks[] = {
    {"light-1x", "light", 1, 100, false, false},
    {"light-2x", "light", 2, 100, false, false},
    {"dark-1x", "dark", 1, 100, false, false},
    {"dark-2x", "dark", 2, 100, false, false},
};

TEST(EffectsGallery, TheTwentyEffectsAtTwoMomentsLightAndDark) {
    for (const EffectsLook &look : kEffectLooks)
        for (const double t : {0.3, 0.62}) {
            // The size fits the grid exactly: five tiles of 230 with four gaps of 2 make 1158
            // across, and four rows of 330 with three gaps of 2 make 1326 down. Another row of
            // effects needs a taller root.
            EffectsRoot g(look, {5 * 230 + 8, 4 * 330 + 6}, effectsSheet(t, QStringLiteral("Echo")));
            // The moment goes into the name as a whole percentage, cut rather than rounded, so two
            // moments less than a hundredth apart could share a name and overwrite each other's
            // picture.
            g.save(QStringLiteral("effects-%1-t%2").arg(QString::fromUtf8(look.name)).arg(int(t * 100)));
        }
}

TEST(EffectsGallery, EchoWithLongAndEmptyTexts) {
    const std::pair<const char *, QString> texts[] = {
        {"long", QStringLiteral("Congratulations on the new flat, and on the whole wonderful year behind you 🎉")},
        {"empty", QString()},
    };
    // The light and dark looks at 2x, where the strokes of the echoed words are easiest to judge.
    for (const EffectsLook &look : {kEffectLooks[1], kEffectLooks[3]})
        for (const auto &[name, text] : texts) {
            auto *page = new QWidget;
            auto *row = new QHBoxLayout(page);
            row->setContentsMargins(0, 0, 0, 0);
            for (double t : {0.35, 0.7})
                row->addWidget(new EffectsTile(ScreenEffect::echo, t, text));
            // Two tiles side by side. The row sets no spacing of its own, so the gap is the
            // style's, and 8 pixels are allowed for it.
            EffectsRoot g(look, {2 * 230 + 8, 330}, page);
            g.save(QStringLiteral("effects-echo-%1-%2").arg(QString::fromUtf8(name), QString::fromUtf8(look.name)));
        }
}

// A message bubble of the look.
class EntranceBubble : public QLabel {
public:
    // Plain text is set because QLabel otherwise guesses the format and could read a message with
    // tags in it as rich text. The margins keep the words off the rounded edge and count towards
    // the size hint.
    explicit EntranceBubble(const QString &text) : QLabel(text) {
        setObjectName(QStringLiteral("entrance-bubble"));
        setContentsMargins(14, 8, 14, 8);
        setTextFormat(Qt::PlainText);
    }

protected:
    // The words at the app's text size, as a chat's own bubbles have them.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || quorvel::kit::isStyleEvent(e))
            if (const QFont f = quorvel::conversation::pieces_look::textFont(this); f != font()) {
                setFont(f);
                updateGeometry();
            }
        return QLabel::event(e);
    }
    void paintEvent(QPaintEvent *e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        p.setPen(Qt::NoPen);
        p.setBrush(t ? t->color(QStringLiteral("app-bubble-mine")) : QColor(0x4F5BD5));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        // QLabel draws its words in the palette's WindowText colour, so the palette is set before
        // the base class paints. The base call comes last to put the words on top of the bubble
        // drawn above.
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, t ? t->color(QStringLiteral("app-on-bubble-mine")) : QColor(Qt::white));
        setPalette(pal);
        QLabel::paintEvent(e);
    }
};

// Gives a page the look's background, which a bare QWidget would not paint. With no theme in scope
// it draws nothing.
class EffectsGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            p.fillRect(rect(), t->color(QStringLiteral("brisomar-bg")));
    }
};

QWidget *entrancesHome(const QString &text) {
    auto *page = new EffectsGround;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(40, 70, 40, 70);
    grid->setHorizontalSpacing(70);
    grid->setVerticalSpacing(110);
    const BubbleEffect effects[] = {BubbleEffect::slam, BubbleEffect::loud, BubbleEffect::gentle};
    const double moments[] = {0.05, 0.2, 0.4, 0.7, 1.0};
    // The bounds 3 and 5 repeat the lengths of the two arrays above; adding an effect or a moment
    // means changing them as well.
    for (int r = 0; r < 3; ++r) {
        auto *name = new EntranceName(valueName(effects[r]));
        grid->addWidget(name, r, 0);
        for (int c = 0; c < 5; ++c) {
            auto *bubble = new EntranceBubble(text);
            // Each bubble needs its own effect object, because Qt lets a graphics effect belong to
            // one widget only, and that widget then owns it. The pose is computed for one moment
            // and set once, so nothing animates and the clock has no bearing on the picture.
            auto *look = new EntranceEffect;
            look->setPose(entrancePose(effects[r], moments[c]));
            bubble->setGraphicsEffect(look);
            // Column 0 holds the row's name, hence c + 1. Centring keeps the bubble at its own
            // size; without an alignment the layout would stretch it to fill the cell.
            grid->addWidget(bubble, r, c + 1, Qt::AlignCenter);
        }
    }
    return page;
}

TEST(EffectsGallery, BubbleEntrancesAtFiveMoments) {
    const EffectsLook looks[] = {
        {"light-2x", "light", 2, 100, false, false},
        {"dark-2x", "dark", 2, 100, false, false},
        {"light-150-2x", "light", 2, 150, false, false},
        {"dark-rtl-2x", "dark", 2, 100, true, false},
    };
    const std::pair<const char *, QString> texts[] = {{"short", QStringLiteral("Boom!")},
                                                      {"long", QStringLiteral("Happy birthday, old friend!")}};
    for (const EffectsLook &look : looks)
        for (const auto &[name, text] : texts) {
            // Wider at 150 %, where each bubble's words take half as much room again.
            EffectsRoot g(look, {look.textPercent > 100 ? 2240 : 1640, 640}, entrancesHome(text));
            g.save(QStringLiteral("bubble-entrances-%1-%2").arg(QString::fromUtf8(name), QString::fromUtf8(look.name)));
        }
}

// Typists of a chat, fixed for the picture.
TypingSource fixedTypists(QStringList who) {
    // Builds a source whose answer never changes. The list is captured by value because the source
    // outlives this call, and the chat id is ignored. Listeners are accepted but never called
    // back, as there is no change to report.
    TypingSource s;
    s.inChat = [who](const QString &) { return who; };
    s.listen = [](QObject *, std::function<void()>) {};
    // One name and two names get wordings of their own; every other count, zero included, falls
    // through to "Several people".
    s.words = [](const QStringList &names) {
        if (names.size() == 1)
            return names[0] + QStringLiteral(" is typing\u2026");
        if (names.size() == 2)
            return names[0] + QStringLiteral(" and ") + names[1] + QStringLiteral(" are typing\u2026");
        return QStringLiteral("Several people are typing\u2026");
    };
    return s;
}

// A quill drawn large at several moments, to look at its strokes.
class QuillStrip : public QWidget {
public:
    QuillStrip() { setFixedSize(8 * 90, 90); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor ink = t ? t->color(QStringLiteral("app-ink-3")) : Qt::gray;
        // The phases run from 0 to 0.875 in steps of an eighth, so the end value 1 is not drawn.
        for (int i = 0; i < 8; ++i) {
            p.save();
            // At four times its size the 18.5 by 13 quill takes 74 by 52 pixels. Starting 8 in, it
            // leaves 8 free at the right of its 90-wide cell and spans 30 to 82 of the height. The
            // save and restore around it stop the offsets and scales from adding up from cell to
            // cell.
            p.translate(i * 90 + 8, 30);
            p.scale(4, 4);
            QuillPainter{i / 8.0, ink, layoutDirection() == Qt::RightToLeft}.paint(p, QSizeF(18.5, 13));
            p.restore();
        }
    }
};

QWidget *typingHome() {
    auto *page = new EffectsGround;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(14);
    // Turns ids into display names. "b" is very long on purpose, to show how a line copes when the
    // words outgrow it; any id other than "a" and "b", such as "c" or "me", becomes "Cy".
    auto name = [](const QString &id) {
        if (id == u"a")
            return QStringLiteral("Ada");
        if (id == u"b")
            return QStringLiteral("Bartholomew Featherstonehaugh-Wolfeschlegel");
        return QStringLiteral("Cy");
    };
    // The first three lines take one, two and three typists, which covers each wording of
    // fixedTypists.
    col->addWidget(new TypingLine(fixedTypists({QStringLiteral("a")}), QStringLiteral("friend:x"), name));
    col->addWidget(new TypingLine(fixedTypists({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("group:g"), name));
    col->addWidget(new TypingLine(fixedTypists({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
                                  QStringLiteral("group:g"), name));
    col->addWidget(new TypingLine(fixedTypists({QStringLiteral("b")}), QStringLiteral("room:r"), name,
                                  new EntranceName(QStringLiteral("Writing as Night Owl ▾"))));
    // Differs from the line above in that its only typist, "me", is also the id passed last.
    col->addWidget(new TypingLine(fixedTypists({QStringLiteral("me")}), QStringLiteral("room:r"), name,
                                  new EntranceName(QStringLiteral("Writing as Night Owl ▾")), QStringLiteral("me")));
    col->addWidget(new TypingLine(fixedTypists({}), QStringLiteral("friend:x"), name)); // nobody: no height
    // This busy line is given a callback and the next one is not, so both forms appear in the
    // picture. The callback does nothing because the test never presses it.
    col->addWidget(new BusyLine(QStringLiteral("Importing 1,204 chats from the bridge"), true, [] {}));
    col->addWidget(new BusyLine(QStringLiteral("Catching up on the bridge's history, one long conversation after another"),
                                true));
    col->addWidget(new BusyLine(QString(), true)); // empty: no height
    col->addWidget(new QuillStrip);
    // Takes up the spare height, so the lines keep their own heights at the top and the lines of
    // no height show up as mere gaps in spacing.
    col->addStretch();
    return page;
}

TEST(EffectsGallery, TypingAndBusyLinesWithTheQuill) {
    const EffectsLook looks[] = {
        {"light-2x", "light", 2, 100, false, false},
        {"dark-2x", "dark", 2, 100, false, false},
        {"light-150-2x", "light", 2, 150, false, false},
        {"dark-rtl-2x", "dark", 2, 100, true, false},
        {"light-still-2x", "light", 2, 100, false, true},
        {"dark-still-2x", "dark", 2, 100, false, true},
    };
    for (const EffectsLook &look : looks) {
        // Tall enough for the lines and the quills at 150 %.
        EffectsRoot g(look, {760, 540}, typingHome());
        // Together with the settle that follows, 980 ms of fake time pass before the checks. The
        // words must then be 12 pixels high at 100 % and 18 at 150 %, give or take one.
        g.clock.advance(500);
        settleEffects(g.clock);
        // Quills in hidden lines are passed over, since only those on screen have to beat, or stay
        // still under reduced motion.
        for (auto *q : g.root->findChildren<TypingQuill *>())
            if (q->isVisible()) {
                EXPECT_EQ(q->beating(), !look.reduced);
            }
        // The words grow with the text size.
        for (auto *w : g.root->findChildren<stelvane::view::Text *>(QStringLiteral("typing-words")))
            EXPECT_NEAR(w->font().pixelSize(), 12 * look.textPercent / 100.0, 1);
        // The work line places its "Writing as" label by hand as it grows:
        // the picture waits until it has grown.
        g.clock.advance(500);
        settleEffects(g.clock);
        g.save(QStringLiteral("typing-lines-%1").arg(QString::fromUtf8(look.name)));
    }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

TEST(EffectsGallery, TheMessageEffectsPaneWithAPreviewPlaying) {
    const EffectsLook looks[] = {
        {"light-2x", "light", 2, 100, false, false},
        {"dark-2x", "dark", 2, 100, false, false},
        {"light-150-2x", "light", 2, 150, false, false},
        {"dark-rtl-2x", "dark", 2, 100, true, false},
    };
    for (const EffectsLook &look : looks)
        for (const bool playing : {false, true}) {
            // The state, the services and the model are declared before the root, so they are
            // destroyed after it and outlive the page that was built on them.
            quorvel::AppState paneState;
            quorvel::settings_screens::SettingsServices services;
            services.state = &paneState;
            quorvel::settings_screens::SettingsModel model(services);
            quorvel::settings_screens::SettingsSection section;
            // The section is found by its id, so the order of the list does not matter.
            for (const auto &s : quorvel::settings_screens::settings_panes::ownSections())
                if (s.id == u"effects")
                    section = s;
            auto *page = new quorvel::settings_screens::SectionPage(section, &model, std::nullopt);
            EffectsRoot g(look, {420, 820}, page);
            if (playing) {
                auto *row = page->findChild<quorvel::kit::SettingRow *>(QStringLiteral("effect-confetti"));
                ASSERT_TRUE(row && row->row().onPress);
                // Calls the row's handler directly rather than clicking, so the row need not be
                // scrolled into view in the 820-high window. The assertion above covers both a
                // missing row and a row without a handler.
                row->row().onPress();
                // The play starts on the next turn; then 40 % of its run.
                QApplication::processEvents();
                settleEffects(g.clock);
                // Without this check, a preview that failed to start would be saved as "playing"
                // with nothing on it.
                ASSERT_TRUE(page->effectLayer()->effect().has_value());
                // The jump is 1440 - 480 = 960 ms. The 480 is what the settle above has already
                // used, so the clock stands 1440 ms after the start once this line has run.
                g.clock.advance(int(3600 * 0.4) - 480);
                settleEffects(g.clock);
            }
            g.save(QStringLiteral("effects-pane-%1-%2").arg(playing ? "playing" : "still", QString::fromUtf8(look.name)));
        }
}

} // namespace
} // namespace stelvane::admin
