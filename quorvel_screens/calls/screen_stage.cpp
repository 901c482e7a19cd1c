/*
 * Shows one person's stream, or waiting text, over black with a bar of tools that fades while the
 * mouse is still. What is seen sits in a content widget that build() drops and makes again from
 * the inputs and flags when the inputs, sound, text size, strip or full screen change, so painters
 * and tap handlers can hold values fixed at build time. place() then lays the parts out by hand.
 * Mouse moves reach stir() through event filters; it shows the bar and restarts the hide timer.
 * For full screen the body is lifted over the window while the stage keeps its place.
 */
#include "quorvel_screens/calls/screen_stage.h"

#include "quorvel_screens/kit/whole_window.h"
#include "quorvel_screens/calls/stream_claims.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/stream_view.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_messaging/calls/screen_sound.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

// The band is taller than the tools in it: place() centres them with (44 - 36) / 2 = 4 pixels
// above and below.
constexpr int kStageBar = 44;
constexpr int kStageTool = 36;

// The widget's own font at a size that follows the app's text scale, rounded to whole pixels and
// held at 8 or more. At scale 1.25, 13 becomes 16.25 and so 16; at 0.5 it becomes 7 and is raised
// to 8.
QFont stageFont(const QWidget *w, double px, QFont::Weight weight)
{
    QFont f = w->font();
    f.setPixelSize(std::max(8, int(std::lround(px * stelvane::view::textScaleAt(w)))));
    f.setWeight(weight);
    return f;
}

// Draws the icon with its middle on centre by moving the origin half a side up and left. The
// painter is saved and restored, so callers can go on drawing in their own coordinates.
void stageIcon(QPainter &p, const QWidget *w, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QPointF &centre,
               double side = 16)
{
    const auto plan = brisomar::planAppIcon(icon, ink, 2, false, brisomar::pixelLookAt(w), false);
    p.save();
    p.translate(centre - QPointF(side / 2, side / 2));
    plan.painter.paint(p, QSizeF(side, side));
    p.restore();
}

// A pressable of the stage: its words, light haptics, and what it draws
// named for the tools that look at the tree.
brisomar::BrisomarPressable *stagePressable(const QString &key, const QString &label, const stelvane::icons::LucideIcon &icon,
                                            std::function<void()> press)
{
    // The key becomes the object name, which tool() looks up and build() uses to give focus back
    // after a rebuild, so it has to stay the same from one build to the next. The label goes
    // through t() here, so callers pass it as it is.
    auto *b = new brisomar::BrisomarPressable;
    b->setObjectName(key);
    b->setSemanticLabel(t(label));
    b->setAccessibleName(t(label));
    b->setToolTip(t(label));
    b->setHaptic(brisomar::HapticKind::light);
    b->setOnTap(std::move(press));
    b->setProperty("iconName", icon.nameText());
    return b;
}

// A round tool: white and on, or 60 % black.
brisomar::BrisomarPressable *stageTool(const QString &key, const QString &label, const stelvane::icons::LucideIcon &icon, bool on,
                                       std::function<void()> press)
{
    auto *b = stagePressable(key, label, icon, std::move(press));
    b->setFixedSize(kStageTool, kStageTool);
    // The on state and the icon are captured by value, so the button keeps its look until the next
    // build(). An off tool darkens from 153 to 204 of 255, 60 % to 80 %, under the pointer or a
    // press.
    b->setPainter([b, icon, on](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? QColor(Qt::white) : QColor(0, 0, 0, state.hovered || state.pressed ? 204 : 153));
        p.drawEllipse(box);
        stageIcon(p, b, icon, on ? QColor(Qt::black) : QColor(Qt::white), box.center());
        if (state.focused) {
            // The two-pixel pen is centred on its path, so the ring is drawn one pixel inside the
            // box to keep its outer edge from being clipped.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(Qt::white), 2));
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
    });
    return b;
}

// A bare white icon in a pointer's target, as the loudness strip's
// silence button is.
brisomar::BrisomarPressable *stageIconTap(const QString &key, const QString &label, const stelvane::icons::LucideIcon &icon,
                                          std::function<void()> press)
{
    auto *b = stagePressable(key, label, icon, std::move(press));
    b->setFixedSize(28, 28);
    b->setPainter([b, icon](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        p.setRenderHint(QPainter::Antialiasing);
        stageIcon(p, b, icon, Qt::white, box.center());
        if (state.focused) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(Qt::white), 2));
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
    });
    return b;
}

