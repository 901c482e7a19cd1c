// CSS and the style sheet languages built on it (SCSS, Less, Closure
// Stylesheets): selectors, properties, values, at-rules, colours, numbers
// with units, strings, comments, and each dialect's variables and nesting.

function words(text) {
  var set = {};
  var list = text.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function has(set, word) {
  return !!set && Object.prototype.hasOwnProperty.call(set, word);
}

export var keywords = {
  properties: words(
    "accent-color align-content align-items align-self all animation animation-composition animation-delay " +
    "animation-direction animation-duration animation-fill-mode animation-iteration-count animation-name " +
    "animation-play-state animation-timing-function appearance aspect-ratio backdrop-filter backface-visibility " +
    "background background-attachment background-blend-mode background-clip background-color background-image " +
    "background-origin background-position background-position-x background-position-y background-repeat " +
    "background-size block-size border border-block border-block-color border-block-end border-block-start " +
    "border-block-style border-block-width border-bottom border-bottom-color border-bottom-left-radius " +
    "border-bottom-right-radius border-bottom-style border-bottom-width border-collapse border-color " +
    "border-end-end-radius border-end-start-radius border-image border-image-outset border-image-repeat " +
    "border-image-slice border-image-source border-image-width border-inline border-inline-color " +
    "border-inline-end border-inline-start border-inline-style border-inline-width border-left border-left-color " +
    "border-left-style border-left-width border-radius border-right border-right-color border-right-style " +
    "border-right-width border-spacing border-start-end-radius border-start-start-radius border-style border-top " +
    "border-top-color border-top-left-radius border-top-right-radius border-top-style border-top-width " +
    "border-width bottom box-decoration-break box-shadow box-sizing break-after break-before break-inside " +
    "caption-side caret-color clear clip clip-path clip-rule color color-scheme column-count column-fill column-gap " +
    "column-rule column-rule-color column-rule-style column-rule-width column-span column-width columns contain " +
    "container container-name container-type content content-visibility counter-increment counter-reset " +
    "counter-set cursor direction display empty-cells fill fill-opacity fill-rule filter flex flex-basis " +
    "flex-direction flex-flow flex-grow flex-shrink flex-wrap float flood-color flood-opacity font font-family " +
    "font-feature-settings font-kerning font-language-override font-optical-sizing font-size font-size-adjust " +
    "font-stretch font-style font-synthesis font-variant font-variant-alternates font-variant-caps " +
    "font-variant-east-asian font-variant-ligatures font-variant-numeric font-variant-position " +
    "font-variation-settings font-weight forced-color-adjust gap grid grid-area grid-auto-columns grid-auto-flow " +
    "grid-auto-rows grid-column grid-column-end grid-column-start grid-row grid-row-end grid-row-start " +
    "grid-template grid-template-areas grid-template-columns grid-template-rows hanging-punctuation height " +
    "hyphenate-character hyphens image-orientation image-rendering inline-size inset inset-block inset-block-end " +
    "inset-block-start inset-inline inset-inline-end inset-inline-start isolation justify-content justify-items " +
    "justify-self left letter-spacing lighting-color line-break line-height list-style list-style-image " +
    "list-style-position list-style-type margin margin-block margin-block-end margin-block-start margin-bottom " +
    "margin-inline margin-inline-end margin-inline-start margin-left margin-right margin-top marker marker-end " +
    "marker-mid marker-start mask mask-clip mask-composite mask-image mask-mode mask-origin mask-position " +
    "mask-repeat mask-size mask-type math-style max-block-size max-height max-inline-size max-width " +
    "min-block-size min-height min-inline-size min-width mix-blend-mode object-fit object-position offset " +
    "offset-anchor offset-distance offset-path offset-rotate opacity order orphans outline outline-color " +
    "outline-offset outline-style outline-width overflow overflow-anchor overflow-block overflow-clip-margin " +
    "overflow-inline overflow-wrap overflow-x overflow-y overscroll-behavior overscroll-behavior-block " +
    "overscroll-behavior-inline overscroll-behavior-x overscroll-behavior-y padding padding-block " +
    "padding-block-end padding-block-start padding-bottom padding-inline padding-inline-end padding-inline-start " +
    "padding-left padding-right padding-top page page-break-after page-break-before page-break-inside " +
    "paint-order perspective perspective-origin place-content place-items place-self pointer-events position " +
    "print-color-adjust quotes resize right rotate row-gap ruby-align ruby-position scale scroll-behavior " +
    "scroll-margin scroll-margin-block scroll-margin-bottom scroll-margin-inline scroll-margin-left " +
    "scroll-margin-right scroll-margin-top scroll-padding scroll-padding-block scroll-padding-bottom " +
    "scroll-padding-inline scroll-padding-left scroll-padding-right scroll-padding-top scroll-snap-align " +
    "scroll-snap-stop scroll-snap-type scrollbar-color scrollbar-gutter scrollbar-width shape-image-threshold " +
    "shape-margin shape-outside shape-rendering speak stop-color stop-opacity stroke stroke-dasharray " +
    "stroke-dashoffset stroke-linecap stroke-linejoin stroke-miterlimit stroke-opacity stroke-width tab-size " +
    "table-layout text-align text-align-last text-anchor text-combine-upright text-decoration " +
    "text-decoration-color text-decoration-line text-decoration-skip-ink text-decoration-style " +
    "text-decoration-thickness text-emphasis text-emphasis-color text-emphasis-position text-emphasis-style " +
    "text-indent text-justify text-orientation text-overflow text-rendering text-shadow text-transform " +
    "text-underline-offset text-underline-position text-wrap top touch-action transform transform-box " +
    "transform-origin transform-style transition transition-behavior transition-delay transition-duration " +
    "transition-property transition-timing-function translate unicode-bidi user-select vector-effect " +
    "vertical-align visibility white-space widows width will-change word-break word-spacing word-wrap " +
    "writing-mode z-index zoom src unicode-range font-display ascent-override descent-override " +
    "line-gap-override size-adjust syntax inherits initial-value"
  ),
  values: words(
    "absolute active alias all-scroll alternate alternate-reverse always auto avoid avoid-column avoid-page " +
    "backwards balance baseline below bidi-override blink block bold bolder border-box both bottom break-all " +
    "break-word butt capitalize cell center circle clip clone close-quote col-resize collapse color-burn " +
    "color-dodge column column-reverse contain content content-box context-menu contents copy cover crisp-edges " +
    "crosshair currentcolor cursive dashed decimal decimal-leading-zero default dense difference disc dotted double " +
    "e-resize ease ease-in ease-in-out ease-out ellipsis embed end ew-resize exclusion expanded extra-condensed " +
    "extra-expanded fantasy fill fill-box fit-content fixed flex flex-end flex-start flow-root forwards from grab " +
    "grabbing grid groove hard-light help hidden hide horizontal hue infinite inherit initial inline inline-block " +
    "inline-flex inline-grid inline-table inset inside isolate italic justify large larger left lighter line-through " +
    "linear list-item local lower-alpha lower-greek lower-latin lower-roman lowercase ltr luminosity manipulation " +
    "margin-box max-content medium middle min-content move multiply n-resize ne-resize nesw-resize no-drop " +
    "no-repeat none normal not-allowed nowrap ns-resize nw-resize nwse-resize oblique open-quote outset outside " +
    "overlay overline padding-box paused pan-x pan-y pixelated pointer pre pre-line pre-wrap progress " +
    "relative repeat repeat-x repeat-y reverse revert revert-layer ridge right round row row-resize row-reverse " +
    "rtl run-in running s-resize safe sans-serif saturation scale-down screen scroll se-resize semi-condensed " +
    "semi-expanded separate serif show small small-caps smaller smooth soft-light solid space space-around " +
    "space-between space-evenly square start static step-end step-start sticky stretch strict stroke-box sub " +
    "super sw-resize system-ui table table-caption table-cell table-column table-column-group table-footer-group " +
    "table-header-group table-row table-row-group text text-bottom text-top thick thin to top transparent " +
    "ultra-condensed ultra-expanded underline unsafe unset upper-alpha upper-latin upper-roman uppercase " +
    "vertical vertical-lr vertical-rl vertical-text view-box visible w-resize wait wavy wrap wrap-reverse " +
    "x-large x-small xx-large xx-small zoom-in zoom-out monospace emoji math fangsong ui-monospace ui-sans-serif " +
    "ui-serif ui-rounded nearest-neighbor optimizeLegibility optimizeSpeed geometricPrecision manual sideways " +
    "upright mixed economy exact legacy first last self-start self-end anywhere pretty stable span subgrid " +
    "inline-size size layout paint style swap fallback optional block-start inline-start"
  ),
  colors: words(
    "aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown " +
    "burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan " +
    "darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred " +
    "darksalmon darkseagreen darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink " +
    "deepskyblue dimgray dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold " +
    "goldenrod gray green greenyellow grey honeydew hotpink indianred indigo ivory khaki lavender lavenderblush " +
    "lawngreen lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow lightgray lightgreen lightgrey " +
    "lightpink lightsalmon lightseagreen lightskyblue lightslategray lightslategrey lightsteelblue lightyellow lime " +
    "limegreen linen magenta maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen " +
    "mediumslateblue mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin " +
    "navajowhite navy oldlace olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise " +
    "palevioletred papayawhip peachpuff peru pink plum powderblue purple rebeccapurple red rosybrown royalblue " +
    "saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue slateblue slategray slategrey snow " +
    "springgreen steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow yellowgreen " +
    "canvas canvastext linktext visitedtext activetext buttonface buttontext buttonborder field fieldtext " +
    "highlight highlighttext selecteditem selecteditemtext mark marktext graytext accentcolor accentcolortext"
  ),
  atRules: words(
    "charset import namespace media supports document page font-face keyframes viewport counter-style " +
    "font-feature-values property layer container scope starting-style"
  ),
  mediaTypes: words("all print screen speech"),
  mediaFeatures: words(
    "any-hover any-pointer aspect-ratio color color-gamut color-index device-aspect-ratio device-height " +
    "device-width display-mode dynamic-range forced-colors grid height hover inverted-colors monochrome " +
    "orientation overflow-block overflow-inline pointer prefers-color-scheme prefers-contrast " +
    "prefers-reduced-data prefers-reduced-motion prefers-reduced-transparency resolution scan scripting update " +
    "video-dynamic-range width min-width max-width min-height max-height min-aspect-ratio max-aspect-ratio " +
    "min-resolution max-resolution min-color max-color min-device-width max-device-width min-device-height " +
    "max-device-height min-monochrome max-monochrome"
  ),
  mediaWords: words("and not only or"),
  units: words(
    "em rem ex rex cap rcap ch rch ic ric lh rlh vw vh vi vb vmin vmax svw svh lvw lvh dvw dvh cqw cqh cqi cqb " +
    "cqmin cqmax cm mm q in pt pc px deg grad rad turn s ms hz khz dpi dpcm dppx x fr"
  )
};

// A CSS-like mode. conf: name; lineComment (// comments); variable ("$" or
// "@": variables and their definitions); interpolation ("#{" or "@{");
// atRules (more at-rule names); constants (upper-case names are variables);
// selectorWords (keywords among selectors, as Less's mixin guards);
// any of the word tables of `keywords` to use instead.
export function mkCSS(conf) {
  conf = conf || {};
  var properties = conf.properties || keywords.properties;
  var values = conf.values || keywords.values;
  var colors = conf.colors || keywords.colors;
  var atRules = conf.atRules || {};
  var variable = conf.variable || "";
  var interpolation = conf.interpolation || "";

  function top(state) {
    return state.stack[state.stack.length - 1];
  }

  function comment(stream, state) {
    if (stream.skipTo("*/")) {
      stream.pos += 2;
      state.tok = "";
    } else {
      stream.skipToEnd();
    }
    return "comment";
  }

  function quoted(stream, state) {
    var escaped = false, ch;
    while ((ch = stream.next()) != null) {
      if (ch === state.quote && !escaped) {
        state.tok = "";
        return "string";
      }
      if (!escaped && interpolation && ch === interpolation.charAt(0) && stream.peek() === "{") {
        stream.backUp(1);
        if (stream.current().length) return "string";
        stream.next();
      }
      escaped = !escaped && ch === "\\";
    }
    if (!escaped) state.tok = "";
    return "string";
  }

  // A name in a declaration block: a property when a value follows its colon.
  function isProperty(stream, name) {
    if (!stream.match(/^\s*:(?!:)/, false)) return false;
    if ((has(properties, name.toLowerCase()) || /^-[a-z]+-/.test(name)) && stream.match(/^\s*:\s/, false)) return true;
    var rest = stream.string.slice(stream.pos).replace(/[#@]\{[^}]*\}/g, "");
    var brace = rest.indexOf("{"), semi = rest.indexOf(";");
    return brace < 0 || (semi >= 0 && semi < brace);
  }

  function valueWord(stream, state, name) {
    if (stream.peek() === "(") {
      if (name.toLowerCase() === "url" || name.toLowerCase() === "url-prefix" || name.toLowerCase() === "domain") {
        state.url = true;
      }
      return "builtin";
    }
    var lower = name.toLowerCase();
    if (has(values, lower) || has(colors, lower) || lower === "inherit" || /^-[a-z]+-/.test(lower)) return "keyword";
    if (conf.constants && /^[A-Z][A-Z0-9_]+$/.test(name)) return "variable-2";
    return "variable";
  }

  function base(stream, state) {
    var ch = stream.peek(), ctx = top(state);
    if (ch === "/" && stream.match("/*")) {
      state.tok = "comment";
      return comment(stream, state);
    }
    if (conf.lineComment && ch === "/" && stream.match("//")) {
      stream.skipToEnd();
      return "comment";
    }
    if (state.url) {
      // url( without quotes: the address up to the parenthesis is text.
      state.url = false;
      if (ch === "(") {
        stream.next();
        if (!stream.match(/^\s*["']/, false)) state.urlBody = true;
        return null;
      }
    }
    if (state.urlBody) {
      state.urlBody = false;
      if (stream.match(/^[^)"'\s][^)]*/)) return "string";
    }
    if (ch === "\"" || ch === "'") {
      stream.next();
      state.tok = "string";
      state.quote = ch;
      return quoted(stream, state);
    }
    if (interpolation && stream.match(interpolation)) {
      stream.skipTo("}") ? stream.next() : stream.skipToEnd();
      return "variable-2";
    }
    if (ch === "@") {
      stream.next();
      if (variable === "@" && stream.match(/^[\w-]+/)) {
        var at = stream.current().slice(1);
        if (!has(keywords.atRules, at) && !has(atRules, at)) {
          // A variable, or its definition when a colon follows.
          if (ctx !== "value" && ctx !== "at" && stream.match(/^\s*:/, false)) state.stack.push("value");
          return "variable-2";
        }
        state.stack.push("at");
        return "def";
      }
      if (stream.match(/^[\w-]+/)) {
        state.stack.push("at");
        return "def";
      }
      return null;
    }
    if (variable === "$" && ch === "$" && stream.match(/^\$[\w-]+/)) {
      if (ctx !== "value" && ctx !== "at" && stream.match(/^\s*:/, false)) state.stack.push("value");
      return "variable-2";
    }
    if (ch === "-" && stream.match(/^--[\w-]+/)) {
      if (ctx !== "value" && ctx !== "at" && stream.match(/^\s*:/, false)) state.stack.push("value");
      return "variable-2";
    }
    if (/\d/.test(ch) || ((ch === "." || ch === "-" || ch === "+") && stream.match(/^[.+-]\.?\d/, false) &&
        (ctx === "value" || ctx === "at"))) {
      stream.match(/^[+-]?(?:\d*\.\d+|\d+\.?)(?:[eE][+-]?\d+)?/);
      if (!stream.eat("%")) stream.match(/^[a-zA-Z]+/);
      return "number";
    }
    if (ch === "!" && stream.match(/^!\s*[a-zA-Z]+/)) return "keyword";
    if (ctx === "value" || ctx === "at") return valueToken(stream, state, ch, ctx);
    return selectorToken(stream, state, ch, ctx);
  }

  function valueToken(stream, state, ch, ctx) {
    if (ch === "#" && stream.match(/^#[\da-fA-F]{3,8}\b/)) return "atom";
    if (ctx === "at" && ch === "." && stream.match(/^\.-?[A-Za-z_][\w-]*/)) return "qualifier";
    if (ctx === "at" && ch === "%" && variable === "$" && stream.match(/^%[\w-]+/)) return "qualifier";
    if (stream.match(/^-?[A-Za-z_\u00a0-\uffff][\w\-\u00a0-\uffff]*/)) {
      var name = stream.current();
      if (ctx === "at") {
        var lower = name.toLowerCase();
        if (has(keywords.mediaWords, lower)) return "keyword";
        if (has(keywords.mediaTypes, lower)) return "attribute";
        if (has(keywords.mediaFeatures, lower)) return "property";
        if (stream.peek() === "(") return "builtin";
        if (conf.constants && /^[A-Z][A-Z0-9_]+$/.test(name)) return "variable-2";
        return "variable";
      }
      return valueWord(stream, state, name);
    }
    stream.next();
    if (ch === ";") {
      state.stack.pop();
      return null;
    }
    if (ch === "{") {
      state.stack.pop();
      state.stack.push("block");
      return null;
    }
    if (ch === "}") {
      state.stack.pop();
      if (state.stack.length > 1) state.stack.pop();
      return null;
    }
    if (/[+*\/=<>%~]/.test(ch) || (ch === "-" && /\s/.test(stream.peek() || " "))) return "operator";
    return null;
  }

  function selectorToken(stream, state, ch, ctx) {
    if (ch === "#" && stream.match(/^#[\w-]+/)) return "builtin";
    if (ch === "." && stream.match(/^\.-?[A-Za-z_][\w-]*/)) return "qualifier";
    if (ch === "%" && conf.variable === "$" && stream.match(/^%[\w-]+/)) return "qualifier";
    if (ch === ":" && stream.match(/^::?-?[A-Za-z][\w-]*/)) return "variable-3";
    if (ch === "[") {
      stream.next();
      state.stack.push("attr");
      return null;
    }
    if (ctx === "attr") {
      if (stream.match(/^[\w-]+/)) return "attribute";
      stream.next();
      if (ch === "]") {
        state.stack.pop();
        return null;
      }
      return /[~|^$*=]/.test(ch) ? "operator" : null;
    }
    if (stream.match(/^-?[A-Za-z_][\w-]*/)) {
      var name = stream.current();
      if (ctx === "block" && isProperty(stream, name)) {
        state.stack.push("value");
        return "property";
      }
      if (has(conf.selectorWords, name)) return "keyword";
      return "tag";
    }
    stream.next();
    if (ch === "{") {
      state.stack.push("block");
      return null;
    }
    if (ch === "}") {
      if (state.stack.length > 1) state.stack.pop();
      return null;
    }
    if (ch === "&") return "keyword";
    if (/[>+~*]/.test(ch)) return "operator";
    return null;
  }

  return {
    name: conf.name || "css",
    startState: function () {
      return { tok: "", quote: "", stack: ["top"], url: false, urlBody: false };
    },
    token: function (stream, state) {
      if (state.tok === "comment") return comment(stream, state);
      if (state.tok === "string") return quoted(stream, state);
      if (stream.eatSpace()) return null;
      return base(stream, state);
    },
    languageData: {
      commentTokens: conf.lineComment ? { line: "//", block: { open: "/*", close: "*/" } } : { block: { open: "/*", close: "*/" } }
    }
  };
}

export var css = mkCSS({ name: "css" });
export var sCSS = mkCSS({
  name: "scss", lineComment: true, variable: "$", interpolation: "#{",
  atRules: words("use forward import mixin include function return extend at-root debug warn error if else each for while content")
});
export var less = mkCSS({
  name: "less", lineComment: true, variable: "@", interpolation: "@{", atRules: words("plugin"),
  selectorWords: words("when and not")
});
export var gss = mkCSS({
  name: "gss", constants: true,
  atRules: words("def defmixin mixin provide require if elseif else component abstract")
});
