/*
 * Builds JavaScript source text that a caller evaluates in a page; nothing here runs a script
 * itself. Script bodies are constants, and the functions below append arguments to them and return
 * one expression. The snapshot hands out ref_N strings through the registry U, and the hit point,
 * form and scroll scripts later turn such a string back into its element. Those scripts and the
 * snapshot name U freely, so their expressions must go through wrapped() before evaluation, while
 * the page text and scroll position don't use it. The registry lives on the page's window, so
 * references carry over from one evaluation to the next.
 */
#include "quorvel_messaging/assistant/claude_page_scripts.h"

#include "stelvane_base/json.h"

namespace quorvel::claude_page {

namespace {

// Keeps one registry per window: the || reuses window.__u when an earlier evaluation made it, so
// an element keeps its reference across snapshots. A new document has a new window and counts from
// ref_1 again, so a reference means something only in the document that gave it. The WeakMap and
// WeakRef let removed elements be collected. get() gives null for an unknown reference, a
// collected element or one no longer connected to the document; an element that is put back
// answers to its old reference again. The text is a const statement, not an expression, which is
// why wrapped() needs a function body.
const char *const kRegistry = R"js(const U = window.__u || (window.__u = (() => {
  let n = 0; const byEl = new WeakMap(); const byRef = new Map();
  return {
    ref(e) { let r = byEl.get(e); if (!r) { r = 'ref_' + (++n); byEl.set(e, r); byRef.set(r, new WeakRef(e)); } return r; },
    get(r) { const w = byRef.get(r); const e = w && w.deref(); return e && e.isConnected ? e : null; }
  };
})());)js";

