/*
 * Builds the settings rows, the key page, the voices page and the in-call banner through which a
 * person steers a VoiceChanger. Settings live in that shared object: a press calls one of its
 * methods, and its changed signal makes the rows, the voices page and the banner read it again.
 * Rows and pages wait for their Polish event to make their content, and later swap it whole
 * through placeNew. The key page swaps only its save row, so the field being typed in stays.
 * Handlers and coroutines hold QPointers and check them again after waiting, because a page or the
 * changer can be gone by then.
 */
#include "quorvel_screens/call_addons/voice_changer_screen.h"

#include "quorvel_messaging/call_addons/call_addons.h"
#include "quorvel_messaging/call_addons/live_changer.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_voice/video/video_engine.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScroller>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

namespace lucide = stelvane::icons::lucide;

// Sentences with a name or number in them are passed in pieces, so each piece is looked up with
// its own leading and trailing spaces. Changing a space in a caller's literal changes the text
// that is looked up.
QString changerWords(const QString &text)
{
    return brisomar::words::t(text);
}

// Gives the fallback both where no theme is found from the widget and where the theme throws for
// an unknown colour name, so callers can use the result without checking it.
QColor changerInk(const QWidget *w, const char *name, QColor fallback)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    if (!tokens)
        return fallback;
    try {
        return tokens->color(QString::fromLatin1(name));
    } catch (const std::exception &) {
        return fallback;
    }
}

// Without a theme a step is 4 wide, so changerSpace(w, 3) gives 12. The result is a double, and
// callers that set layout margins cut it to an int.
double changerSpace(const QWidget *w, int n)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return tokens ? tokens->space(n) : 4.0 * n;
}

QWidget *changerScrolled(QWidget *body)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(body);
    // QScrollArea::setWidget turns the body's background filling on, so both calls that turn
    // filling off have to come after it. Set earlier, the body's would be undone and the page's
    // own background covered.
    area->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    return area;
}

// The spacing is read from ink, the screen itself, because body is a new widget with no parent yet
// when the pages call this, so no theme could be reached from it.
QVBoxLayout *changerColumn(QWidget *body, const QWidget *ink)
{
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(int(changerSpace(ink, 4)), int(changerSpace(ink, 2)), int(changerSpace(ink, 4)),
                               int(changerSpace(ink, 8)));
    column->setSpacing(int(changerSpace(ink, 3)));
    return column;
}

brisomar::BrisomarSwitch *changerSwitch(const QString &label, bool value, bool disabled, std::function<void(bool)> on)
{
    // Named for assistive technology; the row's title says it on screen.
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setSemanticLabel(label);
    sw->setValue(value);
    sw->setDisabled(disabled);
    sw->setOnChanged(std::move(on));
    return sw;
}

// The label is looked up as it is written and only then put in lower case for use inside a
// sentence. Lowering it first would look up a different text.
QString lowerLabel(const QString &label)
{
    return changerWords(label).toLower();
}

// Swaps the holder's one widget for the next and updates the caller's pointer through the
// reference. The old widget is hidden at once but deleted later, because the swap can run inside a
// press handler that belongs to it, such as a row's switch setting a value that makes the row
// rebuild. A null current, as on the first build, skips the removal.
void placeNew(QVBoxLayout *holder, QWidget *&current, QWidget *next)
{
    // Read before the old widget is hidden, as hiding it moves the keyboard focus elsewhere. With
    // nothing focused isAncestorOf gets null and answers false.
    const bool hadFocus = current && current->isAncestorOf(QApplication::focusWidget());
    if (current) {
        holder->removeWidget(current);
        // The old widget remains in the tree until the event loop deletes it. Clearing its name
        // makes a search by object name find only the new one meanwhile.
        current->setObjectName(QString());
        current->hide();
        current->deleteLater();
    }
    current = next;
    holder->addWidget(next);
    // Delivers the Polish event now, so that anything made or styled on that event is there before
    // the layout passes below measure the widget.
    next->ensurePolished();
    // The new row takes its place before its own parts are laid out in it.
    holder->activate();
    if (next->layout())
        next->layout()->activate();
    next->show();
    if (hadFocus)
        next->setFocus(Qt::TabFocusReason);
}

// Uses the video engines found in scope from the given widget, else the media player ones. Nobody
// awaits the task, and dropping a QCoro task doesn't stop its coroutine, so the clip goes on after
// this returns and the caller doesn't learn how it ended.
void changerPlay(QWidget *from, const QString &address)
{
    const auto *engines = stelvane::view::Scope<stelvane::voice::video::VideoEngines>::peek(from);
    auto t = Soundboard::playClip(engines ? *engines : stelvane::voice::video::VideoEngines::mediaPlayer(), address, 1.0);
    Q_UNUSED(t);
}

} // namespace

QString elevenLabsSite()
{
    return QStringLiteral("elevenlabs.io");
}

// ---- The rows ----

VoiceChangerRow::VoiceChangerRow(VoiceChangerRowKind kind, QPointer<VoiceChanger> changer, QWidget *parent)
    : QWidget(parent), _kind(kind), _changer(std::move(changer))
{
    // Only the empty holder is made here, since the theme is looked up through the widget's
    // parents and those may not be in place yet. With this as the connection's context, the signal
    // stops reaching the row once it is destroyed.
    _holder = new QVBoxLayout(this);
    _holder->setContentsMargins(0, 0, 0, 0);
    if (_changer)
        connect(_changer, &VoiceChanger::changed, this, [this] { build(); });
}

