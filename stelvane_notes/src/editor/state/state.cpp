/*
 * Turns edit requests into transactions and transactions into new editor states. Requests are
 * resolved against the start state and merged, pass through the change and transaction filters
 * unless filtering is off, and end with the extenders. The new state is built when a transaction
 * is first asked for it: applyTransaction works out the configuration from the effects, and
 * construct fills in the dynamic slots. The start state keeps its own document, selection and
 * values throughout.
 */
#include "stelvane_notes/src/editor/state/state.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_notes/src/editor/state/errors.h"

#include <QRegularExpression>

namespace stelvane::notes {

// ---- effects

std::optional<StateEffect> StateEffect::map(const ChangeDesc &mapping) const {
    // An effect whose type has no map function passes through unchanged. One whose map function
    // returns nothing is dropped.
    if (!_type->map)
        return *this;
    std::optional<Value> mapped = _type->map(_value, mapping);
    if (!mapped)
        return std::nullopt;
    if (state::same(*mapped, _value))
        return *this;
    return StateEffect(_type, *mapped);
}

// Keeps the order of the effects, but the result may be shorter because dropped effects leave no
// gap.
std::vector<StateEffect> StateEffect::mapEffects(const std::vector<StateEffect> &effects, const ChangeDesc &mapping) {
    if (effects.empty())
        return effects;
    std::vector<StateEffect> out;
    for (const StateEffect &e : effects)
        if (auto m = e.map(mapping))
            out.push_back(*m);
    return out;
}

// The effect holds a shared reference to this compartment, so the compartment must itself be owned
// by a shared pointer. applyTransaction then files the content under the compartment's address.
StateEffect Compartment::reconfigure(Extension content) const {
    return EditorState::reconfigureCompartment().of({shared_from_this(), std::move(content)});
}

// ---- transactions

const AnnotationType<qint64> &Transaction::time() {
    // A function-level static gives the program one type object. Annotations are matched by
    // comparing their type reference, so a second define() would produce a type that matches none
    // of the existing ones.
    static const auto t = AnnotationType<qint64>::define();
    return t;
}
const AnnotationType<QString> &Transaction::userEvent() {
    static const auto t = AnnotationType<QString>::define();
    return t;
}
const AnnotationType<bool> &Transaction::addToHistory() {
    static const auto t = AnnotationType<bool>::define();
    return t;
}

Transaction::Transaction(Private, StateRef start, ChangeSet changes, std::optional<EditorSelection> selection,
                         std::vector<StateEffect> effects, std::vector<Annotation> annotations, bool scroll)
    : _start(std::move(start)), _changes(std::move(changes)), _selection(std::move(selection)),
      _effects(std::move(effects)), _annotations(std::move(annotations)), _scrollIntoView(scroll) {}

TransactionRef Transaction::create(StateRef start, ChangeSet changes, std::optional<EditorSelection> selection,
                                   std::vector<StateEffect> effects, std::vector<Annotation> annotations,
                                   bool scrollIntoView) {
    // A time already present is kept. Filters and extenders rebuild transactions from existing
    // annotations, and this way the rebuilt one keeps its first timestamp and gains no second.
    const bool timed = std::any_of(annotations.begin(), annotations.end(),
                                   [](const Annotation &a) { return a.type == time().core(); });
    // Steady time: grouping of edits must not jump with the wall clock.
    if (!timed)
        annotations.push_back(time().of(Clock::instance().monotonicMs()));
    // Selection offsets refer to the document after the changes, hence newLength(). The check has
    // to come before changes is moved from below.
    if (selection)
        selection::checkSelection(*selection, changes.newLength());
    return std::make_shared<const Transaction>(Private{}, std::move(start), std::move(changes), std::move(selection),
                                               std::move(effects), std::move(annotations), scrollIntoView);
}

// The changed document is worked out on the first call and kept, so later calls return the same
// one.
DocRef Transaction::newDoc() const {
    if (!_doc)
        _doc = _changes.apply(_start->doc());
    return _doc;
}

// An explicit selection is already expressed in the new document and is returned as it is.
// Otherwise the start selection is carried through the changes, anew on each call.
EditorSelection Transaction::newSelection() const {
    return _selection ? *_selection : _start->selection().map(_changes);
}

// The result of applyTransaction is not used here because construct writes the new state into
// _state itself. Later calls return that same state.
StateRef Transaction::state() const {
    if (!_state)
        _start->applyTransaction(*this);
    return _state;
}

// Compares configurations by reference: applyTransaction keeps the start state's one unless an
// effect reconfigures. Asking this builds the new state if it does not exist yet.
bool Transaction::reconfigured() const { return state()->config() != _start->config(); }

// The first annotation of the type wins, and a null value means there is none. When merged
// requests both carry a type, the earlier request therefore decides.
Value Transaction::annotationValue(const AnnotationTypeRef &type) const {
    for (const Annotation &a : _annotations)
        if (a.type == type)
            return a.value;
    return nullptr;
}

// Matches the event itself or a dotted child of it. For "input", both "input" and "input.type"
// match, while "inputs" does not because the character after the prefix is no dot.
bool Transaction::isUserEvent(const QString &event) const {
    const std::optional<QString> e = annotation(userEvent());
    if (!e)
        return false;
    return *e == event || (e->size() > event.size() && e->startsWith(event) && (*e)[event.size()] == QLatin1Char('.'));
}

namespace {

// Only a TransactionSpec can turn filtering off; a finished transaction in the list has no say in
// it.
bool filterOff(const Dispatchable &d) {
    auto *request = std::get_if<TransactionSpec>(&d);
    return request && request->filter == false;
}

// Brings both kinds of request into one plain form. docSize is the length of the document the
// request's changes are written for, which is the start document for ordinary requests and the
// changed one for extenders.
ResolvedTransaction resolveInner(const EditorState &state, const Dispatchable &d, int docSize) {
    if (auto *tr = std::get_if<TransactionRef>(&d))
        return {(*tr)->changes(), (*tr)->selection(), (*tr)->effects(), (*tr)->annotations(), (*tr)->scrollIntoView()};
    const TransactionSpec &request = std::get<TransactionSpec>(d);
    ResolvedTransaction r;
    r.annotations = request.annotations;
    // Added after the request's own annotations, so a user event annotation already among them is
    // found first.
    if (request.userEvent && !request.userEvent->isEmpty())
        r.annotations.push_back(Transaction::userEvent().of(*request.userEvent));
    // A ready change set is used as it is. Other forms are resolved against docSize, and a request
    // without changes gets an empty list of specs, which still yields a set for that length.
    const ChangeSet *set = request.changes ? std::get_if<ChangeSet>(&request.changes->value) : nullptr;
    r.changes = set ? *set
                    : ChangeSet::of(request.changes ? *request.changes : ChangeSpec(ChangeSpecs{}), docSize,
                                    state.facet(EditorState::lineSeparator()));
    r.selection = request.selection;
    r.effects = request.effects;
    r.scrollIntoView = request.scrollIntoView;
    return r;
}

// Joins two requests into one. When not sequential, both are written for the same document: if a
// inserts "xx" at 0 and b inserts "y" at 4 of "abcd", b's insertion moves to 6 and a cursor b put
// at 5 moves to 7. When sequential, b is written for the document a produces, so its own positions
// need no shift.
ResolvedTransaction mergeTransaction(const ResolvedTransaction &a, const ResolvedTransaction &b, bool sequential) {
    ChangeSet mapForA;
    ChangeDesc mapForB;
    ResolvedTransaction out;
    if (!sequential) {
        // mapForA carries positions from after a alone to the merged document, and mapForB does
        // the same for positions from after b alone.
        mapForA = b.changes.map(a.changes);
        mapForB = a.changes.mapDesc(b.changes, true).desc();
        out.changes = a.changes.compose(mapForA);
    } else {
        mapForA = b.changes;
        mapForB = ChangeSet::emptyOf(b.changes.length()).desc();
        out.changes = a.changes.compose(b.changes);
    }
    // The later selection wins, and each is first moved into the merged document.
    if (b.selection)
        out.selection = b.selection->map(mapForB);
    else if (a.selection)
        out.selection = a.selection->map(mapForA);
    out.effects = StateEffect::mapEffects(a.effects, mapForA);
    for (const StateEffect &e : StateEffect::mapEffects(b.effects, mapForB))
        out.effects.push_back(e);
    out.annotations = a.annotations;
    out.annotations.insert(out.annotations.end(), b.annotations.begin(), b.annotations.end());
    out.scrollIntoView = a.scrollIntoView || b.scrollIntoView;
    return out;
}

// Needs a state owned by a shared pointer, because the transaction keeps a reference to it.
TransactionRef make(const EditorState &state, ResolvedTransaction r) {
    return Transaction::create(state.shared_from_this(), std::move(r.changes), std::move(r.selection),
                               std::move(r.effects), std::move(r.annotations), r.scrollIntoView);
}

// Declared early because filterTransaction and resolveTransaction call each other.
TransactionRef resolveTransaction(const EditorState &state, const std::vector<Dispatchable> &requests, bool filter);

// Lets extenders add to a finished transaction. They run from last to first, and each one is shown
// the original transaction, not what the others added.
TransactionRef extendTransaction(const TransactionRef &tr) {
    const EditorState &state = *tr->startState();
    const auto &extenders = state.facet(EditorState::transactionExtender());
    std::optional<ResolvedTransaction> request;
    for (size_t i = extenders.size(); i-- > 0;) {
        std::optional<TransactionSpec> extension = extenders[i](*tr);
        if (!extension)
            continue;
        if (!request)
            request = resolveInner(state, tr, tr->changes().length());
        // Sequential, because an extender's positions refer to the document after the
        // transaction's changes.
        request = mergeTransaction(*request, resolveInner(state, *extension, tr->changes().newLength()), true);
    }
    if (!request)
        return tr;
    // Changes and selection come from the original transaction, so an extender can contribute only
    // effects, annotations and the scroll request.
    return Transaction::create(tr->startState(), tr->changes(), tr->selection(), std::move(request->effects),
                               std::move(request->annotations), request->scrollIntoView);
}

TransactionRef filterTransaction(TransactionRef tr) {
    const EditorState &state = *tr->startState();
    // Holds true while nothing is objected to, false when all changes are to be dropped, or a list
    // of from/to pairs gathered from the filters.
    ChangeFilterResult verdict = true;
    const auto &changeFilters = state.facet(EditorState::changeFilter());
    for (size_t k = 0; k < changeFilters.size(); ++k) {
        const ChangeFilter &f = changeFilters[k];
        ChangeFilterResult answer = f(*tr);
        if (auto *b = std::get_if<bool>(&answer)) {
            // One false settles it, whatever ranges were collected before, and the remaining
            // filters are not asked.
            if (!*b) {
                verdict = false;
                break;
            }
            continue;
        }
        const auto &ranges = std::get<std::vector<int>>(answer);
        // The first list replaces the initial true; later lists are united with it.
        if (auto *v = std::get_if<bool>(&verdict))
            verdict = *v ? ChangeFilterResult(ranges) : verdict;
        else
            verdict = state::joinRanges(std::get<std::vector<int>>(verdict), ranges);
    }
    if (!(std::holds_alternative<bool>(verdict) && std::get<bool>(verdict))) {
        ChangeSet changes;
        ChangeDesc back;
        if (std::holds_alternative<bool>(verdict)) {
            // The transaction survives without its changes. Its selection and effects were
            // expressed in the changed document, so the inverted changes bring them back to the
            // start document.
            changes = ChangeSet::emptyOf(tr->changes().length());
            back = tr->changes().invertedDesc();
        } else {
            ChangeSet::Filtered f = tr->changes().filter(std::get<std::vector<int>>(verdict));
            changes = f.changes;
            // The dropped changes are first expressed on top of the kept ones. Their inverse then
            // takes positions from the document as requested to the one with only the kept
            // changes.
            back = f.filtered.mapDesc(f.changes).invertedDesc();
        }
        // Without an explicit selection it stays unset, and newSelection() maps the start
        // selection through the kept changes.
        std::optional<EditorSelection> sel;
        if (tr->selection())
            sel = tr->selection()->map(back);
        tr = Transaction::create(tr->startState(), changes, sel, StateEffect::mapEffects(tr->effects(), back),
                                 tr->annotations(), tr->scrollIntoView());
    }
    const auto &filters = state.facet(EditorState::transactionFilter());
    // Runs from last to first, each filter seeing what the one before it returned.
    for (size_t i = filters.size(); i-- > 0;) {
        std::vector<Dispatchable> answer = filters[i](*tr);
        if (answer.size() == 1 && std::holds_alternative<TransactionRef>(answer[0]))
            tr = std::get<TransactionRef>(answer[0]);
        else
            tr = resolveTransaction(state, answer, false);
    }
    return tr;
}

// All requests are written for the same start document, so they share one size and merge as not
// sequential. An empty list acts as one empty request. A single request with filtering off turns
// it off for the whole group, while extenders run either way.
TransactionRef resolveTransaction(const EditorState &state, const std::vector<Dispatchable> &requests, bool filter) {
    const int size = state.doc()->length();
    const Dispatchable first = requests.empty() ? Dispatchable(TransactionSpec{}) : requests[0];
    ResolvedTransaction s = resolveInner(state, first, size);
    if (filterOff(first))
        filter = false;
    for (size_t i = 1; i < requests.size(); ++i) {
        if (filterOff(requests[i]))
            filter = false;
        s = mergeTransaction(s, resolveInner(state, requests[i], size), false);
    }
    TransactionRef tr = make(state, std::move(s));
    return extendTransaction(filter ? filterTransaction(tr) : tr);
}

} // namespace

namespace state {
// Unites two sorted lists of from/to pairs by taking the pair with the lower start each time. For
// 0,2,6,8 and 1,4 it takes 0-2, stretches it to 4 with 1-4, then adds 6-8, giving 0,4,6,8.
std::vector<int> joinRanges(const std::vector<int> &a, const std::vector<int> &b) {
    std::vector<int> out;
    size_t iA = 0, iB = 0;
    for (;;) {
        int from, to;
        if (iA + 1 < a.size() && (iB + 1 >= b.size() || b[iB] >= a[iA])) {
            from = a[iA];
            to = a[iA + 1];
            iA += 2;
        } else if (iB + 1 < b.size()) {
            from = b[iB];
            to = b[iB + 1];
            iB += 2;
        } else {
            return out;
        }
        // Only a real gap starts a new pair, so ranges that touch are joined. A pair lying inside
        // the last one changes nothing.
        if (out.empty() || out.back() < from) {
            out.push_back(from);
            out.push_back(to);
        } else if (out.back() < to) {
            out.back() = to;
        }
    }
}
} // namespace state

// ---- the state

QString toString(CharCategory c) {
    switch (c) {
    case CharCategory::word: return QStringLiteral("CharCategory.word");
    case CharCategory::space: return QStringLiteral("CharCategory.space");
    case CharCategory::other: return QStringLiteral("CharCategory.other");
    }
    return {};
}

namespace {
template <class T>
T firstOr(const std::vector<T> &v, T fallback) { return v.empty() ? fallback : v[0]; }
} // namespace

const Facet<QString, std::optional<QString>> &EditorState::lineSeparator() {
    // The first value given wins, and none leaves it unset. EditorState::create reads this facet
    // from the configuration, before there is a state to ask.
    static const auto f = Facet<QString, std::optional<QString>>::define(
        {[](const std::vector<QString> &v) { return v.empty() ? std::nullopt : std::optional<QString>(v[0]); }, {}, true});
    return f;
}
const Facet<bool, bool> &EditorState::allowMultipleSelections() {
    // A single true among the values is enough, unlike readOnlyFacet, where the first value
    // decides alone.
    static const auto f = Facet<bool, bool>::define(
        {[](const std::vector<bool> &v) { return std::find(v.begin(), v.end(), true) != v.end(); }, {}, true});
    return f;
}
const Facet<bool, bool> &EditorState::readOnlyFacet() {
    // A leading false overrules any true after it.
    static const auto f = Facet<bool, bool>::define({[](const std::vector<bool> &v) { return firstOr(v, false); }, {}, false});
    return f;
}
const Facet<int, int> &EditorState::tabSizeFacet() {
    static const auto f = Facet<int, int>::define({[](const std::vector<int> &v) { return firstOr(v, 4); }, {}, false});
    return f;
}
const Facet<Phrases> &EditorState::phrases() {
    static const auto f = Facet<Phrases>::define();
    return f;
}
const Facet<LanguageData> &EditorState::languageData() {
    static const auto f = Facet<LanguageData>::define();
    return f;
}
const Facet<ChangeFilter> &EditorState::changeFilter() {
    static const auto f = Facet<ChangeFilter>::define();
    return f;
}
const Facet<TransactionFilter> &EditorState::transactionFilter() {
    static const auto f = Facet<TransactionFilter>::define();
    return f;
}
const Facet<TransactionExtender> &EditorState::transactionExtender() {
    static const auto f = Facet<TransactionExtender>::define();
    return f;
}
const StateEffectType<Extension> &EditorState::reconfigure() {
    static const auto t = StateEffectType<Extension>::define();
    return t;
}
const StateEffectType<Extension> &EditorState::appendConfig() {
    static const auto t = StateEffectType<Extension>::define();
    return t;
}
const StateEffectType<std::pair<CompartmentRef, Extension>> &EditorState::reconfigureCompartment() {
    static const auto t = StateEffectType<std::pair<CompartmentRef, Extension>>::define();
    return t;
}

EditorState::EditorState(Private, ConfigRef config, DocRef doc, EditorSelection selection)
    : _config(std::move(config)), _doc(std::move(doc)), _selection(std::move(selection)) {}

// Builds a state in a fixed order: values and the slot function are in place before any slot is
// computed, because computing one slot may ask for another through facetValue or fieldValue.
StateRef EditorState::construct(ConfigRef config, DocRef doc, EditorSelection selection, std::vector<Value> values,
                                std::function<int(EditorState &, const DynamicSlot &)> compute,
                                const Transaction *tr) {
    auto s = std::make_shared<EditorState>(Private{}, config, std::move(doc), std::move(selection));
    s->values = std::move(values);
    s->status = config->statusTemplate;
    s->computeSlot = std::move(compute);
    // Recorded before the slots run, so a slot that asks the transaction for its state gets this
    // unfinished one. Otherwise state() would start applyTransaction over again.
    if (tr)
        tr->_state = s;
    try {
        // Dynamic slots have even addresses, twice their index: slot 3 is address 6.
        for (size_t i = 0; i < config->dynamicSlots.size(); ++i)
            state::ensureAddr(*s, int(i) << 1);
    } catch (const EditorError &) {
        if (tr)
            tr->_state.reset();  // the start state and the transaction stay as they were
        throw;
    }
    // The slot functions passed in capture a transaction or a start state by reference or pointer,
    // so they are dropped once the slots are done.
    s->computeSlot = nullptr;
    return s;
}

StateRef EditorState::create(const QString &doc, Extension extensions) {
    // A null extension counts as an empty list.
    ConfigRef config = Configuration::resolve(extensions ? extensions : extensionList({}), {});
    const auto sep = unbox<std::optional<QString>>(config->staticFacet(*lineSeparator().core()));
    DocRef text = Doc::of(text::splitLines(doc, sep));
    EditorSelection sel = EditorSelection::single(0);
    selection::checkSelection(sel, text->length());
    if (!unbox<bool>(config->staticFacet(*allowMultipleSelections().core())))
        sel = sel.asSingle();
    // One null value per dynamic slot, to be filled in by construct through slot.create.
    std::vector<Value> values(config->dynamicSlots.size());
    return construct(config, text, sel, std::move(values), [](EditorState &s, const DynamicSlot &slot) { return slot.create(s); },
                     nullptr);
}

// First settles the configuration from the effects in their order, then prepares starting values
// for its slots, and last lets each slot take in the transaction.
StateRef EditorState::applyTransaction(const Transaction &tr) const {
    ConfigRef config = _config;
    Extension base = config->base;
    CompartmentMap compartments = config->compartments;
    bool reconf = false;
    for (const StateEffect &e : tr.effects()) {
        if (e.is(reconfigureCompartment())) {
            const auto &[c, content] = unbox<std::pair<CompartmentRef, Extension>>(e.value());
            // Works on a copy of the map, so the start configuration stays as it was. When two
            // effects name the same compartment, the later one wins.
            compartments[c.get()] = {c, content};
            reconf = true;
        } else if (e.is(reconfigure())) {
            // Replaces the base together with anything appended earlier in this transaction, while
            // an append that follows lands on the new base. Compartment contents are kept.
            base = unbox<Extension>(e.value());
            reconf = true;
        } else if (e.is(appendConfig())) {
            // The list is copied before the new item is added at its end, since the old one still
            // belongs to the start configuration.
            std::vector<Extension> items;
            if (auto *list = dynamic_cast<const ExtensionList *>(base.get()))
                items = list->items;
            else
                items.push_back(base);
            items.push_back(unbox<Extension>(e.value()));
            base = extensionList(std::move(items));
            reconf = true;
        }
    }
    std::vector<Value> start;
    // After a reconfiguration the old values no longer line up with the new slots. An intermediate
    // state with the old document and selection lets each slot carry its value over from this
    // state, and the transaction is then applied to those values. It is built without the
    // transaction so that it is not recorded as its result.
    if (reconf) {
        config = Configuration::resolve(base, compartments, this);
        StateRef inter = construct(config, _doc, _selection, std::vector<Value>(config->dynamicSlots.size()),
                                   [this](EditorState &s, const DynamicSlot &slot) { return slot.reconfigure(s, *this); },
                                   nullptr);
        start = inter->values;
    } else {
        start = values;
    }
    EditorSelection sel = tr.newSelection();
    // Asks the start state, so a transaction that switches multiple selections on is itself still
    // held to one range.
    if (!facet(allowMultipleSelections()))
        sel = sel.asSingle();
    return construct(config, tr.newDoc(), sel, std::move(start),
                     [&tr](EditorState &s, const DynamicSlot &slot) { return slot.update(s, tr); }, &tr);
}

TransactionRef EditorState::update(const TransactionSpec &request) const { return resolveTransaction(*this, {request}, true); }
TransactionRef EditorState::updateAll(const std::vector<Dispatchable> &requests) const {
    return resolveTransaction(*this, requests, true);
}

// A facet the configuration does not know yields its default. Otherwise the slot is computed first
// if need be, which lets slots read each other during construction in whatever order they depend
// on.
Value EditorState::facetValue(const FacetCore &facet) const {
    const std::optional<int> a = _config->addressOf(facet.id);
    if (!a)
        return facet.defaultValue();
    state::ensureAddr(const_cast<EditorState &>(*this), *a);  // resolves only while being made
    return state::getAddr(*this, *a);
}

// A missing field throws only when require is set; otherwise the caller gets a null value.
Value EditorState::fieldValue(const StateFieldCore &field, bool require) const {
    const std::optional<int> a = _config->addressOf(field.id);
    if (!a) {
        if (require)
            throw RangeError(QStringLiteral("Field is not present in this state"));
        return nullptr;
    }
    state::ensureAddr(const_cast<EditorState &>(*this), *a);
    return state::getAddr(*this, *a);
}

QString EditorState::lineBreak() const { return facet(lineSeparator()).value_or(QStringLiteral("\n")); }

QString EditorState::sliceDoc(int from, std::optional<int> to) const {
    return _doc->sliceString(from, to.value_or(_doc->length()), lineBreak());
}

DocRef EditorState::toText(const QString &text) const { return Doc::of(text::splitLines(text, facet(lineSeparator()))); }

Json EditorState::toJson() const { return Json{{"doc", toStd(sliceDoc())}, {"selection", _selection.toJson()}}; }

QString EditorState::phrase(const QString &phrase, const QStringList &insert) const {
    QString out = phrase;
    const auto &maps = facet(phrases());
    for (size_t i = 0; i < maps.size(); ++i) {
        if (maps[i].contains(phrase)) {
            out = maps[i].value(phrase);
            break;
        }
    }
    // Without inserts the text is returned untouched, so even "$$" keeps both signs.
    if (insert.isEmpty())
        return out;
    // Takes all the digits that follow, so "$12" means the twelfth insert and not the first
    // followed by a 2.
    static const QRegularExpression pattern(QStringLiteral("\\$(\\$|\\d*)"));
    QString result;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(out).mid(last, m.capturedStart() - last);
        const QString i = m.captured(1);
        if (i == QLatin1String("$")) {
            result += QLatin1Char('$');
        } else {
            // A bare "$" stands for the first insert. "$0" and numbers beyond the inserts stay in
            // the text as written, as does a number too large for toInt, which gives 0.
            const int n = i.isEmpty() ? 1 : i.toInt();
            result += (n == 0 || n > insert.size()) ? m.captured(0) : insert[n - 1];
        }
        last = m.capturedEnd();
    }
    return result + out.mid(last);
}

