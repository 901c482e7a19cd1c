#pragma once

#include "stelvane_notes/src/editor/band/band_tip.h"
#include "stelvane_notes/src/editor/band/format_tools.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace brisomar {
class BrisomarPressable;
class SiblingBackdrop;
enum class HapticKind;
}
namespace stelvane {
class Clock;
}
namespace stelvane::notes::view {
class EditorHost;
}

namespace stelvane::notes::band {

enum class FormatBarLook { strip, pill };

// The phrases the bar shows: "Format", each tool's label and hint, and the
// words of the tools to come.
const QStringList &formatBarPhrases();
// The strip's top rule: a whole number of device pixels, at least one.
double stripRuleWidth(double hairline, double pixelRatio);

// The row of format buttons over a note's editor: each shows whether its tool
// is on for the selection; a press runs it and gives the editor focus back.
class FormatBar : public QWidget {
    Q_OBJECT
public:
    struct Services {
        Clock *clock = nullptr;                            // the hover tips' delay
        std::function<void(brisomar::HapticKind)> haptic; // the selection tick of a press
    };
    FormatBar(view::EditorHost *editor, FormatBarLook look, std::function<QString(const QString &)> words,
              Services services, QWidget *parent = nullptr);
    ~FormatBar() override;

    FormatBarLook look() const { return _look; }
    // The buttons, in tool order (for tests and pictures).
    const std::vector<brisomar::BrisomarPressable *> &buttons() const { return _buttons; }
    const std::vector<StyleTool> &tools() const { return _tools; }
    bool active(size_t tool) const;
    BandTip *tipOf(size_t tool) const { return tool < _tips.size() ? _tips[tool] : nullptr; }
    // The pill's blurred picture of the note under it (none for the strip).
    const brisomar::SiblingBackdrop *backdrop() const { return _backdrop; }
    // The Gaussian blur of what lies under the pill.
    static constexpr double kPillBlur = 14;
    // Presses a tool as its button does.
    void press(size_t tool);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    void placeTokens();
    QString word(const QString &phrase) const;

    QPointer<view::EditorHost> _editor;
    FormatBarLook _look;
    std::function<QString(const QString &)> _words;
    Services _services;
    std::vector<StyleTool> _tools;
    std::vector<brisomar::BrisomarPressable *> _buttons;
    std::vector<BandTip *> _tips;
    std::vector<bool> _active;
    brisomar::SiblingBackdrop *_backdrop = nullptr;
    QHBoxLayout *_row = nullptr;
    int _listener = 0;
    bool _refreshQueued = false;
};

} // namespace stelvane::notes::band
