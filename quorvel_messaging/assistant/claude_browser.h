#pragma once

// The agent's browser: one headless browser of the Chromium family per task
// run, driven over the DevTools protocol on loopback. Each action answers
// content blocks for the model, ending with the browser's state.

#include "quorvel_messaging/assistant/claude_agent.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace stelvane {
template <typename T>
struct Pending;
namespace web {
class WebSocket;
}
} // namespace stelvane

namespace quorvel {

class ClaudeBrowser : public QObject {
    Q_OBJECT
public:
    explicit ClaudeBrowser(QString filesFolder, QString executable = {}, QObject *parent = nullptr);
    ~ClaudeBrowser() override;

    // Runs one action; never throws.
    QCoro::Task<ClaudeToolResult> call(QString name, stelvane::Json input);
    void close();

    // The browser program to run, or none.
    static std::optional<QString> find();
    // The model's address as one the browser may open (http and https only).
    static std::optional<QString> urlOf(const QString &text);
    static QString clip(const QString &text, int limit);
    // Keeps a screenshot in the folder, the newest 40 of them; the path, or none.
    std::optional<QString> keep(const QByteArray &picture, const QString &ending);

private:
    struct Tab;
    class Fail;
    QCoro::Task<void> start();
    QCoro::Task<stelvane::Json> cdp(QString method, stelvane::Json params = stelvane::Json::object(), QString session = {}, qint64 timeoutMs = 30000);
    void heard(const QString &text);
    QCoro::Task<void> sync(bool adoptAsOpened);
    QCoro::Task<std::shared_ptr<Tab>> adopt(QString targetId);
    QCoro::Task<std::shared_ptr<Tab>> newTab();
    QCoro::Task<std::shared_ptr<Tab>> tabOf(stelvane::Json input);
    QCoro::Task<void> settle(std::shared_ptr<Tab> tab);
    // The value of a page script, run in the tab's isolated world.
    QCoro::Task<stelvane::Json> js(std::shared_ptr<Tab> tab, QString expression);
    QCoro::Task<ClaudeToolResult> run(QString name, stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> navigate(stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> screenshot(std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> history(QString word, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> zoom(stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> pointer(QString name, stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> drag(stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> leftButton(bool down, stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> scroll(stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> scrollTo(stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> typeText(stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> keys(QString name, stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> readPage(QString name, stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> pageText(std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> formInput(stelvane::Json input, std::shared_ptr<Tab> tab);
    QCoro::Task<ClaudeToolResult> tabAction(QString name, stelvane::Json input, std::shared_ptr<Tab> tab);
    // A target resolved to a point in the viewport.
    struct Point {
        QString over;
        QString what;
        double x = 0;
        double y = 0;
    };
    QCoro::Task<Point> point(std::shared_ptr<Tab> tab, stelvane::Json target, bool refs);
    static QString refOf(const stelvane::Json &target);
    QCoro::Task<void> button(std::shared_ptr<Tab> tab, QString type, QString button, int clickCount, int modifiers, double x, double y);
    QCoro::Task<void> move(std::shared_ptr<Tab> tab, int modifiers, double x, double y, int buttons = 0);
    // Presses one key combination, held for holdMs when given; fails for a name outside the key table.
    QCoro::Task<void> press(std::shared_ptr<Tab> tab, QString combination, qint64 holdMs = 0);
    QCoro::Task<ClaudeToolResult> ok(stelvane::Json blocks);
    QCoro::Task<ClaudeToolResult> text(QString words);
    stelvane::Json state(bool changes = true, QString opened = {});
    void failPending(const QString &why);
    std::shared_ptr<Tab> tabById(const QString &id) const;

    QString _folder;
    QString _executable;
    QPointer<QProcess> _process;
    std::unique_ptr<QTemporaryDir> _profile;
    QPointer<stelvane::web::WebSocket> _socket;
    int _lastId = 0;
    std::map<int, std::shared_ptr<stelvane::Pending<stelvane::Json>>> _pending;
    std::vector<std::shared_ptr<Tab>> _tabs;
    std::shared_ptr<Tab> _current;
    int _tabCounter = 0;
    int _shots = 0;
    std::shared_ptr<stelvane::Pending<bool>> _start;
    bool _closed = false;
    QStringList _opened;
    QStringList _notes;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quorvel
