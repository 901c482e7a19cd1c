#include "stelvane_notes/src/editor/view/semantics/line_accessible.h"

#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/semantics/line_semantics.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <map>

namespace stelvane::notes::view {

namespace {

class LineAccessible : public QAccessibleInterface {
public:
    LineAccessible(EditorHost *host, int line) : _host(host), _line(line) {}
    bool isValid() const override { return _host && description(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_host.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        const auto d = description();
        if (!d)
            return {};
        if (t == QAccessible::Name || t == QAccessible::Value)
            return d->label;
        if (t == QAccessible::Description && d->kind == LineDescription::Kind::heading)
            return QStringLiteral("heading level %1").arg(d->level);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!_host)
            return {};
        const RenderEditorLine *line = _host->lineOf(_line);
        if (!line)
            return {};
        const QPointF top(16, _host->lineTop(_line) - _host->scrollY());
        const QRect local = QRectF(top, line->size()).toAlignedRect();
        return QRect(_host->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        const auto d = description();
        if (!d)
            return QAccessible::NoRole;
        switch (d->kind) {
        case LineDescription::Kind::heading: return QAccessible::Heading;
        case LineDescription::Kind::task: return QAccessible::CheckBox;
        case LineDescription::Kind::field: return QAccessible::EditableText;
        case LineDescription::Kind::text: return QAccessible::StaticText;
        }
        return QAccessible::StaticText;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const auto d = description();
        if (!d)
            return s;
        if (d->kind == LineDescription::Kind::task) {
            s.checkable = true;
            s.checked = d->checked;
        }
        if (d->kind == LineDescription::Kind::field) {
            s.focused = true;
            s.editable = true;
            s.multiLine = true;
        } else {
            s.readOnly = true;
        }
        return s;
    }
    int line() const { return _line; }

private:
    std::optional<LineDescription> description() const {
        if (!_host)
            return std::nullopt;
        const RenderEditorLine *line = _host->lineOf(_line);
        return line ? describeLine(_host->view(), *line) : std::nullopt;
    }
    QPointer<EditorHost> _host;
    int _line;
};

class HostAccessible : public QAccessibleWidget {
public:
    explicit HostAccessible(EditorHost *host) : QAccessibleWidget(host, QAccessible::EditableText) {}
    EditorHost *host() const { return static_cast<EditorHost *>(widget()); }
    // The laid-out lines that have a node of their own, in order.
    std::vector<int> lines() const {
        std::vector<int> out;
        EditorHost *h = host();
        const int count = h->view().state()->doc()->lines();
        for (int n = 1; n <= count; ++n) {
            const RenderEditorLine *line = h->lineOf(n);
            if (line && describeLine(h->view(), *line))
                out.push_back(n);
        }
        return out;
    }
    int childCount() const override { return int(lines().size()); }
    QAccessibleInterface *child(int index) const override {
        const auto all = lines();
        if (index < 0 || index >= int(all.size()))
            return nullptr;
        const int n = all[size_t(index)];
        auto it = _ids.find(n);
        if (it == _ids.end())
            it = _ids.emplace(n, QAccessible::registerAccessibleInterface(new LineAccessible(host(), n))).first;
        return QAccessible::accessibleInterface(it->second);
    }
    ~HostAccessible() override {
        for (const auto &[n, id] : _ids)
            QAccessible::deleteAccessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const auto *line = dynamic_cast<const LineAccessible *>(child);
        if (!line)
            return -1;
        const auto all = lines();
        const auto it = std::find(all.begin(), all.end(), line->line());
        return it == all.end() ? -1 : int(it - all.begin());
    }

private:
    mutable std::map<int, QAccessible::Id> _ids;
};

} // namespace

QAccessibleInterface *editorAccessibleFactory(const QString &, QObject *object) {
    if (auto *host = dynamic_cast<EditorHost *>(object))
        return new HostAccessible(host);
    return nullptr;
}

void installEditorAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(editorAccessibleFactory);
}

} // namespace stelvane::notes::view
