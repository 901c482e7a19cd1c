#pragma once

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/words.h"
#include "stelvane_view/scope.h"

#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace brisomar {

// The app's words table.
namespace words = stelvane::words;

// Whether the pane below stands beside another pane.
struct PaneBeside {
    bool beside = false;
    bool operator==(const PaneBeside &) const = default;
};
using PaneRoot = stelvane::view::Scope<PaneBeside>;
bool paneBeside(const QWidget *widget);

// The mark at the start of the retro title bar, and what shows instead
// outside the retro chrome.
struct TitleBarMark {
    LucideIcon icon;
    std::function<QWidget *()> plain;
    double size = 18;
};

// What a page frame shows. Widgets handed in are taken by the page.
struct QuorvelPageOptions {
    QString heading;
    QWidget *titleWidget = nullptr;
    std::optional<QString> subtitle;
    std::function<void()> onTitle;
    std::optional<TitleBarMark> mark;
    QWidget *body = nullptr;
    bool showBack = true;
    std::function<void()> onBack;
    std::optional<bool> bigTitle;
    QList<QWidget *> trailing;
    QWidget *bottom = nullptr;
    QWidget *update = nullptr;
    QWidget *banner = nullptr;
    double bannerHeight = 0;
    std::optional<QColor> backColor;
    bool noBar = false;
    bool barGap = true;
    bool rule = false;
};

// The retro title bar the page uses under the bevelled chrome; the app's
// own title bar is installed through setTitleBarFactory.
struct TitleBarOptions {
    QString title;
    std::optional<QString> subtitle;
    std::function<void()> onTitle;
    std::function<void()> onClose; // absent: no close button
    QString closeLabel;
    std::optional<TitleBarMark> mark;
    QList<QWidget *> buttons;
};

// What a page puts around its top bar so that the bar moves the window (the
// app's own window strip); found in the view kit's scope above the page.
// Without one the bar stands as it is.
struct PageBarWrap {
    std::function<QWidget *(QWidget *bar, QWidget *parent)> wrap;
};

// The frame of a full page: a top bar with an optional back control, the
// title and trailing items, an optional banner, the body and an optional
// bottom bar. Under the bevelled chrome the bar is the retro title bar.
class QuorvelPage : public QWidget {
    Q_OBJECT
public:
    explicit QuorvelPage(QuorvelPageOptions options, QWidget *parent = nullptr);

    using TitleBarFactory = std::function<QWidget *(const TitleBarOptions &, QWidget *parent)>;
    static void setTitleBarFactory(TitleBarFactory factory); // empty: the built-in one
    static double barOf(const Tokens &tokens);
    // The bar inside the window's drag area, when the scope above gives one.
    QWidget *dragArea(QWidget *bar);

    // "page" joined with the label by the analytics rule, bare form off.
    QString usagePage() const;
    bool backShown() const;
    bool bigTitleNow() const;
    bool dialup() const;
    const QuorvelPageOptions &options() const { return _options; }
    // The default back: pops this page unless it is the navigator's first.
    void defaultBack();
    // Another subtitle: the frame's own parts are made again; the widgets
    // handed in stay as they are (a field keeps its focus).
    void setSubtitle(std::optional<QString> subtitle);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void build();
    void buildChrome();
    void buildBevelled(const Tokens &t, double safeTop, double safeBottom);
    void buildPlain(const Tokens &t, double safeTop, double safeBottom);
    void _add(QWidget *w, int stretch = 0);
    QWidget *_made(QWidget *w);
    void _bottom(QWidget *holder, double safeBottom);
    QWidget *plainBar(const Tokens &t, bool overBanner);
    QuorvelPageOptions _options;
    QVBoxLayout *_column;
    bool _themed = false;
    QList<QPointer<QWidget>> _chrome; // widgets made by the frame, dropped on a rebuild
};

// A text through the words table.
class Tr : public QLabel {
    Q_OBJECT
public:
    explicit Tr(const QString &text, QWidget *parent = nullptr);
    void setSource(const QString &text);
    QString source() const { return _source; }

protected:
    // Looked up again when the language changes.
    void changeEvent(QEvent *e) override;

private:
    QString _source;
};

// Boxes a setting row's content as a card among the rows: spacing step 3
// on every side.
class SettingRowBox : public QWidget {
    Q_OBJECT
public:
    explicit SettingRowBox(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }

protected:
    bool event(QEvent *e) override;

private:
    void applyTokens();
    QWidget *_child;
};

} // namespace brisomar