// Walks the tree once into a flat list of entries, then either ranks them for o.query or prints
// them as indented lines. Level counts listed ancestors, not DOM depth, so plain wrappers cost
// nothing against o.depth. A display:none, inert or aria-hidden element drops its whole subtree,
// but one with visibility:hidden is only left out itself, since a child can be visible again. Text
// below an element already named from its content is skipped to avoid saying it twice. Lines stop
// 200 characters before o.most, by default at 49800 of 50000, which leaves room for the cut note.
const char *const kSnapshot = R"js(((o) => {
  const most = o.most || 50000, depth = o.depth || 15;
  const SKIP = new Set(['SCRIPT','STYLE','NOSCRIPT','TEMPLATE','HEAD','META','LINK','TITLE','BASE','DATALIST']);
  const INTERACTIVE = new Set(['link','button','textbox','searchbox','checkbox','radio','combobox','listbox','option','slider',
    'spinbutton','switch','tab','menuitem','menuitemcheckbox','menuitemradio','treeitem','clickable']);
  const FROM_CONTENT = new Set(['link','button','heading','tab','menuitem','menuitemcheckbox','menuitemradio','option','cell',
    'columnheader','rowheader','treeitem','switch','checkbox','radio','tooltip','clickable','paragraph','label','legend','caption',
    'code','blockquote','term','definition','status','alert']);
  const clean = (v, n) => { let t = (v == null ? '' : String(v)).replace(/\s+/g, ' ').trim(); return t.length > n ? t.slice(0, n - 1) + '…' : t; };
  const textOf = (e) => clean(e.innerText !== undefined ? e.innerText : e.textContent, 300);
  const byIds = (ids) => clean(ids.split(/\s+/).map((i) => { const x = document.getElementById(i); return x ? (x.innerText || x.textContent) : ''; }).join(' '), 300);
  const landmarkFree = (e) => !e.closest('article,aside,main,nav,section');
  const tagRole = (e) => {
    const t = e.tagName.toLowerCase();
    if (t === 'a' || t === 'area') return e.hasAttribute('href') ? 'link' : '';
    if (t === 'button' || t === 'summary') return 'button';
    if (t === 'input') {
      const ty = (e.getAttribute('type') || 'text').toLowerCase();
      if (ty === 'hidden') return '';
      if (['button','submit','reset','image','file','color'].includes(ty)) return 'button';
      if (ty === 'checkbox') return 'checkbox'; if (ty === 'radio') return 'radio'; if (ty === 'range') return 'slider';
      if (ty === 'number') return 'spinbutton'; if (ty === 'search') return 'searchbox';
      return e.list ? 'combobox' : 'textbox';
    }
    if (t === 'textarea') return 'textbox';
    if (t === 'select') return (e.multiple || e.size > 1) ? 'listbox' : 'combobox';
    const simple = {option:'option', nav:'navigation', main:'main', aside:'complementary', form:'form', article:'article', ul:'list',
      ol:'list', menu:'list', dl:'list', li:'listitem', dt:'term', dd:'definition', table:'table', caption:'caption', tr:'row', td:'cell',
      dialog:'dialog', p:'paragraph', label:'label', legend:'legend', details:'group', fieldset:'group', figure:'figure', iframe:'iframe',
      frame:'iframe', video:'video', audio:'audio', canvas:'canvas', hr:'separator', blockquote:'blockquote', pre:'code',
      progress:'progressbar', meter:'meter', output:'status'};
    if (simple[t]) return simple[t];
    if (t === 'img') return e.getAttribute('alt') === '' ? '' : 'img';
    if (/^h[1-6]$/.test(t)) return 'heading';
    if (t === 'header') return landmarkFree(e) ? 'banner' : '';
    if (t === 'footer') return landmarkFree(e) ? 'contentinfo' : '';
    if (t === 'section') return (e.hasAttribute('aria-label') || e.hasAttribute('aria-labelledby')) ? 'region' : '';
    if (t === 'th') return (e.closest('thead') || e.getAttribute('scope') === 'col') ? 'columnheader' : 'rowheader';
    if (t === 'svg') return (e.hasAttribute('aria-label') || e.querySelector(':scope > title')) ? 'img' : '';
    return (e.isContentEditable && !(e.parentElement && e.parentElement.isContentEditable)) ? 'textbox' : '';
  };
  const roleOf = (e) => {
    const r = (e.getAttribute('role') || '').trim().split(/\s+/)[0].toLowerCase();
    if (r === 'presentation' || r === 'none') return '';
    if (r && r !== 'generic') return r;
    return tagRole(e);
  };
  const nameOf = (e, role) => {
    const t = e.tagName.toLowerCase();
    const al = e.getAttribute('aria-label'); if (al && al.trim()) return clean(al, 300);
    const lb = e.getAttribute('aria-labelledby'); if (lb) { const s = byIds(lb); if (s) return s; }
    if (t === 'input' || t === 'textarea' || t === 'select') {
      const labels = e.labels ? Array.from(e.labels).map((l) => l.innerText).join(' ') : '';
      if (clean(labels, 300)) return clean(labels, 300);
      const ty = (e.getAttribute('type') || '').toLowerCase();
      if (['submit','reset','button'].includes(ty)) return clean(e.value || (ty === 'submit' ? 'Submit' : ty === 'reset' ? 'Reset' : ''), 300);
      if (ty === 'image') return clean(e.getAttribute('alt') || e.value || 'Submit', 300);
      const ph = e.getAttribute('placeholder'); if (ph && ph.trim()) return clean(ph, 300);
    }
    if (t === 'img' || t === 'area') { const a = clean(e.getAttribute('alt'), 300); if (a) return a; }
    if (t === 'svg') { const ti = e.querySelector(':scope > title'); if (ti) { const s = clean(ti.textContent, 300); if (s) return s; } }
    const cap = {figure:'figcaption', table:'caption', fieldset:'legend'}[t];
    if (cap) { const c = e.querySelector(':scope > ' + cap); if (c) { const s = textOf(c); if (s) return s; } }
    if (FROM_CONTENT.has(role)) { const s = textOf(e); if (s) return s; }
    const ti = e.getAttribute('title'); if (ti && ti.trim()) return clean(ti, 300);
    if (t === 'iframe' || t === 'frame') return clean(e.getAttribute('src'), 150);
    return '';
  };
  const q = (s) => JSON.stringify(s);
  const attrsOf = (e, role) => {
    const a = [], t = e.tagName.toLowerCase();
    if (role === 'heading') a.push('level=' + (/^h[1-6]$/.test(t) ? t[1] : (e.getAttribute('aria-level') || 2)));
    if (role === 'link' && e.getAttribute('href')) a.push('href=' + q(clean(e.href || e.getAttribute('href'), 200)));
    if (t === 'input' || t === 'textarea') {
      const ty = t === 'textarea' ? 'textarea' : (e.getAttribute('type') || '').toLowerCase();
      if ((ty === 'checkbox' || ty === 'radio') && e.checked) a.push('checked');
      const typed = !['submit','reset','button','image','file','color'].includes(ty);
      if (ty === 'password') { if (e.value) a.push('value="••••"'); }
      else if (typed && e.value) a.push('value=' + q(clean(e.value, 200)));
      const ph = e.getAttribute('placeholder');
      if (typed && ph && ph.trim() && ((e.labels && e.labels.length) || e.getAttribute('aria-label') || e.getAttribute('aria-labelledby')))
        a.push('placeholder=' + q(clean(ph, 100)));
      if (role === 'textbox' && ty && ty !== 'text' && ty !== 'textarea') a.push('type=' + ty);
    }
    if (t === 'select') { const c = Array.from(e.selectedOptions || []).map((x) => clean(x.text, 100)); if (c.length) a.push('value=' + q(c.join(', '))); }
    if (t === 'option' && e.selected) a.push('selected');
    if (role === 'textbox' && t !== 'input' && t !== 'textarea' && e.isContentEditable) { const v = clean(e.innerText, 200); if (v) a.push('value=' + q(v)); }
    const ac = e.getAttribute('aria-checked'); if (ac === 'true') a.push('checked'); else if (ac === 'mixed') a.push('mixed');
    if (e.getAttribute('aria-pressed') === 'true') a.push('pressed');
    if (e.getAttribute('aria-selected') === 'true') a.push('selected');
    const ae = e.getAttribute('aria-expanded'); if (ae === 'true') a.push('expanded'); else if (ae === 'false') a.push('collapsed');
    if (t === 'details') a.push(e.open ? 'expanded' : 'collapsed');
    if (e.hasAttribute('aria-valuenow')) a.push('value=' + q(clean(e.getAttribute('aria-valuetext') || e.getAttribute('aria-valuenow'), 50)));
    else if (t === 'progress' || t === 'meter' || (t === 'input' && e.type === 'range')) a.push('value=' + q(String(e.value)));
    if (e.disabled || e.getAttribute('aria-disabled') === 'true') a.push('disabled');
    if (e.required || e.getAttribute('aria-required') === 'true') a.push('required');
    if ((t === 'input' || t === 'textarea') && e.readOnly) a.push('readonly');
    if (e.getAttribute('aria-invalid') === 'true') a.push('invalid');
    let f = document.activeElement; while (f && f.shadowRoot && f.shadowRoot.activeElement) f = f.shadowRoot.activeElement;
    if (f === e) a.push('focused');
    return a;
  };
  const W = window.innerWidth, H = window.innerHeight;
  const rectsIn = (rs) => Array.from(rs).some((r) => r.width > 0 && r.height > 0 && r.right > 0 && r.bottom > 0 && r.left < W && r.top < H);
  const hasBox = (rs) => Array.from(rs).some((r) => r.width > 0 && r.height > 0);
  const kids = (n) => {
    if (n.shadowRoot) return Array.from(n.shadowRoot.childNodes);
    if (n.tagName === 'SLOT') { const a = n.assignedNodes({flatten: true}); return a.length ? a : Array.from(n.childNodes); }
    if (['IFRAME','FRAME','SELECT','svg','SVG'].includes(n.tagName)) return [];
    return Array.from(n.childNodes);
  };
  const STOP = new Set(['the','a','an','of','to','for','in','on','with','and','or','at','by','that','this','its','it','is','element','one']);
  const ROLE_WORDS = {button: ['button','clickable'], btn: ['button','clickable'], link: ['link'], links: ['link'],
    field: ['textbox','searchbox','combobox','spinbutton'], input: ['textbox','searchbox','combobox','spinbutton','checkbox','radio'],
    box: ['textbox','searchbox','combobox','checkbox'], textbox: ['textbox','searchbox'], search: ['searchbox'], checkbox: ['checkbox','switch'],
    check: ['checkbox'], toggle: ['switch','checkbox','button'], switch: ['switch'], dropdown: ['combobox','listbox','button'],
    select: ['combobox','listbox'], menu: ['menu','menuitem','combobox','button'], tab: ['tab'], tabs: ['tab'], heading: ['heading'],
    title: ['heading'], header: ['heading','banner'], image: ['img'], picture: ['img'], photo: ['img'], logo: ['img','link'],
    icon: ['img','button'], radio: ['radio'], option: ['option','radio'], slider: ['slider'], navigation: ['navigation'],
    nav: ['navigation'], table: ['table'], row: ['row'], list: ['list'], item: ['listitem','menuitem','option'], dialog: ['dialog'],
    form: ['form'], textarea: ['textbox'], paragraph: ['paragraph'], text: ['paragraph','textbox']};
  const wordsOf = (s) => s.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter((w) => w.length >= 2);
  const lineOf = (en, indent) => (indent ? '  '.repeat(en.level) : '') + (en.e ? en.role + (en.name ? ' ' + q(en.name) : '') + ' [' + U.ref(en.e) + ']'
      + (en.attrs.length ? ' ' + en.attrs.join(' ') : '') : 'text ' + q(en.text));
  const search = (entries, query) => {
    const words = wordsOf(query).filter((w) => !STOP.has(w));
    const scored = [];
    entries.forEach((en, i) => {
      if (!en.e || !words.length) return;
      const e = en.e, name = en.name.toLowerCase(), own = wordsOf(en.name);
      const hay = [e.id, e.getAttribute('name'), typeof e.className === 'string' ? e.className : '', e.getAttribute('placeholder'),
        e.getAttribute('title'), e.getAttribute('href'), e.getAttribute('data-testid'), e.getAttribute('type')]
        .concat(en.attrs).filter((v) => v).join(' ').toLowerCase();
      let score = 0, hits = 0;
      for (const w of words) {
        let got = 0;
        if (name.includes(w)) got = own.includes(w) ? 4 : 2;
        else if (hay.includes(w)) got = 1.5;
        if ((ROLE_WORDS[w] || []).includes(en.role)) got += 2; // the role alone counts too
        if (got) { score += got; ++hits; }
      }
      if (!hits) return;
      score += 3 * hits / Math.max(1, words.length) + (en.interactive ? 1 : 0) + (en.inView ? 0.5 : 0);
      scored.push({en, score, i});
    });
    scored.sort((x, y) => y.score - x.score || x.i - y.i);
    if (!scored.length) return 'No element matched ' + q(query) + '. Read the page (read_page) to see what it holds, or try other words.';
    return scored.slice(0, 20).map((s) => lineOf(s.en, false)).join('\n');
  };
  let start = document.body || document.documentElement;
  if (o.ref) { start = U.get(o.ref); if (!start) return {stale: true}; }
  const all = o.filter === 'all' || (o.ref && !o.filter);
  const onlyInteractive = o.filter === 'interactive';
  const entries = [];
  const walk = (n, level, quiet, pointingParent) => {
    if (entries.length > 20000) return;
    if (n.nodeType === Node.TEXT_NODE) {
      if (onlyInteractive || quiet || level >= depth) return;
      const s = clean(n.textContent, 300); if (!s) return;
      const p = n.parentElement; if (!p || getComputedStyle(p).visibility !== 'visible') return;
      const r = document.createRange(); r.selectNodeContents(n); const rs = r.getClientRects();
      if (!hasBox(rs) || (!all && !rectsIn(rs))) return;
      entries.push({text: s, level}); return;
    }
    if (n.nodeType === Node.DOCUMENT_FRAGMENT_NODE) { for (const c of kids(n)) walk(c, level, quiet, pointingParent); return; }
    if (n.nodeType !== Node.ELEMENT_NODE) return;
    const e = n;
    if (SKIP.has(e.tagName) || e.getAttribute('aria-hidden') === 'true' || e.inert) return;
    const cs = getComputedStyle(e);
    if (cs.display === 'none' || (e.tagName === 'INPUT' && (e.type || '').toLowerCase() === 'hidden')) return;
    const rs = e.getClientRects();
    const shown = cs.visibility !== 'hidden' && cs.visibility !== 'collapse' && cs.display !== 'contents' && hasBox(rs);
    const pointing = cs.cursor === 'pointer';
    let role = roleOf(e);
    const tn = e.tagName.toLowerCase();
    if (!role && pointing && !pointingParent && !['label','html','body'].includes(tn)) role = 'clickable';
    if (!role && (e.hasAttribute('onclick') || (e.hasAttribute('tabindex') && e.tabIndex >= 0 && tn !== 'body'))) role = 'clickable';
    const interactive = !!role && (INTERACTIVE.has(role) || (pointing && !pointingParent));
    const listed = shown && !!role && (interactive || !onlyInteractive) && (all || rectsIn(rs)) && level < depth;
    let next = level, kidsQuiet = quiet;
    if (listed) {
      const name = nameOf(e, role);
      entries.push({e, role, name, attrs: attrsOf(e, role), level, interactive, inView: rectsIn(rs)});
      next = level + 1;
      kidsQuiet = !!name && FROM_CONTENT.has(role) && !e.hasAttribute('aria-label') && !e.hasAttribute('aria-labelledby');
    }
    if (next >= depth) return;
    for (const c of kids(e)) walk(c, next, kidsQuiet, pointing);
  };
  walk(start, 0, false, false);
  if (o.query != null) return {text: search(entries, o.query)};
  const se = document.scrollingElement || document.documentElement;
  let text = 'Viewport ' + W + '×' + H + ', scrolled to (' + Math.round(window.scrollX) + ', ' + Math.round(window.scrollY) + ') of a page '
    + se.scrollWidth + '×' + se.scrollHeight + '.';
  text += onlyInteractive ? ' Interactive elements' : ' Elements';
  text += (all && o.ref) ? ' of ' + o.ref + ', in view or not:' : all ? ' of the whole page, in view or not:' : ' in view:';
  let cut = false, lines = 0;
  for (const en of entries) {
    const line = lineOf(en, true);
    if (text.length + line.length + 1 > most - 200) { cut = true; break; }
    text += '\n' + line; ++lines;
  }
  if (!lines && !cut) text += '\n(Nothing' + (onlyInteractive ? ' interactive' : '') + ' here' + (all ? '' : ' in view; try filter "all", or scroll') + '.)';
  if (cut) text += '\n(Cut at ' + most.toLocaleString('en-US') + ' characters: read a part with ref, a smaller depth, or filter "interactive".)';
  return {text};
}))js";

