#include "quorvel_screens/plugins/admin_sign_in.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/market/market_records.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvel::plugins_screens {

AdminSignIn::AdminSignIn(AdminCall admin, std::function<QCoro::Task<void>()> after, QString reviewer, QString key,
                         QWidget *parent)
    : QWidget(parent), _admin(std::move(admin)), _after(std::move(after))
{
    setObjectName(key.isEmpty() ? QStringLiteral("admin-sign-in-form") : key);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *about = new QLabel(tr("The admin username and password. Only your account (@%1) can sign in, and only while "
                                "this device is connected.")
                                 .arg(reviewer));
    about->setTextFormat(Qt::PlainText);
    about->setWordWrap(true);
    _error = new QLabel;
    _error->setObjectName(QStringLiteral("admin-error"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->hide();
    _user = new QLineEdit;
    _user->setObjectName(QStringLiteral("admin-user"));
    _user->setPlaceholderText(tr("Admin username"));
    _user->setAccessibleName(tr("Admin username"));
    _pass = new QLineEdit;
    _pass->setObjectName(QStringLiteral("admin-pass"));
    _pass->setPlaceholderText(tr("Password"));
    _pass->setAccessibleName(tr("Admin password"));
    _pass->setEchoMode(QLineEdit::Password);
    QPointer<AdminSignIn> self(this);
    connect(_pass, &QLineEdit::returnPressed, this, [self] {
        if (self) {
            auto t = self->signIn();
            Q_UNUSED(t);
        }
    });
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
    showState();
}

QString AdminSignIn::error() const { return _error->isVisible() || !_error->text().isEmpty() ? _error->text() : QString(); }

void AdminSignIn::showState()
{
    if (_row) {
        _rowBox->layout()->removeWidget(_row);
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
    if (const auto t = brisomar::BrisomarTheme::maybeOf(this))
        kit::inkLabel(_error, kit::pageText(*t, t->fontSize(QStringLiteral("sm"))), kit::app_colors::danger(*t));
}

QCoro::Task<void> AdminSignIn::signIn()
{
    if (_busy || !_admin)
        co_return;
    _busy = true;
    _error->clear();
    _error->hide();
    showState();
    QPointer<AdminSignIn> self(this);
    std::optional<QString> failed;
    try {
        const stelvane::Json request{{"dir", "admin-login"},
                                     {"user", stelvane::toStd(_user->text().trimmed())},
                                     {"pass", stelvane::toStd(_pass->text())}};
        // Copies: the form may go while they run.
        const AdminCall admin = _admin;
        const std::function<QCoro::Task<void>()> after = _after;
        auto asking = admin(request);
        const stelvane::Json answer = co_await std::move(asking);
        if (!(answer.is_object() && answer.contains("ok") && answer["ok"] == true)) {
            const QString err = market::MarketRead::text(answer, "err");
            throw stelvane::UserError(err.isEmpty() ? tr("That isn't right.") : err);
        }
        if (self)
            self->_pass->clear();
        if (self && after) {
            auto running = after();
            co_await std::move(running);
        }
    } catch (const stelvane::UserError &e) {
        failed = e.sentence();
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failed) {
        self->_error->setText(*failed);
        self->_error->show();
    }
    self->_busy = false;
    self->showState();
}

} // namespace quorvel::plugins_screens
