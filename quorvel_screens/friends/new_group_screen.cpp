#include "quorvel_screens/friends/new_group_screen.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/standalone/sms_records.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include "quorvel_screens/kit/restyle.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel {

using people_parts::PeopleText;
using people_parts::PillButton;
using people_parts::t;

namespace {

// The round mark at a row's end: ink with a check when chosen, else an
// empty ring.
class ChosenMark : public kit::Restyled<QWidget> {
public:
    explicit ChosenMark(bool chosen) {
        setObjectName(QStringLiteral("group-chosen-mark"));
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _check = new brisomar::AppIcon(stelvane::icons::lucide::check, 14, this);
        _check->setWash(false);
        _check->setGeometry(5, 5, 14, 14);
        setChosen(chosen);
    }
    void setChosen(bool chosen) {
        _chosen = chosen;
        _check->setVisible(chosen);
        update();
    }

protected:
    // The tick takes its colour with the theme, never while painting: a
    // child changed in a paint asks for the next paint, every frame.
    void applyTokens(const brisomar::Tokens &tk) override { _check->setColor(tk.color(QStringLiteral("app-paper"))); }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
        if (!tk)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        if (_chosen) {
            p.setPen(QPen(tk->color(QStringLiteral("app-ink")), 1.5));
            p.setBrush(tk->color(QStringLiteral("app-ink")));
        } else {
            p.setPen(QPen(tk->color(QStringLiteral("app-rule")), 1.5));
            p.setBrush(Qt::NoBrush);
        }
        p.drawEllipse(box);
    }

private:
    bool _chosen = false;
    brisomar::AppIcon *_check = nullptr;
};

// What the rows show of the friends: the same again keeps the rows.
QString friendsShape(const QList<E2eState> &friends) {
    QString out;
    for (const E2eState &f : friends) {
        const Person person = f.person.value_or(Person{f.address, std::nullopt, std::nullopt, std::nullopt});
        out += f.address + u'\x1f' + person.label() + u'\x1f' + person.name.value_or(QString()) + u'\x1f' +
               person.photo.value_or(QString()) + u'\x1e';
    }
    return out;
}

QString rowLabel(const QString &label, bool chosen) {
    return label + QStringLiteral(", ") + (chosen ? t("chosen") : t("not chosen"));
}

} // namespace

QString NewGroupScreen::hint(int chosen) {
    if (chosen == 0)
        return t("Choose who is in it. A group is made of friends, and you can add more later.");
    return QString::number(chosen) + t(" chosen. You will be its admin.");
}

NewGroupScreen::NewGroupScreen(PeopleServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("new-group"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 0);
    col->setSpacing(8);
    _name = new brisomar::BrisomarInput;
    _name->setObjectName(QStringLiteral("group-name"));
    _name->setPlaceholder(t("Group name"));
    _name->setSemanticLabel(t("Group name"));
    col->addWidget(_name);
    _hint = new PeopleText(hint(0), QStringLiteral("sm"), QStringLiteral("app-ink-3"), 400, 1.4);
    _hint->setObjectName(QStringLiteral("group-hint"));
    col->addWidget(_hint);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("group-friends"));
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 24);
    _rows->setSpacing(0);
    scroll->setWidget(_list);
    col->addWidget(scroll, 1);

    _create = new PillButton(t("Create"), {}, true, std::nullopt, 2.0);
    _create->setObjectName(QStringLiteral("group-create"));
    _create->pressable()->setSemanticLabel(t("Create group"));
    brisomar::QuorvelPageOptions o;
    o.heading = t("New group");
    o.body = body;
    o.trailing = {_create};
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    if (_s.friends)
        connect(_s.friends, &Friends::changed, this, &NewGroupScreen::rebuild);
    rebuild();
}

void NewGroupScreen::toggle(const QString &address) {
    if (_chosen.contains(address))
        _chosen.removeAll(address);
    else
        _chosen << address;
    rebuild();
}

