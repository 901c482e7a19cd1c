/*
 * Draws a call's people as rows inside one large button: a tap, a held press, the keys or a
 * context menu on the block run the two callbacks it was given. The constructor makes the rows,
 * and present() later either takes a new view in place or refuses it, which tells the caller to
 * build another block. Levels run from CallLevels through follow() into each row's ripples and
 * name, and each step of the ripples makes the block repaint their rings behind the rows. Fonts,
 * inks and corners wait for a theme, so the widgets look for one when they are polished, shown or
 * told of new tokens.
 */
#include "quorvel_screens/circles/circle_voice.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_screens/me/faces/voice_ripples.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/words.h"
#include "stelvane_view/text_scale.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {
// A name on one line, elided, as plain text.
class VoiceName : public QLabel {
public:
    // The Ignored policy lets the row's stretch decide the width, however long the name is. Plain
    // text keeps a name with tags in it from being measured as rich text.
    explicit VoiceName(const QString &name) : QLabel(name) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(20);
    }
    // As narrow as its ellipsis: a longer name is cut, not squeezed.
    QSize minimumSizeHint() const override {
        return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
    }
    void setSpeaking(bool speaking) {
        // _styled is part of the test because a new label already has _speaking false: without it
        // a first setSpeaking(false) would return before any font or ink was set.
        if (_speaking == speaking && _styled)
            return;
        _speaking = speaking;
        restyle();
    }
    // again: also when nothing it draws with changed (a theme's change).
    void restyle(bool again = true) {
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            const double scale = stelvane::view::textScaleAt(this);
            // Shows and polishes come often, and setFont() and setPalette() set off further work
            // in the label, so a pass with again false ends here when the tokens, the text scale
            // and the speaking state are those of the last pass.
            if (!again && _styled && t.get() == _styledWith && scale == _styledScale && _speaking == _styledSpeaking)
                return;
            // Reached only with a theme at hand. With none the label stays unstyled, and the next
            // show or polish tries again.
            _styled = true;
            _styledWith = t.get();
            _styledScale = scale;
            _styledSpeaking = _speaking;
            const QColor ink = t->color(_speaking ? QStringLiteral("app-ink") : QStringLiteral("app-ink-2"));
            setFont(kit::pageText(*t, t->fontSize(QStringLiteral("md")) * scale, ink,
                                  std::nullopt, false, 0,
                                  _speaking ? QStringLiteral("medium") : QStringLiteral("regular"))
                        .font());
            // paintEvent() takes its pen from this palette entry and its font from the label, so
            // nothing else has to be handed over to it.
            QPalette p = palette();
            p.setColor(QPalette::WindowText, ink);
            setPalette(p);
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        // The cut is made while painting, so text() keeps the whole name and a wider row shows
        // more of it without a new setText().
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The side is chosen by hand from the layout's direction. AlignAbsolute keeps Qt from
        // mirroring it a second time, which would put the name back on the wrong side in a
        // right-to-left layout.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                   shown);
    }
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Polish)
            restyle(false);
        if (e->type() == brisomar::TokensChangedEvent::eventType())
            restyle();
        return QLabel::event(e);
    }

private:
    bool _speaking = false;
    bool _styled = false;
    // Compared as an address only and not read through, so it needs no hold on the tokens.
    const brisomar::Tokens *_styledWith = nullptr;
    double _styledScale = 0;
    bool _styledSpeaking = false;
};

// The online ring over a talking face: from a drawn level above 0.05. A
// round face is ringed; a square one (the corner given) is lined along its
// edge, as the talking line does.
class FaceRing : public QWidget {
public:
    // The ring lies on top of the face, so it lets the mouse through to the block, which handles
    // presses as a whole.
    explicit FaceRing(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setShown(double s) {
        if (s == _s)
            return;
        _s = s;
        update();
    }
    void setCorner(std::optional<double> corner) {
        if (corner == _corner)
            return;
        _corner = corner;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // Written as a negation so that a level that is not a number draws nothing too.
        if (!(_s > 0.05))
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                QColor c = kit::app_colors::online(*t);
                // The ring comes in at a visible strength and not from nothing: a level of 0.5
                // gives 0.4 + 0.3 = 0.7, and 1 gives full colour. The clamp keeps levels above 1
                // inside what setAlphaF() accepts.
                c.setAlphaF(float(std::clamp(0.4 + 0.6 * _s, 0.0, 1.0)));
                p.setPen(QPen(c, 2));
                // A 2-pixel pen is centred on its path, so the path runs 1 pixel inside the edge
                // and the stroke is not clipped. The corner shrinks by the same pixel: a corner of
                // 10 is drawn with 9, so its outer edge still follows 10.
                const QRectF band = QRectF(rect()).adjusted(1, 1, -1, -1);
                if (_corner)
                    p.drawRoundedRect(band, std::max(0.0, *_corner - 1), std::max(0.0, *_corner - 1));
                else
                    p.drawEllipse(band);
            }
        });
    }