// The band across the top, black to clear.
class StageWash : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // 178 of 255 is about 70 % black at the top edge, enough to set white tools off from a
        // bright picture.
        g.setColorAt(0, QColor(0, 0, 0, 178));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), g);
    }
};

// A pill of black at a share, holding a row.
class StagePill : public QWidget {
public:
    // Alpha runs from 0 to 255: the name pill uses 153, the sound strip 204.
    StagePill(int alpha, QWidget *parent = nullptr) : QWidget(parent), _alpha(alpha) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, _alpha));
        // A radius of half the height gives fully round ends at whatever height the layout sets.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    int _alpha;
};

} // namespace

// ---- The loudness slider ----

StageSlider::StageSlider(double value, std::function<void(double)> onChanged, QWidget *parent)
    : QWidget(parent), _value(std::clamp(value, 0.0, 1.0)), _onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("stage-sound-volume"));
    setAccessibleName(QStringLiteral("Loudness of this screen's sound"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Run once here for its side effect: it writes the accessible percent, which the initialiser
    // list leaves unset.
    setValue(_value);
}

// Sets what is drawn and read out without calling _onChanged, so an owner can pass a value back in
// without causing a loop.
void StageSlider::setValue(double value)
{
    _value = std::clamp(value, 0.0, 1.0);
    setAccessibleDescription(QString::number(std::lround(_value * 100)) + u'%');
    update();
}

// A width of zero or less gives 0 instead of a division by zero. Positions outside the track, as
// in a drag that leaves the widget, are held to its ends.
double StageSlider::valueAt(double x, double width) { return width <= 0 ? 0 : std::clamp(x / width, 0.0, 1.0); }

double StageSlider::stepped(double value, double by) { return std::clamp(value + by, 0.0, 1.0); }

// Turns a pointer position into a value and reports it; _value and the thumb are left alone until
// the owner sets them or builds a new slider. In a right-to-left layout x is measured from the
// right edge: x 50 on a width of 200 becomes 150, so 0.75.
void StageSlider::take(double x)
{
    const double w = width();
    const double from = layoutDirection() == Qt::RightToLeft ? w - x : x;
    if (_onChanged)
        _onChanged(valueAt(from, w));
}

void StageSlider::mousePressEvent(QMouseEvent *event) { take(event->position().x()); }

void StageSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        take(event->position().x());
}

// Left and Right follow the layout's direction, so the key that points towards the track's end is
// the one that raises the value; Up and Down mean the same in both layouts.
void StageSlider::keyPressEvent(QKeyEvent *event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double by = 0;
    if (event->key() == Qt::Key_Right)
        by = rtl ? -0.1 : 0.1;
    else if (event->key() == Qt::Key_Left)
        by = rtl ? 0.1 : -0.1;
    else if (event->key() == Qt::Key_Up)
        by = 0.1;
    else if (event->key() == Qt::Key_Down)
        by = -0.1;
    // Keys the slider has no use for go to the base class, which ignores them so that they travel
    // on to the parents. That is how Escape gets from here to the stage body's event filter.
    if (by == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The step counts from _value, which this handler does not change, so a second key press moves
    // on only once the owner has brought in the new value. Near the ends the step is cut: 0.95
    // plus 0.1 gives 1.
    if (_onChanged)
        _onChanged(stepped(_value, by));
}

void StageSlider::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focus ring is part of paintEvent(), so gaining focus needs a repaint, as losing it does
    // below.
    update();
}

