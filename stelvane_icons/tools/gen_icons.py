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
    "chevrons-up": "caret-double-up",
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
    "at-sign": "at",
    "bot": "robot",
    "braces": "brackets-curly",
    "calendar-days": "calendar-dots",
    "chart-column": "chart-bar",
    "circle-plus": "plus-circle",
    "group": "selection-all",
    "hat-glasses": "detective",
    "list-filter": "funnel-simple",
    "lock-keyhole": "lock-key",
    "map-pinned": "map-pin-area",
    "menu": "list",
    "pen-line": "pencil-line",
    "share-2": "share-network",
    "square-radical": "radical",
    "sun-moon": "circle-half",
    "text-align-start": "text-align-left",
    "text-quote": "quotes",
    "type": "text-t",
    "square-dashed": "selection",
    "wand-sparkles": "magic-wand",
    "zoom-in": "magnifying-glass-plus",
    "zoom-out": "magnifying-glass-minus",
}

NAMES = """
bird book graduation-cap lightbulb palette rocket sun terminal flask-conical
utensils
activity alarm-clock anchor app-window archive archive-restore arrow-down
arrow-down-to-line arrow-left arrow-right arrow-up arrow-up-to-line audio-lines
badge-check ban bell bell-off book-open bug gift chevrons-up brush-cleaning calendar-clock check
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
at-sign atom bot braces brain calendar-days calendar-x chart-column circle-plus cloud database feather group hat-glasses keyboard list-checks list-filter lock-keyhole map-pin map-pinned menu pen-line qr-code share-2 square-radical sun-moon tag text-align-start text-quote wand-sparkles zoom-in zoom-out
type square-dashed
""".split()