// Takes the first main or article element in document order and uses it only when its trimmed text
// is longer than 200 characters; with exactly 200 it falls back to the whole body. The threshold
// keeps a nearly empty main element from hiding the rest of the page. Later matches are not tried.
// innerText follows the rendering, so text that is not displayed is left out, and a document
// without a body gives an empty string. The script calls itself, so it is a finished expression
// and takes no arguments.
const char *const kPageText = R"js((() => {
  const m = document.querySelector('main, [role=main], article');
  if (m && (m.innerText || '').trim().length > 200) return m.innerText;
  return document.body ? (document.body.innerText || '') : '';
})())js";

// Scrolls before measuring because rectangles are relative to the viewport, and scrolls instantly
// so that they are final when read. It aims at the middle of the first non-empty client rectangle:
// for a link wrapped over two lines, the middle of the bounding box could miss both pieces. A box
// at left 100, top 200, 40 wide and 20 high gives x 120, y 210. Without such a box the bounding
// rectangle is used, so w or h may be 0. "over" describes what lies on that point, unless it is
// the element itself, an ancestor, a descendant or the element's own label.
const char *const kHitPoint = R"js(((ref) => {
  const e = U.get(ref); if (!e) return null;
  e.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
  const r = Array.from(e.getClientRects()).find((c) => c.width > 0 && c.height > 0) || e.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const at = document.elementFromPoint(x, y);
  let over = null;
  if (at && at !== e && !e.contains(at) && !at.contains(e) && !(at.tagName === 'LABEL' && at.control === e)) {
    const words = String(at.getAttribute('aria-label') || at.innerText || at.value || '').replace(/\s+/g, ' ').trim().slice(0, 60);
    over = at.tagName.toLowerCase() + (words ? ' "' + words + '"' : '');
  }
  return {x, y, w: r.width, h: r.height, over};
}))js";