// The first Polish builds the row unless a changed signal has already done so. Later builds come
// from that signal alone.
bool VoiceChangerRow::event(QEvent *e)
{
    if (e->type() == QEvent::Polish && !_row)
        build();
    return QWidget::event(e);
}

// Makes a fresh inner row from the changer's present state and puts it in the old one's place. If
// the changer is gone, the row on screen stays as it was.
void VoiceChangerRow::build()
{
    if (!_changer)
        return;
    // placeNew wants a QWidget pointer by reference and _row is a SettingRow pointer, so a local
    // stands in for it and _row is set afterwards.
    QWidget *current = _row;
    kit::SettingRow *next = make(*_changer);
    placeNew(_holder, current, next);
    _row = next;
}

namespace {

// Like the other fields functions, fills f from the changer's state now and returns the object
// name for the row. The subtitle has three cases: the device effect, ElevenLabs when ready, and
// ElevenLabs still lacking its key or voice.
QString fieldsLive(kit::SettingRowFields &f, VoiceChanger &vc, QPointer<VoiceChanger> changer)
{
    const bool onDevice = vc.way() == CallVoiceWay::device;
    f.icon = lucide::audioLines;
    f.title = changerWords(QStringLiteral("Change my voice in calls"));
    if (onDevice)
        f.subtitle = changerWords(QStringLiteral("In space calls everyone hears you as ")) + lowerLabel(vc.effect().label) +
                     changerWords(QStringLiteral(" as you speak. It's made on this device: free, and nothing is sent anywhere."));
    else if (vc.ready())
        f.subtitle = changerWords(QStringLiteral(
            "In space calls, each thing you say goes to ElevenLabs and is heard in the voice you chose, a second or "
            "two after you say it. Your own voice is never heard. It costs what your ElevenLabs plan charges per "
            "minute."));
    else
        f.subtitle = changerWords(QStringLiteral("Once there is an ElevenLabs key and a voice."));
    // Being paused counts only for the ElevenLabs way. With callReady and live true and paused
    // true, the ElevenLabs way shows the switch off and disabled, while the device way shows it on
    // and usable. The stored live value isn't touched by this.
    const bool shown = vc.callReady() && vc.live() && (onDevice || !vc.paused());
    const bool off = !vc.callReady() || (!onDevice && vc.paused());
    f.extra = changerSwitch(f.title, shown, off, [changer](bool on) {
        if (changer)
            changer->setLive(on);
    });
    return QStringLiteral("changer-live");
}

// Shows which way is in use and offers both in a list of choices. Each choice checks the changer
// again for itself, because it runs later than the press that opened the list.
QString fieldsCallWay(kit::SettingRowFields &f, VoiceChanger &vc, QPointer<VoiceChangerRow> self, QPointer<VoiceChanger> changer)
{
    const bool onDevice = vc.way() == CallVoiceWay::device;
    f.icon = lucide::gauge;
    f.title = changerWords(QStringLiteral("How calls are changed"));
    f.subtitle = onDevice ? changerWords(QStringLiteral("Instantly, on this device."))
                          : changerWords(QStringLiteral("By ElevenLabs: a realistic voice, a second or two behind."));
    f.value = onDevice ? changerWords(QStringLiteral("On this device")) : QStringLiteral("ElevenLabs");
    f.onPress = [self, changer] {
        if (!self || !changer)
            return;
        QList<kit::Choice> choices;
        kit::Choice device{QStringLiteral("On this device"), lucide::smartphone, [changer] {
                               if (changer)
                                   changer->setWay(CallVoiceWay::device);
                           }};
        device.detail = QStringLiteral("Instant and free. An effect: deeper, higher, robot and more.");
        kit::Choice eleven{QStringLiteral("By ElevenLabs"), lucide::audioLines, [changer] {
                               if (changer)
                                   changer->setWay(CallVoiceWay::elevenlabs);
                           }};
        eleven.detail = QStringLiteral(
            "Sounds like a real person, but heard a second or two after you speak. Needs your ElevenLabs key.");
        choices << device << eleven;
        kit::ChoicesOptions o;
        o.title = changerWords(QStringLiteral("How should your voice be changed in calls?"));
        kit::common::showChoices(self, choices, o);
    };
    return QStringLiteral("changer-way");
}

// The chosen effect stays visible while calls go by ElevenLabs, but the row is disabled and gives
// the reason, as the effect has no part in that way.
QString fieldsEffect(kit::SettingRowFields &f, VoiceChanger &vc, QPointer<VoiceChangerRow> self, QPointer<VoiceChanger> changer)
{
    const bool onDevice = vc.way() == CallVoiceWay::device;
    const VoiceEffect now = vc.effect();
    f.icon = lucide::wandSparkles;
    f.title = changerWords(QStringLiteral("Voice in calls"));
    f.subtitle = changerWords(now.about);
    f.value = changerWords(now.label);
    if (!onDevice) {
        f.disabled = true;
        f.reason = changerWords(QStringLiteral("Calls are changed by ElevenLabs"));
    }
    f.onPress = [self, changer] {
        if (!self || !changer)
            return;
        // Read at the press and not taken from the build, so the tick marks the effect in force
        // when the list opens.
        const VoiceEffect current = changer->effect();
        QList<kit::Choice> choices;
        for (const VoiceEffect &effect : VoiceEffect::all()) {
            kit::Choice c{effect.label, effect == current ? lucide::check : lucide::audioLines, [changer, effect] {
                              if (changer)
                                  changer->setEffect(effect);
                          }};
            c.detail = effect.about;
            choices << c;
        }
        kit::ChoicesOptions o;
        o.title = changerWords(QStringLiteral("Your voice in calls"));
        kit::common::showChoices(self, choices, o);
    };
    return QStringLiteral("changer-effect");
}

// Only what keyEnd returns is put on screen, never the whole key. The press opens the key page
// with or without a key held, because the same page takes a replacement.
QString fieldsKey(kit::SettingRowFields &f, VoiceChanger &vc, QPointer<VoiceChangerRow> self, QPointer<VoiceChanger> changer)
{
    f.icon = lucide::keyRound;
    f.title = changerWords(QStringLiteral("ElevenLabs key"));
    if (vc.hasKey()) {
        f.subtitle = changerWords(QStringLiteral("Kept on this device, in a file only you can read."));
        f.value = changerWords(QStringLiteral("Ends in ")) + vc.keyEnd();
    } else {
        f.subtitle = changerWords(QStringLiteral("Your own, from ")) + elevenLabsSite() +
                     changerWords(QStringLiteral(" › Developers › API keys. Using it costs what your plan charges."));
        f.value = changerWords(QStringLiteral("Add"));
    }
    f.onPress = [self, changer] {
        if (self && changer)
            kit::common::push(self, new VoiceChangerKeyScreen(changer));
    };
    return QStringLiteral("changer-key");
}

// Names of up to 22 characters are shown whole. One of 23 is cut to its first 21, trimmed of an
// end space, and given an ellipsis, so the value is never longer than 22. The voice's own
// description is used as it is, without being looked up as the app's words are.
QString fieldsVoice(kit::SettingRowFields &f, VoiceChanger &vc, QPointer<VoiceChangerRow> self, QPointer<VoiceChanger> changer)
{
    f.icon = lucide::audioLines;
    f.title = changerWords(QStringLiteral("Voice"));
    const auto voice = vc.voice();
    if (!voice)
        f.subtitle = changerWords(QStringLiteral("Whose voice your voice messages go out in."));
    else if (!voice->about.isEmpty())
        f.subtitle = voice->about;
    else
        f.subtitle = changerWords(QStringLiteral("Your voice messages go out in this voice."));
    // A long name leaves room for the subtitle.
    f.value = voice ? (voice->name.size() > 22 ? voice->name.left(21).trimmed() + u'…' : voice->name)
                    : changerWords(QStringLiteral("Choose"));
    if (!vc.hasKey()) {
        f.disabled = true;
        f.reason = changerWords(QStringLiteral("Add your ElevenLabs key first"));
    }
    // The voices page gets a player that works from this row, so the engines are looked up from
    // the row's place in the tree. If the row is gone by the time a sample is pressed, nothing
    // plays.
    f.onPress = [self, changer] {
        if (self && changer)
            kit::common::push(self, new VoiceChangerVoicesScreen(changer, [self](QString address) {
                                  if (self)
                                      changerPlay(self, address);
                              }));
    };
    return QStringLiteral("changer-voice");
}

// The switch is the reverse of the changer's paused state: on calls setPaused(false). Until there
// is a key and a voice it is off and disabled. The same paused state also holds back the calls
// switch when calls go by ElevenLabs.
QString fieldsOn(kit::SettingRowFields &f, VoiceChanger &vc, QPointer<VoiceChanger> changer)
{
    f.icon = lucide::mic;
    f.title = changerWords(QStringLiteral("Change my voice messages"));
    if (!vc.ready())
        f.subtitle = changerWords(QStringLiteral("Once there is a key and a voice."));
    else if (vc.paused())
        f.subtitle = changerWords(QStringLiteral("Off: they go out in your own voice, and nothing is sent to ElevenLabs."));
    else
        f.subtitle = changerWords(QStringLiteral(
            "Each one goes to ElevenLabs to be changed before it is sent. If it can't be changed it isn't sent."));
    f.extra = changerSwitch(f.title, vc.ready() && !vc.paused(), !vc.ready(), [changer](bool on) {
        if (changer)
            changer->setPaused(!on);
    });
    return QStringLiteral("changer-on");
}

// This switch is never disabled, so the choice can be made before there is a key.
QString fieldsClean(kit::SettingRowFields &f, VoiceChanger &vc, QPointer<VoiceChanger> changer)
{
    f.icon = lucide::ear;
    f.title = changerWords(QStringLiteral("Take out background noise"));
    f.subtitle = changerWords(QStringLiteral("The room behind you is removed before the voice is changed."));
    f.extra = changerSwitch(f.title, vc.clean(), false, [changer](bool on) {
        if (changer)
            changer->setClean(on);
    });
    return QStringLiteral("changer-clean");
}

// The title takes the danger colour only while there is a key to forget. Without one the row is
// disabled and keeps its ordinary ink.
QString fieldsForget(kit::SettingRowFields &f, VoiceChanger &vc, QPointer<VoiceChangerRow> self, QPointer<VoiceChanger> changer)
{
    f.icon = lucide::trash;
    f.title = changerWords(QStringLiteral("Forget the key"));
    if (vc.hasKey())
        f.titleInk = changerInk(self, "app-danger", QColor(0xB3, 0x26, 0x1E));
    f.subtitle = changerWords(QStringLiteral(
        "Takes the key, the voice and the list of voices off this device. The key itself stays in your ElevenLabs "
        "account until you delete it there."));
    f.disabled = !vc.hasKey();
    f.onPress = [self, changer] {
        if (!self || !changer)
            return;
        kit::Choice forget{QStringLiteral("Forget it"), lucide::trash,
                           [self, changer] {
                               if (!changer)
                                   return;
                               // The pointers are passed as parameters and not captured, because a
                               // coroutine copies its parameters into its frame. Captures would
                               // belong to the lambda object, which is gone at the end of this
                               // statement while the coroutine still waits.
                               [](QPointer<VoiceChangerRow> row, QPointer<VoiceChanger> vc) -> QCoro::Task<void> {
                                   co_await vc->forget();
                                   // The row here is the outer VoiceChangerRow, which stays in
                                   // place when forgetting the key makes its inner row rebuild. It
                                   // can still be destroyed during the wait if the person leaves
                                   // the page.
                                   if (row)
                                       kit::common::toast(row, changerWords(QStringLiteral(
                                                                   "Forgotten. Voice messages go out in your own voice.")));
                               }(self, changer);
                           },
                           true};
        kit::ChoicesOptions o;
        o.title = changerWords(QStringLiteral("Forget your ElevenLabs key on this device?"));
        kit::common::showChoices(self, {forget}, o);
    };
    return QStringLiteral("changer-forget");
}

} // namespace

