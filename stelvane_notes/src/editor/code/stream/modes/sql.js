// SQL and its dialects: keywords, types, built-in functions, operators,
// strings and quoted names in each dialect's forms, comments, parameters and
// variables. `sql(config)` makes a dialect; the named dialects below are made
// with it.

function words(s) {
  var set = {};
  var list = s.split(" ");
  for (var i = 0; i < list.length; i++) if (list[i]) set[list[i]] = true;
  return set;
}

function asSet(v) {
  if (!v) return {};
  if (typeof v == "string") return words(v);
  return v;
}

function has(set, w) {
  return set[w] === true;
}

// Reads a quoted run up to `quote`; a doubled quote stands for itself, and a
// backslash escapes when `esc`. Answers true when the run closed.
function readQuoted(stream, quote, esc) {
  var ch;
  while ((ch = stream.next()) != null) {
    if (esc && ch == "\\") {
      stream.next();
    } else if (ch == quote) {
      if (stream.peek() == quote) stream.next();
      else return true;
    }
  }
  return false;
}

function readBlockComment(stream, state, nests) {
  while (!stream.eol()) {
    if (stream.match("*/")) {
      state.depth--;
      if (state.depth == 0) {
        state.mode = null;
        return "comment";
      }
    } else if (nests && stream.match("/*")) {
      state.depth++;
    } else {
      stream.next();
    }
  }
  return "comment";
}

function readDollar(stream, state) {
  var close = "$" + state.tag + "$";
  var at = stream.string.indexOf(close, stream.pos);
  if (at < 0) {
    stream.skipToEnd();
  } else {
    stream.pos = at + close.length;
    state.mode = null;
  }
  return "string";
}

function readString(stream, state, style) {
  if (readQuoted(stream, state.quote, state.esc)) state.mode = null;
  return style;
}

