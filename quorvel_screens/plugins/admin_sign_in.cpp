/*
 * Builds the admin sign-in form and the page that carries it, and runs the request behind them.
 * Pressing the row or submitting the password calls signIn, which marks the form busy, awaits the
 * admin call, and then runs the follow-up step or shows why it failed. The busy flag decides what
 * showState draws, so the flag is changed first and the row rebuilt after. The form may be deleted
 * while a request is out, so its callbacks and the coroutine reach it through a QPointer.
 * pushAdminSignIn supplies a follow-up that closes the page and then starts the caller's step.
 */
#include "quorvel_screens/plugins/admin_sign_in.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/market/market_records.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::plugins_screens {

namespace {

// A gap of one of the look's spacing steps, read again with the look.
class StepGap : public QWidget {
public:
    explicit StepGap(int step) : _step(step) { setFixedHeight(0); }

protected:
    bool event(QEvent *e) override
    {
        // The theme is looked up from this widget's place in the tree and may not be found at
        // first, so polishing and reparenting are also moments to measure again. Until one is
        // found the height stays 0.
        if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
            if (const auto t = brisomar::BrisomarTheme::maybeOf(this))
                setFixedHeight(int(std::lround(t->space(_step))));
        return QWidget::event(e);
    }

private:
    int _step;
};

} // namespace

AdminSignIn::AdminSignIn(AdminCall admin, std::function<QCoro::Task<void>()> after, QString reviewer, QString key,
                         QWidget *parent)
    : QWidget(parent), _admin(std::move(admin)), _after(std::move(after))
{
    setObjectName(key.isEmpty() ? QStringLiteral("admin-sign-in-form") : key);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *about = _about = new QLabel(stelvane::words::t(
        QStringLiteral("The admin username and password. Only your account (@{reviewer}) can sign in, and only while "
                       "this device is connected."),
        {{QStringLiteral("reviewer"), reviewer}}));
    about->setObjectName(QStringLiteral("admin-words"));
    // Plain text keeps markup characters in the reviewer's name literal. The error label does the
    // same for words that come out of the relay's answer.
    about->setTextFormat(Qt::PlainText);
    about->setWordWrap(true);
    _error = new QLabel;
    _error->setObjectName(QStringLiteral("admin-error"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->hide();
    // The kit's fields: plain text, no capitalisation or correction; the
    // password hidden, and submitting it signs in.
    _user = new brisomar::BrisomarInput;
    _user->setObjectName(QStringLiteral("admin-user"));
    _user->setPlaceholder(tr("Admin username"));
    _user->setSemanticLabel(tr("Admin username"));
    _user->setCapitalization(Qt::ImhNoAutoUppercase);
    _user->setAutocorrect(false);
    _pass = new brisomar::BrisomarInput;
    _pass->setObjectName(QStringLiteral("admin-pass"));
    _pass->setType(brisomar::BrisomarInputType::password);
    _pass->setPlaceholder(tr("Password"));
    _pass->setSemanticLabel(tr("Admin password"));
    _pass->setAutocorrect(false);
    QPointer<AdminSignIn> self(this);
    _pass->setOnSubmitted([self](const QString &) {
        if (self) {
            // The handle is dropped on purpose: a QCoro task starts at once and runs on without
            // it.
            auto t = self->signIn();
            Q_UNUSED(t);
        }
    });
    // This box stays in the section for good, so showState can swap the row inside it without
    // touching the section.
    _rowBox = new QWidget;
    auto *rowLay = new QVBoxLayout(_rowBox);
    rowLay->setContentsMargins(0, 0, 0, 0);
    // The words and fields sit inside the card with room around them.
    auto *fields = new QWidget;
    auto *fieldCol = new QVBoxLayout(fields);
    fieldCol->setContentsMargins(14, 12, 14, 12);
    fieldCol->setSpacing(8);
    fieldCol->addWidget(about);
    fieldCol->addWidget(_error);
    fieldCol->addWidget(_user);
    fieldCol->addWidget(_pass);
    auto *section = new kit::PaneSection(tr("Admin sign-in"), {fields, _rowBox});
    col->addWidget(section);
    // Comes last because it fills _rowBox and restyles both labels, which must exist by then.
    showState();
}

QLineEdit *AdminSignIn::user() const { return _user->lineEdit(); }
QLineEdit *AdminSignIn::pass() const { return _pass->lineEdit(); }

QString AdminSignIn::error() const { return _error->isVisible() || !_error->text().isEmpty() ? _error->text() : QString(); }

void AdminSignIn::showState()
{
    if (_row) {
        _rowBox->layout()->removeWidget(_row);
        // The press that led here may still be running inside this row's own onPress, since signIn
        // calls showState before its first wait. Deleting the row at once would destroy the
        // callback under it.
        _row->deleteLater();
    }
    QPointer<AdminSignIn> self(this);
    kit::SettingRowFields f = kit::SettingRowFields::titled(_busy ? tr("Signing in…") : tr("Sign in"));
    f.icon = stelvane::icons::lucide::keyRound;
    f.disabled = _busy;
    f.onPress = [self] {
        if (self) {
            auto t = self->signIn();
            Q_UNUSED(t);
        }
    };
    _row = new kit::SettingRow(std::move(f));
    _row->setObjectName(QStringLiteral("admin-sign-in"));
    _rowBox->layout()->addWidget(_row);
    restyle();
}

bool AdminSignIn::event(QEvent *e)
{
    if (kit::isStyleEvent(e))
        restyle();
    return QWidget::event(e);
}

void AdminSignIn::restyle()
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    // Without a theme the labels keep the look they have; a later style event tries again.
    if (!t)
        return;
    const double size = t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this);
    kit::inkLabel(_about, kit::pageText(*t, size), t->color(QStringLiteral("app-ink-2")));
    kit::inkLabel(_error, kit::pageText(*t, size), kit::app_colors::danger(*t));
}