void NewGroupScreen::rebuild() {
    _hint->setText(hint(int(_chosen.size())));
    if (!_chosen.isEmpty() && !_busy)
        _create->setAction([this] {
            auto m = make();
            Q_UNUSED(m);
        });
    else
        _create->setAction({});
    _create->pressable()->setSemanticLabel(t("Create group"));
    const QList<E2eState> friends = _s.friends ? _s.friends->friends() : QList<E2eState>();
    QString shape = friendsShape(friends);
    if (shape == _shownFriends) {
        markChosen();
        return;
    }
    _shownFriends = std::move(shape);
    makeRows(friends);
}

// The same friends: each row keeps its place and its focus, and shows
// whether it is chosen.
void NewGroupScreen::markChosen() {
    for (int i = 0; i < _rows->count(); ++i) {
        auto *row = qobject_cast<people_parts::PressRow *>(_rows->itemAt(i)->widget());
        if (!row)
            continue;
        const bool chosen = _chosen.contains(row->property("friend").toString());
        row->pressable()->setSemanticLabel(rowLabel(row->property("friendLabel").toString(), chosen));
        // The mark has no meta-object of its own: found by name.
        if (auto *mark = dynamic_cast<ChosenMark *>(row->findChild<QWidget *>(QStringLiteral("group-chosen-mark"))))
            mark->setChosen(chosen);
    }
}

void NewGroupScreen::makeRows(const QList<E2eState> &friends) {
    // A row that had the focus has it again when its friend is still listed.
    QString focused;
    for (QWidget *w = QApplication::focusWidget(); w && w != _list; w = w->parentWidget())
        if (w->parentWidget() == _list)
            focused = w->property("friend").toString();
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<NewGroupScreen> self(this);
    for (const E2eState &f : friends) {
        const Person person = f.person.value_or(Person{f.address, std::nullopt, std::nullopt, std::nullopt});
        const QString label = person.label();
        const bool chosen = _chosen.contains(f.address);
        const QString address = f.address;
        auto *row = new people_parts::PressRow(rowLabel(label, chosen), [self, address] {
            if (self)
                self->toggle(address);
        });
        row->setObjectName(QStringLiteral("group-friend-") + address);
        row->setProperty("friend", address);
        row->setProperty("friendLabel", label);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(12);
        auto *face = new kit::Avatar({kit::FacePerson{person.address, person.name.value_or(QString()),
                                                      person.photo.value_or(QString())}},
                                     40);
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(face);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new PeopleText(label, QStringLiteral("md"), QStringLiteral("app-ink"), 500);
        name->setElided(true);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        if (person.name) {
            auto *second = new PeopleText(person.address, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
            second->setElided(true);
            second->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(second);
        }
        line->addLayout(texts, 1);
        line->addWidget(new ChosenMark(chosen));
        _rows->addWidget(row);
        if (address == focused && !focused.isEmpty())
            stelvane::view::refocusWhenShown(row->pressable());
    }
    _rows->addStretch(1);
}

QCoro::Task<void> NewGroupScreen::make() {
    if (_chosen.isEmpty() || _busy || !_s.groups)
        co_return;
    QPointer<NewGroupScreen> self(this);
    QPointer<Groups> groups = _s.groups;
    _busy = true;
    rebuild();
    const QString name = _name->lineEdit() ? _name->lineEdit()->text() : QString();
    const QStringList addresses = _chosen;
    QString refusal;
    bool failed = false;
    std::optional<Group> made;
    try {
        auto creating = groups->create(name, addresses);
        made = co_await std::move(creating);
    } catch (const GroupsError &e) {
        failed = true;
        refusal = stelvane::errorText(e);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        self->_busy = false;
        self->rebuild();
        kit::common::toast(self, refusal.isEmpty() ? t("Couldn't make the group") : refusal, std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        co_return;
    }
    // The screen is being left: busy stays set.
    QStringList people;
    for (const GroupMember &m : made->others())
        people << m.shown;
    if (self->_s.openThread) {
        self->_s.openThread(self, made->thread, people);
        co_return;
    }
    if (auto *nav = stelvane::view::Navigator::of(self); nav && nav->depth() > 1)
        nav->pop();
}

} // namespace quorvel
