#pragma once

// A person's face with their picture border and decoration layered on it
// (`DressedFace`), and the plain round face under it (`ProfileFace`): the
// picture, else a kept picture file, else the name's initial.

#include "quorvel_messaging/me/cosmetics.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace quorvel::faces {

class CosmeticArt;

class ProfileFace : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString name;
        std::optional<QColor> background;
        QString picture;     // base64, or empty
        QString pictureFile; // a path, or empty
        double size = 40;
    };
    explicit ProfileFace(Fields fields, QWidget *parent = nullptr);
    // The first code point of the trimmed name, upper-cased; empty for a
    // blank name (the person icon is drawn instead).
    static QString initialOf(const QString &name);
    // What is drawn: "picture", "file", "initial" or "icon".
    QString shown() const;
    // The picture drawn now, at the face's decoding width: the given
    // picture, else the file's as it is on disk; null for the initial.
    QImage drawn() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage picture() const;
    Fields _f;
    mutable QImage _decoded;
    mutable bool _tried = false;
};

// The face is reparented into the dressed face and centred in its square;
// the layers may reach past the square and take no pointer events.
class DressedFace : public QWidget {
    Q_OBJECT
public:
    DressedFace(QWidget *face, double size, Cosmetics worn, QWidget *parent = nullptr);

    // The layers from the bottom up, by their keys ("decoration-behind-…",
    // "face", "border-…", "decoration-…").
    QStringList layerKeys() const;
    double size() const { return _size; }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void place();

    QPointer<QWidget> _face;
    double _size;
    Cosmetics _worn;
    std::optional<Cosmetic> _border, _decoration;
    QList<QPointer<QWidget>> _layers;
    QPointer<CosmeticArt> _art;
};

} // namespace quorvel::faces
