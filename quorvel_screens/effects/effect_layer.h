#pragma once

// The layer that plays one screen effect at a time over a page, letting
// every pointer event through to the page beneath, and the shared load of
// the effects' sprite pictures.

#include "quorvel_screens/effects/effect_painter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class QMovie;
class QBuffer;

namespace stelvane::view {
class AnimationController;
}

namespace quorvel::effects {

// The app's asset files, as paths like "assets/effects/snow-p1.webp". Both
// may be called off the UI thread.
struct EffectAssets {
    // None when the list cannot be read.
    std::function<std::optional<QStringList>()> list;
    std::function<std::optional<QByteArray>(const QString &path)> read;
    // The program's own: its resources and the folder beside it.
    static EffectAssets app();
};

// The sprites of the effects, loaded on a worker and kept for the three
// effects asked most recently; and the set of full-area effect pictures.
// One for the process, made at start and handed to every layer.
class EffectSpriteCache : public QObject {
    Q_OBJECT
public:
    explicit EffectSpriteCache(EffectAssets assets, QObject *parent = nullptr);
    ~EffectSpriteCache() override;

    using Done = std::function<void(EffectSpritesPtr)>;
    // Calls done on the UI thread (never inside this call) with the
    // effect's sprites or none, unless context went first.
    void of(ScreenEffect effect, QObject *context, Done done);
    // Most recent last.
    QList<ScreenEffect> held() const;
    // Every "assets/effects/*.webp"; none until the list was first read.
    const std::optional<QSet<QString>> &pictures() const { return _pictures; }
    void readPictures();
    const EffectAssets &assets() const { return _assets; }

    // The sprites of an effect from the assets; none without any, or on
    // any failure.
    static EffectSpritesPtr load(const EffectAssets &assets, ScreenEffect effect);

private:
    struct Load;
    EffectAssets _assets;
    std::list<std::pair<ScreenEffect, std::shared_ptr<Load>>> _held;
    std::optional<QSet<QString>> _pictures;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

struct EffectLayerDeps {
    QPointer<EffectSpriteCache> sprites; // none: always painted without sprites
    // Whether the platform asks for animations to be off; the look's
    // reduced-motion flag when not given.
    std::function<bool()> reducedMotion;
};

class EffectLayer : public QWidget {
    Q_OBJECT
public:
    // Fills its parent and stays above its siblings.
    EffectLayer(EffectTextStyle style, EffectLayerDeps deps, QWidget *parent = nullptr);
    ~EffectLayer() override;

    void play(ScreenEffect effect, QString text);
    // For the plays to come.
    void setTextStyle(EffectTextStyle style) { _style = std::move(style); }

    std::optional<ScreenEffect> effect() const { return _effect; }
    int seed() const { return _seed; }
    QString text() const { return _text; }
    int plays() const { return _plays; }
    double progress() const;
    bool idle() const { return !_effect; }
    // Whether the effect shows its full-area picture rather than paint.
    bool showsPicture() const { return _movie != nullptr; }
    const EffectPainter *painter() const { return _painter.get(); }
    static QString picturePath(ScreenEffect effect);

Q_SIGNALS:
    void playing(bool on);

protected:
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void start(ScreenEffect effect, QString text, EffectSpritesPtr sprites);
    void stopPicture();
    bool reduced() const;
    void fitParent();

    EffectTextStyle _style;
    EffectLayerDeps _deps;
    stelvane::view::AnimationController *_run;
    std::optional<ScreenEffect> _effect;
    int _seed = 0;
    QString _text;
    EffectSpritesPtr _sprites;
    int _plays = 0;
    std::unique_ptr<EffectPainter> _painter;
    QMovie *_movie = nullptr;
    QBuffer *_movieBytes = nullptr;
};

} // namespace quorvel::effects
