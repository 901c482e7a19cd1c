// Runs the LR parser generator on each published grammar and writes the
// generated table fields as C++ data:
//   stelvane_notes/src/editor/code/grammars/<lang>.g.h / <lang>.g.cpp
// Usage (from this folder): npm install && node generate.mjs [lang ...]
import {buildParserFile} from "@lezer/generator"
import fs from "fs"
import path from "path"
import {fileURLToPath} from "url"

const here = path.dirname(fileURLToPath(import.meta.url))
const outDir = path.resolve(here, "../../stelvane_notes/src/editor/code/grammars")

// Language module name -> grammar file inside node_modules.
const grammars = {
  javascript: "node_modules/@lezer/javascript/src/javascript.grammar",
  json: "node_modules/@lezer/json/src/json.grammar",
  java: "node_modules/@lezer/java/src/java.grammar",
  css: "node_modules/@lezer/css/src/css.grammar",
  sass: "node_modules/@lezer/sass/src/sass.grammar",
  html: "node_modules/@lezer/html/src/html.grammar",
  xml: "node_modules/@lezer/xml/src/xml.grammar",
  python: "node_modules/@lezer/python/src/python.grammar",
  yaml: "node_modules/@lezer/yaml/src/yaml.grammar",
  cpp: "node_modules/@lezer/cpp/src/cpp.grammar",
  go: "node_modules/@lezer/go/src/go.grammar",
  rust: "node_modules/@lezer/rust/src/rust.grammar",
  php: "node_modules/@lezer/php/src/php.grammar",
}

// Tables kept as committed data, not made here (no grammar file is published
// for them); NOTICE keeps their packages' entries as they stand.
const committed = {
  wast: "@codemirror/lang-wast 6.0.2",
  vue: "@codemirror/lang-vue 0.1.3",
  sql: "@codemirror/lang-sql 6.10.0",
  less: "@codemirror/lang-less 6.0.2",
  jinja: "@codemirror/lang-jinja 6.0.1",
  liquid: "@codemirror/lang-liquid 6.3.2",
}