private:
    double _s = 0;
    std::optional<double> _corner;
};

// A label whose size, weight and ink are names of tokens, looked up once a theme can be found.
// When its horizontal policy is Ignored it is cut to its width; _full then holds the whole text,
// since text() may be the cut one, and each new cut starts from _full so that a wider label gets
// its words back.
class SmallNote : public QLabel {
public:
    explicit SmallNote(const QString &text, bool semibold = false, QString size = QStringLiteral("xs"),
                       QString ink = QStringLiteral("app-ink-3"))
        : QLabel(text), _semibold(semibold), _size(std::move(size)), _ink(std::move(ink)), _full(text) {
        setTextFormat(Qt::PlainText);
    }
    void setWords(const QString &text) {
        _full = text;
        // Only an Ignored label has its width set from outside. Any other takes its width from its
        // text, and cutting to the present width would shorten words that are about to get more
        // room.
        setText(sizePolicy().horizontalPolicy() == QSizePolicy::Ignored
                    ? fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, width()))
                    : text);
    }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Polish ||
            e->type() == brisomar::TokensChangedEvent::eventType())
            brisomar::tokenGuard([&] {
                if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                    setFont(kit::pageText(*t, t->fontSize(_size) * stelvane::view::textScaleAt(this),
                                          std::nullopt, std::nullopt, false, 0,
                                          _semibold ? QStringLiteral("semibold") : QStringLiteral("regular"))
                                .font());
                    QPalette p = palette();
                    p.setColor(QPalette::WindowText, t->color(_ink));
                    setPalette(p);
                    // The note also colours the icons beside it, such as the stage's megaphone,
                    // which is made without a colour. Direct children only: for the "more" line
                    // the parent is the whole block, and the marks inside the rows are not its
                    // business.
                    for (auto *icon : parentWidget() ? parentWidget()->findChildren<brisomar::AppIcon *>(
                                                           QString(), Qt::FindDirectChildrenOnly)
                                                     : QList<brisomar::AppIcon *>())
                        icon->setColor(t->color(QStringLiteral("app-ink-3")));
                }
            });
        // One line, cut with an ellipsis when it does not fit: again when its
        // width or its font (the text size) changes.
        if ((e->type() == QEvent::Resize || e->type() == QEvent::FontChange) &&
            sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, width())));
        return QLabel::event(e);
    }

private:
    bool _semibold;
    QString _size, _ink, _full;
};
// The words of the table with {n} filled in after the look-up.
QString counted(const char *words, int n) {
    return stelvane::words::t(QString::fromUtf8(words)).replace(QStringLiteral("{n}"), QString::number(n));
}

constexpr int kLongPressMs = 500;
} // namespace

// The bevel look has a fixed icon of 28 pixels, the other one grows with the rem and has an extra
// space(2). With a space(3) of 12, for example, the bevel look gives 28 + 24 - 1 = 51.
double CircleVoicePeople::startInset(const brisomar::Tokens &t) {
    const bool bevel = kit::settings_kit::bevel(t);
    const double icon = bevel ? 28 : 1.875 * kit::settings_kit::rem(t);
    return icon + 2 * t.space(3) + (bevel ? 0 : t.space(2)) - 1;
}

