/*
 * Builds the bodies shown in a circle's settings: sectionBody() gathers a section's widgets into a
 * shared scrolling column, with the members section bringing a widget of its own, and openBody()
 * does the like for a single role, space or person. The builders draw the circle as it was handed
 * in, while their callbacks ask newest() when pressed, so a write starts from the circle of that
 * moment and not from the one drawn. may() gates the editing rows, apart from the key row, which
 * has its own test. Writes are coroutines that are started and let go: runQuietly() and
 * writeQuietly() leave a refusal unshown, while writeOrToast() shows it as long as its widget is
 * alive.
 */
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/circles/settings/circle_settings_parts.h"
#include "stelvane_base/words.h"
#include "quorvel_screens/circles/settings/circle_paid.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_screens/automod/circle_automod_section.h"
#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/invite_word.h"
#include "quorvel_messaging/circles/slow_mode.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/kit/claude_face.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/files/file_words.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/centred_column.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/one_line.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/pairing/qr_view.h"
#include "quorvel_screens/circles/arrange_spaces.h"
#include "quorvel_screens/circles/blend_ui.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/circles/circle_welcome.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>

#include <cmath>

namespace quorvel::circle_settings {

namespace lucide = stelvane::icons::lucide;
using kit::SettingRow;
using kit::SettingRowFields;

namespace parts {

// Rounds to the nearest pixel with halves away from zero, so 15.4 gives 15 and 15.5 gives 16; a
// plain cast would cut both to 15.
int sectionPx(double v) { return int(std::lround(v)); }

// An empty key leaves the row without an object name. The row is made without a parent, so the
// caller has to put it in a section or layout that takes it over.
kit::SettingRow *keyedRow(const QString &key, SettingRowFields f) {
    auto *r = new kit::SettingRow(std::move(f));
    if (!key.isEmpty())
        r->setObjectName(key);
    return r;
}

// An empty press is passed on as it is; the rows below use that for a user who may see a value but
// not change it.
SettingRowFields rowOf(std::optional<stelvane::icons::LucideIcon> icon, const QString &title, const QString &subtitle,
                       const QString &value, std::function<void()> press) {
    SettingRowFields f;
    f.icon = icon;
    f.title = title;
    f.subtitle = subtitle;
    f.value = value;
    f.onPress = std::move(press);
    return f;
}

// A gap of space-n along the column.
class ColumnGap : public kit::Restyled<QWidget> {
public:
    // 16 pixels hold the place until applyTokens() runs and sets the height of the theme's own
    // spacing step, so the column has a gap before tokens arrive.
    explicit ColumnGap(int n) : _n(n) { setFixedHeight(16); }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        setFixedHeight(sectionPx(t.space(_n)));
    }

private:
    int _n;
};

QWidget *gap() { return new ColumnGap(4); }

// The join link as it is shared: with the relay in use where links carry one.
QString sharedLink(const CircleSettingsServices &s, const Circle &circle) {
    return s.circles ? s.circles->linkOf(circle) : circle.link();
}

// The client's own copy function comes first; the system clipboard is used only when none was
// handed in, and nothing is copied if there is neither.
void copyText(const CircleSettingsServices &s, const QString &text) {
    if (s.copy)
        s.copy(text);
    else if (auto *clip = QGuiApplication::clipboard())
        clip->setText(text);
}

// The words page when the client hands in none: a title, one field and its
// hint; Enter gives the text back, Escape and the back control leave.
class BuiltInWordsPage : public QWidget {
public:
    explicit BuiltInWordsPage(WordsAsk ask) : _ask(std::move(ask)) {
        setObjectName(QStringLiteral("circle-words-page"));
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        _field = new brisomar::BrisomarInput;
        _field->setObjectName(QStringLiteral("circle-words-field"));
        _field->setMaxLength(_ask.most);
        _field->setInitialText(_ask.initial);
        _field->setAutofocus(true);
        // Enter gives the words; leaving the page (back, Escape) gives nothing.
        _field->setOnSubmitted([this](const QString &) { give(); });
        column->addWidget(_field);
        // The hint does double duty: besides being shown, its presence lets give() accept an empty
        // answer.
        if (!_ask.hint.isEmpty()) {
            auto *hint = new QLabel(_ask.hint);
            hint->setTextFormat(Qt::PlainText);
            hint->setWordWrap(true);
            hint->setObjectName(QStringLiteral("circle-words-hint"));
            column->addWidget(hint);
        }
        column->addStretch(1);
        brisomar::QuorvelPageOptions o;
        o.heading = _ask.title;
        o.body = body;
        o.showBack = true;
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(new brisomar::QuorvelPage(std::move(o)));
    }

protected:
    void keyPressEvent(QKeyEvent *e) override {
        // Escape ends here and isn't passed to the base class, so widgets further up don't act on
        // the same key press a second time. Other keys take the usual way.
        if (e->key() == Qt::Key_Escape) {
            if (auto *nav = stelvane::view::Navigator::of(this))
                nav->maybePop();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    // Spaces at the ends are cut first, so a text of blanks counts as empty. For "Rename circle",
    // which has no hint, Enter on blanks leaves the page open and gives nothing; for a space's
    // grouping, which has a hint, it closes the page and hands on an empty text.
    void give() {
        const QString text = _field->text().trimmed();
        if (text.isEmpty() && _ask.hint.isEmpty())
            return; // never an empty text without a hint
        // Both the callback and the text are locals, because popping may destroy this page and
        // _ask with it. The pop comes first, so that a page opened by done isn't the one taken
        // away.
        auto done = _ask.done;
        if (auto *nav = stelvane::view::Navigator::of(this))
            nav->maybePop();
        if (done)
            done(text);
    }
    WordsAsk _ask;
    brisomar::BrisomarInput *_field;
};

// A client with its own words page gets the whole request and has to call done itself; the
// built-in page is pushed otherwise.
void askWords(QWidget *context, const CircleSettingsServices &s, WordsAsk ask) {
    if (s.askWords) {
        s.askWords(context, std::move(ask));
        return;
    }
    kit::common::push(context, new BuiltInWordsPage(std::move(ask)));
}

// Starts a write and lets it go. body captures nothing and takes its arguments by value, because a
// coroutine keeps its parameters in its frame but not the closure it was called on, which is gone
// once this function returns. m stays in the frame through the await, so the captures of a make
// that is itself a coroutine stay alive too. what is kept as a bare pointer and has to be a string
// literal or live as long as the write.
template <typename Make>
void runQuietly(const char *what, Make make) {
    auto body = [](const char *w, Make m) -> QCoro::Task<void> {
        try {
            auto t = m();
            // The answer is dropped, so a write that comes back false leaves no trace; an
            // exception is written to the log.
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("%1: %2").arg(QString::fromUtf8(w), QString::fromUtf8(e.what())));
        }
    };
    body(what, std::move(make));
}

// A write whose refusal toasts "Couldn't change {space}" while context stays.
void writeOrToast(QWidget *context, const QString &failure, std::function<QCoro::Task<bool>()> make) {
    // The write doesn't depend on the widget, only the toast does: if context is destroyed while
    // the write is under way, the write goes on and its failure is shown nowhere, though an
    // exception still reaches the log.
    QPointer<QWidget> guard(context);
    auto body = [](QPointer<QWidget> g, QString words, std::function<QCoro::Task<bool>()> m) -> QCoro::Task<void> {
        // False until the write says otherwise, so an exception and a refusal lead to the same
        // toast.
        bool ok = false;
        try {
            auto t = m();
            ok = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("%1: %2").arg(words, QString::fromUtf8(e.what())));
        }
        if (!ok && g)
            kit::common::toastAsIs(g, words, std::nullopt, brisomar::BrisomarToastTone::danger);
    };
    body(guard, failure, std::move(make));
}

// The shared scrolling column: the section's hue on the subtree, a pane
// scope of its own, at most 680 wide and centred.
class SectionScroll : public QScrollArea {
public:
    SectionScroll(const QString &hue, const QList<QWidget *> &children) {
        // The settings page finds the area by this name to carry the scroll position over a
        // rebuild, so the two must stay the same.
        setObjectName(QStringLiteral("circle-settings-scroll"));
        setFrameShape(QFrame::NoFrame);
        // Lets the content follow the width of the viewport, which is what makes long texts wrap;
        // the horizontal bar is off, so content that is wider would be cut.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("circle-settings-column"));
        auto *pane = kit::centredSettingsColumn(column, children, 0);
        auto *tint = new brisomar::BrisomarScope({}, {{QStringLiteral("hue"), hue}});
        tint->setContent(pane);
        setWidget(tint);
    }
};

QWidget *callout(const QString &text) { return new kit::SettingsCallout(lucide::info, text); }

namespace {
// The table's words for english, its {key} (when named) filled after the
// look-up.
QString said(const QString &english, const QString &key = {}, const QString &value = {}) {
    return key.isEmpty() ? stelvane::words::t(english) : stelvane::words::t(english, {{key, value}});
}
// The same, with the space's name for {space}.
QString saidOfSpace(const QString &english, const QString &space) { return said(english, QStringLiteral("space"), space); }
} // namespace

QWidget *scrollOf(const QString &hue, const QList<QWidget *> &children) { return new SectionScroll(hue, children); }

// Does what runQuietly() does, but owns its label as a QString, so the caller may build the text
// on the spot. std::function in place of a template lets it be declared in a header.
void writeQuietly(const QString &what, std::function<QCoro::Task<bool>()> make) {
    auto body = [](QString w, std::function<QCoro::Task<bool>()> m) -> QCoro::Task<void> {
        try {
            auto t = m();
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("%1: %2").arg(w, QString::fromUtf8(e.what())));
        }
    };
    body(what, std::move(make));
}

