/*
 * Lets the person delete whole groups of conversations from a sheet at the bottom of the screen,
 * in the steps choose, confirm, deleting and done. The current step decides what is visible and
 * what the two buttons do; after a change of step or ticks, refresh() rewrites the widgets from
 * the fields and ends in place(), which sizes the card. The run is a coroutine that deletes one
 * thread at a time and may outlive the sheet, so it works from copies and a guarded pointer, and
 * sees a stop or a close through their flags between two threads. The functions at the end push
 * the sheet on the root navigator and wire it to a plug-in host.
 */
#include "quorvel_screens/plugins/cards/cleaner_sheet.h"

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/sheet_frame.h"
#include "quorvel_screens/plugins/cards/card_look.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/words.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quorvel::plugin_cards {

namespace {

// The sheet's words, through the word table.
QString say(const char *english) { return stelvane::words::t(QString::fromUtf8(english)); }

// The look's spacing step n, or the stock one before a look is above.
double spaceAt(const QWidget *w, int n)
{
    // The sheet's constructor already asks for spacing, when no look may be above yet; step 5 is
    // then 4.0 * 5 = 20 pixels, and applyTokens() measures again later.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? t->space(n) : 4.0 * n;
}

} // namespace

// One group's row: icon, label, count and a tick box.
class CleanerRow : public kit::KeyRinged<kit::Restyled<QAbstractButton>> {
public:
    CleanerRow(ListGroup group, QWidget *parent) : KeyRinged(parent), _group(std::move(group))
    {
        // The check state mirrors the sheet's set of ticked keys: a click flips it here first,
        // then refresh() sets it again from that set.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The key is stored in the object name; refresh() and rowOf() read it back from there, so
        // the prefix must be the same in all three places.
        setObjectName(QStringLiteral("cleaner-row-") + _group.key);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Room for two text lines plus 8 pixels, but at least 48 pixels at text scale 1. The
        // vertical size policy is Fixed, so this hint is the row's real height.
        const QFontMetrics m(fontAt(this));
        return {240, std::max(int(48 * textScale(this)), m.height() * 2 + 8)};
    }
    QString countLine() const { return CleanerSheet::countText(int(_group.threads.size())); }
    QString semantic() const
    {
        return _group.label + QStringLiteral(", ") + countLine()
               + stelvane::words::t(isChecked() ? QStringLiteral(", ticked") : QStringLiteral(", not ticked"));
    }

protected:
    void applyTokens(const brisomar::Tokens &) override
    {
        // The hint depends on the font, so the layout has to ask for it again once the tokens are
        // there.
        updateGeometry();
    }
    void paintEvent(QPaintEvent *) override
    {
        setAccessibleName(semantic());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Inset by 2 pixels so that the focus ring drawn around this box at the end stays inside
        // the widget.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(inkAt(this, QStringLiteral("app-paper-3"), QColor(0xEEEEF2)));
            p.drawRoundedRect(r, 10, 10);
        }
        const double s = textScale(this);
        const double iconSide = 20 * s;
        const double pad = spaceAt(this, 3);
        // Right-to-left mirrors the whole row by hand: the icon goes to the right edge, the tick
        // box to the left one.
        const QRectF iconBox(rtl ? r.right() - pad - iconSide : r.left() + pad, r.center().y() - iconSide / 2, iconSide,
                             iconSide);
        const QColor ink = inkAt(this, QStringLiteral("app-ink"), Qt::black);
        paintNamedIcon(p, this, _group.icon, iconBox, inkAt(this, QStringLiteral("app-ink-2"), Qt::darkGray));
        const double tick = 22 * s;
        const QRectF tickBox(rtl ? r.left() + pad : r.right() - pad - tick, r.center().y() - tick / 2, tick, tick);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(inkAt(this, QStringLiteral("app-accent"), QColor(0x3A6FD3)));
            p.drawRoundedRect(tickBox, 6, 6);
            paintNamedIcon(p, this, QStringLiteral("check"), tickBox.adjusted(4, 4, -4, -4),
                           inkAt(this, QStringLiteral("app-on-accent"), Qt::white), 2.4);
        } else {
            p.setPen(QPen(inkAt(this, QStringLiteral("app-ink-4"), Qt::gray), 1.5));
            p.setBrush(Qt::NoBrush);
            // Half of the 1.5 pen lies outside the path, so moving the path in by 0.75 keeps the
            // outline as large as the filled box of a ticked row.
            p.drawRoundedRect(tickBox.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
        // Space taken on the icon's side and on the tick's side. With a padding of 12 at scale 1
        // that is 12 + 20 + 12 = 44 and 12 + 22 + 12 = 46, so a row 300 wide, 296 after the inset,
        // leaves 206 for the text.
        const double textStart = pad + iconSide + pad;
        const double textEnd = pad + tick + pad;
        const QRectF text = rtl ? QRectF(r.left() + textEnd, r.top(), r.width() - textStart - textEnd, r.height())
                                : QRectF(r.left() + textStart, r.top(), r.width() - textStart - textEnd, r.height());
        const Qt::Alignment lead = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        const QFont label = fontAt(this, QStringLiteral("md"), QFont::DemiBold);
        const QFont small = fontAt(this, QStringLiteral("sm"));
        const int lh = QFontMetrics(label).height(), sh = QFontMetrics(small).height();
        // Label and count are centred as one block: its top is half of their joint height above
        // the middle.
        const double top = text.center().y() - (lh + sh) / 2.0;
        p.setFont(label);
        p.setPen(ink);
        const QRectF labelBox(text.left(), top, text.width(), lh);
        // Just the label is shortened to the width; the count line below is drawn as it is.
        p.drawText(labelBox, lead, QFontMetrics(label).elidedText(_group.label, Qt::ElideRight, int(text.width())));
        p.setFont(small);
        p.setPen(inkAt(this, QStringLiteral("app-ink-3"), Qt::gray));
        p.drawText(QRectF(text.left(), top + lh, text.width(), sh), lead, countLine());
        if (ringShown())
            brisomar::paintFocusRing(p, r, 10, -1, 2, brisomar::focusRingColorAt(this));
    }

private:
    ListGroup _group;
};