export function sql(config) {
  config = config || {};
  var keywords = asSet(config.keywords || "select from where and or not insert into values update set delete create table drop alter as on join order by group having");
  var types = asSet(config.types);
  var builtins = asSet(config.builtins);
  var atoms = asSet(config.atoms || "true false null unknown");
  var operatorChars = config.operatorChars || /^[*+\-%<>!=&|^~\/]/;
  var doubleQuote = config.doubleQuote || "ident";   // "ident" or "string"
  var escapes = !!config.backslashEscapes;
  var stringPrefixes = asSet(config.stringPrefixes || "n x b");
  var escapePrefixes = asSet(config.escapePrefixes);
  var nestedComments = !!config.nestedComments;
  var lineComment = config.lineComment || "--";

  function word(stream) {
    stream.eatWhile(/[\w$]/);
    var w = stream.current().toLowerCase();
    // A name after a dot is a column or table, whatever it spells.
    if (stream.start > 0 && stream.string.charAt(stream.start - 1) == ".") return null;
    if (has(atoms, w)) return "atom";
    if (has(keywords, w)) return "keyword";
    if (has(types, w)) return "type";
    if (has(builtins, w) && stream.match(/^\s*\(/, false)) return "builtin";
    return null;
  }

  function tokenBase(stream, state) {
    var ch = stream.peek();

    // MySQL wants white space after "--" ("1--1" is a subtraction).
    if (config.dashSpace ? stream.match(/^--(\s|$)/) : stream.match("--")) {
      stream.skipToEnd();
      return "comment";
    }
    if ((config.hashComments && ch == "#") || (config.slashComments && stream.match("//", false))) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("/*")) {
      state.mode = "comment";
      state.depth = 1;
      return readBlockComment(stream, state, nestedComments);
    }

    // Strings with a prefix: N'..', X'..', B'..', E'..', U&'..', q'[..]'.
    var pre = stream.match(/^(_\w+|[A-Za-z]{1,2}|U&)'/, false);
    if (pre) {
      var p = pre[1].toLowerCase();
      if (config.qQuotes && p == "q" && stream.match(/^q'[^\s]/i)) {
        var open = stream.current().charAt(2);
        var pairs = { "[": "]", "{": "}", "(": ")", "<": ">" };
        state.mode = "qstring";
        state.quote = (pairs[open] || open) + "'";
        return readQ(stream, state);
      }
      if (has(stringPrefixes, p) || has(escapePrefixes, p) || p == "u&") {
        stream.pos += pre[0].length;
        state.mode = "string";
        state.quote = "'";
        state.esc = escapes || has(escapePrefixes, p);
        return readString(stream, state, "string");
      }
    }

    if (ch == "'") {
      stream.next();
      state.mode = "string";
      state.quote = "'";
      state.esc = escapes;
      return readString(stream, state, "string");
    }
    if (ch == '"') {
      stream.next();
      state.mode = doubleQuote == "string" ? "string" : "ident";
      state.quote = '"';
      state.esc = doubleQuote == "string" && escapes;
      return readString(stream, state, doubleQuote == "string" ? "string" : "variable-2");
    }
    if (ch == "`" && config.backticks) {
      stream.next();
      state.mode = "ident";
      state.quote = "`";
      state.esc = false;
      return readString(stream, state, "variable-2");
    }
    if (ch == "[" && config.brackets && stream.match(/^\[[^\]\[]*\]/)) return "variable-2";

    if (config.dollarQuotes && stream.match(/^\$([A-Za-z_][\w]*)?\$/)) {
      state.mode = "dollar";
      state.tag = stream.current().slice(1, -1);
      return readDollar(stream, state);
    }
    if (config.dollarParams && stream.match(/^\$\d+/)) return "variable-2";
    if (config.substitutions && stream.match(/^\$\{[^}]*\}/)) return "variable-2";
    if (config.dollarVars && stream.match(/^\$[A-Za-z_][\w]*/)) return "variable-2";

    if (ch == "@" && config.atVars) {
      stream.next();
      if (stream.match(/^@?[A-Za-z_][\w$.]*/) || stream.match(/^\d+/)) return "variable-2";
      if (config.backticks && stream.match(/^`[^`]*`/)) return "variable-2";
      if (stream.match(/^'[^']*'/) || stream.match(/^"[^"]*"/)) return "variable-2";
      return "operator";
    }
    if (stream.match(":=")) return "operator";
    if (ch == "#" && config.tempTables && stream.match(/^##?[A-Za-z_]\w*/)) return "variable-2";
    if (ch == ":" && config.colonVars && stream.match(/^:[A-Za-z_][\w]*/)) return "variable-2";
    if (ch == "?" && config.questionParams && stream.match(/^\?\d*/)) return "variable-2";

    if (config.hexNumbers && stream.match(/^0x[0-9a-f]+/i)) return "number";
    if (config.hexNumbers && stream.match(/^0b[01]+/i)) return "number";
    if (stream.match(/^\d+(\.\d*)?(e[+-]?\d+)?/i) || stream.match(/^\.\d+(e[+-]?\d+)?/i)) {
      if (config.numberSuffixes) stream.match(config.numberSuffixes);
      return "number";
    }

    if (/[A-Za-z_\u00c0-\uffff]/.test(ch)) {
      stream.next();
      return word(stream);
    }

    if (config.castOperator && stream.match("::")) return "operator";
    if (operatorChars.test(ch)) {
      stream.next();
      stream.eatWhile(operatorChars);
      return "operator";
    }
    stream.next();
    if (ch == "(" || ch == ")") return "bracket";
    return null;
  }

  function readQ(stream, state) {
    var at = stream.string.indexOf(state.quote, stream.pos);
    if (at < 0) {
      stream.skipToEnd();
    } else {
      stream.pos = at + state.quote.length;
      state.mode = null;
    }
    return "string";
  }

  return {
    name: "sql",
    startState: function () {
      return { mode: null, quote: "", esc: false, depth: 0, tag: "" };
    },
    token: function (stream, state) {
      if (state.mode == "comment") return readBlockComment(stream, state, nestedComments);
      if (state.mode == "string") return readString(stream, state, "string");
      if (state.mode == "ident") return readString(stream, state, "variable-2");
      if (state.mode == "dollar") return readDollar(stream, state);
      if (state.mode == "qstring") return readQ(stream, state);
      if (stream.eatSpace()) return null;
      return tokenBase(stream, state);
    },
    languageData: {
      commentTokens: { line: lineComment, block: { open: "/*", close: "*/" } }
    }
  };
}

// Words most dialects share, from the standard's reserved words.
var standardKeywords =
  "absolute action add after all allocate alter and any are as asc assertion at authorization before begin between both " +
  "by call cascade cascaded case cast catalog check close collate collation column commit connect connection constraint " +
  "constraints continue convert corresponding create cross current current_date current_time current_timestamp " +
  "current_user cursor cycle deallocate declare default deferrable deferred delete desc describe descriptor " +
  "deterministic diagnostics disconnect distinct do domain drop each else elseif end end-exec escape except exception " +
  "exec execute exists exit external fetch first for foreign found from full function get global go goto grant group " +
  "handler having hold identity if immediate in indicator initially inner inout input insensitive insert intersect " +
  "interval into is isolation join key language last lateral leading leave left level like limit local loop match " +
  "merge method module names natural next no not of offset on only open option or order out outer output over " +
  "overlaps pad partial partition position precision prepare preserve primary prior privileges procedure public range " +
  "read recursive references referencing relative release repeat resignal restrict result return returns revoke right " +
  "role rollback rollup row rows savepoint schema scroll search second section select sensitive session session_user " +
  "set signal similar size some space specific sql sqlexception sqlstate sqlwarning start state static system_user " +
  "table temporary then to trailing transaction translation trigger undo union unique until update usage user using " +
  "value values view when whenever where while window with within without work write zone";

var standardTypes =
  "array bigint binary bit blob boolean char character clob date dec decimal double float int integer multiset national " +
  "nchar nclob numeric real smallint time timestamp varbinary varchar varying";

var standardBuiltins =
  "abs avg cardinality ceil ceiling char_length character_length coalesce count cume_dist dense_rank every exp extract " +
  "floor grouping lag lead ln lower max min mod nullif octet_length percent_rank power rank row_number sqrt stddev_pop " +
  "stddev_samp substring sum trim upper var_pop var_samp";

var mysqlKeywords = standardKeywords +
  " accessible algorithm analyze auto_increment btree change charset columns comment database databases definer delayed " +
  "delimiter distinctrow div dual duplicate engine engines event events explain fields flush force fulltext hash high_priority " +
  "ignore index indexes infile kill keys lines load lock low_priority modify optimize outfile processlist purge regexp rename " +
  "replace require rlike separator show spatial sql_big_result sql_calc_found_rows sql_small_result sql_no_cache " +
  "ssl starting status straight_join tables terminated truncate unlock unsigned use variables xor zerofill";
var mysqlTypes = standardTypes +
  " bool datetime enum geometry json linestring longblob longtext mediumblob mediumint mediumtext point polygon serial " +
  "text tinyblob tinyint tinytext year";
var mysqlBuiltins = standardBuiltins +
  " concat concat_ws curdate curtime date_add date_format date_sub datediff group_concat ifnull if instr json_extract " +
  "last_insert_id left length locate lpad ltrim now rand replace right round rpad rtrim sha2 md5 str_to_date " +
  "substring_index sysdate unix_timestamp uuid";

var mysqlConfig = {
  keywords: mysqlKeywords,
  types: mysqlTypes,
  builtins: mysqlBuiltins,
  atoms: "true false null unknown",
  doubleQuote: "string",
  backslashEscapes: true,
  backticks: true,
  hashComments: true,
  dashSpace: true,
  atVars: true,
  questionParams: true,
  hexNumbers: true,
  stringPrefixes: "n x b _utf8 _utf8mb4 _latin1 _binary"
};

export var standardSQL = sql({
  keywords: standardKeywords,
  types: standardTypes,
  builtins: standardBuiltins,
  atoms: "true false null unknown",
  questionParams: true,
  colonVars: true,
  stringPrefixes: "n x b"
});

export var msSQL = sql({
  keywords: standardKeywords +
    " backup break browse bulk checkpoint clustered compute containstable database dbcc deny disk distributed dump errlvl " +
    "file fillfactor freetext freetexttable holdlock identity_insert identitycol index kill lineno load nocheck " +
    "nocount nonclustered off offsets openquery openrowset openxml percent pivot plan print proc raiserror readtext " +
    "reconfigure replication restore revert rowcount rowguidcol rule save securityaudit setuser shutdown statistics " +
    "tablesample textsize top tran truncate try catch try_convert tsequal unpivot updatetext use waitfor writetext throw",
  types: standardTypes +
    " bit datetime datetime2 datetimeoffset hierarchyid image money ntext nvarchar smalldatetime smallmoney sql_variant " +
    "sysname text tinyint uniqueidentifier xml",
  builtins: standardBuiltins +
    " charindex choose concat convert datalength dateadd datediff datename datepart day eomonth format getdate getutcdate " +
    "iif isnull isnumeric len left ltrim month newid object_id patindex quotename replace replicate right round rtrim " +
    "scope_identity stuff string_agg sysdatetime year",
  atoms: "true false null unknown",
  brackets: true,
  atVars: true,
  tempTables: true,
  hexNumbers: true,
  stringPrefixes: "n"
});

export var mySQL = sql(mysqlConfig);

export var mariaDB = sql(Object.assign({}, mysqlConfig, {
  keywords: mysqlKeywords + " returning sequence system versioning period overlaps package body elsif",
  types: mysqlTypes + " inet4 inet6 uuid row"
}));

export var sqlite = sql({
  keywords: standardKeywords +
    " abort analyze attach autoincrement conflict database detach exclusive explain fail glob ignore index indexed " +
    "instead isnull notnull plan pragma query raise regexp reindex rename replace rowid strict vacuum virtual without",
  types: "integer real text blob numeric int boolean date datetime varchar",
  builtins: standardBuiltins +
    " changes char date datetime glob hex ifnull iif instr julianday last_insert_rowid length like likelihood " +
    "load_extension ltrim printf quote random randomblob replace round rtrim soundex strftime time total total_changes " +
    "typeof unicode unlikely zeroblob json json_extract group_concat",
  atoms: "true false null current_date current_time current_timestamp",
  backticks: true,
  brackets: true,
  atVars: true,
  colonVars: true,
  dollarVars: true,
  questionParams: true,
  hexNumbers: true,
  stringPrefixes: "x"
});

export var cassandra = sql({
  keywords: "add aggregate all allow alter and apply as asc authorize batch begin by called clustering columnfamily " +
    "compact contains count create custom delete desc describe distinct drop entries execute exists filtering finalfunc " +
    "from frozen full function functions grant if in index initcond input into is json key keys keyspace keyspaces " +
    "language limit list login materialized modify nologin norecursive nosuperuser not of on or order partition " +
    "password per permission permissions primary rename replace returns revoke role roles schema select set sfunc " +
    "static storage stype superuser table to token trigger truncate ttl type unlogged update use user users using " +
    "values view where with writetime",
  types: "ascii bigint blob boolean counter date decimal double duration float inet int list map set smallint text time " +
    "timestamp timeuuid tinyint tuple uuid varchar varint",
  builtins: "now uuid totimestamp todate tounixtimestamp mintimeuuid maxtimeuuid token ttl writetime count min max sum avg cast",
  atoms: "true false null nan infinity",
  slashComments: true,
  dollarQuotes: true,
  colonVars: true,
  questionParams: true,
  hexNumbers: true,
  stringPrefixes: ""
});

export var plSQL = sql({
  keywords: standardKeywords +
    " body bulk collect constant elsif exceptions forall loop minus nocopy others package pipe pipelined pragma raise " +
    "record ref reverse rowtype sequence subtype synonym type autonomous_transaction exception_init bulk_rowcount " +
    "connect prior start level nocycle sysdate systimestamp rownum rowid dbms_output put_line returning",
  types: standardTypes +
    " binary_double binary_float binary_integer long nvarchar2 pls_integer raw number simple_integer varchar2 urowid xmltype",
  builtins: standardBuiltins +
    " add_months decode greatest initcap instr last_day least length listagg lpad ltrim months_between next_day nvl nvl2 " +
    "regexp_like regexp_replace regexp_substr replace round rpad rtrim sign to_char to_date to_number to_timestamp trunc",
  atoms: "true false null",
  colonVars: true,
  qQuotes: true,
  stringPrefixes: "n"
});

export var hive = sql({
  keywords: standardKeywords +
    " add archive buckets clustered cluster compute data database databases dbproperties deferred distribute " +
    "explain extended fields format formatted function functions if index indexes inpath lateral lines load location " +
    "locks macro msck overwrite partitioned partitions purge reduce regexp rename replace rlike schemas semi serde " +
    "serdeproperties show skewed sort sorted stored tables tablesample tblproperties terminated transform truncate " +
    "unarchive use view",
  types: "array bigint binary boolean char date decimal double float int map smallint string struct timestamp tinyint " +
    "uniontype varchar",
  builtins: standardBuiltins +
    " collect_list collect_set concat concat_ws date_add date_sub datediff explode from_unixtime get_json_object " +
    "if instr length nvl posexplode regexp_extract regexp_replace size split to_date unix_timestamp",
  atoms: "true false null",
  doubleQuote: "string",
  backslashEscapes: true,
  backticks: true,
  substitutions: true,
  stringPrefixes: ""
});

export var pgSQL = sql({
  keywords: standardKeywords +
    " analyse analyze array_agg cluster concurrently conflict copy do elsif extension ilike immutable index listen " +
    "materialized notify nothing notnull owner perform plpgsql raise refresh reindex rename returning sequence setof " +
    "share stable strict tablespace truncate unlogged vacuum verbose volatile",
  types: standardTypes +
    " bigserial bit box bytea cidr circle citext daterange double inet int2 int4 int8 interval json jsonb line lseg " +
    "macaddr money numrange oid path point polygon regclass serial serial4 serial8 smallserial text timestamptz " +
    "timetz tsquery tsrange tstzrange tsvector uuid xml",
  builtins: standardBuiltins +
    " age array_agg array_length bool_and bool_or concat concat_ws current_setting date_part date_trunc format " +
    "generate_series greatest jsonb_agg jsonb_build_object json_agg json_build_object least left length now nextval " +
    "regexp_replace replace right split_part string_agg to_char to_date to_timestamp unnest",
  atoms: "true false null unknown",
  dollarQuotes: true,
  dollarParams: true,
  castOperator: true,
  nestedComments: true,
  operatorChars: /^[*+\-%<>!=&|^~\/#@?]/,
  stringPrefixes: "n x b",
  escapePrefixes: "e"
});

export var gql = sql({
  keywords: "select distinct on from where order by asc desc limit offset and or not in has ancestor descendant is " +
    "contains first last",
  types: "",
  builtins: "key datetime date time blob array user geopt count",
  atoms: "true false null",
  backticks: true,
  atVars: true,
  doubleQuote: "string",
  backslashEscapes: true,
  stringPrefixes: ""
});

export var gpSQL = sql({
  keywords: standardKeywords +
    " analyze distributed randomly replicated external web readable writable segment reject errors log location " +
    "format gpfdist resource queue elsif perform raise returning truncate vacuum ilike",
  types: standardTypes + " bigserial bytea inet json jsonb serial text timestamptz uuid",
  builtins: standardBuiltins + " array_agg concat date_trunc generate_series length now string_agg to_char to_date",
  atoms: "true false null unknown",
  dollarQuotes: true,
  dollarParams: true,
  castOperator: true,
  stringPrefixes: "n x b",
  escapePrefixes: "e"
});

export var sparkSQL = sql({
  keywords: standardKeywords +
    " anti cache clear cluster database databases distribute explain extended format formatted functions if ilike " +
    "lateral lazy list msck options overwrite partitioned pivot purge recover refresh regexp rename replace rlike " +
    "semi show sort stored tables tablesample tblproperties temp truncate uncache unpivot use view",
  types: "array bigint binary boolean byte char date decimal double float int integer long map short smallint string " +
    "struct timestamp tinyint varchar",
  builtins: standardBuiltins +
    " approx_count_distinct array_contains collect_list collect_set concat concat_ws date_add date_format datediff " +
    "explode from_json if ifnull length nvl regexp_extract size split to_date to_json to_timestamp",
  atoms: "true false null",
  doubleQuote: "string",
  backslashEscapes: true,
  backticks: true,
  substitutions: true,
  numberSuffixes: /^(bd|[lsyfd])\b/i,
  stringPrefixes: "x r"
});

export var esper = sql({
  keywords: "select from where and or not in between like regexp escape is group by having order asc desc limit " +
    "offset insert into istream rstream irstream output every first last snapshot all any some distinct as on " +
    "set delete update merge matched when then else end case create window variable schema context expression " +
    "index table pattern match_recognize measures define partition after skip past match unidirectional retain-union " +
    "retain-intersection join inner left right full outer unique prior prev prev_tail prev_window prev_count " +
    "exists until within terminated start initiated using named following at script dataflow for " +
    "import metadatasql sql events",
  types: "int integer long double float string boolean byte short char bigdecimal biginteger object",
  builtins: "avg count max min sum median stddev avedev rate window instanceof cast typeof coalesce current_timestamp " +
    "maxby minby sorted firstever lastever nth leaving",
  atoms: "true false null",
  doubleQuote: "string",
  backslashEscapes: true,
  slashComments: true,
  backticks: true,
  colonVars: true,
  questionParams: true,
  stringPrefixes: ""
});
