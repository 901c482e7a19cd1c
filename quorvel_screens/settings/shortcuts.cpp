/*
 * Builds the pane that lists the key commands with their current keys, and the page that records
 * new keys for one of them. Rows read the shared Keys object while they are built and write to it
 * through set, reset and resetAll; nothing here updates a row afterwards, so the pane has to be
 * made again when the keys change. Pressing a row opens a sheet of choices, one of which pushes
 * the recorder. There a key press leads to a recording and a rebuild, and saving writes the keys,
 * shows a toast and pops the page. Callbacks can outlive what they act on, so they hold weak
 * pointers and test them first.
 */
#include "quorvel_screens/settings/shortcuts.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/key_route.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::settings_screens {

using shell::KeyBinding;
using shell::KeyCommand;
using shell::Keys;
namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {

QString tr(const char *english) { return t(QString::fromUtf8(english)); }
QString labelOf(KeyCommand c) { return t(QString::fromUtf8(shell::infoOf(c).label)); }

// Hands the widget back so that it can be named inside an expression, such as the list of rows of
// a section.
QWidget *named(QWidget *w, const QString &name) {
    w->setObjectName(name);
    return w;
}

// Makes the row of one command with its keys on a cap. The cap shows the binding of this moment;
// the press handler asks Keys again when it runs.
QWidget *shortcutRow(Keys *keys, KeyCommand command) {
    const shell::KeyCommandInfo &info = shell::infoOf(command);
    const auto binding = keys->of(command);
    // An empty binding means the command is on no key: the cap then reads "None" and is dimmed.
    auto *cap = new KeyCap(binding ? binding->label() : tr("None"), !binding);
    QPointer<Keys> k = keys;
    auto *row = new kit::SettingRow(kit::SettingRowFields::titled(QString::fromUtf8(info.label)).with([&](auto &r) {
        if (info.hint)
            r.subtitle = t(QString::fromUtf8(info.hint));
        r.valueWidget = cap;
        r.onPress = [] {}; // set below, once the row exists
    }));
    // The row's press shows the choices; it needs the row as context.
    QPointer<kit::SettingRow> self = row;
    // The command is captured by value and the two objects weakly, because the handler runs long
    // after this function has returned.
    auto press = [k, command, self] {
        if (!k || !self)
            return;
        // Read at the press and not taken from the row, so the choices fit the keys as they are
        // now.
        const auto now = k->of(command);
        QList<kit::Choice> choices;
        choices.append({QStringLiteral("Change the keys"), lucide::keyboard, [k, command, self] {
                            if (k && self)
                                kit::common::push(self, new KeyRecorder(k, command));
                        }});
        // Clearing makes sense only for a command that has keys. Setting nullopt is how a command
        // is put on no key, which differs from reset, the way back to its default.
        if (now)
            choices.append({QStringLiteral("Use no key"), lucide::x, [k, command] {
                                if (k)
                                    k->set(command, std::nullopt);
                            }});
        // Offered when the binding differs from the default, and also whenever the command is on
        // no key. A default that is itself empty gives the label "Put back on no key".
        if (k->changed(command) || !now) {
            const auto def = shell::defaultBinding(command);
            choices.append({tr("Put back on ") + (def ? def->label() : tr("no key")), lucide::undo2, [k, command] {
                                if (k)
                                    k->reset(command);
                            }});
        }
        kit::ChoicesOptions o;
        o.title = settings_shortcuts::choiceTitle(*k, command);
        kit::common::showChoices(self, choices, o);
    };
    if (row->pressable())
        row->pressable()->setOnTap(press);
    // Built from the command's name and not its label, so the object name stays the same in every
    // language.
    row->setObjectName(QStringLiteral("shortcut-") + QString::fromUtf8(info.name));
    return row;
}

// The title comes in as English: it is translated here for the switch's spoken label, while the
// row is given the English text. The key names the row, and with "-switch" added it names the
// switch.
QWidget *switchRow(const QString &title, bool value, std::function<void(bool)> onChanged, const QString &key) {
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setValue(value);
    sw->setSemanticLabel(t(title));
    sw->setOnChanged(std::move(onChanged));
    sw->setObjectName(key + QStringLiteral("-switch"));
    auto *row = new kit::SettingRow(kit::SettingRowFields::titled(title).with([&](auto &r) {
        r.icon = lucide::mic;
        r.valueWidget = sw;
    }));
    return named(row, key);
}

} // namespace

