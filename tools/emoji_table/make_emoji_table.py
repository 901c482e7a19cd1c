#!/usr/bin/env python3
"""Writes quorvel_screens/assets/emoji/emoji.tsv from Debian's Unicode files.

Sources: /usr/share/unicode/emoji/emoji-test.txt (unicode-data: groups, emoji
versions, names, skin-tone variants) and the CLDR English annotations
(unicode-cldr-core: keywords). Shortcodes are our own: the name written in
snake case, plus the common short ones in ALIASES.

Columns, tab-separated: emoji, group number, emoji version, name, keywords
(space-separated, an underscore for a space inside one), skin-tone variants
(space-separated), shortcodes (space-separated).

Usage: tools/emoji_table/make_emoji_table.py [output]
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

TEST = "/usr/share/unicode/emoji/emoji-test.txt"
CLDR = ["/usr/share/unicode/cldr/common/annotations/en.xml",
        "/usr/share/unicode/cldr/common/annotationsDerived/en.xml"]
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "quorvel_messaging", "assets", "emoji", "emoji.tsv")

TONES = ["\U0001F3FB", "\U0001F3FC", "\U0001F3FD", "\U0001F3FE", "\U0001F3FF"]

# Short codes people type, beyond the names.
ALIASES = {
    "\U0001F44D": ["thumbsup", "+1", "like"],
    "\U0001F44E": ["thumbsdown", "-1"],
    "\u2764\ufe0f": ["heart"],
    "\U0001F494": ["broken_heart"],
    "\U0001F604": ["smile"],
    "\U0001F603": ["smiley"],
    "\U0001F600": ["grinning"],
    "\U0001F601": ["grin"],
    "\U0001F602": ["joy"],
    "\U0001F923": ["rofl"],
    "\U0001F605": ["sweat_smile"],
    "\U0001F606": ["laughing"],
    "\U0001F609": ["wink"],
    "\U0001F60A": ["blush"],
    "\U0001F642": ["slight_smile"],
    "\U0001F641": ["slight_frown"],
    "\U0001F60D": ["heart_eyes"],
    "\U0001F618": ["kiss"],
    "\U0001F60E": ["sunglasses", "cool"],
    "\U0001F622": ["cry"],
    "\U0001F62D": ["sob"],
    "\U0001F620": ["angry"],
    "\U0001F621": ["rage"],
    "\U0001F914": ["thinking"],
    "\U0001F389": ["tada", "party"],
    "\U0001F525": ["fire"],
    "\U0001F680": ["rocket"],
    "\U0001F44C": ["ok_hand"],
    "\U0001F44F": ["clap"],
    "\U0001F64F": ["pray"],
    "\U0001F440": ["eyes"],
    "\U0001F4AF": ["100"],
    "\U0001F44B": ["wave"],
    "\U0001F64C": ["raised_hands"],
    "\U0001F937": ["shrug"],
    "\U0001F926": ["facepalm"],
    "\u2705": ["check"],
    "\u274C": ["x"],
    "\u2B50": ["star"],
    "\u2728": ["sparkles"],
    "\U0001F31F": ["star2"],
    "\U0001F4A9": ["poop"],
    "\U0001F60B": ["yum"],
    "\U0001F61B": ["tongue"],
    "\U0001F62E": ["open_mouth"],
    "\U0001F610": ["neutral_face"],
    "\U0001F615": ["confused"],
    "\U0001F616": ["confounded"],
}


def snake(name):
    s = name.lower().replace("&", "and").replace("#", "hash").replace("*", "asterisk")
    s = re.sub(r"[^a-z0-9+\-]+", "_", s).strip("_")
    return s


def keywords():
    out = {}
    for path in CLDR:
        if not os.path.exists(path):
            continue
        for a in ET.parse(path).getroot().iter("annotation"):
            if a.get("type") == "tts" or not a.text:
                continue
            words = [w.strip() for w in a.text.split("|") if w.strip()]
            out.setdefault(a.get("cp"), words)
    return out


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else OUT
    kw = keywords()
    groups = []
    rows = []
    toned = {}
    line_re = re.compile(r"^([0-9A-F ]+?)\s*;\s*fully-qualified\s*#\s*(\S+)\s+E([0-9.]+)\s+(.*)$")
    with open(TEST, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# group:"):
                groups.append(line.split(":", 1)[1].strip())
                continue
            m = line_re.match(line)
            if not m:
                continue
            emoji = "".join(chr(int(cp, 16)) for cp in m.group(1).split())
            tones = [t for t in TONES if t in emoji]
            if len(tones) == 1 and emoji not in TONES:
                base = emoji.replace(tones[0], "")
                toned.setdefault(base, []).append(emoji)
                if "\ufe0f" in base:
                    toned.setdefault(base.replace("\ufe0f", ""), []).append(emoji)
                continue
            if tones:
                continue  # mixed tones: not offered on their own
            rows.append((emoji, len(groups) - 1, m.group(3), m.group(4)))
    seen_codes = set()
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        for emoji, group, version, name in rows:
            words = kw.get(emoji) or kw.get(emoji.replace("\ufe0f", "")) or []
            words = [w.replace(" ", "_") for w in words]
            tones = toned.get(emoji) or toned.get(emoji.replace("\ufe0f", "")) or []
            tones = tones if len(tones) == 5 else []
            codes = []
            for c in ALIASES.get(emoji, []) + [snake(name)]:
                if c and c not in codes and c not in seen_codes:
                    codes.append(c)
            seen_codes.update(codes)
            out.write("\t".join([emoji, str(group), version, name, " ".join(words), " ".join(tones), " ".join(codes)]) + "\n")
    print(f"{len(rows)} emoji in {len(groups)} groups written to {out_path}")


if __name__ == "__main__":
    main()
