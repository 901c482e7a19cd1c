#pragma once

// Small pieces of the files screens: their text, a row that is one press
// target, the round icon button and the pill button.

#include "quorvel_screens/kit/theme_text.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QLabel>
#include <QWidget>

#include <functional>

namespace brisomar {
class BrisomarPressable;
class RetroButton;
struct PressState;
class Tokens;
} // namespace brisomar

namespace quorvel {

using FilesText = kit::ThemeText;
using FilesPressRow = kit::PressRow;
using FilesRoundButton = kit::RoundButton;

// A pill 2.25 rem high: the look's strong fill (Upload, the first choice) or
// "app-paper-2"; at 40 % without an action; bevelled under the retro chrome.
class FilesPill : public QWidget {
    Q_OBJECT
public:
    FilesPill(QString label, stelvane::icons::LucideIcon icon, bool strong, std::function<void()> action,
              QString semantic = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool strong() const { return _strong; }
    const QString &label() const { return _label; }
    const stelvane::icons::LucideIcon &icon() const { return _icon; }
    // The file page's own pills: a plain one stays "app-paper-2" with
    // "app-ink", every one fades to 85 % while pressed, icon 16 and a
    // semibold label; under the retro chrome the chrome's retro button.
    void setPageLook(bool on);
    bool pageLook() const { return _page; }
    // The files page's toolbar buttons: under the retro chrome the chrome's
    // retro button 36 high, the strong one framed as the default button.
    void setBarLook(bool on);
    QSize minimumSizeHint() const override;
    // The colours the pill paints now (fill, ink).
    std::pair<QColor, QColor> inks(bool pressed) const;
    // The retro button that stands for the pill under the chrome, if any.
    brisomar::RetroButton *retro() const { return _retro; }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QFont font(const brisomar::Tokens &t) const;
    void paintPill(QPainter &p, const QRectF &r, const brisomar::PressState &s);
    void syncRetro();

    QString _label;
    stelvane::icons::LucideIcon _icon;
    bool _strong;
    bool _enabled;
    bool _page = false;
    bool _bar = false;
    std::function<void()> _action;
    brisomar::BrisomarPressable *_press = nullptr;
    brisomar::RetroButton *_retro = nullptr;
};

// Folders with a plus, and with an arrow going in: the drawn icon set has
// the folder alone.
namespace files_icons {
extern const stelvane::icons::LucideIcon folderPlus;
extern const stelvane::icons::LucideIcon folderInput;
} // namespace files_icons

} // namespace quorvel
