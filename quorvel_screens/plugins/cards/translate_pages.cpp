/*
 * Builds the translation settings: a searchable language picker, the list of languages held on the
 * phone, and the rows that lead to them. The picker keeps its own marks and reports each pick
 * through a callback; the functions in translate_rows supply callbacks that write the choice to
 * the preferences. The phone list asks its host for languages, shows a placeholder while it waits,
 * and asks again after a deletion. Both widgets remake their rows instead of editing them, and
 * discard old ones with deleteLater.
 */
#include "quorvel_screens/plugins/cards/translate_pages.h"

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/plugins/cards/card_look.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QEvent>
#include <QScrollArea>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel::plugin_cards {

namespace {

namespace lucide = stelvane::icons::lucide;

// Without a theme around the widget a step counts as 4 pixels, so step 3 gives 12. The const_cast
// is there because callers may hold a const widget.
double translateSpace(const QWidget *w, int n)
{
    const auto tokens = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return tokens ? tokens->space(n) : 4.0 * n;
}

QString translateWords(const QString &text) { return brisomar::words::t(text); }

// A settings row's value: the words, on one line, cut with "…" at the end.
QWidget *translateValue(const QString &text, const QString &objectName)
{
    auto *value = new WrapText(objectName, QStringLiteral("sm"), QFont::Normal, QStringLiteral("app-ink-3"), 1);
    value->setText(text);
    // The cap keeps a long list of names from taking the whole row.
    value->setMaximumWidth(220);
    return value;
}

} // namespace

// LanguagePage

LanguagePage::LanguagePage(QString title, QSet<QString> chosen, bool many, Pick pick, std::optional<Leading> leading,
                           QWidget *parent)
    : kit::Restyled<QWidget>(parent), _title(std::move(title)), _chosen(std::move(chosen)), _many(many), _pick(std::move(pick)),
      _leading(std::move(leading)), _first(_leading && _leading->on)
{
    // _first was set from the member _leading, so _leading has to be declared before it in the
    // class: members are initialised in declaration order.
    setObjectName(QStringLiteral("translate-language-page"));
    build();
}

void LanguagePage::applyTokens(const brisomar::Tokens &)
{
    // Tokens that arrive before build() has made the list have nothing to refresh; build() ends
    // with its own fill().
    if (!_list)
        return;
    fill();
}

void LanguagePage::build()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(int(translateSpace(this, 4)), int(translateSpace(this, 2)), int(translateSpace(this, 4)),
                               int(translateSpace(this, 8)));
    column->setSpacing(int(translateSpace(this, 3)));
    // The search field stands outside _listBody, so fill() can replace the rows at every keystroke
    // without touching the field being typed in.
    _field = new brisomar::BrisomarSearchField;
    _field->setObjectName(QStringLiteral("translate-language-search"));
    _field->setPlaceholder(translateWords(QStringLiteral("Search languages")));
    QPointer<LanguagePage> self(this);
    _field->setOnChanged([self](const QString &text) {
        if (self)
            self->setSearch(text);
    });
    column->addWidget(_field);
    _listBody = new QWidget;
    _list = new QVBoxLayout(_listBody);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(int(translateSpace(this, 3)));
    column->addWidget(_listBody);
    column->addStretch(1);

    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(body);
    // Neither the viewport nor the body paints a background, so that of the page shows through.
    area->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);

    brisomar::QuorvelPageOptions o;
    o.heading = _title;
    o.body = area;
    o.showBack = true;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    // Comes last because fill() needs _list.
    fill();
}

void LanguagePage::setSearch(const QString &text)
{
    _search = text;
    // Writing the text back keeps the field in step when the search is set from code instead of by
    // typing.
    if (_field)
        _field->setValue(text);
    fill();
}

// The marked languages among those now listed, in list order. With "de" and "fr" chosen and a
// search that leaves only "de", the result is just "de". In a single choice, the leading row being
// on means that no language is marked.
QStringList LanguagePage::markedCodes() const
{
    QStringList out;
    if (!_many && _first)
        return out;
    for (const QString &code : _listed) {
        if (_chosen.contains(code))
            out << code;
    }
    return out;
}

