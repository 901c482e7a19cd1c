/*
 * Turns the state of a call and its recorder into red lines with buttons. A changed() signal, a
 * polish, language or direction event, or a one-second timer calls rebuild(), which gathers
 * BannerFacts, has bannerLines() make plain BannerLine values from them and compares those with
 * the lines on show. When they differ, the column's widgets are thrown away and built anew. A
 * pressed button goes through press() to the session, the recorder or a callback; it never edits
 * the lines itself, so what is shown changes at a later rebuild().
 */
#include "quorvel_screens/recordings/recording_banner.h"

#include "quorvel_screens/recordings/scaled_text.h"
#include "quorvel_screens/kit/apart_name.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/recordings/video_controls.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/scope.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::recordings {

namespace {

const QColor kRed(0xDD, 0x3A, 0x30);

QString nowClock(qint64 secs)
{
    return clockText(std::chrono::seconds(secs));
}

// The English text is itself the key into the words table. It is read as UTF-8 because some
// sentences hold characters such as "·" and "…".
QString said(const char *text)
{
    return stelvane::words::t(QString::fromUtf8(text));
}

// A sentence about someone: the words table's form of it, with the name put
// in its place last (a name is never read as a place).
QString saidOf(const char *text, const QString &name)
{
    return said(text).replace(QStringLiteral("{name}"), kit::apartName(name));
}

// What the user hears from someone else's recording: whole sentences, so a
// table can order them as its language does.
const char *otherSentence(bool asked, bool in, bool withVideo)
{
    // The question wins over the other two forms. With neither asked nor in set, the user has
    // refused, and the last pair says so.
    if (asked)
        return withVideo ? "{name} is recording this call. Include your voice and video?"
                         : "{name} is recording this call. Include your voice?";
    if (in)
        return withVideo ? "{name} is recording · your voice and video are in it" : "{name} is recording · your voice is in it";
    return withVideo ? "{name} is recording · your voice and video aren't in it" : "{name} is recording · your voice isn't in it";
}

BannerButton button(BannerButton::Act act, bool solid = false, QString recording = {})
{
    return {act, stelvane::words::t(bannerButtonKey(act)), solid, std::move(recording)};
}

} // namespace

QString bannerButtonKey(BannerButton::Act act)
{
    // Indexed by the enum's value, so the order must match BannerButton::Act, and a new act needs
    // its words at the same position. The words must stay within Latin-1.
    static const char *const english[] = {"Mixer", "Stop", "Leave me out", "Include me"};
    return QString::fromLatin1(english[int(act)]);
}

std::vector<BannerLine> bannerLines(const BannerFacts &f)
{
    std::vector<BannerLine> lines;
    // Without a call there are no lines, not even for a save still in progress.
    if (!f.inCall)
        return lines;
    using Act = BannerButton::Act;
    // The user's running take hides the saving line; the two are never listed together.
    if (f.ownRecording) {
        QStringList pieces{f.takeVideo ? said("Recording with video") : said("Recording")};
        if (f.takeSeconds)
            pieces << nowClock(*f.takeSeconds);
        // The first name is the user's own and is dropped: three names show the second and third,
        // joined by a comma. With one name or none, the line says that only the user's voice is in
        // it.
        pieces << (f.recordedNames.size() >= 2 ? f.recordedNames.mid(1).join(QStringLiteral(", ")) : said("only your voice so far"));
        lines.push_back({QStringLiteral("recording-mine"), pieces.join(QStringLiteral(" · ")),
                         {button(Act::mixer), button(Act::stop, true)}});
    } else if (f.saving) {
        lines.push_back({QStringLiteral("recording-saving"), said("Saving the recording…"), {}});
    }
    for (const auto &o : f.others) {
        // Once the user is in, the wording follows what they agreed to; before that, or after a
        // refusal, it follows what the recording takes. Someone who let in only their voice to a
        // video recording reads "your voice is in it".
        const bool withVideo = o.in ? o.videoIn : o.takesVideo;
        const bool answered = o.in || o.out;
        const QString text = saidOf(otherSentence(!answered, o.in, withVideo), o.name);
        // An answered line offers only the opposite choice. An open question offers both, with the
        // include button solid.
        if (answered)
            lines.push_back({QStringLiteral("recording-other"), text,
                             {o.in ? button(Act::leaveOut, false, o.recording) : button(Act::include, false, o.recording)}});
        else
            lines.push_back({QStringLiteral("recording-ask"), text,
                             {button(Act::leaveOut, false, o.recording), button(Act::include, true, o.recording)}});
    }
    return lines;
}

