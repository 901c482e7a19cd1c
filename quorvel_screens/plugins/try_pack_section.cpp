/*
 * Draws two panes for running a plugin pack on text without leaving the page: one for a text and
 * sender typed here, one for a fixed set of samples. Both go through the same trial call, so the
 * "Every switch on" choice holds for either. Typed values, the switch and the latest results live
 * in the section, not in its widgets, because each finished run throws the whole body away and
 * draws it again from that state. Nothing is drawn until a theme can be reached.
 */
#include "quorvel_screens/plugins/try_pack_section.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace quorvel::plugins_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

// Plain text wrapped at its width to at most two lines, the second cut
// with "…" where more would follow; the whole text is its tooltip.
class TwoLineLabel : public QLabel {
public:
    explicit TwoLineLabel(QString text) : _full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setToolTip(_full);
        QLabel::setText(_full);
    }
    // Answers from the measured line count, one or two, so the layout reserves just what will
    // show. With no margins and a line spacing of 18, a text that would wrap to five lines gets
    // 36.
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        const int lines = cut(width - m.left() - m.right()).second;
        return lines * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
    }
    QSize sizeHint() const override
    {
        const QSize hint = QLabel::sizeHint();
        return {hint.width(), heightForWidth(hint.width())};
    }
    // A minimum width of 0 lets the layout narrow the label freely; the text is then cut to fit
    // instead of holding the column wide.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        const QMargins m = contentsMargins();
        // Cuts from the full text each time, not from what is showing, so words return when the
        // label widens.
        const QString shown = cut(width() - m.left() - m.right()).first;
        // Setting a label's text asks for a new layout, so it is set only when the cut really
        // differs.
        if (shown != text())
            QLabel::setText(shown);
        QLabel::resizeEvent(e);
    }
    void changeEvent(QEvent *e) override
    {
        QLabel::changeEvent(e);
        // The height comes from the font's metrics, and trialLabel sets the font after
        // construction, so the layout has to ask again.
        if (e->type() == QEvent::FontChange)
            updateGeometry();
    }

private:
    // The text as it shows at width, the second line ending in "…" when
    // cut, and how many lines it takes.
    std::pair<QString, int> cut(int width) const
    {
        // Before the first layout there may be no width to wrap at; the text then counts as one
        // uncut line.
        if (width <= 0)
            return {_full, 1};
        QTextLayout layout(_full, font());
        QTextOption wrap;
        // Prefers to break between words but splits one too long for the line, so an unbroken run
        // of characters still wraps.
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        layout.beginLayout();
        QList<std::pair<int, int>> lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's length is read, since it decides where the
            // line ends and the next begins.
            line.setLineWidth(width);
            lines.push_back({line.textStart(), line.textLength()});
        }
        layout.endLayout();
        if (lines.size() <= 2)
            return {_full, std::max(1, int(lines.size()))};
        const QString first = _full.mid(lines[0].first, lines[0].second).trimmed();
        // Takes everything from the second line's start to the end of the text, not that line
        // alone. It is then too long for the width, which is what makes elidedText add the "…".
        const QString rest = _full.mid(lines[1].first).trimmed();
        return {first + u'\n' + QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width), 2};
    }

    // The uncut text. QLabel's own text may be the shortened one, so measuring starts from here.
    QString _full;
};

// The context only supplies the theme and text scale; it does not become the parent. The label is
// returned without one, and the layout it is added to takes it over. Without a theme it comes back
// with its text but unstyled.
QLabel *trialLabel(QWidget *context, const QString &text, bool mono, const QString &name, bool twoLines = false)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(context);
    const double scale = stelvane::view::textScaleAt(context);
    // A sample's line keeps to two lines; a trial's result lines are whole.
    QLabel *l = twoLines ? new TwoLineLabel(text) : new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!name.isEmpty())
        l->setObjectName(name);
    if (!t)
        return l;
    brisomar::TextStyle style = kit::pageText(*t, t->fontSize(QString::fromLatin1(mono ? "xs" : "sm")) * scale,
                                              t->color(QStringLiteral("app-ink-2")), 1.35);
    kit::inkLabel(l, style, t->color(QStringLiteral("app-ink-2")));
    if (mono) {
        // Outcome lines read left to right whatever the page's direction.
        l->setLayoutDirection(Qt::LeftToRight);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Set after inkLabel so that this font is the one that stays. The style hint gives another
        // monospaced font where the named one is not installed. The pixel size is cut to a whole
        // number: 12 at a scale of 1.3 is 15.6, and becomes 15.
        QFont f(QStringLiteral("JetBrains Mono Variable"));
        f.setStyleHint(QFont::Monospace);
        f.setPixelSize(int(t->fontSize(QStringLiteral("xs")) * scale));
        l->setFont(f);
    }
    return l;
}

} // namespace


