#!/usr/bin/env python3
"""Generates the drawn icon constants from the Phosphor duotone set.

Usage:
    cd /tmp && npm pack @phosphor-icons/core && tar xzf phosphor-icons-core-*.tgz
    python3 stelvane_icons/tools/gen_icons.py /tmp/package

Writes stelvane_icons/src/icon_data.h and icon_data.cpp. Each icon keeps the
app's name; the table below says which drawing of the set it takes. The wash
is the duotone layer (opacity 0.2 in the source), the main path the rest.
"""
import json
import os
import re
import sys

# App name -> name in the set, where they differ.
RENAMES = {
    "activity": "pulse",
    "alarm-clock": "alarm",
    "archive-restore": "archive",
    "arrow-down-to-line": "arrow-line-down",
    "arrow-up-to-line": "arrow-line-up",
    "audio-lines": "waveform",
    "badge-check": "seal-check",
    "ban": "prohibit",
    "bell-off": "bell-slash",
    "brush-cleaning": "broom",
    "calendar-clock": "calendar",
    "chevron-down": "caret-down",
    "chevron-left": "caret-left",
    "chevron-right": "caret-right",
    "chevron-up": "caret-up",
    "chevrons-up-down": "caret-up-down",
    "circle-alert": "warning-circle",
    "circle-check": "check-circle",
    "circle-dollar-sign": "currency-circle-dollar",
    "circle-dot": "record",
    "circle-minus": "minus-circle",
    "circle-stop": "stop-circle",
    "circle-question-mark": "question",
    "circle-user": "user-circle",
    "contact-round": "address-book",
    "ellipsis": "dots-three",
    "ellipsis-vertical": "dots-three-vertical",
    "external-link": "arrow-square-out",
    "eye-off": "eye-slash",
    "film": "film-strip",
    "flask-conical": "flask",
    "gamepad-2": "game-controller",
    "grip-vertical": "dots-six-vertical",
    "image-off": "image-broken",
    "key-round": "key",
    "languages": "translate",
    "layout-grid": "squares-four",
    "link-2": "link-simple",
    "list-ordered": "list-numbers",
    "list-tree": "tree-view",
    "loader-circle": "circle-notch",
    "log-out": "sign-out",
    "maximize": "arrows-out",
    "message-circle": "chat-circle",
    "message-square": "chat",
    "message-square-dashed": "chat-dots",
    "message-square-warning": "chat-centered-dots",
    "mic": "microphone",
    "mic-off": "microphone-slash",
    "move": "arrows-out-cardinal",
    "music": "music-note",
    "panel-left": "sidebar",
    "phone-off": "phone-slash",
    "pin": "push-pin",
    "puzzle": "puzzle-piece",
    "refresh-cw": "arrows-clockwise",
    "reply": "arrow-bend-up-left",
    "rotate-ccw": "arrow-counter-clockwise",
    "rotate-ccw-clock": "clock-counter-clockwise",
    "route": "path",
    "scan-text": "scan",
    "screen-share": "screencast",
    "scroll-text": "scroll",
    "search": "magnifying-glass",
    "send": "paper-plane-right",
    "settings": "gear",
    "smartphone": "device-mobile",
    "smile": "smiley",
    "sparkles": "sparkle",
    "square-arrow-out-up-right": "arrow-square-out",
    "store": "storefront",
    "triangle-alert": "warning",
    "utensils": "fork-knife",
    "undo-2": "arrow-u-up-left",
    "unlink": "link-break",
    "user-round": "user",
    "volume-2": "speaker-high",
    "volume-x": "speaker-x",
    "wallet-arrows-left-right": "arrows-left-right",
    "wallet-coins": "coins",
    "waves-horizontal": "waves",
    "wifi": "wifi-high",
    "wifi-off": "wifi-slash",
}