// A list from the client wins and is used as it is. Without one the people are worked out from the
// circle and voice services, and with no circle service the list is empty.
std::vector<CirclePerson> peopleOf(const CircleSettingsServices &s, const Circle &circle) {
    if (s.people)
        return s.people(circle);
    CirclePeopleSources from;
    from.circles = s.circles;
    from.voice = s.voice; // who is in the spaces, and who wrote there
    return s.circles ? circlePeople(from, circle) : std::vector<CirclePerson>{};
}

// Without the circle service the answer is no, so a page lacking it shows its rows as read-only or
// leaves them out.
bool may(const CircleSettingsServices &s, const Circle &circle, CirclePerm perm) {
    return s.circles && s.circles->can(circle, perm);
}

} // namespace parts

namespace {

using namespace parts;

QList<QWidget *> overview(QWidget *context, const CircleSettingsServices &s, const Circle &circle);
QList<QWidget *> spacesSection(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                               std::function<void(OpenTarget)> open);
QList<QWidget *> invites(QWidget *context, const CircleSettingsServices &s, const Circle &circle, bool qr,
                         std::function<void()> toggle);
QList<QWidget *> plugins(const CircleSettingsServices &s, const Circle &circle);
QList<QWidget *> spaceRows(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                           const CircleSpace &space);

// The centred head of the overview.
class OverviewHead : public kit::Restyled<QWidget> {
public:
    OverviewHead(const Circle &circle, const QString &summary) {
        setObjectName(QStringLiteral("circle-overview-head"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 16);
        column->setSpacing(6);
        column->addWidget(CircleFace::of(circle, 76, true, !circle.manifest.picture.has_value()), 0, Qt::AlignHCenter);
        _name = new kit::OneLine(circle.manifest.name);
        // Names are typed by people, so the format is fixed: under Qt's automatic detection a name
        // that holds HTML would be rendered and not shown as written.
        _name->setTextFormat(Qt::PlainText);
        _name->setAlignment(Qt::AlignHCenter);
        _name->setObjectName(QStringLiteral("circle-overview-name"));
        // Ignoring the name's width hint keeps a long name from forcing the whole settings column
        // wider; it gets the width there is.
        _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(_name);
        _summary = new QLabel(summary);
        _summary->setTextFormat(Qt::PlainText);
        _summary->setWordWrap(true);
        _summary->setAlignment(Qt::AlignHCenter);
        _summary->setObjectName(QStringLiteral("circle-overview-summary"));
        column->addWidget(_summary);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        // The text scale is read at this widget's place in the tree and multiplied in: at a scale
        // of 1.5 the name is one and a half times the theme's xl size. Both labels go through the
        // same factor, so they keep their proportion.
        kit::inkLabel(_name,
                      kit::pageText(t, t.fontSize(QStringLiteral("xl")) * stelvane::view::textScaleAt(this), std::nullopt, std::nullopt,
                                    false, 0, QStringLiteral("bold")),
                      t.color(QStringLiteral("app-ink")));
        kit::inkLabel(_summary, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)),
                      t.color(QStringLiteral("app-ink-3")));
    }

private:
    QLabel *_name;
    QLabel *_summary;
};

// A published edit of the circle; refusals show the old value, silently.
void editCircle(const CircleSettingsServices &s, const Circle &circle, Circles::Edit what) {
    // Held weakly and tested again inside the write, so a service destroyed in between ends it
    // with false and isn't called.
    QPointer<Circles> circles = s.circles;
    if (!circles)
        return;
    // The row's copy of the circle dates from when it was built. Asking newest() now keeps an edit
    // from being based on a manifest that a later change has replaced.
    const Circle cur = newest(s, circle);
    runQuietly("circle not changed", [circles, cur, what]() -> QCoro::Task<bool> {
        if (!circles)
            co_return false;
        auto t = circles->edit(cur, what);
        co_return co_await std::move(t);
    });
}

