#pragma once

// The screens on which the user dresses their profile: the "Look" section
// (a preview of the dressed card and one row a kind), the page of every
// cosmetic of one kind as a grid of tiles, and the level panel of a
// levelled cosmetic. All are drawn again from the own profile on each change.

#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_screens/me/faces/wear.h"

#include "stelvane_view/scope.h"
#include "stelvane_view/view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel::faces {

// The icon name of a kind's row.
QString kindIconName(CosmeticKind kind);
// Tall kinds (decoration, effect, frame) have tiles 0.85 as wide as high.
bool tallKind(CosmeticKind kind);

class CosmeticsSection : public QWidget {
    Q_OBJECT
public:
    // openAside: tries the side panel for a kind; false opens the full page.
    using OpenAside = std::function<bool(QWidget *context, CosmeticKind kind)>;
    explicit CosmeticsSection(WearPorts ports, OpenAside openAside = {}, QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *preview();
    QFont previewNameFont();

    WearPorts _ports;
    OpenAside _openAside;
    QVBoxLayout *_column;
    QPointer<QWidget> _shown;
    bool _queued = false;
    QString _nameFontKey; // of the preview's name as last built
};

class CosmeticPickerScreen : public QWidget {
    Q_OBJECT
public:
    CosmeticPickerScreen(CosmeticKind kind, WearPorts ports, QWidget *parent = nullptr);
    CosmeticKind kind() const { return _kind; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild();
    void place();
    void pressTile(const std::optional<Cosmetic> &item, bool locked, bool inShop);

    CosmeticKind _kind;
    WearPorts _ports;
    QWidget *_body = nullptr;
    QVBoxLayout *_list = nullptr;
    QWidget *_grid = nullptr;
    QList<QWidget *> _tiles;
    bool _queued = false;
};

// The side panel "Your look": what the user has of each kind, worn with
// one press. A kind given (again, with a raised counter) is scrolled into
// view after the next frame.
class LookAside : public QWidget {
    Q_OBJECT
public:
    LookAside(WearPorts ports, std::function<void()> close = {}, std::optional<CosmeticKind> kind = std::nullopt,
              int counter = 0, QWidget *parent = nullptr);
    // Brings a kind into view; a raised counter asks for the same kind again.
    void ask(std::optional<CosmeticKind> kind, int counter);
    // The kinds in the panel's order (the border has none).
    static const std::vector<CosmeticKind> &kinds();
    QScrollArea *scroller() const { return _scroll; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void rebuild();
    QWidget *section(CosmeticKind kind, const QStringList &held, const Cosmetics &worn);
    void scrollToKind();

    WearPorts _ports;
    std::function<void()> _close;
    std::optional<CosmeticKind> _kind;
    int _counter = 0;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_list = nullptr;
    bool _queued = false;
    bool _following = false;
};

// What a profile window puts about its content: the kind its look aside
// brings into view, with a counter raised for each ask.
struct LookAsk {
    std::optional<CosmeticKind> kind;
    int counter = 0;
    bool operator==(const LookAsk &) const = default;
};
using LookHost = stelvane::view::Scope<QPointer<stelvane::view::ValueNotifier<LookAsk>>>;

class LevelPanel : public QWidget {
    Q_OBJECT
public:
    LevelPanel(Cosmetic cosmetic, WearPorts ports, QWidget *parent = nullptr);
    // Stores the choice of one piece, and wears it again when worn.
    static void choose(const WearPorts &ports, const Cosmetic &cosmetic, int piece, const QString &choice);

    // The level-up button, while a next level is sold.
    brisomar::BrisomarPressable *levelUpButton() const { return _up; }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;

private:
    void levelLines(QVBoxLayout *column, const QStringList &held);
    void levelUpButton(int price);
    void styleLevelLines();

    Cosmetic _cosmetic;
    int _level = 1, _max = 1;
    brisomar::BrisomarPressable *_up = nullptr;
    QWidget *_flame = nullptr;
    QString _upPrice, _upWords;
    QLabel *_name = nullptr, *_of = nullptr, *_next = nullptr;
};

} // namespace quorvel::faces
