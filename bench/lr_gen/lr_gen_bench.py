#!/usr/bin/env python3
"""How long the table generator takes over a large made-up grammar.

    python3 bench/lr_gen/lr_gen_bench.py [STATEMENT_KINDS]

The grammar has STATEMENT_KINDS keyword statements (default 400, some 5700
parse states), an expression ladder of twelve ranked operators, calls,
members, arrays, objects and arrows. The largest real grammars (about a
thousand states and more) should take well under two minutes.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "lr_gen"))

import lr_gen  # noqa: E402

OPS = ["+", "-", "*", "/", "%", "<", ">", "==", "!=", "&&", "||", "^"]


def grammar(kinds):
    lines = ["@precedence { member, call, " + ", ".join("p%d @left" % i for i in range(len(OPS))) + " }",
             "@top Program { statement* }"]
    stmts = []
    for i in range(kinds):
        stmts.append("S%d" % i)
        lines.append('S%d { kw<"k%d"> (expression ("," expression)*)? Block? ";" }' % (i, i))
    lines += [
        "statement { " + " | ".join(stmts) + " | ExpressionStatement }",
        'ExpressionStatement { expression ";" }',
        'Block { "{" statement* "}" }',
        "Binary { " + " | ".join("expression !p%d Op%d expression" % (i, i) for i in range(len(OPS))) + " }",
        "expression { Name | Number | Binary | Call | Member | Paren | Array | Object | Arrow }",
        'Call { expression !call "(" (expression ("," expression)*)? ")" }',
        'Member { expression !member "." Name }',
        'Paren { "(" expression ")" }',
        'Array { "[" (expression ("," expression)*)? "]" }',
        'Object { "{{" (Prop ("," Prop)*)? "}}" }',
        'Prop { Name ":" expression }',
        'Arrow { kw<"fn"> "(" (Name ("," Name)*)? ")" Block }',
        "kw<w> { @specialize<Name, w> }",
        "@skip { space | Comment }",
    ]
    tokens = ["Name { $[a-zA-Z_] $[a-zA-Z_0-9]* }", 'Number { $[0-9]+ ("." $[0-9]+)? }',
              "space { $[ \\t\\n]+ }", 'Comment { "//" ![\\n]* }']
    tokens += ['Op%d { "%s" }' % (i, op) for i, op in enumerate(OPS)]
    lines.append("@tokens {\n" + "\n".join(tokens) + "\n}")
    return "\n".join(lines)


def main():
    kinds = int(sys.argv[1]) if len(sys.argv) > 1 else 400
    text = grammar(kinds)
    start = time.perf_counter()
    built = lr_gen.build_tables(lr_gen.parse_grammar(text))
    lr_gen.serialize(built)
    print("%d states, %d terms: %.2f s" % (len(built["records"]), built["max_term"] + 1, time.perf_counter() - start))


if __name__ == "__main__":
    main()