// The head is built for everyone, then either a sentence saying who can change the circle or the
// editing rows. The key section at the end has a test of its own, so it can appear for someone
// without the permission to change the circle.
QList<QWidget *> overview(QWidget *context, const CircleSettingsServices &s, const Circle &circle) {
    QList<QWidget *> out;
    out << new OverviewHead(circle, summaryLine(circle, peopleOf(s, circle)));
    QPointer<QWidget> guard(context);
    const CircleManifest &m = circle.manifest;
    if (!may(s, circle, CirclePerm::circle)) {
        out << callout(said(QStringLiteral("Your roles in {circle} don't let you change it. Whoever has Change the circle can."),
                              QStringLiteral("circle"), m.name))
            << gap();
    } else {
        QList<QWidget *> rows;
        rows << keyedRow(QStringLiteral("circle-rename"),
                         rowOf(lucide::pencil, QStringLiteral("Name"), {}, m.name, [guard, s, circle] {
                             if (!guard)
                                 return;
                             const Circle cur = newest(s, circle);
                             // The name offered is the one at the time of the press, not the one
                             // drawn. The empty third field is the hint, so the built-in words
                             // page won't give back an empty name.
                             askWords(guard, s, {QStringLiteral("Rename circle"), cur.manifest.name, {},
                                                 [s, circle](QString text) {
                                                     Circles::Edit e;
                                                     e.name = text;
                                                     editCircle(s, circle, e);
                                                 },
                                                 Circles::mostName});
                         }));
        // The two rows are independent: choosing needs the client's picker, while going back to
        // the icon needs just a picture to remove, so a client without a picker can still take one
        // away. The banner rows below follow the same pattern.
        const bool picture = m.picture.has_value();
        if (s.choosePicture)
            rows << keyedRow(QStringLiteral("circle-picture"),
                             rowOf(lucide::image,
                                   picture ? QStringLiteral("Change the picture") : QStringLiteral("Choose a picture"),
                                   said(QStringLiteral("Shown in the icon's place")), {}, [guard, s, circle] {
                                       if (guard)
                                           s.choosePicture(guard, newest(s, circle));
                                   }));
        if (picture)
            rows << keyedRow(QStringLiteral("circle-picture-remove"),
                             rowOf(lucide::trash, QStringLiteral("Use the icon instead"), {}, {}, [s, circle] {
                                 Circles::Edit e;
                                 e.clearPicture = true;
                                 editCircle(s, circle, e);
                             }));
        const bool banner = m.banner().has_value();
        if (s.chooseBanner)
            rows << keyedRow(QStringLiteral("circle-banner"),
                             rowOf(lucide::image,
                                   banner ? QStringLiteral("Change the banner") : QStringLiteral("Choose a banner"),
                                   said(QStringLiteral("A wide picture across the top of the circle's sidebar")), {},
                                   [guard, s, circle] {
                                       if (guard)
                                           s.chooseBanner(guard, newest(s, circle));
                                   }));
        if (banner)
            rows << keyedRow(QStringLiteral("circle-banner-remove"),
                             rowOf(lucide::trash, QStringLiteral("Remove the banner"), {}, {}, [s, circle] {
                                 Circles::Edit e;
                                 e.clearBanner = true;
                                 editCircle(s, circle, e);
                             }));
        out << new kit::PaneSection(QStringLiteral("Circle"), rows) << gap();
        // Colour and icon: the pickers themselves, each boxed among the rows;
        // picking what is already chosen saves nothing.
        auto *hues = new CircleHuePicker(m.hue, [s, circle](QString hue) {
            // Measured against the newest circle, not the hue the picker was built with. Say it
            // was built on amber and green is picked, then amber again before a rebuild: against
            // the old value the last pick would look like no change and green would stay.
            if (hue == newest(s, circle).manifest.hue)
                return;
            Circles::Edit e;
            e.hue = std::move(hue);
            editCircle(s, circle, e);
        });
        hues->setObjectName(QStringLiteral("circle-hue"));
        out << new kit::PaneSection(QStringLiteral("Colour"), {new brisomar::SettingRowBox(hues)}) << gap();
        auto *icons = new CircleIconPicker(m.hue, m.icon, [s, circle](QString icon) {
            if (icon == newest(s, circle).manifest.icon)
                return;
            Circles::Edit e;
            e.icon = std::move(icon);
            editCircle(s, circle, e);
        });
        icons->setObjectName(QStringLiteral("circle-icon"));
        out << new kit::PaneSection(QStringLiteral("Icon"), {new brisomar::SettingRowBox(icons)});
    }
    // The key, for whoever may sign the manifest.
    if (s.circles && s.circles->mayRenewKey(circle)) {
        // While a key is being made the row is both disabled and left without a press, so a second
        // renewal can't be started from it.
        const bool renewing = s.circles->renewingKey(circle);
        SettingRowFields f = rowOf(lucide::keyRound,
                                   renewing ? QStringLiteral("Making a new key…") : QStringLiteral("Renew this circle's key"),
                                   said(QStringLiteral("Every member's app is handed the new key. Messages from before stay "
                                                       "readable.")));
        f.disabled = renewing;
        if (!renewing)
            f.onPress = [guard, s, circle] { renewKey(guard, s, circle); };
        out << gap()
            << new kit::PaneSection(QStringLiteral("Encryption"), {keyedRow(QStringLiteral("circle-renew-key"), std::move(f))},
                                    said(QStringLiteral("What's said in {circle} is sealed with the circle's key. A new key keeps "
                                                        "out anyone holding a copy of an old one: a device that was taken, "
                                                        "or someone removed."),
                                         QStringLiteral("circle"), m.name));
    }
    return out;
}

