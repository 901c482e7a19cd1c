/*
 * Writes a blend author's tag to JSON and reads it back from untrusted input, refusing a tag
 * without a usable id or name.
 */
#include "quorvel_messaging/circles/blend_tag.h"

#include <QStringList>

namespace quorvel {

using stelvane::Json;

namespace {

std::optional<QString> textAt(const Json &map, const char *key) { return stelvane::jsonText(map, key); }

const QStringList &hues() {
    static const QStringList list{"blue", "purple", "coral", "green", "amber", "indigo",
                                  "orange", "cyan", "rose", "mint", "magenta", "slate"};
    return list;
}

} // namespace

Json BlendTag::toJson() const {
    return Json{{"i", stelvane::toStd(id)}, {"n", stelvane::toStd(name)}, {"h", stelvane::toStd(hue)}};
}

std::optional<BlendTag> BlendTag::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto i = textAt(value, "i");
    const auto n = textAt(value, "n");
    // An overlong id is refused rather than cut, since a cut id could match another circle's; a
    // long name is merely trimmed to 40 characters below.
    if (!i || i->size() > 16 || !n || n->trimmed().isEmpty())
        return std::nullopt;
    BlendTag t;
    t.id = *i;
    t.name = n->trimmed().left(40);
    const QString h = textAt(value, "h").value_or(QString());
    // An unknown or absent hue falls back to indigo instead of costing the whole tag.
    t.hue = hues().contains(h) ? h : QStringLiteral("indigo");
    return t;
}

} // namespace quorvel
