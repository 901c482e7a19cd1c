/*
 * Builds the page on which a chat background is chosen, kept in AppState under one key per
 * conversation and another for every chat. Rows, tiles, the colour mixer and the picture picker
 * end in set(), which stores the choice; the state's changed signal then leads to rebuild(), which
 * empties the list and makes the sections anew. Calls to the phone run as coroutines that can
 * outlast the page, so they hold guarded pointers. Sending a background to the conversation's
 * people waits for the destructor, which uses the toasts and palette remembered from earlier.
 */
#include "quorvel_screens/looks/background_picker.h"
#include "quorvel_screens/looks/editor_body.h"

#include "brisomar/src/components/color_picker.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/background_preview.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

using brisomar::words::t;

// One wash or colour tile.
struct PickerSwatch {
    // The two ends of the gradient, top to bottom. A plain colour sets both the same, which leaves
    // the gradient flat.
    QColor top, bottom;
    bool chosen = false;
    std::function<void()> onPress;
    QString label;  // shown under the tile when not empty
    QString spoken; // the label when empty
    QString key;
};

// Draws one cell: the tile is centred across the box near its top, and the caption goes below it.
// The tile follows the root size, so a rem of 16 gives a side of 52. PickerSwatches::cell()
// reserves room from the same 3.25 rem and caption size, so a change to either belongs in both.
void paintPickerSwatch(QPainter &p, const QRectF &box, const brisomar::PressState &press, const PickerSwatch &s,
                       const brisomar::Tokens &tk, double textScale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double rem = kit::settings_kit::rem(tk);
    const double side = 3.25 * rem, corner = 0.9 * rem;
    // The scaling comes before any drawing, so tile, tick, caption and focus ring shrink together.
    // Moving the origin to the centre and back keeps the cell in place instead of pulling it
    // towards the top left.
    if (press.pressed) {
        p.translate(box.center());
        p.scale(0.94, 0.94);
        p.translate(-box.center());
    }
    const QRectF tile(box.center().x() - side / 2, box.top() + 2, side, side);
    QLinearGradient wash(tile.topLeft(), tile.bottomLeft());
    wash.setColorAt(0, s.top);
    wash.setColorAt(1, s.bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(tile, corner, corner);
    const QColor hue = kit::settings_kit::settingsHue(tk);
    // A pen draws half its width on each side of the path. Moving the path in by half the rim,
    // 1.25 for a chosen tile, keeps the whole line within the tile.
    const double rim = s.chosen ? 2.5 : 1;
    p.setPen(QPen(s.chosen ? hue : tk.color(QStringLiteral("app-rule")), rim));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tile.adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2), corner, corner);
    if (s.chosen) {
        const brisomar::AppIconPlan plan = brisomar::planAppIcon(lucide::check, hue, 2.6, false, false, false);
        p.save();
        p.translate(tile.center() - QPointF(9, 9));
        plan.painter.paint(p, QSizeF(18, 18));
        p.restore();
    }
    if (!s.label.isEmpty()) {
        const QColor ink = tk.color(s.chosen ? QStringLiteral("app-ink") : QStringLiteral("app-ink-2"));
        const QFont f = kit::pageText(tk, tk.fontSize(QStringLiteral("xs")) * textScale, ink, std::nullopt, false, 0,
                                      s.chosen ? QStringLiteral("semibold") : QStringLiteral("regular"))
                            .font();
        p.setFont(f);
        p.setPen(ink);
        const QFontMetricsF fm(f);
        // The caption has the full cell width, not the tile's, and is shortened with an ellipsis
        // when it still doesn't fit.
        p.drawText(QRectF(box.left(), tile.bottom() + 4, box.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   fm.elidedText(s.label, Qt::ElideRight, box.width()));
    }
    if (press.focused)
        brisomar::paintFocusRing(p, tile, corner, 2, 2, tk.color(QStringLiteral("brisomar-focus-ring")));
    p.restore();
}