QCoro::Task<void> AdminSignIn::signIn()
{
    // Submitting the password again while a request is out ends here, so one form has one request
    // running at a time.
    if (_busy || !_admin)
        co_return;
    _busy = true;
    _error->clear();
    _error->hide();
    showState();
    QPointer<AdminSignIn> self(this);
    std::optional<QString> failed;
    try {
        // The user name is trimmed but the password goes out as typed, as spaces may belong to it.
        // Both fields are read before the first wait, while the form still exists.
        const stelvane::Json request{{"dir", "admin-login"},
                                     {"user", stelvane::toStd(_user->text().trimmed())},
                                     {"pass", stelvane::toStd(_pass->text())}};
        // Copies: the form may go while they run.
        const AdminCall admin = _admin;
        const std::function<QCoro::Task<void>()> after = _after;
        auto asking = admin(request);
        const stelvane::Json answer = co_await std::move(asking);
        // Anything but an object whose ok equals true is a refusal. It is thrown so that it
        // reaches the same handling as a failed call, with the answer's err text preferred over
        // the general sentence.
        if (!(answer.is_object() && answer.contains("ok") && answer["ok"] == true)) {
            const QString err = market::MarketRead::text(answer, "err");
            throw stelvane::UserError(err.isEmpty() ? tr("That isn't right.") : err);
        }
        // The password is cleared once it is accepted and before the follow-up runs. After a
        // refusal it stays in the field for another try.
        if (self)
            self->_pass->handle().setValue(QString());
        // The follow-up runs inside the try, so an exception from it shows in the form like a
        // refused sign-in.
        if (self && after) {
            auto running = after();
            co_await std::move(running);
        }
    } catch (const stelvane::UserError &e) {
        failed = e.sentence();
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    // The follow-up may have closed the page and taken the form with it, so no member is touched
    // before this test.
    if (!self)
        co_return;
    if (failed) {
        self->_error->setText(*failed);
        self->_error->show();
    }
    self->_busy = false;
    self->showState();
}

QWidget *pushAdminSignIn(QWidget *context, AdminCall admin, QString reviewer, QString key, QString reason,
                         std::function<void()> then)
{
    auto *body = new QScrollArea;
    body->setWidgetResizable(true);
    body->setFrameShape(QFrame::NoFrame);
    body->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    body->setWidget(content);
    kit::SettingRowFields why = kit::SettingRowFields::titled(reason);
    why.icon = stelvane::icons::lucide::keyRound;
    auto *whyRow = new kit::SettingRow(std::move(why));
    whyRow->setObjectName(key + QStringLiteral("-reason"));
    col->addWidget(new kit::PaneSection(QString(), {whyRow}));
    auto *gap = new StepGap(4);
    gap->setObjectName(key + QStringLiteral("-gap"));
    col->addWidget(gap);
    // The follow-up is stored in a form that sits inside this page, so it watches the page and
    // doesn't own it.
    QPointer<QScrollArea> page(body);
    auto after = [page, then = std::move(then)]() -> QCoro::Task<void> {
        // Closed first, so that a refusal of the retried step shows on the
        // caller's page; the step runs once the navigator has settled.
        QPointer<stelvane::view::Navigator> nav = page ? stelvane::view::Navigator::of(page) : nullptr;
        if (nav && nav->canPop())
            nav->maybePop();
        // With the navigator as context, the queued step is dropped if the navigator is destroyed
        // first. When the page is gone or has no navigator there is nothing to settle, and the
        // step runs directly.
        if (then && nav)
            QTimer::singleShot(0, nav, then);
        else if (then)
            then();
        co_return;
    };
    col->addWidget(new AdminSignIn(std::move(admin), std::move(after), std::move(reviewer), key));
    col->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = AdminSignIn::tr("Admin sign-in");
    o.body = body;
    auto *framed = new brisomar::QuorvelPage(std::move(o));
    framed->setObjectName(key + QStringLiteral("-page"));
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), framed);
    // Lets Escape work while one of the page's fields has the focus, and not from outside the
    // page.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, framed, [framed] {
        if (auto *nav = stelvane::view::Navigator::of(framed); nav && nav->canPop())
            nav->maybePop();
    });
    if (!kit::common::push(context, framed)) {
        delete framed;
        return nullptr;
    }
    return framed;
}

} // namespace quorvel::plugins_screens
