#pragma once

#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/state/view_like.h"
#include "stelvane_notes/src/editor/band/format_bar.h"
#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace stelvane::notes::page {

// The single replacement that turns one text into another.
struct TextChange {
    int from = 0, to = 0;
    QString insert;
    bool operator==(const TextChange &) const = default;
};
// The common start and end are kept; neither end of the change falls between
// the two halves of a surrogate pair.
TextChange leastChange(const QString &from, const QString &to);
// Marks a note's inline maths as such: for the page and a note's previews.
Extension noteMaths();
// The least change as a "sync" edit kept out of the undo history.
TransactionSpec syncChange(const QString &from, const QString &to);

// The height of the viewport hidden under an on-screen keyboard: 0 without a
// viewport or a keyboard inset.
double keyboardOverlap(const std::optional<QRectF> &viewport, double screenHeight, double insetBottom);
// The bottom scroll margin: the overlap, plus the reserved room for a docked
// bar (at most a third of what the keyboard leaves); none when not positive.
std::optional<ScrollInsets> editorMargins(double overlap, double bottomReserve, std::optional<double> viewportHeight);

// Where the on-screen keyboard's height comes from (0 when none is open).
class KeyboardInsets : public QObject {
    Q_OBJECT
public:
    virtual double bottom() const = 0;
Q_SIGNALS:
    void changed();
};

// A keyboard inset that is set by hand (desktops without an on-screen keyboard, tests).
class SetKeyboardInsets : public KeyboardInsets {
    Q_OBJECT
public:
    double bottom() const override { return _bottom; }
    void set(double bottom) {
        if (bottom == _bottom)
            return;
        _bottom = bottom;
        Q_EMIT changed();
    }

private:
    double _bottom = 0;
};

// The page that edits one markdown note: the editor over the whole page.
class NotePage : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString text;
        std::function<void(const QString &)> onChanged;
        std::function<void(const QString &)> openLink;
        QString placeholder;
        bool readOnly = false;
        std::function<QString(const QString &)> translate;
        // More of the note is still being read: a thin busy bar shows over
        // the top; the note stays shown and editable.
        bool loading = false;
    };
    struct Services {
        QPointer<QClipboard> clipboard;
        std::shared_ptr<view::LinewiseCopy> linewise;
        QPointer<KeyboardInsets> keyboard; // none: no on-screen keyboard
        looks::LookEnv env;
        Clock *clock = nullptr;                            // click series and hover tips
        std::function<void(brisomar::HapticKind)> haptic; // the format bar's ticks
        std::function<void()> showKeyboard;                // none: the platform's input method
    };
    NotePage(Config config, Services services, QWidget *parent = nullptr);

    // Puts a text that changed elsewhere into the editor by the least change,
    // and keeps it as the configuration's text.
    void showText(const QString &text);
    // A new configuration from the owner: phrases and placeholder swapped in
    // place, a new editor from the note as it stands when read-only flips;
    // a text the owner changed then replaces the note as one undoable step,
    // while a text handed back unchanged leaves what was typed alone.
    void setConfig(Config config);
    const Config &config() const { return _config; }
    void setEnv(const looks::LookEnv &env);
    void setLoading(bool loading);
    bool loading() const { return _config.loading; }
    // The busy bar while loading (none otherwise).
    QWidget *loadingBar() const;

    view::EditorHost *editor() const { return _editor; }
    // Linked to whichever editor the page shows now, across rebuilds.
    const std::shared_ptr<view::EditorController> &controller() const { return _controller; }
    // The format bar shown now: a pill on a wide window without a keyboard,
    // a strip over the keyboard on a narrow one; none otherwise.
    band::FormatBar *formatBar() const { return _bar; }
    // The room kept over the bottom for a docked bar: 44 while a keyboard is
    // open and the bar is wanted.
    double bottomReserve() const;
    std::optional<ScrollInsets> margins() const;
    // The phrases the editor shows, in order.
    static const QStringList &phraseList();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    Phrases saidOf(const Config &config) const;
    void makeEditor(const QString &text);
    void takeText(const QString &before);
    QString hint() const;
    void placeBar();
    void placeLoading();
    double overlap() const;

    Config _config;
    Services _services;
    Phrases _said;
    CompartmentRef _phrases = Compartment::make();
    CompartmentRef _placeholder = Compartment::make();
    std::shared_ptr<view::EditorController> _controller = std::make_shared<view::EditorController>();
    QPointer<view::EditorHost> _editor;
    QPointer<band::FormatBar> _bar;
    QPointer<QWidget> _loading;
};

} // namespace stelvane::notes::page