// Turns the row's kind into a new SettingRow. The handlers put into f outlive this call, so they
// get QPointers and not the reference. A new kind needs a case here and a place in
// voiceChangerRows.
kit::SettingRow *VoiceChangerRow::make(VoiceChanger &vc)
{
    QPointer<VoiceChanger> changer(&vc);
    QPointer<VoiceChangerRow> self(this);
    kit::SettingRowFields f;
    QString key;
    switch (_kind) {
    case VoiceChangerRowKind::live: key = fieldsLive(f, vc, changer); break;
    case VoiceChangerRowKind::callWay: key = fieldsCallWay(f, vc, self, changer); break;
    case VoiceChangerRowKind::effect: key = fieldsEffect(f, vc, self, changer); break;
    case VoiceChangerRowKind::key: key = fieldsKey(f, vc, self, changer); break;
    case VoiceChangerRowKind::voice: key = fieldsVoice(f, vc, self, changer); break;
    case VoiceChangerRowKind::on: key = fieldsOn(f, vc, changer); break;
    case VoiceChangerRowKind::clean: key = fieldsClean(f, vc, changer); break;
    case VoiceChangerRowKind::forget: key = fieldsForget(f, vc, self, changer); break;
    }
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(key);
    return row;
}

// The order of this list is the order the rows are handed over in. They are made without a parent,
// so whoever takes the list has to place them.
QList<QWidget *> voiceChangerRows(QPointer<VoiceChanger> changer)
{
    QList<QWidget *> rows;
    for (auto kind : {VoiceChangerRowKind::live, VoiceChangerRowKind::callWay, VoiceChangerRowKind::effect,
                      VoiceChangerRowKind::key, VoiceChangerRowKind::voice, VoiceChangerRowKind::on,
                      VoiceChangerRowKind::clean, VoiceChangerRowKind::forget})
        rows << new VoiceChangerRow(kind, changer);
    return rows;
}

