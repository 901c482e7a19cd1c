#!/usr/bin/env python3
"""Writes the assembly stubs that load a shared library on first use.

Every function the library exports gets a stub of the same name that jumps
through a table. The table starts out pointing at resolvers: the first call
opens the library (lazy_open.c), fills the whole table and goes on to the
real function with the caller's registers as they were.

usage: lazy_stubs.py <id> <library file> <out.S>
"""
import re
import subprocess
import sys


def soname_of(path):
    out = subprocess.run(["readelf", "-dW", path], check=True, capture_output=True, text=True).stdout
    m = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", out)
    if not m:
        sys.exit(f"{path}: no soname")
    return m.group(1)


def functions_of(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in ("T", "W", "i"):
            names.add(parts[2].split("@")[0])
    return sorted(n for n in names if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", n))


def main():
    ident, path, out = sys.argv[1:4]
    soname = soname_of(path)
    names = functions_of(path)
    p = f"stelvane_lazy_{ident}"
    s = [f"# Stubs of {soname}, made by cmake/lazy/lazy_stubs.py.", "\t.text"]
    for i, n in enumerate(names):
        s += [f"\t.globl {n}", f"\t.type {n},@function", f"{n}:", f"\tjmp *{p}_table+{8 * i}(%rip)",
              f"\t.size {n},.-{n}", f".L{p}_r{i}:", f"\tmovl ${i}, %r11d", f"\tjmp .L{p}_resolve"]
    # The argument registers (and %al, the vector count of a variadic
    # call) are kept across the opening; the stack stays 16-byte aligned.
    s += [f".L{p}_resolve:", "\tpushq %rbp", "\tmovq %rsp, %rbp"]
    s += [f"\tpushq %{r}" for r in ("rdi", "rsi", "rdx", "rcx", "r8", "r9", "rax", "r11")]
    s += ["\tsubq $128, %rsp"] + [f"\tmovdqu %xmm{k}, {16 * k}(%rsp)" for k in range(8)]
    s += [f"\tleaq {p}_lib(%rip), %rdi", "\tcall stelvane_lazy_open@PLT"]
    s += [f"\tmovdqu {16 * k}(%rsp), %xmm{k}" for k in range(8)] + ["\taddq $128, %rsp"]
    s += [f"\tpopq %{r}" for r in ("r11", "rax", "r9", "r8", "rcx", "rdx", "rsi", "rdi")]
    s += ["\tpopq %rbp", f"\tleaq {p}_table(%rip), %r10", "\tjmp *(%r10,%r11,8)"]
    s += ["\t.section .rodata", f".L{p}_soname:", f'\t.asciz "{soname}"', f".L{p}_names:"]
    s += [f'\t.asciz "{n}"' for n in names]
    s += ["\t.data", "\t.p2align 3", f"{p}_lib:", f"\t.quad .L{p}_soname", f"\t.quad .L{p}_names",
          f"\t.quad {p}_table", f"\t.quad {len(names)}", "\t.quad 0", f"{p}_table:"]
    s += [f"\t.quad .L{p}_r{i}" for i in range(len(names))]
    s += ['\t.section .note.GNU-stack,"",@progbits', ""]
    with open(out, "w") as f:
        f.write("\n".join(s))


if __name__ == "__main__":
    main()
