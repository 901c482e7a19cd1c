// Renders every control in each state, in light and dark, at 1x and 2x, to
// PNG files for people to look at (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "brisomar/src/components/color_picker.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pill.h"
#include "brisomar/src/components/progress.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/token_guard.h"
#include "controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"

#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

using namespace brisomar;
using brisomar::testing::Themed;
namespace lucide = stelvane::icons::lucide;

namespace {

// What a cell is put into before it is drawn. Rest needs nothing, disabled is settled when the
// control is made, and the other three are brought about by events.
enum class State { rest, hover, pressed, focused, disabled };
// The order gives the columns of the sheet, and the length is used to work out a cell's row from
// its index. A state added here becomes a new column, but the window width in renderSheet counts
// five by hand.
const QList<std::pair<State, QString>> kStates{{State::rest, "rest"},       {State::hover, "hover"},
                                               {State::pressed, "pressed"}, {State::focused, "focused"},
                                               {State::disabled, "disabled"}};

// Uses STELVANE_TEST_OUT if it is set and /tmp/controls-gallery otherwise, and makes the directory
// with any missing parents.
QString outDir() {
    const QString dir = qEnvironmentVariable("STELVANE_TEST_OUT", QStringLiteral("/tmp/controls-gallery"));
    QDir().mkpath(dir);
    return dir;
}

// A plain chip drawn on a pressable from its state, as screens draw theirs.
BrisomarPressable *chip(bool disabled) {
    auto *p = new BrisomarPressable;
    p->setSemanticLabel(QStringLiteral("Chip"));
    p->setPressScale(PressScale::chip);
    // The chip is disabled by having no tap handler; there is no separate flag to set.
    if (!disabled)
        p->setOnTap([] {});
    p->setPreferredSize(QSize(96, 32));
    // The painter is kept by the pressable it captures. It looks the theme up on each paint rather
    // than once here, because the chip is made before it is added to a themed window.
    p->setPainter([p](QPainter &g, const QRectF &r, const PressState &s) {
        const TokensPtr t = BrisomarTheme::maybeOf(p);
        // The four-pixel inset keeps room inside the widget for the focus ring around the box. A
        // rect 32 high gives a box 24 high with a corner radius of 12, so its ends are half
        // circles.
        const QRectF box = r.adjusted(4, 4, -4, -4);
        g.setPen(QPen(t->color("brisomar-border"), 1));
        // Pressed is tested before hovered, since a pointer that presses usually hovers too and
        // the pressed colour has to win.
        g.setBrush(t->color(s.pressed ? "brisomar-active" : s.hovered ? "brisomar-hover" : "brisomar-surface-raised"));
        g.setOpacity(s.disabled ? 0.5 : 1);
        g.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        g.setPen(t->color("brisomar-text"));
        g.setFont(t->text("sm", std::nullopt, "medium").font());
        g.drawText(box, Qt::AlignCenter, QStringLiteral("Chip"));
        if (s.focused)
            paintFocusRing(g, box, std::nullopt, 2, 2, t->color("brisomar-focus-ring"));
    });
    return p;
}

// One row of the sheet. It holds a factory rather than a widget, so every state and every sheet
// gets fresh controls. The target function picks the inner widget that should receive mouse and
// focus events, and by default gives the control itself.
struct Entry {
    QString name;
    std::function<QWidget *(bool disabled)> make;
    std::function<QWidget *(QWidget *)> target = [](QWidget *w) { return w; };
    int width = 140;
};

// The cast is not checked at run time, so this may be used only for entries whose factory returns
// a BrisomarFieldCore. The line edit is what takes focus and mouse events in a field.
QWidget *fieldTarget(QWidget *w) { return static_cast<BrisomarFieldCore *>(w)->lineEdit(); }

QList<BrisomarSegmentedOption> options() {
    QList<BrisomarSegmentedOption> o;
    for (const auto &[v, t] : QList<std::pair<QString, QString>>{{"d", "Day"}, {"w", "Week"}, {"m", "Month"}}) {
        BrisomarSegmentedOption x;
        x.value = v;
        x.text = t;
        o.append(x);
    }
    return o;
}

// The order matters: the gallery test takes the entries from index 9 on, "retro button" to
// "check", as the retro set. A control that does not belong there has to go in before them and
// move that index along.
QList<Entry> entries() {
    return {
        {"pressable", [](bool d) { return chip(d); }},
        {"switch off",
         [](bool d) {
             auto *s = new BrisomarSwitch;
             s->setValue(false);
             s->setLabel(QStringLiteral("Mute"));
             s->setDisabled(d);
             return s;
         }},
        {"switch on",
         [](bool d) {
             auto *s = new BrisomarSwitch;
             s->setValue(true);
             s->setLabel(QStringLiteral("Pin"));
             s->setDisabled(d);
             return s;
         }},
        {"segmented",
         [](bool d) {
             auto *c = new BrisomarSegmentedControl;
             c->setOptions(options());
             // Selects "Week", the second option, which is also segment 1, the one this entry
             // sends its events to. The states are therefore shown on the selected segment.
             c->setValue("w");
             c->setDisabled(d);
             c->setSemanticLabel(QStringLiteral("Range"));
             return c;
         },
         [](QWidget *w) -> QWidget * { return static_cast<BrisomarSegmentedControl *>(w)->segment(1); }, 220},
        {"input",
         [](bool d) {
             auto *i = new BrisomarInput;
             i->setPlaceholder(QStringLiteral("Your name"));
             i->setDisabled(d);
             return i;
         },
         fieldTarget, 180},
        {"input icon",
         [](bool d) {
             auto *i = new BrisomarInput;
             i->setIcon(lucide::userRound);
             i->setInitialText(QStringLiteral("Ada Lovelace"));
             i->setDisabled(d);
             return i;
         },
         fieldTarget, 180},
        {"search",
         [](bool d) {
             auto *s = new BrisomarSearchField;
             s->setPlaceholder(QStringLiteral("Search messages"));
             // The disabled cell is left empty so that the placeholder is seen, while the other
             // cells show typed text.
             s->setValue(d ? QString() : QStringLiteral("relay"));
             s->setDisabled(d);
             return s;
         },
         fieldTarget, 180},
        {"progress",
         [](bool) {
             // The flag is ignored, so the disabled column shows the same bar as the rest column.
             auto *b = new BrisomarProgressBar;
             b->setValue(62.0);
             return b;
         }},
        {"pills",
         [](bool) {
             // A row of four pills shown as one control, so that tones and variants can be
             // compared side by side. The stretch at the end keeps the pills at their own width
             // instead of spreading them over 300.
             auto *row = new QWidget;
             auto *lay = new QHBoxLayout(row);
             lay->setContentsMargins(0, 0, 0, 0);
             lay->setSpacing(4);
             lay->addWidget(new BrisomarPill(QStringLiteral("New")));
             auto *ok = new BrisomarPill(QStringLiteral("Accepted"));
             ok->setTone(BrisomarPillTone::success);
             lay->addWidget(ok);
             auto *no = new BrisomarPill(QStringLiteral("Declined"));
             no->setTone(BrisomarPillTone::danger);
             no->setVariant(BrisomarPillVariant::solid);
             lay->addWidget(no);
             auto *w = new BrisomarPill(QStringLiteral("Waiting"));
             w->setTone(BrisomarPillTone::warning);
             w->setVariant(BrisomarPillVariant::outline);
             lay->addWidget(w);
             lay->addStretch();
             return row;
         },
         [](QWidget *w) { return w; }, 300},
        {"retro button",
         [](bool d) {
             auto *b = new RetroButton;
             b->setLabel(QStringLiteral("Save"));
             b->setDrawnIcon(lucide::check);
             b->setBevelSize(30, 80, QMarginsF(10, 0, 10, 0));
             // Like the chip, this button is disabled by leaving its handler out.
             if (!d)
                 b->setOnPressed([] {});
             return b;
         }},
        {"send",
         [](bool d) {
             // The send button takes its handler in the constructor, so the disabled cell passes
             // an empty function instead of leaving out a call.
             return new DialupSendButton(QStringLiteral("Send message"), d ? std::function<void()>() : [] {});
         }},
        {"tool",
         [](bool d) {
             auto *t = new DialupTool(lucide::search, QStringLiteral("Find"));
             if (!d)
                 t->setHandler([] {});
             return t;
         },
         [](QWidget *w) { return w; }, 60},
        {"icon tap",
         [](bool d) {
             // No handler is given in any column here, so a missing one could not tell the
             // disabled cell apart; it is switched off with setEnabled instead.
             auto *t = new IconTap(lucide::search, QStringLiteral("Find"));
             if (d)
                 t->setEnabled(false);
             return t;
         },
         [](QWidget *w) { return w; }, 60},
        {"check",
         [](bool) {
             // Shows the ticked and the empty box together, and draws the same pair in each column
             // whatever the flag says.
             auto *row = new QWidget;
             auto *lay = new QHBoxLayout(row);
             lay->setContentsMargins(0, 0, 0, 0);
             lay->addWidget(new DialupCheck(true));
             lay->addWidget(new DialupCheck(false));
             lay->addStretch();
             return row;
         },
         [](QWidget *w) { return w; }, 60},
    };
}

// Puts one control into a state and leaves it there, so that it can be drawn. Every call must be
// followed by release with the same target and state.
void apply(QWidget *target, State s) {
    switch (s) {
    case State::hover: {
        // The enter event is sent by hand, as no real pointer is over the window. sendEvent
        // delivers it at once, so an event on the stack will do.
        QEnterEvent e(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(target, &e);
        if (target->parentWidget()) // a field's box hears its own hover
            QApplication::sendEvent(target->parentWidget(), &e);
        break;
    }
    // Only the press is sent; the button stays down until release, after the cell has been drawn.
    case State::pressed: QTest::mousePress(target, Qt::LeftButton, {}, target->rect().center()); break;
    // The Tab reason makes this keyboard focus, which controls may show differently from focus
    // gained by a click.
    case State::focused: target->setFocus(Qt::TabFocusReason); break;
    default: break;
    }
}

// Undoes what apply did, so that the next cell is drawn with no other control held, hovered or
// focused.
void release(QWidget *target, State s) {
    if (s == State::pressed) {
        // The pointer moves far outside before the button goes up, so the control sees a press
        // that was dragged away and not a click that would run its handler.
        QTest::mouseMove(target, QPoint(-400, -400));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(-400, -400));
    }
    if (s == State::hover) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(target, &leave);
        if (target->parentWidget())
            QApplication::sendEvent(target->parentWidget(), &leave);
    }
    if (s == State::focused)
        target->clearFocus();
}

