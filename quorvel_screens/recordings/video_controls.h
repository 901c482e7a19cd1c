#pragma once

// The controls the video player draws over the picture: round buttons, the
// slider for seeking and volume, the dock, the track panel and the problem
// view. They hold no playback state: the page gives values and actions.

#include "brisomar/src/components/accessible.h"
#include "quorvel_screens/kit/key_ring.h"
#include "stelvane_icons/src/lucide_icon.h"
#include "stelvane_voice/video/video_now.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace brisomar {
class Tokens;
}

namespace stelvane::view {
class AnimationController;
} // namespace stelvane::view

namespace quorvel::recordings {

using stelvane::voice::video::MediaTrack;
using stelvane::voice::video::VideoTracks;

// The tokens above w, or the sheet's defaults before w is under a theme.
std::shared_ptr<const brisomar::Tokens> videoTokens(const QWidget *w);

// Text cut to at most two lines of width, the second ending in an ellipsis.
QStringList twoLines(const QString &text, const QFont &font, double width);

// Plain text on at most two lines, cut with an ellipsis (others' words
// never read as markup).
class TwoLineText : public QWidget {
public:
    explicit TwoLineText(QString text, QWidget *parent = nullptr);
    const QString &text() const { return _text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _text;
};

// "0:00", "59:59", "1:00:00": whole seconds, rounded down.
QString clockText(std::chrono::microseconds d);

// The colours of the controls in the current look: the normal one, or the
// bevelled retro chrome (bevel).
struct DockLook {
    bool bevel = false;
    QColor fill, ink, softInk, strong, onStrong, rail, edge, paper;
    // The problem's text: the look's ink, or in the retro look the paper's
    // ink, since it stands in a paper well.
    QColor text, softText;
    static DockLook of(const QWidget *w);
};

// The icon shown while full screen: four corners pointing inward.
extern const stelvane::icons::LucideIcon minimizeIcon;

// Each control's focus ring shows only for a focus that came from the keys.
class VideoRoundButton : public kit::KeyRinged<QAbstractButton> {
    Q_OBJECT
public:
    enum class Kind { panel, strong, flat };
    VideoRoundButton(const stelvane::icons::LucideIcon &icon, const QString &label, double diameter, Kind kind,
                     QWidget *parent = nullptr);
    void setIcon(const stelvane::icons::LucideIcon &icon, const QString &label);
    QSize sizeHint() const override;
    // A bevelled button 32 high and at least 36 wide in the retro look.
    bool bevelled() const { return _bevel; }

protected:
    bool event(QEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void restyle();
    void paintBevelled(QPainter &p, const DockLook &look);
    stelvane::icons::LucideIcon _icon;
    double _diameter;
    Kind _kind;
    bool _hovered = false;
    bool _bevel = false;
};

// A horizontal slider, 36 px high. A tap calls only the end action; a drag
// calls the change action on every move and the end action once.
class VideoTrackSlider : public kit::KeyRinged<QWidget>, public brisomar::AccessibleSource {
    Q_OBJECT
public:
    VideoTrackSlider(const QString &label, QWidget *parent = nullptr);
    // A slider to assistive technology: its label, and its value as a
    // whole percentage.
    brisomar::AccessibleFacts accessibleFacts() const override;
    void setValue(double v);
    void setHeld(std::vector<std::pair<double, double>> held);
    double shownValue() const { return _dragging ? _dragValue : _value; }
    const std::vector<std::pair<double, double>> &held() const { return _held; }
    bool dragging() const { return _dragging; }
    std::function<void(double)> onChange;
    std::function<void(double)> onChangeEnd;
    QSize sizeHint() const override { return QSize(120, 36); }
    // Where the knob's left edge lies for a diameter (kept inside the slider
    // by half a diameter at either end).
    static double knobLeft(double width, double value, double diameter);
    // The retro knob, 12 wide: its left edge kept inside the slider.
    static double bevelKnobLeft(double width, double value);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    double at(double x) const;
    // The knob grows to 16 while hovered, dragged or focused, and back to 12,
    // over 120 ms.
    void growKnob();
    stelvane::view::AnimationController *_grow;
    bool _grown = false;
    void paintBevelled(QPainter &p, const DockLook &look);
    double _value = 0;
    std::vector<std::pair<double, double>> _held;
    bool _pressed = false, _dragging = false, _hovered = false;
    double _pressX = 0, _dragValue = 0;
};

struct DockState {
    bool playing = false;
    QString position, duration;
    double progress = 0;
    std::vector<std::pair<double, double>> held;
    bool muted = false;
    double volume = 1;
    bool fullScreen = false;
    bool tracksToggle = false; // something to choose
    bool tracksOpen = false;
};

struct DockActions {
    std::function<void()> playPause, mute, fullScreen, tracks;
    std::function<void(double)> seekChange, seekEnd, volume;
};

class VideoDock : public QWidget {
    Q_OBJECT
public:
    VideoDock(DockActions actions, QWidget *parent = nullptr);
    void setState(const DockState &s);
    VideoRoundButton *playButton() const { return _play; }
    VideoRoundButton *tracksButton() const { return _tracks; }
    VideoRoundButton *muteButton() const { return _mute; }
    VideoTrackSlider *seekSlider() const { return _seek; }
    VideoTrackSlider *volumeSlider() const { return _volume; }
    VideoRoundButton *fullScreenButton() const { return _full; }
    // Extra room below the row for the window's inset (retro look only).
    void setFoot(int foot);
    // Taller where the seek slider has a line of its own.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Whether the seek slider stands above the row at this width.
    bool stackedAt(int width) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    static constexpr int kSeekLeast = 6 * 16; // the seek slider's least width in the row
    static constexpr int kVolumeFrom = 34 * 16; // narrower docks have no volume slider
    int oneRowWidth(int width) const;
    void fit(); // the volume slider shown or not, the seek slider in the row or above it
    void restyle();
    DockActions _actions;
    DockState _state;
    VideoRoundButton *_play, *_tracks, *_mute, *_full;
    QLabel *_position, *_duration;
    VideoTrackSlider *_seek, *_volume;
    QHBoxLayout *_row, *_seekLine;
    // The row's gaps: the look's space 3 around the clocks and the seek
    // slider (none beside the slider while it stands above), space 2
    // before the tools and before full screen.
    QSpacerItem *_clockGap, *_seekGaps[2], *_toolGaps[2];
    int _wideGap = 12, _narrowGap = 8;
    bool _stacked = false;
    int _foot = 0;
};

class VideoTrackPanel : public QWidget {
    Q_OBJECT
public:
    VideoTrackPanel(std::function<void(const MediaTrack &)> audio, std::function<void(std::optional<MediaTrack>)> subtitle,
                    QWidget *parent = nullptr);
    void setTracks(const VideoTracks &tracks);
    QList<QAbstractButton *> rows() const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    std::function<void(const MediaTrack &)> _audio;
    std::function<void(std::optional<MediaTrack>)> _subtitle;
    VideoTracks _tracks;
    bool _builtBevel = false;
    double _builtScale = 0; // the text size the headings were made at
    QWidget *_content;
    QVBoxLayout *_column;
};

class VideoProblem : public QWidget {
    Q_OBJECT
public:
    explicit VideoProblem(QWidget *parent = nullptr);
    // open: none offers no button; progress: the whole file being fetched.
    void set(const QString &title, const std::optional<QString> &detail, std::function<void()> open,
             std::optional<double> progress);
    QString title() const;
    std::optional<QString> detail() const;
    QAbstractButton *openButton() const { return _open; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QLabel *_title, *_detail, *_getting;
    QWidget *_bar;
    QAbstractButton *_open;
    QWidget *_card;
    // After the film, the title, and before and after the bar: the look's
    // space 3, 1, 4 and 2.
    QSpacerItem *_gaps[4];
    std::function<void()> _openAction;
};

} // namespace quorvel::recordings