void StageSlider::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void StageSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double y = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 84));
    p.drawRoundedRect(QRectF(0, y - 2, w, 4), 2, 2);
    p.setBrush(Qt::white);
    const double filled = _value * w;
    p.drawRoundedRect(rtl ? QRectF(w - filled, y - 2, filled, 4) : QRectF(0, y - 2, filled, 4), 2, 2);
    // The thumb is centred on the value but kept within the track: at width 160, a value of 0.5
    // puts its left edge at 72, and a value of 1 at 144 instead of 152. The inner max keeps the
    // upper bound from falling below the lower one on a widget narrower than 16, which std::clamp
    // does not allow. Right to left mirrors the result, so 32 becomes 160 - 16 - 32 = 112.
    double thumb = std::clamp(_value * w - 8, 0.0, std::max(0.0, w - 16));
    if (rtl)
        thumb = w - 16 - thumb;
    p.drawEllipse(QRectF(thumb, y - 8, 16, 16));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(Qt::white), 2));
        p.drawEllipse(QRectF(thumb - 3, y - 11, 22, 22));
    }
}

// ---- The stage ----

ScreenStage::ScreenStage(StageInputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs)), _hide(new QTimer(this))
{
    setObjectName(QStringLiteral("screen-stage"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    _hide->setSingleShot(true);
    _hide->setInterval(kHideMs);
    // An open sound strip holds the bar in place: the timeout then does nothing, and the timer is
    // single-shot, so another stir() is needed before the bar can hide.
    connect(_hide, &QTimer::timeout, this, [this] {
        if (isVisible() && !_strip)
            setBarShown(false);
    });
    // The body is a widget apart from the stage so that it can be lifted into the window's overlay
    // and back as one piece. The stage filters its events because, once lifted, its keys and
    // resizes no longer pass through the stage as its parent.
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("stage-body"));
    _body->setMouseTracking(true);
    _body->installEventFilter(this);
    _body->setFocusPolicy(Qt::StrongFocus);
    if (_in.sound)
        connect(_in.sound, &ScreenSound::changed, this, &ScreenStage::build);
    build();
}

// While full, the body may hang under another parent, and the stage's own child clean-up would
// then miss it, so it is deleted by hand. When its parent is the stage, QWidget's destructor
// deletes it.
ScreenStage::~ScreenStage()
{
    _hide->stop();
    if (_full) {
        // The window's native full screen goes with the stage.
        kit::whole_window::gone(window());
        if (_body && _body->parentWidget() != this)
            delete _body;
    }
}

void ScreenStage::setInputs(StageInputs inputs)
{
    // The old sound has to be disconnected before _in is overwritten, since _in holds the pointer
    // to it. Without this a replaced sound would go on rebuilding the stage; an unchanged one
    // keeps its single connection.
    if (_in.sound != inputs.sound) {
        if (_in.sound)
            disconnect(_in.sound, nullptr, this, nullptr);
        if (inputs.sound)
            connect(inputs.sound, &ScreenSound::changed, this, &ScreenStage::build);
    }
    _in = std::move(inputs);
    build();
}

// Sound controls need a screen instead of a camera, a known person (who is empty for the user's
// own picture), a sound object, and that object saying it has sound for the person.
bool ScreenStage::soundOffered() const { return _in.who && _in.screen && _in.sound && _in.sound->sounds(*_in.who); }

QString ScreenStage::title() const
{
    if (!_in.screen)
        return _in.name;
    // The user is recognised by the literal name "You", so callers must pass exactly that. "You"
    // gives "Your screen" and "Ann" gives "Ann's screen"; a camera is titled by the bare name
    // above.
    return _in.name == u"You" ? t(QStringLiteral("Your screen")) : _in.name + QStringLiteral("'s screen");
}

// Searches the body and not the stage, because the body has another parent while full. The result
// is null when the tool was not built, as with "stage-sound" when no sound is offered.
brisomar::BrisomarPressable *ScreenStage::tool(const QString &key) const
{
    return _body->findChild<brisomar::BrisomarPressable *>(key);
}

// Passes on a percent held to 0..100 and leaves the strip as it is; the new number and icon appear
// when the sound's changed signal runs build().
void ScreenStage::setLoudness(int percent)
{
    if (_in.sound)
        _in.sound->setVolume(std::clamp(percent, 0, 100));
}

namespace {

// Paints a stage icon on a plain widget.
struct StageIconPaint : QObject {
    stelvane::icons::LucideIcon icon;
    QWidget *w;
    // Being a child of the widget it paints, the filter lives exactly as long as that widget, so
    // the plain new at the call site needs no owner.
    StageIconPaint(stelvane::icons::LucideIcon i, QWidget *on) : QObject(on), icon(i), w(on) { on->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        QPainter p(w);
        p.setRenderHint(QPainter::Antialiasing);
        stageIcon(p, w, icon, Qt::white, QRectF(w->rect()).center());
        // Returning true keeps the paint event from the widget's own handler, so nothing is drawn
        // over the icon.
        return true;
    }
};

// Cut at the end once the pill has its width.
struct StageTitleElide : QObject {
    // The full text is kept apart from the label's, which may already be cut. Each resize cuts
    // from the whole title, so a widened pill gets its letters back.
    QLabel *l;
    QString full;
    StageTitleElide(QLabel *label, QString text) : QObject(label), l(label), full(std::move(text)) { label->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            l->setText(QFontMetrics(l->font()).elidedText(full, Qt::ElideRight, l->width()));
        return false;
    }
};

} // namespace

// The picture, or what it waits for.
void ScreenStage::_buildPicture(QWidget *content)
{
    if (_in.stream) {
        // The same stream keeps its view: it is moved out of the old content, which is only queued
        // for deletion, so the picture need not be set up again on every rebuild. For another
        // stream a new view is made, and the old one goes with the old content.
        if (_view && _view->stream() == _in.stream) {
            _view->setParent(content);
        } else {
            StreamView::Look look;
            look.contain = true;
            look.mirror = _in.mirror;
            _view = new StreamView(_in.stream, look, content);
        }
        _view->setObjectName(QStringLiteral("stage-picture"));
        // Without mouse tracking Qt sends moves only while a button is held, so the bar would not
        // come back on a plain move over the picture.
        _view->setMouseTracking(true);
        // Installing the same filter again on a reused view moves it rather than adding a second
        // one, so rebuilds do not pile up calls.
        _view->installEventFilter(this);
    } else {
        if (_view)
            _view->deleteLater();
        auto *waiting = new QLabel(QStringLiteral("Waiting for ") + _in.name +
                                       (_in.screen ? QStringLiteral("'s screen…") : QStringLiteral("'s video…")),
                                   content);
        waiting->setObjectName(QStringLiteral("stage-waiting"));
        // Plain text keeps a name with angle brackets in it from being read as rich text.
        waiting->setTextFormat(Qt::PlainText);
        waiting->setAlignment(Qt::AlignCenter);
        waiting->setWordWrap(true);
        waiting->setFont(stageFont(this, 13, QFont::Normal));
        QPalette pal = waiting->palette();
        pal.setColor(QPalette::WindowText, QColor(0xc8, 0xc8, 0xc8));
        waiting->setPalette(pal);
        waiting->setMouseTracking(true);
        waiting->installEventFilter(this);
    }
}

// The name pill: the kind of picture and whose it is, cut at the end when narrow.
QWidget *ScreenStage::_namePill()
{
    auto *pill = new StagePill(153);
    pill->setObjectName(QStringLiteral("stage-name"));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 6, 14, 6);
    pillRow->setSpacing(8);
    auto *pillIcon = new QWidget;
    pillIcon->setFixedSize(16, 16);
    const stelvane::icons::LucideIcon kindIcon = _in.screen ? lucide::screenShare : lucide::video;
    new StageIconPaint(kindIcon, pillIcon);
    pillRow->addWidget(pillIcon);
    auto *name = new QLabel;
    name->setObjectName(QStringLiteral("stage-title"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(stageFont(this, 13, QFont::DemiBold));
    QPalette white = name->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    name->setPalette(white);
    name->setMinimumWidth(20);
    // With its width ignored, the label asks for no room for its text, so the shortened text set
    // on resize does not feed back into the layout.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(title());
    name->setToolTip(title());
    new StageTitleElide(name, title());
    pillRow->addWidget(name, 1);
    // Text width plus the icon, the spacing, both side margins (12 + 14) and 2 pixels to spare: a
    // title 100 wide gives 152, which leaves the label 102, so a title with room enough is not
    // cut.
    const int nameWidth = QFontMetrics(name->font()).horizontalAdvance(title()) + 16 + 8 + 26 + 2;
    // As wide as the name needs, and narrower with an ellipsis when the tools need the room.
    pill->setMaximumWidth(nameWidth);
    pill->setMinimumWidth(16 + 12 + 14 + 20);
    pill->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return pill;
}

QWidget *ScreenStage::_backButton()
{
    QPointer<ScreenStage> self = this;
    auto *backButton = new brisomar::BrisomarPressable;
    backButton->setObjectName(QStringLiteral("stage-back"));
    backButton->setSemanticLabel(t(QStringLiteral("Back to the call")));
    backButton->setAccessibleName(t(QStringLiteral("Back to the call")));
    backButton->setHaptic(brisomar::HapticKind::light);
    backButton->setOnTap([self] {
        if (self)
            self->back();
    });
    const QString backWord = t(QStringLiteral("Back to call"));
    const QFont backFont = stageFont(this, 13, QFont::Bold);
    // The words get 14 pixels on each side, so 90 pixels of text make a button 118 wide.
    backButton->setFixedSize(QFontMetrics(backFont).horizontalAdvance(backWord) + 28, kStageTool);
    backButton->setPainter([backWord, backFont](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(state.pressed ? QColor(221, 221, 221) : QColor(Qt::white));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (state.focused) {
            p.setBrush(Qt::NoBrush);
            // The ring is blue here because the white one of the other tools would be lost on this
            // white button.
            p.setPen(QPen(QColor(0x3b, 0x82, 0xf6), 2));
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
        }
        p.setFont(backFont);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, backWord);
    });
    return backButton;
}

// The bar over the picture: the name pill, the tools and the way back.
void ScreenStage::_buildBar(QWidget *content)
{
    QPointer<ScreenStage> self = this;
    auto *bar = new QWidget(content);
    _bar = bar;
    bar->setObjectName(QStringLiteral("stage-bar"));
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *pill = _namePill();
    // The large stretch lets the pill take the free room up to its maximum width; the small
    // stretch after it takes what is left and pushes the tools to the end edge.
    row->addWidget(pill, 100);
    row->addStretch(1);
    if (soundOffered()) {
        const int loud = _in.sound->volume();
        row->addWidget(stageTool(QStringLiteral("stage-sound"), QStringLiteral("Sound of this screen"),
                                 loud > 0 ? lucide::volume2 : lucide::volumeX, _strip, [self] {
                                     if (!self)
                                         return;
                                     // The rebuild makes or drops the strip, and stir() then
                                     // restarts the countdown. After closing, that is what lets
                                     // the bar hide again, since a timeout that fell while the
                                     // strip was open did nothing.
                                     self->_strip = !self->_strip;
                                     self->build();
                                     self->stir();
                                 }));
    }
    row->addWidget(stageTool(QStringLiteral("stage-pin"), _in.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                             _in.pinned ? lucide::pinOff : lucide::pin, _in.pinned, [self] {
                                 if (self && self->_in.onPin)
                                     self->_in.onPin();
                             }));
    if (_in.stream)
        row->addWidget(stageTool(QStringLiteral("stage-full"), _full ? QStringLiteral("Leave full screen") : QStringLiteral("Full screen"),
                                 _full ? lucide::minimize : lucide::maximize, false, [self] {
                                     if (self)
                                         self->toggleFull();
                                 }));
    auto *backButton = _backButton();
    row->addWidget(backButton);
    // The effects are new with each build and start at the end value of the last change, so a
    // rebuild in mid-fade jumps to that value. A hidden bar must stay transparent to the mouse, or
    // its unseen tools could be clicked.
    _barFade = new QGraphicsOpacityEffect(bar);
    _barFade->setOpacity(_barShown ? 1 : 0);
    bar->setGraphicsEffect(_barFade);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents, !_barShown);

}