// The run's progress, filled in the danger colour from the start side.
class CleanerProgress : public QWidget {
public:
    explicit CleanerProgress(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("cleaner-progress"));
        // A first height from the parent's spacing; the sheet's own restyle() calls this again
        // when the look changes.
        restyle();
        _anim.setDuration(180);
        // The animation moves the drawn value and asks for a repaint at each step; the target
        // itself is set at once.
        connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _shown = v.toDouble();
            update();
        });
    }
    void restyle() { setFixedHeight(int(std::lround(spaceAt(this, 2)))); }
    void setValue(double v)
    {
        // Keeps the fill inside the bar whatever share is passed in.
        v = std::clamp(v, 0.0, 1.0);
        // refresh() passes the share on every call, often unchanged; without this return each such
        // call would start the 180 ms animation anew.
        if (v == _target)
            return;
        _target = v;
        _anim.stop();
        // Starts from what is drawn now, not from the old target, so a value that comes in
        // mid-animation goes on without a jump.
        _anim.setStartValue(_shown);
        _anim.setEndValue(v);
        _anim.start();
    }
    double target() const { return _target; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r(rect());
        p.setBrush(inkAt(this, QStringLiteral("app-paper-3"), QColor(0xEEEEF2)));
        p.drawRoundedRect(r, 4, 4);
        // A width of 200 at 0.25 gives a fill of 50, from x = 0, or from x = 150 when the layout
        // is right-to-left. At zero the method returns before a rounded sliver is drawn.
        const double w = r.width() * _shown;
        if (w <= 0)
            return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.setBrush(inkAt(this, QStringLiteral("app-danger"), QColor(0xD33A3A)));
        p.drawRoundedRect(rtl ? QRectF(r.right() - w, 0, w, r.height()) : QRectF(0, 0, w, r.height()), 4, 4);
    }