namespace settings_shortcuts {

QString choiceTitle(const Keys &keys, KeyCommand command) {
    const auto b = keys.of(command);
    return labelOf(command) + QStringLiteral(": ") + (b ? b->label() : tr("on no key"));
}

// Without tookFrom the text is one sentence, such as "Mute is on Ctrl+M". With it a second one
// follows: "Mute is on Ctrl+M. Search is on no key now."
QString savedToast(KeyCommand command, const KeyBinding &binding, std::optional<KeyCommand> tookFrom) {
    QString text = labelOf(command) + tr(" is on ") + binding.label();
    if (tookFrom)
        text += QStringLiteral(". ") + labelOf(*tookFrom) + tr(" is on no key now.");
    return text;
}

// The parts are returned without a parent, so the caller has to put them in one. With no Keys the
// list is empty, and even the push-to-talk switch is left out.
QList<QWidget *> shortcutsPane(Keys *keys, AppState *state, bool miniWindow) {
    QList<QWidget *> parts;
    if (!keys)
        return parts;
    QPointer<AppState> st = state;
    // A missing state and a flag that was never set both read as off.
    const bool ptt = state && state->flag(QStringLiteral("push_to_talk"), false);
    parts << new kit::PaneSection(
        QString(), {switchRow(QStringLiteral("Push to talk"), ptt,
                              [st](bool on) {
                                  if (st)
                                      st->setFlag(QStringLiteral("push_to_talk"), on);
                              },
                              QStringLiteral("push-to-talk"))});
    // Groups are collected in the order they first appear, so the command list decides the order
    // of the sections. The second pass then gathers a group's commands even when they are not
    // neighbours: groups A, B, A give section A with two rows and then section B.
    QStringList groups;
    for (KeyCommand c : shell::allKeyCommands()) {
        const QString g = QString::fromUtf8(shell::infoOf(c).group);
        if (!groups.contains(g))
            groups << g;
    }
    for (const QString &g : groups) {
        QList<QWidget *> rows;
        for (KeyCommand c : shell::allKeyCommands()) {
            if (QString::fromUtf8(shell::infoOf(c).group) != g || (c == KeyCommand::miniWindow && !miniWindow))
                continue;
            rows << shortcutRow(keys, c);
        }
        // The comparisons use the English group name from the command table. Renaming a group
        // there without changing it here drops its footer without any error.
        QString footer;
        if (g == u"Writing")
            footer = tr("Keys alone, such as push to talk on the ` key, wait while you type, so the key still types. "
                        "Keys with Ctrl or Alt work anywhere.");
        else if (g == u"Conversations")
            footer = tr("Next and previous step through the list as it is sorted and filtered now.");
        auto *section = new kit::PaneSection(t(g), rows, {}, footer);
        // Also made from the English name, lowercased and with hyphens for spaces: "In a call"
        // would give "shortcuts-in-a-call".
        section->setObjectName(QStringLiteral("shortcuts-") + g.toLower().replace(u' ', u'-'));
        parts << section;
    }
    QPointer<Keys> k = keys;
    auto *reset = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Put every shortcut back")).with([&](auto &r) {
        r.icon = lucide::undo2;
        // Decided while the pane is built; it is right for later changes only because the pane is
        // then made again.
        r.disabled = !keys->anyChanged();
        r.onPress = [] {};
    }));
    QPointer<kit::SettingRow> resetRow = reset;
    // When nothing has changed the empty handler given above stays in place, so a press does
    // nothing.
    if (reset->pressable() && keys->anyChanged())
        reset->pressable()->setOnTap([k, resetRow] {
            if (!k)
                return;
            // Toasted first: the pane is made again when the keys change.
            if (resetRow)
                kit::common::toast(resetRow, tr("Every shortcut is back on its own keys"));
            k->resetAll();
        });
    parts << named(new kit::PaneSection(QString(), {named(reset, QStringLiteral("shortcuts-reset"))}),
                   QStringLiteral("shortcuts-reset-section"));
    return parts;
}

} // namespace settings_shortcuts

// ---- key cap