// The screen's own sound: silence, loudness and its percent.
void ScreenStage::_buildSoundStrip(QWidget *content)
{
    QPointer<ScreenStage> self = this;
    // The previous strip went with the old content, so the pointer is cleared before place() tests
    // it.
    _stripRow = nullptr;
    if (soundOffered() && _strip) {
        const int loud = _in.sound->volume();
        auto *strip = new StagePill(204, content);
        strip->setObjectName(QStringLiteral("stage-sound-strip"));
        auto *line = new QHBoxLayout(strip);
        line->setContentsMargins(10, 4, 12, 4);
        line->setSpacing(8);
        // The tap goes by the loudness at build time and does not remember the level before
        // silence: 40 goes to 0, and the next tap gives 100.
        auto *mute = stageIconTap(QStringLiteral("stage-sound-mute"),
                                  loud > 0 ? QStringLiteral("Silence this screen's sound") : QStringLiteral("Hear this screen's sound"),
                                  loud > 0 ? lucide::volume2 : lucide::volumeX, [self, loud] {
                                      if (self)
                                          self->setLoudness(loud > 0 ? 0 : 100);
                                  });
        line->addWidget(mute);
        // The slider works in 0..1 and the sound in whole percent: a loudness of 40 goes in as
        // 0.4, and a drag to 0.554 comes out as 55.
        line->addWidget(new StageSlider(loud / 100.0, [self](double v) {
            if (self)
                self->setLoudness(int(std::lround(v * 100)));
        }), 1);
        auto *percent = new QLabel(QString::number(loud) + u'%');
        percent->setObjectName(QStringLiteral("stage-sound-percent"));
        percent->setFont(stageFont(this, 12, QFont::Normal));
        QPalette white = percent->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        percent->setPalette(white);
        // A fixed width keeps the slider from changing length as the text goes from "5%" to
        // "100%".
        percent->setFixedWidth(42); // 2.6rem
        percent->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        line->addWidget(percent);
        _stripRow = strip;
    }
}