// The view has been moved into _view before the body runs, so everything below must read _view and
// not the parameter.
CircleVoicePeople::CircleVoicePeople(circle_screen::CircleSpaceView view, const space_kit::SpaceKit &kit,
                                     HangoutRoom *room, std::function<void()> onTap, std::function<void()> onMenu,
                                     CoverImages covers, QWidget *parent)
    : KeyRinged(parent), _view(std::move(view)), _onTap(std::move(onTap)), _onMenu(std::move(onMenu)) {
    // Set before any child is made: their names are built from it, and present() finds the stage's
    // words again by such a name.
    setObjectName(QStringLiteral("circle-voice-") + _view.space.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(spokenLabel());
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] {
        // Marked before the menu runs, so that the release which ends this hold is not taken for a
        // tap.
        _menuFired = true;
        // A copy is called, because the menu may lead to a present() that replaces _onMenu, or to
        // the end of the block, while the function is still running.
        if (auto menu = _onMenu)
            menu();
    });
    auto *column = new QVBoxLayout(this);
    // These margins hold only until restyle() finds a theme and sets the inset from its tokens.
    column->setContentsMargins(52, 0, 8, 6);
    column->setSpacing(2);
    if (_view.listeners) {
        auto *stage = new QWidget;
        stage->setObjectName(objectName() + QStringLiteral("-stage"));
        auto *line = new QHBoxLayout(stage);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new brisomar::AppIcon(lucide::megaphone, 14));
        auto *words = new SmallNote(counted("Stage · {n} listening", *_view.listeners), true);
        words->setObjectName(objectName() + QStringLiteral("-stage-words"));
        line->addWidget(words, 1);
        column->addWidget(stage);
    }
    // At most kMostRows people get a row; the count at the foot covers the rest. With 15 people
    // there are 12 rows and "and 3 more".
    const int shown = std::min<int>(int(_view.people.size()), kMostRows);
    for (int i = 0; i < shown; ++i) {
        const circle_screen::CircleVoicePerson &person = _view.people[size_t(i)];
        const QString key = objectName() + QLatin1Char('-') + person.id;
        auto *row = new QWidget;
        row->setObjectName(key);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // The view calls the user "me"; their room knows them by their own id.
        const QString faceId = person.id == u"me" && room ? room->me() : person.id;
        QWidget *face = space_kit::spaceFaceOf(kit, room, faceId, person.name, 32);
        // A kit avatar keeps room around its face for its marks.
        const int around = int(std::round(qobject_cast<kit::Avatar *>(face) ? static_cast<kit::Avatar *>(face)->overhang() : 0));
        faces::VoiceRipples *ripples = nullptr;
        QWidget *ring = nullptr;
        QWidget *faceBox = rippled(face, around, &ripples, &ring);
        line->addWidget(faceBox);
        auto *name = new VoiceName(person.name);
        name->setObjectName(key + QStringLiteral("-name"));
        line->addWidget(name, 1);
        // One mark at most: a person who shares a screen with the camera on gets the screen's.
        if (person.screen || person.video) {
            auto *mark = new brisomar::AppIcon(person.screen ? lucide::screenShare : lucide::video, 14);
            mark->setObjectName(key + (person.screen ? QStringLiteral("-screen") : QStringLiteral("-camera")));
            mark->setSemanticLabel(stelvane::words::t(person.screen ? QStringLiteral("Sharing a screen")
                                                                    : QStringLiteral("Camera on")));
            line->addWidget(mark);
        }
        column->addWidget(row);
        // The row keeps the id of the view, "me" included, and not faceId, because follow() asks
        // the levels by it.
        _rows.push_back({person.id, ripples, name, ring});
    }
    // Taken before the song adds its own entry to _rows, so that personRows() counts people only.
    _personRows = int(_rows.size());
    if (_view.music) {
        // The song: its cover rippling with the music's level, "Spotify · " and the song's line.
        auto *row = new QWidget;
        row->setObjectName(objectName() + QStringLiteral("-music"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *cover = new SongCover(_view.music->cover, 32, 16, covers);
        cover->setObjectName(objectName() + QStringLiteral("-music-cover"));
        _cover = cover;
        faces::VoiceRipples *ripples = nullptr;
        QWidget *ring = nullptr;
        line->addWidget(rippled(cover, 0, &ripples, &ring));
        // The song follows the level kept under "music", as a person follows theirs. It has no
        // VoiceName, so follow() passes over the name.
        _rows.push_back({QStringLiteral("music"), ripples, nullptr, ring});
        auto *by = new SmallNote(QStringLiteral("Spotify ·"), false, QStringLiteral("sm"), QStringLiteral("app-ink-2"));
        line->addWidget(by);
        line->addSpacing(-4); // the words' own gap, not the row's
        auto *song = new SmallNote(_view.music->title, false, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        song->setObjectName(objectName() + QStringLiteral("-music-line"));
        // This policy is what makes SmallNote cut the title to the room left in the row. The words
        // before it keep their natural width.
        song->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        song->setMinimumWidth(20);
        line->addWidget(song, 1);
        column->addWidget(row);
    }
    if (int(_view.people.size()) > kMostRows) {
        _more = new SmallNote(counted("and {n} more", int(_view.people.size()) - kMostRows));
        _more->setObjectName(objectName() + QStringLiteral("-more"));
        column->addWidget(_more);
    }
    // Only the block of the user's own call follows the live levels.
    if (_view.here && kit.callLevels)
        if (space_kit::CallLevels *levels = kit.callLevels()) {
            // Held by a QPointer: when the levels go away before the block does, follow() reads 0
            // for each row.
            _levels = levels;
            connect(levels, &space_kit::CallLevels::changed, this, &CircleVoicePeople::follow);
            // The signal tells only of later changes, so the levels of this moment are read once
            // here. A block built while someone talks shows it at once.
            follow();
        }
}

// Every test comes before the first change, so a refusal leaves the block, its view and its
// callbacks as they were.
bool CircleVoicePeople::present(const circle_screen::CircleSpaceView &view, std::function<void()> onTap,
                                std::function<void()> onMenu) {
    // In place only while the same people show, with the same marks, the
    // same parts (stage, song, "more") and the same levels to follow.
    const auto shownOf = [](const circle_screen::CircleSpaceView &v) {
        // Only people who have a row are compared. When 14 people become 15 and the first twelve
        // stay the same, the block is kept and its foot goes from "and 2 more" to "and 3 more".
        return std::vector<circle_screen::CircleVoicePerson>(
            v.people.begin(), v.people.begin() + std::min<size_t>(v.people.size(), kMostRows));
    };
    // The number of listeners may change, but not whether there is a stage line, since only the
    // constructor makes it. The same holds for here, because the levels are connected there and
    // nowhere else.
    if (shownOf(view) != shownOf(_view) || view.listeners.has_value() != _view.listeners.has_value() ||
        view.music != _view.music || view.here != _view.here || view.channel.seed != _view.channel.seed)
        return false;
    // Replaced before the steps below, which take the counts and the spoken words from _view.
    _view = view;
    _onTap = std::move(onTap);
    _onMenu = std::move(onMenu);
    if (_view.listeners)
        if (auto *words = findChild<QLabel *>(objectName() + QStringLiteral("-stage-words")))
            static_cast<SmallNote *>(words)->setWords(counted("Stage · {n} listening", *_view.listeners));
    // "and N more" comes, goes or counts again at the block's foot.
    const int more = int(_view.people.size()) - kMostRows;
    if (more <= 0 && _more) {
        // deleteLater() waits for the event loop, so the line is hidden first and does not linger
        // at the foot. The pointer is a plain one and has to be cleared by hand.
        _more->hide();
        _more->deleteLater();
        _more = nullptr;
    } else if (more > 0 && !_more) {
        _more = new SmallNote(counted("and {n} more", more));
        _more->setObjectName(objectName() + QStringLiteral("-more"));
        layout()->addWidget(_more);
        if (isVisible())
            _more->show();
    } else if (_more) {
        static_cast<SmallNote *>(_more)->setWords(counted("and {n} more", more));
    }
    // The spoken words hold the counts and the talkers, which can change while the rows stay the
    // same.
    setAccessibleName(spokenLabel());
    return true;
}

// The face goes into the ripples and the ripples into a fixed box. The ring is made last in that
// box, so it is stacked above the face.
QWidget *CircleVoicePeople::rippled(QWidget *face, int around, faces::VoiceRipples **made, QWidget **madeRing) {
    // The face keeps its 32 pixels in the row; its clock and drawn level
    // live in the ripples, whose rings the block draws behind the rows.
    // The box holds the face with the room its marks take around it.
    around = std::max(around, (face->sizeHint().width() - 32) / 2);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *faceBox = new QWidget;
    faceBox->setFixedSize(32 + 2 * around, 32 + 2 * around);
    faceBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *ripples = new faces::VoiceRipples(face, 9, std::nullopt, faceBox);
    ripples->setRingsShown(false);
    ripples->setFaceInset(around);
    ripples->setGeometry(QRect(QPoint(), ripples->sizeHint()));
    auto *ring = new FaceRing(faceBox);
    ring->setGeometry(around, around, 32, 32);
    // The plain pointer is enough, as the ring and the ripples are children of the same box and go
    // with it.
    ripples->onShown([ring](double s) { ring->setShown(s); });
    // The ripples do not paint their rings themselves, so each step has to repaint the block.
    ripples->onStep([this] { update(); });
    *made = ripples;
    *madeRing = ring;
    return faceBox;
}

// Read out for the whole block, since it is one button. It takes the entries of talking and not
// the rows: "In Lounge, a stage with 3 listening: A, B, and Spotify playing Song".
QString CircleVoicePeople::spokenLabel() const {
    QString stage, music;
    if (_view.listeners)
        stage = counted(", a stage with {n} listening", *_view.listeners);
    if (_view.music)
        music = stelvane::words::t(QStringLiteral(", and Spotify playing ")) + _view.music->title;
    return stelvane::words::t(QStringLiteral("In ")) + _view.space.name + stage + QStringLiteral(": ") +
           _view.talking.join(QStringLiteral(", ")) + music;
}

void CircleVoicePeople::follow() {
    for (const Row &r : _rows) {
        const QString key = r.id == u"me" ? QStringLiteral("me") : r.id;
        const double level = _levels ? _levels->of(key) : 0;
        if (r.ripples)
            r.ripples->setLevel(level, false);
        // The name answers to the level itself, above 0.04, while the ring waits for the drawn
        // level the ripples report, so the two need not switch at the same moment. The cast holds
        // because the constructor puts only a VoiceName or null here.
        if (auto *name = static_cast<VoiceName *>(r.name.data()))
            name->setSpeaking(level > 0.04);
    }
}

bool CircleVoicePeople::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == brisomar::TokensChangedEvent::eventType() ||
        e->type() == QEvent::Show || e->type() == QEvent::LayoutDirectionChange)
        restyle();
    return QWidget::event(e);
}