private:
    QVariantAnimation _anim;
    double _shown = 0;
    double _target = 0;
};

// Builds all widgets once; later steps just show, hide and relabel them. The rows come from the
// groups given here, so a later change of the groups would not reach them.
CleanerSheet::CleanerSheet(CleanerDeps deps, QWidget *parent) : kit::Restyled<QWidget>(parent), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("cleaner-sheet"));
    setProperty("usagePage", QStringLiteral("drawer/cleaner")); // the page the usage counts
    setFocusPolicy(Qt::StrongFocus);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("cleaner-card"));
    auto *outer = new QVBoxLayout(_card);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(_card);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, as are the texts and the buttons: the scroll area and the layouts
    // adopt them as they are added.
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    _column = new QVBoxLayout(inner);
    _title = new WrapText(QStringLiteral("cleaner-title"), QStringLiteral("lg"), QFont::DemiBold,
                          QStringLiteral("app-ink"), 4);
    _body = new WrapText(QStringLiteral("cleaner-text"), QStringLiteral("md"), QFont::Normal,
                         QStringLiteral("app-ink-2"), 4);
    _line = new WrapText(QStringLiteral("cleaner-current"), QStringLiteral("md"), QFont::Normal,
                         QStringLiteral("app-ink-2"), 1);
    _bar = new CleanerProgress(inner);
    _tally = new WrapText(QStringLiteral("cleaner-tally"), QStringLiteral("md"), QFont::Normal,
                          QStringLiteral("app-ink-2"), 1);
    _rows = new QWidget;
    _rowsColumn = new QVBoxLayout(_rows);
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    _rowsColumn->setSpacing(2);
    for (const ListGroup &g : _deps.groups) {
        auto *row = new CleanerRow(g, _rows);
        // Listens to clicked, which setChecked() does not emit, so refresh() can set the ticks
        // without coming back into toggle(). The key is copied into the lambda because the loop's
        // group is a reference.
        connect(row, &QAbstractButton::clicked, this, [this, key = g.key] { toggle(key); });
        _rowsColumn->addWidget(row);
        _rowList << row;
    }
    _column->addWidget(_title);
    _column->addWidget(_body);
    _column->addWidget(_rows);
    _column->addWidget(_line);
    _column->addWidget(_bar);
    _column->addWidget(_tally);
    _buttons = new QHBoxLayout;
    _first = new PillButton(QString(), PillKind::secondary);
    _first->setObjectName(QStringLiteral("cleaner-first"));
    _second = new PillButton(QString(), PillKind::danger);
    _second->setObjectName(QStringLiteral("cleaner-second"));
    _buttons->addWidget(_first, 1);
    _buttons->addWidget(_second, 1);
    _column->addLayout(_buttons);
    _scroll->setWidget(inner);
    outer->addWidget(_scroll);
    // The step is read at the moment of the click, so one connection serves all four steps.
    connect(_first, &QAbstractButton::clicked, this, [this] {
        switch (_step) {
        case CleanerStep::choose: close(); break;
        case CleanerStep::confirm: back(); break;
        case CleanerStep::deleting: stop(); break;
        case CleanerStep::done: close(); break;
        }
    });
    connect(_second, &QAbstractButton::clicked, this, [this] {
        if (_step == CleanerStep::choose) {
            toConfirm();
        } else if (_step == CleanerStep::confirm) {
            // The coroutine starts running at the call, and letting go of the task does not cancel
            // it; it goes on after the handler has returned.
            auto t = run();
            Q_UNUSED(t);
        }
    });
    // Both need every widget above to exist, so they come last; restyle() goes first because
    // refresh() measures the card with its margins.
    restyle();
    refresh();
}

void CleanerSheet::restyle()
{
    const int side = int(std::lround(spaceAt(this, 5)));
    const int gap = int(std::lround(spaceAt(this, 3)));
    _column->setContentsMargins(side, side, side, side);
    _column->setSpacing(gap);
    _buttons->setSpacing(gap);
    _bar->restyle();
}