void ScreenStage::build()
{
    // Focus is noted by object name before the old content is hidden, since hiding takes it away
    // and the widgets are then replaced. The new widget of that name gets it at the end, so
    // someone stepping the loudness by keys can go on doing so.
    const QWidget *focused = QApplication::focusWidget();
    const QString focusedKey = focused && _body->isAncestorOf(focused) ? focused->objectName() : QString();
    if (_content) {
        _content->hide();
        // Taken out of the body at once, so that lookups by name find only the new widgets.
        // Deletion is put off because build() is often called from a tap handler of a button
        // inside this very content.
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    auto *content = new QWidget(_body);
    content->setMouseTracking(true);
    content->installEventFilter(this);
    _content = content;
    _builtScale = stelvane::view::textScaleAt(this);
    _buildPicture(content);
    _wash = new StageWash(content);
    _wash->setObjectName(QStringLiteral("stage-bar-wash"));
    _wash->setAttribute(Qt::WA_TransparentForMouseEvents);
    _washFade = new QGraphicsOpacityEffect(_wash);
    _washFade->setOpacity(_barShown ? 1 : 0);
    _wash->setGraphicsEffect(_washFade);

    _buildBar(content);
    _buildSoundStrip(content);
    content->setGeometry(_body->rect());
    place();
    content->show();
    if (!focusedKey.isEmpty())
        if (QWidget *again = content->findChild<QWidget *>(focusedKey))
            again->setFocus(Qt::OtherFocusReason);
}

// Lays the parts out over the body by hand, since they overlap. The bar's top is 8 + 4 = 12 and
// the wash is 8 + 44 + 24 = 76 high. In a body 800 wide the strip takes 340 at x 448 and y 52, or
// x 12 right to left; a narrow body shrinks it to the width less both sides.
void ScreenStage::place()
{
    if (!_content)
        return;
    const QRect area = _body->rect();
    _content->setGeometry(area);
    const int top = 8; // the safe inset is none here; space-2
    const int side = 12; // space-3
    if (_view)
        _view->setGeometry(area);
    if (auto *waiting = _content->findChild<QLabel *>(QStringLiteral("stage-waiting")))
        waiting->setGeometry(area.adjusted(24, 0, -24, 0));
    _wash->setGeometry(0, 0, area.width(), top + kStageBar + 24);
    _bar->setGeometry(side, top + (kStageBar - kStageTool) / 2, std::max(0, area.width() - 2 * side), kStageTool);
    if (_stripRow) {
        const int w = std::min(340, area.width() - 2 * side);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        _stripRow->setGeometry(rtl ? side : area.width() - side - w, top + kStageBar, w, 36);
        _stripRow->raise();
    }
    // The order of raising is the stacking order: wash over picture, bar over wash, strip on top.
    // The wash reaches below the strip's top edge, so raising it last would dim the strip.
    _wash->raise();
    _bar->raise();
    if (_stripRow)
        _stripRow->raise();
}

void ScreenStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // While full, the body's size belongs to the overlay, so the stage's own resize must not touch
    // it.
    if (!_full)
        _body->setGeometry(rect());
    place();
}

