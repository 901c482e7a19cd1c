/*
 * Lays out and paints the files of a chat message: pictures and videos as tiles, the rest as chips
 * below them. SpaceChatFiles makes a child widget for each file, and its place() turns the boxes
 * from chat_files::places into child geometry, mirrored for right-to-left and moved to the end
 * side for the user's own messages. ChatPicture takes a local copy from the store, or fetches one
 * if the file is small enough, and decodes it while painting; until then it shows the thumbnail or
 * a badge. _turn ties a fetch to the file it was started for.
 */
#include "quorvel_screens/files/chat_files.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/files/file_kinds.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/files/file_face.h"
#include "quorvel_screens/files/picture_overlay.h"
#include "stelvane_base/words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_icons/src/lucide_icon.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace chat_files {

bool drawsPicture(const SpaceFile &file) { return FileKind::drawsAsPicture(file.name, file.mime); }

// The one test that parts tiles from chips. places() and the SpaceChatFiles constructor both ask
// it, and place() pairs boxes with widgets on the strength of their agreeing.
bool tiled(const SpaceFile &file) {
    return drawsPicture(file) || FileKind::of(file.name, file.mime) == FileKind::video;
}

// At x = 200 a 1000 by 3000 picture would be 600 high and is held to 268; a 4000 by 1000 one is
// raised from 50 to 100. A file without a known size gets 150, and the same test keeps the
// division from meeting a zero width.
double heightOf(const SpaceFile &file, double x) {
    if (file.width <= 0 || file.height <= 0)
        return 0.75 * x;
    return std::clamp(double(file.height) * x / double(file.width), 0.5 * x, 1.34 * x);
}

// A tile 200 wide at ratio 1.5 is decoded at 300. The result is at least 64 even for a tile with
// no width yet.
int decodeWidth(double width, double ratio) { return std::clamp(int(std::lround(width * ratio)), 64, 2048); }

// Boxes come tiles first, then chips, each group in file order and with the index of its file;
// place() counts on that order. A lone tile keeps its shape, several become squares two to a row,
// and chips below them take the full width.
std::vector<Place> places(const std::vector<SpaceFile> &files, double a, double s, double chipHeight) {
    std::vector<std::size_t> tiles, chips;
    for (std::size_t i = 0; i < files.size(); ++i)
        (tiled(files[i]) ? tiles : chips).push_back(i);
    std::vector<Place> out;
    double y = 0;
    if (tiles.size() == 1) {
        const double h = heightOf(files[tiles.front()], a);
        out.push_back({tiles.front(), QRectF(0, 0, a, h), true});
        y = h;
    } else if (!tiles.empty()) {
        // With a = 272 and s = 4, d is 134, the second column starts at 138 and the third tile at
        // top 138, ending at 272. A chip after it starts at 276.
        const double d = (a - s) / 2;
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            const double top = double(k / 2) * (d + s);
            out.push_back({tiles[k], QRectF(k % 2 ? d + s : 0, top, d, d), true});
            y = top + d;
        }
    }
    for (std::size_t k = 0; k < chips.size(); ++k) {
        if (k > 0 || !tiles.empty())
            y += s;
        out.push_back({chips[k], QRectF(0, y, a, chipHeight), false});
        y += chipHeight;
    }
    return out;
}

} // namespace chat_files

namespace {

brisomar::TokensPtr tokensOf(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// 1 rem times the look's radius scale, within 0 to 1.
double cornerOf(const brisomar::Tokens &t) {
    bool ok = false;
    double scale = t.raw(QStringLiteral("brisomar-radius-scale")).value_or(QStringLiteral("1")).trimmed().toDouble(&ok);
    if (!ok)
        scale = 1;
    return t.lenOf(QStringLiteral("1rem")) * std::clamp(scale, 0.0, 1.0);
}

// sizeHint() and paintChip() both take their fonts from here, so the height asked for is measured
// with the fonts that are drawn.
QFont textFont(const QWidget *w, const brisomar::Tokens &t, const QString &size, int weight) {
    QFont f = kit::pageText(t, t.fontSize(size) * stelvane::view::textScaleAt(w), t.color(QStringLiteral("app-ink"))).font();
    f.setWeight(QFont::Weight(weight));
    return f;
}

void paintRing(QPainter &p, const brisomar::Tokens &t, const QRectF &box, double radius) {
    QPen ring(t.color(QStringLiteral("app-accent")), 2);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // A pen 2 wide reaches 1 past its path on each side; moving the path in by 1 keeps the ring
    // inside the box.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
}

void paintIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &box) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, true, false, false);
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