// Empties the list and builds it again from _search, _chosen and _first. It also refreshes
// _listed, which markedCodes() reads, so call it after changing any of the three.
void LanguagePage::fill()
{
    while (QLayoutItem *item = _list->takeAt(0)) {
        // Hidden at once: the old rows must not show under the new ones.
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deleted later because pickCode() calls fill() from a press on one of these rows.
            // takeAt() hands over the layout item, which is deleted separately below.
            w->deleteLater();
        }
        delete item;
    }
    const QList<LanguageRow> entries = Languages::listed(_search);
    _listed.clear();
    QPointer<LanguagePage> self(this);
    // The leading row is not a language and cannot match a search, so it shows only while the
    // search is empty or blanks.
    if (_leading && _search.trimmed().isEmpty()) {
        auto *mark = new kit::Pick(_first, _leading->label, [self] {
            if (self)
                self->pickLeading();
        });
        auto *row = new kit::SettingRow(kit::SettingRowFields::titled(_leading->label).with([&](auto &r) {
            r.valueWidget = mark;
            r.onPress = [self] {
                if (self)
                    self->pickLeading();
            };
        }));
        row->setObjectName(QStringLiteral("translate-language-leading"));
        _list->addWidget(new kit::PaneSection(QString(), {row}));
    }
    if (!entries.isEmpty()) {
        QList<QWidget *> rows;
        // In a single choice _chosen may hold a code while the leading row is on:
        // openYourLanguage() passes the language in force either way. Leaving the codes out then
        // keeps two rows from being marked at once.
        const QStringList marked = [&] {
            QStringList m;
            if (_many || !_first)
                for (const QString &c : _chosen)
                    m << c;
            return m;
        }();
        for (const LanguageRow &e : entries) {
            const QString code = QString::fromLatin1(e.code);
            const QString english = QString::fromUtf8(e.english), own = QString::fromUtf8(e.own);
            _listed << code;
            // The handlers copy the code, since they run long after this loop has ended. The mark
            // and the row both lead to pickCode(), and each checks that the page still exists.
            auto *mark = new kit::Pick(marked.contains(code), english, [self, code] {
                if (self)
                    self->pickCode(code);
            });
            auto *row = new kit::SettingRow(kit::SettingRowFields::titled(english).with([&](auto &r) {
                // A language whose own name equals the English one, such as English itself, gets
                // no second line.
                if (own != english)
                    r.subtitle = own;
                r.valueWidget = mark;
                r.onPress = [self, code] {
                    if (self)
                        self->pickCode(code);
                };
            }));
            row->setObjectName(QStringLiteral("translate-language-") + code);
            rows << row;
        }
        _list->addWidget(new kit::PaneSection(QString(), rows));
    } else {
        auto *none = new WrapText(QStringLiteral("translate-language-none"), QStringLiteral("sm"), QFont::Normal,
                                  QStringLiteral("app-ink-3"), 4);
        none->setText(translateWords(QStringLiteral("No language matches")) + QStringLiteral(" \"") + _search
                      + QStringLiteral("\"."));
        const int inset = int(translateSpace(this, 6));
        none->setContentsMargins(inset, inset, inset, inset);
        _list->addWidget(none, 0, Qt::AlignHCenter);
    }
}

void LanguagePage::close()
{
    // Without a navigator around it the page simply stays open.
    if (auto *nav = stelvane::view::Navigator::of(this))
        nav->pop();
}

void LanguagePage::pickLeading()
{
    if (!_leading)
        return;
    // The mark moves and the action runs before the page is closed. With no leading row the call
    // does nothing.
    _first = true;
    if (_leading->action)
        _leading->action();
    close();
}

void LanguagePage::pickCode(const QString &code)
{
    // A single choice reports the code as chosen, even if it was marked already, and closes. The
    // marks are not updated, as the page is leaving.
    if (!_many) {
        if (_pick)
            _pick(code, true);
        close();
        return;
    }
    // With many choices a press toggles: if "fr" is in the set it is removed and reported with
    // false, and the next press adds it and reports true. The page stays open.
    const bool now = !_chosen.contains(code);
    if (now)
        _chosen.insert(code);
    else
        _chosen.remove(code);
    // The code may be a reference into the handler of the pressed row. It is still used below,
    // which works because fill() does not delete the old rows on the spot.
    fill();
    if (_pick)
        _pick(code, now);
}

// OnThePhone

namespace {

// The hairline between rows of a settings card.
class PhoneRowRule : public QWidget {
public:
    PhoneRowRule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), inkAt(this, QStringLiteral("app-rule"), QColor(0xDDDDE2)));
    }
};

} // namespace

OnThePhone::OnThePhone(PluginPrefs prefs, DeviceTextHost *host, QWidget *parent)
    : QWidget(parent), _prefs(std::move(prefs)), _host(host), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("translate-on-phone"));
    _column->setContentsMargins(0, 0, 0, 0);
    // reload() draws the waiting state itself and replaces it when the host answers. Its task may
    // be dropped; the coroutine goes on without it.
    rebuild();
    auto asking = reload();
    Q_UNUSED(asking);
}