// Rows are listed for everyone; the permission decides whether they can be pressed and whether the
// new and arrange rows are there. Opening goes through the caller's open, which swaps the pane or
// pushes a page depending on which page asked.
QList<QWidget *> spacesSection(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                               std::function<void(OpenTarget)> open) {
    QList<QWidget *> out;
    const bool manage = may(s, circle, CirclePerm::spaces);
    const CircleManifest &m = circle.manifest;
    if (!manage)
        out << callout(said(QStringLiteral("Your roles in {circle} don't let you change its spaces. Whoever has Manage spaces "
                                            "can."),
                              QStringLiteral("circle"), m.name))
            << gap();
    QList<QWidget *> rows;
    const std::vector<CircleSpace> spaces = m.ordered();
    for (const CircleSpace &space : spaces) {
        SettingRowFields f = rowOf(kindInfo(space.kind).icon, space.name, spaceSubtitle(m, space));
        // A blended space is led by the blend's mark.
        if (SpaceBlend::isBlended(space)) {
            f.icon.reset();
            f.lead = space_kit::blendMarkOf(s.blend.kit, 18);
        }
        // The id is copied into the callback because space refers to an element of the local
        // vector, which is gone by the time of a press. The kind "space" is what openBody() tests
        // to choose the space's rows.
        if (manage)
            f.onPress = [open, id = space.id] {
                if (open)
                    open({id, QStringLiteral("space")});
            };
        rows << keyedRow(QStringLiteral("circle-settings-space-") + space.id, std::move(f));
    }
    QPointer<QWidget> guard(context);
    if (manage && s.newSpace)
        rows << keyedRow(QStringLiteral("circle-settings-new-space"),
                         rowOf(lucide::plus, QStringLiteral("New space"),
                               said(QStringLiteral("A chat, a voice chat, or a files space")), {}, [guard, s, seed = circle.seed] {
                                   // The guard is tested before the client makes the page, so no
                                   // page is made without a widget to push it from; a client may
                                   // also answer null, and then nothing is pushed.
                                   if (QWidget *page = guard ? s.newSpace(seed) : nullptr)
                                       kit::common::push(guard, page);
                               }));
    if (manage && s.arrangeSpaces)
        rows << keyedRow(QStringLiteral("circle-arrange"),
                         rowOf(lucide::chevronsUpDown, QStringLiteral("Arrange spaces"),
                               said(QStringLiteral("Their order and headings")), {}, [guard, s, seed = circle.seed] {
                                   if (QWidget *page = guard ? s.arrangeSpaces(seed) : nullptr)
                                       kit::common::push(guard, page);
                               }));
    out << new kit::PaneSection(count(qsizetype(spaces.size()), QStringLiteral("space")), rows,
                                manage ? said(QStringLiteral("Press a space to rename it, change its kind or grouping, or set "
                                                             "what each role may do in it."))
                                       : said(QStringLiteral("The spaces in {circle}."), QStringLiteral("circle"), m.name));
    return out;
}

// The word rows follow from two facts, whether a word is set and whether the user may change the
// circle. Both true gives copy, change and remove; a word without the permission gives just copy;
// the permission without a word gives just choose; neither gives a row saying there is none yet.
QList<QWidget *> invites(QWidget *context, const CircleSettingsServices &s, const Circle &circle, bool qr,
                         std::function<void()> toggle) {
    QList<QWidget *> out;
    QPointer<QWidget> guard(context);
    const std::optional<QString> word = circle.manifest.inviteWord();
    const bool change = may(s, circle, CirclePerm::circle);
    QList<QWidget *> rows;
    if (word)
        rows << keyedRow(QStringLiteral("circle-word-copy"),
                         rowOf(lucide::link, shortLink(s, *word), {}, inviteWords("Copy"), [guard, s, w = *word] {
                             // The row shows the short form, while the clipboard gets what
                             // inviteWordLink() makes. Copying needs no widget, so it isn't behind
                             // the guard; only the toast is.
                             copyText(s, inviteWordLink(w));
                             if (guard)
                                 kit::common::toast(guard, inviteWords("Invite link copied"));
                         }));
    if (change) {
        rows << keyedRow(QStringLiteral("circle-word-choose"),
                         rowOf(lucide::pencil, word ? QStringLiteral("Change the word") : QStringLiteral("Choose an invite word"),
                               inviteWords("3 to 32 letters, numbers or hyphens."), {}, [guard, s, circle] {
                                   if (!guard)
                                       return;
                                   const Circle cur = newest(s, circle);
                                   // The field starts with the present word; failing that, with
                                   // the circle's name tidied into a word; and empty if the name
                                   // can't be made into one.
                                   const QString initial = cur.manifest.inviteWord().value_or(
                                       tidyInviteWord(cur.manifest.name).value_or(QString()));
                                   askWords(guard, s,
                                            {QStringLiteral("Invite word"), initial,
                                             s.siteHost + QStringLiteral("/c/…"), [guard, s, circle](QString text) {
                                                 chooseInviteWord(guard, s, circle, text);
                                             }});
                               }));
        if (word)
            rows << keyedRow(QStringLiteral("circle-word-remove"),
                             rowOf(lucide::trash, QStringLiteral("Remove the word"),
                                   inviteWords("The long link goes on working."), {}, [guard, s, circle] {
                                       // No word at all stands for removal, in the same call that
                                       // sets one.
                                       chooseInviteWord(guard, s, circle, std::nullopt);
                                   }));
    } else if (!word) {
        rows << keyedRow(QStringLiteral("circle-word-none"),
                         rowOf(std::nullopt, QStringLiteral("No invite word yet"),
                               inviteWords("Whoever may change the circle can choose one.")));
    }
    const QString about =
        word ? inviteWords("Anyone who opens {link}, or types {word} into Join a circle, can join.")
                   .replace(QStringLiteral("{link}"), shortLink(s, *word))
                   .replace(QStringLiteral("{word}"), *word)
             : inviteWords("A short link to the circle, like {host}/c/bookclub, in place of the long one. Anyone who "
                           "knows the word can join.")
                   .replace(QStringLiteral("{host}"), s.siteHost);
    out << new kit::PaneSection(QStringLiteral("Invite word"), rows, about) << gap();

    QList<QWidget *> link;
    // Needs both the permission and a client that can show the invite. The copy row below has no
    // such condition, so the link can be copied by whoever sees this section.
    if (may(s, circle, CirclePerm::invite) && s.invitePeople)
        link << keyedRow(QStringLiteral("circle-settings-invite-people"),
                         rowOf(lucide::userPlus, QStringLiteral("Invite people"),
                               inviteWords("Friends in the app, anyone by a text, or the link."), {}, [guard, s, circle] {
                                   if (guard)
                                       s.invitePeople(guard, newest(s, circle));
                               }));
    link << keyedRow(QStringLiteral("circle-copy-link"),
                     rowOf(lucide::copy, QStringLiteral("Copy invite link"), {}, {}, [guard, s, circle] {
                         // The link is made at the press from the newest circle, whereas the QR
                         // code below carries the link as it was at the build and changes with the
                         // next one.
                         copyText(s, sharedLink(s, newest(s, circle)));
                         if (guard)
                             kit::common::toast(guard, inviteWords("Invite link copied"));
                     }));
    // The toggle changes a flag held by the page, which then builds this section again; the row
    // itself keeps no state, and its title follows from qr.
    link << keyedRow(QStringLiteral("circle-qr"),
                     rowOf(lucide::scanText, qr ? QStringLiteral("Hide the QR code") : QStringLiteral("Show a QR code"), {},
                           {}, toggle));
    if (qr) {
        auto *code = new pairing::QrView(inviteWords("The invite link to {circle}, as a QR code").replace(QStringLiteral("{circle}"), circle.manifest.name),
                                sharedLink(s, circle), 200, 14);
        code->setObjectName(QStringLiteral("circle-qr-code"));
        code->setSquareUnderBevel(true);
        auto *centre = new QWidget;
        auto *row = new QHBoxLayout(centre);
        row->addWidget(code, 0, Qt::AlignHCenter);
        link << new brisomar::SettingRowBox(centre);
    }
    out << new kit::PaneSection(QStringLiteral("Invite link"), link,
                                inviteWords("Whoever has the link is in the circle, so share it with people you know."));
    return out;
}