void openIn(QWidget *context, const ChatFilesServices &s, const SpaceFile &file) {
    if (s.open)
        s.open(context, s.space, file);
}

// The picture a tile's overlay waits for: the file's local copy.
QCoro::Task<QString> fetchPicture(QPointer<FilesStore> store, FilesChannel space, SpaceFile file) {
    // Thrown inside the coroutine, so whoever waits for the path meets it at the wait and not at
    // the call.
    if (!store)
        throw FilesError(QStringLiteral("The files are closed."), 0);
    auto fetching = store->fetch(space, file);
    const QString path = co_await std::move(fetching);
    co_return path;
}

} // namespace

// ChatPicture

ChatPicture::ChatPicture(ChatFilesServices services, SpaceFile file, QWidget *parent)
    : BrisomarPressable(parent), _s(std::move(services)), _file(std::move(file)) {
    setObjectName(QStringLiteral("space-chat-picture-") + _file.id);
    setButton(true);
    const bool video = FileKind::of(_file.name, _file.mime) == FileKind::video;
    setSemanticLabel(stelvane::words::t(video ? QStringLiteral("Video {name}, {size}") : QStringLiteral("Picture {name}, {size}"),
                                        {{QStringLiteral("size"), file_kinds::fileSize(_file.size)}, {QStringLiteral("name"), _file.name}}));
    setOnTap([this, video] {
        if (video || !chat_files::drawsPicture(_file))
            openIn(this, _s, _file);
        else
            showPicture();
    });
    setPainter([this](QPainter &p, const QRectF &box, const brisomar::PressState &state) { paintTile(p, box, state); });
    // Made before placeMark() runs, which uses it without a check.
    _playMark = new file_face::MarkSpot(QStringLiteral("space-chat-play"), this);
    placeMark();
    bring();
}

void ChatPicture::resizeEvent(QResizeEvent *e) {
    brisomar::BrisomarPressable::resizeEvent(e);
    placeMark();
}

// Where a video's play mark is drawn: 44 by 44 in the middle.
void ChatPicture::placeMark() {
    if (FileKind::of(_file.name, _file.mime) != FileKind::video) {
        _playMark->standAt(std::nullopt);
        return;
    }
    const QPointF mid = QRectF(rect()).center();
    _playMark->standAt(QRectF(mid.x() - 22, mid.y() - 22, 44, 44));
}

void ChatPicture::setFile(SpaceFile file) {
    // The same file with newer fields keeps its path, its decoded picture and a running fetch,
    // whose turn still matches.
    if (file.id == _file.id) {
        _file = std::move(file);
        placeMark();
        update();
        return;
    }
    _file = std::move(file);
    placeMark();
    // A fetch still running for the old file no longer lands here.
    ++_turn;
    _path.reset();
    _picture = {};
    // decodeWidth() gives at least 64, so -1 matches no width and the next paint with a path
    // decodes afresh.
    _pictureWidth = -1;
    _thumb = {};
    _thumbRead = false;
    bring();
    update();
}

void ChatPicture::bring() {
    if (!chat_files::drawsPicture(_file) || !_s.store)
        return;
    // No update() is needed on this path: the constructor comes before the first paint, and
    // setFile() updates after this call.
    if (auto here = _s.store->cached(_file)) {
        _path = *here;
        return;
    }
    // Larger pictures keep their thumbnail until they are opened.
    if (_file.size > chat_files::fetchMost)
        return;
    // setFile() raises _turn as well, because this line isn't reached when bring() returns early,
    // and an old fetch must be outdated then too.
    const int turn = ++_turn;
    // Everything comes in as parameters, which the coroutine keeps in its own frame. Captures
    // would live in run, which is gone once bring() returns, while the fetch may still be waiting.
    auto run = [](QPointer<ChatPicture> self, QPointer<FilesStore> store, FilesChannel space, SpaceFile file,
                  int turn) -> QCoro::Task<void> {
        try {
            auto fetching = store->fetch(space, file);
            const QString path = co_await std::move(fetching);
            if (self && self->_turn == turn) {
                self->_path = path;
                self->_pictureWidth = -1;
                self->update();
            }
        } catch (const std::exception &) {
            // The tile stays on its thumbnail or badge; bring() does not run again until setFile()
            // gets a file with another id.
            stelvane::logCaught(u"files", QStringLiteral("a chat picture was not brought"));
        }
    };
    auto t = run(this, _s.store, _s.space, _file, turn);
    Q_UNUSED(t);
}