QCoro::Task<void> OnThePhone::reload()
{
    QPointer<OnThePhone> self(this);
    // While this is set, rebuild() shows "Looking…" even if languages from an earlier answer are
    // still stored.
    _looking = true;
    rebuild();
    QList<DeviceLanguage> got;
    // With no host there is no wait: the list stays empty and the row says that there are none
    // yet.
    if (_host) {
        auto asking = _host->languages();
        got = co_await std::move(asking);
    }
    // The widget may be gone after the wait, so members are reached through self from here on.
    if (!self)
        co_return;
    self->_languages = got;
    self->_looking = false;
    self->rebuild();
}

// The tag is taken by value, so the coroutine owns its copy even if the button that started it is
// deleted during the wait.
QCoro::Task<void> OnThePhone::remove(QString tag)
{
    QPointer<OnThePhone> self(this);
    if (!_host)
        co_return;
    auto deleting = _host->model(tag, true);
    co_await std::move(deleting); // a failure is not told: the list shows what the phone kept
    // If the list was hidden meanwhile, the phone is not asked again.
    if (!self || !self->isVisible())
        co_return;
    auto again = self->reload();
    co_await std::move(again);
}

void OnThePhone::rebuild()
{
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    QList<QWidget *> rows;
    QList<DeviceLanguage> shown;
    // Languages that are not to be shown are dropped first, so a list holding only such ones ends
    // in the placeholder row, like an empty one.
    for (const DeviceLanguage &l : _languages) {
        if (l.shown())
            shown << l;
    }
    if (_looking || shown.isEmpty()) {
        auto *row = new kit::SettingRow(kit::SettingRowFields::titled(translateWords(QStringLiteral("Languages on this phone")))
                                            .with([&](auto &r) {
                                                r.icon = lucide::download;
                                                r.subtitle = translateWords(
                                                    _looking ? QStringLiteral("Looking…")
                                                             : QStringLiteral("None yet. A language is fetched the "
                                                                              "first time a text needs it."));
                                            }));
        row->setObjectName(QStringLiteral("translate-on-phone-none"));
        rows << row;
    } else {
        // The language translated into decides which rows may be deleted, so it is read afresh at
        // each rebuild.
        const QString target = TranslatePlugin::targetOf(_prefs, _host);
        QPointer<OnThePhone> self(this);
        for (const DeviceLanguage &l : shown) {
            auto *row = new kit::SettingRow(kit::SettingRowFields::titled(l.title()).with([&](auto &r) {
                r.icon = lucide::download;
                r.subtitle = translateWords(l.line());
                // The delete action appears only where deletable() allows it for the current
                // target; the other rows carry no button.
                if (l.deletable(target)) {
                    const QString tag = l.tag;
                    auto *del = new kit::RowAction(translateWords(QStringLiteral("Delete")), [self, tag] {
                        if (self) {
                            auto t = self->remove(tag);
                            Q_UNUSED(t);
                        }
                    });
                    del->setObjectName(QStringLiteral("translate-on-phone-delete-") + tag);
                    r.valueWidget = del;
                }
            }));
            row->setObjectName(QStringLiteral("translate-on-phone-") + l.tag);
            rows << row;
        }
    }
    // The rows stand in the card of the section around: a hairline above each.
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("translate-on-phone-rows"));
    auto *ruled = new QVBoxLayout(_body);
    ruled->setContentsMargins(0, 0, 0, 0);
    ruled->setSpacing(0);
    for (QWidget *row : rows) {
        ruled->addWidget(new PhoneRowRule);
        ruled->addWidget(row);
    }
    _column->addWidget(_body);
    // Rows made after the page was shown take their fonts as they show:
    // the sections around them measure again once they did.
    if (isVisible())
        _body->show();
    // Queued, so it runs once the new rows have handled being shown.
    QPointer<OnThePhone> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // Walks from this widget up to, but not including, the window. Each layout on the way
            // drops its cached sizes, since an outer section would otherwise keep the height of
            // the old rows. If the widget is gone, self is null and the loop does not start.
            for (QWidget *w = self; w && !w->isWindow(); w = w->parentWidget()) {
                if (w->layout())
                    w->layout()->invalidate();
                w->updateGeometry();
            }
        },
        Qt::QueuedConnection);
}