void CircleVoicePeople::restyle() {
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            const int inset = int(std::round(startInset(*t)));
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            // Qt mirrors the items of a box layout but not its margins, so the sides are swapped
            // by hand. An inset of 51 is the left margin left to right and the right margin right
            // to left, with 8 on the other side.
            layout()->setContentsMargins(rtl ? 8 : inset, 0, rtl ? inset : 8, int(t->space(1)));
            // Square faces of the look: the ripples, the talking line and the
            // song's cover take their corner.
            const std::optional<double> corner = faces::voiceCorner(*t, 32);
            // An empty corner is handed on as well, so that a change from a square look to a round
            // one takes the old corner away.
            for (const Row &r : _rows) {
                if (r.ripples)
                    r.ripples->setCorner(corner);
                if (r.ring)
                    static_cast<FaceRing *>(r.ring.data())->setCorner(corner);
            }
            // 16 is half of the cover's 32 pixels, so without a corner the cover is as round as
            // the faces.
            if (_cover)
                _cover->setCorner(corner.value_or(16));
        }
    });
}

void CircleVoicePeople::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        _menuFired = false;
        _longPress->start();
    }
    QWidget::mousePressEvent(e);
}

void CircleVoicePeople::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    // A tap needs the timer still running. It has stopped when the menu opened, when the pointer
    // left the block, or when no left press began here.
    const bool held = _menuFired || !_longPress->isActive();
    _longPress->stop();
    if (held || !rect().contains(e->position().toPoint()) || !_onTap)
        return;
    brisomar::haptic(brisomar::HapticKind::light);
    // Called through a copy for the same reason as the menu, and nothing of the block is used
    // after it.
    auto tap = _onTap;
    tap();
}

