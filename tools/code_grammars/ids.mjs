import {buildParserFile} from "@lezer/generator"
import fs from "fs"
const [file, want] = process.argv.slice(2)
let out
try { out = buildParserFile(fs.readFileSync(file, "utf8"), {includeNames: true, warn: m => console.log("warn", m)}) }
catch (e) { console.log(String(e.message).slice(0, 2500)); process.exit(0) }
const txt = out.parser
const names = JSON.parse(txt.match(/nodeNames: ("(?:[^"\\]|\\.)*")/)[1]).split(" ")
const exp = JSON.parse(fs.readFileSync(want, "utf8"))
const num = k => (txt.match(new RegExp(`\\n  ${k}: (\\d+)`)) || [])[1]
console.log("names", names.length, "/", exp.count, "maxTerm", num("maxTerm"), "/", exp.maxTerm, "rep", num("repeatNodeCount"), "/", exp.repeat, "prec", num("tokenPrec"))
let bad = 0
for (const [id, n] of Object.entries(exp.ids)) if (names[id] !== n) { if (bad++ < 6) console.log(`id ${id}: got ${names[id]} want ${n}`) }
console.log("mismatched", bad, "of", Object.keys(exp.ids).length)
console.log(names.map((n, i) => i + ":" + n).join(" "))
const tn = JSON.parse(txt.match(/termNames: (\{.*\})/)[1])
console.log(Object.entries(tn).filter(([k]) => +k >= names.length).map(([k, v]) => k + ":" + v).join(" "))
console.log((txt.match(/tokenizers: \[.*\]/) || [""])[0].replace(/"[^"]{20,}"/g, s => `<${s.length - 2}>`))
console.log((txt.match(/specialized: \[.*\]/) || [""])[0])