void ChatPicture::showPicture() {
    picture_overlay::PictureValues v;
    v.path = _path;
    // The cache is asked again, since a picture too large for bring() may have been fetched in the
    // meantime.
    if (!v.path && _s.store)
        v.path = _s.store->cached(_file);
    if (!v.path && _s.store) {
        QPointer<FilesStore> store = _s.store;
        // Holds a guarded pointer to the store and copies of space and file, but not the tile, so
        // the overlay can still fetch after the tile is gone.
        v.coming = [store, space = _s.space, file = _file] { return fetchPicture(store, space, file); };
    }
    v.thumb = _file.thumb;
    QPointer<ChatPicture> self(this);
    v.more = [self] {
        if (self)
            openIn(self, self->_s, self->_file);
    };
    picture_overlay::showPictureOverlay(this, _file.name, std::move(v));
}

bool ChatPicture::pictured(double ratio) {
    if (!_path || !chat_files::drawsPicture(_file))
        return false;
    const int want = chat_files::decodeWidth(width(), ratio);
    if (want != _pictureWidth) {
        // Noted before the read, so a file that can't be read is tried once for a width and not at
        // every paint.
        _pictureWidth = want;
        QImageReader reader(*_path);
        reader.setAllocationLimit(256);
        const QSize full = reader.size();
        // Only ever shrinks: 4000 by 3000 at a want of 544 is read at 544 by 408, and a picture
        // 300 wide stays as it is. The lower bound of 1 keeps a very wide, low picture from
        // rounding to no height.
        if (full.isValid() && full.width() > want)
            reader.setScaledSize(QSize(want, std::max(1, int(std::lround(double(full.height()) * want / full.width())))));
        _picture = reader.read();
        if (!_picture.isNull())
            _picture.setDevicePixelRatio(1);
    }
    return !_picture.isNull();
}

void ChatPicture::paintTile(QPainter &p, const QRectF &box, const brisomar::PressState &state) {
    const brisomar::TokensPtr t = tokensOf(this);
    if (!t)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double r = cornerOf(*t);
    QPainterPath clip;
    clip.addRoundedRect(box, r, r);
    p.save();
    p.setClipPath(clip);
    // The picture covers the tile, cut to its shape.
    auto cover = [&](const QImage &image) {
        const QSizeF size = image.size();
        // The larger ratio leaves no side uncovered: a 300 by 200 picture in a 134 square is
        // scaled by 0.67 to 201 by 134, and 33.5 is cut off at the left and at the right.
        const double scale = std::max(box.width() / size.width(), box.height() / size.height());
        const QSizeF drawn = size * scale;
        p.drawImage(QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                           drawn.height()),
                    image);
    };
    // Decoded at the painter's ratio, which a picture of the window may raise.
    if (pictured(p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF())) {
        cover(_picture);
    } else {
        if (!_thumbRead) {
            // Set even when there is no thumbnail or it won't decode, so later paints don't try
            // again.
            _thumbRead = true;
            if (_file.thumb)
                _thumb = kit::picture_decode::decodeCapped(*_file.thumb, 512);
        }
        if (!_thumb.isNull()) {
            cover(_thumb);
        } else {
            p.fillRect(box, t->color(QStringLiteral("app-paper-2")));
            const double side = std::min(0.4 * box.width(), 48.0);
            file_face::paintBadge(p, *t, FileKind::of(_file.name, _file.mime),
                                  QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side));
        }
    }
    if (FileKind::of(_file.name, _file.mime) == FileKind::video) {
        // The same centred square as in placeMark(); the two have to change together.
        const QRectF mark(box.center().x() - 22, box.center().y() - 22, 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0x8C));
        p.drawEllipse(mark);
        paintIcon(p, lucide::play, Qt::white, QRectF(mark.center().x() - 10, mark.center().y() - 10, 20, 20));
    }
    // The clip goes before the ring is drawn, so it can't trim the ring's corners.
    p.restore();
    if (state.focused)
        paintRing(p, *t, box, r);
}