// Lays out one row per entry and one column per state, draws the whole window at rest once, and
// then redraws each cell over it in its own state. The states cannot all be shown at once, because
// a window has only one focused widget.
QString renderSheet(const QString &theme, double ratio, const QString &preset, const QList<Entry> &list) {
    // Made before the fixture, so it is in place while the controls are built and is destroyed
    // after them. Time moves only when the code below advances it, which keeps animations the same
    // on every run.
    stelvane::FakeClock clock;
    Themed ui(theme, ratio, false, preset);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    ui.column->addLayout(grid);
    const TokensPtr t = ui.tokens();
    auto label = [&](const QString &text) {
        auto *l = new QLabel(text);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, t->color("brisomar-text-muted"));
        l->setPalette(pal);
        l->setFont(t->text("xs").font());
        return l;
    };
    // The target starts out null and is filled in once the window has been shown.
    struct Cell {
        QWidget *widget;
        QWidget *target;
        State state;
    };
    QList<Cell> cells;
    for (int c = 0; c < kStates.size(); ++c)
        grid->addWidget(label(kStates[c].second), 0, c + 1);
    for (int r = 0; r < list.size(); ++r) {
        grid->addWidget(label(list[r].name), r + 1, 0);
        for (int c = 0; c < kStates.size(); ++c) {
            const State s = kStates[c].first;
            // Only the disabled column asks the factory for a disabled control; the others differ
            // by the events sent later.
            QWidget *w = list[r].make(s == State::disabled);
            w->setFixedWidth(list[r].width);
            w->setFocusPolicy(w->focusPolicy());
            grid->addWidget(w, r + 1, c + 1);
            cells.append({w, nullptr, s});
        }
    }
    // For the full list of 14 entries this is 1550 by 808, and for the five retro ones 1550 by
    // 340. Widths and rows are not measured, so wider entries need these numbers raised.
    ui.window.resize(200 + 5 * 270, 80 + 52 * int(list.size()));
    ui.show();
    for (int i = 0; i < cells.size(); ++i) {
        // The cells were added row by row, five to a row, so the division gives the row. Cell 17
        // belongs to entry 3, "segmented", and its remainder 2 is the pressed column.
        const Entry &e = list[i / kStates.size()];
        cells[i].target = e.target(cells[i].widget);
    }
    // The window hands its first focus to the first tab stop; the rest
    // column shows no focus.
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    // Lets everything that started on show run out before the resting picture is taken.
    clock.advance(2000);
    stelvane::view::pumpFrames();

    // The image is made in device pixels and then told its ratio, so drawing goes on in window
    // coordinates. At ratio 2 a window of 1550 by 808 gives 3100 by 1616 pixels.
    QImage sheet(ui.window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(t->color("brisomar-bg"));
    {
        QPainter p(&sheet);
        ui.window.render(&p);
    }
    for (const Cell &cell : cells) {
        apply(cell.target, cell.state);
        // Forty steps of 16 add up to 640 milliseconds of fake time. Small steps with a frame
        // after each let a spring move as it would on screen, which one big jump would not.
        for (int k = 0; k < 40; ++k) { // let springs and looks settle
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
        QApplication::processEvents();
        QPainter p(&sheet);
        const QPoint at = cell.widget->mapTo(&ui.window, QPoint(0, 0));
        // The cell is wiped first because the render below leaves out the window background.
        // Without this the resting picture would show through wherever the new one is see-through
        // or smaller.
        p.fillRect(QRect(at, cell.widget->size()), t->color("brisomar-bg"));
        cell.widget->render(&p, at, QRegion(), QWidget::DrawChildren);
        p.end();
        // Comes after the drawing, since it takes the state away again.
        release(cell.target, cell.state);
    }
    // Gives names such as controls-light-2x.png, or controls-dark-dialup-1x.png with a preset, so
    // the sheets of one run do not overwrite each other.
    const QString name = QStringLiteral("%1/controls-%2%3-%4x.png")
                             .arg(outDir(), theme, preset.isEmpty() ? QString() : "-" + preset)
                             .arg(ratio);
    // The sheet joins cells drawn one after another: only its picture is checked.
    const stelvane::testing::ShotException joined(stelvane::testing::ShotRule::subjectUnseen,
        "the sheet joins cells drawn one after another, each in its state, so no one widget shows it", 1);
    // No widget is passed, as none looks like the finished sheet. The exception above is a scoped
    // object and has to be alive during this call, so it needs its name.
    stelvane::testing::saveShot(sheet, name, nullptr);
    return name;
}

TEST(Gallery, EveryControlInEachStateLightAndDarkAtOneAndTwo) {
    // One list serves all the sheets, because it holds factories and not widgets.
    const QList<Entry> list = entries();
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (double ratio : {1.0, 2.0})
            EXPECT_FALSE(renderSheet(theme, ratio, {}, list).isEmpty()) << theme.toStdString() << ratio;
    // The retro set under its own look.
    const QList<Entry> retro = list.mid(9);
    // Two more sheets, at ratio 1 only, for the entries from "retro button" on.
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        EXPECT_FALSE(renderSheet(theme, 1, QStringLiteral("dialup"), retro).isEmpty());
}

// Draws a single widget that fills a window of the given size and saves it. The widget is handed
// to a window that lives only for this call, so the caller must not use it, or anything inside it,
// afterwards.
QString renderOne(QWidget *w, const QString &name, const QString &theme, double ratio, QSize size,
                  const QString &preset = {}) {
    stelvane::FakeClock clock;
    Themed ui(theme, ratio, false, preset);
    // Without margins the widget reaches the edges of the picture.
    ui.column->setContentsMargins(0, 0, 0, 0);
    ui.add(w);
    ui.window.resize(size);
    ui.show();
    clock.advance(2000);
    stelvane::view::pumpFrames();
    QImage img(size * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(ui.tokens()->color("brisomar-bg"));
    {
        QPainter p(&img);
        ui.window.render(&p);
    }
    const QString file = QStringLiteral("%1/%2-%3-%4x.png").arg(outDir(), name, theme).arg(ratio);
    // The picture shows one live window, so that window is passed along with it, unlike for the
    // joined sheet.
    stelvane::testing::saveShot(img, file, &ui.window);
    return file;
}

// Makes four pictures for each pair of theme and ratio, 16 in all. Widgets are built anew inside
// the loops because each one goes with the window it was drawn in.
TEST(Gallery, TheColourPickerAndThePageFrame) {
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (double ratio : {1.0, 2.0}) {
            auto *picker = new BrisomarColorPicker;
            picker->setValue(QStringLiteral("#5B7CFA"));
            // The last swatch is the same colour as the picker's value, so the picture includes a
            // swatch that matches the current choice.
            picker->setSwatches({"#F2766B", "#F2C14E", "#5BD97A", "#8FC1E3", "#C9A6F5", "#5B7CFA"});
            EXPECT_FALSE(renderOne(picker, "picker", theme, ratio, QSize(380, 330)).isEmpty());

            auto *grey = new BrisomarColorPicker;
            grey->setValue(QStringLiteral("#808080"));
            // No sRGB colour reaches a chroma of 0.37, so this sets the picker to a colour that an
            // ordinary screen cannot show exactly.
            grey->setColour(Oklch(0.5, 0.37, 300), true);
            EXPECT_FALSE(renderOne(grey, "picker-out-of-gamut", theme, ratio, QSize(380, 300)).isEmpty());

            QuorvelPageOptions options;
            options.heading = QStringLiteral("Relay settings");
            auto *body = new QWidget;
            auto *lay = new QVBoxLayout(body);
            auto *s = new BrisomarSwitch;
            s->setValue(true);
            s->setLabel(QStringLiteral("Host a relay"));
            lay->addWidget(s);
            auto *bar = new BrisomarProgressBar;
            bar->setValue(35.0);
            lay->addWidget(new SettingRowBox(bar));
            lay->addStretch();
            options.body = body;
            options.rule = true;
            options.trailing = {new IconTap(lucide::settings, QStringLiteral("Settings"))};
            EXPECT_FALSE(renderOne(new QuorvelPage(options), "page", theme, ratio, QSize(380, 240)).isEmpty());

            // The copy still points to the body and the trailing button of the page just drawn,
            // which went with its window. Both are replaced before the new page is made; any
            // widget added to the options above has to be replaced here too.
            QuorvelPageOptions retro = options;
            retro.body = new QLabel(QStringLiteral("Body"));
            retro.trailing = {};
            retro.mark = TitleBarMark{lucide::globe, {}, 18};
            retro.subtitle = QStringLiteral("Lantern Club");
            retro.onTitle = [] {};
            EXPECT_FALSE(
                renderOne(new QuorvelPage(retro), "page-dialup", theme, ratio, QSize(380, 160), QStringLiteral("dialup"))
                    .isEmpty());
        }
    }
}

} // namespace
