#include "quorvel_screens/assistant/claude_key_screen.h"
#include "quorvel_screens/assistant/form_page.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/assistant/claude_circle.h"
#include "quorvel_messaging/assistant/claude_host.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/theme_text.h"
#include "stelvane_icons/src/icon_data.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

using namespace assistant_screens;

namespace {

const QString kKeyPrefix = QStringLiteral("sk-ant-");

QWidget *holder() {
    auto *w = new QWidget;
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    return w;
}

QWidget *problemLine(const QString &key, const QString &text, bool icon) {
    auto *w = new QWidget;
    w->setObjectName(key);
    auto *lay = new QHBoxLayout(w);
    lay->setContentsMargins(4, 4, 4, 0);
    lay->setSpacing(6);
    if (icon) {
        lay->addWidget(new DangerMark, 0, Qt::AlignTop);
    }
    // The key's prefix never breaks across lines where it is shown.
    QString shown = text;
    shown.replace(kKeyPrefix, QStringLiteral("sk\u2011ant\u2011"));
    auto *words = new kit::ThemeText(shown, QStringLiteral("sm"), QStringLiteral("danger"));
    words->setWordWrap(true);
    lay->addWidget(words, 1);
    return w;
}

brisomar::BrisomarInput *setupField(const QString &key, const QString &label, const QString &placeholder, bool hidden) {
    auto *field = new brisomar::BrisomarInput;
    field->setObjectName(key);
    field->setFieldSize(brisomar::BrisomarFieldSize::md);
    field->setType(hidden ? brisomar::BrisomarInputType::password : brisomar::BrisomarInputType::url);
    field->setPlaceholder(brisomar::words::t(placeholder));
    field->setSemanticLabel(label);
    field->setAutofocus(true);
    return field;
}

kit::SettingRow *setupRow(const QString &key, stelvane::icons::LucideIcon icon, const QString &title, bool off,
                          std::function<void()> press) {
    kit::SettingRowFields f;
    f.icon = icon;
    f.title = title;
    f.disabled = off;
    f.onPress = std::move(press);
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(key);
    return row;
}

QWidget *pageOf(QWidget *self, const QString &heading, QWidget *body) {
    brisomar::QuorvelPageOptions o;
    o.heading = heading;
    o.body = body;
    o.showBack = true;
    auto *lay = new QVBoxLayout(self);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *page = new brisomar::QuorvelPage(std::move(o));
    lay->addWidget(page);
    return page;
}

} // namespace

ClaudeSetupServices ClaudeSetupServices::of(ClaudeHost &host, Circles &circles, const QString &circleSeed) {
    ClaudeSetupServices s;
    QPointer<Circles> held(&circles);
    s.circle = [held, circleSeed]() -> std::optional<Circle> {
        const Circle *c = held ? held->bySeed(circleSeed) : nullptr;
        if (!c)
            return std::nullopt;
        return *c;
    };
    QPointer<ClaudeHost> h(&host);
    s.setUp = [h](Circle circle, QString key) -> QCoro::Task<void> {
        if (!h)
            throw ClaudeError(QStringLiteral("Claude isn't running on this device."));
        auto setting = h->setUp(std::move(circle), std::move(key));
        co_await std::move(setting);
    };
    s.setBoard = [h](Circle circle, QString text) -> QCoro::Task<bool> {
        if (!h)
            co_return false;
        auto setting = h->setBoard(std::move(circle), std::move(text));
        co_return co_await std::move(setting);
    };
    return s;
}

// ---- the key ----

ClaudeKeyScreen::ClaudeKeyScreen(ClaudeSetupServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("claude-key-screen"));
    const auto circle = _s.circle ? _s.circle() : std::nullopt;
    QString name = QStringLiteral("The circle");
    if (circle)
        name = circle->manifest.name;
    auto *callout = new kit::SettingsCallout(
        lucide::info, QStringLiteral("The key stays on this device, in its keychain. ") + name +
                          QStringLiteral("'s members never hold it. Claude answers from here while the app is open, and every question "
                                         "is paid for with this key, so give it a spending limit in Anthropic's console."));
    _field = setupField(QStringLiteral("claude-key-field"), QStringLiteral("Anthropic API key"), kKeyPrefix + QStringLiteral("…"), true);
    _field->setOnChanged([this](const QString &) { _rebuild(); });
    _field->setOnSubmitted([this](const QString &) { save(); });
    _rowHolder = holder();
    auto *section = new kit::PaneSection(QStringLiteral("The key"), {new brisomar::SettingRowBox(_field), _rowHolder},
                                         QStringLiteral("At ") + _s.console +
                                             QStringLiteral(", open API keys, make a key for Stelvane, and copy it."));
    _problemHolder = holder();
    pageOf(this, QStringLiteral("Anthropic API key"), formColumn({callout, section, _problemHolder}));
    _rebuild();
}

ClaudeKeyScreen::~ClaudeKeyScreen() = default;

QString ClaudeKeyScreen::keyText() const { return _field->text().trimmed(); }

