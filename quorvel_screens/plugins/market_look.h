#pragma once

// The small pieces the plug-ins page and the marketplace screens share: a
// section heading, a grid and a sideways row of cards, a button in three
// looks, a filter chip, the "Added" mark, a tag and the featured card. Each
// has a second drawing for the bevelled chrome.

#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <QColor>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::icons {
struct LucideIcon;
}
namespace brisomar {
class BrisomarPressable;
}

class QVBoxLayout;

class QLabel;

namespace quorvel::plugins_screens {

// The look's tokens at a widget, and what stands in when none are above it.
namespace market_ink {
brisomar::TokensPtr tokensAt(const QWidget *w);
QColor token(const QWidget *w, const char *name, QColor fallback);
double spaceAt(const QWidget *w, int n);
double remAt(const QWidget *w);
} // namespace market_ink

// A page's list made afresh in its column, the old one going: the new list's
// column, with the pages' margins and spacing. With a width, the list stands
// centred at most that wide. None without a theme above (the page is going).
QVBoxLayout *freshMarketList(QWidget *page, QVBoxLayout *column, QWidget *&list, std::optional<int> widest = std::nullopt);

enum class MarketButtonLook { filled, ring, glass };

struct MarketLook {
    // The bevelled chrome is in force above the widget.
    static bool bevel(const QWidget *context);
    // Columns of a grid: at least one, at most `most`.
    static int across(int most, double width, double tile, double gap);
    // "Added  3", or "Added (3)" under the bevelled chrome; the label alone
    // without a count.
    static QString chipText(const QString &label, std::optional<int> count, bool bevel);
    // A button's opacity: faint without an action, softer while pressed.
    static double buttonOpacity(bool enabled, bool pressed);
    // (fill, ink, border) of a look; no border is a transparent colour.
    struct Colours {
        QColor fill, ink, border;
    };
    static Colours colours(const QWidget *context, MarketButtonLook look, std::optional<QColor> colour,
                           std::optional<QColor> ink);
};

// A heading row: an optional icon, the title and a quiet meta text.
QWidget *marketHeading(QWidget *context, const QString &title, const std::optional<QString> &meta = std::nullopt,
                       const stelvane::icons::LucideIcon *icon = nullptr);

// Lays its children out in as many columns of `tile` as fit (at most `most`),
// each an equal share of the width, rows as tall as their tallest child; a
// short last row keeps the width of the rows above.
class MarketGridLayout : public QLayout {
public:
    MarketGridLayout(double tile, int most, double gap, QWidget *parent = nullptr);
    ~MarketGridLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int i) const override;
    QLayoutItem *takeAt(int i) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &r) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    int columnsFor(int width) const;

private:
    int place(const QRect &r, bool apply) const;
    QList<QLayoutItem *> _items;
    double _tile;
    int _most;
    double _gap;
};

QWidget *marketGrid(QWidget *context, const QList<QWidget *> &children, double tile, int most);

// A row of cards that scrolls sideways, each `item` wide, the whole `height`
// tall; with fade its end fades out to the page.
class MarketRow : public QScrollArea {
public:
    MarketRow(QWidget *context, const QList<QWidget *> &children, double item, double height, bool fade);

protected:
    void resizeEvent(QResizeEvent *e) override;
};

struct MarketButtonFields {
    QString label;
    std::function<void()> action; // none: disabled
    MarketButtonLook look = MarketButtonLook::filled;
    std::optional<QColor> colour;
    std::optional<QColor> ink;
    const stelvane::icons::LucideIcon *icon = nullptr;
    std::optional<QString> semantic;
    bool large = false;
    QString key;
};
QWidget *marketButton(QWidget *context, MarketButtonFields fields);

QWidget *marketChip(QWidget *context, const QString &label, bool selected, std::function<void()> action,
                    std::optional<int> count = std::nullopt, const QString &key = {});

// The circle-check and "Added", one label "<name> added".
QWidget *marketAdded(QWidget *context, const QString &name, std::optional<QColor> colour = std::nullopt);

QWidget *marketTag(QWidget *context, const QString &text, std::optional<QColor> ground = std::nullopt,
                   std::optional<QColor> ink = std::nullopt, std::optional<QColor> ring = std::nullopt);

// Words of a size in pixels (grown with the text size) and an ink: kept to
// a number of lines, the last cut with an ellipsis; or one line so cut.
QLabel *marketLines(const QWidget *context, const QString &text, double size, const QColor &ink, int lines,
                    double height = 1.35);
QLabel *marketLine(const QWidget *context, const QString &text, double size, const QColor &ink, int weight = 400);

// A card's add control: the added mark, "Adding…",
// or "Add" (disabled without an action).
QWidget *addOrAdded(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin, bool added,
                    std::function<void()> add, bool adding = false, bool onColour = false);

// A box in a plug-in's hue: its gradient, the glow in the top corner and the
// large faint symbol reaching past the end and bottom edges by `past`.
class HueCard : public QWidget {
public:
    HueCard(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin, double iconSide, double iconTop,
            QPointF past, double stroke);
    double radius() const;
    // Rounds only the top corners (a card's banner).
    void setTopOnly(bool top) { _topOnly = top; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    std::function<void(QPainter &, const QRectF &, bool)> _paint;
    double _radius = 12;
    bool _topOnly = false;
};
struct PluginCardInputs {
    std::shared_ptr<QuorvelPlugin> plugin;
    bool added = false;
    std::function<void()> add;
    bool adding = false;
    std::function<void()> open;
    std::function<void()> menu;
    bool tile = false;
    bool selected = false;
};
// A plug-in's card: a row (tile, name, where it comes from, tagline, the add
// control) or, on a wide layout, a tile with a banner in its hue. Keyed
// "plugins-card-<id>".
QWidget *pluginCard(QWidget *context, PluginCardInputs in);
// The card frame alone around a child inset by spacing step 3, drawn as
// neither hovered nor pressed; as tall as the child needs at its width.
QWidget *marketCard(QWidget *context, QWidget *child, const QString &key = {});
// Where a plug-in comes from ("By @dev", reviewed or in development, and
// with labels its first two); none for a built-in.
QWidget *pluginSourceLine(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin, bool labels);
// Tags of its first two labels; none for a built-in or without labels.
QWidget *pluginLabelTags(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin);

// The symbol on frosted glass, for a hue ground.
QWidget *glassChip(QWidget *context, const std::shared_ptr<QuorvelPlugin> &plugin, double side);
// The tag ground on a hue: the darker of paper and ink at 34 %.
QColor hueTagGround(const QWidget *context);
// The plug-in's hue shade here.
QColor hueOf(const QWidget *context, const QString &hue);

// The whole card follows a press: down to `scale` over 140 ms; with reduced
// motion it stays still. The pose effect is keyed `key`.
void pressScaled(brisomar::BrisomarPressable *card, double scale, const QString &key);

struct FeaturedCardInputs {
    std::shared_ptr<QuorvelPlugin> plugin;
    bool on = false;
    std::function<void()> add;
    std::function<void()> tap;
    std::function<void()> menu;
};
// The large card of a featured plug-in: its hue with its chip, shelf, name,
// pitch and add control; a bevelled window under the bevelled chrome.
QWidget *featuredPluginCard(QWidget *context, FeaturedCardInputs in);

} // namespace quorvel::plugins_screens