KeyCap::KeyCap(const QString &text, bool dimmed, QWidget *parent) : kit::Restyled<QWidget>(parent), _dimmed(dimmed) {
    setObjectName(QStringLiteral("key-cap"));
    _label = new QLabel(text);
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignCenter);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(8, 3, 8, 3);
    lay->addWidget(_label);
    // Presses go through the cap to the row beneath, which keeps the whole row one press target.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keys read left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
}

QString KeyCap::text() const { return _label->text(); }

// The dimming was fixed at construction, so a command that gains or loses its keys needs a new
// cap.
void KeyCap::applyTokens(const brisomar::Tokens &tk) {
    const QColor ink = tk.color(_dimmed ? QStringLiteral("app-ink-3") : QStringLiteral("app-ink"));
    kit::inkLabel(_label,
                  kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink, std::nullopt, false, 0,
                                QStringLiteral("medium")),
                  ink);
}

void KeyCap::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = tk->radius(QStringLiteral("sm"));
    p.setPen(QPen(tk->color(QStringLiteral("brisomar-border-subtle")), 1));
    p.setBrush(tk->color(QStringLiteral("app-paper-2")));
    // A 1 px pen is centred on its path. Moving the path in by half a pixel keeps the line whole
    // and inside the widget: a cap 40 px wide is outlined from 0.5 to 39.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// ---- recorder

namespace {

// A wrapped line of small text in an ink of the tokens, or a fixed colour.
class SmallText : public kit::Restyled<QLabel> {
public:
    // The ink is a token's name, looked up whenever tokens are applied, so it follows the theme. A
    // fixed colour wins and the name is then never looked up, which is why the warning can pass an
    // empty one.
    SmallText(const QString &text, QString ink, std::optional<QColor> fixed = std::nullopt)
        : Restyled(text), _ink(std::move(ink)), _fixed(fixed) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
    }

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        const QColor ink = _fixed ? *_fixed : tk.color(_ink);
        kit::inkLabel(this, kit::pageText(tk, tk.fontSize(QStringLiteral("sm")), ink), ink);
    }

private:
    QString _ink;
    std::optional<QColor> _fixed;
};

class RecordedBox : public kit::Restyled<QLabel> {
public:
    using Restyled::Restyled;
    // Read in applyTokens alone, so changing it later shows nothing until tokens are applied
    // again. The recorder sets it right after construction.
    bool waiting = true;

protected:
    void applyTokens(const brisomar::Tokens &tk) override {
        QFont f = kit::pageText(tk, tk.lenOf(QStringLiteral("1.6rem"))).font();
        f.setBold(true);
        setFont(f);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText,
                     tk.color(waiting ? QStringLiteral("app-ink-3") : QStringLiteral("app-ink")));
        setPalette(pal);
        const int gap = int(tk.space(6));
        setContentsMargins(0, gap, 0, gap);
    }
};

} // namespace

KeyRecorder::KeyRecorder(Keys *keys, KeyCommand command, QWidget *parent)
    : QWidget(parent), _keys(keys), _command(command) {
    setObjectName(QStringLiteral("key-recorder"));
    _body = new QWidget;
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(16, 8, 16, 24);
    // This layout must stay the first item of the column: rebuild finds it at index 0 and empties
    // it, while the stretch below stays and holds the content at the top.
    auto *inner = new QVBoxLayout;
    col->addLayout(inner);
    col->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = QString::fromUtf8(shell::infoOf(command).label);
    o.body = _body;
    o.showBack = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(page);
    QPointer<KeyRecorder> self = this;
    // A recorder that is hidden, or already gone, does not claim keys.
    stelvane::view::addKeyHandler(this, [self](const QKeyEvent &e) { return self && self->isVisible() && self->key(e); });
    rebuild();
}

KeyRecorder::~KeyRecorder() = default;