// Turns the generator's module text into the record's fields. The module is
// evaluated with stand-ins for its imports: every imported name becomes a
// marker that carries its own name, so external tokenizers, specializers and
// the context tracker come out as names.
function evaluate(moduleText) {
  const imported = []
  let body = moduleText.replace(/^import \{([^}]*)\} from "[^"]*"\s*$/gm, (_, names) => {
    for (const n of names.split(",")) {
      const m = n.trim().match(/^(\S+)(?:\s+as\s+(\S+))?$/)
      if (m) imported.push(m[2] || m[1])
    }
    return ""
  })
  const tables = [...body.matchAll(/^const (spec_\w*) = /gm)].map(m => m[1])
  body = body.replace(/^export const (\w+) = LRParser\.deserialize\(/m, "const __record = (")
  if (!/const __record = \(/.test(body)) throw new Error("no parser in the generated module")
  const stubs = imported.filter(n => n !== "LRParser" && n !== "LocalTokenGroup")
    .map(n => `const ${n} = {__external: ${JSON.stringify(n)}};`).join("\n")
  const code = `${stubs}\n${body}\nreturn {record: __record, tables: {${tables.join(",")}}};`
  const LocalTokenGroup = class { constructor(data, precTable, elseToken) { Object.assign(this, {__local: true, data, precTable, elseToken}) } }
  const LRParser = {deserialize: x => x}
  return new Function("LocalTokenGroup", "LRParser", code)(LocalTokenGroup, LRParser)
}

// The record of a grammar, generated here from its grammar file.
function recordOf(name, file) {
  const text = fs.readFileSync(path.resolve(here, file), "utf8")
  const built = buildParserFile(text, {fileName: path.basename(file), moduleStyle: "es",
                                       warn: m => console.warn(`${name}: ${m}`)})
  return evaluate(built.parser)
}

function fields(name, file) {
  const {record: r, tables} = recordOf(name, file)
  if (r.version !== 14) throw new Error(`${name}: table version ${r.version}`)
  const tokenizers = r.tokenizers.map(t => {
    if (typeof t === "number") return {group: t}
    if (t && t.__local) return {localData: t.data, precTable: t.precTable, elseToken: t.elseToken ?? null}
    if (t && t.__external) return {external: t.__external}
    throw new Error(`${name}: unknown tokenizer ${t}`)
  })
  const specializers = (r.specialized || []).map(s => {
    if (s.external) return {external: s.external.__external, term: s.term, extend: !!s.extend}
    if (s.get && s.get.__table) return {table: Object.entries(s.get.__table), term: s.term, extend: !!s.extend}
    const src = s.get.toString()
    const m = src.match(/(spec_\w*)\[value\]/)
    if (!m) throw new Error(`${name}: unknown specializer ${src}`)
    const table = Object.entries(tables[m[1]])
    return {table, term: s.term, extend: !!s.extend}
  })
  return {
    states: r.states, stateData: r.stateData, goto: r.goto, nodeNames: r.nodeNames,
    tokenData: r.tokenData, maxTerm: r.maxTerm,
    contextTracker: r.context ? r.context.__external : null,
    repeatNodeCount: r.repeatNodeCount, tokenizers,
    topRules: Object.entries(r.topRules).map(([k, [state, term]]) => ({name: k, state, term})),
    dialects: Object.entries(r.dialects || {}),
    dynamicPrecedences: Object.entries(r.dynamicPrecedences || {}).map(([t, p]) => [Number(t), p]),
    specializers, tokenPrec: r.tokenPrec,
  }
}

// C++ text of a string; long texts become adjacent literals of one line each.
function cstr(s, indent = "    ") {
  const bytes = Buffer.from(s, "utf8").toString("latin1")
  let out = [], cur = ""
  for (const ch of bytes) {
    const c = ch.charCodeAt(0)
    if (ch === "\\" || ch === "\"") cur += "\\" + ch
    else if (ch === "?") cur += "\\?"
    else if (c < 32 || c >= 127) cur += "\\" + c.toString(8).padStart(3, "0")
    else cur += ch
    if (cur.length >= 100) { out.push(cur); cur = "" }
  }
  if (cur.length || !out.length) out.push(cur)
  if (out.length === 1) return `"${out[0]}"`
  return out.map(l => `\n${indent}"${l}"`).join("")
}

// Space before a one-line literal; a multi-line one starts on its own line.
const lit = c => c.startsWith("\n") ? c : " " + c

function lenNote(s) { return `// ${s.length} characters` }

function writeCpp(name, f) {
  const id = name.replace(/[^a-z0-9]/g, "_")
  const fn = `${id.replace(/_([a-z])/g, (_, c) => c.toUpperCase())}Tables`
  const h = `// Generated by tools/code_grammars/generate.mjs; do not edit.
#pragma once

#include "stelvane_notes/src/editor/code/grammars/grammar_tables.h"

namespace stelvane::notes::code::grammars {

// The generated table fields of the ${name} grammar.
const GrammarTables& ${fn}();

} // namespace stelvane::notes::code::grammars
`
  const lines = []
  const p = l => lines.push(l)
  p(`// Generated by tools/code_grammars/generate.mjs; do not edit.`)
  p(`#include "stelvane_notes/src/editor/code/grammars/${name}.g.h"`)
  p(``)
  p(`namespace stelvane::notes::code::grammars {`)
  p(`namespace {`)
  p(``)
  for (const k of ["states", "stateData", "goto", "nodeNames", "tokenData"]) {
    p(`${lenNote(f[k])}`)
    p(`constexpr std::string_view ${id}_${k} =${lit(cstr(f[k]))};`)
    p(``)
  }
  f.tokenizers.forEach((t, i) => {
    if (t.localData !== undefined) {
      p(`constexpr std::string_view ${id}_local${i} =${lit(cstr(t.localData))};`)
    }
  })
  p(`constexpr GrammarTokenizer ${id}_tokenizers[] = {`)
  f.tokenizers.forEach((t, i) => {
    if (t.group !== undefined) p(`    {${t.group}, {}, {}, 0, -1},`)
    else if (t.external !== undefined) p(`    {-1, {}, ${cstr(t.external)}, 0, -1},`)
    else p(`    {-1, ${id}_local${i}, {}, ${t.precTable}, ${t.elseToken === null ? -1 : t.elseToken}},`)
  })
  p(`};`)
  p(``)
  const span = (arr, n) => n ? `${arr}` : `{}`
  p(`constexpr GrammarTopRule ${id}_topRules[] = {`)
  for (const t of f.topRules) p(`    {${cstr(t.name)}, ${t.state}, ${t.term}},`)
  p(`};`)
  if (f.dialects.length) {
    p(`constexpr GrammarDialect ${id}_dialects[] = {`)
    for (const [n, o] of f.dialects) p(`    {${cstr(n)}, ${o}},`)
    p(`};`)
  }
  if (f.dynamicPrecedences.length) {
    p(`constexpr GrammarPrecedence ${id}_dynamicPrecedences[] = {`)
    for (const [t, v] of f.dynamicPrecedences) p(`    {${t}, ${v}},`)
    p(`};`)
  }
  f.specializers.forEach((s, i) => {
    if (!s.table) return
    p(`constexpr GrammarWord ${id}_words${i}[] = {`)
    for (const [w, v] of s.table) p(`    {${cstr(w)}, ${v}},`)
    p(`};`)
  })
  if (f.specializers.length) {
    p(`constexpr GrammarSpecializer ${id}_specializers[] = {`)
    f.specializers.forEach((s, i) => {
      if (s.table) p(`    {${id}_words${i}, {}, ${s.term}, ${s.extend}},`)
      else p(`    {{}, ${cstr(s.external)}, ${s.term}, ${s.extend}},`)
    })
    p(`};`)
  }
  p(``)
  p(`constexpr GrammarTables ${id}_tables = {`)
  p(`    ${id}_states,`)
  p(`    ${id}_stateData,`)
  p(`    ${id}_goto,`)
  p(`    ${id}_nodeNames,`)
  p(`    ${id}_tokenData,`)
  p(`    ${f.maxTerm},`)
  p(`    ${f.contextTracker === null ? "{}" : cstr(f.contextTracker)},`)
  p(`    ${f.repeatNodeCount},`)
  p(`    ${id}_tokenizers,`)
  p(`    ${id}_topRules,`)
  p(`    ${span(`${id}_dialects`, f.dialects.length)},`)
  p(`    ${span(`${id}_dynamicPrecedences`, f.dynamicPrecedences.length)},`)
  p(`    ${span(`${id}_specializers`, f.specializers.length)},`)
  p(`    ${f.tokenPrec},`)
  p(`};`)
  p(``)
  p(`} // namespace`)
  p(``)
  p(`const GrammarTables& ${fn}() { return ${id}_tables; }`)
  p(``)
  p(`} // namespace stelvane::notes::code::grammars`)
  fs.writeFileSync(path.join(outDir, `${name}.g.h`), h)
  fs.writeFileSync(path.join(outDir, `${name}.g.cpp`), lines.join("\n") + "\n")
}

// A short account of each grammar's identity, for checking against what the
// languages' documentation states.
function summary(name, f) {
  const names = f.nodeNames.split(" ")
  return {
    name, states: f.states.length, stateData: f.stateData.length, goto: f.goto.length,
    nodeNames: f.nodeNames.length, names: names.length, tokenData: f.tokenData.length,
    maxTerm: f.maxTerm, contextTracker: f.contextTracker, repeatNodeCount: f.repeatNodeCount,
    tokenizers: f.tokenizers.map(t => t.group !== undefined ? t.group : t.external ??
      `local(${t.localData.length}, ${t.precTable}, ${t.elseToken})`),
    topRules: f.topRules, dialects: f.dialects, dynamicPrecedences: f.dynamicPrecedences,
    specializers: f.specializers.map(s => s.external ? `external ${s.external} on ${s.term}` :
      `${s.table.length} words on ${s.term}`),
    tokenPrec: f.tokenPrec, nodeNameList: names.map((n, i) => `${i} ${n}`).join(", "),
  }
}

// The entries of the committed tables' packages in the NOTICE as it stands.
function committedNotices() {
  const old = fs.readFileSync(path.join(here, "NOTICE"), "utf8")
  const rule = "\n----------------------------------------------------------------------\n"
  const entries = old.split(rule).slice(1)
  return Object.values(committed).map(pkg => {
    const entry = entries.find(e => e.startsWith(`${pkg} `))
    if (!entry) throw new Error(`NOTICE has no entry for ${pkg}`)
    return rule + entry.replace(/\n*$/, "\n")
  }).join("")
}

// NOTICE: each package whose grammar (or generator) the tables come from,
// with its version and licence text.
function writeNotice() {
  const pkgs = JSON.parse(fs.readFileSync(path.join(here, "package.json"), "utf8")).devDependencies
  const kept = committedNotices()
  let text = "The grammar tables in stelvane_notes/src/editor/code/grammars/*.g.cpp are made\n" +
    "by the packages below from their published grammar files; the tables of the\n" +
    "@codemirror packages are kept as committed data.\n"
  for (const name of Object.keys(pkgs)) {
    const dir = path.join(here, "node_modules", name)
    const meta = JSON.parse(fs.readFileSync(path.join(dir, "package.json"), "utf8"))
    const licence = fs.readFileSync(path.join(dir, "LICENSE"), "utf8").trim()
    text += `\n----------------------------------------------------------------------\n` +
      `${name} ${meta.version} (${meta.license})\n\n${licence}\n`
  }
  text += kept
  fs.writeFileSync(path.join(here, "NOTICE"), text)
}

// The tables must come from the pinned versions, not from whatever is installed.
function checkPins() {
  const pkgs = JSON.parse(fs.readFileSync(path.join(here, "package.json"), "utf8")).devDependencies
  for (const [name, pin] of Object.entries(pkgs)) {
    const meta = JSON.parse(fs.readFileSync(path.join(here, "node_modules", name, "package.json"), "utf8"))
    if (meta.version !== pin) throw new Error(`${name} ${meta.version} is installed, ${pin} is pinned: run npm install`)
  }
}

checkPins()
const wanted = process.argv.slice(2).filter(a => !a.startsWith("--"))
const report = process.argv.includes("--summary")
fs.mkdirSync(outDir, {recursive: true})
for (const name of wanted) {
  if (!grammars[name] && committed[name]) console.log(`${name}: kept as committed data, not made here`)
  else if (!grammars[name]) throw new Error(`no grammar ${name}`)
}
for (const [name, file] of Object.entries(grammars)) {
  if (wanted.length && !wanted.includes(name)) continue
  const f = fields(name, file)
  if (report) console.log(JSON.stringify(summary(name, f), null, 1))
  else { writeCpp(name, f); console.log(`${name}: written`) }
}
if (!report) writeNotice()