QString toText(CleanerStep step)
{
    // Indexed by the enum's number, so the order here must follow the declaration: deleting is 2
    // and gives "CleanerStep.deleting".
    static const char *const members[] = {"choose", "confirm", "deleting", "done"};
    return QStringLiteral("CleanerStep.") + QString::fromLatin1(members[int(step)]);
}

QString CleanerSheet::countText(int n)
{
    // The number goes in after the lookup, so the table needs one entry for all plurals. Zero
    // takes the plural too: "0 conversations".
    return n == 1 ? say("1 conversation") : say("{n} conversations").replace(QStringLiteral("{n}"), QString::number(n));
}

// A thread that sits in two ticked groups comes out twice: groups {1, 2} and {2, 3} give 1, 2, 2,
// 3. Use distinctChosen() for numbers the person sees; for these groups it gives 3.
QList<qint64> CleanerSheet::chosenThreads() const
{
    QList<qint64> out;
    for (const ListGroup &g : _deps.groups) {
        if (_ticked.contains(g.key))
            out << g.threads;
    }
    return out;
}

int CleanerSheet::distinctChosen() const
{
    const QList<qint64> all = chosenThreads();
    return int(QSet<qint64>(all.cbegin(), all.cend()).size());
}

QString CleanerSheet::titleText() const
{
    switch (_step) {
    case CleanerStep::choose: return say("Clean up");
    case CleanerStep::confirm: return say("Delete {count}?").replace(QStringLiteral("{count}"), countText(distinctChosen()));
    case CleanerStep::deleting: {
        const int processed = _deleted + _failed;
        // Names the thread being worked on, not the finished ones: with 3 in total and 2 processed
        // it reads "Deleting 3 of 3". Once all are processed the number stays at the total instead
        // of running past it.
        const int k = processed < _total ? processed + 1 : processed;
        return say("Deleting {k} of {total}")
            .replace(QStringLiteral("{k}"), QString::number(k))
            .replace(QStringLiteral("{total}"), QString::number(_total));
    }
    // A stop that came too late to spare a thread still reads "Done", as long as all of them were
    // deleted.
    case CleanerStep::done: return _stopping && _deleted < _total ? say("Stopped") : say("Done");
    }
    return {};
}

QString CleanerSheet::bodyText() const
{
    switch (_step) {
    case CleanerStep::choose:
        return say("Tick the kinds of conversation to delete. They go from this phone for every app.");
    case CleanerStep::confirm: {
        QStringList labels;
        for (const ListGroup &g : _deps.groups) {
            if (_ticked.contains(g.key))
                labels << g.label;
        }
        // Singular or plural goes by distinct threads, to agree with the count in the title, while
        // the names list the ticked groups in the order of the list.
        return (distinctChosen() == 1
                    ? say("Every message in it is deleted from this phone, for every app: {groups}. This can't be undone.")
                    : say("Every message in them is deleted from this phone, for every app: {groups}. This can't be undone."))
            .replace(QStringLiteral("{groups}"), labels.join(QStringLiteral(", ")));
    }
    case CleanerStep::deleting: return {};
    case CleanerStep::done: {
        // With 5 in total, 2 deleted, 1 failed and a stop, this builds "2 conversations deleted, 1
        // couldn't be, 2 left as they were."
        QString t = say("{count} deleted").replace(QStringLiteral("{count}"), countText(_deleted));
        if (_failed >= 1)
            t += say(", {n} couldn't be").replace(QStringLiteral("{n}"), QString::number(_failed));
        if (_stopping && _deleted + _failed < _total)
            t += say(", {n} left as they were").replace(QStringLiteral("{n}"), QString::number(_total - _deleted - _failed));
        return t + u'.';
    }
    }
    return {};
}

QString CleanerSheet::progressText() const
{
    QString t = say("{n} deleted").replace(QStringLiteral("{n}"), QString::number(_deleted));
    if (_failed >= 1)
        t += say(" · {n} couldn't be").replace(QStringLiteral("{n}"), QString::number(_failed));
    return t;
}

