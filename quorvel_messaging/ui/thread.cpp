#include "quorvel_messaging/ui/thread.h"

#include "quorvel_messaging/conversation/thread_timeline.h"
#include "quorvel_messaging/kit/avatar.h"
#include "quorvel_messaging/kit/common.h"
#include "quorvel_messaging/kit/page_text.h"
#include "quorvel_messaging/kit/skeleton.h"
#include "quorvel_messaging/standalone/sms.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quorvel {
namespace {

namespace lucide = stelvane::icons::lucide;

// A line of the screen in a font size and an ink token, restyled with its tokens.
class ThreadLine : public QLabel {
public:
    ThreadLine(QString size, QString ink, QString weight = QStringLiteral("regular"))
        : _size(std::move(size)), _ink(std::move(ink)), _weight(std::move(weight)) {
        setTextFormat(Qt::PlainText); // names come from the phone
    }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Polish ||
            e->type() == brisomar::TokensChangedEvent::eventType())
            brisomar::tokenGuard([&] {
                if (const auto t = brisomar::BrisomarTheme::maybeOf(this)) {
                    setFont(kit::pageText(*t, t->fontSize(_size), std::nullopt, std::nullopt, false, 0, _weight).font());
                    QPalette pal = palette();
                    pal.setColor(QPalette::WindowText, t->color(_ink));
                    setPalette(pal);
                    updateGeometry();
                }
            });
        return QLabel::event(e);
    }

private:
    QString _size, _ink, _weight;
};

QList<kit::FacePerson> facesOf(const QList<Person> &people) {
    QList<kit::FacePerson> faces;
    for (const Person &p : people)
        faces << kit::FacePerson{p.address, p.label(), p.photo.value_or(QString())};
    return faces;
}

conversation::ThreadServices phoneOnly(Sms &phone) {
    conversation::ThreadServices s;
    s.phone = &phone;
    return s;
}

} // namespace

ThreadScreen::ThreadScreen(qint64 thread, QList<Person> people, Sms &phone, std::function<void()> openElsewhere,
                           QWidget *parent)
    : ThreadScreen(conversation::ThreadInputs{thread, std::move(people), std::nullopt, false, std::move(openElsewhere)},
                   phoneOnly(phone), parent) {}

ThreadScreen::ThreadScreen(conversation::ThreadInputs inputs, conversation::ThreadServices services, QWidget *parent)
    : QWidget(parent), _state(new conversation::ThreadState(std::move(inputs), std::move(services), this)) {
    setObjectName(QStringLiteral("thread-screen"));
    build();
    connect(_state, &conversation::ThreadState::changed, this, &ThreadScreen::sync);
    connect(_state, &conversation::ThreadState::toast, this,
            [this](const QString &words, bool) { kit::common::toast(this, words); });
    sync();
    _state->start();
}

ThreadScreen::~ThreadScreen() { _state->leave(); }