// ---- The key page ----

VoiceChangerKeyScreen::VoiceChangerKeyScreen(QPointer<VoiceChanger> changer, QWidget *parent)
    : QWidget(parent), _changer(std::move(changer))
{
    // This page doesn't listen to the changer's changed signal. Rebuilding it on each change would
    // throw away a key that is half typed, so whether a key is held is read in build and refresh
    // instead.
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
}

bool VoiceChangerKeyScreen::event(QEvent *e)
{
    if (e->type() == QEvent::Polish && !_field)
        build();
    return QWidget::event(e);
}

// Makes the page once. The field, the save box and the problem line must all exist before refresh
// runs at the end, as it reads the first and fills the other two. _field being set is also what
// tells event not to build again.
void VoiceChangerKeyScreen::build()
{
    auto *body = new QWidget;
    auto *column = changerColumn(body, this);
    column->addWidget(new kit::SettingsCallout(
        lucide::info, changerWords(QStringLiteral(
                          "With this key, each voice message you send while Voice changer is on goes from this device to "
                          "ElevenLabs to be changed, and counts against your ElevenLabs plan. Stelvane's servers never "
                          "see the key or the recording."))));

    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("changer-key-field"));
    _field->setType(brisomar::BrisomarInputType::password);
    _field->setFieldSize(brisomar::BrisomarFieldSize::md);
    _field->setSemanticLabel(changerWords(QStringLiteral("ElevenLabs API key")));
    _field->setPlaceholder(changerWords(QStringLiteral("sk_…")));
    _field->setOnChanged([this](const QString &) { refresh(); });
    // Enter in the field goes straight to _save, past the save row and its disabled state, which
    // is why _save checks the same conditions itself.
    _field->setOnSubmitted([this](const QString &) {
        auto t = _save();
        Q_UNUSED(t);
    });
    // The field sits in from the card's edges.
    auto *fieldBox = new QWidget;
    auto *fieldLay = new QVBoxLayout(fieldBox);
    const int inset = int(changerSpace(this, 3));
    fieldLay->setContentsMargins(inset, inset, inset, inset);
    fieldLay->addWidget(_field);
    // An empty box that refresh fills, so the save row can be replaced without touching the field
    // beside it or losing the cursor.
    _saveBox = new QWidget;
    auto *saveLay = new QVBoxLayout(_saveBox);
    saveLay->setContentsMargins(0, 0, 0, 0);
    const bool held = _changer && _changer->hasKey();
    column->addWidget(new kit::PaneSection(
        held ? changerWords(QStringLiteral("A new key")) : changerWords(QStringLiteral("Your key")), {fieldBox, _saveBox},
        {},
        changerWords(QStringLiteral("At ")) + elevenLabsSite() +
            changerWords(QStringLiteral(", open Developers › API keys and create one. If you restrict it, let it use "
                                        "Voice Changer and read Voices."))));

    _problemLine = new QWidget;
    _problemLine->setObjectName(QStringLiteral("changer-key-problem"));
    auto *problemRow = new QHBoxLayout(_problemLine);
    problemRow->setContentsMargins(int(changerSpace(this, 2)), 0, int(changerSpace(this, 2)), 0);
    const QColor danger = changerInk(this, "app-danger", QColor(0xB3, 0x26, 0x1E));
    auto *mark = new brisomar::AppIcon(lucide::triangleAlert, 16);
    mark->setColor(danger);
    auto *sentence = new QLabel;
    sentence->setObjectName(QStringLiteral("changer-key-problem-text"));
    sentence->setTextFormat(Qt::PlainText);
    sentence->setWordWrap(true);
    QPalette pal = sentence->palette();
    pal.setColor(QPalette::WindowText, danger);
    sentence->setPalette(pal);
    problemRow->addWidget(mark, 0, Qt::AlignTop);
    problemRow->addWidget(sentence, 1);
    column->addWidget(_problemLine);
    column->addStretch(1);

    brisomar::QuorvelPageOptions o;
    o.heading = changerWords(QStringLiteral("ElevenLabs key"));
    auto *scrolled = changerScrolled(body);
    o.body = scrolled;
    o.showBack = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("changer-key-page"));
    layout()->addWidget(page);
    // Puts the first save row in its box and hides the problem line, which holds no text yet.
    refresh();
    page->ensurePolished();
    if (page->layout())
        page->layout()->activate();
}

