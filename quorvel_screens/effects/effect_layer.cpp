/*
 * Plays an effect in a widget laid over its parent and loads the sprites through a shared cache. A
 * play asks the cache first; the answer comes in a later turn of the event loop, where start()
 * picks between a full-area movie and an EffectPainter. From then on one run from 0 to 1 drives
 * the repaints, the closing fade and the end of the play. _effect marks a play in progress:
 * paintEvent draws nothing without it, and both the end of the run and a hide clear it before
 * playing(false) goes out.
 */
#include "quorvel_screens/effects/effect_layer.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/animation.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QMap>
#include <QMovie>
#include <QPainter>
#include <QPaintEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>

namespace quorvel::effects {

namespace {

constexpr size_t kHeldEffects = 3;
const QString kEffectsFolder = QStringLiteral("assets/effects/");

// The root must have no trailing slash, since one character past it is cut:
// ":/assets/effects/snow-p1.webp" under ":/assets/effects" becomes prefix + "snow-p1.webp".
QStringList listUnder(const QString &root, const QString &prefix) {
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << prefix + path.mid(root.size() + 1);
    }
    return out;
}

} // namespace

EffectAssets EffectAssets::app() {
    EffectAssets a;
    a.list = []() -> std::optional<QStringList> {
        QStringList all = listUnder(QStringLiteral(":/assets/effects"), kEffectsFolder);
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/effects");
        if (QDir(beside).exists())
            all << listUnder(beside, kEffectsFolder);
        // A file found both in the resources and in the folder has the same name here, and would
        // otherwise be loaded twice.
        all.removeDuplicates();
        return all;
    };
    a.read = [](const QString &path) -> std::optional<QByteArray> {
        // The resources are tried first, so they win over a file of the same name in the folder.
        for (const QString &at : {QStringLiteral(":/") + path, QCoreApplication::applicationDirPath() + u'/' + path}) {
            QFile f(at);
            if (f.open(QIODevice::ReadOnly))
                return f.readAll();
        }
        return std::nullopt;
    };
    return a;
}

// ---- sprite cache

struct EffectSpriteCache::Load {
    bool done = false;
    EffectSpritesPtr sprites;
    std::vector<std::pair<QPointer<QObject>, Done>> waiters;
};

EffectSpriteCache::EffectSpriteCache(EffectAssets assets, QObject *parent) : QObject(parent), _assets(std::move(assets)) {}

EffectSpriteCache::~EffectSpriteCache() { *_alive = false; }

// Runs on a worker thread, so it works only from its arguments and touches no member of the cache.
EffectSpritesPtr EffectSpriteCache::load(const EffectAssets &assets, ScreenEffect effect) {
    if (!assets.list || !assets.read)
        return nullptr;
    const std::optional<QStringList> names = assets.list();
    if (!names)
        return nullptr;
    // "assets/effects/snow-p1.webp" gives kind "p" and number "1". The end is matched with \z
    // because $ would also accept a name ending in a line break.
    const QRegularExpression shape(QStringLiteral("^assets/effects/") + QRegularExpression::escape(valueName(effect)) +
                                   QStringLiteral("-([hpa])([0-9]+)\\.webp\\z"));
    struct Pic {
        QChar kind;
        QString number;
        // Used for sorting only, so that 10 comes after 2; stills and animated sheets are paired
        // by the text of the number.
        qulonglong value;
        QString path;
    };
    QList<Pic> pics;
    for (const QString &n : *names) {
        const QRegularExpressionMatch m = shape.match(n);
        if (m.hasMatch())
            pics.append({m.captured(1).at(0), m.captured(2), m.captured(2).toULongLong(), n});
    }
    std::stable_sort(pics.begin(), pics.end(), [](const Pic &a, const Pic &b) { return a.value < b.value; });
    QMap<QString, QString> animated;
    for (const Pic &p : pics)
        if (p.kind == u'a')
            animated.insert(p.number, p.path);
    QList<std::pair<QString, int>> large, small;
    QSet<QString> stillNumbers;
    for (const Pic &p : pics)
        if (p.kind == u'h') {
            stillNumbers.insert(p.number);
            // An animated sheet of six frames takes the place of the still with its number, and
            // sheets without a still follow after. So h1, h2, a2 and a3 give h1, a2, a3.
            if (animated.contains(p.number))
                large.append({animated.value(p.number), 6});
            else
                large.append({p.path, 1});
        }
    QSet<QString> placed;
    for (const Pic &p : pics)
        if (p.kind == u'a' && !stillNumbers.contains(p.number) && !placed.contains(p.number)) {
            placed.insert(p.number);
            large.append({animated.value(p.number), 6});
        }
    for (const Pic &p : pics)
        if (p.kind == u'p')
            small.append({p.path, 1});
    if (large.isEmpty() && small.isEmpty())
        return nullptr;
    auto out = std::make_shared<EffectSprites>();
    // One unreadable or undecodable picture fails the whole load, so a caller gets the full set or
    // none.
    auto decode = [&](const QList<std::pair<QString, int>> &from, QList<EffectSprite> &to) {
        for (const auto &[path, frames] : from) {
            const std::optional<QByteArray> bytes = assets.read(path);
            if (!bytes)
                return false;
            QImage img = QImage::fromData(*bytes);
            if (img.isNull())
                return false;
            to.append(EffectSprite{img.convertToFormat(QImage::Format_ARGB32_Premultiplied), frames});
        }
        return true;
    };
    if (!decode(large, out->large) || !decode(small, out->small))
        return nullptr;
    return out;
}

