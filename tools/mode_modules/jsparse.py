"""A parser for the JavaScript the mode interpreter runs.

Reads one module's text and answers its syntax tree as plain dicts, in the
node shapes and with only the fields the interpreter reads. What the
interpreter does not run (arrow functions, template literals, destructuring,
spread in calls and arrays, getters, for-of, ...) is refused with its line.
"""

import re


class ParseError(Exception):
    def __init__(self, message, line):
        super().__init__(f"{line}: {message}")
        self.line = line


KEYWORDS = {
    "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete", "do", "else",
    "export", "extends", "finally", "for", "function", "if", "import", "in", "instanceof", "let", "new",
    "return", "super", "switch", "this", "throw", "try", "typeof", "var", "void", "while", "with", "yield",
    "null", "true", "false", "async", "await",
}
# Words that may still stand as plain names.
SOFT = {"async", "await", "yield", "let"}

PUNCTUATORS = sorted("""
>>>= ... === !== **= <<= >>= >>> &&= ||= ??=
=> == != <= >= && || ?? ?. ++ -- += -= *= /= %= &= |= ^= << >> **
{ } ( ) [ ] ; , < > + - * / % & | ^ ! ~ ? : = . @ #
""".split(), key=len, reverse=True)

ASSIGN_OPS = {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", ">>>=", "&=", "|=", "^=", "**=", "&&=", "||=", "??="}
BINARY_PRECEDENCE = {
    "??": 1, "||": 1, "&&": 2, "|": 3, "^": 4, "&": 5,
    "==": 6, "!=": 6, "===": 6, "!==": 6,
    "<": 7, ">": 7, "<=": 7, ">=": 7, "instanceof": 7, "in": 7,
    "<<": 8, ">>": 8, ">>>": 8, "+": 9, "-": 9, "*": 10, "/": 10, "%": 10, "**": 11,
}
LOGICAL = {"&&", "||", "??"}
LINE_TERMINATORS = "\n\r\u2028\u2029"


class Token:
    __slots__ = ("kind", "value", "start", "end", "line", "nl_before")

    def __init__(self, kind, value, start, end, line, nl_before):
        self.kind = kind  # "name", "keyword", "punct", "number", "string", "regex", "template", "eof"
        self.value = value
        self.start = start
        self.end = end
        self.line = line
        self.nl_before = nl_before

    def is_(self, kind, value=None):
        return self.kind == kind and (value is None or self.value == value)


def _is_id_start(c):
    return c == "$" or c == "_" or c.isalpha()


def _is_id_part(c):
    return c == "$" or c == "_" or c.isalnum() or c in "\u200c\u200d"


class Lexer:
    def __init__(self, text):
        self.text = text
        self.pos = 0
        self.line = 1

    def error(self, message, line=None):
        raise ParseError(message, self.line if line is None else line)

    def _skip_space(self):
        """Skips white space and comments; answers whether a line ended."""
        text, nl = self.text, False
        while self.pos < len(text):
            c = text[self.pos]
            if c in LINE_TERMINATORS:
                if c == "\r" and text.startswith("\r\n", self.pos):
                    self.pos += 1
                self.pos += 1
                self.line += 1
                nl = True
            elif c in " \t\v\f\u00a0\ufeff" or (c.isspace() and c not in LINE_TERMINATORS):
                self.pos += 1
            elif text.startswith("//", self.pos):
                while self.pos < len(text) and text[self.pos] not in LINE_TERMINATORS:
                    self.pos += 1
            elif text.startswith("/*", self.pos):
                end = text.find("*/", self.pos + 2)
                if end < 0:
                    self.error("a comment that never ends")
                body = text[self.pos:end]
                lines = sum(body.count(t) for t in "\n\u2028\u2029") + body.count("\r") - body.count("\r\n")
                if lines:
                    nl = True
                    self.line += lines
                self.pos = end + 2
            else:
                break
        return nl

    def next(self, regex_allowed=False):
        nl = self._skip_space()
        text, start, line = self.text, self.pos, self.line
        if start >= len(text):
            return Token("eof", None, start, start, line, nl)
        c = text[start]
        if _is_id_start(c) or c == "\\":
            if c == "\\":
                self.error("an escape in a name")
            end = start + 1
            while end < len(text) and _is_id_part(text[end]):
                end += 1
            if end < len(text) and text[end] == "\\":
                self.error("an escape in a name")
            self.pos = end
            word = text[start:end]
            return Token("keyword" if word in KEYWORDS else "name", word, start, end, line, nl)
        if c.isdigit() or (c == "." and start + 1 < len(text) and text[start + 1].isdigit()):
            return self._number(start, line, nl)
        if c in "'\"":
            return self._string(start, line, nl)
        if c == "`":
            self.error("a template literal (write the text with +)")
        if c == "/" and regex_allowed:
            return self._regex(start, line, nl)
        for p in PUNCTUATORS:
            if text.startswith(p, start):
                if p == "?." and start + 2 < len(text) and text[start + 2].isdigit():
                    continue  # a ? .5 : b
                self.pos = start + len(p)
                return Token("punct", p, start, self.pos, line, nl)
        self.error(f"an unexpected character {c!r}")

    def _number(self, start, line, nl):
        text = self.text
        m = re.compile(r"0[xX][0-9a-fA-F_]+|0[oO][0-7_]+|0[bB][01_]+").match(text, start)
        if m:
            digits = m.group(0)[2:].replace("_", "")
            base = {"x": 16, "o": 8, "b": 2}[m.group(0)[1].lower()]
            value = int(digits, base)
            end = m.end()
        else:
            m = re.compile(r"(?:\d[\d_]*(?:\.[\d_]*)?|\.\d[\d_]*)(?:[eE][+-]?\d[\d_]*)?").match(text, start)
            raw = m.group(0).replace("_", "")
            if len(raw) > 1 and raw[0] == "0" and raw[1].isdigit():
                self.error("a number with a leading zero (old octal)")
            value = float(raw)
            end = m.end()
        if end < len(text) and text[end] == "n":
            self.error("a BigInt literal")
        if end < len(text) and _is_id_start(text[end]):
            self.error("a name right after a number")
        self.pos = end
        return Token("number", value, start, end, line, nl)

    def _string(self, start, line, nl):
        text, quote = self.text, self.text[start]
        units = []  # UTF-16 code units
        i = start + 1

        def add(cp):
            if cp > 0xFFFF:
                cp -= 0x10000
                units.extend((0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)))
            else:
                units.append(cp)

        while True:
            if i >= len(text) or text[i] in "\n\r":
                self.error("a text that never ends")
            c = text[i]
            if c == quote:
                i += 1
                break
            if c != "\\":
                add(ord(c))
                i += 1
                continue
            i += 1
            if i >= len(text):
                self.error("a text that never ends")
            e = text[i]
            simple = {"n": 10, "t": 9, "r": 13, "b": 8, "f": 12, "v": 11}
            if e in simple:
                add(simple[e])
                i += 1
            elif e == "0" and not (i + 1 < len(text) and text[i + 1].isdigit()):
                add(0)
                i += 1
            elif e.isdigit():
                self.error("an old octal escape in a text")
            elif e == "x":
                h = text[i + 1:i + 3]
                if not re.fullmatch(r"[0-9a-fA-F]{2}", h):
                    self.error("a bad \\x escape")
                add(int(h, 16))
                i += 3
            elif e == "u":
                if text.startswith("{", i + 1):
                    close = text.find("}", i + 2)
                    h = text[i + 2:close] if close > 0 else ""
                    if not re.fullmatch(r"[0-9a-fA-F]{1,6}", h) or int(h, 16) > 0x10FFFF:
                        self.error("a bad \\u{} escape")
                    add(int(h, 16))
                    i = close + 1
                else:
                    h = text[i + 1:i + 5]
                    if not re.fullmatch(r"[0-9a-fA-F]{4}", h):
                        self.error("a bad \\u escape")
                    add(int(h, 16))
                    i += 5
            elif e in "\r\n\u2028\u2029":  # a line continued
                if e == "\r" and text.startswith("\r\n", i):
                    i += 1
                i += 1
                self.line += 1
            else:
                add(ord(e))
                i += 1
        data = b"".join(u.to_bytes(2, "little") for u in units)
        try:
            value = data.decode("utf-16-le")
        except UnicodeDecodeError:
            self.error("a text holding a lone surrogate", line)
        self.pos = i
        return Token("string", value, start, i, line, nl)

    def _regex(self, start, line, nl):
        text, i, in_class = self.text, start + 1, False
        while True:
            if i >= len(text) or text[i] in LINE_TERMINATORS:
                self.error("a regular expression that never ends")
            c = text[i]
            if c == "\\":
                i += 2
                continue
            if c == "[":
                in_class = True
            elif c == "]":
                in_class = False
            elif c == "/" and not in_class:
                break
            i += 1
        pattern = text[start + 1:i]
        i += 1
        f = i
        while i < len(text) and _is_id_part(text[i]):
            i += 1
        flags = text[f:i]
        if re.search(r"[^gimsuyd]", flags) or len(set(flags)) != len(flags):
            self.error(f"bad regular expression flags {flags!r}")
        if "(?<" in pattern.replace("(?<=", "").replace("(?<!", "") or "(?<=" in pattern or "(?<!" in pattern:
            self.error("a regular expression with lookbehind or a named group")
        self.pos = i
        return Token("regex", (pattern, flags), start, i, line, nl)