// A wrap of tiles, laid out in lines.
class PickerSwatches : public kit::Restyled<QWidget> {
public:
    // Makes one pressable per swatch as a child of this widget, with no layout: place() sets their
    // positions. The captions are kept apart so that cell() can measure them. Which tile is chosen
    // is fixed here, so a new choice needs new swatches, which the page's rebuild() makes.
    explicit PickerSwatches(const QList<PickerSwatch> &swatches, bool labelled) : _labelled(labelled) {
        for (const PickerSwatch &s : swatches) {
            _captions << s.label;
            auto *tile = new brisomar::BrisomarPressable(this);
            tile->setObjectName(s.key);
            // Colour tiles show no caption, so their spoken text carries the name, as in "Colour
            // #DCE8FB, chosen". A wash leaves spoken empty and its caption is read.
            tile->setSemanticLabel((s.spoken.isEmpty() ? s.label : s.spoken) + (s.chosen ? QStringLiteral(", chosen") : QString()));
            tile->setHaptic(brisomar::HapticKind::light);
            tile->setOnTap(s.onPress);
            QPointer<brisomar::BrisomarPressable> self = tile;
            // The painter keeps its own copy of the swatch, as the list passed in may be gone by
            // the time it paints. Tokens are looked up at each paint, so a tile follows the
            // current look; with no theme above it, it draws nothing.
            tile->setPainter([self, s](QPainter &p, const QRectF &box, const brisomar::PressState &press) {
                if (!self)
                    return;
                brisomar::tokenGuard([&] {
                    if (const auto tk = brisomar::BrisomarTheme::maybeOf(self))
                        paintPickerSwatch(p, box, press, s, *tk, stelvane::view::textScaleAt(self));
                });
            });
            _tiles.append(tile);
        }
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Layouts ask for heightForWidth() where a widget says that its height follows its width.
        // A narrower page means more lines and so a taller widget.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    // Gives the height of the wrapped lines for a width. Twelve cells of 58 by 58 in a width of
    // 360 go 5 to a line, so 3 lines and two gaps of 10 make 194. The sums must match those in
    // place(), or the last line is cut off or space is left over.
    int heightForWidth(int width) const override {
        const QSizeF c = cell();
        // Adding one gap to the width allows for the last tile, which has none after it. At least
        // one tile goes on a line even when the width is smaller than a cell, which also keeps the
        // division below from being by zero.
        const int perLine = std::max(1, int((width + 8) / (c.width() + 8)));
        const int lines = (int(_tiles.size()) + perLine - 1) / perLine;
        return int(std::ceil(lines * c.height() + std::max(0, lines - 1) * 10));
    }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        place();
    }
    // Cell sizes come from the tokens. The layout is told that the wanted height may differ, and
    // the tiles are placed at once because a new look need not change this widget's size and so
    // need not bring a resize.
    void applyTokens(const brisomar::Tokens &) override {
        updateGeometry();
        place();
    }

private:
    QSizeF cell() const {
        QSizeF c(60, 60);
        brisomar::tokenGuard([&] {
            if (const auto tk = brisomar::BrisomarTheme::maybeOf(const_cast<PickerSwatches *>(this))) {
                const double rem = kit::settings_kit::rem(*tk);
                // The caption under a tile grows with the text size.
                const double scale = stelvane::view::textScaleAt(this);
                // With a caption size of 12 this adds 22.8 at normal text size, and 31.2 at a text
                // scale of 1.5. Tiles without captions add nothing.
                const double label = _labelled ? 6 + tk->fontSize(QStringLiteral("xs")) * scale * 1.4 : 0;
                // As wide as the widest caption, in the chosen tile's weight.
                double widest = 0;
                // Measuring in the heavier weight keeps the columns from shifting when another
                // tile is chosen, since the chosen caption is drawn semibold and the others
                // regular.
                if (_labelled) {
                    const QFontMetricsF fm(kit::pageText(*tk, tk->fontSize(QStringLiteral("xs")) * scale, std::nullopt,
                                                         std::nullopt, false, 0, QStringLiteral("semibold"))
                                               .font());
                    for (const QString &caption : _captions)
                        widest = std::max(widest, std::ceil(fm.horizontalAdvance(caption)) + 4);
                }
                // With a rem of 16, a bare cell is 58 wide and a captioned one at least 64. One
                // caption that needs 80 makes all the cells 80 wide.
                c = QSizeF(std::max({3.25 * rem + 6, _labelled ? 4 * rem : 0.0, widest}), 3.25 * rem + 6 + label);
            }
        });
        return c;
    }
    // Puts tile i on line i / perLine, at place i % perLine. With 5 to a line, the eighth tile (i
    // = 7) is third on the second line. The gaps of 8 across and 10 down are the ones
    // heightForWidth() counts.
    void place() {
        const QSizeF c = cell();
        const int perLine = std::max(1, int((width() + 8) / (c.width() + 8)));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < _tiles.size(); ++i) {
            const int line = i / perLine, at = i % perLine;
            double x = at * (c.width() + 8);
            // Mirrors the place within the line for right-to-left text: in a width of 360 with
            // cells 64 wide, the first tile starts at 296 instead of 0.
            if (rtl)
                x = width() - x - c.width();
            _tiles[i]->setGeometry(QRect(int(x), int(line * (c.height() + 10)), int(c.width()), int(c.height())));
        }
    }

    QList<brisomar::BrisomarPressable *> _tiles;
    QStringList _captions;
    bool _labelled;
};