void EffectSpriteCache::of(ScreenEffect effect, QObject *context, Done done) {
    std::shared_ptr<Load> entry;
    for (auto it = _held.begin(); it != _held.end(); ++it)
        if (it->first == effect) {
            entry = it->second;
            // The entry is taken out and put back at the end, which keeps _held ordered by last
            // use. The local pointer keeps it alive meanwhile.
            _held.erase(it);
            break;
        }
    if (!entry) {
        entry = std::make_shared<Load>();
        auto *watch = new QFutureWatcher<EffectSpritesPtr>(this);
        // The handler holds the entry itself, so waiters are answered even if the effect has been
        // pushed out of _held by then. It is connected before setFuture so that a quick load
        // cannot finish unnoticed.
        connect(watch, &QFutureWatcher<EffectSpritesPtr>::finished, this, [watch, entry] {
            entry->done = true;
            entry->sprites = watch->future().result();
            watch->deleteLater();
            // The list is moved out first because a callback may call of() again. With done
            // already set, such a call takes the timer path and leaves this list alone.
            auto waiters = std::move(entry->waiters);
            entry->waiters.clear();
            for (auto &[ctx, fn] : waiters)
                if (ctx)
                    fn(entry->sprites);
        });
        // The worker gets its own copy of the assets, so it does not depend on the cache staying
        // alive.
        watch->setFuture(QtConcurrent::run([assets = _assets, effect] { return load(assets, effect); }));
    }
    _held.emplace_back(effect, entry);
    // With A, B, C held, asking for A gives B, C, A, and then asking for D drops B. A failed load
    // is held as a null result and is not tried again while it stays here.
    while (_held.size() > kHeldEffects)
        _held.pop_front();
    if (entry->done) {
        QPointer<QObject> ctx = context;
        QTimer::singleShot(0, this, [ctx, entry, done = std::move(done)] {
            if (ctx)
                done(entry->sprites);
        });
        return;
    }
    entry->waiters.emplace_back(QPointer<QObject>(context), std::move(done));
}

QList<ScreenEffect> EffectSpriteCache::held() const {
    QList<ScreenEffect> out;
    for (const auto &[effect, load] : _held)
        out << effect;
    return out;
}

// A list that cannot be read leaves an empty set rather than none, so layers made later do not
// read it again. Sprite names are in the set too; users look up an exact path.
void EffectSpriteCache::readPictures() {
    const std::optional<QStringList> names = _assets.list ? _assets.list() : std::nullopt;
    QSet<QString> set;
    if (names)
        for (const QString &n : *names)
            if (n.startsWith(kEffectsFolder) && n.endsWith(QStringLiteral(".webp")))
                set.insert(n);
    _pictures = std::move(set);
}

// ---- layer

