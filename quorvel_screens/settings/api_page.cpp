/*
 * Shows one API method with an editable line of JSON parameters, runs it and shows the answer or
 * the error. run() checks the text and hands the parsed object to runNow(), a coroutine that
 * awaits the supplied call. Both end in showAnswer(), which keeps the text and its outcome so that
 * a change of theme can draw them again. One call runs at a time, and the page may be closed while
 * it is under way.
 */
#include "quorvel_screens/settings/api_page.h"

#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/relay_host/host_controls.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvel::settings_screens {

using brisomar::words::t;

const QList<ApiMethod> &apiMethods() {
    static const QList<ApiMethod> none;
    return none;
}

ApiMethodPage::ApiMethodPage(ApiMethod method, ApiCall call, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _method(std::move(method)), _call(std::move(call)) {
    setObjectName(QStringLiteral("api-method"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    _params = new brisomar::BrisomarInput;
    _params->setObjectName(QStringLiteral("api-params"));
    _params->lineEdit()->setAccessibleName(t(QStringLiteral("Parameters")));
    _params->setLayoutDirection(Qt::LeftToRight);
    // A method without parameters starts with an empty object, because run() refuses anything that
    // is not an object, null included.
    _params->lineEdit()->setText(QString::fromStdString(_method.params.is_null() ? std::string("{}") : _method.params.dump()));
    col->addWidget(_params);
    QPointer<ApiMethodPage> self = this;
    auto *go = new relay_host::InkButton(t(QStringLiteral("Run")), [self] {
        if (self)
            self->run();
    }, stelvane::icons::lucide::play);
    go->setObjectName(QStringLiteral("api-run"));
    col->addWidget(go, 0, Qt::AlignLeft);
    // Answers come from outside: plain text, kept as they are.
    _answer = new QLabel;
    _answer->setObjectName(QStringLiteral("api-answer"));
    _answer->setTextFormat(Qt::PlainText);
    _answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _answer->setWordWrap(true);
    // JSON reads left to right in any language.
    _answer->setLayoutDirection(Qt::LeftToRight);
    _answer->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    _answer->hide();
    col->addWidget(_answer);
    col->addStretch(1);
}

void ApiMethodPage::run() {
    if (_running)
        return;
    const std::optional<stelvane::Json> parsed = stelvane::parseJson(_params->lineEdit()->text().toUtf8());
    if (!parsed || !parsed->is_object()) {
        showAnswer(t(QStringLiteral("The parameters are not a JSON object.")), false);
        // A refused line counts as a run too, as does a missing call in runNow().
        ++_runs;
        return;
    }
    // A QCoro task starts at once and goes on after its returned Task is dropped, so nothing has
    // to be kept here.
    runNow(this, _method.name, *parsed);
}

// Static, with a guarded pointer, because the page can be deleted during the await. The name and
// parameters are taken by value so that they live in the coroutine's own frame.
QCoro::Task<void> ApiMethodPage::runNow(QPointer<ApiMethodPage> self, QString method, stelvane::Json params) {
    if (!self->_call) {
        self->showAnswer(ApiError{QStringLiteral("unavailable"), QStringLiteral("The local API is not running.")}.toString(), false);
        ++self->_runs;
        co_return;
    }
    self->_running = true;
    QString text;
    bool ok = true;
    try {
        auto calling = self->_call(std::move(method), std::move(params));
        const stelvane::Json answer = co_await std::move(calling);
        text = QString::fromStdString(answer.dump(2));
    } catch (const ApiError &e) {
        text = e.toString();
        ok = false;
    }
    // The outcome is held in locals until here; no member may be touched after the await before
    // this check.
    if (!self)
        co_return;
    self->_running = false;
    ++self->_runs;
    self->showAnswer(text, ok);
}

void ApiMethodPage::showAnswer(QString text, bool ok) {
    _output = std::move(text);
    _ok = ok;
    _answer->setText(*_output);
    _answer->setVisible(true);
    if (const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this)) {
        const QColor ink = tk->color(ok ? QStringLiteral("app-ink") : QStringLiteral("app-danger"));
        kit::inkLabel(_answer, kit::pageText(*tk, tk->fontSize(QStringLiteral("sm")), ink, std::nullopt, true), ink);
    }
}

void ApiMethodPage::applyTokens(const brisomar::Tokens &) {
    // No answer has been shown yet. An empty answer is still a value and gets past this.
    if (!_output)
        return;
    showAnswer(*_output, _ok);
}

} // namespace quorvel::settings_screens