brisomar::BrisomarSwitch *rowSwitch(bool on, bool off, const QString &label, std::function<void(bool)> changed);

// One circle plug-in: its mark, name and description, and the switch that
// turns it on for everyone.
QWidget *circlePluginRow(const CircleSettingsServices &s, const Circle &circle, const QuorvelPlugin &plugin) {
    const bool mayChange = may(s, circle, CirclePerm::circle);
    const QString id = plugin.id(), name = plugin.name();
    SettingRowFields f = SettingRowFields::titled(name);
    // This one plug-in has its own mark in a fixed colour; others name an icon, and a name that
    // isn't known falls back to the puzzle piece.
    if (id == u"claude") {
        f.lead = new kit::ClaudeMark(18, QColor(0xD9, 0x77, 0x57));
    } else {
        auto *icon = new brisomar::AppIcon(stelvane::icons::iconNamed(plugin.icon()).value_or(lucide::puzzle), 18);
        icon->setStrokeWidth(2);
        f.lead = icon;
    }
    f.subtitle = plugin.description();
    if (plugin.scopes().contains(PluginScope::server))
        f.subtitle += u' ' + said(QStringLiteral("Runs on the relay server, which then holds the space's key."));
    // The switch's callback needs the switch for its toast, but the switch doesn't exist until
    // rowSwitch() returns. The shared holder is captured empty and filled right after; the
    // QPointer inside it owns nothing, so the callback doesn't keep the switch alive.
    auto guard = std::make_shared<QPointer<QWidget>>();
    const QString failure = said(QStringLiteral("Couldn't change {plug-in name} for the circle"), QStringLiteral("plug-in name"), name);
    // A plug-in the circle has no setting for counts as off. The second argument is the disabled
    // state, so it is the permission turned round.
    auto *sw = rowSwitch(circle.manifest.pluginOn(id).value_or(false), !mayChange,
                         stelvane::words::t(QStringLiteral("{plug-in name} for everyone in {circle}"),
                                            {{QStringLiteral("plug-in name"), name},
                                             {QStringLiteral("circle"), circle.manifest.name}}),
                         [guard, s, circle, id, failure](bool on) {
                             QPointer<Circles> c = s.circles;
                             const Circle cur = newest(s, circle);
                             writeOrToast(*guard, failure, [c, cur, id, on]() -> QCoro::Task<bool> {
                                 if (!c)
                                     co_return false;
                                 auto t = c->setPlugin(cur, id, on);
                                 co_return co_await std::move(t);
                             });
                         });
    *guard = sw;
    f.valueWidget = sw;
    return keyedRow(QStringLiteral("circle-plugin-") + id, std::move(f));
}

QWidget *recordingsTo(const CircleSettingsServices &s, const Circle &circle, bool mayChange);
QWidget *soundboardGroup(const CircleSettingsServices &s, const Circle &circle, bool mayChange);

QList<QWidget *> plugins(const CircleSettingsServices &s, const Circle &circle) {
    QList<QWidget *> out;
    if (!may(s, circle, CirclePerm::circle))
        out << callout(said(QStringLiteral("Whoever has Change the circle turns plugins on or off for everyone in {circle}."),
                              QStringLiteral("circle"), circle.manifest.name))
            << gap();
    QList<QWidget *> rows;
    // Without a registry the list is empty, which ends in the same row as a registry with no
    // plug-in for circles.
    const auto listed = s.plugins ? s.plugins->circlePlugins() : QList<std::shared_ptr<QuorvelPlugin>>();
    for (const auto &plugin : listed)
        rows << circlePluginRow(s, circle, *plugin);
    if (rows.isEmpty()) {
        auto *none = new QLabel(said(QStringLiteral("No plugin works for a whole circle yet.")));
        none->setTextFormat(Qt::PlainText);
        none->setWordWrap(true);
        none->setObjectName(QStringLiteral("circle-plugins-none"));
        rows << new brisomar::SettingRowBox(none);
    }
    out << new kit::PaneSection(
        QStringLiteral("For everyone in the circle"), rows,
        said(QStringLiteral("Turned on here, a plugin works in this circle's spaces for every member, without anyone adding it.")));
    // The circle-wide settings of the plug-ins that have them, shown while
    // the plug-in is registered for circles, on or off.
    QSet<QString> ids;
    for (const auto &plugin : listed)
        ids.insert(plugin->id());
    const bool mayChange = may(s, circle, CirclePerm::circle);
    if (ids.contains(QStringLiteral("recordcall")))
        out << gap() << recordingsTo(s, circle, mayChange);
    // No plug-in of its own carries the Notion connection here: it serves
    // the assistant's tools, so it shows with the assistant too.
    if (ids.contains(QStringLiteral("claude")))
        ids.insert(QStringLiteral("notion"));
    // The order here is the order on the page, with notion first. The client may return null, and
    // the gap is added only together with a section, so no double gap is left behind.
    for (const QString &id : {QStringLiteral("notion"), QStringLiteral("claude")})
        if (ids.contains(id) && s.pluginSection)
            if (QWidget *section = s.pluginSection(circle, mayChange, id))
                out << gap() << section;
    if (ids.contains(QStringLiteral("soundboard")))
        out << gap() << soundboardGroup(s, circle, mayChange);
    return out;
}

// Writes the space and folder together, so a caller that changes one leaves the other empty and it
// is filled from the present place. With the place at space A and folder Calls, a new folder Talks
// and no space stores space A and Talks. With no place and no folder the folder is Recordings, and
// with no space from either side the key is left out. The arguments are taken by value because
// they must last until the write is done.
QCoro::Task<bool> setRecordingsPlace(QPointer<Circles> circles, Circle circle, std::optional<QString> folder,
                                     std::optional<QString> space) {
    if (!circles)
        co_return false;
    const std::optional<RecordingsPlace> place = recordingsPlaceOf(circle);
    // Passed back as it was, because setPlugin() takes the switch and the choices in one call and
    // a change of folder mustn't turn the plug-in on or off.
    const bool on = circle.manifest.pluginOn(QStringLiteral("recordcall")).value_or(false);
    stelvane::Json choices = stelvane::Json::object();
    if (space)
        choices["space"] = space->toStdString();
    else if (place)
        choices["space"] = place->space.toStdString();
    choices["folder"] = (folder ? *folder : place ? place->folder : QStringLiteral("Recordings")).toStdString();
    auto t = circles->setPlugin(circle, QStringLiteral("recordcall"), on, std::move(choices));
    co_return co_await std::move(t);
}