TryPackSection::TryPackSection(std::shared_ptr<const PluginPack> pack, QString prefix, PluginStore *store,
                               PluginRegistry *registry, QWidget *parent)
    : QWidget(parent), _pack(std::move(pack)), _prefix(std::move(prefix)), _store(store), _registry(registry)
{
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
}

bool TryPackSection::event(QEvent *e)
{
    // Either event may come first, and the theme may not be reachable yet. In that case _built
    // stays false and a later one tries again. It is set before rebuild so that events raised
    // while building don't start a second build.
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !_built &&
        brisomar::BrisomarTheme::maybeOf(this)) {
        _built = true;
        rebuild();
    }
    return QWidget::event(e);
}

// Reads the switch at the moment of the run. Turning it afterwards leaves the results on screen as
// they are until the next run.
PackTrial TryPackSection::trial(const QString &sender, const QString &text) const
{
    PackTry how;
    how.store = _store;
    how.appRegistry = _registry;
    how.switchesOn = _allOn;
    return tryPack(_pack, sender, text, how);
}

void TryPackSection::tryIt()
{
    // A blank text does nothing and keeps the earlier result. A blank sender is replaced for this
    // run only, so the field stays empty.
    const QString text = _text.trimmed();
    if (text.isEmpty())
        return;
    const QString sender = _sender.trimmed().isEmpty() ? QStringLiteral("72975") : _sender.trimmed();
    try {
        _lines = market::TryPackWords::trialLines(*_pack, trial(sender, text));
    } catch (const std::exception &e) {
        // A failure becomes the result's single line, taking the place of the earlier result.
        _lines = QStringList{QStringLiteral("It couldn't be tried: ") + QString::fromUtf8(e.what())};
    }
    // Before the first build the result is only stored; that build then draws it.
    if (_built)
        rebuild();
}

void TryPackSection::trySamples()
{
    QList<std::pair<market::PackSample, QString>> out;
    for (const market::PackSample &s : market::TryPackWords::samples()) {
        // Caught inside the loop, so one failing sample gets its own outcome and the rest still
        // run in order.
        try {
            out.append({s, market::TryPackWords::sampleOutcome(*_pack, trial(s.sender, s.text))});
        } catch (const std::exception &) {
            out.append({s, QStringLiteral("couldn't be tried")});
        }
    }
    _outcomes = out;
    if (_built)
        rebuild();
}

