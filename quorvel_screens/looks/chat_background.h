#pragma once

// What a conversation wears behind its messages: nothing, a preset wash, one
// colour, a picture, the phone wallpaper's colours or colours shared by the
// other side. Stored as a short text, for every chat and per conversation.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/backgrounds.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace quorvel {

class AppState;

struct ChatPreset {
    QString id;
    QString name;
    QColor lightTop, lightBottom, darkTop, darkBottom;
};

class ChatBackground {
public:
    QString kind = QStringLiteral("none"); // none, wallpaper, preset, color, wash, image
    QString value;

    static const QList<ChatPreset> &presets();
    // Never fails: anything malformed reads as "none".
    static ChatBackground parse(const QString &text);
    QString raw() const;
    QString label() const;
    // (top, bottom), or none.
    std::optional<ColorPair> colors(bool dark, const std::optional<PhonePalette> &palette = std::nullopt) const;
    // The form sent to the other side, or none. A picture is never sent:
    // its value is a path on this device.
    std::optional<ChatBackground> shareable(const std::optional<PhonePalette> &palette = std::nullopt) const;
    bool busy() const { return kind == u"image" || kind == u"color"; }
    bool isNone() const { return kind == u"none"; }

    static ChatBackground everyChat(const AppState &state);
    static QString threadKey(qint64 thread);
    static std::optional<ChatBackground> own(const AppState &state, qint64 thread);
    static ChatBackground of(const AppState &state, std::optional<qint64> thread);

    bool operator==(const ChatBackground &) const = default;
};

// Paints a background over its area. Pictures are read only from the app's
// own folder of kept pictures; a path elsewhere paints nothing.
class ChatBackgroundLayer : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    ChatBackgroundLayer(ChatBackground background, QString pictureFolder, QWidget *parent = nullptr);
    void setBackground(ChatBackground background);
    void setPalette(std::optional<PhonePalette> palette);
    // Rounds the painted area's corners; 0 paints it square.
    void setCorner(double radius);
    const ChatBackground &background() const { return _background; }
    // Whether a picture is on screen.
    bool hasPicture() const { return !_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void loadPicture();
    void paintFill(QPainter &p);

    ChatBackground _background;
    QString _folder;
    std::optional<PhonePalette> _palette;
    double _corner = 0;
    QImage _picture;
    QString _pictureFor;
};

} // namespace quorvel
