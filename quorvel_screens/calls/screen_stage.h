#pragma once

// One person's shared screen, or a pinned camera, large over the call, with
// a bar of tools that fades after 2.5 s without the mouse moving, and the
// window's full screen.

#include "stelvane_voice/gst/media_track.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {

class ScreenSound;
class StreamView;

// The loudness of a shared screen's sound: a white track and thumb.
class StageSlider : public QWidget {
    Q_OBJECT
public:
    StageSlider(double value, std::function<void(double)> onChanged, QWidget *parent = nullptr);
    void setValue(double value);
    double value() const { return _value; }
    // x from the start edge as a value, clamped to 0..1.
    static double valueAt(double x, double width);
    static double stepped(double value, double by);
    QSize sizeHint() const override { return QSize(160, 28); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void take(double x);
    double _value;
    std::function<void(double)> _onChanged;
};

struct StageInputs {
    QString name;              // "You" for the user
    std::optional<QString> who; // none for the user
    stelvane::voice::gst::StreamRef stream;
    bool screen = true;
    bool mirror = false;
    bool pinned = false;
    std::function<void()> onBack;
    std::function<void()> onPin;
    QPointer<ScreenSound> sound; // the shared screens' sound; none: no sound control
};

class ScreenStage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideMs = 2500;

    explicit ScreenStage(StageInputs inputs, QWidget *parent = nullptr);
    ~ScreenStage() override;

    void setInputs(StageInputs inputs);
    bool full() const { return _full; }
    bool barShown() const { return _barShown; }
    bool stripOpen() const { return _strip; }
    bool soundOffered() const;
    QTimer *hideTimer() const { return _hide; }
    // The stage's tools by element key ("stage-sound", "stage-pin", ...).
    brisomar::BrisomarPressable *tool(const QString &key) const;
    QWidget *body() const { return _body; }
    QString title() const;
    void stir();
    void toggleFull();
    void back();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void _buildPicture(QWidget *content);
    QWidget *_namePill();
    QWidget *_backButton();
    void _buildBar(QWidget *content);
    void _buildSoundStrip(QWidget *content);
    void place();
    void setBarShown(bool shown);
    void setLoudness(int percent);

    StageInputs _in;
    bool _full = false;
    bool _strip = false;
    bool _barShown = true;
    bool _guarded = false;
    double _builtScale = 1; // the text size it was built at
    QTimer *_hide;
    QWidget *_body;        // picture, wash, bar and strip; in the window's overlay while full
    QWidget *_content = nullptr; // what is built inside the body
    QWidget *_bar = nullptr;
    QWidget *_wash = nullptr;
    QWidget *_stripRow = nullptr;
    QGraphicsOpacityEffect *_barFade = nullptr;
    QGraphicsOpacityEffect *_washFade = nullptr;
    QPointer<StreamView> _view;
};

} // namespace quorvel