namespace translate_rows {

QString YourLanguage::line() const
{
    return chosenHere ? QStringLiteral("Chosen here") : QStringLiteral("This device's own");
}

// A target without a known name reads as English.
QString YourLanguage::value() const { return Languages::name(target).value_or(QStringLiteral("English")); }

QString YourLanguage::leadingLabel() const
{
    return QStringLiteral("Device language (") + Languages::name(device).value_or(QStringLiteral("English")) + u')';
}

YourLanguage yourLanguage(const PluginPrefs &prefs, const DeviceTextHost *host)
{
    YourLanguage y;
    y.target = TranslatePlugin::targetOf(prefs, host);
    const QString device = host ? Languages::base(host->language()) : QString();
    // A device language with no known name falls back to "en", so the name lookup for the leading
    // row has a code to work with.
    y.device = Languages::name(device) ? device : QStringLiteral("en");
    // An unset preference and an empty one both mean that the device's language is followed. The
    // leading row of the picker stores the empty one.
    y.chosenHere = !prefs.get(QStringLiteral("to")).value_or(QString()).isEmpty();
    return y;
}

// Opens the single-choice picker. A language stores its code under "to"; the leading row, marked
// while nothing is chosen here, stores an empty string, which yourLanguage() reads as following
// the device again. The callbacks keep their own copy of prefs, as they outlive this call.
LanguagePage *openYourLanguage(QWidget *context, PluginPrefs prefs, const DeviceTextHost *host)
{
    const YourLanguage y = yourLanguage(prefs, host);
    auto *page = new LanguagePage(
        translateWords(QStringLiteral("Your language")), {y.target}, false,
        [prefs](const QString &code, bool) mutable { prefs.set(QStringLiteral("to"), code); },
        LanguagePage::Leading{y.leadingLabel(), !y.chosenHere,
                              [prefs]() mutable { prefs.set(QStringLiteral("to"), QString()); }});
    kit::common::push(context, page);
    return page;
}

// Opens the picker with many choices. It begins with the stored languages marked, and each toggle
// is written at once, so leaving the page needs no saving step.
LanguagePage *openAlsoRead(QWidget *context, PluginPrefs prefs)
{
    const QStringList known = TranslatePlugin::knownOf(prefs);
    auto *page = new LanguagePage(translateWords(QStringLiteral("Languages you also read")),
                                  QSet<QString>(known.begin(), known.end()), true,
                                  [prefs](const QString &code, bool chosen) mutable {
                                      // Read again: the first change also rewrites names as codes.
                                      prefs.set(QStringLiteral("known"),
                                                Languages::knownAfterPick(TranslatePlugin::knownOf(prefs), code, chosen));
                                  });
    kit::common::push(context, page);
    return page;
}

QList<QWidget *> rows(PluginPrefs prefs, DeviceTextHost *host)
{
    // With no host the single row explains why, and the code below can count on having one.
    if (!host) {
        auto *row = new kit::SettingRow(kit::SettingRowFields::titled(translateWords(QStringLiteral("Not on this device yet")))
                                            .with([](auto &r) {
                                                r.icon = lucide::info;
                                                r.subtitle = translateWords(QStringLiteral(
                                                    "Translation runs on an Android phone. Pair this iPhone with one "
                                                    "to translate here."));
                                            }));
        row->setObjectName(QStringLiteral("translate-not-here"));
        return {row};
    }
    // The words and the value are worked out once, here, so showing a later choice takes a new
    // call to rows().
    const YourLanguage y = yourLanguage(prefs, host);
    // Each row opens its picker from itself, once it is made.
    auto yourAt = std::make_shared<QPointer<QWidget>>();
    // A handler is made before its row exists, so it captures a shared holder that is filled in
    // afterwards. The QPointer inside turns null when the row is destroyed, and a late press then
    // opens nothing.
    auto alsoAt = std::make_shared<QPointer<QWidget>>();
    auto *your = new kit::SettingRow(kit::SettingRowFields::titled(translateWords(QStringLiteral("Your language")))
                                         .with([&](auto &r) {
                                             r.icon = lucide::globe;
                                             r.subtitle = translateWords(y.line());
                                             r.value = y.value();
                                             r.onPress = [yourAt, prefs, host] {
                                                 if (*yourAt)
                                                     openYourLanguage(*yourAt, prefs, host);
                                             };
                                         }));
    your->setObjectName(QStringLiteral("translate-your-language"));
    *yourAt = your;
    const QStringList known = TranslatePlugin::knownOf(prefs);
    auto *also = new kit::SettingRow(kit::SettingRowFields::titled(translateWords(QStringLiteral("Languages you also read")))
                                         .with([&](auto &r) {
                                             r.icon = lucide::bookOpen;
                                             r.subtitle = translateWords(QStringLiteral("Never translated."));
                                             // The names stand in a one-line value widget that
                                             // cuts them short, as this list can grow long.
                                             r.valueWidget = translateValue(Languages::namesOf(known),
                                                                            QStringLiteral("translate-also-read-value"));
                                             r.onPress = [alsoAt, prefs] {
                                                 if (*alsoAt)
                                                     openAlsoRead(*alsoAt, prefs);
                                             };
                                         }));
    also->setObjectName(QStringLiteral("translate-also-read"));
    *alsoAt = also;
    // The phone list goes last; it draws a hairline above each of its own rows, which parts it
    // from the row before. The widgets are returned without a parent, for the caller to place.
    return {your, also, new OnThePhone(prefs, host)};
}

} // namespace translate_rows

} // namespace quorvel::plugin_cards