// Collects the values in provider order and skips maps without the name, so the first entry comes
// from the earliest provider that has one.
QVariantList EditorState::languageDataAt(const QString &name, int pos, int side) const {
    QVariantList out;
    const auto &providers = facet(languageData());
    for (size_t i = 0; i < providers.size(); ++i)
        for (const QVariantMap &m : providers[i](*this, pos, side))
            if (m.contains(name))
                out << m.value(name);
    return out;
}

// Looks up the extra word characters once, at the given position, and uses only the first entry
// found. The returned function holds its own copy, so it does not depend on this state staying
// alive.
std::function<CharCategory(const QString &)> EditorState::charCategorizer(int at) const {
    const QVariantList data = languageDataAt(QStringLiteral("wordChars"), at);
    const QString extra = data.isEmpty() ? QString() : data[0].toString();
    // Letters in the wide sense: vowel signs and other alphabetic marks too.
    static const QRegularExpression wordChar(QStringLiteral("[\\p{Alphabetic}\\p{N}_]"));
    return [extra](const QString &ch) {
        // Every character must be blank for the text to count as space, and an empty string counts
        // too. For mixed text, one word character is enough to make it a word.
        bool blank = true;
        for (char32_t c : ch.toUcs4()) {
            // Script blanks: Qt's spaces without NEL, plus the byte-order mark.
            if (!(QChar::isSpace(c) && c != 0x85) && c != 0xFEFF)
                blank = false;
        }
        if (blank)
            return CharCategory::space;
        if (wordChar.match(ch).hasMatch())
            return CharCategory::word;
        for (QChar c : extra)
            if (ch.contains(c))
                return CharCategory::word;
        return CharCategory::other;
    };
}