// Adds the row margins around a widget that has none of its own. The layout makes the box the
// parent of inner, so deleting the box deletes both.
QWidget *pickerBoxed(QWidget *inner) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(inner);
    return box;
}

kit::SettingRow *pickerRow(kit::SettingRowFields fields, const QString &key) {
    auto *row = new kit::SettingRow(std::move(fields));
    row->setObjectName(key);
    return row;
}

// The starting value goes in before the handler is attached, so the handler isn't there yet when
// the stored setting is put in place.
brisomar::BrisomarSwitch *pickerSwitch(bool on, const QString &label, std::function<void(bool)> changed) {
    auto *toggle = new brisomar::BrisomarSwitch;
    toggle->setValue(on);
    toggle->setAccessibleName(label);
    toggle->setOnChanged(std::move(changed));
    return toggle;
}

} // namespace

// Colours are written as "#" and upper-case digits. chosen() compares them as text, so an entry in
// lower case would miss the same colour coming from the mixer, which stores upper case.
const QStringList &BackgroundPicker::colorRow() {
    static const QStringList row{"#DCE8FB", "#E4DCF7", "#F8DCE6", "#FBE6D4", "#F5EDCB", "#DDF0DC",
                                 "#D5EFF0", "#1B2433", "#231B36", "#331922", "#2E2314", "#12261F"};
    return row;
}

