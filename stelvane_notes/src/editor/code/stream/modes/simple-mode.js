// A maker of modes from tables of regular-expression rules.
//
// simpleMode(states, meta) answers a mode. `states` maps each state name to
// a list of rules; reading starts in "start". Each rule is an object:
//   regex   a RegExp (or text) tried at the current position; it is anchored
//           for you and keeps its i flag
//   token   the style of the whole match, or an array of styles, one for
//           each capture group, the groups together covering the match
//           (null for plain text)
//   next    the state to go to after the match
//   push    the state to enter, the current one kept on a stack
//   pop     true: go back to the state on top of the stack
//   sol     true: the rule applies only at the start of a line
//   cont    true: the line goes on into the next one (see meta.lineEnd)
//   indent / dedent  true: the next lines sit one unit deeper / shallower
// The first rule that matches wins; when none does, one character is read
// as plain text.
// `meta` (optional) holds:
//   name         the mode's name
//   lineEnd      { state: other } - a line that ends in `state` without a
//                rule marked cont sends the next line into `other`
//   languageData passed through to the mode (comment tokens and the like)

function escapeText(text) {
  var out = "";
  for (var i = 0; i < text.length; i++) {
    var c = text.charAt(i);
    out += "\\^$.*+?()[]{}|".indexOf(c) >= 0 ? "\\" + c : c;
  }
  return out;
}

function anchored(re) {
  if (typeof re === "string") return new RegExp("^(?:" + escapeText(re) + ")");
  return new RegExp("^(?:" + re.source + ")", (re.ignoreCase ? "i" : "") + (re.unicode ? "u" : ""));
}

function compile(states) {
  var out = {};
  for (var name in states) {
    if (!Object.prototype.hasOwnProperty.call(states, name)) continue;
    var list = states[name], rules = [];
    for (var i = 0; i < list.length; i++) {
      var r = list[i];
      rules.push({
        regex: anchored(r.regex), token: r.token === undefined ? null : r.token,
        next: r.next || null, push: r.push || null, pop: !!r.pop, sol: !!r.sol,
        cont: !!r.cont, indent: !!r.indent, dedent: !!r.dedent
      });
    }
    out[name] = rules;
  }
  return out;
}

export function simpleMode(states, meta) {
  meta = meta || {};
  var table = compile(states);
  var lineEnd = meta.lineEnd || {};
  if (!table.start) throw new Error("simpleMode: no start state");

  function token(stream, state) {
    if (state.pending.length) {
      var len = state.pending.shift(), style = state.pending.shift();
      stream.pos += len;
      return style;
    }
    if (stream.sol()) {
      if (!state.cont && lineEnd[state.state]) state.state = lineEnd[state.state];
      state.cont = false;
    }
    var rules = table[state.state] || table.start;
    for (var i = 0; i < rules.length; i++) {
      var rule = rules[i];
      if (rule.sol && !stream.sol()) continue;
      var m = stream.match(rule.regex, false);
      if (!m || !m[0].length) continue;
      if (rule.cont) state.cont = true;
      if (rule.indent) state.indent++;
      if (rule.dedent && state.indent > 0) state.indent--;
      if (rule.pop) {
        state.state = state.stack.length ? state.stack.pop() : "start";
      } else if (rule.push) {
        state.stack.push(rule.next || state.state);
        state.state = rule.push;
      } else if (rule.next) {
        state.state = rule.next;
      }
      if (Array.isArray(rule.token)) {
        var first = -1;
        for (var g = 1; g < m.length; g++) {
          var piece = m[g] || "";
          if (!piece.length) continue;
          if (first < 0) first = piece.length;
          else state.pending.push(piece.length, rule.token[g - 1] || null);
        }
        if (first < 0) { stream.pos += m[0].length; return null; }
        stream.pos += first;
        return findStyle(rule.token, m);
      }
      stream.pos += m[0].length;
      return rule.token;
    }
    stream.next();
    return null;
  }

  function findStyle(tokens, m) {
    for (var g = 1; g < m.length; g++) if (m[g]) return tokens[g - 1] || null;
    return null;
  }

  return {
    name: meta.name || "simple",
    startState: function () { return { state: "start", stack: [], pending: [], cont: false, indent: 0 }; },
    copyState: function (s) {
      return { state: s.state, stack: s.stack.slice(), pending: s.pending.slice(), cont: s.cont, indent: s.indent };
    },
    token: token,
    indent: function (state, textAfter, cx) {
      var unit = (cx && cx.unit) || 2;
      return state.indent * unit;
    },
    languageData: meta.languageData || {}
  };
}
