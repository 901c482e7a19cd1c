#pragma once

// The page on which a user makes a look of their own, edits a saved one or
// looks at one that someone shared before keeping it; the painted sample of
// a theme; the menu of a saved theme.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/looks/custom_theme.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

class QPainter;

namespace brisomar {
class BrisomarInput;
class Tokens;
}

namespace quorvel {

class AppState;

// A small painted chat in the theme's colours and font.
class CustomThemePreview : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    CustomThemePreview(CustomTheme theme, bool large, QWidget *parent = nullptr);
    void setTheme(CustomTheme theme);
    const CustomTheme &theme() const { return _theme; }
    QSize sizeHint() const override;
    // Paints a theme's sample into area; tokens give the sizes (none: fixed).
    static void paintOn(QPainter &p, const QRectF &area, const CustomTheme &theme, bool large,
                        const brisomar::Tokens *tokens, bool rtl, const QFont &fallback);

protected:
    void paintEvent(QPaintEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    CustomTheme _theme;
    bool _large;
};

class CustomThemeEditor : public QWidget {
    Q_OBJECT
public:
    enum class Part { paper, surface, ink, accent };

    CustomThemeEditor(AppState &state, std::optional<CustomTheme> start = std::nullopt,
                      std::optional<CustomTheme> editing = std::nullopt, bool shared = false,
                      std::optional<QString> css = std::nullopt, QWidget *parent = nullptr);

    QString usagePage() const { return QStringLiteral("settings/theme-editor"); }
    const CustomTheme &theme() const { return _theme; }
    std::optional<Part> openPart() const { return _open; }
    // Sets one colour from a "#RRGGBB" text; anything else changes nothing.
    void setPart(Part part, const QString &text);
    void setDark(bool dark);
    void setFont(std::optional<QString> font);
    void togglePicker(Part part);
    // Keeps the theme and uses it.
    void save();

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *brightnessRow();
    QWidget *fontRow();
    void addColourRows(QList<QWidget *> &rows); // each colour, with its picker when open
    QList<QWidget *> actionRows(const std::optional<QString> &problem);
    void firstTheme();

    QPointer<AppState> _state;
    std::optional<CustomTheme> _start;
    std::optional<CustomTheme> _editing;
    bool _shared;
    std::optional<QString> _css;
    CustomTheme _theme;
    bool _themeSet = false;
    bool _shownOnce = false;
    bool _rebuildAsked = false;
    std::optional<Part> _open;
    brisomar::BrisomarInput *_name;
    QWidget *_nameBox;
    CustomThemePreview *_preview;
    QWidget *_previewBox;
    QWidget *_body;
    QVBoxLayout *_list;
    QScrollArea *_scroll = nullptr;
};

// The choice sheet of a saved theme: edit, copy its code, save it to a file,
// remove it.
void themeMenu(QWidget *context, AppState &state, const CustomTheme &theme);

} // namespace quorvel