// Picks the way to fill by the kind of element, and fires input and change by hand where assigning
// a value or option raises no events. An option is sought by exact value, exact text, text in any
// case, then part of the text, so "united k" finds "United Kingdom"; an empty value skips the last
// step because every text contains it. Checkboxes are clicked so the page's handlers run, and set
// directly only if the click did not stick. "Off" and 0 count as unchecked, other words as
// checked. Text fields report the value read back, which the browser may have altered.
const char *const kFormFill = R"js(((ref, value) => {
  const e = U.get(ref); if (!e) return {error: 'stale'};
  const q = (s) => JSON.stringify(s);
  const fire = () => { e.dispatchEvent(new Event('input', {bubbles: true})); e.dispatchEvent(new Event('change', {bubbles: true})); };
  const truth = typeof value === 'boolean' ? value : !['', 'false', '0', 'no', 'off', 'unchecked'].includes(String(value).trim().toLowerCase());
  const t = e.tagName.toLowerCase();
  if (t === 'select') {
    const want = String(value).trim(), opts = Array.from(e.options), low = want.toLowerCase();
    const o = opts.find((x) => x.value === want) || opts.find((x) => x.text.trim() === want)
      || opts.find((x) => x.text.trim().toLowerCase() === low) || (want ? opts.find((x) => x.text.toLowerCase().includes(low)) : undefined);
    if (!o) return {error: ref + ' has no option ' + q(want) + '. Its options: ' + opts.slice(0, 30).map((x) => q(x.text.trim())).join(', ') + '.'};
    if (e.multiple) o.selected = true; else e.value = o.value;
    fire();
    return {ok: 'Selected ' + q(o.text.trim()) + ' in ' + ref + '.'};
  }
  const checkWords = () => ({ok: (truth ? 'Checked ' : 'Unchecked ') + ref + '.'});
  if (t === 'input' && (e.type === 'checkbox' || e.type === 'radio')) {
    if (e.checked !== truth) { e.click(); if (e.checked !== truth) { e.checked = truth; fire(); } }
    return checkWords();
  }
  if (t === 'input' && e.type === 'file') return {error: ref + " is a file field, which form_input can't fill."};
  if (t === 'input' || t === 'textarea') {
    if (e.disabled) return {error: ref + ' is disabled.'};
    e.focus();
    const proto = t === 'input' ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, String(value));
    fire();
    return {ok: 'Set ' + ref + ' to ' + q(String(e.value).slice(0, 200)) + '.'};
  }
  if (['checkbox', 'switch', 'radio'].includes((e.getAttribute('role') || '').trim().toLowerCase())) {
    if ((e.getAttribute('aria-checked') === 'true') !== truth) e.click();
    return checkWords();
  }
  if (e.isContentEditable) {
    e.focus();
    e.textContent = String(value);
    e.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertText', data: String(value)}));
    return {ok: 'Set ' + ref + ' to ' + q(String(value).slice(0, 200)) + '.'};
  }
  return {error: ref + ' is not a form field (it is a ' + t + '); click it, or type into it, instead.'};
}))js";