// Brings the save row and the problem line in step with _busy, _problem, the field's text and
// whether a key is held. It runs on every edit, so it replaces the row only when its look would
// change.
void VoiceChangerKeyScreen::refresh()
{
    if (!_field || !_saveBox)
        return;
    const bool held = _changer && _changer->hasKey();
    kit::SettingRowFields f;
    f.icon = lucide::check;
    f.title = _busy ? changerWords(QStringLiteral("Asking ElevenLabs…"))
                    : held ? changerWords(QStringLiteral("Use this key instead")) : changerWords(QStringLiteral("Keep this key"));
    // Spaces alone count as an empty field.
    f.disabled = _busy || _field->text().trimmed().isEmpty();
    // The title and a sign for disabled or enabled together stand for the row's look. With no key
    // held, typing the first letter turns "Keep this key-" into "Keep this key+" and makes a new
    // row; the second letter gives the same text and leaves the row alone. It has to be put
    // together before f is moved into the row.
    const QString shown = f.title + (f.disabled ? u'-' : u'+');
    if (!_saveRow || shown != _saveShown) {
        f.onPress = [this] {
            auto t = _save();
            Q_UNUSED(t);
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("changer-key-save"));
        QWidget *current = _saveRow;
        placeNew(static_cast<QVBoxLayout *>(_saveBox->layout()), current, row);
        _saveRow = row;
        _saveShown = shown;
        // The page lays the new row out before it is drawn.
        if (layout())
            layout()->activate();
    }
    if (auto *text = _problemLine->findChild<QLabel *>(QStringLiteral("changer-key-problem-text")))
        text->setText(_problem.value_or(QString()));
    // The label was emptied above when there is no problem, and hiding the whole line takes away
    // its warning mark too.
    _problemLine->setVisible(_problem.has_value());
}