def _node(node_type, **fields):
    n = {"type": node_type}
    n.update(fields)
    return n


def _ident(name):
    return _node("Identifier", name=name)


class Parser:
    def __init__(self, text):
        self.lexer = Lexer(text)
        self.tok = self.lexer.next()
        self.prev = None

    # ---- tokens

    def error(self, message, tok=None):
        raise ParseError(message, (tok or self.tok).line)

    def advance(self, regex_allowed=False):
        # A slash is read as an operator here; primary() reads it again as a
        # regular expression where an expression starts.
        self.prev = self.tok
        self.tok = self.lexer.next()
        return self.prev

    def at(self, value, kind="punct"):
        return self.tok.kind == kind and self.tok.value == value

    def at_kw(self, word):
        return self.tok.kind == "keyword" and self.tok.value == word

    def expect(self, value, regex_after=True):
        if not self.at(value):
            self.error(f"expected {value!r}, found {self.describe(self.tok)}")
        return self.advance(regex_after)

    def expect_kw(self, word):
        if not self.at_kw(word):
            self.error(f"expected {word!r}, found {self.describe(self.tok)}")
        return self.advance(True)

    @staticmethod
    def describe(tok):
        return "the end" if tok.kind == "eof" else repr(tok.value if tok.kind != "regex" else "/" + tok.value[0] + "/")

    def semicolon(self):
        if self.at(";"):
            self.advance(True)
        elif not (self.at("}") or self.tok.kind == "eof" or self.tok.nl_before):
            self.error(f"expected ';', found {self.describe(self.tok)}")

    def name(self, what="a name"):
        t = self.tok
        if t.kind == "name" or (t.kind == "keyword" and t.value in SOFT and t.value != "let"):
            self.advance()
            return _ident(t.value)
        if t.is_("punct", "[") or t.is_("punct", "{"):
            self.error("a destructuring pattern (declare plain names)")
        if t.is_("punct", "..."):
            self.error("a rest parameter (read arguments)")
        self.error(f"expected {what}, found {self.describe(t)}")

    def property_name(self):
        """A name after a dot or as a key: any word, keywords too."""
        t = self.tok
        if t.kind in ("name", "keyword"):
            self.advance()
            return _ident(t.value)
        if t.is_("punct", "#"):
            self.error("a private name")
        self.error(f"expected a property name, found {self.describe(t)}")

    # ---- module and statements

    def program(self):
        body = []
        while self.tok.kind != "eof":
            if self.at_kw("import"):
                body.append(self.import_declaration())
            elif self.at_kw("export"):
                body.append(self.export_declaration())
            else:
                body.append(self.statement())
        return _node("Program", body=body)

    def import_declaration(self):
        self.expect_kw("import")
        if not self.at("{"):
            self.error("an import other than { names } (no default or namespace imports)")
        self.advance()
        specifiers = []
        while not self.at("}"):
            imported = self.property_name()
            local = imported
            if self.tok.is_("name", "as"):
                self.advance()
                local = self.name()
            specifiers.append(_node("ImportSpecifier", local=local, imported=imported))
            if not self.at("}"):
                self.expect(",")
        self.advance()
        if not self.tok.is_("name", "from"):
            self.error("expected 'from'")
        self.advance()
        if self.tok.kind != "string":
            self.error("expected the module's name as a text")
        source = _node("Literal", value=self.advance().value)
        self.semicolon()
        return _node("ImportDeclaration", source=source, specifiers=specifiers)

    def export_declaration(self):
        self.expect_kw("export")
        if self.at_kw("default"):
            self.error("a default export (export names)")
        if self.at("*"):
            self.error("an export of everything from another module")
        if self.at("{"):
            self.advance()
            specifiers = []
            while not self.at("}"):
                local = self.name()
                exported = local
                if self.tok.is_("name", "as"):
                    self.advance()
                    exported = self.property_name()
                specifiers.append(_node("ExportSpecifier", local=local, exported=exported))
                if not self.at("}"):
                    self.expect(",")
            self.advance()
            if self.tok.is_("name", "from"):
                self.error("an export from another module")
            self.semicolon()
            return _node("ExportNamedDeclaration", declaration=None, specifiers=specifiers)
        if self.at_kw("var") or self.at_kw("let") or self.at_kw("const"):
            declaration = self.variable_declaration()
            self.semicolon()
        elif self.at_kw("function"):
            declaration = self.function(declaration=True)
        elif self.at_kw("class"):
            declaration = self.class_declaration()
        else:
            self.error("an export of something other than a declaration or { names }")
        return _node("ExportNamedDeclaration", declaration=declaration, specifiers=[])

    def statement(self):
        t = self.tok
        if t.kind == "punct":
            if t.value == "{":
                return self.block()
            if t.value == ";":
                self.advance(True)
                return _node("EmptyStatement")
        if t.kind == "keyword":
            w = t.value
            if w in ("var", "let", "const"):
                d = self.variable_declaration()
                self.semicolon()
                return d
            if w == "function":
                return self.function(declaration=True)
            if w == "async":
                self.error("an async function")
            if w == "class":
                return self.class_declaration()
            if w == "if":
                self.advance()
                self.expect("(")
                test = self.expression()
                self.expect(")")
                consequent = self.statement()
                alternate = None
                if self.at_kw("else"):
                    self.advance(True)
                    alternate = self.statement()
                return _node("IfStatement", test=test, consequent=consequent, alternate=alternate)
            if w == "for":
                return self.for_statement()
            if w == "while":
                self.advance()
                self.expect("(")
                test = self.expression()
                self.expect(")")
                return _node("WhileStatement", test=test, body=self.statement())
            if w == "do":
                self.advance(True)
                body = self.statement()
                self.expect_kw("while")
                self.expect("(")
                test = self.expression()
                self.expect(")")
                if self.at(";"):
                    self.advance(True)
                return _node("DoWhileStatement", test=test, body=body)
            if w == "return":
                self.advance(True)
                argument = None
                if not (self.at(";") or self.at("}") or self.tok.kind == "eof" or self.tok.nl_before):
                    argument = self.expression()
                self.semicolon()
                return _node("ReturnStatement", argument=argument)
            if w in ("break", "continue"):
                self.advance(True)
                label = None
                if self.tok.kind == "name" and not self.tok.nl_before:
                    label = self.name()
                self.semicolon()
                return _node("BreakStatement" if w == "break" else "ContinueStatement", label=label)
            if w == "throw":
                self.advance(True)
                if self.tok.nl_before:
                    self.error("a line break after throw")
                argument = self.expression()
                self.semicolon()
                return _node("ThrowStatement", argument=argument)
            if w == "try":
                self.advance()
                block = self.block()
                handler = finalizer = None
                if self.at_kw("catch"):
                    self.advance()
                    param = None
                    if self.at("("):
                        self.advance()
                        param = self.name()
                        self.expect(")")
                    handler = _node("CatchClause", param=param, body=self.block())
                if self.at_kw("finally"):
                    self.advance()
                    finalizer = self.block()
                if not handler and not finalizer:
                    self.error("a try without catch or finally")
                return _node("TryStatement", block=block, handler=handler, finalizer=finalizer)
            if w == "switch":
                self.advance()
                self.expect("(")
                discriminant = self.expression()
                self.expect(")")
                self.expect("{")
                cases = []
                while not self.at("}"):
                    if self.at_kw("case"):
                        self.advance(True)
                        test = self.expression()
                    else:
                        self.expect_kw("default")
                        test = None
                    self.expect(":")
                    consequent = []
                    while not (self.at("}") or self.at_kw("case") or self.at_kw("default")):
                        consequent.append(self.statement())
                    cases.append(_node("SwitchCase", test=test, consequent=consequent))
                self.advance(True)
                return _node("SwitchStatement", discriminant=discriminant, cases=cases)
            if w in ("with", "debugger", "import", "export"):
                self.error(f"a {w} statement" if w not in ("import", "export") else f"an {w} below the top level")
        expression = self.expression()
        if expression["type"] == "Identifier" and self.at(":"):
            self.advance(True)
            return _node("LabeledStatement", label=expression, body=self.statement())
        self.semicolon()
        return _node("ExpressionStatement", expression=expression)

    def block(self):
        self.expect("{")
        body = []
        while not self.at("}"):
            if self.tok.kind == "eof":
                self.error("a block that never ends")
            body.append(self.statement())
        self.advance(True)
        return _node("BlockStatement", body=body)

    def variable_declaration(self, no_in=False):
        kind = self.advance().value
        declarations = []
        while True:
            id_ = self.name()
            init = None
            if self.at("="):
                self.advance(True)
                init = self.assignment(no_in)
            declarations.append(_node("VariableDeclarator", id=id_, init=init))
            if not self.at(","):
                break
            self.advance()
        return _node("VariableDeclaration", kind=kind, declarations=declarations)

    def for_statement(self):
        self.advance()
        if self.at_kw("await"):
            self.error("for await")
        self.expect("(")
        init = None
        if self.at_kw("var") or self.at_kw("let") or self.at_kw("const"):
            init = self.variable_declaration(no_in=True)
            if self.at_kw("in") or self.tok.is_("name", "of"):
                if len(init["declarations"]) != 1 or init["declarations"][0]["init"] is not None:
                    self.error("a for-in head declaring more than one plain name")
                return self.for_in(init)
        elif not self.at(";"):
            init = self.expression(no_in=True)
            if self.at_kw("in") or self.tok.is_("name", "of"):
                if init["type"] not in ("Identifier", "MemberExpression"):
                    self.error("a for-in over something other than a name or member")
                return self.for_in(init)
        self.expect(";")
        test = None if self.at(";") else self.expression()
        self.expect(";")
        update = None if self.at(")") else self.expression()
        self.expect(")")
        return _node("ForStatement", init=init, test=test, update=update, body=self.statement())

    def for_in(self, left):
        if self.tok.is_("name", "of"):
            self.error("a for-of loop (use for (;;) over the indices)")
        self.advance(True)
        right = self.expression()
        self.expect(")")
        return _node("ForInStatement", left=left, right=right, body=self.statement())

    def params(self):
        self.expect("(")
        params = []
        while not self.at(")"):
            id_ = self.name("a parameter name")
            if self.at("="):
                self.advance(True)
                params.append(_node("AssignmentPattern", left=id_, right=self.assignment()))
            else:
                params.append(id_)
            if not self.at(")"):
                self.expect(",")
        self.advance()
        return params

    def function_body(self):
        return self.block()

    def function(self, declaration):
        self.expect_kw("function")
        if self.at("*"):
            self.error("a generator function")
        id_ = None
        if declaration or not self.at("("):
            id_ = self.name("the function's name")
        params = self.params()
        body = self.function_body()
        kind = "FunctionDeclaration" if declaration else "FunctionExpression"
        return _node(kind, id=id_, params=params, body=body, generator=False, **{"async": False})

    def class_declaration(self):
        self.expect_kw("class")
        id_ = self.name("the class's name")
        if self.at_kw("extends"):
            self.error("a class that extends another")
        self.expect("{")
        methods = []
        while not self.at("}"):
            if self.at(";"):
                self.advance()
                continue
            static = False
            if self.tok.is_("keyword", "static") or self.tok.is_("name", "static"):
                self.advance()
                if self.at("("):  # a method named static
                    key = _ident("static")
                    methods.append(self.method(key, False))
                    continue
                static = True
            if self.tok.kind == "name" and self.tok.value in ("get", "set"):
                word = self.advance()
                if not self.at("("):
                    self.error("a getter or setter", word)
                key = _ident(word.value)
            elif self.at("[") or self.at("#") or self.at("*"):
                self.error("a computed, private or generator method")
            else:
                key = self.property_name()
            if not self.at("("):
                self.error("a class field (set it in the constructor)")
            methods.append(self.method(key, static))
        self.advance(True)
        return _node("ClassDeclaration", id=id_, superClass=None, body=_node("ClassBody", body=methods))

    def method(self, key, static):
        params = self.params()
        body = self.function_body()
        value = _node("FunctionExpression", id=None, params=params, body=body, generator=False, **{"async": False})
        kind = "constructor" if key["name"] == "constructor" and not static else "method"
        return _node("MethodDefinition", key=key, computed=False, static=static, kind=kind, value=value)

    # ---- expressions

    def expression(self, no_in=False):
        first = self.assignment(no_in)
        if not self.at(","):
            return first
        expressions = [first]
        while self.at(","):
            self.advance(True)
            expressions.append(self.assignment(no_in))
        return _node("SequenceExpression", expressions=expressions)

    def assignment(self, no_in=False):
        left = self.conditional(no_in)
        if self.at("=>"):
            self.error("an arrow function (write function)")
        if self.tok.kind == "punct" and self.tok.value in ASSIGN_OPS:
            if left["type"] not in ("Identifier", "MemberExpression"):
                self.error("an assignment to something other than a name or member")
            op = self.advance(True).value
            return _node("AssignmentExpression", operator=op, left=left, right=self.assignment(no_in))
        return left

    def conditional(self, no_in):
        test = self.binary(0, no_in)
        if not self.at("?"):
            return test
        self.advance(True)
        consequent = self.assignment()
        self.expect(":")
        alternate = self.assignment(no_in)
        return _node("ConditionalExpression", test=test, consequent=consequent, alternate=alternate)

    def binary_op(self, no_in):
        t = self.tok
        if t.kind == "punct" and t.value in BINARY_PRECEDENCE:
            return t.value
        if t.kind == "keyword" and t.value in ("instanceof", "in") and not (no_in and t.value == "in"):
            return t.value
        return None

    def binary(self, min_prec, no_in):
        left = self.unary()
        while True:
            op = self.binary_op(no_in)
            if op is None or BINARY_PRECEDENCE[op] <= min_prec:
                return left
            prec = BINARY_PRECEDENCE[op]
            self.advance()
            # ** groups to the right; every other operator to the left.
            right = self.binary(prec - 1 if op == "**" else prec, no_in)
            kind = "LogicalExpression" if op in LOGICAL else "BinaryExpression"
            left = _node(kind, operator=op, left=left, right=right)

    def unary(self):
        t = self.tok
        if t.kind == "punct" and t.value in ("!", "~", "+", "-"):
            self.advance(True)
            return _node("UnaryExpression", operator=t.value, prefix=True, argument=self.unary())
        if t.kind == "keyword" and t.value in ("typeof", "void", "delete"):
            self.advance(True)
            return _node("UnaryExpression", operator=t.value, prefix=True, argument=self.unary())
        if t.kind == "keyword" and t.value == "await":
            self.error("await")
        if t.kind == "punct" and t.value in ("++", "--"):
            self.advance(True)
            argument = self.unary()
            if argument["type"] not in ("Identifier", "MemberExpression"):
                self.error("an update of something other than a name or member", t)
            return _node("UpdateExpression", operator=t.value, prefix=True, argument=argument)
        expression = self.call_member()
        if self.tok.kind == "punct" and self.tok.value in ("++", "--") and not self.tok.nl_before:
            if expression["type"] not in ("Identifier", "MemberExpression"):
                self.error("an update of something other than a name or member")
            op = self.advance().value
            return _node("UpdateExpression", operator=op, prefix=False, argument=expression)
        return expression

    def arguments(self):
        self.expect("(")
        args = []
        while not self.at(")"):
            if self.at("..."):
                self.error("a spread argument (use apply)")
            args.append(self.assignment())
            if not self.at(")"):
                self.expect(",")
        self.advance()
        return args

    def call_member(self, allow_call=True):
        if self.at_kw("new"):
            self.advance(True)
            if self.at("."):
                self.error("new.target")
            callee = self.call_member(allow_call=False)
            args = self.arguments() if self.at("(") else []
            expression = _node("NewExpression", callee=callee, arguments=args)
        else:
            expression = self.primary()
        while True:
            if self.at("."):
                self.advance()
                expression = _node("MemberExpression", object=expression, property=self.property_name(), computed=False)
            elif self.at("?."):
                self.error("optional chaining (test first)")
            elif self.at("["):
                self.advance(True)
                prop = self.expression()
                self.expect("]")
                expression = _node("MemberExpression", object=expression, property=prop, computed=True)
            elif self.at("(") and allow_call:
                expression = _node("CallExpression", callee=expression, arguments=self.arguments())
            else:
                return expression

    def primary(self):
        t = self.tok
        if t.kind == "punct" and t.value in ("/", "/="):
            # Where an expression starts, a slash opens a regular expression.
            self.lexer.pos = t.start
            self.lexer.line = t.line
            self.tok = self.lexer.next(regex_allowed=True)
            self.tok.nl_before = t.nl_before
            t = self.tok
        if t.kind == "regex":
            self.advance()
            return _node("Literal", value=None, regex={"pattern": t.value[0], "flags": t.value[1]})
        if t.kind in ("number", "string"):
            self.advance()
            value = t.value
            if isinstance(value, float) and value.is_integer() and abs(value) < 2 ** 53:
                value = int(value)
            return _node("Literal", value=value)
        if t.kind == "name" or (t.kind == "keyword" and t.value in SOFT and t.value not in ("let", "await")):
            self.advance()
            if t.value == "async" and self.at_kw("function"):
                self.error("an async function")
            return _ident(t.value)
        if t.kind == "keyword":
            w = t.value
            if w == "this":
                self.advance()
                return _node("ThisExpression")
            if w in ("true", "false"):
                self.advance()
                return _node("Literal", value=(w == "true"))
            if w == "null":
                self.advance()
                return _node("Literal", value=None)
            if w == "function":
                return self.function(declaration=False)
            if w == "class":
                self.error("a class expression (declare the class)")
            if w == "super":
                self.error("super")
        if t.kind == "punct":
            if t.value == "(":
                self.advance(True)
                if self.at(")"):
                    self.error("an arrow function (write function)")
                expression = self.expression()
                self.expect(")")
                if self.at("=>"):
                    self.error("an arrow function (write function)")
                return expression
            if t.value == "[":
                return self.array()
            if t.value == "{":
                return self.object()
        self.error(f"expected an expression, found {self.describe(t)}")

    def array(self):
        self.expect("[")
        elements = []
        while not self.at("]"):
            if self.at(","):
                self.advance(True)
                elements.append(None)
                continue
            if self.at("..."):
                self.error("a spread in an array (use concat)")
            elements.append(self.assignment())
            if not self.at("]"):
                self.expect(",")
        self.advance()
        return _node("ArrayExpression", elements=elements)

    def object(self):
        self.expect("{")
        properties = []
        while not self.at("}"):
            if self.at("..."):
                self.advance(True)
                properties.append(_node("SpreadElement", argument=self.assignment()))
            else:
                properties.append(self.object_property())
            if not self.at("}"):
                self.expect(",")
        self.advance()
        return _node("ObjectExpression", properties=properties)

    def object_property(self):
        t = self.tok
        computed = False
        if t.kind in ("name", "keyword"):
            self.advance()
            key = _ident(t.value)
            if t.value in ("get", "set", "async") and not (self.at(":") or self.at("(") or self.at(",") or self.at("}")):
                self.error("a getter, setter or async method", t)
        elif t.kind == "string" or t.kind == "number":
            self.advance()
            value = t.value
            if isinstance(value, float) and value.is_integer() and abs(value) < 2 ** 53:
                value = int(value)
            key = _node("Literal", value=value)
        elif t.is_("punct", "["):
            self.advance(True)
            key = self.assignment()
            self.expect("]")
            computed = True
        elif t.is_("punct", "*"):
            self.error("a generator method")
        else:
            self.error(f"expected a property, found {self.describe(t)}")
        if self.at(":"):
            self.advance(True)
            value = self.assignment()
        elif self.at("("):
            params = self.params()
            body = self.function_body()
            value = _node("FunctionExpression", id=None, params=params, body=body, generator=False, **{"async": False})
        elif not computed and key["type"] == "Identifier" and (self.at(",") or self.at("}")):
            if t.kind == "keyword" and t.value not in SOFT:
                self.error(f"a shorthand property named {t.value!r}", t)
            value = _ident(key["name"])
        else:
            self.error(f"expected ':' after a property name, found {self.describe(self.tok)}")
        return _node("Property", key=key, value=value, kind="init", computed=computed)


def parse_module(text):
    return Parser(text).program()
