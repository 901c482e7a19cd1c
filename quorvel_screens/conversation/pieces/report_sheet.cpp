/*
 * Shows a card at the foot of a sheet where the user confirms a report, and sends it. The
 * constructor builds the words from the target: who wrote what, and how many neighbouring messages
 * go along. sendReport hands the target as JSON to the send callback and waits in a coroutine;
 * success closes the sheet, failure shows a toast and leaves it open. The card is in no layout of
 * the sheet, so placeCard sets its place on each resize and whenever its content asks for another
 * height.
 */
#include "quorvel_screens/conversation/pieces/report_sheet.h"

#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/sheet_frame.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::conversation {

namespace {
QString sheetWords(const char *text) { return QCoreApplication::translate("ReportSheet", text); }
} // namespace

ReportSheet::ReportSheet(ReportTarget target, ReportSheetDeps deps, QWidget *parent)
    : QWidget(parent), _target(std::move(target)), _deps(std::move(deps)) {
    setFocusPolicy(Qt::StrongFocus);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("reportCard"));
    _card->installEventFilter(this);
    auto *col = new QVBoxLayout(_card);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    _heading = new QLabel(title());
    _heading->setTextFormat(Qt::PlainText);
    col->addWidget(_heading);
    // The last message marked as reported supplies both the quote and the name. With none marked,
    // the target's own name stands before an empty quote.
    QString reported;
    QString who = _target.name;
    for (const ReportedMessage &m : _target.messages)
        if (m.reported) {
            reported = m.text;
            who = m.name;
        }
    // A text of exactly 200 UTF-16 units stays whole; a longer one is cut to 200 and gets the
    // ellipsis.
    _quote = new QLabel(who + QStringLiteral(": ") + (reported.size() > 200 ? reported.left(200) + QStringLiteral("…") : reported));
    // Plain text, so that markup typed into a message shows as written instead of being rendered.
    _quote->setTextFormat(Qt::PlainText);
    _quote->setWordWrap(true);
    col->addWidget(_quote);
    // One message of the list counts as the reported one and the rest as context: five give "The 4
    // messages". An empty list gives -1, which keeps the first sentence just as 0 does.
    const int around = int(_target.messages.size()) - 1;
    QString context = sheetWords("Only this message goes with the report.");
    if (around == 1)
        context = sheetWords("The message next to it goes with it, so the reviewer sees it in context.");
    else if (around > 1)
        context = sheetWords("The %1 messages around it go with it, so the reviewer sees it in context.").arg(around);
    _detail = new QLabel(context);
    _detail->setTextFormat(Qt::PlainText);
    _detail->setWordWrap(true);
    col->addWidget(_detail);
    auto *buttons = new QHBoxLayout;
    _back = new QPushButton(sheetWords("Back"));
    _send = new QPushButton(sheetWords("Send report"));
    _send->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(_back);
    buttons->addWidget(_send);
    col->addLayout(buttons);
    connect(_back, &QPushButton::clicked, this, &ReportSheet::close);
    connect(_send, &QPushButton::clicked, this, &ReportSheet::sendReport);
    restyle();
}

// The title names a message only when one in the list is marked as reported.
QString ReportSheet::title() const {
    for (const ReportedMessage &m : _target.messages)
        if (m.reported)
            return sheetWords("Report message");
    return sheetWords("Report");
}

void ReportSheet::close() {
    // Pops only when this sheet's own route is the current one; otherwise pop() would take away
    // whatever lies on top, so the sheet just hides.
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->pop();
    else
        hide();
    Q_EMIT closed();
}

void ReportSheet::sendReport() {
    // The flag allows one request at a time; without a send callback the button does nothing.
    if (_busy || !_deps.send)
        return;
    _busy = true;
    _send->setEnabled(false);
    _send->setText(sheetWords("Sending…"));
    // The callbacks and the body travel by value, so the request goes on even if the sheet is
    // deleted meanwhile.
    auto run = [](QPointer<ReportSheet> self, ReportSheetDeps deps, stelvane::Json body) -> QCoro::Task<void> {
        std::optional<QString> problem;
        try {
            auto sending = deps.send(std::move(body));
            co_await std::move(sending);
        } catch (const std::exception &e) {
            problem = reactions::failureWords(e);
        }
        // With the sheet gone the outcome is dropped, a failure's toast included.
        if (!self)
            co_return;
        // The button is restored before the outcome is looked at, so after a failure the user can
        // send again from the same sheet.
        self->_busy = false;
        self->_send->setEnabled(true);
        self->_send->setText(sheetWords("Send report"));
        if (problem) {
            if (deps.toast)
                deps.toast(sheetWords("Couldn't send the report: ") + *problem, true);
            co_return;
        }
        self->close();
    };
    auto t = run(QPointer<ReportSheet>(this), _deps, _target.toJson());
    Q_UNUSED(t);
}

void ReportSheet::restyle() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    // The labels and buttons inherit this font from the card; the heading then gets its own larger
    // one.
    _card->setFont(pieces_look::textFont(this));
    QFont h = pieces_look::textFont(this, QStringLiteral("lg"));
    h.setWeight(QFont::DemiBold);
    _heading->setFont(h);
    // Outside a theme only the fonts are set and the palette stays as it was.
    if (t) {
        QPalette pal = _card->palette();
        pal.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink")));
        _card->setPalette(pal);
        QPalette dim = _detail->palette();
        dim.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-2")));
        _detail->setPalette(dim);
    }
}

bool ReportSheet::event(QEvent *e) {
    // Focus moves to the send button only when it is not already inside the sheet, so showing the
    // sheet again leaves the user's place alone.
    if (e->type() == QEvent::Show && !isAncestorOf(QApplication::focusWidget()))
        _send->setFocus(Qt::OtherFocusReason);
    // A new look or text size with the sheet open restyles it too.
    if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange || e->type() == QEvent::ParentChange ||
        kit::isStyleEvent(e))
        restyle();
    return QWidget::event(e);
}

void ReportSheet::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The card's words asked for another height (a new text size): placed by
// hand, it takes it.
bool ReportSheet::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _card && e->type() == QEvent::LayoutRequest)
        placeCard();
    return QWidget::eventFilter(watched, e);
}

void ReportSheet::resizeEvent(QResizeEvent *) { placeCard(); }

// The card is at most 480 wide, keeps 8 at each side of a narrower sheet and ends 16 above the
// bottom. A sheet 600 wide puts it at x = 60; one 360 wide makes it 344 wide at x = 8. The height
// follows from the width because the labels wrap.
void ReportSheet::placeCard() {
    const int w = std::min(width() - 16, 480);
    const int h = _card->layout()->totalHeightForWidth(w);
    _card->setGeometry((width() - w) / 2, height() - h - 16, w, h);
}

void ReportSheet::paintEvent(QPaintEvent *) {
    kit::paintSheetAndCard(this, _card->geometry());
}

void ReportSheet::mousePressEvent(QMouseEvent *) { close(); }

namespace report_sheet {

// Pushes on the root navigator rather than the nearest one. Returns null when there is none, and
// then no sheet is made. The theme where context stands sets the transition, with the view
// library's own sheet transition as the fallback.
stelvane::view::Route *showReportSheet(QWidget *context, ReportTarget target, ReportSheetDeps deps) {
    auto *nav = stelvane::view::Navigator::rootOf(context);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(context);
    if (!nav)
        return nullptr;
    return nav->push(new ReportSheet(std::move(target), std::move(deps)),
                     t ? kit::common::sheetTransition(*t) : stelvane::view::Transition::sheet());
}

} // namespace report_sheet

} // namespace quorvel::conversation