void ClaudeKeyScreen::_rebuild() {
    QString title = QStringLiteral("Answer from this device");
    if (_busy)
        title = QStringLiteral("Asking Anthropic…");
    refillBox(_rowHolder, setupRow(QStringLiteral("claude-key-save"), lucide::check, title, _busy || keyText().isEmpty(), [this] { save(); }));
    refillBox(_problemHolder, _problem ? problemLine(QStringLiteral("claude-key-problem"), *_problem, true) : nullptr);
}

void ClaudeKeyScreen::save() {
    const auto circle = _s.circle ? _s.circle() : std::nullopt;
    const QString key = keyText();
    if (_busy || key.isEmpty() || !circle)
        return;
    if (!ClaudeHost::looksLikeKey(key)) {
        _problem = QStringLiteral("That doesn't look like an Anthropic API key. One starts with ") + kKeyPrefix +
                   QStringLiteral("; copy it from ") + _s.console + QStringLiteral(" › API keys.");
        _rebuild();
        return;
    }
    _busy = true;
    _problem.reset();
    _rebuild();
    auto saving = _save(*circle, key);
    Q_UNUSED(saving);
}

QCoro::Task<void> ClaudeKeyScreen::_save(Circle circle, QString key) {
    QPointer<ClaudeKeyScreen> self(this);
    std::optional<QString> problem;
    try {
        auto setUp = _s.setUp;
        auto setting = setUp(circle, key);
        co_await std::move(setting);
    } catch (const ClaudeError &e) {
        problem = e.words();
    } catch (const std::exception &e) {
        // Whatever else went wrong is said too, and the page is free again.
        problem = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    _busy = false;
    _problem = problem;
    showSaved(this, _field, problem,
              QStringLiteral("Claude is in ") + circle.manifest.name +
                  QStringLiteral(". Anyone who may ask can write @Claude in its spaces."),
              [this] { _rebuild(); });
}

void ClaudeKeyScreen::keyPressEvent(QKeyEvent *e) {
    if (!closedOnEscape(this, e))
        QWidget::keyPressEvent(e);
}

// ---- the board ----

ClaudeBoardScreen::ClaudeBoardScreen(ClaudeSetupServices services, QWidget *parent) : QWidget(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("claude-board-screen"));
    _field = setupField(QStringLiteral("claude-board-field"), QStringLiteral("The feedback board's Notion link"),
                        _s.notionStart + QStringLiteral("…"), false);
    _field->setOnChanged([this](const QString &) { _rebuild(); });
    _field->setOnSubmitted([this](const QString &) { save(); });
    _rowHolder = holder();
    auto *section = new kit::PaneSection(QStringLiteral("The board's link"), {new brisomar::SettingRowBox(_field), _rowHolder},
                                         QStringLiteral("The Notion database where bugs and ideas are kept. Add the circle's Notion "
                                                        "integration to it in Notion (••• › Connections), so Claude can read it and "
                                                        "add to it."));
    _problemHolder = holder();
    pageOf(this, QStringLiteral("Feedback board"), formColumn({section, _problemHolder}));
    _rebuild();
}

ClaudeBoardScreen::~ClaudeBoardScreen() = default;

void ClaudeBoardScreen::_rebuild() {
    auto *rows = new QWidget;
    auto *lay = new QVBoxLayout(rows);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(setupRow(QStringLiteral("claude-board-save"), lucide::check, QStringLiteral("Use this board"),
                            _field->text().trimmed().isEmpty(), [this] { save(); }));
    const auto circle = _s.circle ? _s.circle() : std::nullopt;
    if (circle && ClaudeCircle::boardOf(*circle))
        lay->addWidget(setupRow(QStringLiteral("claude-board-clear"), lucide::trash, QStringLiteral("No feedback board"), false,
                                [this] { save(true); }));
    refillBox(_rowHolder, rows);
    refillBox(_problemHolder, _problem ? problemLine(QStringLiteral("claude-board-problem"), *_problem, false) : nullptr);
}

void ClaudeBoardScreen::save(bool clear) {
    const auto circle = _s.circle ? _s.circle() : std::nullopt;
    if (!circle)
        return;
    const QString text = _field->text().trimmed();
    if (!clear && text.isEmpty())
        return;
    QString given;
    if (!clear)
        given = _field->text();
    auto saving = _save(*circle, given, clear);
    Q_UNUSED(saving);
}

QCoro::Task<void> ClaudeBoardScreen::_save(Circle circle, QString text, bool clear) {
    QPointer<ClaudeBoardScreen> self(this);
    bool done = false;
    try {
        auto setBoard = _s.setBoard;
        if (setBoard) {
            auto setting = setBoard(std::move(circle), std::move(text));
            done = co_await std::move(setting);
        }
    } catch (const std::exception &) {
        done = false; // shown as the one refusal below
    }
    if (!self)
        co_return;
    if (!done) {
        _problem = QStringLiteral("That isn't a Notion link. Open the board in Notion, choose Share › Copy link, and paste it here.");
        _rebuild();
        co_return;
    }
    QString words = QStringLiteral("Claude files feedback on that board now");
    if (clear)
        words = QStringLiteral("Claude has no feedback board now");
    kit::common::toast(this, words);
    closeFormPage(this);
}

void ClaudeBoardScreen::keyPressEvent(QKeyEvent *e) {
    if (!closedOnEscape(this, e))
        QWidget::keyPressEvent(e);
}

} // namespace quorvel