// True in the same cases in which bannerLines() returns at least one line for these facts, so a
// new kind of line must be added in both places. The recorder may be null, the session too.
bool bannerShows(const VoiceSession *session, const CallRecorder *recorder)
{
    if (!session)
        return false;
    return session->recordingId.has_value() || !session->recordingsByOthers().empty() || (recorder && recorder->saving());
}

namespace {

// One pill button of a line; its ring shows for focus from the keys.
class BannerPill : public kit::KeyRinged<QAbstractButton> {
protected:
    // A light tap for a pointer's or a finger's press; a key is felt by no one.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            brisomar::haptic(brisomar::HapticKind::light);
        KeyRinged::mousePressEvent(e);
    }

public:
    BannerPill(const BannerButton &b, QWidget *parent) : KeyRinged(parent), _solid(b.solid)
    {
        setText(b.label);
        setAccessibleName(b.label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setObjectName(bannerButtonKey(b.act));
        if (b.act == BannerButton::Act::mixer)
            _icon = stelvane::icons::lucide::slidersHorizontal;
        else if (b.act == BannerButton::Act::stop)
            _icon = stelvane::icons::lucide::square;
    }
    // Must use the same font, side spacing and 13 px icon as paintEvent(), or the label no longer
    // fits its box. The extra 2 px more than make up for the fractions that int() cuts off.
    QSize sizeHint() const override
    {
        const auto t = videoTokens(this);
        const QFontMetrics fm(scaledFont(t->text(QStringLiteral("xs"), std::nullopt, QStringLiteral("bold")).font(), this));
        const double icon = _icon ? 13 + t->space(1) : 0;
        return QSize(int(t->space(3) * 2 + icon + fm.horizontalAdvance(text())) + 2, int(t->space(1) * 2 + fm.height()) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto t = videoTokens(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(_solid ? QColor(Qt::white) : QColor(255, 255, 255, 0x33));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (ringShown()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(_solid ? kRed : QColor(Qt::white), 1.5));
            // The radius shrinks by the same 2 px as the box, so the ring stays parallel to the
            // pill's edge.
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), r.height() / 2 - 2, r.height() / 2 - 2);
        }
        const QColor ink = _solid ? kRed : QColor(Qt::white);
        const QFont f = scaledFont(t->text(QStringLiteral("xs"), std::nullopt, QStringLiteral("bold")).font(), this);
        const QFontMetrics fm(f);
        const double s1 = t->space(1), s3 = t->space(3);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Counts the width used from the starting edge, whichever side that is.
        double x = s3;
        if (_icon) {
            const double ix = rtl ? width() - s3 - 13 : x;
            const auto plan = brisomar::planAppIcon(*_icon, ink, 2.4, false, brisomar::pixelLookAt(this), rtl);
            p.save();
            p.translate(ix, (height() - 13) / 2.0);
            plan.painter.paint(p, QSizeF(13, 13));
            p.restore();
            x += 13 + s1;
        }
        p.setFont(f);
        p.setPen(ink);
        // In a pill 100 wide with an icon, s3 = 12 and s1 = 4, x is 29 by now. Left to right the
        // text gets 29 to 88, right to left 12 to 71, with the icon's room on the right.
        const QRectF textBox = rtl ? QRectF(s3, 0, width() - x - s3, height()) : QRectF(x, 0, width() - x - s3, height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignHCenter, text());
    }

private:
    bool _solid;
    std::optional<stelvane::icons::LucideIcon> _icon;
};

// One red line: the dot, the text, the buttons.
class BannerRow : public QWidget {
public:
    using QWidget::QWidget;
    // Set by rebuild() so that restyleWords() can reach the words; the row owns the widget as its
    // child.
    QWidget *text = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto t = videoTokens(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        const double r = t->radius(QStringLiteral("lg"));
        p.drawRoundedRect(QRectF(rect()), r, r);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double s3 = t->space(3);
        const auto plan = brisomar::planAppIcon(stelvane::icons::lucide::circleDot, Qt::white, 2.4, false, brisomar::pixelLookAt(this), rtl);
        // The 16 px icon sits in the room that rebuild() leaves in the row's margins; a change of
        // size here must be made there too.
        p.translate(rtl ? width() - s3 - 16 : s3, (height() - 16) / 2.0);
        plan.painter.paint(p, QSizeF(16, 16));
    }
};

} // namespace