void CleanerSheet::toggle(const QString &key)
{
    // Ticks are frozen after the first step, so what was confirmed is what run() collects.
    if (_step != CleanerStep::choose)
        return;
    // remove() tells whether the key was there: if so it is now unticked, else it gets added.
    if (!_ticked.remove(key))
        _ticked << key;
    refresh();
}

void CleanerSheet::toConfirm()
{
    // The button is set to the disabled kind with nothing ticked, but the rule is kept here as
    // well, for callers that don't come through the button.
    if (_step != CleanerStep::choose || _ticked.isEmpty())
        return;
    _step = CleanerStep::confirm;
    refresh();
    Q_EMIT stepChanged();
}

void CleanerSheet::back()
{
    if (_step != CleanerStep::confirm)
        return;
    // The ticks are left alone, so the person finds the same choice again.
    _step = CleanerStep::choose;
    refresh();
    Q_EMIT stepChanged();
}

void CleanerSheet::stop()
{
    if (_step != CleanerStep::deleting || _stopping)
        return;
    // Just raises a flag: the thread being deleted is finished first, then run() leaves its loop
    // and moves to the done step. Until then the step stays at deleting and the button reads
    // "Stopping…".
    _stopping = true;
    refresh();
}

bool CleanerSheet::onScreen() const
{
    // Hidden counts the same as closed, also when it is a parent that was hidden. run() asks this
    // before each thread, so a sheet that is out of sight starts no further deletion.
    return !_closed && isVisible();
}

// Deletes the confirmed threads in turn. The sheet may be destroyed at any co_await, so after the
// first one nothing here may touch a member without checking `self`.
QCoro::Task<void> CleanerSheet::run()
{
    if (_step != CleanerStep::confirm)
        co_return;
    QPointer<CleanerSheet> self(this);
    QList<qint64> threads;
    // Drops repeats but keeps the order of the groups: 1, 2, 2, 3 becomes 1, 2, 3. The total then
    // agrees with the number the person confirmed, and no thread is deleted twice.
    QSet<qint64> seen;
    for (qint64 t : chosenThreads()) {
        if (!seen.contains(t)) {
            seen << t;
            threads << t;
        }
    }
    QMap<qint64, QString> labels;
    for (const ListGroup &g : _deps.groups) {
        for (qint64 t : g.threads)
            labels.insert(t, g.label);
    }
    // A copy in the coroutine's own frame: the callbacks, and what they hold, stay usable after
    // the sheet and its own `_deps` are gone.
    const CleanerDeps deps = _deps;
    // Changed before the first wait, so a second call of run() meets the check at the top and
    // returns.
    _step = CleanerStep::deleting;
    _total = int(threads.size());
    _deleted = _failed = 0;
    _stopping = false;
    refresh();
    Q_EMIT stepChanged();
    auto reload = [deps]() -> QCoro::Task<void> {
        if (deps.reload) {
            auto r = deps.reload();
            co_await std::move(r);
        }
    };
    for (qint64 thread : threads) {
        // Looked at between threads, so a deletion that has begun is waited for and counted before
        // the loop ends.
        if (!self || self->_stopping || !self->onScreen())
            break;
        self->_current = labels.value(thread);
        self->refresh();
        bool ok = true;
        try {
            // With no callback the throw lands in the catch below, and the thread counts as failed
            // like any other failure.
            if (!deps.deleteThread)
                throw std::runtime_error("no phone");
            auto d = deps.deleteThread(thread);
            co_await std::move(d);
        } catch (const std::exception &) {
            // counted below; the run goes on with the next one
            ok = false;
        }
        // The wait above may have ended after the sheet was destroyed; there is then nobody to
        // count for, and the loop ends.
        if (!self)
            break;
        (ok ? self->_deleted : self->_failed) += 1;
        // Reloading the list after every tenth processed thread keeps it near the truth without a
        // reload per deletion: 23 threads reload after 10, after 20 and once at the end.
        if ((self->_deleted + self->_failed) % 10 == 0) {
            auto r = reload();
            co_await std::move(r);
        }
        if (self && self->onScreen())
            self->refresh();
    }
    // Runs also after a stop or when the sheet is gone, because threads may have been deleted
    // since the last reload.
    auto last = reload();
    co_await std::move(last);
    // A closed or hidden sheet keeps its step and gets no final report.
    if (self && self->onScreen()) {
        self->_step = CleanerStep::done;
        self->refresh();
        Q_EMIT self->stepChanged();
    }
}