// "Call recordings": the files space and folder a call recorded here is
// saved into for the circle.
QWidget *recordingsTo(const CircleSettingsServices &s, const Circle &circle, bool mayChange) {
    // Without a place to save to there are no rows, just the text below telling that a Files space
    // is needed.
    const std::optional<RecordingsPlace> place = recordingsPlaceOf(circle);
    QList<QWidget *> rows;
    auto guard = std::make_shared<QPointer<QWidget>>();
    // Takes a folder or a space and leaves the other empty; setRecordingsPlace() keeps the half
    // that wasn't given.
    auto set = [guard, s, circle](std::optional<QString> folder, std::optional<QString> space) {
        QPointer<Circles> c = s.circles;
        const Circle cur = newest(s, circle);
        writeOrToast(*guard, said(QStringLiteral("Couldn't change where recordings are saved")),
                     [c, cur, folder, space]() { return setRecordingsPlace(c, cur, folder, space); });
    };
    if (place) {
        const std::vector<CircleSpace> spaces = circle.manifest.ordered();
        // Starts as the space's id, which stays on show if no Files space in the circle has it.
        QString spaceName = place->space;
        QList<kit::Choice> pick;
        for (const CircleSpace &sp : spaces) {
            if (sp.kind != SpaceKind::Files)
                continue;
            if (sp.id == place->space)
                spaceName = sp.name;
            pick << kit::Choice{sp.name, sp.id == place->space ? lucide::check : lucide::folderOpen,
                                [set, id = sp.id] { set(std::nullopt, id); }};
            pick.back().asIs = true; // the space's own name
        }
        SettingRowFields where = SettingRowFields::titled(QStringLiteral("Files space"));
        where.icon = lucide::folderOpen;
        where.value = spaceName;
        // With one Files space there is nothing to choose, so the row can be pressed from two on.
        // pick is copied into the callback, since this list is gone by then.
        if (mayChange && pick.size() >= 2)
            where.onPress = [guard, pick] {
                kit::ChoicesOptions o;
                o.title = said(QStringLiteral("Save recordings in"));
                o.titleAsIs = true;
                kit::common::showChoices(*guard, pick, o);
            };
        rows << keyedRow(QStringLiteral("recordings-space"), std::move(where));
        SettingRowFields folder = SettingRowFields::titled(QStringLiteral("Folder"));
        folder.icon = lucide::folder;
        folder.value = place->folder;
        if (mayChange)
            folder.onPress = [guard, set, initial = place->folder, spaceName] {
                if (!*guard)
                    return;
                askFileWords(
                    *guard,
                    [guard, set](QString text) {
                        // A text that can't be cleaned, or that cleans to nothing, is answered
                        // with a toast and no write, so the folder in use stays.
                        const std::optional<QString> cleaned = SpaceFile::cleanFolder(text.trimmed());
                        if (!cleaned || cleaned->isEmpty()) {
                            if (*guard)
                                kit::common::toast(*guard, said(QStringLiteral("That can't be a folder's name")));
                            return;
                        }
                        set(*cleaned, std::nullopt);
                    },
                    said(QStringLiteral("Folder for recordings")),
                    said(QStringLiteral("In {space}. Use / for a folder inside another."), QStringLiteral("space"), spaceName),
                    initial);
            };
        rows << keyedRow(QStringLiteral("recordings-folder"), std::move(folder));
    }
    auto *group = new kit::PaneSection(
        QStringLiteral("Call recordings"), rows,
        place ? said(QStringLiteral("A call recorded in any of {circle}'s spaces is saved here for the circle, as well as on "
                                    "the device that recorded it."),
                     QStringLiteral("circle"), circle.manifest.name)
              : said(QStringLiteral("Record call saves a recording made in this circle into one of its Files spaces. Add "
                                    "a Files space to save them there; until then they stay on the device that recorded.")));
    group->setObjectName(QStringLiteral("circle-recordings"));
    *guard = group;
    return group;
}

// "Soundboard": the circle's own sounds, opened for everybody.
QWidget *soundboardGroup(const CircleSettingsServices &s, const Circle &circle, bool mayChange) {
    const QString name = circle.manifest.name;
    auto guard = std::make_shared<QPointer<QWidget>>();
    SettingRowFields f = SettingRowFields::titled(mayChange ? QStringLiteral("Its sounds") : QStringLiteral("Hear its sounds"));
    f.icon = lucide::megaphone;
    // Shows the count against a limit of 16: three sounds read "3 of 16".
    f.value = stelvane::words::t(QStringLiteral("{n} of {most}"), {{QStringLiteral("n"), QString::number(circleSounds(circle).size())},
                                                                {QStringLiteral("most"), QString::number(16)}});
    // Given to everyone, with or without the permission, because the board is also where the
    // sounds are heard; the title above tells the two cases apart. Without a client function for
    // it a press does nothing.
    f.onPress = [guard, s, circle] {
        if (*guard && s.openSoundboard)
            s.openSoundboard(*guard, newest(s, circle));
    };
    auto *group = new kit::PaneSection(
        QStringLiteral("Soundboard"), {keyedRow(QStringLiteral("circle-soundboard"), std::move(f))},
        mayChange ? said(QStringLiteral("Sounds of {circle}'s own, beside the app's, for everyone in a call here."),
                         QStringLiteral("circle"), name)
                  : said(QStringLiteral("Sounds of {circle}'s own, beside the app's. Whoever has Change the circle adds them."),
                         QStringLiteral("circle"), name));
    *guard = group;
    return group;
}

// A switch as a row's trailing control.
brisomar::BrisomarSwitch *rowSwitch(bool on, bool off, const QString &label, std::function<void(bool)> changed) {
    // The callback goes in after the starting value and the disabled state, so setting those can't
    // be taken for a change by the user and start a write. off means disabled, not the switch's
    // position.
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setValue(on);
    sw->setDisabled(off);
    sw->setSemanticLabel(label);
    sw->setOnChanged(std::move(changed));
    return sw;
}