// ChatFileChip

ChatFileChip::ChatFileChip(ChatFilesServices services, SpaceFile file, bool voice, QColor ground, QColor ink,
                           QColor border, QWidget *parent)
    : BrisomarPressable(parent), _s(std::move(services)), _file(std::move(file)), _voice(voice), _ground(ground),
      _ink(ink), _border(border) {
    setObjectName(QStringLiteral("space-chat-chip-") + _file.id);
    setButton(true);
    setHaptic(brisomar::HapticKind::light);
    setSemanticLabel(stelvane::words::t(QStringLiteral("{name}, {size}. Open"),
                                        {{QStringLiteral("size"), file_kinds::fileSize(_file.size)}, {QStringLiteral("name"), name()}}));
    setOnTap([this] { openIn(this, _s, _file); });
    setPainter([this](QPainter &p, const QRectF &box, const brisomar::PressState &state) { paintChip(p, box, state); });
}

QString ChatFileChip::name() const { return _voice ? stelvane::words::t(QStringLiteral("Voice message")) : _file.name; }

QString ChatFileChip::detail() const {
    if (_voice)
        return file_kinds::fileSize(_file.size);
    return stelvane::words::t(FileKind::of(_file.name, _file.mime).label()) + QStringLiteral(" · ") + file_kinds::fileSize(_file.size);
}

// Invalid colours are allowed; paintChip() looks up the theme's own in their place at each paint.
void ChatFileChip::setColours(QColor ground, QColor ink, QColor border) {
    if (ground == _ground && ink == _ink && border == _border)
        return;
    _ground = ground;
    _ink = ink;
    _border = border;
    update();
}

QSize ChatFileChip::sizeHint() const {
    const brisomar::TokensPtr t = tokensOf(this);
    if (!t)
        return {200, 52};
    const double pad = t->space(2);
    const QFontMetricsF name(textFont(this, *t, QStringLiteral("sm"), 600));
    const QFontMetricsF line(textFont(this, *t, QStringLiteral("xs"), 400));
    // 36 is the side of the mark in paintChip(). With lines of 17 and 14 and a pad of 8 the mark
    // decides, giving 36 + 16 = 52, the same height as without a theme.
    const double h = std::max(36.0, name.height() + line.height()) + 2 * pad;
    return {int(std::ceil(t->lenOf(QStringLiteral("17rem")))), int(std::ceil(h))};
}

void ChatFileChip::paintChip(QPainter &p, const QRectF &box, const brisomar::PressState &state) {
    const brisomar::TokensPtr t = tokensOf(this);
    if (!t)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const double r = cornerOf(*t);
    const double pad = t->space(2);
    // Colours left invalid take the look's paper, ink and rule.
    QColor ground = _ground.isValid() ? _ground : t->color(QStringLiteral("app-paper-2"));
    const QColor ink = _ink.isValid() ? _ink : t->color(QStringLiteral("app-ink"));
    const QColor border = _border.isValid() ? _border : t->color(QStringLiteral("app-rule"));
    if (state.pressed || state.hovered)
        ground = ground.darker(state.pressed ? 112 : 105);
    p.setPen(QPen(border, 1));
    p.setBrush(ground);
    // Half a pixel in, the 1 wide border falls on whole pixels and stays inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
    const double side = 36;
    const QRectF mark(rtl ? inner.right() - side : inner.left(), inner.center().y() - side / 2, side, side);
    if (_voice) {
        QColor wash = ink;
        wash.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawEllipse(mark);
        paintIcon(p, lucide::play, ink, QRectF(mark.center().x() - 8, mark.center().y() - 8, 16, 16));
    } else {
        file_face::paintBadge(p, *t, FileKind::of(_file.name, _file.mime), mark);
    }
    const double gap = t->space(2);
    // In a box 272 wide with pad and gap 8, the mark spans 8 to 44 and the words 52 to 264; right
    // to left, the mark spans 228 to 264 and the words 8 to 220.
    const QRectF words = rtl ? QRectF(inner.left(), inner.top(), mark.left() - gap - inner.left(), inner.height())
                             : QRectF(mark.right() + gap, inner.top(), inner.right() - mark.right() - gap, inner.height());
    const QFont nameFont = textFont(this, *t, QStringLiteral("sm"), 600);
    const QFont lineFont = textFont(this, *t, QStringLiteral("xs"), 400);
    const QFontMetricsF nm(nameFont), lm(lineFont);
    const double top = words.center().y() - (nm.height() + lm.height()) / 2;
    const Qt::Alignment side_ = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p.setFont(nameFont);
    p.setPen(ink);
    p.drawText(QRectF(words.left(), top, words.width(), nm.height()), side_,
               nm.elidedText(name(), Qt::ElideRight, words.width()));
    QColor soft = ink;
    soft.setAlphaF(0.7);
    p.setFont(lineFont);
    p.setPen(soft);
    p.drawText(QRectF(words.left(), top + nm.height(), words.width(), lm.height()), side_,
               lm.elidedText(detail(), Qt::ElideRight, words.width()));
    if (state.focused)
        paintRing(p, *t, box, r);
}

