/*
 * Takes the place of the app around a plug-in: a host that turns calls into lines of text, a
 * plug-in whose parts are plain lists, and a ready-made incoming text. Tests fill a MadePlugin's
 * lists before they build a registry from it, and read the host's lines after the calls have run.
 */
#pragma once

// A host that records what plug-ins asked of it, and small plug-ins for
// registry tests.

#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <stdexcept>

namespace quorvel::plugin_tests {

// Each recorded call adds one line to done, its name first and its arguments after colons, in the
// order of the calls. reload() adds none, so a test cannot see it there.
class RecordingHost : public PluginHost {
public:
    explicit RecordingHost(PluginStore *store = nullptr, QString id = {}) : store(store), id(std::move(id)) {}
    void say(const QString &text) override { done << "say:" + text; }
    void copy(const QString &text, const QString &toast) override { done << "copy:" + text + "|" + toast; }
    void write(const QString &text) override { done << "write:" + text; }
    QCoro::Task<void> markRead(qint64 thread) override
    {
        done << "markread:" + QString::number(thread);
        co_return;
    }
    void move(qint64 thread, std::optional<QString> section) override
    {
        // No section means the main list, so moving conversation 7 there is recorded as
        // "move:7:main".
        done << "move:" + QString::number(thread) + ":" + section.value_or("main");
    }
    QCoro::Task<void> deleteThread(qint64 thread) override
    {
        done << "delete:" + QString::number(thread);
        co_return;
    }
    // Drops the function it is given without running it.
    void present(std::function<void()>) override { done << "present"; }
    QCoro::Task<void> openLink(QString url) override
    {
        done << "link:" + url;
        co_return;
    }
    QCoro::Task<void> reload() override { co_return; }
    PluginPrefs prefs() override { return PluginPrefs(store, id, false); }

    // Not owned: a store given here has to outlive the host's use of it.
    PluginStore *store;
    QString id;
    QStringList done;
};

// A plug-in made of parts given by the test.
class MadePlugin : public QuorvelPlugin {
public:
    explicit MadePlugin(QString id, bool onByDefault = true) : _id(std::move(id)), _onByDefault(onByDefault) {}
    QString id() const override { return _id; }
    bool onByDefault() const override { return _onByDefault; }
    QList<TagFunction> classifiers() const override { return classifierList; }
    QList<TunedTagFunction> tuned() const override { return tunedList; }
    QList<ListSection> sections() const override { return sectionList; }
    QList<SlotFill> slotFills() const override { return fills; }
    QList<IncomingFunction> incoming() const override { return incomingList; }
    QList<ViewFill> viewFills() const override { return viewList; }
    QList<TextFunction> textFunctions() const override { return textList; }
    // The flag lets a test claim text rules without writing a text function; a function in the
    // list is enough by itself.
    bool hasTextRules() const override { return textRules || !textList.isEmpty(); }
    QSet<PluginScope> scopes() const override { return scopeSet; }

    QList<TagFunction> classifierList;
    QList<TunedTagFunction> tunedList;
    QList<ListSection> sectionList;
    QList<SlotFill> fills;
    QList<IncomingFunction> incomingList;
    bool textRules = false;
    QList<ViewFill> viewList;
    QList<TextFunction> textList;
    QSet<PluginScope> scopeSet;

private:
    QString _id;
    bool _onByDefault;
};

// An unread text received from one sender, in a state that lets packs tag it. Tests change single
// facts on a copy to get the cases where they may not.
inline MessageFacts strangerText(const QString &text, qint64 thread = 7)
{
    MessageFacts f;
    f.thread = thread;
    f.senders = {QStringLiteral("72975")};
    f.text = text;
    f.unread = true;
    f.outgoing = false;
    return f;
}

} // namespace quorvel::plugin_tests
