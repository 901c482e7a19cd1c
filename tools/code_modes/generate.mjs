// Makes the stored mode modules from the pinned published legacy modes:
// each module file is parsed with acorn, constructs the mode interpreter does
// not read are lowered, the tree is cut down to the fields the interpreter
// reads, and the result (base64 of gzip of the tree as JSON) is written as
// C++ data. Also lists every regular-expression literal for the tests.
//
//   npm ci && node generate.mjs

import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import * as acorn from "acorn";
import { MODULES } from "./modes.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const modeDir = path.join(here, "node_modules/@codemirror/legacy-modes/mode");
const version = JSON.parse(fs.readFileSync(path.join(here, "node_modules/@codemirror/legacy-modes/package.json"), "utf8")).version;
const outDir = path.join(root, "stelvane_notes/src/editor/code/stream");
const testDir = path.join(root, "stelvane_notes/tests/code_modes");

// Node types the interpreter reads.
const ACCEPTED = new Set(`Program ImportDeclaration ImportSpecifier ExportNamedDeclaration ExportSpecifier
  ExpressionStatement VariableDeclaration VariableDeclarator FunctionDeclaration EmptyStatement ReturnStatement
  IfStatement BlockStatement WhileStatement DoWhileStatement ForStatement ForInStatement BreakStatement
  ContinueStatement LabeledStatement SwitchStatement SwitchCase ThrowStatement TryStatement CatchClause
  ClassDeclaration ClassBody MethodDefinition Literal Identifier ThisExpression ArrayExpression ObjectExpression
  Property SpreadElement FunctionExpression UnaryExpression UpdateExpression BinaryExpression LogicalExpression
  AssignmentExpression ConditionalExpression CallExpression NewExpression MemberExpression SequenceExpression
  AssignmentPattern`.split(/\s+/));

// Fields nobody reads: positions and source texts.
const DROPPED = new Set(["start", "end", "loc", "range", "raw", "sourceType", "optional", "shorthand", "method"]);

class LowerError extends Error {}

// Whether a function body (not entering ordinary functions) uses this or arguments.
function usesOwnThis(node) {
  let found = false;
  const walk = (n) => {
    if (found || !n || typeof n !== "object") return;
    if (Array.isArray(n)) return n.forEach(walk);
    if (n.type === "ThisExpression" || (n.type === "Identifier" && n.name === "arguments")) { found = true; return; }
    if (n.type === "FunctionExpression" || n.type === "FunctionDeclaration") return;
    for (const [k, v] of Object.entries(n)) if (k !== "type") walk(v);
  };
  walk(node);
  return found;
}

// Rewrites, bottom up, what the interpreter does not read into what it does.
function lower(node, module) {
  if (Array.isArray(node)) return node.map((n) => lower(n, module));
  if (!node || typeof node !== "object") return node;
  for (const [k, v] of Object.entries(node)) if (k !== "type") node[k] = lower(v, module);
  switch (node.type) {
    case "ArrowFunctionExpression": {
      if (usesOwnThis(node.body)) throw new LowerError(`${module}: an arrow function using this or arguments`);
      const body = node.expression
        ? { type: "BlockStatement", body: [{ type: "ReturnStatement", argument: node.body }] }
        : node.body;
      return { type: "FunctionExpression", id: null, params: node.params, body, generator: false, async: node.async };
    }
    case "TemplateLiteral": {
      // "" + quasi + (expr) + quasi ...: + converts each part to text.
      let acc = { type: "Literal", value: node.quasis[0].value.cooked };
      node.expressions.forEach((e, i) => {
        acc = { type: "BinaryExpression", operator: "+", left: acc, right: e };
        acc = { type: "BinaryExpression", operator: "+", left: acc, right: { type: "Literal", value: node.quasis[i + 1].value.cooked } };
      });
      return acc;
    }
    case "Literal":
      if (node.regex) return { type: "Literal", value: null, regex: { pattern: node.regex.pattern, flags: node.regex.flags } };
      if (typeof node.bigint === "string") throw new LowerError(`${module}: a BigInt literal`);
      return node;
    default:
      return node;
  }
}