// A ready change set is handed back as it is; other forms are resolved against the current
// document's length and line separator.
ChangeSet EditorState::changes(const ChangeSpec &request) const {
    if (auto *set = std::get_if<ChangeSet>(&request.value))
        return *set;
    return ChangeSet::of(request, _doc->length(), facet(lineSeparator()));
}

// Calls f for each range, with every answer written for the start document, and folds the answers
// into one change. With cursors at 1 and 3 in "abcd", each inserting "x", the second insertion
// moves from 3 to 4 and its cursor from 4 to 5, giving "axbcxd" with cursors at 2 and 5.
TransactionSpec EditorState::changeByRange(const std::function<RangeChange(const SelectionRange &)> &f) const {
    const auto &ranges = _selection.ranges();
    RangeChange first = f(ranges[0]);
    ChangeSet changes = this->changes(first.changes);
    std::vector<SelectionRange> result{first.range};
    for (size_t i = 1; i < ranges.size(); ++i) {
        RangeChange r = f(ranges[i]);
        const ChangeSet rangeChanges = this->changes(r.changes);
        const ChangeSet newMapped = changes.empty() ? rangeChanges : rangeChanges.map(changes);
        // Ranges finished earlier have to move past the new changes too.
        for (SelectionRange &done : result)
            done = done.map(newMapped);
        // Uses the changes gathered before this range, so it must come before they are composed
        // with the new ones below.
        const ChangeSet mapBy = changes.mapDesc(rangeChanges, true);
        result.push_back(r.range.map(mapBy));
        if (!newMapped.empty())
            changes = changes.empty() ? newMapped : changes.compose(newMapped);
    }
    TransactionSpec request;
    request.changes = ChangeSpec(changes);
    // create merges ranges that the edits brought together and keeps track of the main one.
    request.selection = EditorSelection::create(result, _selection.mainIndex());
    return request;
}

TransactionSpec EditorState::replaceSelection(const DocRef &text) const {
    return changeByRange([&](const SelectionRange &r) {
        // The cursor is placed after the inserted text, counting only this range's own change;
        // changeByRange adds the shift from the other ranges.
        return RangeChange{EditorSelection::cursor(r.from() + text->length()), Change{r.from(), r.to(), text}};
    });
}

} // namespace stelvane::notes