void ScreenStage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Made before it stood under the app's text size: made again at it.
    if (_builtScale != stelvane::view::textScaleAt(this))
        build();
    // The flag is set only once a route is found, so a stage shown first outside a route tries
    // again at its next show, and one inside a route adds a single guard.
    if (!_guarded) {
        if (stelvane::view::Route *route = stelvane::view::Route::of(this)) {
            _guarded = true;
            QPointer<ScreenStage> self = this;
            // While full, a pop leaves full screen instead.
            route->addPopGuard(this, [self] {
                if (!self || !self->_full)
                    return true;
                self->toggleFull();
                return false;
            });
        }
    }
    stir();
}

// A hidden stage is left alone here; showEvent() makes the same comparison and catches up when it
// is shown.
bool ScreenStage::event(QEvent *event)
{
    // The app's text size changed while the stage is open: made again at it.
    if (event->type() == stelvane::view::ScopeChangedEvent::eventType() && isVisible() &&
        _builtScale != stelvane::view::textScaleAt(this))
        build();
    return QWidget::event(event);
}

void ScreenStage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void ScreenStage::setBarShown(bool shown)
{
    if (shown == _barShown)
        return;
    _barShown = shown;
    for (QGraphicsOpacityEffect *fade : {_barFade, _washFade}) {
        if (!fade)
            continue;
        // With no start value set, the animation begins at the current opacity, so a change in
        // mid-fade turns back smoothly. As a child of the effect it is deleted along with it on a
        // rebuild.
        auto *anim = new QPropertyAnimation(fade, "opacity", fade);
        anim->setDuration(220);
        anim->setEndValue(shown ? 1.0 : 0.0);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (_bar)
        _bar->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
}

void ScreenStage::stir()
{
    setBarShown(true);
    // Starting a running timer begins its interval anew, so the bar hides 2.5 s after the last
    // move and not after the first.
    _hide->start(kHideMs);
}

bool ScreenStage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove)
        stir();
    // Escape is handled here for the body and in keyPressEvent() for the stage, because either may
    // have the focus, and a lifted body does not pass its unhandled keys up to the stage.
    if (event->type() == QEvent::KeyPress && watched == _body) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && _full) {
            toggleFull();
            return true;
        }
    }
    if (event->type() == QEvent::Resize && watched == _body)
        place();
    return QWidget::eventFilter(watched, event);
}