// A pointer that has left no longer holds the block, so the menu must not open and the release
// must not count as a tap.
void CircleVoicePeople::leaveEvent(QEvent *e) {
    _longPress->stop();
    QWidget::leaveEvent(e);
}

// Keys count as a tap at once, with no hold. Without an _onTap they go on to QWidget, which leaves
// them to the parent.
void CircleVoicePeople::keyPressEvent(QKeyEvent *e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && _onTap) {
        brisomar::haptic(brisomar::HapticKind::light);
        auto tap = _onTap;
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CircleVoicePeople::contextMenuEvent(QContextMenuEvent *e) {
    if (_onMenu) {
        _onMenu();
        e->accept();
    }
}

// A widget is painted before its children, which is what puts the rings behind the faces and
// names.
void CircleVoicePeople::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        // The rings of the faces, drawn here so they may spread past the rows.
        const QColor online = kit::app_colors::online(*t);
        for (const Row &r : _rows) {
            if (!r.ripples)
                continue;
            const std::vector<faces::RippleRing> rings = r.ripples->ringsNow();
            if (rings.empty())
                continue;
            p.save();
            // The paths are relative to the corner of the ripples' ring box, so the painter is
            // moved there. The save and restore around it keep one row's shift from adding to the
            // next.
            p.translate(r.ripples->mapTo(this, r.ripples->ringBox().topLeft().toPoint()));
            for (const faces::RippleRing &ring : rings) {
                QColor c = online;
                c.setAlphaF(float(std::clamp(ring.alpha, 0.0, 1.0)));
                QPen pen(c, ring.width);
                pen.setCapStyle(Qt::FlatCap);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPath(ring.path);
            }
            p.restore();
        }
        // The key ring comes after the ripples so that their rings do not cover it.
        if (ringShown()) {
            p.setPen(QPen(t->color(QStringLiteral("app-accent")), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(5, 1, -5, -1), 8, 8);
        }
    });
}

} // namespace quorvel