// Only the empty column is made here. The lines come with the first rebuild(), at the latest when
// the widget is polished.
RecordingBanner::RecordingBanner(BannerServices services, QWidget *parent) : QWidget(parent), _services(std::move(services))
{
    setObjectName(QStringLiteral("recording-banner"));
    setAccessibleName(said("Recording"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (_services.session)
        connect(_services.session, &VoiceSession::changed, this, &RecordingBanner::rebuild);
    if (_services.recorder)
        connect(_services.recorder, &CallRecorder::changed, this, &RecordingBanner::rebuild);
}

bool RecordingBanner::event(QEvent *e)
{
    // The direction isn't part of what rebuild() compares, though the margins depend on it;
    // forgetting the old lines forces new widgets.
    if (e->type() == QEvent::LayoutDirectionChange)
        _lines.clear();
    // Another language: the lines say it in the new words.
    if (e->type() == QEvent::Polish || e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::LanguageChange)
        rebuild();
    // Another look or text size: the lines' words take its size, as the
    // buttons beside them do when they paint.
    if (e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == stelvane::view::ScopeChangedEvent::eventType())
        restyleWords();
    return QWidget::event(e);
}

void RecordingBanner::restyleWords()
{
    const auto t = videoTokens(this);
    if (!t)
        return;
    const QFont f = scaledFont(t->text(QStringLiteral("sm"), std::nullopt, QStringLiteral("semibold")).font(), this);
    // BannerRow has no Q_OBJECT macro, so findChildren() can't pick it out by type and the cast
    // does so. Rows that already have the right font are left alone, which avoids a needless
    // layout pass.
    for (QWidget *w : findChildren<QWidget *>())
        if (auto *row = dynamic_cast<BannerRow *>(w); row && row->text && row->text->font() != f) {
            row->text->setFont(f);
            row->text->updateGeometry();
        }
}

BannerFacts RecordingBanner::facts() const
{
    BannerFacts f;
    const VoiceSession *s = _services.session;
    // The default facts have inCall false, which bannerLines() turns into no lines.
    if (!s)
        return f;
    f.inCall = true;
    f.ownRecording = s->recordingId.has_value();
    if (const CallRecorder *r = _services.recorder) {
        f.saving = r->saving();
        if (r->take()) {
            f.takeVideo = r->take()->video;
            // Whole seconds, rounded down: 61,999 ms counts as 61.
            f.takeSeconds = (stelvane::Clock::instance().monotonicMs() - r->take()->startMs) / 1000;
            f.recordedNames = r->recordedNames();
        }
    }
    for (const auto &[recording, person] : s->recordingsByOthers()) {
        BannerFacts::Other o;
        o.recording = recording;
        // Without a nameOf callback the person's id stands in for the name.
        o.name = _services.nameOf ? _services.nameOf(person) : person;
        // A recording found in neither set has not been answered yet, and bannerLines() then asks
        // the question.
        o.in = s->consented.contains(recording);
        o.out = s->refused.contains(recording);
        o.videoIn = s->consentedVideo.contains(recording);
        o.takesVideo = s->takesVideo(recording);
        f.others.push_back(o);
    }
    return f;
}

void RecordingBanner::rebuild()
{
    const BannerFacts f = facts();
    std::vector<BannerLine> lines = bannerLines(f);
    // Once a second while a take runs.
    const bool running = _services.recorder && _services.recorder->take().has_value() && f.inCall;
    // The timer exists only while a take runs in a call, so a banner that shows just other
    // people's recordings has no ticks.
    if (running && !_tick) {
        _tick = stelvane::Clock::instance().createTimer(this);
        connect(_tick, &stelvane::Timer::timeout, this, [this] {
            if (isVisible())
                rebuild();
        });
        _tick->start(1000);
    } else if (!running && _tick) {
        _tick->stop();
        // This may be running inside the timer's own timeout, through the lambda above, so the
        // timer must outlive the call and can't be deleted on the spot.
        _tick->deleteLater();
        _tick = nullptr;
    }
    const bool same = lines.size() == _lines.size()
        && std::equal(lines.begin(), lines.end(), _lines.begin(), [](const BannerLine &a, const BannerLine &b) {
               return a.key == b.key && a.text == b.text && a.buttons.size() == b.buttons.size();
           });
    // The count matters after a direction change has cleared _lines: if the new lines are empty
    // too, the two lists match while old widgets still stand in the column, and those must go.
    if (same && _column->count() == int(lines.size()))
        return;
    _lines = std::move(lines);
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget is hidden now and deleted later, because the pill whose click led here may still
    // be handling it, and its lambda holds the button being acted on.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto t = videoTokens(this);
    const int s1 = int(t->space(1)), s2 = int(t->space(2)), s3 = int(t->space(3));
    for (const BannerLine &line : _lines) {
        auto *holder = new QWidget(this);
        auto *outer = new QHBoxLayout(holder);
        outer->setContentsMargins(s3, s1, s3, s1);
        auto *row = new BannerRow(holder);
        row->setObjectName(line.key);
        outer->addWidget(row);
        auto *lay = new QHBoxLayout(row);
        const bool rtl = layoutDirection() == Qt::RightToLeft; // the dot's room is at the start
        // The box layout mirrors its items for right to left but not its margins, so they are
        // swapped by hand. With s3 = 12 and s2 = 8, the start side gets 12 + 16 + 8 = 36 px.
        lay->setContentsMargins(rtl ? s3 : s3 + 16 + s2, s2, rtl ? s3 + 16 + s2 : s3, s2);
        lay->setSpacing(0);
        auto *text = new TwoLineText(line.text, row); // names are others' words: plain text
        QFont f = scaledFont(t->text(QStringLiteral("sm"), std::nullopt, QStringLiteral("semibold")).font(), this);
        text->setFont(f);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(pal);
        row->text = text;
        // The stretch gives the text all the spare width, and the pills keep to their hints.
        lay->addWidget(text, 1);
        for (const BannerButton &b : line.buttons) {
            lay->addSpacing(s2);
            auto *pill = new BannerPill(b, row);
            // The button is captured by value, since the loop's reference points into _lines,
            // which the next rebuild replaces.
            connect(pill, &QAbstractButton::clicked, this, [this, b] { press(b); });
            lay->addWidget(pill, 0, Qt::AlignVCenter);
        }
        _column->addWidget(holder);
        holder->show();
    }
    // Tells assistive tools that the banner has new content; nothing is sent when the last line
    // has gone.
    if (!_lines.empty()) {
        QAccessibleEvent live(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&live);
    }
    updateGeometry();
}

QSize RecordingBanner::sizeHint() const
{
    // With no lines the banner asks for no room. The updateGeometry() at the end of rebuild()
    // makes the parent layout ask again.
    return _lines.empty() ? QSize(0, 0) : QWidget::sizeHint();
}

void RecordingBanner::press(const BannerButton &b)
{
    switch (b.act) {
    case BannerButton::Act::mixer:
        if (_services.openMixer)
            _services.openMixer(this);
        return;
    case BannerButton::Act::stop:
        stop();
        return;
    case BannerButton::Act::leaveOut:
    case BannerButton::Act::include:
        // Both answers share one call, and the recording id in the button says which line was
        // meant.
        if (_services.session)
            _services.session->answerRecording(b.recording, b.act == BannerButton::Act::include);
        return;
    }
}

void RecordingBanner::stop()
{
    if (!_services.recorder)
        return;
    // The lambda captures nothing on purpose: the closure dies when stop() returns, while the
    // coroutine may still be waiting. Parameters are copied into the coroutine's own frame and
    // live as long as it does.
    auto body = [](QPointer<RecordingBanner> self, QPointer<CallRecorder> recorder) -> QCoro::Task<void> {
        auto stopping = recorder->stop();
        // The wait may outlast the banner or the call's screen, so self is tested again before it
        // is used; a banner that is gone or hidden shows no toast.
        const std::optional<Recording> saved = co_await std::move(stopping);
        if (!self || !self->isVisible())
            co_return;
        if (!saved) {
            kit::common::toast(self, said("The recording couldn't be saved"));
            co_return;
        }
        // The callback is copied out of the banner for the toast's action, which can be pressed
        // much later. The action tests self once more because the banner is passed on as the
        // context.
        std::function<void(QWidget *)> open = self->_services.openLibrary;
        kit::common::toast(self, said("Recording saved"),
                           kit::common::ToastAction{said("Open"), [self, open] {
                                                        if (self && open)
                                                            open(self);
                                                    }});
    };
    // Letting go of the task at the end of stop() doesn't cancel it; the coroutine runs on to its
    // end by itself.
    auto running = body(QPointer<RecordingBanner>(this), _services.recorder);
}

} // namespace quorvel::recordings