// SpaceChatFiles

SpaceChatFiles::SpaceChatFiles(ChatFilesServices services, std::vector<SpaceFile> files, bool voice, bool mine,
                               double width, QColor ground, QColor ink, QColor border, QWidget *parent)
    : QWidget(parent), _files(std::move(files)), _mine(mine), _width(width) {
    setObjectName(QStringLiteral("space-chat-files"));
    for (const SpaceFile &f : _files) {
        if (chat_files::tiled(f))
            _pictures << new ChatPicture(services, f, this);
        else
            _chips << new ChatFileChip(services, f, voice, ground, ink, border, this);
    }
    place();
}

void SpaceChatFiles::setColours(QColor ground, QColor ink, QColor border) {
    for (ChatFileChip *chip : _chips)
        chip->setColours(ground, ink, border);
}

double SpaceChatFiles::fileWidth() const {
    const brisomar::TokensPtr t = tokensOf(this);
    // 272 is 17rem at 16 pixels to the rem, for when no theme is found.
    return std::min(_width, t ? t->lenOf(QStringLiteral("17rem")) : 272.0);
}

QSize SpaceChatFiles::sizeHint() const { return _hint; }

void SpaceChatFiles::place() {
    const brisomar::TokensPtr t = tokensOf(this);
    const double a = fileWidth();
    const double s = t ? t->space(1) : 4;
    // A chip's height depends on fonts and padding and not on its file, so the first one speaks
    // for all.
    const double chipHeight = _chips.isEmpty() ? 0 : _chips.front()->sizeHint().height();
    const std::vector<chat_files::Place> at = chat_files::places(_files, a, s, chipHeight);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Lined up at the end for the user's own message, else at the start.
    const bool atRight = _mine != rtl;
    const double offset = atRight ? std::max(0.0, width() - a) : 0;
    int tile = 0, chip = 0;
    double bottom = 0;
    for (const chat_files::Place &pl : at) {
        QRectF box = pl.box;
        // Two to a row from the start edge.
        if (rtl)
            box.moveLeft(a - box.right());
        // Mirrored within the width a first, then moved. With a = 272, a box from 0 to 134 is
        // mirrored to 138 to 272; in a widget 400 wide, files that stand at the right then move by
        // 128.
        box.translate(offset, 0);
        QWidget *w = pl.tile ? static_cast<QWidget *>(_pictures.value(tile++)) : _chips.value(chip++);
        if (w)
            w->setGeometry(box.toAlignedRect());
        bottom = std::max(bottom, pl.box.bottom());
    }
    const QSize hint(int(std::ceil(a)), int(std::ceil(bottom)));
    // updateGeometry() can lead to a resize and so back here; calling it only for a changed hint
    // lets that settle.
    if (hint != _hint) {
        _hint = hint;
        updateGeometry();
    }
}

bool SpaceChatFiles::event(QEvent *e) {
    const bool handled = QWidget::event(e);
    // Each of these can change the tokens or the direction that place() reads; a change of size
    // comes through resizeEvent().
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange ||
        e->type() == QEvent::LayoutDirectionChange)
        place();
    return handled;
}

void SpaceChatFiles::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

} // namespace quorvel