EffectLayer::EffectLayer(EffectTextStyle style, EffectLayerDeps deps, QWidget *parent)
    : QWidget(parent), _style(std::move(style)), _deps(std::move(deps)),
      _run(new stelvane::view::AnimationController(0, this)) {
    setObjectName(QStringLiteral("effect-layer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (_deps.sprites && !_deps.sprites->pictures())
        _deps.sprites->readPictures();
    QPointer<EffectLayer> self = this;
    connect(_run, &stelvane::view::AnimationController::valueChanged, this, [self] {
        if (self)
            self->update();
    });
    connect(_run, &stelvane::view::AnimationController::finished, this, [self](double) {
        // A run restarted by a later play is not at its end: it stays.
        if (!self || !self->isVisible() || self->_run->value() < 1)
            return;
        self->_effect.reset();
        self->_painter.reset();
        self->stopPicture();
        self->update();
        Q_EMIT self->playing(false);
    });
    if (parent) {
        parent->installEventFilter(this);
        fitParent();
        raise();
    }
}

EffectLayer::~EffectLayer() { stopPicture(); }

QString EffectLayer::picturePath(ScreenEffect effect) { return kEffectsFolder + valueName(effect) + QStringLiteral(".webp"); }

double EffectLayer::progress() const { return _run->value(); }

// The callback decides alone when there is one. Otherwise the theme's flag counts, and without a
// theme motion is allowed.
bool EffectLayer::reduced() const {
    if (_deps.reducedMotion)
        return _deps.reducedMotion();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<EffectLayer *>(this));
    return t && t->reducedMotion();
}

void EffectLayer::play(ScreenEffect effect, QString text) {
    if (!isVisible() || reduced())
        return;
    // Each accepted play takes a number. If play 1 is still loading when play 2 is asked for, the
    // sprites of 1 arrive, find _plays at 2 and are dropped.
    const int mine = ++_plays;
    QPointer<EffectLayer> self = this;
    auto go = [self, mine, effect, text](EffectSpritesPtr sprites) {
        // A later play, or the layer gone from the screen, drops this one.
        if (!self || !self->isVisible() || self->_plays != mine)
            return;
        self->start(effect, text, std::move(sprites));
    };
    if (_deps.sprites)
        _deps.sprites->of(effect, this, std::move(go));
    else
        QTimer::singleShot(0, this, [go] { go(nullptr); });
}

void EffectLayer::start(ScreenEffect effect, QString text, EffectSpritesPtr sprites) {
    using namespace std::chrono;
    _effect = effect;
    _text = std::move(text);
    _sprites = std::move(sprites);
    // A value from 0 to 65535, fixed for the whole play: the painter restarts its random numbers
    // from it on every frame, which keeps the items on their paths.
    _seed = int(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() % 65536);
    stopPicture();
    _painter.reset();
    const QString picture = picturePath(effect);
    // A full-area picture goes before sprites and paint. If its bytes cannot be read, _movie stays
    // null and the painter below takes over.
    if (_deps.sprites && _deps.sprites->pictures() && _deps.sprites->pictures()->contains(picture)) {
        const std::optional<QByteArray> bytes = _deps.sprites->assets().read ? _deps.sprites->assets().read(picture)
                                                                             : std::nullopt;
        if (bytes) {
            // Made anew for each play, so the picture starts at its first frame.
            _movieBytes = new QBuffer(this);
            _movieBytes->setData(*bytes);
            _movie = new QMovie(_movieBytes, QByteArray(), this);
            QPointer<EffectLayer> self = this;
            connect(_movie, &QMovie::frameChanged, this, [self] {
                if (self)
                    self->update();
            });
            _movie->start();
        }
    }
    if (!_movie) {
        stelvane::view::AnimationController *run = _run;
        _painter = std::make_unique<EffectPainter>(effect, [run] { return run->value(); }, _seed, _sprites, _style, _text);
    }
    // The run is rewound before it goes forward, so a play started over another begins at 0 and
    // not where the last one stood.
    _run->stop();
    _run->setDuration(effectDuration(effect).count());
    _run->jumpTo(0);
    _run->forward(0);
    update();
    // Sent last, when effect(), seed() and showsPicture() already tell of the new play. A play
    // started over a running one sends true again with no false from here in between.
    Q_EMIT playing(true);
}

// The pointers are cleared at once while the objects go later, the movie ahead of the buffer it
// reads from. A second call does nothing.
void EffectLayer::stopPicture() {
    if (_movie) {
        _movie->stop();
        _movie->deleteLater();
        _movie = nullptr;
    }
    if (_movieBytes) {
        _movieBytes->deleteLater();
        _movieBytes = nullptr;
    }
}

void EffectLayer::paintEvent(QPaintEvent *) {
    if (!_effect)
        return;
    QPainter p(this);
    if (_movie) {
        const QImage frame = _movie->currentImage();
        if (frame.isNull())
            return;
        const double t = _run->value();
        // Full strength up to 0.88, then down to nothing at 1: t = 0.94 gives 0.06 / 0.12 = 0.5.
        // The painter fades by the same rule.
        p.setOpacity(t <= 0.88 ? 1.0 : std::clamp((1 - t) / 0.12, 0.0, 1.0));
        // Scaled to cover the layer, cropped where the proportions differ.
        const QSizeF cover = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        // A 100x100 frame on a 400x800 layer grows to 800x800 and is placed at x = -200, which
        // cuts 200 off either side.
        const QRectF at(QPointF((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(at, frame);
        return;
    }
    if (_painter)
        _painter->paint(p, QSizeF(size()));
}

bool EffectLayer::eventFilter(QObject *watched, QEvent *e) {
    if (watched == parentWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::ChildAdded)) {
        fitParent();
        if (e->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [self = QPointer<EffectLayer>(this)] {
                if (self)
                    self->raise();
            });
    }
    return QWidget::eventFilter(watched, e);
}

void EffectLayer::fitParent() {
    if (QWidget *p = parentWidget())
        setGeometry(p->rect());
}

void EffectLayer::hideEvent(QHideEvent *e) {
    // Off the screen the run is released; a play on its way is dropped.
    if (_effect) {
        _run->stop();
        _effect.reset();
        _painter.reset();
        stopPicture();
        // Sent only if an effect was showing; hiding an idle layer stays silent.
        Q_EMIT playing(false);
    }
    QWidget::hideEvent(e);
}

} // namespace quorvel::effects