void CleanerSheet::close()
{
    if (_closed)
        return;
    // Set before the pop, so a close() that comes in while leaving returns at once and closed() is
    // emitted a single time. It also makes onScreen() false, which ends a run. The method itself
    // does not look at the step: Escape, the shade and the buttons check that first.
    _closed = true;
    // Pops just when this sheet's own route is on top; otherwise the pop would take away some
    // other page, so the sheet hides itself instead.
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->pop();
    else
        hide();
    Q_EMIT closed();
}

QWidget *CleanerSheet::rowOf(const QString &key) const
{
    for (QWidget *r : _rowList) {
        if (r->objectName() == QStringLiteral("cleaner-row-") + key)
            return r;
    }
    return nullptr;
}

// Brings every widget in line with the fields and may be called at any time after construction.
// Change the state first, then call this; stepChanged() is emitted after it, so listeners find the
// new texts in place.
void CleanerSheet::refresh()
{
    const bool choose = _step == CleanerStep::choose;
    const bool deleting = _step == CleanerStep::deleting;
    // The confirm text lists the names of the ticked groups and can grow long, so it gets twice
    // the lines.
    _body->setLines(_step == CleanerStep::confirm ? 8 : 4);
    _rows->setVisible(choose);
    for (QWidget *r : _rowList) {
        // The cast holds because the constructor puts nothing but CleanerRow into this list.
        auto *row = static_cast<CleanerRow *>(r);
        const QString key = row->objectName().mid(QStringLiteral("cleaner-row-").size());
        row->setChecked(_ticked.contains(key));
        row->setAccessibleName(row->semantic());
        row->update();
    }
    _body->setVisible(!deleting);
    _line->setVisible(deleting);
    _bar->setVisible(deleting);
    _tally->setVisible(deleting);
    _line->setText(_current);
    _tally->setText(progressText());
    // The total is 0 until a run begins, and stays so when the ticked groups hold no threads,
    // hence the check before dividing. Failures count as progress: 3 deleted and 1 failed of 10
    // give 0.4.
    _bar->setValue(_total == 0 ? 0 : double(_deleted + _failed) / _total);
    switch (_step) {
    case CleanerStep::choose:
        _first->setText(say("Cancel"));
        _first->setKind(PillKind::secondary);
        _second->show();
        _second->setText(_ticked.isEmpty() ? say("Delete")
                                           : say("Delete {count}").replace(QStringLiteral("{count}"),
                                                                           countText(distinctChosen())));
        _second->setKind(_ticked.isEmpty() ? PillKind::disabled : PillKind::danger);
        break;
    case CleanerStep::confirm:
        _first->setText(say("Back"));
        _first->setKind(PillKind::secondary);
        _second->show();
        _second->setText(say("Delete"));
        _second->setKind(PillKind::danger);
        break;
    case CleanerStep::deleting:
        _first->setText(_stopping ? say("Stopping…") : say("Stop"));
        _first->setKind(_stopping ? PillKind::disabled : PillKind::secondary);
        _second->hide();
        break;
    case CleanerStep::done:
        _first->setText(say("Done"));
        _first->setKind(PillKind::primary);
        _second->hide();
        break;
    }
    // A disabled button would get no keys; with the focus on the sheet, key presses still reach
    // keyPressEvent().
    if (!_first->isEnabled() && _first->hasFocus())
        setFocus();
    _first->updateGeometry();
    _second->updateGeometry();
    place();
    update();
}