// Claims what it is given, releases and unusable presses included, so that keys being recorded do
// not also act as shortcuts. Once the page is closing it returns false and lets them through.
bool KeyRecorder::key(const QKeyEvent &e) {
    if (_closed)
        return false;
    if (e.type() != QEvent::KeyPress)
        return true;
    // Other modifier bits, such as Qt's keypad flag, are dropped so that they cannot make a bare
    // Escape look like a combination.
    const Qt::KeyboardModifiers held =
        e.modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // Escape leaves only when pressed alone; with Ctrl, Alt, Shift or Meta it goes on to be tried
    // as a binding.
    if (e.key() == Qt::Key_Escape && held == Qt::NoModifier) {
        close();
        return true;
    }
    // A press that makes no binding leaves the earlier recording as it was; one that does replaces
    // it.
    if (const auto b = KeyBinding::pressed(e)) {
        _recorded = b;
        rebuild();
    }
    return true;
}

// Reserved keys are tested first because they cannot be saved at all. A clash with another command
// is merely announced, as saving is still allowed.
QString KeyRecorder::warning() const {
    if (!_recorded || !_keys)
        return {};
    if (const auto use = shell::reservedFor(*_recorded))
        return _recorded->label() + tr(" is ") + t(*use) + tr(" everywhere you type. Choose other keys.");
    if (const auto other = _keys->usedBy(*_recorded, _command))
        return labelOf(*other) + tr(" is on these keys now. Saving takes them from it.");
    return {};
}

bool KeyRecorder::canSave() const { return _recorded && !shell::reservedFor(*_recorded); }

void KeyRecorder::save() {
    if (!canSave() || !_keys)
        return;
    // Asked before set, which can change the answer: the toast has to name the command that held
    // these keys until now.
    const auto other = _keys->usedBy(*_recorded, _command);
    const QString toast = settings_shortcuts::savedToast(_command, *_recorded, other);
    _keys->set(_command, *_recorded);
    // Shown before close, because closing pops this page and the toast needs it as its context.
    kit::common::toast(this, toast);
    close();
}

void KeyRecorder::close() {
    if (_closed)
        return;
    // Set before the pop, so a key or a second call arriving meanwhile can neither record nor pop
    // another page.
    _closed = true;
    if (auto *nav = stelvane::view::Navigator::of(this))
        nav->pop();
}

// Makes the whole content anew from _recorded. It runs after each recording, which keeps the
// warning and the Save row's disabled state in step with canSave.
void KeyRecorder::rebuild() {
    auto *inner = static_cast<QVBoxLayout *>(_body->layout()->itemAt(0)->layout());
    while (QLayoutItem *item = inner->takeAt(0)) {
        // takeAt hands over the layout item, which is deleted at once; the widget is left to the
        // event loop.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QList<QWidget *> parts;
    _explain = new SmallText(_recorded ? tr("Press other keys to change them, or save these.")
                                       : tr("Press the keys you want, all together. Esc leaves it as it was."),
                             QStringLiteral("app-ink-2"));
    _explain->setObjectName(QStringLiteral("recorder-explain"));
    _explain->setContentsMargins(12, 12, 12, 0);
    parts << _explain;
    // The old label is on its way out, so the pointer is cleared and stays null when there is
    // nothing to warn about.
    _warning = nullptr;
    const QString warn = warning();
    if (!warn.isEmpty()) {
        _warning = new SmallText(warn, {}, QColor(QStringLiteral("#c27c0e")));
        _warning->setContentsMargins(12, 6, 12, 0);
        _warning->setObjectName(shell::reservedFor(*_recorded) ? QStringLiteral("reserved-keys")
                                                               : QStringLiteral("clashing-keys"));
        parts << _warning;
    }
    auto *shown = new RecordedBox(_recorded ? _recorded->label() : tr("Waiting for keys…"));
    shown->waiting = !_recorded;
    shown->setAlignment(Qt::AlignCenter);
    shown->setTextFormat(Qt::PlainText);
    shown->setObjectName(QStringLiteral("recorded-keys"));
    shown->setLayoutDirection(Qt::LeftToRight);
    _shown = shown;
    parts << shown;
    QPointer<KeyRecorder> self = this;
    auto *saveRow = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Save")).with([&](auto &r) {
        r.icon = lucide::check;
        r.disabled = !canSave();
        r.onPress = [self] {
            if (self)
                self->save();
        };
    }));
    saveRow->setObjectName(QStringLiteral("recorder-save"));
    _saveRow = saveRow;
    parts << saveRow;
    inner->addWidget(new kit::PaneSection(QString(), parts));
}

} // namespace quorvel::settings_screens