NAMES = """
bird book graduation-cap lightbulb palette rocket sun terminal flask-conical
utensils
activity alarm-clock anchor app-window archive archive-restore arrow-down
arrow-down-to-line arrow-left arrow-right arrow-up arrow-up-to-line audio-lines
badge-check ban bell bell-off book-open brush-cleaning calendar-clock check
chevron-down chevron-left chevron-right chevron-up chevrons-up-down circle
circle-alert circle-check circle-dashed circle-dollar-sign circle-dot
circle-minus circle-stop
circle-question-mark circle-user clock code compass contact-round copy crown
door-open download ellipsis ellipsis-vertical eraser external-link eye-off
file-code file-text film flag flame folder folder-open funnel gamepad-2 gauge
git-branch globe grip-vertical hand hard-drive hash headphones highlighter
hourglass image image-off info key-round languages laptop layout-grid link
link-2 list-ordered list-tree loader-circle lock log-out maximize megaphone
message-circle message-square message-square-dashed message-square-warning mic
mic-off move music network panel-left pause pencil phone phone-call phone-off
picture-in-picture pin play plus puzzle receipt refresh-cw reply rotate-ccw
rotate-ccw-clock route scan-text screen-share scroll-text search send settings
shield shield-check skip-forward sliders-horizontal smartphone smile snowflake
sparkles square square-arrow-out-up-right sticker store target ticket trash
triangle-alert undo-2 unlink user-check user-minus user-plus user-round users
video volume-2 volume-x wallet wallet-arrows-left-right wallet-coins waves
waves-horizontal wifi wifi-off x
""".split()

PATH_RE = re.compile(r'<path\s+d="([^"]*)"([^>]*)/>')


def camel(name):
    parts = name.split("-")
    return parts[0] + "".join(p[:1].upper() + p[1:] for p in parts[1:])


def read(pkg, name):
    source = RENAMES.get(name, name)
    with open(os.path.join(pkg, "assets", "duotone", source + "-duotone.svg")) as f:
        svg = f.read()
    wash, main = [], []
    for d, rest in PATH_RE.findall(svg):
        (wash if 'opacity="0.2"' in rest else main).append(d)
    if not main:
        raise SystemExit("no main path in " + source)
    return source, " ".join(wash), " ".join(main)


# Earlier icon names that stored keys (circle icons, plug-in faces) may hold.
OLDER_NAMES = {"alert-circle": "circle-alert"}


def main():
    pkg = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "src")
    version = json.load(open(os.path.join(pkg, "package.json")))["version"]
    rows = [(n,) + read(pkg, n) for n in sorted(set(NAMES))]
    h = ["// Generated by stelvane_icons/tools/gen_icons.py from the Phosphor",
         "// duotone icons " + version + " (MIT, see stelvane_icons/LICENSE-phosphor.txt).",
         "#pragma once", "", '#include "stelvane_icons/src/lucide_icon.h"', "",
         "#include <QList>", "", "#include <optional>", "",
         "namespace stelvane::icons {", "", "namespace lucide {"]
    for n, _, _, _ in rows:
        h.append("extern const LucideIcon " + camel(n) + ";")
    h += ["} // namespace lucide", "",
          "// Every drawn icon, ordered by name.",
          "const QList<LucideIcon> &allIcons();",
          "std::optional<LucideIcon> iconNamed(const QString &name);", "",
          "} // namespace stelvane::icons", ""]
    c = ["// Generated by stelvane_icons/tools/gen_icons.py; do not edit.",
         '#include "stelvane_icons/src/icon_data.h"', "",
         "namespace stelvane::icons {", "namespace lucide {", ""]
    for n, source, wash, mainp in rows:
        c.append("// " + source)
        c.append("const LucideIcon " + camel(n) + "{u\"" + n + "\",")
        c.append("    u\"" + wash + "\",")
        c.append("    u\"" + mainp + "\"};")
    c += ["", "} // namespace lucide", "",
          "const QList<LucideIcon> &allIcons() {",
          "    static const QList<LucideIcon> icons{"]
    c.append(",\n".join("        lucide::" + camel(n) for n, _, _, _ in rows))
    c += ["    };", "    return icons;", "}", "",
          "std::optional<LucideIcon> iconNamed(const QString &name) {",
          "    for (const LucideIcon &icon : allIcons())",
          "        if (icon.nameText() == name) return icon;",
          "    // Earlier names that stored keys may still hold."]
    for older, now in sorted(OLDER_NAMES.items()):
        c.append("    if (name == u\"" + older + "\") return lucide::" + camel(now) + ";")
    c += ["    return std::nullopt;", "}", "",
          "} // namespace stelvane::icons", ""]
    open(os.path.join(out, "icon_data.h"), "w").write("\n".join(h))
    open(os.path.join(out, "icon_data.cpp"), "w").write("\n".join(c))


if __name__ == "__main__":
    main()