// Drops the unread fields and checks every node is one the interpreter reads.
function prune(node, module) {
  if (Array.isArray(node)) return node.map((n) => prune(n, module));
  if (!node || typeof node !== "object") return node;
  if (typeof node.type === "string" && !ACCEPTED.has(node.type))
    throw new LowerError(`${module}: ${node.type} is left after lowering`);
  const out = {};
  for (const [k, v] of Object.entries(node)) if (!DROPPED.has(k)) out[k] = prune(v, module);
  return out;
}

function regexLiterals(node, list) {
  if (Array.isArray(node)) return node.forEach((n) => regexLiterals(n, list));
  if (!node || typeof node !== "object") return;
  if (node.type === "Literal" && node.regex) list.push([node.regex.pattern, node.regex.flags]);
  for (const v of Object.values(node)) regexLiterals(v, list);
}

// A C++ UTF-16 literal body: code units outside printable ASCII as \x escapes,
// each closing its literal piece so that a following hex digit is not eaten.
const cString = (s) => '"' + s.replace(/[\\"]/g, (c) => "\\" + c).replace(/[\u0000-\u001f\u007f-\uffff]/g,
  (c) => "\\x" + c.charCodeAt(0).toString(16) + '" u"') + '"';

const stored = [];
const regexes = [];
for (const name of MODULES) {
  const source = fs.readFileSync(path.join(modeDir, name + ".js"), "utf8");
  const tree = prune(lower(acorn.parse(source, { ecmaVersion: "latest", sourceType: "module" }), name), name);
  const list = [];
  regexLiterals(tree, list);
  for (const [p, f] of list) regexes.push([name, p, f]);
  const gz = zlib.gzipSync(Buffer.from(JSON.stringify(tree), "utf8"), { level: 9 });
  stored.push([name, gz.toString("base64")]);
}

const banner = `// Generated by tools/code_modes/generate.mjs from @codemirror/legacy-modes ${version}
// (MIT, see tools/code_modes/NOTICE). Do not edit.
`;

const header = `${banner}#pragma once

namespace stelvane::notes::code::stream {

// One stored mode module: its name and its text, base64 of gzip of the
// module's syntax tree as UTF-8 JSON.
struct StoredModule {
    const char *name;
    const char *text;
};

extern const StoredModule kStoredModules[];
extern const int kStoredModuleCount;

} // namespace stelvane::notes::code::stream
`;

const chunks = (s) => s.match(/.{1,120}/g).map((c) => `        "${c}"`).join("\n");
const body = `${banner}#include "stelvane_notes/src/editor/code/stream/mode_store.g.h"

namespace stelvane::notes::code::stream {

const StoredModule kStoredModules[] = {
${stored.map(([n, t]) => `    {"${n}",\n${chunks(t)}},`).join("\n")}
};

const int kStoredModuleCount = ${stored.length};

} // namespace stelvane::notes::code::stream
`;

const regexFile = `${banner}#include "stelvane_notes/tests/code_modes/mode_regexes.g.h"

namespace stelvane::notes::code::stream::testing {

const ModeRegexLiteral kModeRegexLiterals[] = {
${regexes.map(([m, p, f]) => `    {"${m}", u${cString(p)}, "${f}"},`).join("\n")}
};

const int kModeRegexLiteralCount = ${regexes.length};

} // namespace stelvane::notes::code::stream::testing
`;

const regexHeader = `${banner}#pragma once

namespace stelvane::notes::code::stream::testing {

// Every regular-expression literal of the stored modes, by module.
struct ModeRegexLiteral {
    const char *module;
    const char16_t *pattern;
    const char *flags;
};

extern const ModeRegexLiteral kModeRegexLiterals[];
extern const int kModeRegexLiteralCount;

} // namespace stelvane::notes::code::stream::testing
`;

fs.mkdirSync(testDir, { recursive: true });
fs.writeFileSync(path.join(outDir, "mode_store.g.h"), header);
fs.writeFileSync(path.join(outDir, "mode_store.g.cpp"), body);
fs.writeFileSync(path.join(testDir, "mode_regexes.g.h"), regexHeader);
fs.writeFileSync(path.join(testDir, "mode_regexes.g.cpp"), regexFile);
const total = stored.reduce((a, [, t]) => a + t.length, 0);
console.log(`${stored.length} modules, ${total} characters stored, ${regexes.length} regular-expression literals`);
