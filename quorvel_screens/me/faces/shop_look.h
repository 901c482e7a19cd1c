#pragma once

// A cosmetic drawn by code shown in the shop as a live sample on the user's
// own face, card or name: on its card (small) and in its open sheet and the
// featured banner (large). It fills the square it is given.

#include "quorvel_messaging/me/cosmetics.h"

#include <QWidget>

#include <functional>

namespace quorvel {
class Me;
}

namespace quorvel::faces {

// Who is looking: read from `Me` each time a sample is made.
struct ShopViewer {
    QString shownName;
    QString picture; // base64, or empty
    QStringList held;
    // The worn id for a held cosmetic (its level and choices).
    std::function<QString(const Cosmetic &)> wornIdOf;
    static ShopViewer of(const Me &me);
};

class ShopLook : public QWidget {
    Q_OBJECT
public:
    ShopLook(Cosmetic cosmetic, bool large, ShopViewer viewer, QWidget *parent = nullptr);

    // The worn id the sample is drawn with: the user's own when they hold
    // it, else the top level with first choices.
    static QString idOf(const Cosmetic &c, const ShopViewer &viewer);
    QString shownName() const;
    // The sample's root drawing (for tests).
    QWidget *sample() const { return _sample; }
    // The sample side: the smaller of the width and height.
    int side() const { return std::min(width(), height()); }

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *nameSample(double side);

    Cosmetic _cosmetic;
    bool _large;
    ShopViewer _viewer;
    QWidget *_sample = nullptr;
    QSize _builtFor;
};

// One level of a levelled cosmetic in the shop's level list, drawn at its
// worn id: the user's face in the border or a small card in the frame, in
// the middle of the box it is given, or the plate behind the name at its
// start.
class LevelLook : public QWidget {
    Q_OBJECT
public:
    LevelLook(Cosmetic cosmetic, QString wornId, ShopViewer viewer, QWidget *parent = nullptr);
    const QString &wornId() const { return _worn; }
    QWidget *sample() const { return _sample; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();

    Cosmetic _cosmetic;
    QString _worn;
    ShopViewer _viewer;
    QWidget *_sample = nullptr;
    QSize _builtFor;
};

} // namespace quorvel::faces
