#include "stelvane_notes/src/editor/view/decoration.h"

#include "stelvane_notes/src/editor/state/errors.h"

#include <typeinfo>

namespace stelvane::notes::view {

bool attrsEq(const Attrs *a, const Attrs *b) {
    if (a == b)
        return true;
    static const Attrs empty;
    const Attrs &x = a ? *a : empty, &y = b ? *b : empty;
    if (x.size() != y.size())
        return false;
    for (auto it = x.cbegin(); it != x.cend(); ++it) {
        const auto other = y.constFind(it.key());
        if (other == y.cend() || *other != it.value())
            return false;
    }
    return true;
}

Attrs &combineAttrs(const Attrs &source, Attrs &target) {
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        const QString &key = it.key();
        if (key == u"class" && !target.value(key).isEmpty())
            target[key] = target.value(key) + u' ' + it.value();
        else if (key == u"style" && !target.value(key).isEmpty())
            target[key] = target.value(key) + u';' + it.value();
        else
            target[key] = it.value();
    }
    return target;
}

bool EditorWidget::compare(const EditorWidget &other) const {
    return this == &other || (typeid(*this) == typeid(other) && eq(other));
}

namespace {

bool sameWidget(const EditorWidgetRef &a, const EditorWidgetRef &b) {
    return a == b || (a && b && a->compare(*b));
}

} // namespace

Range Decoration::range(int from, std::optional<int> to) const {
    const int end = to.value_or(from);
    check(from, end);
    return Range{from, end, shared_from_this()};
}

namespace sides {
int widget(int side) {
    const int s = std::clamp(side, -10000, 10000);
    return s < 1 ? s - 100000000 : s + 100000000;
}
} // namespace sides

MarkDecoration::MarkDecoration(DecorationSpec given) {
    desc = std::move(given);
    startSide = sides::kMarkStart;
    endSide = sides::kMarkEnd;
    if (desc.cls && desc.attributes) {
        attributes.insert(QStringLiteral("class"), *desc.cls);
        combineAttrs(*desc.attributes, attributes);
    } else if (desc.attributes) {
        attributes = *desc.attributes;
    } else if (desc.cls) {
        attributes.insert(QStringLiteral("class"), *desc.cls);
    }
}

bool MarkDecoration::eq(const RangeValue &other) const {
    const auto *o = dynamic_cast<const MarkDecoration *>(&other);
    return o && attrsEq(&attributes, &o->attributes);
}

void MarkDecoration::check(int from, int to) const {
    if (from >= to)
        throw RangeError(QStringLiteral("Mark decorations may not be empty"));
}

LineDecoration::LineDecoration(DecorationSpec given) {
    desc = std::move(given);
    startSide = endSide = sides::kLine;
    point = true;
}

bool LineDecoration::eq(const RangeValue &other) const {
    const auto *o = dynamic_cast<const LineDecoration *>(&other);
    if (!o || desc.cls != o->desc.cls)
        return false;
    return attrsEq(desc.attributes ? &*desc.attributes : nullptr, o->desc.attributes ? &*o->desc.attributes : nullptr);
}

void LineDecoration::check(int from, int to) const {
    if (from != to)
        throw RangeError(QStringLiteral("Line decoration ranges must be zero-length"));
}

PointDecoration::PointDecoration(DecorationSpec given, int start, int end, bool isBlock, EditorWidgetRef w,
                                 bool replace)
    : block(isBlock), isReplace(replace) {
    desc = std::move(given);
    startSide = start;
    endSide = end;
    widget = std::move(w);
    point = true;
}

MapMode PointDecoration::mapMode() const {
    if (!block)
        return MapMode::trackDel;
    return startSide > 0 ? MapMode::trackAfter : MapMode::trackBefore;
}

bool PointDecoration::eq(const RangeValue &other) const {
    const auto *o = dynamic_cast<const PointDecoration *>(&other);
    return o && sameWidget(widget, o->widget) && block == o->block && startSide == o->startSide &&
           endSide == o->endSide;
}

void PointDecoration::check(int from, int to) const {
    if (isReplace) {
        if (to < from || (from == to && startSide > 0 && endSide < 1))
            throw RangeError(QStringLiteral("Invalid range for replacement decoration"));
    } else if (from != to) {
        throw RangeError(QStringLiteral("Widget decorations can only have zero-length ranges"));
    }
}

std::shared_ptr<const MarkDecoration> Decoration::mark(std::optional<QString> cls, std::optional<Attrs> attributes) {
    return std::make_shared<const MarkDecoration>(DecorationSpec{std::move(cls), std::move(attributes)});
}

std::shared_ptr<const LineDecoration> Decoration::line(std::optional<QString> cls, std::optional<Attrs> attributes) {
    return std::make_shared<const LineDecoration>(DecorationSpec{std::move(cls), std::move(attributes)});
}

std::shared_ptr<const PointDecoration> Decoration::replace(bool block, EditorWidgetRef widget) {
    return std::make_shared<const PointDecoration>(
        DecorationSpec{}, block ? sides::kBlockReplaceStart : sides::kInlineReplaceStart,
        block ? sides::kBlockReplaceEnd : sides::kInlineReplaceEnd, block, std::move(widget), true);
}

std::shared_ptr<const PointDecoration> Decoration::widgetAt(EditorWidgetRef widget, int side, bool block) {
    const int s = sides::widget(side);
    return std::make_shared<const PointDecoration>(DecorationSpec{}, s, s, block, std::move(widget), false);
}

} // namespace stelvane::notes::view