BackgroundPicker::BackgroundPicker(AppState &state, Sms *phone, Fields fields, std::shared_ptr<AccentSheets> sheets,
                                   QWidget *parent)
    : QWidget(parent), _state(&state), _phone(phone), _f(std::move(fields)), _sheets(std::move(sheets)) {
    setObjectName(QStringLiteral("background-picker"));
    // Comes before the first rebuild(), which returns without building anything while _list is
    // null.
    auto *scroll = lookEditorBody(_body, _list);
    brisomar::QuorvelPageOptions o;
    o.heading = title();
    o.body = scroll;
    auto *hue = new brisomar::BrisomarScope({}, {{QStringLiteral("hue"), QStringLiteral("purple")}});
    hue->setContent(new brisomar::QuorvelPage(std::move(o)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(hue);
    // set() doesn't redraw the page itself. The tick moves to the new choice because a change in
    // the state asks for a rebuild here; this also covers changes made elsewhere.
    connect(&state, &AppState::changed, this, [this] { _rebuildLater.ask(); });
    rebuild();
    if (canSync())
        askKnown();
}

// Sends the background on leaving, so that trying several sends one message and not one for each.
// Nothing goes out unless something changed here, sync is on and the phone link is still there.
BackgroundPicker::~BackgroundPicker() {
    if (!_state || !_f.thread || !_changed || !syncOn() || !_phone)
        return;
    // The surroundings may be going too: the palette seen last.
    const std::optional<ChatBackground> shared = ChatBackground::of(*_state, _f.thread).shareable(_seenPalette);
    if (!shared)
        return;
    // Compares the text to be sent with the one recorded as synced for this thread, so going back
    // to the earlier choice before leaving sends nothing.
    const QString raw = shared->raw();
    if (raw == _state->choice(QStringLiteral("chat_bg_synced_%1").arg(*_f.thread), {}))
        return;
    QStringList addresses;
    for (const Person &p : _f.people)
        addresses << p.address;
    // The coroutine outlives the page, so it captures nothing and takes what it needs by value:
    // parameters are kept in the coroutine's own frame, while captures would go with the lambda.
    // The toast controller is passed in for the same reason, as the page can't be asked for one
    // later.
    auto share = [](QPointer<Sms> phone, QStringList to, qint64 thread, QString text,
                    std::optional<brisomar::BrisomarToastController> toasts, QString them) -> QCoro::Task<void> {
        try {
            if (!phone)
                co_return;
            co_await phone->shareBackground(to, thread, text);
            if (toasts)
                toasts->toast(t(QStringLiteral("Background sent to ")) + them);
        } catch (const std::exception &e) {
            if (toasts)
                toasts->toast(t(QStringLiteral("Couldn't send the background: ")) + QString::fromUtf8(e.what()),
                              std::nullopt, brisomar::BrisomarToastTone::danger);
        }
    };
    // A QCoro task starts at the call and carries on after its handle is dropped, so the handle
    // needn't be kept. Failures are caught inside, since nobody awaits the task.
    auto running = share(_phone, addresses, *_f.thread, raw, _toasts, them());
    Q_UNUSED(running);
}

QString BackgroundPicker::key() const {
    return _f.thread ? ChatBackground::threadKey(*_f.thread) : QStringLiteral("chat_bg");
}

QString BackgroundPicker::title() const {
    if (!_f.thread)
        return t(QStringLiteral("Chat background"));
    if (_f.name && !_f.name->isEmpty())
        return t(QStringLiteral("Background with ")) + *_f.name;
    return t(QStringLiteral("Background"));
}

bool BackgroundPicker::native() const { return _phone && _phone->can(); }

// syncSection(), syncOn() and the destructor read the thread without a further check once this has
// held, so the thread test must stay part of it.
bool BackgroundPicker::canSync() const { return _f.thread && !_f.people.isEmpty() && native(); }

// A stored switch wins; without one, sync follows whether the people are known to have the app.
// For thread 42 with no chat_bg_sync_42, it is on once _known is true and off while the answer is
// pending. A stored "off" stays off even when they are known.
bool BackgroundPicker::syncOn() const {
    if (!canSync() || !_state)
        return false;
    const QString syncKey = QStringLiteral("chat_bg_sync_%1").arg(*_f.thread);
    if (!_state->has(syncKey))
        return _known.value_or(false);
    return _state->flag(syncKey, false);
}

QString BackgroundPicker::them() const {
    if (_f.people.size() > 1)
        return t(QStringLiteral("everyone here"));
    return _f.people.isEmpty() ? QString() : _f.people.first().label();
}

// Hides QWidget::palette(): calls within this class get the phone's colours, not Qt's. The sheets
// given at construction come first, then the nearest in the scope above the widget, which may not
// be there until the page has been placed under a parent.
std::optional<PhonePalette> BackgroundPicker::palette() const {
    std::shared_ptr<AccentSheets> s = _sheets;
    if (!s)
        if (const auto *held = stelvane::view::Scope<std::shared_ptr<AccentSheets>>::peek(this))
            s = *held;
    return s ? s->palette() : std::nullopt;
}

// What is stored for this page's own key, with no fallback. A conversation with nothing of its own
// gives none, which is how the "Same as every chat" row gets its tick; ChatBackground::of() is
// used where the background actually worn is wanted.
std::optional<ChatBackground> BackgroundPicker::ownValue() const {
    if (!_state)
        return std::nullopt;
    if (_f.thread)
        return ChatBackground::own(*_state, *_f.thread);
    return ChatBackground::everyChat(*_state);
}

bool BackgroundPicker::chosen(const QString &kind, const QString &value) const {
    const std::optional<ChatBackground> own = ownValue();
    return own && own->kind == kind && own->value == value;
}

// Stores the choice and marks the page as changed, which the destructor needs before it shares
// anything. None clears the conversation's own choice.
void BackgroundPicker::set(const std::optional<ChatBackground> &value) {
    if (!_state)
        return;
    // Read before the new value is written, as afterwards there is no telling whether a picture
    // was in use.
    const ChatBackground before = ChatBackground::parse(_state->choice(key(), {}));
    _state->set(key(), value ? value->raw() : QString());
    _changed = true;
    const bool picture = value && value->kind == u"image";
    // The kept file goes when a picture gives way to something else. From one picture to another
    // it must stay: both have the same name, such as "t42" for thread 42, so a delete would name
    // the file just imported.
    if (before.kind == u"image" && !picture && native()) {
        const QString file = _f.thread ? QStringLiteral("t%1").arg(*_f.thread) : QStringLiteral("all");
        auto drop = [](QPointer<Sms> phone, QString name) -> QCoro::Task<void> {
            try {
                if (phone)
                    co_await phone->deleteBackground(name);
            } catch (const std::exception &e) {
                stelvane::logCaught(u"looks", QStringLiteral("a kept background stayed: ") + QString::fromUtf8(e.what()));
            }
        };
        auto running = drop(_phone, file);
        Q_UNUSED(running);
    }
}

// Picks, imports and stores a picture. The page may close during either wait, so self is checked
// again after each before it is used. Closing the picker without a picture is not an error: it
// skips the import and frees the row again.
QCoro::Task<void> BackgroundPicker::pickPicture() {
    if (_picking || !_phone)
        co_return;
    // Set before the first wait, so a second tap returns at the top. The rebuild draws the picture
    // row disabled meanwhile.
    _picking = true;
    rebuild();
    QPointer<BackgroundPicker> self = this;
    QPointer<Sms> phone = _phone;
    const QString file = _f.thread ? QStringLiteral("t%1").arg(*_f.thread) : QStringLiteral("all");
    try {
        const QStringList picked = co_await phone->pickImages();
        if (self && phone && !picked.isEmpty()) {
            const std::optional<QString> path = co_await phone->importBackground(picked.first(), file);
            if (!self)
                co_return;
            if (!path || path->isEmpty())
                kit::common::toast(self, t(QStringLiteral("That picture couldn't be read.")), std::nullopt,
                                   brisomar::BrisomarToastTone::danger);
            else
                self->set(ChatBackground{QStringLiteral("image"), *path});
        }
    } catch (const std::exception &e) {
        if (self)
            kit::common::toast(self, t(QStringLiteral("Couldn't use that picture: ")) + QString::fromUtf8(e.what()),
                               std::nullopt, brisomar::BrisomarToastTone::danger);
    }
    // Reached after success, an empty pick or a caught failure alike, so the row doesn't stay
    // disabled after an error.
    if (!self)
        co_return;
    self->_picking = false;
    self->rebuild();
}

// Asks the phone whether these people are known to have the app, then rebuilds, as the answer
// alters both the words and the default of the sync switch. A failure is only logged: _known stays
// empty, which counts as not known.
void BackgroundPicker::askKnown() {
    QStringList addresses;
    for (const Person &p : _f.people)
        addresses << p.address;
    auto ask = [](QPointer<BackgroundPicker> self, QPointer<Sms> phone, QStringList to) -> QCoro::Task<void> {
        try {
            if (!phone)
                co_return;
            const bool known = co_await phone->quorvelPeers(to);
            if (!self)
                co_return;
            self->_known = known;
            self->rebuild();
        } catch (const std::exception &e) {
            stelvane::logCaught(u"looks", QStringLiteral("whether they have the app is not known: ") + QString::fromUtf8(e.what()));
        }
    };
    auto running = ask(this, _phone, addresses);
    Q_UNUSED(running);
}

// Takes the toasts and palette while the page stands in its surroundings, then lets QWidget handle
// the event as usual.
bool BackgroundPicker::event(QEvent *e) {
    if (e->type() == QEvent::Show) {
        _toasts = brisomar::BrisomarToast::of(this);
        _seenPalette = palette();
    }
    if (e->type() == QEvent::Show || e->type() == QEvent::Polish || e->type() == brisomar::TokensChangedEvent::eventType()) {
        // Made before a look stood above it, or under another: the washes
        // are drawn again in the light or dark form of the look now.
        std::optional<bool> dark;
        brisomar::tokenGuard([&] {
            if (const auto tk = brisomar::BrisomarTheme::maybeOf(this))
                dark = backgrounds::darkOf(*tk);
        });
        // Washes made before any look are drawn light.
        if (dark && *dark != _washesDark.value_or(false))
            _rebuildLater.ask();
    }
    return QWidget::event(e);
}

void BackgroundPicker::rebuild() {
    if (!_state || !_list)
        return;
    // Old widgets are hidden at once, as they live on until the event loop deletes them and would
    // show through the new ones. The delay matters when a rebuild starts from one of their own
    // handlers. Deleting the item frees just the layout's entry, not the widget.
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Kept fresh at each rebuild, so the preview and a later share use the same colours.
    _seenPalette = palette();
    auto *preview = new BackgroundPreview(ChatBackground::of(*_state, _f.thread), _state, _f.thread);
    preview->setPalette(_seenPalette);
    _list->addWidget(new kit::PaneSection(QString(), {preview}));
    if (canSync())
        _list->addWidget(syncSection());
    _list->addWidget(choicesSection());
    _list->addWidget(washesSection());
    _list->addWidget(colorSection());
    if (native())
        _list->addWidget(pictureSection());
    if (!_f.thread)
        _list->addWidget(sharedSection());
    _list->addStretch(1);
}

// Needs a thread, which canSync() has checked before rebuild() calls this.
QWidget *BackgroundPicker::syncSection() {
    const QString first = _f.people.isEmpty() ? QString() : _f.people.first().label();
    const QString words =
        _known.value_or(false)
            ? t(QStringLiteral("When you leave this page, what this conversation wears is sent to ")) + them() +
                  t(QStringLiteral(" as a text, and their Stelvane wears it too. What they choose comes back the same way."))
            : (_f.people.size() > 1 ? t(QStringLiteral("Not everyone here is")) : first + t(QStringLiteral(" isn't"))) +
                  t(QStringLiteral(" known to have Stelvane yet. It is known once a key or a background has come from "
                                   "them. To anyone without the app, the background arrives as a text of letters."));
    const QString label = t(QStringLiteral("Sync with ")) + them();
    QPointer<BackgroundPicker> self = this;
    const qint64 thread = *_f.thread;
    auto fields = kit::SettingRowFields::titled(label).with([&](auto &r) {
        r.icon = lucide::refreshCw;
        if (ChatBackground::of(*_state, _f.thread).kind == u"image")
            r.subtitle = t(QStringLiteral("A picture goes as a picture message, at the size your carrier allows."));
        r.valueWidget = pickerSwitch(syncOn(), label, [self, thread](bool on) {
            if (!self || !self->_state)
                return;
            // Turning sync on counts as a change, so the background worn now is sent on leaving
            // even if it wasn't touched. Turning it off needs no such mark, since the destructor
            // checks syncOn() itself.
            if (on)
                self->_changed = true;
            self->_state->setFlag(QStringLiteral("chat_bg_sync_%1").arg(thread), on);
        });
    });
    auto *section = new kit::PaneSection(QString(), {pickerRow(std::move(fields), QStringLiteral("background-sync"))}, words);
    section->setObjectName(QStringLiteral("background-sync-section"));
    return section;
}

QWidget *BackgroundPicker::choicesSection() {
    QPointer<BackgroundPicker> self = this;
    QList<QWidget *> rows;
    // Adds one row whose pick mark and whole surface store the same value. A reason marks the
    // choice as unavailable: the mark is told so and the row gets no press handler. The handlers
    // copy self and value because they outlive this function.
    const auto pick = [&](const QString &key, const QString &title, const QString &subtitle, const QString &spoken,
                          bool on, std::optional<ChatBackground> value, const QString &reason = {}) {
        auto fields = kit::SettingRowFields::titled(title).with([&](auto &r) {
            r.subtitle = subtitle;
            r.reason = reason;
            r.valueWidget = new kit::Pick(on, spoken, [self, value] {
                if (self)
                    self->set(value);
            }, !reason.isEmpty());
            if (reason.isEmpty())
                r.onPress = [self, value] {
                    if (self)
                        self->set(value);
                };
        });
        rows << pickerRow(std::move(fields), key);
    };
    if (_f.thread)
        pick(QStringLiteral("background-same"), t(QStringLiteral("Same as every chat")),
             t(ChatBackground::everyChat(*_state).label()), t(QStringLiteral("Use every chat's background")), !ownValue(),
             std::nullopt);
    // Distinct from "Same as every chat": this stores a plain page for the conversation, while
    // that one clears its choice so that it follows the common background again.
    pick(QStringLiteral("background-none"), t(QStringLiteral("None")), t(QStringLiteral("The plain page.")),
         t(QStringLiteral("No background")), chosen(QStringLiteral("none"), {}), ChatBackground{});
    if (native())
        pick(QStringLiteral("background-wallpaper"), t(QStringLiteral("Match my wallpaper")),
             t(QStringLiteral("The colours Android takes from this phone's wallpaper, which the phone's own apps wear "
                              "too. It changes when the wallpaper does.")),
             t(QStringLiteral("Match my wallpaper")), chosen(QStringLiteral("wallpaper"), {}),
             ChatBackground{QStringLiteral("wallpaper"), {}},
             palette() ? QString() : t(QStringLiteral("Needs Android 12 or later.")));
    const QString words =
        _f.thread ? t(QStringLiteral("For this conversation alone. Every other conversation keeps what it wears."))
                  : t(QStringLiteral("What a conversation wears until it has a background of its own. Each "
                                     "conversation's own is in its settings: the cog at its top."));
    auto *section = new kit::PaneSection(QString(), rows, words);
    section->setObjectName(QStringLiteral("background-choices"));
    return section;
}

QWidget *BackgroundPicker::washesSection() {
    QPointer<BackgroundPicker> self = this;
    std::optional<bool> look;
    brisomar::tokenGuard([&] {
        if (const auto tk = brisomar::BrisomarTheme::maybeOf(this))
            look = backgrounds::darkOf(*tk);
    });
    // Recorded together with drawing the tiles, so event() can tell when they no longer fit the
    // look. With no theme yet it stays empty, and the tiles are drawn light.
    _washesDark = look;
    const bool dark = look.value_or(false);
    QList<PickerSwatch> tiles;
    for (const ChatPreset &preset : ChatBackground::presets()) {
        PickerSwatch s;
        s.top = dark ? preset.darkTop : preset.lightTop;
        s.bottom = dark ? preset.darkBottom : preset.lightBottom;
        s.chosen = chosen(QStringLiteral("preset"), preset.id);
        s.label = t(preset.name);
        s.key = QStringLiteral("wash-") + preset.id;
        const ChatBackground value{QStringLiteral("preset"), preset.id};
        s.onPress = [self, value] {
            if (self)
                self->set(value);
        };
        tiles << s;
    }
    auto *section = new kit::PaneSection(t(QStringLiteral("Washes")), {pickerBoxed(new PickerSwatches(tiles, true))});
    section->setObjectName(QStringLiteral("background-washes"));
    return section;
}

QWidget *BackgroundPicker::colorSection() {
    QPointer<BackgroundPicker> self = this;
    QList<PickerSwatch> tiles;
    for (const QString &hex : colorRow()) {
        PickerSwatch s;
        s.top = s.bottom = QColor(hex);
        s.chosen = chosen(QStringLiteral("color"), hex);
        s.spoken = t(QStringLiteral("Colour ")) + hex;
        // Turns "#DCE8FB" into "color-dce8fb" for the object name; the stored value keeps its
        // original form.
        s.key = QStringLiteral("color-") + hex.mid(1).toLower();
        const ChatBackground value{QStringLiteral("color"), hex};
        s.onPress = [self, value] {
            if (self)
                self->set(value);
        };
        tiles << s;
    }
    QList<QWidget *> rows{pickerBoxed(new PickerSwatches(tiles, false))};
    const QString mixLabel = t(QStringLiteral("Mix a colour"));
    auto mix = kit::SettingRowFields::titled(mixLabel).with([&](auto &r) {
        r.icon = lucide::palette;
        r.valueWidget = pickerSwitch(_mixing, mixLabel, [self](bool on) {
            if (!self)
                return;
            self->_mixing = on;
            // Rebuilding replaces the very switch whose handler is running, so it waits until that
            // handler has returned. Passing self as context drops the call if the page goes first.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild();
            });
        });
    });
    rows << pickerRow(std::move(mix), QStringLiteral("background-mix"));
    if (_mixing) {
        const std::optional<ChatBackground> own = ownValue();
        auto *picker = new brisomar::BrisomarColorPicker;
        picker->setObjectName(QStringLiteral("background-mixer"));
        // Starts from the colour in use, or from the first of the colour row when the choice is of
        // another kind.
        picker->setValue(own && own->kind == u"color" ? own->value : QStringLiteral("#DCE8FB"));
        picker->setOnChangeEnd([self](const QString &hex) {
            const QColor c(hex);
            // Brings the colour to the row's form, so "#abc" becomes "#AABBCC" and a mixed colour
            // equal to a tile's ticks that tile. Text that isn't a colour is dropped.
            if (self && c.isValid())
                self->set(ChatBackground{QStringLiteral("color"), c.name(QColor::HexRgb).toUpper()});
        });
        rows << pickerBoxed(picker);
    }
    auto *section = new kit::PaneSection(t(QStringLiteral("A colour")), rows);
    section->setObjectName(QStringLiteral("background-colors"));
    return section;
}