// Uses the theme unchecked, so it must be called only where one is known to exist, as rebuild
// makes sure. samplesSection relies on the same.
QWidget *TryPackSection::trySection()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const double rem = t->lenOf(QStringLiteral("1rem"));
    QPointer<TryPackSection> self(this);
    const auto lineLabel = [this](const QString &text, bool mono, const QString &name) {
        return trialLabel(this, text, mono, name);
    };
    // Try it.
    QList<QWidget *> rows;
    auto *text = new brisomar::BrisomarInput;
    text->setObjectName(key("try-text"));
    text->setPlaceholder(tr("A text to try it on"));
    text->setAccessibleName(tr("A text to try it on"));
    // Filled from the stored value, so what was typed survives a rebuild. The change handler only
    // stores and never rebuilds, which would replace the field during typing.
    text->setInitialText(_text);
    text->setOnChanged([self](const QString &v) {
        if (self)
            self->_text = v;
    });
    text->setOnSubmitted([self](const QString &) {
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->tryIt();
            });
    });
    rows << text;
    auto *from = new brisomar::BrisomarInput;
    from->setObjectName(key("try-from"));
    from->setAccessibleName(tr("From"));
    from->setInitialText(_sender);
    from->setFixedWidth(int(rem * 8));
    from->setOnChanged([self](const QString &v) {
        if (self)
            self->_sender = v;
    });
    kit::SettingRowFields fromRow = kit::SettingRowFields::titled(tr("From"));
    fromRow.icon = lucide::phone;
    fromRow.valueWidget = from;
    rows << new kit::SettingRow(std::move(fromRow));
    auto *allOn = new brisomar::BrisomarSwitch;
    allOn->setObjectName(key("try-on"));
    allOn->setAccessibleName(tr("Every switch on"));
    allOn->setValue(_allOn);
    allOn->setOnChanged([self](bool on) {
        if (self)
            self->_allOn = on;
    });
    kit::SettingRowFields onRow = kit::SettingRowFields::titled(tr("Every switch on"));
    onRow.subtitle = tr("Its settings' switches all on, as if you had turned them on.");
    onRow.valueWidget = allOn;
    rows << new kit::SettingRow(std::move(onRow));
    kit::SettingRowFields go = kit::SettingRowFields::titled(tr("Try it"));
    go.icon = lucide::play;
    go.onPress = [self] {
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->tryIt();
            });
    };
    auto *goRow = new kit::SettingRow(std::move(go));
    goRow->setObjectName(key("try"));
    rows << goRow;
    // Unset until the first run, so no result box shows before then.
    if (_lines) {
        auto *box = new QWidget;
        box->setObjectName(key("try-result"));
        auto *b = new QVBoxLayout(box);
        b->setContentsMargins(int(rem), int(rem * 0.5), int(rem), int(rem * 0.5));
        b->setSpacing(int(rem * 0.2));
        for (const QString &line : *_lines)
            b->addWidget(lineLabel(line, false, QString()));
        rows << box;
    }
    return new kit::PaneSection(
        tr("Try it"), rows,
        tr("A text as if a number not in your contacts sent it, run through the plugin as the app would run it."));

}

QWidget *TryPackSection::samplesSection()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const double rem = t->lenOf(QStringLiteral("1rem"));
    QPointer<TryPackSection> self(this);
    // The samples.
    QList<QWidget *> samples;
    kit::SettingRowFields run = kit::SettingRowFields::titled(_outcomes ? tr("Try them again") : tr("Try the samples"));
    run.icon = lucide::listChecks;
    // Put off to the event loop as in the other pane, since trySamples also replaces the row being
    // pressed.
    run.onPress = [self] {
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->trySamples();
            });
    };
    auto *runRow = new kit::SettingRow(std::move(run));
    runRow->setObjectName(key("samples-run"));
    samples << runRow;
    if (_outcomes) {
        auto *box = new QWidget;
        box->setObjectName(key("samples"));
        auto *b = new QVBoxLayout(box);
        b->setContentsMargins(int(rem), int(rem * 0.5), int(rem), int(rem * 0.5));
        b->setSpacing(int(rem * 0.3));
        for (const auto &[sample, outcome] : *_outcomes) {
            QString text = sample.text;
            // Keeps the sample's part to 90 characters: one of 91 becomes its first 89 and "…",
            // while one of exactly 90 stays whole. The label's tooltip is made from this shortened
            // line.
            if (text.size() > 90)
                text = text.left(89) + QStringLiteral("…");
            b->addWidget(trialLabel(this, sample.id + QStringLiteral(" · ") + outcome + QStringLiteral(" · ") + text, true,
                                    QString(), true));
        }
        samples << box;
    }
    return new kit::PaneSection(
        tr("Try the samples"), samples,
        tr("Bills, receipts and parcels, and texts no plugin like these should touch: a sign-in code, a friend's "
           "question, an appointment, a prize scam, a political text."));
}

void TryPackSection::rebuild()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    if (_body) {
        _column->removeWidget(_body);
        // Deleted later, not at once, as events for the old widgets may still be under way. It
        // leaves the column now, so the new body is the only one laid out.
        _body->deleteLater();
    }
    _body = new QWidget;
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    const double rem = t->lenOf(QStringLiteral("1rem"));
    col->setSpacing(int(rem * 1.25));
    col->addWidget(trySection());
    col->addWidget(samplesSection());
    _column->addWidget(_body);
}

} // namespace quorvel::plugins_screens
