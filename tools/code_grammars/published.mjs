// Reads the generated table record out of a package's published build: the
// object literal handed to the LR parser's deserialize call. Only data is
// taken (texts, numbers, arrays and maps of them, and the keyword tables the
// record's specializers look words up in); a reference to code becomes a
// marker that carries its name, like the generator's own imports do.
import * as acorn from "acorn"

// The JavaScript value of a data node; references to code become markers.
function dataOf(node, consts, where) {
  switch (node.type) {
  case "Literal":
    return node.value
  case "UnaryExpression":
    if (node.operator === "-" && node.argument.type === "Literal" && typeof node.argument.value === "number")
      return -node.argument.value
    break
  case "ArrayExpression":
    return node.elements.map((e, i) => dataOf(e, consts, `${where}[${i}]`))
  case "ObjectExpression": {
    const out = {}
    for (const p of node.properties) {
      if (p.type !== "Property" || p.computed) throw new Error(`${where}: unexpected property form`)
      const key = p.key.type === "Identifier" ? p.key.name : String(p.key.value)
      if (key === "__proto__") continue
      out[key] = dataOf(p.value, consts, `${where}.${key}`)
    }
    return out
  }
  case "Identifier":
    return {__external: node.name}
  case "NewExpression":
    // A local token group: its automaton data, precedence table offset and else term.
    if (node.callee.type === "Identifier" && node.callee.name === "LocalTokenGroup") {
      const [data, precTable, elseToken] = node.arguments.map((a, i) => dataOf(a, consts, `${where}(${i})`))
      return {__local: true, data, precTable, elseToken}
    }
    break
  case "ArrowFunctionExpression":
  case "FunctionExpression": {
    // A table specializer: `value => spec_X[value] || -1`.
    let body = node.body
    if (body.type === "BlockStatement" && body.body.length === 1 && body.body[0].type === "ReturnStatement")
      body = body.body[0].argument
    if (body.type === "LogicalExpression" && body.left.type === "MemberExpression" && body.left.computed &&
        body.left.object.type === "Identifier" && /^spec_/.test(body.left.object.name)) {
      const table = consts.get(body.left.object.name)
      if (!table || table.type !== "ObjectExpression") throw new Error(`${where}: no table ${body.left.object.name}`)
      return {__table: dataOf(table, consts, body.left.object.name)}
    }
    break
  }
  }
  throw new Error(`${where}: not a data value (${node.type})`)
}

function walk(node, visit) {
  if (!node || typeof node.type !== "string") return
  visit(node)
  for (const key of Object.keys(node)) {
    const v = node[key]
    if (Array.isArray(v)) v.forEach(c => walk(c, visit))
    else if (v && typeof v.type === "string") walk(v, visit)
  }
}

// The record of the one deserialize call in the module text.
export function publishedRecord(moduleText, name) {
  const ast = acorn.parse(moduleText, {ecmaVersion: "latest", sourceType: "module"})
  const consts = new Map()
  for (const s of ast.body) {
    const decl = s.type === "ExportNamedDeclaration" ? s.declaration : s
    if (decl && decl.type === "VariableDeclaration")
      for (const d of decl.declarations) if (d.id.type === "Identifier" && d.init) consts.set(d.id.name, d.init)
  }
  const calls = []
  walk(ast, n => {
    if (n.type === "CallExpression" && n.callee.type === "MemberExpression" && !n.callee.computed &&
        n.callee.property.name === "deserialize" && n.arguments.length === 1 &&
        n.arguments[0].type === "ObjectExpression") calls.push(n.arguments[0])
  })
  if (calls.length !== 1) throw new Error(`${name}: ${calls.length} table records in the build`)
  return dataOf(calls[0], consts, name)
}
