// Real Python read by the Python grammar: this repository's own scripts and
// samples of the language's forms (each one accepted by Python 3.11's own
// parser, but for the type parameters of 3.12 and the old print statement),
// with no error node and nothing left over.

#include "stelvane_notes/src/editor/code/grammars/python.h"
#include "stelvane_notes/tests/code_markup/markup_trees.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

const lr::LRParser &python() { return grammars::python::pythonParser(); }


std::string around(const QString &text, int at) {
    return at < 0 ? std::string() : text.mid(std::max(0, at - 40), 80).toStdString();
}

TEST(PythonFiles, RepositoryScripts) {
    const QDir root = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("../../.."));
    const char *files[] = {
        "tools/lr_gen/lr_gen.py", "tools/lr_gen/lr_gen_test.py", "tools/house_check.py",
        "tools/hook_check.py",    "tools/reach_check.py",        "bench/code_sweep/sweep.py",
    };
    for (const char *name : files) {
        QFile f(root.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QString text = QString::fromUtf8(f.readAll());
        const int error = firstErrorAt(python(), text);
        EXPECT_EQ(error, -1) << name << " near: " << around(text, error);
    }
}

TEST(PythonFiles, LanguageForms) {
    const char *samples[] = {
        // statements on one line and in blocks, with blank and comment lines between
        "\"\"\"Doc.\"\"\"\n\n\f\n# part two\nimport os, sys as system\nfrom . import a\n"
        "from ..pkg.mod import (b as c,\n    d,)\nfrom x import *\nfrom ...a import b\nfrom .... import c\n",
        "x = y = 1; z += 2\na, *b = c\nx: int = 3\ndel a[0], b.c\nglobal g\nassert x, 'm'\n",
        "def f(a, /, b: int = 1, *args, c, **kw) -> list[int]:\n    \"\"\"Doc.\n\n    More.\n    \"\"\"\n"
        "    return [a, b]\n",
        "async def g():\n    async with a as b, c:\n        await b\n    async for i in a:\n        yield i\n",
        "class C(B, metaclass=M):\n    x = 1\n\n    # note\n\n    @property\n    # a note\n\n    @other\n"
        "    def p(self): return self.x\n",
        "try:\n    pass\nexcept (A, B) as e:\n    raise E('x') from e\nelse:\n    pass\nfinally:\n    pass\n"
        "try:\n    pass\nexcept* C:\n    raise\n",
        "while x:\n    if a: break\n    elif b: continue\n    else: x -= 1\nelse:\n    pass\n",
        "for i, (j, k) in enumerate(pairs):\n    print(i)\n",
        "with open(p) as f, lock:\n    data = f.read()\n",
        "with (\n    open(p) as f,\n    stack.push(x) as (a,\n        b),\n):\n    pass\nwith (a as b):\n    pass\n",
        // expressions
        "y = a if b else c\nz = lambda x, *r, k=1: x + k\nw = not a and b or c in d and e not in f is not g\n",
        "v = -x ** 2 * y // z % 3 @ m + ~n << 1 | p ^ q & r\nu = a < b <= c != d\n",
        "s = x[1:2, ::3, ...]\nt = f(*a, **k, key=v)(x).y[0]\nif (n := len(a)) > 10: pass\n",
        "l = [i for i in range(10) if i % 2 for j in i]\nd = {k: v for k, v in items}\ne = {x for x in y}\n"
        "g = (x async for x in y)\nh = {**a, 'b': 1}\nm = {1, 2, *r}\nt = ()\nt1 = (1,)\n",
        // lambdas and strings inside brackets close only their own levels
        "f(lambda x: x, key=lambda y: (y[0], y[1]))\nz = 1\n",
        "x = (\"a\"\n     'b' f'{c}')\ny = [lambda: 1,\n     2]\n",
        // strings
        "a = 'x' \"y\" '''z\n''' r'\\d' u'u'\nb = b'\\x00' rb\"\\\\\"\n",
        "f'{x!r:>{width}} {y=} {{literal}} {z:.2f}' F\"{a['k']}\" rf'{b}\\n'\n",
        "f'{id(x):#x} {n:#{w}o} {t:%Y-%m-%d %H:%M}' f'{a:{b}.{c}}' f'{s: >10}' f\"{d['k']!s:^{n}}\"\n",
        "s = '''one\n\ntwo'''\nt = \"\"\"\n\"\"\"\n",
        // continued lines and brackets over lines
        "x = 1 + \\\n    2\ny = (1,\n\n     # inside\n     2)\n",
        "d = {\n    'a': [\n        1,\n    ],\n}\ns = {\n    f'{x}',\n}\n",
        // pattern matching and soft keywords
        "match command.split():\n    case [action]:\n        pass\n    case [\"go\", direction] | [\"move\", direction]:\n"
        "        pass\n    case Point(x=0, y=0) as origin if origin:\n        pass\n    case {\"k\": v, **rest}:\n"
        "        pass\n    case (1 | -2 | 3.5 | 'a' | None | True):\n        pass\n    case _:\n        pass\n",
        "type Pair[T] = tuple[T, T]\ndef first[T](p: Pair[T]) -> T: return p[0]\nclass Box[T: int, *Ts, **P]: pass\n",
        "match = 1\ncase = match\ntype = case\nprint(match, type)\n",
        // the old print statement
        "print 'a', b\nprint >> f, x\nprint\n",
        // no newline at the end, inside a block
        "if a:\n    b",
    };
    for (const char *sample : samples) {
        const QString text = QString::fromUtf8(sample);
        const int error = firstErrorAt(python(), text);
        EXPECT_EQ(error, -1) << sample << "\nnear: " << around(text, error);
    }
}

} // namespace
} // namespace stelvane::notes::code::markuptest