// Sets the texts first and then measures, as the card's height follows from how they wrap.
void CleanerSheet::place()
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    _title->setText(titleText());
    _body->setText(bodyText());
    _line->setText(_current);
    const double rem = t ? t->fontSize(QStringLiteral("md")) : 16;
    // The card is 30 text sizes wide but leaves 8 pixels at either side: at size 16 and scale 1 it
    // is 480 in a sheet 800 wide and 384 in one 400 wide.
    const int w = std::max(0, std::min(width() - 16, int(30 * rem * textScale(this))));
    if (width() <= 0)
        return;
    // Makes the layout take in the texts and hidden widgets changed just before; the height asked
    // for next would otherwise rest on the old ones.
    _column->activate();
    const int want = _column->totalHeightForWidth(w);
    // Content taller than the sheet is cut to the height less 16, and the scroll area takes over.
    // In a sheet 700 high, a card that wants 300 gets its top at 392 and ends 8 pixels above the
    // bottom.
    const int h = std::min(want, height() - 16);
    _card->setGeometry((width() - w) / 2, height() - h - 8, w, h);
}

void CleanerSheet::applyTokens(const brisomar::Tokens &)
{
    // Margins and spacing first, because refresh() ends in place(), which measures with them.
    restyle();
    refresh();
}

bool CleanerSheet::event(QEvent *e)
{
    // The tokens first, then what the page does on the same event.
    const bool handled = Restyled::event(e);
    // Takes the focus so that Escape works at once, unless a widget inside the sheet already has
    // it.
    if (e->type() == QEvent::Show && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    if (e->type() == QEvent::Show) {
        // No way back while the run deletes.
        if (auto *route = stelvane::view::Route::of(this)) {
            // Show can come more than once for the same sheet; removing the earlier guard first
            // keeps them from piling up.
            route->removePopGuards(this);
            route->addPopGuard(this, [this] { return _step != CleanerStep::deleting; });
        }
    }
    if (e->type() == QEvent::LayoutDirectionChange)
        update();
    return handled;
}

void CleanerSheet::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // While the run deletes, Escape is swallowed: it neither closes the sheet nor goes on to
        // the parent.
        if (_step != CleanerStep::deleting)
            close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CleanerSheet::resizeEvent(QResizeEvent *)
{
    // The card is placed by hand, not by a layout on the sheet, so each new size has to come
    // through here.
    place();
}

void CleanerSheet::paintEvent(QPaintEvent *)
{
    kit::paintSheetAndCard(this, _card->geometry());
}

void CleanerSheet::mousePressEvent(QMouseEvent *e)
{
    // Presses on the card that no child takes come here too: only the shade closes.
    if (_step != CleanerStep::deleting && !_card->geometry().contains(e->position().toPoint()))
        close();
}

namespace cleaner_sheet {

stelvane::view::Route *showCleanerSheet(QWidget *context, CleanerDeps deps)
{
    auto *nav = stelvane::view::Navigator::rootOf(context);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(context);
    // Checked before the sheet is created, so without a navigator nothing is built and the caller
    // gets null.
    if (!nav)
        return nullptr;
    return nav->push(new CleanerSheet(std::move(deps)),
                     t ? kit::common::sheetTransition(*t) : stelvane::view::Transition::sheet());
}

CleanerPlugin::Present presenter()
{
    return [](PluginHost *host, QList<ListGroup> groups) {
        QWidget *context = host ? qobject_cast<QWidget *>(host->context()) : nullptr;
        if (!context)
            return;
        // The screen's host may go away while threads are still being deleted. Both callbacks
        // share this pointer, and run() holds a copy of them, so the host object lives until the
        // run has ended.
        std::shared_ptr<PluginHost> kept = host->lasting();
        if (!kept)
            return;
        CleanerDeps deps;
        deps.groups = std::move(groups);
        deps.deleteThread = [kept](qint64 thread) { return kept->deleteThread(thread); };
        deps.reload = [kept] { return kept->reload(); };
        showCleanerSheet(context, std::move(deps));
    };
}

} // namespace cleaner_sheet

} // namespace quorvel::plugin_cards