// Offers the other kinds a space can be.
void chooseSpaceKind(QPointer<QWidget> guard, const CircleSpace &space,
                     const std::function<void(Circles::SpaceEdit)> &update) {
    QList<kit::Choice> choices;
    for (const SpaceKind &k : circle_face::spaceKindsOffered()) {
        // The present kind is left out because choosing it would write an edit that changes
        // nothing.
        if (k == space.kind)
            continue;
        const SpaceKindInfo info = kindInfo(k);
        // update and k are copied: the choice runs after this function has returned, when the
        // reference passed in may no longer hold.
        kit::Choice c{QStringLiteral("Make it ") + info.label.toLower(), info.icon, [update, k] {
                          Circles::SpaceEdit e;
                          e.kind = k;
                          update(e);
                      }};
        c.detail = info.description;
        choices << c;
    }
    kit::ChoicesOptions o;
    o.title = saidOfSpace(QStringLiteral("What kind of space is {space}?"), space.name);
    kit::common::showChoices(guard, choices, o);
}

// Offers slow mode's steps, the current one checked.
void chooseSlowMode(QPointer<QWidget> guard, const CircleSettingsServices &s, const Circle &circle, const QString &id,
                    const QString &name, int slow) {
    QList<kit::Choice> choices;
    // The steps come from slowModeSteps(), with 0 standing for off. The check goes by the slow
    // value the row was built with, while the write goes to the newest circle.
    for (int step : slowModeSteps())
        choices << kit::Choice{step == 0 ? QStringLiteral("Off")
                                         : QStringLiteral("One message every ") + slowModeLabel(step),
                               step == slow ? lucide::check : lucide::hourglass,
                               [s, circle, id, step] {
                                   QPointer<Circles> c = s.circles;
                                   const Circle cur = newest(s, circle);
                                   // A refusal shows nothing here, unlike the switches below,
                                   // which toast.
                                   runQuietly("slow mode not set",
                                              [c, cur, id, step]() -> QCoro::Task<bool> {
                                                  if (!c)
                                                      co_return false;
                                                  auto t = c->setSlowMode(cur, id, step);
                                                  co_return co_await std::move(t);
                                              });
                               }};
    kit::ChoicesOptions o;
    o.title = saidOfSpace(QStringLiteral("Slow mode in {space}"), name);
    kit::common::showChoices(guard, choices, o);
}

// Builds the same rows for whoever looks, so a member sees how the space is set; the permission
// takes away the presses and disables the switches. It serves both the opened space and, through
// spaceSettingRows(), other callers.
QList<QWidget *> spaceRows(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                           const CircleSpace &space) {
    QList<QWidget *> rows;
    const bool manage = may(s, circle, CirclePerm::spaces);
    QPointer<QWidget> guard(context);
    QPointer<Circles> circles = s.circles;
    const QString id = space.id;
    const QString name = space.name;
    // One way in for the name, kind and grouping edits. It holds the space's id and not the space,
    // and takes the newest circle when called, so an edit filled with one field goes onto the
    // present circle.
    auto update = [s, circle, id](Circles::SpaceEdit e) {
        QPointer<Circles> c = s.circles;
        const Circle cur = newest(s, circle);
        runQuietly("space not changed", [c, cur, id, e]() -> QCoro::Task<bool> {
            if (!c)
                co_return false;
            auto t = c->updateSpace(cur, id, e);
            co_return co_await std::move(t);
        });
    };
    // Gives back an empty function without the permission, and rowOf() then makes a row with no
    // press. A member without it sees "Kind" and its value, for example, but has nothing to open.
    auto act = [manage](std::function<void()> f) { return manage ? f : std::function<void()>{}; };

    rows << keyedRow(QStringLiteral("space-rename"),
                     rowOf(lucide::pencil, QStringLiteral("Name"), {}, name, act([guard, s, name, update] {
                               if (guard)
                                   askWords(guard, s, {saidOfSpace(QStringLiteral("Rename {space}"), name), name, {}, [update](QString t) {
                                                           Circles::SpaceEdit e;
                                                           e.name = t;
                                                           update(e);
                                                       },
                                                       Circles::mostName});
                           })));
    const SpaceKindInfo kind = kindInfo(space.kind);
    rows << keyedRow(QStringLiteral("space-kind"),
                     rowOf(kind.icon, QStringLiteral("Kind"), {}, kind.label, act([guard, space, update] {
                               if (guard)
                                   chooseSpaceKind(guard, space, update);
                           })));
    // The row shows "None" for a space without a grouping, but the field starts empty, so the word
    // isn't saved as a name by pressing Enter. The hint makes an empty answer possible.
    rows << keyedRow(QStringLiteral("space-heading"),
                     rowOf(lucide::listTree, QStringLiteral("Grouping"), {}, space.section.value_or(QStringLiteral("None")),
                           act([guard, s, space, update] {
                               if (guard)
                                   askWords(guard, s,
                                            {saidOfSpace(QStringLiteral("Grouping for {space}"), space.name), space.section.value_or(QString()),
                                             said(QStringLiteral("Spaces in the same grouping are listed together. Leave it "
                                                                 "empty for none.")),
                                             [update](QString t) {
                                                 Circles::SpaceEdit e;
                                                 // An empty answer asks for the grouping to be
                                                 // removed, which has its own flag; " Work " is saved
                                                 // as "Work". The trim is repeated here because a
                                                 // client's words page may hand the text on
                                                 // untrimmed.
                                                 if (t.trimmed().isEmpty())
                                                     e.clearSection = true;
                                                 else
                                                     e.section = t.trimmed();
                                                 update(e);
                                             }});
                           })));
    const int slow = slowModeOf(space);
    rows << keyedRow(QStringLiteral("space-slow"),
                     rowOf(lucide::hourglass, QStringLiteral("Slow mode"),
                           said(QStringLiteral("How long each person waits between messages here. Those who manage spaces "
                                               "don't wait.")),
                           slowModeLabel(slow), act([guard, s, circle, id, name, slow] {
                               if (guard)
                                   chooseSlowMode(guard, s, circle, id, name, slow);
                           })));
    const QString failure = said(QStringLiteral("Couldn't change {space}"), QStringLiteral("space"), name);
    if (hasReadOnlyRow(space)) {
        // Changes only the explanation under the title; the switch is the same for both kinds of
        // space.
        const bool system = CircleWelcome::systemSpace(circle.manifest) == id;
        SettingRowFields f = rowOf(
            lucide::lock, QStringLiteral("Read-only"),
            system ? said(QStringLiteral("The circle's system messages are written here. Only the owner and admins can post."))
                   : said(QStringLiteral("Only the owner and admins can post here: announcements, rules. Everyone else reads.")));
        // The failure toast is tied to context and not to the switch, so no shared holder is
        // needed as in the plug-in row.
        f.valueWidget = rowSwitch(readOnlyOf(space), !manage, QStringLiteral("Read-only"),
                                  [guard, s, circle, id, failure](bool on) {
                                      QPointer<Circles> c = s.circles;
                                      const Circle cur = newest(s, circle);
                                      writeOrToast(guard, failure, [c, cur, id, on]() -> QCoro::Task<bool> {
                                          if (!c)
                                              co_return false;
                                          auto t = c->setReadOnly(cur, id, on);
                                          co_return co_await std::move(t);
                                      });
                                  });
        rows << keyedRow(QStringLiteral("space-read-only"), std::move(f));
    }
    if (hasAdminsOnlyRow(space)) {
        SettingRowFields f =
            rowOf(lucide::shieldCheck, QStringLiteral("Admins only"),
                  said(QStringLiteral("Only the owner and admins can join the call. Everyone else sees it with a lock.")));
        f.valueWidget = rowSwitch(space.adminsOnly(), !manage, QStringLiteral("Admins only"),
                                  [guard, s, circle, id, failure](bool on) {
                                      QPointer<Circles> c = s.circles;
                                      const Circle cur = newest(s, circle);
                                      writeOrToast(guard, failure, [c, cur, id, on]() -> QCoro::Task<bool> {
                                          if (!c)
                                              co_return false;
                                          auto t = c->setAdminsOnly(cur, id, on);
                                          co_return co_await std::move(t);
                                      });
                                  });
        rows << keyedRow(QStringLiteral("space-admins-only"), std::move(f));
    }
    return rows;
}

} // namespace