# Drawn here, for names the set has no drawing of: name -> (wash, main).
DRAWN = {
    # the product's mark: a four-pointed star in a ring
    "stelvane": (
        "",
        "M128 20C138 92 164 118 236 128C164 138 138 164 128 236C118 164 92 138 20 128C92 118 118 92 128 20Z"
        "M128 6a122 122 0 1 1-0.01 0ZM128 22a106 106 0 1 0 0.01 0Z",
    ),
    "baseline": (
        "",
        "M120.6,30L135.4,30L135.4,39L120.6,39ZM135.4,39L79.4,175L64.6,169L120.6,33ZM135.4,33L191.4,169L176.6,175L120.6,39ZM88,120L168,120L168,136L88,136ZM40,200L216,200L216,216L40,216Z",
    ),
    # a person with a cross at the end: the person of user-minus, the bar a cross
    "user-x": (
        "M168,100a60,60,0,1,1-60-60A60,60,0,0,1,168,100Z",
        "M206.34,129.66L230.34,153.66A8,8,0,0,0,241.66,142.34L217.66,118.34A8,8,0,0,0,206.34,129.66Z"
        "M241.66,129.66A8,8,0,0,0,230.34,118.34L206.34,142.34A8,8,0,0,0,217.66,153.66Z"
        "M198.13,194.85a8,8,0,0,1-12.26,10.3C165.75,181.19,138.09,168,108,168s-57.75,13.19-77.87,37.15a8,8,0,0,1-12.25-10.3c14.94-17.78,33.52-30.41,54.17-37.17a68,68,0,1,1,71.9,0C164.6,164.44,183.18,177.07,198.13,194.85ZM108,152a52,52,0,1,0-52-52A52.06,52.06,0,0,0,108,152Z",
    ),
    "heart": (
        "M128,216C128,216 32,160 32,100C32,70 55,48 82,48C101,48 118,59 128,76C138,59 155,48 174,48C201,48 224,70 224,100C224,160 128,216 128,216Z",
        "M128,225C116,218 24,164 24,100C24,65 51,40 82,40C101,40 117,49 128,62C139,49 155,40 174,40C205,40 232,65 232,100C232,164 140,218 128,225Z"
        "M128,206C146,194 216,150 216,100C216,74 196,56 174,56C155,56 139,68 128,90C117,68 101,56 82,56C60,56 40,74 40,100C40,150 110,194 128,206Z",
    ),
    "shapes": (
        "M40,176a40,40,0,1,0,80,0a40,40,0,1,0,-80,0ZM160,144H216V200H160ZM128,45.9L154.8,88H101.2Z",
        "M24,176a56,56,0,1,0,112,0a56,56,0,1,0,-112,0ZM40,176a40,40,0,1,1,80,0a40,40,0,1,1,-80,0ZM144,128H232V216H144ZM160,144V200H216V144ZM128,16L184,104H72ZM128,45.9L101.2,88H154.8Z",
    ),
    # a USB trident: the arrow, the ring and the box on their arms, the plug's dot
    "usb": (
        "M56,88A16,16,0,0,1,88,88A16,16,0,0,1,56,88ZM168,56L200,56L200,88L168,88Z",
        "M128,20L158,68L98,68ZM136,64L136,188L120,188L120,64ZM106,204A22,22,0,0,1,150,204A22,22,0,0,1,106,204ZM124.03,178.95L68.03,146.95L75.97,133.05L131.97,165.05ZM64,140L64,106L80,106L80,140ZM64,140A8,8,0,0,1,80,140A8,8,0,0,1,64,140ZM120,172A8,8,0,0,1,136,172A8,8,0,0,1,120,172ZM48,88A24,24,0,0,1,96,88A24,24,0,0,1,48,88ZM64,88A8,8,0,0,0,80,88A8,8,0,0,0,64,88ZM124.03,141.05L180.03,109.05L187.97,122.95L131.97,154.95ZM176,116L176,90L192,90L192,116ZM176,116A8,8,0,0,1,192,116A8,8,0,0,1,176,116ZM120,148A8,8,0,0,1,136,148A8,8,0,0,1,120,148ZM168,48H200A8,8,0,0,1,208,56V88A8,8,0,0,1,200,96H168A8,8,0,0,1,160,88V56A8,8,0,0,1,168,48ZM176,80L192,80L192,64L176,64Z",
    ),
    # arrow in a circle, down
    "wallet-arrow-circle-down": (
        "M224,128a96,96,0,1,1-96-96A96,96,0,0,1,224,128Z",
        "M128,24A104,104,0,1,0,232,128,104.11,104.11,0,0,0,128,24Zm0,192a88,88,0,1,1,88-88A88.1,88.1,0,0,1,128,216ZM120,88A8,8,0,0,1,136,88L136,168A8,8,0,0,1,120,168ZM133.66,162.34A8,8,0,0,1,122.34,173.66L94.06,145.37A8,8,0,0,1,105.37,134.06ZM133.66,173.66A8,8,0,0,1,122.34,162.34L150.63,134.06A8,8,0,0,1,161.94,145.37Z",
    ),
    # arrow in a circle, up
    "wallet-arrow-circle-up": (
        "M224,128a96,96,0,1,1-96-96A96,96,0,0,1,224,128Z",
        "M128,24A104,104,0,1,0,232,128,104.11,104.11,0,0,0,128,24Zm0,192a88,88,0,1,1,88-88A88.1,88.1,0,0,1,128,216ZM136,168A8,8,0,0,1,120,168L120,88A8,8,0,0,1,136,88ZM122.34,93.66A8,8,0,0,1,133.66,82.34L161.94,110.63A8,8,0,0,1,150.63,121.94ZM122.34,82.34A8,8,0,0,1,133.66,93.66L105.37,121.94A8,8,0,0,1,94.06,110.63Z",
    ),
    # arrow up and to the right
    "wallet-arrow-up-right": (
        "",
        "M69.67,197.64A8,8,0,0,1,58.36,186.33L186.34,58.34A8,8,0,0,1,197.66,69.66ZM184,64A8,8,0,0,1,200,64L200,160A8,8,0,0,1,184,160ZM192,56A8,8,0,0,1,192,72L96,72A8,8,0,0,1,96,56Z",
    ),
    # arrow down and to the left
    "wallet-arrow-down-left": (
        "",
        "M186.33,58.36A8,8,0,0,1,197.64,69.67L69.66,197.66A8,8,0,0,1,58.34,186.34ZM72,192A8,8,0,0,1,56,192L56,96A8,8,0,0,1,72,96ZM64,200A8,8,0,0,1,64,184L160,184A8,8,0,0,1,160,200Z",
    ),
    # clock with an arrow turning back
    "wallet-clock-counter-clockwise": (
        "M224,128a96,96,0,1,1-96-96A96,96,0,0,1,224,128Z",
        "M49.36,72.94A96,96,0,1,1,40.99,168.57A8,8,0,0,1,55.5,161.81A80,80,0,1,0,62.47,82.11A8,8,0,0,1,49.36,72.94ZM63.79,76.14A8,8,0,0,1,48.04,78.91L42.13,45.43A8,8,0,0,1,57.89,42.65ZM57.3,85.4A8,8,0,0,1,54.53,69.65L88.01,63.74A8,8,0,0,1,90.79,79.5ZM120,80A8,8,0,0,1,136,80L136,128A8,8,0,0,1,120,128ZM123.83,134.83A8,8,0,0,1,132.17,121.17L168.17,143.17A8,8,0,0,1,159.83,156.83Z",
    ),
}

PATH_RE = re.compile(r'<path\s+d="([^"]*)"([^>]*)/>')


# Names whose constant would clash with a namespace.
CONSTANTS = {"stelvane": "stelvaneMark"}


def camel(name):
    if name in CONSTANTS:
        return CONSTANTS[name]
    parts = name.split("-")
    return parts[0] + "".join(p[:1].upper() + p[1:] for p in parts[1:])


def read(pkg, name):
    if name in DRAWN:
        return (name,) + DRAWN[name]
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
    rows = [(n,) + read(pkg, n) for n in sorted(set(NAMES) | set(DRAWN))]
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
