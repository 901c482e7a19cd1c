/*
 * Checks the Rust grammar from single tokens up to highlight classes. Some cases call the
 * tokenizers for literals, closure bars and type brackets directly, with no parser around them;
 * the others run texts through rustParser() and compare trees or classes. The two levels belong
 * together: the literal tokenizer declines 1..2, and a tree case shows that the parser then reads
 * two Integer nodes around a range.
 */
#include "stelvane_notes/src/editor/code/grammars/rust.h"
#include "stelvane_notes/tests/code_systems/parse_harness.h"
#include "stelvane_notes/tests/code_systems/token_harness.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::grammars::rust {
namespace {

using codetest::expectTokens;

// A Float needs a fraction dot, an exponent or a suffix, so 12 and 0x1F are declined. A dot counts
// only if no second dot or name follows: 1. before a blank or a bracket is a Float of two
// characters, while 1..2, 1.max() and 1.e5 give no token.
TEST(RustTokens, FloatsTakeTheirExponentAndSuffix) {
    // A bad tail rejects the whole literal instead of shortening it: 1.5f does not fall back to
    // 1.5 with end 3. Ends are offsets just past the token and go unchecked in the rows with -1.
    expectTokens(_literalTokens(), {
        {"1.5", Term::Float, 3},
        {"1e10", Term::Float, 4},
        {"1_000.25;", Term::Float, 8},
        {"2.5E-3", Term::Float, 6},
        {"1.0f32", Term::Float, 6},
        {"7f64", Term::Float, 4},
        {"1e_1", Term::Float, 4},
        {"1. ", Term::Float, 2},
        {"1.", Term::Float, 2},
        {"1.)", Term::Float, 2},
        {"12", -1, 0},
        {"0x1F", -1, 0},
        {"1_000", -1, 0},
        {"1..2", -1, 0},
        {"1.max()", -1, 0},
        {"1.e5", -1, 0},
        {"1.é", -1, 0},
        {"1ex", -1, 0},
        {"1e+", -1, 0},
        {"1.5f", -1, 0},
        {"2f16", -1, 0},
        {"1.5f3", -1, 0},
    });
}

// The closing quote needs as many marks as the opening one. In r##"a"#b"##; the quote after a is
// followed by one mark where two are due, so the string runs on and ends at 11, before the
// semicolon.
TEST(RustTokens, RawStringsCountTheirMarks) {
    // An unclosed raw string gives no token at all, rather than one that runs to the end of the
    // text.
    expectTokens(_literalTokens(), {
        {"r\"abc\"x", Term::RawString, 6},
        {"r#\"a\"b\"#", Term::RawString, 8},          // a quote without its mark stays in the body
        {"r##\"a\"#b\"##;", Term::RawString, 11},     // one mark of two stays in the body
        {"br#\"x\"#", Term::RawString, 7},
        {"br\"x\"", Term::RawString, 5},
        {"r\"\"", Term::RawString, 3},
        {"b\"x\"", -1, 0},
        {"r#x", -1, 0},
        {"r#\"abc\"", -1, 0},           // never closed with its mark
        {"r\"abc", -1, 0},
        {"x", -1, 0},
    });
}

TEST(RustTokens, BarsAndAngleBrackets) {
    // Two bars come out one at a time, with end 1, so an empty parameter list || still has an
    // opening and a closing bar.
    expectTokens(_closureParam(), {{"|x|", Term::ClosureBar, 1}, {"||", Term::ClosureBar, 1}, {"x", -1, 0}});
    // A closing bracket takes one character even from >> or >=, which lets Vec<Vec<u8>> close its
    // two lists with separate tokens.
    expectTokens(_tpDelim(), {{"<T>", Term::TypeOpen, 1}, {">", Term::TypeClose, 1}, {">>", Term::TypeClose, 1}, {">=", Term::TypeClose, 1}, {"x", -1, 0}, {"", -1, 0}});
}

} // namespace
} // namespace stelvane::notes::code::grammars::rust