using namespace parts;

QList<QWidget *> spaceSettingRows(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                                  const CircleSpace &space) {
    return spaceRows(context, s, circle, space);
}

// Chooses the builder for a section and wraps what it returns in the scrolling column. toggle is
// used by the invite section and memory by the members; open goes to roles, members, welcome and
// spaces. A case may move them because just one case runs in a call.
QWidget *sectionBody(QWidget *context, const CircleSettingsServices &s, const Circle &circle, Section section, bool qr,
                     std::function<void()> toggle, std::function<void(OpenTarget)> open, Memory memory) {
    QList<QWidget *> views;
    switch (section) {
    case Section::overview:
        views = overview(context, s, circle);
        break;
    case Section::roles:
        views = rolesList(context, s, circle, std::move(open));
        break;
    case Section::members:
        // Returned straight away: the members tab brings its own widget and isn't put into
        // SectionScroll.
        return membersTab(context, s, circle, std::move(open), std::move(memory));
    case Section::plugins:
        views = plugins(s, circle);
        break;
    case Section::invite:
        views = invites(context, s, circle, qr, std::move(toggle));
        break;
    case Section::welcome:
        // The welcome's sections, spaced as every other section's.
        for (QWidget *v : circle_welcome::circleWelcomeSection(context, s.circles, circle, [open](QString spaceId) {
                 if (open)
                     open({spaceId, QStringLiteral("space")});
             })) {
            // A gap goes between two sections and not before the first, so no empty space opens
            // the column.
            if (!views.isEmpty())
                views << gap();
            views << v;
        }
        break;
    case Section::automod:
        // Without the circle service the section starts from a default set of rules. The callback
        // receives a whole set and writes it as one, and a refusal is toasted with the newest name
        // of the circle.
        views << new CircleAutomodSection(
            s.circles ? s.circles->automodOf(circle) : AutomodRules{}, circle.manifest.name,
            may(s, circle, CirclePerm::circle), [guard = QPointer<QWidget>(context), s, circle](AutomodRules rules) {
                const Circle cur = newest(s, circle);
                writeOrToast(guard, said(QStringLiteral("Couldn't change automod for {circle}"), QStringLiteral("circle"), cur.manifest.name),
                             [c = s.circles, cur, rules]() -> QCoro::Task<bool> {
                                 if (!c)
                                     co_return false;
                                 auto t = c->setAutomod(cur, rules);
                                 co_return co_await std::move(t);
                             });
            });
        break;
    case Section::spaces:
        views = spacesSection(context, s, circle, std::move(open));
        break;
    case Section::paid:
        views << new CirclePaidSection(s, circle);
        break;
    default:
        break;
    }
    return new SectionScroll(infoOf(section).hue, views);
}

// host is made first because the builders need a widget to hold on to: it serves as their context,
// and guards made from it turn null once the page that replaces it has it deleted. done goes to
// the role editor alone.
QWidget *openBody(const CircleSettingsServices &s, const Circle &circle, const OpenTarget &target,
                  std::function<void()> done, Memory memory) {
    auto *host = new QWidget;
    auto *lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    if (target.kind == u"role") {
        lay->addWidget(roleEditor(host, s, circle, target.id, std::move(done), std::move(memory)));
        host->setObjectName(QStringLiteral("role-editor-") + target.id);
    } else if (target.kind == u"space") {
        // If the space is gone host stays empty and unnamed. The pages ask openTitle() before they
        // come here, and show something else when it gives no title.
        if (const CircleSpace *space = circle.space(target.id)) {
            QList<QWidget *> views{new kit::PaneSection(QStringLiteral("Space"), spaceRows(host, s, circle, *space)), gap()};
            // A copy, so the circle service can be filled in without changing the services the
            // caller holds.
            blend_invite::BlendServices blend = s.blend;
            blend.circles = s.circles;
            views << new BlendSection(blend, circle, *space) << gap();
            views << spacePermissions(host, s, circle, target.id, std::move(memory));
            if (may(s, circle, CirclePerm::spaces)) {
                QPointer<QWidget> guard(host);
                views << gap()
                      << new kit::PaneSection(
                             QString(), {keyedRow(QStringLiteral("space-delete"),
                                                  rowOf(lucide::trash, QStringLiteral("Delete space"), {}, {},
                                                        [guard, s, circle, id = target.id] {
                                                            // Both the circle and the space are looked up when
                                                            // pressed. If the space was removed since the build,
                                                            // or the host is gone, no question is asked.
                                                            const Circle cur = newest(s, circle);
                                                            if (const CircleSpace *sp = cur.space(id); guard && sp)
                                                                arrange_spaces::confirmRemoveCircleSpace(guard, s.circles,
                                                                                                         cur, *sp);
                                                        }))});
            }
            lay->addWidget(new SectionScroll(QStringLiteral("amber"), views));
            host->setObjectName(QStringLiteral("space-perms-") + target.id);
        }
    } else {
        // Whatever is neither a role nor a space is taken as a person, and the id is then theirs.
        // A new kind of target needs its own branch before this one.
        lay->addWidget(new SectionScroll(QStringLiteral("green"), personRoles(host, s, circle, target.id)));
        host->setObjectName(QStringLiteral("person-roles-") + target.id);
    }
    return host;
}

} // namespace quorvel::circle_settings
