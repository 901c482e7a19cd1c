import {buildParserFile} from "@lezer/generator"
import fs from "fs"
for (const f of process.argv.slice(2)) {
const txt = buildParserFile(fs.readFileSync(f, "utf8"), {warn: () => {}}).parser
const lit = k => { const m = txt.match(new RegExp(`\\n  ${k}: ("(?:[^"\\\\]|\\\\.)*")`)); return m ? JSON.parse(m[1]).length : "-" }
const num = k => { const m = txt.match(new RegExp(`\\n  ${k}: (\\d+)`)); return m ? m[1] : "-" }
console.log(f, "st", lit("states"), "sd", lit("stateData"), "go", lit("goto"), "nn", lit("nodeNames"), "td", lit("tokenData"), "max", num("maxTerm"), "rep", num("repeatNodeCount"), "prec", num("tokenPrec"), (txt.match(/topRules: (\{[^}]*\})/)||[])[1], (txt.match(/stateData: ("[^"]*")/)||[])[1])
}
