#pragma once

// "Try it" and "Try the samples": a pack run on a typed text or on the
// sixteen sample texts, exactly as the app would run it, and what it did.

#include "quorvel_messaging/market/try_pack_words.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {
class PluginRegistry;
class PluginStore;
}

namespace quorvel::plugins_screens {

class TryPackSection : public QWidget {
    Q_OBJECT
public:
    // prefix: put before every element key ("market-submit-", "market-review-").
    // store and registry: the user's settings and the app's plug-ins, only read
    // (for which built-in would take a tried text first).
    TryPackSection(std::shared_ptr<const PluginPack> pack, QString prefix, PluginStore *store = nullptr,
                   PluginRegistry *registry = nullptr, QWidget *parent = nullptr);

    void setText(const QString &text) { _text = text; }
    void setSender(const QString &sender) { _sender = sender; }
    void tryIt();
    void trySamples();
    const std::optional<QStringList> &resultLines() const { return _lines; }
    const std::optional<QList<std::pair<market::PackSample, QString>>> &outcomes() const { return _outcomes; }

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *trySection();
    QWidget *samplesSection();
    QString key(const char *name) const { return _prefix + QLatin1String(name); }
    PackTrial trial(const QString &sender, const QString &text) const;

    std::shared_ptr<const PluginPack> _pack;
    QString _prefix;
    PluginStore *_store = nullptr;
    PluginRegistry *_registry = nullptr;
    QString _text;
    QString _sender = QStringLiteral("72975");
    bool _allOn = false;
    std::optional<QStringList> _lines;
    std::optional<QList<std::pair<market::PackSample, QString>>> _outcomes;
    QVBoxLayout *_column = nullptr;
    QWidget *_body = nullptr;
    bool _built = false;
};

} // namespace quorvel::plugins_screens
