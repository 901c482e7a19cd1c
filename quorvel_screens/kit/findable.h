#pragma once

#include "stelvane_view/scope.h"

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::view {
class AnimationController;
}

namespace quorvel::kit {

// One findable item of a pane.
struct FoundSetting {
    QString words; // folded and trimmed
    QPointer<QWidget> element;
    std::function<void()> onLight;
    void light() const {
        if (onLight)
            onLight();
    }
};

// A pane's registry of findable items, in registration order.
class SettingsFinder {
public:
    void add(FoundSetting *entry) { _entries.push_back(entry); }
    void remove(FoundSetting *entry) { std::erase(_entries, entry); }
    // The first entry still shown whose words are the folded, trimmed words.
    FoundSetting *find(const QString &words) const;
    size_t size() const { return _entries.size(); }

private:
    std::vector<FoundSetting *> _entries;
};

// What a pane hands its descendants: the registry, whether the body builds
// all children at once, and the words sought when opened for a search hit.
struct SettingsPane {
    std::shared_ptr<SettingsFinder> finder;
    bool all = false;
    std::optional<QString> seek;
    static SettingsPane of(std::shared_ptr<SettingsFinder> finder, bool all = false,
                           std::optional<QString> seek = std::nullopt) {
        SettingsPane p;
        p.finder = std::move(finder);
        p.all = all;
        p.seek = std::move(seek);
        return p;
    }
    // A change of all alone notifies nobody.
    bool operator==(const SettingsPane &o) const { return finder == o.finder && seek == o.seek; }
};

class SettingsPaneScope : public stelvane::view::Scope<SettingsPane> {
    Q_OBJECT
public:
    explicit SettingsPaneScope(SettingsPane pane, QWidget *parent = nullptr)
        : stelvane::view::Scope<SettingsPane>(std::move(pane), parent) {}
    // The nearest pane, registering w as a dependant; none outside a pane.
    static const SettingsPane *maybeOf(const QWidget *w) { return of(w); }
};

// Wraps an item so the settings search can find it by its words and light
// it up for a moment (1.6 s) once scrolled to.
class SettingsFindableMark : public QWidget {
    Q_OBJECT
public:
    SettingsFindableMark(const QString &words, QWidget *child, QWidget *parent = nullptr);
    ~SettingsFindableMark() override;

    void setWords(const QString &words);
    QWidget *child() const { return _child; }
    const FoundSetting *found() const { return _found.get(); }
    void light();
    bool lit() const;
    // The wash's share of the hue at controller value v (percent).
    static double washAt(double v, bool reducedMotion, const QEasingCurve &easeOut);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void registerWith(const std::shared_ptr<SettingsFinder> &finder);
    void unregister();
    QString _words;
    QWidget *_child;
    std::shared_ptr<SettingsFinder> _finder;
    std::unique_ptr<FoundSetting> _found;
    stelvane::view::AnimationController *_glow = nullptr;
};

// Slides the scroll area around a found item until the item's top stands a
// quarter of the way down the view (320 ms, ease-out cubic; at once under
// reduced motion). Nothing without a scroll area above it.
void scrollToFound(QWidget *item);

} // namespace quorvel::kit