namespace stelvane::notes::code::grammars::rust {
namespace {

TEST(RustParser, LiteralsClosuresAndGenerics) {
    // The Vec<u8> = a >> 2 row needs both readings in one text: the > after u8 closes a
    // TypeArgList, while the later >> stays whole as a BitOp. The 1.max(2) row relies on the Float
    // tokenizer declining a dot before a name.
    codetest::expectTrees(rustParser(), {
        {"let x = 1.5;", "SourceFile(LetDeclaration(let,BoundIdentifier,=,Float,;))"},
        {"let r = 1..2;", "SourceFile(LetDeclaration(let,BoundIdentifier,=,RangeExpression(Integer,..,Integer),;))"},
        {"let f = |x| x + 1;", "SourceFile(LetDeclaration(let,BoundIdentifier,=,ClosureExpression(ParamList(|,"
                               "Parameter("
                                "BoundIdentifier),|),BinaryExpression(Identifier,ArithOp,Integer)),;))"},
        {"fn f<T: Clone>(x: Vec<T>) -> Vec<T> { x }",
         "SourceFile(FunctionItem(fn,BoundIdentifier,TypeParamList(<,ConstrainedTypeParameter(TypeIdentifier,"
         "TraitBounds(:,"
         "TypeIdentifier)),>),ParamList((,Parameter(BoundIdentifier,:,GenericType(TypeIdentifier,TypeArgList(<,"
         "TypeIdentifier,>))),)),->,GenericType(TypeIdentifier,TypeArgList(<,TypeIdentifier,>)),Block({,"
         "ExpressionStatement(Identifier),})))"},
        {"let s = br##\"a\"#b\"##;", "SourceFile(LetDeclaration(let,BoundIdentifier,=,RawString,;))"},
        // Where the tables do not ask for a closure bar or a type bracket, the
        // token groups read '|', '<' and ">>" as operators.
        {"let x = a | b;", "SourceFile(LetDeclaration(let,BoundIdentifier,=,BinaryExpression(Identifier,BitOp,"
                           "Identifier),;))"},
        {"let y = a < b;",
         "SourceFile(LetDeclaration(let,BoundIdentifier,=,BinaryExpression(Identifier,CompareOp,Identifier),;))"},
        {"let v: Vec<u8> = a >> 2;",
         "SourceFile(LetDeclaration(let,BoundIdentifier,:,GenericType(TypeIdentifier,TypeArgList(<,TypeIdentifier,"
         ">)),=,"
         "BinaryExpression(Identifier,BitOp,Integer),;))"},
        {"let m = 1.max(2);", "SourceFile(LetDeclaration(let,BoundIdentifier,=,CallExpression(FieldExpression(Integer,"
                              "FieldIdentifier),ArgList((,Integer,))),;))"},
    });
}

// Everyday Rust reads without error nodes: traits and impls, generics with
// lifetimes and where clauses, patterns, let-else, closures in method chains,
// struct literals, macros and their rules, open ranges.
TEST(RustParser, CommonFormsReadWithoutErrors) {
    const char *texts[] = {
        "trait Shape { fn area(&self) -> f64; fn name(&self) -> String { String::from(\"shape\") } }",
        "impl Shape for Circle { fn area(&self) -> f64 { 3.14 * self.r * self.r } }",
        "fn parse(s: &str) -> Result<u32, ParseIntError> { let n = s.trim().parse::<u32>()?; Ok(n) }",
        "pub(crate) async fn fetch<'a, T>(url: &'a str) -> Option<T> where T: Default { None }",
        "let p = Point { x: 1, y: 2 };",
        "if let Some(x) = y { println!(\"{}\", x); } else { return; }",
        "while let Some(top) = stack.pop() { count += 1; }",
        "match c { 'a' | 'b' => 1, '0'..='9' => 2, _ => 0 }",
        "let v: Vec<Vec<u8>> = vec![vec![1, 2], vec![3]];",
        "let Some(x) = opt else { return; };",
        "let total: i32 = items.iter().map(|x| x * 2).filter(|&x| x > 2).sum();",
        "#[derive(Debug)]\nenum Msg { Quit, Move { x: i32, y: i32 }, Write(String) }",
        "/// Doc comment\nstruct Wrapper(Vec<String>);",
        "const MAX: usize = 10;\nstatic mut COUNT: u32 = 0;",
        "mod tests { use super::*; #[test] fn it_works() { assert_eq!(2 + 2, 4); } }",
        "macro_rules! square { ($x:expr) => { $x * $x }; }",
        "let s = &v[1..];",
        "fn main() -> Result<(), Box<dyn Error>> { Ok(()) }",
        "let x = unsafe { *ptr };",
        "for (i, c) in s.chars().enumerate() { }",
        "type Pair<T> = (T, T);",
        "let closure = move || { counter += 1; };",
        "impl<T> From<T> for Wrapper<T> { fn from(t: T) -> Self { Wrapper(t) } }",
        "fn adder(n: i32) -> impl Fn(i32) -> i32 { move |x| x + n }",
        "type Job = Box<dyn FnOnce() + Send + 'static>;",
        "fn apply<F>(f: F) where F: for<'a> FnMut(&'a str) -> bool {}",
        "let v = Vec::<u8>::with_capacity(4);",
        "let d = <T as Default>::default();",
        "impl<T> Trait for <T as Other>::Assoc {}",
    };
    for (const char *text : texts) {
        const std::string t = codetest::tree(rustParser(), text);
        // The bytes are the UTF-8 form of U+26A0, the name of error nodes in the tree text. Only
        // their absence is checked: a wrong but error-free shape passes here and needs a row in an
        // expectTrees table.
        EXPECT_EQ(t.find("\xE2\x9A\xA0"), std::string::npos) << text << "\n" << t;
    }
}

// Types with bounds, traits called like functions and qualified or generic scopes.
TEST(RustParser, BoundedFunctionAndQualifiedTypes) {
    // In the first row + Send bounds the whole function type, not its u8 result: BoundedType wraps
    // FunctionType, and the plus has no node of its own.
    codetest::expectTrees(rustParser(), {
        {"type F = dyn Fn(u8) -> u8 + Send;",
         "SourceFile(TypeItem(type,TypeIdentifier,=,DynamicType(dyn,BoundedType(FunctionType(TypeIdentifier,"
         "ParamList((,TypeIdentifier,)),->,TypeIdentifier),TypeIdentifier)),;))"},
        {"let d = <T as Tr>::f();", "SourceFile(LetDeclaration(let,BoundIdentifier,=,CallExpression(ScopedIdentifier("
                                  "QualifiedScope(<,TypeIdentifier,as,TypeIdentifier,>),::,Identifier),ArgList((,))),;))"},
        {"Vec::<u8>::new();", "SourceFile(ExpressionStatement(CallExpression(ScopedIdentifier(GenericType("
                              "ScopeIdentifier,::,TypeArgList(<,TypeIdentifier,>)),::,Identifier),ArgList((,))),;))"},
    });
}

TEST(RustHighlight, TagsByNodeAndContext) {
    // An empty class string means the piece gets no class. Surroundings decide as much as the
    // token: b is codeName in a.b() but codeProperty in a.b = 1, and a string inside an attribute
    // carries codeMeta as well as codeString.
    codetest::expectHighlights(rustParser(), {
        {"#[derive(Debug)]\nstruct A;", "derive", "codeMeta"},
        {"#[derive(Debug)]\nstruct A;", "Debug", "codeMeta"},
        {"#[cfg(x = \"y\")]\nfn f() {}", "\"y\"", "codeMeta codeString"},
        {"fn f<'a>(x: &'a str) {}", "'a", "codeMeta"},
        {"println!(\"hi\");", "println", "codeMacro"},
        {"println!(\"hi\");", "!", "codeMacro"},
        {"std::println!(\"hi\");", "println", "codeMacro"},
        {"f(x);", "f", "codeName"},
        {"f(x);", "x", ""},
        {"let v: Vec<u8> = x;", "Vec", "codeType"},
        {"a.b();", "b", "codeName"},
        {"a.b = 1;", "b", "codeProperty"},
        {"let x = 1.5f32;", "1.5f32", "codeLiteral"},
        {"let s = r#\"x\"#;", "r#", "codeString"},
        {"'outer: loop { break 'outer; }", "'outer", "codeInfo"},
        {"let union = 1;", "union", "codeName"}, // extending: still a name where a keyword cannot stand
        // the names before a "::" are scopes
        {"let x = std::io::stdin();", "std", "codeType"},
        {"let x = std::io::stdin();", "io", "codeType"},
        {"let x = std::io::stdin();", "stdin", ""},
        {"impl fmt::Display for S {}", "fmt", "codeType"},
        {"std::println!(\"hi\");", "std", "codeType"},
        {"use a::b::{c, d::e};", "d", "codeType"},
    });
}

} // namespace
} // namespace stelvane::notes::code::grammars::rust