QWidget *BackgroundPicker::pictureSection() {
    QPointer<BackgroundPicker> self = this;
    const std::optional<ChatBackground> own = ownValue();
    auto fields = kit::SettingRowFields::titled(own && own->kind == u"image" ? t(QStringLiteral("Choose another picture"))
                                                                              : t(QStringLiteral("Choose a picture")))
                      .with([&](auto &r) {
                          r.icon = lucide::image;
                          r.subtitle = t(QStringLiteral("From your photos."));
                          // Follows the flag pickPicture() sets; its rebuilds at the start and end
                          // make the row change.
                          r.disabled = _picking;
                          r.onPress = [self] {
                              if (!self)
                                  return;
                              auto running = self->pickPicture();
                              Q_UNUSED(running);
                          };
                      });
    auto *section = new kit::PaneSection(
        t(QStringLiteral("A picture")), {pickerRow(std::move(fields), QStringLiteral("background-picture"))},
        t(QStringLiteral("A copy is kept by the app on this phone. It is drawn under a light veil so messages stay readable.")));
    section->setObjectName(QStringLiteral("background-picture-section"));
    return section;
}

QWidget *BackgroundPicker::sharedSection() {
    // The handler needs just the state, so it holds that and not the page.
    QPointer<AppState> st = _state;
    const QString label = t(QStringLiteral("Wear backgrounds shared with you"));
    auto fields = kit::SettingRowFields::titled(label).with([&](auto &r) {
        r.icon = lucide::refreshCw;
        // Counts as on until the user has stored something else. The flag is one for all
        // conversations, which is why this section appears on the page for every chat alone.
        r.valueWidget = pickerSwitch(_state->flag(QStringLiteral("bg_accept"), true), label, [st](bool on) {
            if (st)
                st->setFlag(QStringLiteral("bg_accept"), on);
        });
    });
    auto *section = new kit::PaneSection(
        t(QStringLiteral("Shared backgrounds")), {pickerRow(std::move(fields), QStringLiteral("background-accept"))},
        t(QStringLiteral("Someone with Stelvane can sync a conversation's background with you, and you with them, from "
                         "the conversation's header. It travels as a text in the conversation. Off, theirs is not worn here.")));
    section->setObjectName(QStringLiteral("background-shared"));
    return section;
}

} // namespace quorvel
