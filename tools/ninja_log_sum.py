#!/usr/bin/env python3
"""Sums the compile steps of two cold builds' .ninja_log files (as
tools/cold_build.sh leaves them): the whole of each, the objects both have,
and those of them whose source did not change between the two revisions, so
that what headers cost is seen apart from what was written since.

Usage: tools/ninja_log_sum.py <before-folder> <after-folder>
(each folder holds ninja_log and tree/ from tools/cold_build.sh)."""

import os
import re
import subprocess
import sys


def steps(folder):
    found = {}
    with open(os.path.join(folder, "ninja_log")) as log:
        for line in log:
            if line.startswith("#"):
                continue
            start, end, _, out = line.split("\t")[:4]
            if out.endswith(".o"):
                found[out] = int(end) - int(start)
    return found


def source(obj):
    m = re.match(r"(.*?)/CMakeFiles/[^/]+\.dir/(.*)\.o$", obj)
    return None if not m or "autogen" in m.group(2) else f"{m.group(1)}/{m.group(2)}"


def lines(folder, src):
    with open(os.path.join(folder, "tree", src), errors="ignore") as f:
        return sum(1 for _ in f)


def written(folder, found):
    # objects of sources kept in the tree (generated ones live in the build)
    return [k for k in found if source(k) and os.path.exists(os.path.join(folder, "tree", source(k)))]


def revision(folder):
    return subprocess.run(["git", "-C", os.path.join(folder, "tree"), "rev-parse", "HEAD"],
                          capture_output=True, text=True, check=True).stdout.strip()


def main():
    before_dir, after_dir = sys.argv[1:3]
    before, after = steps(before_dir), steps(after_dir)
    both = [k for k in before if k in after]
    old, new = revision(before_dir), revision(after_dir)
    unchanged = [k for k in written(after_dir, both) if subprocess.run(
        ["git", "-C", os.path.join(after_dir, "tree"), "diff", "--quiet", old, new, "--", source(k)]).returncode == 0]

    def total(found, keys):
        return sum(found[k] for k in keys) / 1000

    def per_line(folder, found):
        srcs = written(folder, found)
        n = sum(lines(folder, source(k)) for k in srcs)
        return n, total(found, srcs) / n * 1000

    for name, folder, found in (("before", before_dir, before), ("after", after_dir, after)):
        n, ms = per_line(folder, found)
        print(f"{name}: {len(found)} objects, {total(found, found):.0f} s; {n} source lines, {ms:.2f} ms a line")
    print(f"in both: {len(both)} objects, {total(before, both):.0f} s -> {total(after, both):.0f} s")
    print(f"sources unchanged: {len(unchanged)} objects, {total(before, unchanged):.0f} s -> {total(after, unchanged):.0f} s")


if __name__ == "__main__":
    main()