// Hands the typed key to the changer and waits for its answer: no value means the key was kept, a
// value is the sentence to show. On success it goes on to the voices page if no voice is chosen,
// else back.
QCoro::Task<void> VoiceChangerKeyScreen::_save()
{
    if (_busy || !_field || _field->text().trimmed().isEmpty() || !_changer)
        co_return;
    QPointer<VoiceChangerKeyScreen> self(this);
    QPointer<VoiceChanger> changer = _changer;
    // Set before the wait, so that pressing Enter again meanwhile returns at the top and doesn't
    // ask twice. The refresh that follows shows the waiting title and disables the row.
    _busy = true;
    _problem.reset();
    refresh();
    auto setting = changer->setKey(_field->text());
    const std::optional<QString> result = co_await std::move(setting);
    // The person may have left during the wait. A page that is gone or hidden must not show a
    // toast or move the navigator, which by then may be showing something else.
    if (!self || !self->isVisible())
        co_return;
    self->_busy = false;
    self->_problem = result;
    // A refused key stays in the field so that it can be corrected.
    if (result) {
        self->refresh();
        co_return;
    }
    // Takes the kept key off the screen. The refresh after it then finds an empty field and
    // disables the save row.
    self->_field->controller()->setValue(QString());
    self->refresh();
    const int n = changer ? int(changer->voices().size()) : 0;
    kit::common::toast(self, changerWords(QStringLiteral("Key kept. ")) + QString::number(n) + u' ' +
                                 (n == 1 ? changerWords(QStringLiteral("voice")) : changerWords(QStringLiteral("voices"))) +
                                 changerWords(QStringLiteral(" to choose from.")));
    auto *nav = stelvane::view::Navigator::of(self);
    if (!nav)
        co_return;
    const bool noVoice = !changer || !changer->voice();
    if (noVoice && changer) {
        // The samples play from the navigator and not from this page, because the page is popped
        // before the first one can be pressed.
        auto *voices = new VoiceChangerVoicesScreen(changer, [nav = QPointer<stelvane::view::Navigator>(nav)](QString a) {
            if (nav)
                changerPlay(nav, a);
        });
        // Popping before pushing puts the voices page in the key page's place, so going back from
        // it leads to where the key page was opened.
        nav->pop();
        nav->push(voices);
    } else {
        nav->pop();
    }
}

// ---- The voices page ----

VoiceChangerVoicesScreen::VoiceChangerVoicesScreen(QPointer<VoiceChanger> changer, std::function<void(QString)> playSample,
                                                   QWidget *parent)
    : QWidget(parent), _changer(std::move(changer)), _play(std::move(playSample))
{
    _holder = new QVBoxLayout(this);
    _holder->setContentsMargins(0, 0, 0, 0);
    if (_changer)
        connect(_changer, &VoiceChanger::changed, this, [this] { _rebuildLater.ask(); });
}

bool VoiceChangerVoicesScreen::event(QEvent *e)
{
    if (e->type() == QEvent::Polish && !_content)
        rebuild();
    return QWidget::event(e);
}

// placeNew sets _content through the reference, which also stops a later Polish event from
// building again.
void VoiceChangerVoicesScreen::rebuild()
{
    placeNew(_holder, _content, content());
}

// Builds the whole page anew, scroll area included, so after a rebuild the list starts from the
// top. Voices are copied out of the changer, and each handler keeps its own copy, so a list that
// is read again meanwhile doesn't change what a press means.
QWidget *VoiceChangerVoicesScreen::content()
{
    auto *body = new QWidget;
    auto *column = changerColumn(body, this);
    QList<QWidget *> rows;
    const std::vector<ChangerVoice> voices = _changer ? _changer->voices() : std::vector<ChangerVoice>{};
    const std::optional<ChangerVoice> chosen = _changer ? _changer->voice() : std::nullopt;
    QPointer<VoiceChangerVoicesScreen> self(this);
    if (voices.empty()) {
        auto *none = new QLabel(changerWords(QStringLiteral("No voices yet. Add your key, or read them again.")));
        none->setObjectName(QStringLiteral("changer-voices-none"));
        none->setTextFormat(Qt::PlainText);
        none->setWordWrap(true);
        none->setContentsMargins(int(changerSpace(this, 4)), int(changerSpace(this, 3)), int(changerSpace(this, 4)),
                                 int(changerSpace(this, 3)));
        QPalette pal = none->palette();
        pal.setColor(QPalette::WindowText, changerInk(this, "app-ink-3", Qt::gray));
        none->setPalette(pal);
        rows << none;
    }
    for (const ChangerVoice &voice : voices) {
        kit::SettingRowFields f;
        f.icon = chosen && *chosen == voice ? lucide::check : lucide::audioLines;
        f.title = voice.name;
        f.subtitle = voice.about;
        if (voice.sample) {
            auto *play = new brisomar::IconTap(lucide::play, changerWords(QStringLiteral("Hear ")) + voice.name);
            play->setObjectName(QStringLiteral("changer-voice-play-") + voice.id);
            play->setIconSize(18);
            const QString address = *voice.sample;
            // The player is optional, and calling an empty std::function throws, so it is checked
            // along with the page.
            connect(play, &QAbstractButton::clicked, this, [self, address] {
                if (self && self->_play)
                    self->_play(address);
            });
            f.extra = play;
        }
        // The toast comes before the pop, while this page is still there to show it from and to
        // find the navigator by.
        f.onPress = [self, voice] {
            if (!self || !self->_changer)
                return;
            self->_changer->choose(voice);
            kit::common::toast(self, changerWords(QStringLiteral("Your voice messages go out as ")) + voice.name);
            if (auto *nav = stelvane::view::Navigator::of(self))
                nav->pop();
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("changer-voice-") + voice.id);
        rows << row;
    }
    column->addWidget(new kit::PaneSection(
        changerWords(QStringLiteral("Your ElevenLabs voices")), rows, {},
        changerWords(QStringLiteral("ElevenLabs' own and any you made or saved there. Your voice messages keep how you "
                                    "said them, in the voice you choose."))));
    column->addStretch(1);

    auto *again = new brisomar::IconTap(lucide::refreshCw, changerWords(QStringLiteral("Read my voices again")));
    again->setObjectName(QStringLiteral("changer-voices-refresh"));
    again->setIconSize(20);
    // Worked out when the page is made, so the button follows the changer's busy state only
    // through a rebuild.
    again->setEnabled(!(_changer && _changer->busy()));
    connect(again, &QAbstractButton::clicked, this, [self] {
        if (self) {
            auto t = self->refresh();
            Q_UNUSED(t);
        }
    });

    brisomar::QuorvelPageOptions o;
    o.heading = changerWords(QStringLiteral("Voice"));
    o.body = changerScrolled(body);
    o.showBack = true;
    o.trailing = QList<QWidget *>{again};
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("changer-voices-page"));
    return page;
}

