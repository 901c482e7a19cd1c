#pragma once

// The pages of a circle's Claude set-up: the Anthropic API key that makes
// this device the one that answers, and the feedback board Claude files on.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/analytics/usage.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {

class ClaudeHost;
class Circles;

// What the pages stand on: the circle found again by its seed, the host's
// set-up, and where the words point people.
struct ClaudeSetupServices {
    std::function<std::optional<Circle>()> circle = {};
    std::function<QCoro::Task<void>(Circle circle, QString key)> setUp = {};
    std::function<QCoro::Task<bool>(Circle circle, QString text)> setBoard = {};
    QString console = QStringLiteral("https://console.anthropic.com");
    QString notionStart = QStringLiteral("https://www.notion.so/");

    static ClaudeSetupServices of(ClaudeHost &host, Circles &circles, const QString &circleSeed);
};

class ClaudeKeyScreen : public QWidget, public UsagePage {
    Q_OBJECT
public:
    ClaudeKeyScreen(ClaudeSetupServices services, QWidget *parent = nullptr);
    ~ClaudeKeyScreen() override;

    QString usagePage() const override { return QStringLiteral("claude/key"); }

    bool busy() const { return _busy; }
    const std::optional<QString> &problem() const { return _problem; }
    QString keyText() const;
    void save();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QCoro::Task<void> _save(Circle circle, QString key);
    void _rebuild();

    ClaudeSetupServices _s;
    brisomar::BrisomarInput *_field = nullptr;
    QWidget *_rowHolder = nullptr;
    QWidget *_problemHolder = nullptr;
    bool _busy = false;
    std::optional<QString> _problem;
};

class ClaudeBoardScreen : public QWidget, public UsagePage {
    Q_OBJECT
public:
    ClaudeBoardScreen(ClaudeSetupServices services, QWidget *parent = nullptr);
    ~ClaudeBoardScreen() override;

    QString usagePage() const override { return QStringLiteral("claude/board"); }

    const std::optional<QString> &problem() const { return _problem; }
    void save(bool clear = false);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QCoro::Task<void> _save(Circle circle, QString text, bool clear);
    void _rebuild();

    ClaudeSetupServices _s;
    brisomar::BrisomarInput *_field = nullptr;
    QWidget *_rowHolder = nullptr;
    QWidget *_problemHolder = nullptr;
    std::optional<QString> _problem;
};

} // namespace quorvel
