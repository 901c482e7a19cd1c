#pragma once

#include "stelvane_notes/src/editor/looks/effects.h"
#include "stelvane_notes/src/editor/looks/format_looks.h"
#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/view/editor_view.h"

#include <QMap>

#include <functional>

namespace stelvane::notes::marks {

struct EffectLook {
    QString effect;
    int length = 0; // the marker's length
};
// Format name -> its effect, for every built-in format with an effect look.
const QMap<QString, EffectLook> &effectLooksOf();

struct EffectRange {
    QString effect;
    int from = 0, to = 0;
    bool operator==(const EffectRange &) const = default;
};
// With marker lines, subtrees on lines without an effect's marker are skipped.
std::vector<EffectRange> effectRanges(const EditorState &state, const QMap<QString, EffectLook> &looks, int from, int to,
                                      bool liftAtCaret, const LineFact<bool> *markerLines = nullptr);
// The lines that can hold an effect format's marker.
const std::shared_ptr<const LineFact<bool>> &effectMarkerLines();

struct LetterTiming {
    int delayMs = 0;
    int from = 0, to = 0;
};
// The letters of a letter effect with their delays (white space skipped).
std::vector<LetterTiming> effectLetters(const EditorState &state, int from, int to, const QString &effect);

// One visual line of heat text on screen.
struct EffectSegment {
    double left = 0, right = 0, top = 0;
};
// A line above heat text that its haze reaches, with the haze's strength.
struct HazeLine {
    int from = 0, to = 0;
    double strength = 1;
};
struct ProbeAnswer {
    bool blank = false;
    int pos = 0;
    double top = 0;
};
using Probe = std::function<std::optional<ProbeAnswer>(QPointF)>;
// The lines above a segment: the first non-blank one (past up to two blank
// lines) at full strength, the one above it at 0.55.
std::vector<HazeLine> textAbove(const EffectSegment &segment, const Probe &probe, double lineHeight);
std::vector<EffectSegment> _segmentsOf(const view::EditorView &view, int from, int to);
Probe _probeOf(const view::EditorView &view);

// The marks of the effect ranges and of their letters (the letters innermost).
const view::ViewPluginRef &_textEffectsPlugin();
// Repaints the view's moving letters frame by frame, publishing the motion clock.
const view::ViewPluginRef &markMotion();
// Whether a tick at now (seconds) repaints a line whose letters change every
// step seconds, the last handled tick being at prev (below 0 before the first).
bool _repaintsAt(double step, double now, double prev);
// The steps of moving letters: effect letters every frame, smoke letters at their poses' rate.
inline constexpr double kEffectStep = 1.0 / 60, kSmokeStep = 0.033;
// The document ranges a tick at now repaints, the last handled tick being at prev.
std::vector<std::pair<int, int>> motionRanges(const view::EditorView &view, double now, double prev);
Extension textEffects();

} // namespace stelvane::notes::marks