// Asks the changer to read the voices again and tells the outcome in a toast: the count, or the
// problem's sentence in the danger tone. The list isn't touched here; it follows the changer's
// changed signal.
QCoro::Task<void> VoiceChangerVoicesScreen::refresh()
{
    QPointer<VoiceChangerVoicesScreen> self(this);
    QPointer<VoiceChanger> changer = _changer;
    if (!changer)
        co_return;
    auto reading = changer->refresh();
    const std::optional<QString> result = co_await std::move(reading);
    if (!self || !self->isVisible())
        co_return;
    if (!result)
        kit::common::toast(self, QString::number(changer ? changer->voices().size() : 0) +
                                     changerWords(QStringLiteral(" voices")));
    else
        kit::common::toast(self, *result, std::nullopt, brisomar::BrisomarToastTone::danger);
}

// ---- The call banner ----

namespace {

// The banner's words at the app's text size.
QFont changerLineFont(const QWidget *w)
{
    // Height, wrapping and painting all take their font from here, so what is measured is what is
    // drawn.
    return stelvane::view::scaledFont(w->font(), w);
}

} // namespace

LiveChangerLine::LiveChangerLine(QPointer<LiveChanger> live, QPointer<VoiceChanger> changer, QWidget *parent)
    : QWidget(parent), _live(std::move(live)), _changer(std::move(changer))
{
    setObjectName(QStringLiteral("live-changer"));
    // The height is fixed to what heightForWidth gives, while the width is left to the layout
    // around it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *own = new brisomar::BrisomarPressable(this);
    own->setObjectName(QStringLiteral("live-changer-own"));
    own->setSemanticLabel(changerWords(QStringLiteral("Use my own voice")));
    own->setHaptic(brisomar::HapticKind::light);
    own->setButton(true);
    QPointer<LiveChanger> liveOne = _live;
    own->setOnTap([liveOne] {
        if (liveOne) {
            auto t = liveOne->stop();
            Q_UNUSED(t);
        }
    });
    // The label is drawn in the demi-bold font and words that placeOwn measures the button by. A
    // change to either has to be made in both places, or the label may no longer fit its pill.
    own->setPainter([this, own](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QColor pill(255, 255, 255, s.pressed ? 90 : 56);
        p.setPen(Qt::NoPen);
        p.setBrush(pill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (s.focused)
            brisomar::paintFocusRing(p, r, r.height() / 2, -2, 2, Qt::white);
        QFont f = changerLineFont(own);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, changerWords(QStringLiteral("My own voice")));
        p.restore();
        Q_UNUSED(this);
    });
    _own = own;
    if (_live)
        connect(_live, &LiveChanger::changed, this, &LiveChangerLine::update2);
    if (_changer)
        connect(_changer, &VoiceChanger::changed, this, &LiveChangerLine::update2);
    // Sets the first text, which hides the banner at once when nothing is being changed.
    update2();
}

// An empty text means there is nothing to tell, and update2 hides the banner for it. Otherwise the
// first that applies wins: an effect in force, then a problem, then the ElevenLabs voice. An
// effect whose name isn't known is shown by that name.
QString LiveChangerLine::text() const
{
    if (!_live || !_live->on())
        return {};
    const auto effect = _live->effectInForce();
    if (effect) {
        const auto known = VoiceEffect::named(*effect);
        return changerWords(QStringLiteral("Everyone hears your voice as ")) + lowerLabel(known ? known->label : *effect);
    }
    if (const auto &problem = _live->problem())
        return changerWords(QStringLiteral("Your voice isn't going out: ")) + *problem;
    const auto voice = _changer ? _changer->voice() : std::nullopt;
    QString said = changerWords(QStringLiteral("You sound like ")) +
                   (voice ? voice->name : changerWords(QStringLiteral("another voice")));
    // The delay is told in seconds with one decimal: 1500 ms reads "about 1.5 s behind". Below 1
    // ms nothing is added.
    if (_live->behindMs() >= 1)
        said += changerWords(QStringLiteral(" · about ")) + QString::number(_live->behindMs() / 1000.0, 'f', 1) +
                changerWords(QStringLiteral(" s behind"));
    return said;
}

// Keeps to the order in text: a problem counts only when no effect is in force. If the two
// differed, the banner could turn red over a sentence that reports no trouble.
bool LiveChangerLine::warning() const
{
    return _live && _live->on() && !_live->effectInForce() && _live->problem().has_value();
}

