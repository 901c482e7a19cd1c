#pragma once

// "Fixes from chat": the owner's settings, on the answering computer, of the
// code fixes Claude Code makes when someone writes "@Claude fix" in one of a
// circle's spaces: whether fixes are taken, in which space, the most one fix
// may spend, which other devices may ask, and the folder of the code.

#include "quorvel_messaging/assistant/claude_fixer.h"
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

class Circles;

// What the page stands on, for one circle; of() fills it from the fixer.
struct ClaudeFixServices {
    std::function<std::optional<Circle>()> circle = {};
    std::function<QCoro::Task<ClaudeFixSetup>()> setup = {};
    std::function<QCoro::Task<void>(ClaudeFixSetup setup)> keep = {};
    std::function<QCoro::Task<void>(QString sender, bool allow)> allow = {};
    // None when the folder holds the code in a git work tree, else why not.
    std::function<QCoro::Task<std::optional<QString>>(QString folder)> checkRepo = {};

    static ClaudeFixServices of(ClaudeFixer &fixer, Circles &circles, const QString &circleSeed);
};

class ClaudeFixScreen : public QWidget, public UsagePage {
    Q_OBJECT
public:
    explicit ClaudeFixScreen(ClaudeFixServices services, QWidget *parent = nullptr);
    ~ClaudeFixScreen() override;

    const std::optional<ClaudeFixSetup> &setup() const { return _setup; }
    const std::optional<QString> &problem() const { return _problem; }
    QString usagePage() const override { return QStringLiteral("claude/fix"); }
    QString folderText() const;
    void saveFolder();

    // The circle's text spaces in its order; the chosen one, or none.
    static std::vector<CircleSpace> textSpaces(const Circle &circle);
    static std::optional<CircleSpace> chosenSpace(const Circle &circle, const ClaudeFixSetup &setup);
    // An id as its second line shows it: whole below 26 characters, else cut.
    static QString shownId(const QString &id);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _keep(ClaudeFixSetup setup);
    QCoro::Task<void> _allow(QString sender, bool allow);
    QCoro::Task<void> _saveFolder(QString folder);
    void _show(ClaudeFixSetup setup);
    void _build();
    QWidget *_fixesSection(const ClaudeFixSetup &setup, const std::optional<CircleSpace> &chosen);
    QWidget *_devicesSection(const ClaudeFixSetup &setup);
    QWidget *_codeSection(const ClaudeFixSetup &setup);
    void _rebuildSave();
    void _chooseSpace();
    void _chooseBudget();

    ClaudeFixServices _s;
    std::optional<ClaudeFixSetup> _setup;
    std::optional<QString> _problem;
    brisomar::BrisomarInput *_field = nullptr;
    QWidget *_bodyBox = nullptr;
    QWidget *_saveBox = nullptr;
    QWidget *_problemBox = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
