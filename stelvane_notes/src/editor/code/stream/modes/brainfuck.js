// Brainfuck: the eight commands, runs of one command read as one token;
// every other character is a comment.

function tokenBrainfuck(stream, state) {
  var ch = stream.next();
  if (ch == "[" || ch == "]") {
    state.depth += ch == "[" ? 1 : -1;
    return "bracket";
  }
  if (ch == "+" || ch == "-") {
    stream.eatWhile(/[+-]/);
    return "operator";
  }
  if (ch == "<" || ch == ">") {
    stream.eatWhile(/[<>]/);
    return "keyword";
  }
  if (ch == "." || ch == ",") {
    stream.eatWhile(ch);
    return "builtin";
  }
  if (/\s/.test(ch)) {
    stream.eatSpace();
    return null;
  }
  // Comment text runs to the next command, without its trailing blanks.
  stream.eatWhile(/[^\[\]+\-<>.,]/);
  var text = stream.current();
  stream.backUp(text.length - text.replace(/\s+$/, "").length);
  return "comment";
}

export var brainfuck = {
  name: "brainfuck",
  startState: function () {
    return { depth: 0 };
  },
  token: tokenBrainfuck
};