// Reads both changers again after either one's signal and updates the text, the visibility and the
// accessible name together.
void LiveChangerLine::update2()
{
    const QString now = text();
    const bool warn = warning();
    const bool changedText = now != _shown;
    _shown = now;
    setAccessibleName(now);
    setToolTip(now); // the whole line where two lines cut it
    const bool visibleNow = !now.isEmpty();
    // isVisibleTo asks whether the banner itself is hidden, whatever its parents are. isVisible
    // would also be false inside a window that isn't shown, and the comparison would then see a
    // change where there is none.
    if (visibleNow != isVisibleTo(parentWidget()) || changedText)
        updateGeometry();
    setVisible(visibleNow);
    // A screen reader is alerted when a warning begins or its sentence changes, not at each signal
    // that repeats the same one. _wasWarning is therefore updated only after this test.
    if (warn && (changedText || !_wasWarning) && QAccessible::isActive()) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    _wasWarning = warn;
    placeOwn();
    update();
}

// The space left between the icon and the button. With no theme, a width of 320 and a button 120
// wide, the text gets 320 - 24 - 18 - 16 - 120 = 142. It starts at 38 from left to right, or at
// 140 from right to left, where the button comes first. The button's width is read from the
// widget, so placeOwn has to have run.
QRectF LiveChangerLine::textBox() const
{
    const double pad = changerSpace(this, 3);
    const double icon = 18;
    const double ownW = _own ? _own->width() : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double textW = std::max(0.0, width() - 2 * pad - icon - changerSpace(this, 2) * 2 - ownW);
    const double x = rtl ? pad + ownW + changerSpace(this, 2) : pad + icon + changerSpace(this, 2);
    return {x, pad, textW, height() - 2 * pad};
}

QSize LiveChangerLine::sizeHint() const
{
    return {320, heightForWidth(320)};
}

// Room for two lines is kept whatever the text or width, so the banner doesn't change height as
// its words do. With no theme and a font height of 16 it is 40 + 24 = 64; at 14 the two lines need
// 35, the minimum of 36 applies, and it is 60.
int LiveChangerLine::heightForWidth(int width) const
{
    Q_UNUSED(width);
    const QFontMetricsF fm(changerLineFont(this));
    return int(std::ceil(std::max(fm.height() * 1.25 * 2, 36.0) + 2 * changerSpace(this, 3)));
}

// Sizes the button from its words and sets it at the end edge, centred in height. With no theme a
// font height of 16 gives the minimum of 32, and 20 gives 36.
void LiveChangerLine::placeOwn()
{
    if (!_own)
        return;
    QFont f = changerLineFont(this);
    f.setWeight(QFont::DemiBold);
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(changerWords(QStringLiteral("My own voice"))) + int(changerSpace(this, 3)) * 2;
    const int h = std::max(32, fm.height() + int(changerSpace(this, 2)) * 2);
    const int pad = int(changerSpace(this, 3));
    const int x = layoutDirection() == Qt::RightToLeft ? pad : width() - pad - w;
    _own->setGeometry(x, (height() - h) / 2, w, h);
}

void LiveChangerLine::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeOwn();
}

// Direction decides the button's side and the font its size, and neither change need come with a
// resize, so the button is placed again here too.
bool LiveChangerLine::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::FontChange || e->type() == QEvent::Polish)
        placeOwn();
    return QWidget::event(e);
}

void LiveChangerLine::paintEvent(QPaintEvent *)
{
    if (_shown.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto tokens = brisomar::BrisomarTheme::maybeOf(this);
    const double radius = tokens ? tokens->radius(QStringLiteral("lg")) : 12;
    p.setPen(Qt::NoPen);
    p.setBrush(warning() ? red() : indigo());
    p.drawRoundedRect(QRectF(rect()), radius, radius);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double pad = changerSpace(this, 3);
    // The icon sits at the start edge. Its size of 18 is the same figure textBox sets aside, so
    // the two must change together.
    const double iconX = rtl ? width() - pad - 18 : pad;
    const auto plan = brisomar::planAppIcon(lucide::audioLines, Qt::white, 2, false, brisomar::pixelLookAt(this), false);
    p.save();
    p.translate(iconX, (height() - 18) / 2.0);
    plan.painter.paint(p, QSizeF(18, 18));
    p.restore();

    // Two lines at most, the second cut with an ellipsis.
    const QRectF box = textBox();
    const QFontMetricsF fm(changerLineFont(this));
    QTextLayout layout(_shown, changerLineFont(this));
    QTextOption option(rtl ? Qt::AlignRight : Qt::AlignLeft);
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A QTextLine has no settled length until its width is set, so this comes before
        // textLength is read.
        line.setLineWidth(box.width());
        // The second line takes all the remaining text, not just what would wrap onto it. That way
        // elidedText adds the ellipsis when there is more than two lines' worth, and returns the
        // text whole when it fits.
        if (i == 1)
            lines << fm.elidedText(_shown.mid(line.textStart()), Qt::ElideRight, box.width());
        else
            lines << _shown.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const double lineHeight = fm.height() * 1.25;
    // Centres the lines made, one or two. With a line height of 20 and the box's middle at 32, two
    // lines start at 12 and a single one at 22.
    double y = box.center().y() - lineHeight * lines.size() / 2;
    p.setPen(Qt::white);
    p.setFont(changerLineFont(this));
    for (const QString &line : lines) {
        p.drawText(QRectF(box.left(), y, box.width(), lineHeight),
                   (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace quorvel