void ThreadScreen::build() {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The header: face, title, and under it the lock and the subtitle.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("thread-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    _face = new kit::Avatar(facesOf(_state->people()), 32);
    _face->setObjectName(QStringLiteral("thread-face"));
    row->addWidget(_face, 0, Qt::AlignVCenter);
    auto *words = new QVBoxLayout;
    words->setSpacing(0);
    _titleLabel = new ThreadLine(QStringLiteral("md"), QStringLiteral("app-ink"), QStringLiteral("bold"));
    _titleLabel->setObjectName(QStringLiteral("thread-title"));
    words->addWidget(_titleLabel);
    auto *under = new QHBoxLayout;
    under->setSpacing(4);
    _lock = new ThreadLine(QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _lock->setObjectName(QStringLiteral("thread-lock"));
    _lock->setText(QStringLiteral("🔒"));
    under->addWidget(_lock);
    _subtitle = new ThreadLine(QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _subtitle->setObjectName(QStringLiteral("thread-subtitle"));
    under->addWidget(_subtitle, 1);
    words->addLayout(under);
    row->addLayout(words, 1);

    // The header buttons, in their order.
    QList<QWidget *> trailing;
    const auto button = [&](const stelvane::icons::LucideIcon &icon, const QString &label, const QString &key,
                            std::function<void()> act) {
        auto *b = new brisomar::IconTap(icon, label);
        b->setObjectName(key);
        b->setToolTip(label);
        b->setAccessibleName(label);
        connect(b, &QAbstractButton::clicked, this, std::move(act));
        trailing << b;
        return b;
    };
    _voiceCall = button(lucide::phone, QStringLiteral("Voice call"), QStringLiteral("call-friend"),
                        [this] { Q_EMIT callFriend(false); });
    _videoCall = button(lucide::video, QStringLiteral("Video call"), QStringLiteral("video-call-friend"),
                        [this] { Q_EMIT callFriend(true); });
    if (_state->inputs().openElsewhere)
        button(lucide::maximize, QStringLiteral("Open in Stelvane"), QStringLiteral("thread-open-elsewhere"),
               [this] {
                   if (_state->inputs().openElsewhere)
                       _state->inputs().openElsewhere();
               });
    button(lucide::settings, QStringLiteral("Conversation settings"), QStringLiteral("thread-settings"), [this] {
        if (openSettings)
            openSettings();
    });

    // The body: the loading placeholder, then the timeline.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("thread-body"));
    _body = new QStackedLayout(body);
    _loading = kit::skeletonLines(this, QStringLiteral("Loading messages…"), 16, std::nullopt, false);
    _loading->setObjectName(QStringLiteral("thread-loading"));
    _body->addWidget(_loading);
    _timeline = new conversation::ThreadTimeline(*_state, _state->services().memory);
    _body->addWidget(_timeline);

    // The foot: the composer's place, or the closed words.
    auto *foot = new QWidget;
    foot->setObjectName(QStringLiteral("thread-foot"));
    auto *footCol = new QVBoxLayout(foot);
    footCol->setContentsMargins(16, 8, 16, 12);
    _slot = new QWidget;
    _slot->setObjectName(QStringLiteral("thread-composer-slot"));
    auto *slotCol = new QVBoxLayout(_slot);
    slotCol->setContentsMargins(0, 0, 0, 0);
    footCol->addWidget(_slot);
    _closed = new ThreadLine(QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    _closed->setObjectName(QStringLiteral("thread-closed"));
    _closed->setAlignment(Qt::AlignCenter);
    _closed->setWordWrap(true);
    footCol->addWidget(_closed);

    brisomar::QuorvelPageOptions o;
    o.heading = _state->title();
    o.titleWidget = header;
    o.trailing = trailing;
    o.body = body;
    o.bottom = foot;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("thread-page"));
    col->addWidget(page);
}

void ThreadScreen::sync() {
    const QString title = _state->title();
    _titleLabel->setText(title);
    setWindowTitle(title);
    const auto subtitle = _state->subtitle();
    _subtitle->setText(subtitle.value_or(QString()));
    _subtitle->setVisible(subtitle.has_value());
    _lock->setVisible(subtitle.has_value() && _state->showsLock());
    _face->setPeople(facesOf(_state->people()));
    const bool callable = _state->callable().has_value();
    _voiceCall->setVisible(callable);
    _videoCall->setVisible(callable);
    if (QWidget *settings = findChild<QWidget *>(QStringLiteral("thread-settings")))
        settings->setVisible(bool(openSettings));
    const auto closed = _state->closed();
    _closed->setText(closed.value_or(QString()));
    _closed->setVisible(closed.has_value());
    _slot->setVisible(!closed);
    if (_state->loading()) {
        _body->setCurrentWidget(_loading);
        return;
    }
    _timeline->refresh();
    _body->setCurrentWidget(_timeline);
}

bool ThreadScreen::event(QEvent *e) {
    if (e->type() == QEvent::Show)
        sync();
    return QWidget::event(e);
}

} // namespace quorvel