void ScreenStage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && _full) {
        toggleFull();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenStage::toggleFull()
{
    // Flipped before build(), which picks the icon and label of the full screen tool from it.
    _full = !_full;
    QPointer<ScreenStage> self = this;
    QPointer<QWidget> top = window();
    // The body is lifted over the whole window while full; its place shows black.
    const kit::whole_window::Layer layer = kit::whole_window::lifted(
        this, _body, [top]() -> QWidget * { return top; },
        [self] {
            if (self)
                self->place();
        });
    // Stays 0 when there is no stream, no call scope or no known shape for the stream.
    double ratio = 0;
    if (_in.stream) {
        const CallObjects *objects = CallScope::peek(this);
        if (objects && objects->shapes)
            ratio = objects->shapes->of(_in.stream->id).value_or(0);
    }
    build();
    auto setting = kit::whole_window::set(_full, layer, ratio, top);
    Q_UNUSED(setting);
    // Focus waits for the next turn of the event loop, after this change and its rebuild have run,
    // and checks again that the stage is still visible and full. With focus on the body, Escape
    // reaches its filter.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && self->_full)
            self->_body->setFocus(Qt::OtherFocusReason);
    });
}

// Full screen is left before the callback runs: were the stage still full, the guard from
// showEvent() would turn down a pop of the route. Nothing touches the stage after onBack.
void ScreenStage::back()
{
    if (_full)
        toggleFull();
    if (_in.onBack)
        _in.onBack();
}

} // namespace quorvel
