/*
 * Builds a modal list of choices and shows it in the root overlay. showChoices makes a scrim that
 * covers the window, a panel inside it and one pressable row per choice. The scrim and the rows
 * share one closing function, which takes the scrim out of the overlay. The scrim also sizes and
 * centres the panel whenever it is resized itself.
 */
#include "quorvel_messaging/kit/choice_sheet.h"

#include "quorvel_messaging/kit/page_text.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/root_overlay.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel::kit {
namespace {

using brisomar::Tokens;

// Covers the window; a press outside the panel or Escape closes the sheet.
class ChoiceScrim : public stelvane::view::OverlayEntry {
public:
    explicit ChoiceScrim(QColor scrim) : _scrim(scrim) {
        setCatchesAll(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Both are filled in by showChoices after construction, so the handlers check for null first.
    std::function<void()> close;
    QWidget *panel = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _scrim);
    }
    void mousePressEvent(QMouseEvent *e) override {
        // The panel is a child of the scrim, so its geometry and the press position share
        // coordinates. A press on the panel that no row takes ends here and does nothing.
        if (panel && panel->geometry().contains(e->position().toPoint()))
            return;
        if (close)
            close();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape && close)
            close();
        else
            OverlayEntry::keyPressEvent(e);
    }
    void resizeEvent(QResizeEvent *e) override {
        OverlayEntry::resizeEvent(e);
        place();
    }

public:
    void place() {
        if (!panel)
            return;
        // At most 420 wide with 16 pixels free on each side: a scrim 1000 wide gives 420, one 300
        // wide gives 268, and one under 32 gives 0, not a negative size.
        const int w = std::max(0, std::min(420, width() - 32));
        // A wrapping title makes the height depend on the width, so the width is settled first.
        const int want = panel->hasHeightForWidth() ? panel->heightForWidth(w) : panel->sizeHint().height();
        const int h = std::max(0, std::min(want, height() - 32));
        panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

private:
    QColor _scrim;
};

QLabel *plainLabel(const QString &text, const brisomar::TextStyle &style, const QColor &ink) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText); // titles carry names from peers
    l->setFont(style.font());
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ink);
    l->setPalette(p);
    return l;
}

QWidget *choiceRow(const Tokens &t, const Choice &c, int index, std::function<void()> pick) {
    const QColor ink = c.danger ? app_colors::danger(t) : t.color(QStringLiteral("brisomar-text"));
    auto *row = new brisomar::BrisomarPressable;
    row->setObjectName(QStringLiteral("choice-%1").arg(index));
    row->setSemanticLabel(c.label);
    row->setButton(true);
    row->setFocusable(true);
    row->setOnTap(std::move(pick));
    const QColor hover = t.color(QStringLiteral("brisomar-hover"));
    // The painter copies the hover colour, so a row keeps the colour it was built with. Focus is
    // filled like hover, which shows keyboard users where they are.
    row->setPainter([hover](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (s.hovered || s.pressed || s.focused)
            p.fillRect(r, hover);
    });
    auto *lay = new QHBoxLayout(row);
    const int pad = int(t.space(3));
    lay->setContentsMargins(pad, int(t.space(2)), pad, int(t.space(2)));
    lay->setSpacing(pad);
    if (c.icon) {
        auto *icon = new brisomar::AppIcon(*c.icon, 18);
        icon->setColor(ink);
        // The icon and the labels let the mouse through, so that the whole row answers as one
        // button.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        lay->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    brisomar::TextOptions medium;
    medium.weight = QStringLiteral("medium");
    auto *label = plainLabel(c.label, t.textAt(t.fontSize(QStringLiteral("sm")), medium), ink);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(label);
    if (!c.detail.isEmpty()) {
        auto *detail = plainLabel(c.detail, t.textAt(t.fontSize(QStringLiteral("xs"))),
                                  t.color(QStringLiteral("brisomar-text-subtle")));
        detail->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(detail);
    }
    lay->addLayout(texts, 1);
    return row;
}

} // namespace

QWidget *showChoices(QWidget *context, QList<Choice> choices, const QString &title) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::of(context);
    QPointer<stelvane::view::RootOverlay> overlay = stelvane::view::RootOverlay::of(context);
    auto *scrim = new ChoiceScrim(app_colors::sheetScrim(*t));
    // Held weakly: the closing function is stored in the scrim and in its rows, and does nothing
    // if it is called once the overlay or the scrim is gone.
    QPointer<ChoiceScrim> held = scrim;
    auto shut = [overlay, held] {
        if (overlay && held)
            overlay->remove(held);
    };
    scrim->close = shut;

    auto *panel = new QWidget(scrim);
    panel->setObjectName(QStringLiteral("choice-sheet"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, t->color(QStringLiteral("brisomar-surface-raised")));
    panel->setPalette(pal);
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, int(t->space(3)), 0, int(t->space(2)));
    col->setSpacing(0);
    if (!title.isEmpty()) {
        auto *head = plainLabel(title, t->textAt(t->fontSize(QStringLiteral("sm"))),
                                t->color(QStringLiteral("brisomar-text-muted")));
        head->setObjectName(QStringLiteral("choice-title"));
        head->setWordWrap(true);
        head->setContentsMargins(int(t->space(3)), 0, int(t->space(3)), int(t->space(2)));
        // At most 14 lines of title.
        head->setMaximumHeight(QFontMetrics(head->font()).lineSpacing() * 14 + int(t->space(2)));
        col->addWidget(head);
    }
    for (int i = 0; i < choices.size(); ++i) {
        // Copied, because the list is gone once showChoices returns, before a row is pressed.
        std::function<void()> action = choices[i].action;
        col->addWidget(choiceRow(*t, choices[i], i, [shut, action] {
            shut();
            if (action)
                action();
        }));
    }
    // Set before show, so that a resize the overlay causes already finds a panel to place; place
    // then runs once more in case no resize came.
    scrim->panel = panel;
    overlay->show(scrim);
    scrim->place();
    scrim->setFocus();
    return panel;
}

} // namespace quorvel::kit