// Unlike the hit point script, it moves sideways only as far as needed, since "nearest" leaves an
// element that already fits horizontally where it is. The jump is instant, so a scroll position
// read afterwards is not caught in the middle of an animation. A stale reference gives false and
// moves nothing.
const char *const kScrollTo = R"js(((ref) => {
  const e = U.get(ref); if (!e) return false;
  e.scrollIntoView({block: 'center', inline: 'nearest', behavior: 'instant'});
  return true;
}))js";

// Turns a script constant that is a parenthesised function into a call of it. The arguments are
// written as JSON, which JavaScript reads as literals, so the reference ref_3 and the value true
// end up as ("ref_3",true) after the script. The script must be a function expression in
// parentheses; without them the appended call would not apply to the function. The order of the
// arguments is the order of the script's parameters.
QString called(const char *script, std::initializer_list<stelvane::Json> args) {
    QStringList parts;
    // JSON quoting escapes quotes, backslashes and line breaks, so a value holding them stays one
    // string literal and can't end it early or break the script's syntax.
    for (const auto &a : args)
        parts.append(QString::fromUtf8(stelvane::dumpJson(a)));
    // The constants hold characters outside ASCII elsewhere in this namespace, so scripts are
    // decoded as UTF-8; only the punctuation added here is plain Latin-1.
    return QString::fromUtf8(script) + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

// The value keeps its JSON type on the way into the page. A boolean is used as it is for a
// checkbox or switch, while anything else is turned into a string and compared with the words that
// mean unchecked. For selects and text fields the script makes a string of it in any case, so the
// number 5 fills in "5".
QString formFill(const QString &ref, const stelvane::Json &value) {
    return called(kFormFill, {stelvane::toStd(ref), value});
}

// Needs wrapped() like the other expressions that take a reference, because the script looks the
// element up in U. It only moves the page; the resulting offsets come from a separate evaluation
// of scrollPosition().
QString scrollTo(const QString &ref) {
    return called(kScrollTo, {stelvane::toStd(ref)});
}

// Reads the window's own offsets, so scrolling inside a nested scrollable element doesn't show
// here. It takes no reference and works without the registry.
QString scrollPosition() {
    // The outer parentheses make the braces an object literal; at the start of a statement they
    // would open a block instead. Offsets can be fractional on scaled displays, hence the
    // rounding.
    return QStringLiteral("({x: Math.round(window.scrollX), y: Math.round(window.scrollY)})");
}

// Evaluating this changes the page, since the element is scrolled to the middle first. The point
// is relative to the viewport and holds only until the page scrolls or its layout changes, so it
// should be used right after it is read, not kept. The "over" text lets the caller tell that
// something else would receive a click there.
QString hitPoint(const QString &ref) {
    // Gives the same text as called() would with this one argument: the reference becomes a quoted
    // JSON string and the script's only parameter.
    return QString::fromUtf8(kHitPoint) + QLatin1Char('(') + QString::fromUtf8(stelvane::dumpJson(stelvane::toStd(ref))) + QLatin1Char(')');
}

QString wrapped(const QString &expression) {
    // The expression lands inside "return ( ... )", so it must be a single expression without a
    // closing semicolon, and it must not end in a line comment, which would swallow the closing
    // brackets. For scrollTo the result reads: open a function, declare U, return the scroll call,
    // then call the function.
    return QStringLiteral("(() => { ") + QString::fromUtf8(kRegistry) + QStringLiteral(" return (") + expression + QStringLiteral("); })()");
}

// An "all" filter, or a ref with no filter, lists elements outside the viewport too; otherwise
// only those in view are listed, and a query searches just that list. The best 20 matches are
// returned, ties in page order. For "the search button", "the" is dropped, and a visible button
// named "Search" with no other matches scores 4 for the whole word, 2 for its role, 3 for matching
// both words, 1 for being interactive and 0.5 for being in view: 10.5.
QString snapshot(const QString &optionsJson) {
    // The options go in as they are, without another round of JSON quoting, so they must already
    // be a serialised object, at least {}. With no argument the script's o would be undefined and
    // reading o.most would throw. Inside the script, a missing or zero "most" or "depth" takes its
    // default of 50000 or 15.
    return QString::fromUtf8(kSnapshot) + QLatin1Char('(') + optionsJson + QLatin1Char(')');
}

// The whole text comes back without a length limit, unlike the snapshot, so a caller that needs a
// bound has to cut it.
QString pageText() {
    return QString::fromUtf8(kPageText);
}

} // namespace quorvel::claude_page
