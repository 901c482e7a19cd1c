#pragma once

// The "Claude" and "Notion" sections of a circle's plug-in settings, and
// the page where the circle's Notion token is given.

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

class ClaudeFixer;
class ClaudeHost;
class Circles;
class NotionCircle;
namespace kit {
class PaneSection;
}

// What both sections stand on, filled from the host and the circles at
// start-up (of) or by hand in tests.
struct CircleAssistantServices {
    std::function<std::optional<Circle>(const QString &seed)> bySeed = {};
    std::function<std::optional<QString>()> ownId = {};
    std::function<bool(const Circle &circle, CirclePerm perm)> can = {};
    std::function<QCoro::Task<QString>()> deviceId = {};
    std::function<QCoro::Task<std::optional<QString>>(QString seed)> keyFor = {};
    std::function<QCoro::Task<bool>(Circle circle, QString model)> setModel = {};
    std::function<QCoro::Task<bool>(Circle circle, CirclePerms everyone)> setEveryone = {};
    std::function<QCoro::Task<bool>(Circle circle)> stop = {};
    std::function<QCoro::Task<bool>(Circle circle)> removeNotion = {};
    // The pages a row opens for a circle's seed; the row does nothing when empty.
    std::function<QWidget *(const QString &seed)> keyPage = {};
    std::function<QWidget *(const QString &seed)> boardPage = {};
    std::function<QWidget *(const QString &seed)> fixPage = {};
    std::function<QWidget *(const QString &seed)> notionTokenPage = {};
    // Tells of every change of the host (its changed signal).
    QPointer<QObject> host;
    QString console = QStringLiteral("https://console.anthropic.com");
    QString notionSite = QStringLiteral("www.notion.so");

    static CircleAssistantServices of(ClaudeHost &host, Circles &circles, NotionCircle *notion, ClaudeFixer *fixer = nullptr);
};

class ClaudeCircleSection : public QWidget {
    Q_OBJECT
public:
    ClaudeCircleSection(CircleAssistantServices services, Circle circle, bool mayChange, QWidget *parent = nullptr);
    ~ClaudeCircleSection() override;

    // Looks the key up again and builds once it is known.
    void refresh();

private:
    QCoro::Task<void> _look();
    void _build();
    QWidget *_everyoneRow(const Circle &circle); // whether everyone may ask, not only given roles
    void _chooseModel(const Circle &circle);
    void _takeOut(const Circle &circle);

    CircleAssistantServices _s;
    Circle _circle;
    bool _mayChange;
    std::optional<QString> _key;
    std::optional<QString> _device;
    int _looking = 0;
    QPointer<QWidget> _body;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class NotionCircleSection : public QWidget {
    Q_OBJECT
public:
    NotionCircleSection(CircleAssistantServices services, Circle circle, bool mayChange, QWidget *parent = nullptr);

private:
    void _build();
    CircleAssistantServices _s;
    Circle _circle;
    bool _mayChange;
    QPointer<QWidget> _body;
};

// What the token page stands on: the circle found again by its seed and the
// keeping (the integration's name, or NotionError / a plain refusal).
struct NotionTokenServices {
    std::function<std::optional<Circle>()> circle = {};
    std::function<QCoro::Task<QString>(Circle circle, QString token)> keep = {};
};

class NotionTokenScreen : public QWidget, public UsagePage {
    Q_OBJECT
public:
    explicit NotionTokenScreen(NotionTokenServices services, QWidget *parent = nullptr);
    ~NotionTokenScreen() override;

    QString usagePage() const override { return QStringLiteral("settings/notion-token"); }
    bool busy() const { return _busy; }
    const std::optional<QString> &problem() const { return _problem; }
    void save();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QCoro::Task<void> _save(Circle circle, QString token);
    void _rebuild();

    NotionTokenServices _s;
    bool _held = false;
    std::optional<QString> _calloutName;
    QWidget *_calloutHolder = nullptr;
    kit::PaneSection *_section = nullptr;
    brisomar::BrisomarInput *_field = nullptr;
    QWidget *_rowHolder = nullptr;
    QWidget *_problemHolder = nullptr;
    bool _busy = false;
    std::optional<QString> _problem;
};

} // namespace quorvel
