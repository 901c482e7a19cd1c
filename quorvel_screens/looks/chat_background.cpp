/*
 * Keeps a chat background as a kind and a value, and paints it. Settings hold it as text: parse()
 * and raw() turn the text into the pair and back, and of() takes a conversation's own choice
 * before the one for every chat. colors() resolves the pair to a top and bottom colour for light
 * or dark, or to nothing for pictures and no background. ChatBackgroundLayer reads a picture when
 * its background is set, not while painting, and draws either the picture or a gradient from
 * colors(), with rounded corners if asked.
 */
#include "quorvel_screens/looks/chat_background.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/looks/custom_theme.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

namespace quorvel {

namespace {

std::optional<QColor> hexColour(const QString &text) {
    QString t = text.trimmed();
    if (const qsizetype at = t.indexOf(u'#'); at == 0)
        t.remove(0, 1);
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    // Six characters that read as a base-16 number, after at most one leading #. Short forms such
    // as "fff" are turned down.
    if (t.size() != 6 || !ok)
        return std::nullopt;
    // Peels off a byte at a time: "#E2FAFA" becomes red 226, green 250, blue 250.
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::optional<QList<QColor>> washOf(const QString &value) {
    const QStringList parts = value.split(u',');
    // Four colours in a fixed order: light top, light bottom, dark top, dark bottom. One that
    // doesn't read turns down the whole wash, so no caller gets a short list to index into.
    if (parts.size() != 4)
        return std::nullopt;
    QList<QColor> out;
    for (const QString &p : parts) {
        const auto c = hexColour(p);
        if (!c)
            return std::nullopt;
        out.append(*c);
    }
    return out;
}

const ChatPreset &presetOf(const QString &id) {
    for (const ChatPreset &p : ChatBackground::presets())
        if (p.id == id)
            return p;
    // An unknown id falls back to the first preset. The reference stays good, as the list is
    // static.
    return ChatBackground::presets().front();
}

} // namespace

const QList<ChatPreset> &ChatBackground::presets() {
    // The ids are what saved settings hold, as in "preset:mist". Renaming or removing one makes
    // parse() read such a setting as no background; the first entry also serves as presetOf's
    // fallback.
    static const QList<ChatPreset> list{
        {"quorvel", "Stelvane", QColor(0xE2FAFA), QColor(0xD0F1F4), QColor(0x001F1E), QColor(0x062B30)},
        {"mist", "Mist", QColor(0xEEF2F7), QColor(0xDCE5F0), QColor(0x0F141B), QColor(0x172230)},
        {"sky", "Sky", QColor(0xE3F1FD), QColor(0xD3E5FB), QColor(0x0B1929), QColor(0x10243D)},
        {"dusk", "Dusk", QColor(0xF2E9F8), QColor(0xE1DCF6), QColor(0x191326), QColor(0x241B3A)},
        {"rose", "Rose", QColor(0xFDE9EF), QColor(0xF7DBE8), QColor(0x28121A), QColor(0x321526)},
        {"dawn", "Dawn", QColor(0xFFEFE2), QColor(0xFBE0E6), QColor(0x291712), QColor(0x2C1420)},
        {"sand", "Sand", QColor(0xF8F1E2), QColor(0xEEE5D0), QColor(0x201B11), QColor(0x2A2214)},
        {"mint", "Mint", QColor(0xE6F6EE), QColor(0xD6EFF0), QColor(0x0C1E19), QColor(0x0E262A)},
    };
    return list;
}

ChatBackground ChatBackground::parse(const QString &text) {
    if (text.isEmpty() || text == u"none")
        return {};
    if (text == u"wallpaper")
        return {QStringLiteral("wallpaper"), QString()};
    const qsizetype colon = text.indexOf(u':');
    // Covers text with no colon (-1) and text that starts with one (0).
    if (colon <= 0)
        return {};
    // Splits at the first colon only, so a value may hold more of them: "image:a:b.png" gives the
    // kind "image" and the value "a:b.png".
    const QString kind = text.left(colon), value = text.mid(colon + 1);
    if (kind == u"preset") {
        for (const ChatPreset &p : presets())
            if (p.id == value)
                return {kind, value};
        return {};
    }
    // The value is checked but kept as written; colors() reads it again when it is needed.
    if (kind == u"color")
        return hexColour(value) ? ChatBackground{kind, value} : ChatBackground{};
    if (kind == u"wash")
        return washOf(value) ? ChatBackground{kind, value} : ChatBackground{};
    // Only emptiness is checked here. Whether the path may be opened is decided by the layer in
    // loadPicture().
    if (kind == u"image")
        return value.isEmpty() ? ChatBackground{} : ChatBackground{kind, value};
    return {};
}

QString ChatBackground::raw() const {
    if (kind == u"none" || kind == u"wallpaper")
        return kind;
    // The reverse of parse(): "preset" and "mist" become "preset:mist".
    return kind + u':' + value;
}

QString ChatBackground::label() const {
    if (kind == u"wallpaper")
        return QStringLiteral("My wallpaper's colours");
    if (kind == u"preset")
        return presetOf(value).name;
    if (kind == u"color")
        return QStringLiteral("A colour");
    if (kind == u"image")
        return QStringLiteral("A picture");
    if (kind == u"wash")
        return QStringLiteral("Shared colours");
    return QStringLiteral("None");
}

std::optional<ColorPair> ChatBackground::colors(bool dark, const std::optional<PhonePalette> &palette) const {
    if (kind == u"preset") {
        const ChatPreset &p = presetOf(value);
        return dark ? ColorPair{p.darkTop, p.darkBottom} : ColorPair{p.lightTop, p.lightBottom};
    }
    if (kind == u"color") {
        const auto c = hexColour(value);
        if (!c)
            return std::nullopt;
        // The same colour at both ends makes the layer's gradient flat.
        return ColorPair{*c, *c};
    }
    if (kind == u"wash") {
        const auto w = washOf(value);
        if (!w)
            return std::nullopt;
        return dark ? ColorPair{(*w)[2], (*w)[3]} : ColorPair{(*w)[0], (*w)[1]};
    }
    if (kind == u"wallpaper") {
        // A fixed pair steps in both when there is no palette and when the palette has no wash for
        // this mode, so this kind always yields colours.
        if (palette)
            if (auto p = palette->wash(dark))
                return p;
        return dark ? ColorPair{QColor(0x10151C), QColor(0x182230)} : ColorPair{QColor(0xEEF2F7), QColor(0xDFE7F1)};
    }
    return std::nullopt;
}

std::optional<ChatBackground> ChatBackground::shareable(const std::optional<PhonePalette> &palette) const {
    // A picture's value is a file path, which means nothing on another device.
    if (kind == u"image")
        return std::nullopt;
    if (kind != u"wallpaper")
        return *this;
    if (!palette)
        return std::nullopt;
    // Wallpaper colours are frozen into a wash, as the receiver has no access to this palette.
    // Both modes are needed, since a wash carries all four colours.
    const auto light = palette->wash(false), dark = palette->wash(true);
    if (!light || !dark)
        return std::nullopt;
    // The order must match the one washOf() and colors() read.
    return ChatBackground{QStringLiteral("wash"), QStringList{themes::hex(light->first), themes::hex(light->second),
                                                              themes::hex(dark->first), themes::hex(dark->second)}
                                                      .join(u',')};
}

ChatBackground ChatBackground::everyChat(const AppState &state) {
    return parse(state.choice(QStringLiteral("chat_bg"), QStringLiteral("none")));
}

QString ChatBackground::threadKey(qint64 thread) { return QStringLiteral("chat_bg_") + QString::number(thread); }

std::optional<ChatBackground> ChatBackground::own(const AppState &state, qint64 thread) {
    // Empty text means the conversation has no choice of its own. A saved "none" is a choice and
    // comes back as a value, so of() lets it override the background for every chat.
    const QString text = state.choice(threadKey(thread), QString());
    if (text.isEmpty())
        return std::nullopt;
    return parse(text);
}

ChatBackground ChatBackground::of(const AppState &state, std::optional<qint64> thread) {
    if (thread)
        if (auto own = ChatBackground::own(state, *thread))
            return *own;
    return everyChat(state);
}

// The layer

ChatBackgroundLayer::ChatBackgroundLayer(ChatBackground background, QString pictureFolder, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _background(std::move(background)), _folder(std::move(pictureFolder)) {
    setObjectName(QStringLiteral("chat-background"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    loadPicture();
}

void ChatBackgroundLayer::setBackground(ChatBackground background) {
    if (background == _background)
        return;
    // Set before loadPicture(), which reads the kind and path from it.
    _background = std::move(background);
    loadPicture();
    update();
}

void ChatBackgroundLayer::setPalette(std::optional<PhonePalette> palette) {
    _palette = std::move(palette);
    update();
}

void ChatBackgroundLayer::setCorner(double radius) {
    // A negative radius counts as 0, which sends paintEvent down its plain, unrounded path.
    _corner = std::max(0.0, radius);
    update();
}

void ChatBackgroundLayer::loadPicture() {
    if (_background.kind != u"image") {
        _picture = QImage();
        _pictureFor.clear();
        return;
    }
    // The picture in hand already came from this path, so it isn't read again.
    if (_pictureFor == _background.value)
        return;
    // Only a picture the app keeps itself: a path from outside names any file.
    const QString folder = _folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(_folder).absoluteFilePath());
    const QString path = QDir::cleanPath(QFileInfo(_background.value).absoluteFilePath());
    // Both paths are absolute and cleaned first, so "/pics/../x.png" is compared as "/x.png". The
    // added slash keeps "/pics2/x.png" from passing for "/pics". With no folder given, no picture
    // is shown.
    if (folder.isEmpty() || !path.startsWith(folder + u'/')) {
        _picture = QImage();
        _pictureFor.clear();
        return;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The width to decode at, in device pixels. The floor of 360 matters when this runs from the
    // constructor, before the widget has been laid out.
    const int fill = std::max(1, int(std::ceil(std::max(width(), 360) * devicePixelRatioF())));
    // Large pictures are shrunk while decoding, to save memory; small ones are left alone. At a
    // fill of 800, 4000 by 3000 is read as 800 by 600.
    if (size.isValid() && size.width() > fill)
        reader.setScaledSize(QSize(fill, std::max(1, size.height() * fill / size.width())));
    // The read is done at once: a picture that doesn't read paints nothing,
    // never the one before it.
    _picture = reader.read();
    // A failed read leaves the key empty, so the same path is tried again on the next call.
    _pictureFor = _picture.isNull() ? QString() : _background.value;
}

void ChatBackgroundLayer::applyTokens(const brisomar::Tokens &) {
    // Colours are looked up while painting, so a repaint is all a new theme needs.
    update();
}

void ChatBackgroundLayer::paintEvent(QPaintEvent *) {
    if (_background.isNone())
        return;
    QPainter p(this);
    if (_corner <= 0) {
        paintFill(p);
        return;
    }
    // Rounded: the fill is drawn once off screen, then as the brush of a
    // smooth rounded box (a clip path would leave its corners jagged).
    const double ratio = devicePixelRatioF();
    // Sized in device pixels: 300 by 160 at a ratio of 2 makes 600 by 320. An empty widget gives a
    // null image, and there is nothing to draw.
    QImage fill((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (fill.isNull())
        return;
    // Lets paintFill draw here in the widget's own units, just as it does straight on the widget.
    fill.setDevicePixelRatio(ratio);
    fill.fill(Qt::transparent);
    {
        // The block ends this painter before the image is handed to the brush.
        QPainter off(&fill);
        paintFill(off);
    }
    QBrush brush(fill);
    // Brings the image's pixels back to widget units, so 600 pixels span 300 at a ratio of 2.
    brush.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawRoundedRect(QRectF(rect()), _corner, _corner);
}

void ChatBackgroundLayer::paintFill(QPainter &p) {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // Without a theme the light colours are used.
        const bool dark = t && backgrounds::darkOf(*t);
        if (_background.kind == u"image") {
            if (_picture.isNull())
                return;
            // Scaled to cover the widget, with the overhang split between both sides. An 800 by
            // 600 picture in 300 by 160 becomes 300 by 225 and starts at y = -32.5.
            const QSizeF scaled = QSizeF(_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                                scaled.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, _picture);
            // A veil of the page colour calms the picture so that bubbles and text stand out, more
            // strongly in dark mode.
            if (t) {
                QColor veil = t->color(QStringLiteral("brisomar-bg"));
                veil.setAlphaF(dark ? 0.42 : 0.28);
                p.fillRect(rect(), veil);
            }
            return;
        }
        const auto pair = _background.colors(dark, _palette);
        if (!pair)
            return;
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, pair->first);
        g.setColorAt(1, pair->second);
        p.fillRect(rect(), g);
    });
}

} // namespace quorvel
