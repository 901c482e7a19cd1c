#include "quorvel_messaging/ui/thread.h"

#include "quorvel_messaging/account/ui/sign_in_screen.h"
#include "quorvel_messaging/kit/page_text.h"
#include "quorvel_messaging/standalone/sms.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quorvel {
namespace {

// A line of the screen in a font size and an ink token, restyled with its tokens.
class ThreadLine : public QLabel {
public:
    ThreadLine(const QString &text, QString size, QString ink, QString weight = QStringLiteral("regular"))
        : QLabel(text), _size(std::move(size)), _ink(std::move(ink)), _weight(std::move(weight)) {
        setTextFormat(Qt::PlainText); // names come from the phone
        setWordWrap(true);
        setAlignment(Qt::AlignHCenter);
    }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType())
            brisomar::tokenGuard([&] {
                if (const auto t = brisomar::BrisomarTheme::maybeOf(this)) {
                    setFont(kit::pageText(*t, t->fontSize(_size), std::nullopt, std::nullopt, false, 0, _weight).font());
                    QPalette pal = palette();
                    pal.setColor(QPalette::WindowText, t->color(_ink));
                    setPalette(pal);
                }
            });
        return QLabel::event(e);
    }

private:
    QString _size, _ink, _weight;
};

} // namespace

ThreadScreen::ThreadScreen(qint64 thread, QList<Person> people, Sms &phone, std::function<void()> openElsewhere,
                           QWidget *parent)
    : QWidget(parent), _thread(thread), _people(std::move(people)), _phone(&phone) {
    setObjectName(QStringLiteral("thread-screen"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(8);
    col->addStretch(1);
    _title = new ThreadLine(QString(), QStringLiteral("lg"), QStringLiteral("app-ink"), QStringLiteral("bold"));
    _title->setObjectName(QStringLiteral("thread-title"));
    col->addWidget(_title);
    auto *number = new ThreadLine(QStringLiteral("Thread %1").arg(thread), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    number->setObjectName(QStringLiteral("thread-number"));
    col->addWidget(number);
    col->addSpacing(16);
    if (openElsewhere) {
        auto *open = new PairButton(QStringLiteral("Open in Stelvane"), stelvane::icons::lucide::externalLink,
                                    std::move(openElsewhere), true);
        open->setObjectName(QStringLiteral("thread-open-elsewhere"));
        col->addWidget(open);
    }
    col->addStretch(1);
    showTitle();
    load();
}

QString ThreadScreen::title() const {
    QStringList labels;
    for (const Person &p : _people)
        labels << p.label();
    if (!labels.isEmpty())
        return labels.join(QStringLiteral(", "));
    return _name.value_or(QString());
}

void ThreadScreen::showTitle() { _title->setText(title()); }

void ThreadScreen::load() {
    // Without people the phone link names the thread, then tells its people.
    if (!_people.isEmpty())
        return;
    if (!_phone)
        return;
    auto run = [](QPointer<ThreadScreen> self, QPointer<Sms> phone, qint64 thread) -> QCoro::Task<void> {
        try {
            auto asking = phone->conversation(thread);
            const auto record = co_await std::move(asking);
            if (!self)
                co_return;
            if (record) {
                const QString name = record->value(QStringLiteral("name")).toString();
                if (!name.isEmpty())
                    self->_name = name;
            }
            self->showTitle();
            if (!phone)
                co_return;
            auto peopleAsk = phone->people(thread);
            QList<Person> people = co_await std::move(peopleAsk);
            if (!self)
                co_return;
            if (self->_people.isEmpty())
                self->_people = std::move(people);
            self->showTitle();
        } catch (const std::exception &e) {
            stelvane::devLog(u"thread", QStringLiteral("a thread's name was not read: %1").arg(QString::fromUtf8(e.what())));
        }
    };
    auto t = run(this, _phone, _thread);
    Q_UNUSED(t);
}

} // namespace quorvel
