// The eight SQL dialects: their lexical flags, character sets and word lists.
#include "stelvane_notes/src/editor/code/grammars/sql.h"

namespace stelvane::notes::code::grammars::sql {

namespace {

// The standard lists are those of plain SQL; most dialects add to them.
constexpr char kStandardKeywords[] =
    "absolute action add after all allocate alter and any are as asc assertion at "
    "authorization before begin between both breadth by call cascade cascaded case cast "
    "catalog check close collate collation column commit condition connect connection "
    "constraint constraints constructor continue corresponding count create cross cube "
    "current current_date current_default_transform_group "
    "current_transform_group_for_type current_path current_role current_time "
    "current_timestamp current_user cursor cycle data day deallocate declare default "
    "deferrable deferred delete depth deref desc describe descriptor deterministic "
    "diagnostics disconnect distinct do domain drop dynamic each else elseif end "
    "end-exec equals escape except exception exec execute exists exit external fetch "
    "first for foreign found from free full function general get global go goto grant "
    "group grouping handle having hold hour identity if immediate in indicator initially "
    "inner inout input insert intersect into is isolation join key language last lateral "
    "leading leave left level like limit local localtime localtimestamp locator loop map "
    "match method minute modifies module month names natural nesting new next no none "
    "not of old on only open option or order ordinality out outer output overlaps pad "
    "parameter partial path prepare preserve primary prior privileges procedure public "
    "read reads recursive redo ref references referencing relative release repeat "
    "resignal restrict result return returns revoke right role rollback rollup routine "
    "row rows savepoint schema scroll search second section select session session_user "
    "set sets signal similar size some space specific specifictype sql sqlexception "
    "sqlstate sqlwarning start state static system_user table temporary then "
    "timezone_hour timezone_minute to trailing transaction translation treat trigger "
    "under undo union unique unnest until update usage user using value values view when "
    "whenever where while with without work write year zone";

// Each line of a list but the last ends with a blank inside the quotes, because adjacent literals
// are glued together: without it, integer and interval would fuse into integerinterval and neither
// would be found. The last line needs none, since joined puts a blank between lists.
constexpr char kStandardTypes[] =
    "array binary bit boolean char character clob date decimal double float int integer "
    "interval large national nchar nclob numeric object precision real smallint time "
    "timestamp varchar varying";

// Joined to kStandardKeywords for PostgreSQL alone, so a word such as ilike is a Keyword there and
// a plain Identifier in the other dialects. Keep the words of kPostgresTypes out of it: _words
// stores types after keywords, so a word in both lists ends up as a Type.
constexpr char kPostgresKeywords[] =
    "abort abs absent access according ada admin aggregate alias also always analyse "
    "analyze array_agg array_max_cardinality asensitive assert assignment asymmetric "
    "atomic attach attribute attributes avg backward base64 begin_frame begin_partition "
    "bernoulli bit_length blocked bom cache called cardinality catalog_name ceil ceiling "
    "chain char_length character_length character_set_catalog character_set_name "
    "character_set_schema characteristics characters checkpoint class class_origin "
    "cluster coalesce cobol collation_catalog collation_name collation_schema collect "
    "column_name columns command_function command_function_code comment comments "
    "committed concurrently condition_number configuration conflict connection_name "
    "constant constraint_catalog constraint_name constraint_schema contains content "
    "control conversion convert copy corr cost covar_pop covar_samp csv cume_dist "
    "current_catalog current_row current_schema cursor_name database datalink datatype "
    "datetime_interval_code datetime_interval_precision db debug defaults defined "
    "definer degree delimiter delimiters dense_rank depends derived detach detail "
    "dictionary disable discard dispatch dlnewcopy dlpreviouscopy dlurlcomplete "
    "dlurlcompleteonly dlurlcompletewrite dlurlpath dlurlpathonly dlurlpathwrite "
    "dlurlscheme dlurlserver dlvalue document dump dynamic_function "
    "dynamic_function_code element elsif empty enable encoding encrypted end_frame "
    "end_partition endexec enforced enum errcode error event every exclude excluding "
    "exclusive exp explain expression extension extract family file filter final "
    "first_value flag floor following force foreach fortran forward frame_row freeze fs "
    "functions fusion generated granted greatest groups handler header hex hierarchy "
    "hint id ignore ilike immediately immutable implementation implicit import include "
    "including increment indent index indexes info inherit inherits inline insensitive "
    "instance instantiable instead integrity intersection invoker isnull key_member "
    "key_type label lag last_value lead leakproof least length library like_regex link "
    "listen ln load location lock locked log logged lower mapping matched materialized "
    "max max_cardinality maxvalue member merge message message_length "
    "message_octet_length message_text min minvalue mod mode more move multiset mumps "
    "name namespace nfc nfd nfkc nfkd nil normalize normalized nothing notice notify "
    "notnull nowait nth_value ntile nullable nullif nulls number occurrences_regex "
    "octet_length octets off offset oids operator options ordering others over overlay "
    "overriding owned owner parallel parameter_mode parameter_name "
    "parameter_ordinal_position parameter_specific_catalog parameter_specific_name "
    "parameter_specific_schema parser partition pascal passing passthrough password "
    "percent percent_rank percentile_cont percentile_disc perform period permission "
    "pg_context pg_datatype_name pg_exception_context pg_exception_detail "
    "pg_exception_hint placing plans pli policy portion position position_regex power "
    "precedes preceding prepared print_strict_params procedural procedures program "
    "publication query quote raise range rank reassign recheck recovery refresh "
    "regr_avgx regr_avgy regr_count regr_intercept regr_r2 regr_slope regr_sxx regr_sxy "
    "regr_syy reindex rename repeatable replace replica requiring reset respect restart "
    "restore result_oid returned_cardinality returned_length returned_octet_length "
    "returned_sqlstate returning reverse routine_catalog routine_name routine_schema "
    "routines row_count row_number rowtype rule scale schema_name schemas scope "
    "scope_catalog scope_name scope_schema security selective self sensitive sequence "
    "sequences serializable server server_name setof share show simple skip slice "
    "snapshot source specific_name sqlcode sqlerror sqrt stable stacked standalone "
    "statement statistics stddev_pop stddev_samp stdin stdout storage strict strip "
    "structure style subclass_origin submultiset subscription substring substring_regex "
    "succeeds sum symmetric sysid system system_time table_name tables tablesample "
    "tablespace temp template ties token top_level_count transaction_active "
    "transactions_committed transactions_rolled_back transform transforms translate "
    "translate_regex trigger_catalog trigger_name trigger_schema trim trim_array "
    "truncate trusted type types uescape unbounded uncommitted unencrypted unlink "
    "unlisten unlogged unnamed untyped upper uri use_column use_variable "
    "user_defined_type_catalog user_defined_type_code user_defined_type_name "
    "user_defined_type_schema vacuum valid validate validator value_of var_pop var_samp "
    "varbinary variable_conflict variadic verbose version versioning views volatile "
    "warning whitespace width_bucket window within wrapper xmlagg xmlattributes "
    "xmlbinary xmlcast xmlcomment xmlconcat xmldeclaration xmldocument xmlelement "
    "xmlexists xmlforest xmliterate xmlnamespaces xmlparse xmlpi xmlquery xmlroot "
    "xmlschema xmlserialize xmltable xmltext xmlvalidate yes";

// What MySQL adds after group_concat; MariaDB adds the same words.
constexpr char kMySqlSharedKeywords[] =
    "accessible algorithm analyze asensitive authors auto_increment autocommit avg "
    "avg_row_length binlog btree cache catalog_name chain change changed checkpoint "
    "checksum class_origin client_statistics coalesce code collations columns comment "
    "committed completion concurrent consistent contains contributors convert database "
    "databases day_hour day_microsecond day_minute day_second delay_key_write delayed "
    "delimiter des_key_file dev_pop dev_samp deviance directory disable discard "
    "distinctrow div dual dumpfile enable enclosed ends engine engines enum errors "
    "escaped even event events every explain extended fast field fields flush force "
    "found_rows fulltext grants handler hash high_priority hosts hour_microsecond "
    "hour_minute hour_second ignore ignore_server_ids import index index_statistics "
    "infile innodb insensitive insert_method install invoker iterate keys kill linear "
    "lines list load lock logs low_priority master master_heartbeat_period "
    "master_ssl_verify_server_cert masters max max_rows maxvalue message_text middleint "
    "migrate min min_rows minute_microsecond minute_second mod mode modify mutex "
    "mysql_errno no_write_to_binlog offline offset one online optimize optionally "
    "outfile pack_keys parser partition partitions password phase plugin plugins prev "
    "processlist profile profiles purge query quick range read_write rebuild recover "
    "regexp relaylog remove rename reorganize repair repeatable replace require resume "
    "rlike row_format rtree schedule schema_name schemas second_microsecond security "
    "sensitive separator serializable server share show slave slow snapshot soname "
    "spatial sql_big_result sql_buffer_result sql_cache sql_calc_found_rows sql_no_cache "
    "sql_small_result ssl starting starts std stddev stddev_pop stddev_samp storage "
    "straight_join subclass_origin sum suspend table_name table_statistics tables "
    "tablespace terminated triggers truncate uncommitted uninstall unlock upgrade use "
    "use_frm user_resources user_statistics utc_date utc_time utc_timestamp variables "
    "views warnings xa xor year_month zerofill";

// Words put here reach MariaDB and leave MySQL untouched, while a word added to
// kMySqlSharedKeywords reaches both dialects.
constexpr char kMariaDbOwnKeywords[] =
    "always generated groupby_concat hard persistent shutdown soft virtual";

// Takes the place of kStandardKeywords for MS SQL rather than adding to it, so a change to the
// standard list does not reach this dialect. Words such as cast, count, day, left, set and user
// are absent here and stand in kMsSqlBuiltins.
constexpr char kMsSqlStandardKeywords[] =
    "absolute action add after all allocate alter and any are as asc assertion at "
    "authorization before begin between both breadth by call cascade cascaded case "
    "catalog check close collate collation column commit condition connect connection "
    "constraint constraints constructor continue corresponding create cross cube current "
    "current_date current_default_transform_group current_transform_group_for_type "
    "current_path current_role current_time cursor cycle data deallocate declare default "
    "deferrable deferred delete depth deref desc describe descriptor deterministic "
    "diagnostics disconnect distinct do domain drop dynamic each else elseif end "
    "end-exec equals escape except exception exec execute exists exit external fetch "
    "first foreign found from free full function general get global go goto grant group "
    "handle having hold hour if immediate in indicator initially inner inout input "
    "insert intersect into is isolation join key language last lateral leading leave "
    "level like limit local localtime localtimestamp locator loop map match method "
    "minute modifies module names natural nesting new no none not of old on only open "
    "option or order ordinality out outer output overlaps pad parameter partial path "
    "prepare preserve primary prior privileges procedure public read reads recursive "
    "redo ref references referencing relative release repeat resignal restrict result "
    "return returns revoke role rollback rollup routine row rows savepoint schema scroll "
    "search second section select session sets signal similar size some specific "
    "specifictype sql sqlexception sqlstate sqlwarning start state static table "
    "temporary then timezone_hour timezone_minute to trailing transaction translation "
    "treat trigger under undo union unique unnest until update usage using values view "
    "when whenever where while with without work write zone";

// Both MS SQL keyword lists give Term::Keyword, so which of the two holds a word makes no
// difference to the tokens.
constexpr char kMsSqlOwnKeywords[] =
    "file raiserror fillfactor readtext reconfigure freetext freetexttable replication "
    "backup restore break revert browse bulk holdlock rowcount rowguidcol "
    "identity_insert rule checkpoint identitycol save clustered securityaudit index "
    "semantickeyphrasetable semanticsimilaritydetailstable semanticsimilaritytable "
    "compute contains setuser containstable shutdown kill statistics lineno load "
    "tablesample merge textsize nocheck nonclustered top tran database dbcc truncate off "
    "offsets tsequal deny unpivot disk updatetext distributed use dump over waitfor "
    "errlvl percent pivot plan within print writetext proc noexpand forceseek forcescan "
    "nolock nowait paglock readcommitted readcommittedlock readpast readuncommitted "
    "repeatableread rowlock serializable snapshot spatial_window_max_cells tablock "
    "tablockx updlock xlock keepidentity keepdefaults ignore_constraints ignore_triggers";

constexpr char kSqliteKeywords[] =
    "abort analyze attach autoincrement conflict database detach exclusive fail glob "
    "ignore index indexed instead isnull notnull offset plan pragma query raise regexp "
    "reindex rename replace temp vacuum virtual";

// The whole keyword list of CQL, which is not joined to kStandardKeywords. A standard keyword
// missing here, such as join, is therefore a plain Identifier in CQL, and a keyword added to the
// standard list has to be added here as well if CQL is to know it.
constexpr char kCqlKeywords[] =
    "add all allow alter and any apply as asc authorize batch begin by clustering "
    "columnfamily compact consistency count create custom delete desc distinct drop "
    "each_quorum exists filtering from grant if in index insert into key keyspace "
    "keyspaces level limit local_one local_quorum modify nan norecursive nosuperuser not "
    "of on one order password permission permissions primary quorum rename revoke schema "
    "select set storage superuser table three to token truncate ttl two type unlogged "
    "update use user users using values where with writetime infinity NaN";

// Which list a word stands in decides its term, whatever the word means: varchar2 is in
// kPlsqlTypes and gives Type, while pls_integer and binary_integer stand here and give Keyword.
constexpr char kPlsqlKeywords[] =
    "abort accept access arraylen assert assign attributes audit avg base_table "
    "binary_integer body char_base cluster clusters colauth comment compress connected "
    "constant crash currval data_base database dba debugoff debugon definition delay "
    "digits dispose elsif enable entry exception_init exchange exclusive fast file force "
    "form generic identified increment index indexes initial initrans interface library "
    "limited lock log logging master maxextents maxtrans member minextents minus "
    "mislabel mode modify multiset noaudit nocompress nologging noparallel nowait "
    "number_base off offline online package parallel partition pctfree pctincrease "
    "pctused pls_integer positive positiven pragma private raise range raw rebuild "
    "record refresh rename replace resource returning reverse rowid rowlabel rownum run "
    "segment separate share snapshot split statement storage subtype successful synonym "
    "tabauth tables tablespace task terminate truncate type unlimited unrecoverable "
    "unusable use validate variable views";

// Digits are word characters for the tokenizer, so int4 and macaddr8 are looked up whole. A type
// name of several words has to be listed word by word, as double and precision are in
// kStandardTypes, because a lookup covers one word at a time.
constexpr char kPostgresTypes[] =
    "bigint int8 bigserial serial8 varbit bool box bytea cidr circle float8 inet int4 "
    "json jsonb line lseg macaddr macaddr8 money pg_lsn point polygon float4 int2 "
    "smallserial serial2 serial serial4 text timetz timestamptz tsquery tsvector "
    "txid_snapshot uuid xml";

// Used by MySQL and, through the copy made in makeDialects, by MariaDB. Modifiers count as types
// too: in int unsigned, both words get Term::Type.
constexpr char kMySqlTypes[] =
    "bool blob long longblob longtext medium mediumblob mediumint mediumtext tinyblob "
    "tinyint tinytext text bigint int1 int2 int3 int4 int8 float4 float8 varbinary "
    "varcharacter datetime unsigned signed";

// Stands alone, without kStandardTypes, and so repeats the standard type names that MS SQL needs.
// Of those, char and nchar are left out and are listed in kMsSqlBuiltins, which makes them Builtin
// in this dialect.
constexpr char kMsSqlTypes[] =
    "national double varying precision array binary bit boolean character clob date "
    "decimal float int integer interval large nclob numeric object real smallint time "
    "timestamp varchar smalldatetime datetimeoffset datetime2 datetime bigint smallmoney "
    "tinyint money text nvarchar ntext varbinary image hierarchyid uniqueidentifier "
    "sql_variant xml";

// Close to kMySqlTypes but kept apart from it: int1, int3, int4 and datetime are types in MySQL
// and come out as Identifier in SQLite.
constexpr char kSqliteTypes[] =
    "bool blob long longblob longtext medium mediumblob mediumint mediumtext tinyblob "
    "tinyint tinytext text bigint int2 int8 unsigned signed";

// Unlike the CQL keywords, these are joined to the standard list. In map<text, int> the words map
// and text come from here and int from kStandardTypes, so all three give Type, with < and > read
// as operators.
constexpr char kCqlTypes[] =
    "ascii bigint blob counter frozen inet list map static text timeuuid tuple uuid "
    "varint";

// Joined to kStandardTypes for PLSQL. A size after the name is tokenized on its own: number(10)
// gives Type, ParenOpen, Number and ParenClose.
constexpr char kPlsqlTypes[] =
    "ascii bfile bfilename bigserial blob dec long number nvarchar nvarchar2 serial "
    "string text uid varchar2 xml";

// Built-ins are stored last in _words, so a word added here loses any keyword or type meaning it
// had in MySQL and MariaDB. It changes its look as well, because addStyles puts Builtin in one
// group with Identifier and not with Keyword or Type.
constexpr char kMySqlBuiltins[] =
    "charset clear edit ego help nopager notee nowarning pager print prompt quit rehash "
    "source status system tee";

// The list opens with words like cast, count, current_user and year, which are keywords in the
// dialects built on kStandardKeywords. In MS SQL they give Builtin and are styled like
// identifiers. Moving one of them back means removing it here, since adding it to a keyword list
// alone would be overruled by this one.
constexpr char kMsSqlBuiltins[] =
    "cast count current_timestamp current_user day for grouping identity left month next "
    "right session_user set space system_user user value year coalesce convert nullif "
    "try_convert opendatasource openquery openrowset openxml char nchar "
    "approx_count_distinct approx_percentile_cont approx_percentile_disc avg "
    "checksum_agg count_big grouping_id max min product stdev stdevp sum var varp "
    "ai_generate_embeddings ai_generate_chunks cume_dist first_value lag last_value lead "
    "percentile_cont percentile_disc percent_rank left_shift right_shift bit_count "
    "get_bit set_bit collationproperty tertiary_weights @@datefirst @@dbts @@langid "
    "@@language @@lock_timeout @@max_connections @@max_precision @@nestlevel @@options "
    "@@remserver @@servername @@servicename @@spid @@textsize @@version parse try_cast "
    "try_parse asymkey_id asymkeyproperty certproperty cert_id crypt_gen_random "
    "decryptbyasymkey decryptbycert decryptbykey decryptbykeyautoasymkey "
    "decryptbykeyautocert decryptbypassphrase encryptbyasymkey encryptbycert "
    "encryptbykey encryptbypassphrase hashbytes is_objectsigned key_guid key_id key_name "
    "signbyasymkey signbycert symkeyproperty verifysignedbycert verifysignedbyasymkey "
    "@@cursor_rows @@fetch_status cursor_status datalength ident_current ident_incr "
    "ident_seed sql_variant_property current_timezone current_timezone_id date_bucket "
    "dateadd datediff datediff_big datefromparts datename datepart datetime2fromparts "
    "datetimefromparts datetimeoffsetfromparts datetrunc eomonth getdate getutcdate "
    "isdate smalldatetimefromparts switchoffset sysdatetime sysdatetimeoffset "
    "sysutcdatetime timefromparts todatetimeoffset edit_distance "
    "edit_distance_similarity jaro_winkler_distance jaro_winkler_similarity "
    "edge_id_from_parts graph_id_from_edge_id graph_id_from_node_id node_id_from_parts "
    "object_id_from_edge_id object_id_from_node_id json isjson json_array json_contains "
    "json_modify json_object json_path_exists json_query json_value regexp_like "
    "regexp_replace regexp_substr regexp_instr regexp_count regexp_matches "
    "regexp_split_to_table abs acos asin atan atn2 ceiling cos cot degrees exp floor log "
    "log10 pi power radians rand round sign sin sqrt square tan choose greatest iif "
    "least @@procid app_name applock_mode applock_test assemblyproperty col_length "
    "col_name columnproperty databasepropertyex db_id db_name file_id file_idex "
    "file_name filegroup_id filegroup_name filegroupproperty fileproperty filepropertyex "
    "fulltextcatalogproperty fulltextserviceproperty index_col indexkey_property "
    "indexproperty object_definition object_id object_name object_schema_name "
    "objectproperty objectpropertyex original_db_name parsename schema_id schema_name "
    "scope_identity serverproperty stats_date type_id type_name typeproperty dense_rank "
    "ntile rank row_number publishingservername certenclosed certprivatekey "
    "database_principal_id has_dbaccess has_perms_by_name is_member is_rolemember "
    "is_srvrolemember loginproperty original_login permissions pwdencrypt pwdcompare "
    "sessionproperty suser_id suser_name suser_sid suser_sname user_id user_name ascii "
    "charindex concat concat_ws difference format len lower ltrim patindex quotename "
    "replace replicate reverse rtrim soundex str string_agg string_escape stuff "
    "substring translate trim unicode upper $partition @@error @@identity "
    "@@pack_received @@rowcount @@trancount binary_checksum checksum compress "
    "connectionproperty context_info current_request_id current_transaction_id "
    "decompress error_line error_message error_number error_procedure error_severity "
    "error_state formatmessage get_filestream_transaction_context getansinull host_id "
    "host_name isnull isnumeric min_active_rowversion newid newsequentialid rowcount_big "
    "session_context xact_state @@connections @@cpu_busy @@idle @@io_busy @@pack_sent "
    "@@packet_errors @@timeticks @@total_errors @@total_read @@total_write textptr "
    "textvalid columns_updated eventdata trigger_nestlevel vector_distance "
    "vectorproperty vector_search generate_series openjson predict string_split apply "
    "catch filter force include keep keepfixed modify optimize parameterization "
    "parameters partition recompile sequence";

// In SQLite, words such as explain, show and tables come from here and give Builtin, while MySQL
// lists the same three as keywords.
constexpr char kSqliteBuiltins[] =
    "auth backup bail changes clone databases dbinfo dump echo eqp explain fullschema "
    "headers help import imposter indexes iotrace lint load log mode nullvalue once "
    "print prompt quit restore save scanstats separator shell show stats system tables "
    "testcase timeout timer trace vfsinfo vfslist vfsname width";

// A word has its term within one dialect only, because each dialect gets a map of its own:
// autocommit is Builtin in PLSQL through this list and Keyword in MySQL.
constexpr char kPlsqlBuiltins[] =
    "appinfo arraysize autocommit autoprint autorecovery autotrace blockterminator break "
    "btitle cmdsep colsep compatibility compute concat copycommit copytypecheck define "
    "echo editfile embedded feedback flagger flush heading headsep instance linesize lno "
    "loboffset logsource longchunksize markup native newpage numformat numwidth pagesize "
    "pause pno recsep recsepchar repfooter repheader serveroutput shiftinout show "
    "showmode spool sqlblanklines sqlcase sqlcode sqlcontinue sqlnumber "
    "sqlpluscompatibility sqlprefix sqlprompt sqlterminator suffix tab term termout "
    "timing trimout trimspool ttitle underline verify version wrap";

// Chains word lists into one blank-separated string, in the order given, ready for the split in
// _words. joined({"null", "add all"}) gives "null add all".
QString joined(std::initializer_list<const char *> parts) {
    QString out;
    for (const char *part : parts) {
        // The blank keeps the last word of one list apart from the first word of the next. Without
        // it, the standard keywords followed by the PostgreSQL ones would hold zoneabort in place
        // of zone and abort. The test for an empty result avoids a blank at the front.
        if (!out.isEmpty()) out += u' ';
        out += QLatin1String(part);
    }
    return out;
}

constexpr char kBools[] = "false true";
// Default words for Term::Null, so unknown gets the same term as null. MS SQL sets a shorter list
// of its own.
constexpr char kNulls[] = "unknown null";

// Starts a dialect from its three character sets. All flags stay false through their defaults, and
// the keyword, type and built-in lists stay empty, so makeDialects has to set only what a dialect
// switches on and the lists it uses.
SqlDialectSpec dialect(const char *operators, const char *specialVars, const char *identifierQuotes) {
    SqlDialectSpec d;
    // The sets are tested one character at a time by _inString, so the order of the characters has
    // no meaning, and an operator such as >= needs only its single characters listed.
    d.operatorSymbols = QLatin1String(operators);
    d.specialVarChars = QLatin1String(specialVars);
    d.identifierQuoteChars = QLatin1String(identifierQuotes);
    d.bools = QLatin1String(kBools);
    d.nulls = QLatin1String(kNulls);
    return d;
}

// Builds the table in the order of the emplace_back calls. Each call copies the record, so a field
// set after it would not reach the table: finish a dialect before adding it.
std::vector<std::pair<QString, SqlDialectSpec>> makeDialects() {
    std::vector<std::pair<QString, SqlDialectSpec>> out;

    // The ? may stand alone or take a word with it, so both ? and ?1 read as one SpecialVar.
    SqlDialectSpec plain = dialect("*+-%<>!=&|~^/", "?", "\"");
    plain.keywords = QLatin1String(kStandardKeywords);
    plain.types = QLatin1String(kStandardTypes);
    out.emplace_back(QStringLiteral("SQL"), plain);

    // With no variable characters, @ and ? can serve as operator characters, so @> is a single
    // Operator. # is one too, which works because hashLineComments stays off; with that flag on,
    // the comment case would take # first.
    SqlDialectSpec postgres = dialect("+-*/<>=~!#%^&?`@|", "", "\"");
    // Makes $fn$ ... $fn$ one String, whatever quotes the text between the tags holds.
    postgres.dollarQuoteStrings = true;
    postgres.charsetLiterals = true;
    postgres.keywords = joined({kStandardKeywords, kPostgresKeywords});
    postgres.types = joined({kStandardTypes, kPostgresTypes});
    out.emplace_back(QStringLiteral("PostgreSQL"), postgres);

    // @ and ? start variables here, and the backtick is the only character that quotes a name.
    // Double quotes are left to doubleQuoteStrings below, so "a" is a String and `a` a
    // QuotedIdentifier.
    SqlDialectSpec mysql = dialect("*+-%<>!=&|^", "@?", "`");
    mysql.hashLineComments = true;
    // Only a blank after the two dashes makes a comment: -- note is one, while --note is read as
    // an operator followed by a word.
    mysql.dashCommentNeedsSpace = true;
    mysql.doubleQuoteStrings = true;
    // Lets 0b101 read as one Bits token. Without the flag, 0 would be a Number and b101 a word.
    // The quoted form b'101' needs no flag.
    mysql.bareBitLiterals = true;
    // Allows a prefix before a quoted string, so N'abc' and _utf8'abc' are each one String, prefix
    // included.
    mysql.charsetLiterals = true;
    mysql.types = joined({kStandardTypes, kMySqlTypes});
    mysql.builtins = QLatin1String(kMySqlBuiltins);
    // The copy is taken after the flags, types and built-ins are set and before the keywords. What
    // is set above this line holds for both dialects; what is set below has to be set for each.
    SqlDialectSpec mariadb = mysql;
    mysql.keywords = joined({kStandardKeywords, "group_concat", kMySqlSharedKeywords});
    mariadb.keywords = joined({kStandardKeywords, kMariaDbOwnKeywords, kMySqlSharedKeywords});
    out.emplace_back(QStringLiteral("MySQL"), mysql);
    out.emplace_back(QStringLiteral("MariaDB SQL"), mariadb);

    // MS SQL reads null as a keyword, and takes cast, count, left and the like as built-ins.
    SqlDialectSpec mssql = dialect("*+-%<>!=^&|/", "@", "\"[");
    // Puts null among the keywords, so it gets Term::Keyword and the keyword style, while unknown
    // remains the one word with Term::Null.
    mssql.keywords = joined({"null", kMsSqlStandardKeywords, kMsSqlOwnKeywords});
    mssql.types = QLatin1String(kMsSqlTypes);
    mssql.builtins = QLatin1String(kMsSqlBuiltins);
    mssql.nulls = QStringLiteral("unknown");
    out.emplace_back(QStringLiteral("MS SQL"), mssql);

    // : and $ start variables here, so :id and $id are each one SpecialVar. The variable test in
    // readToken runs before the one for punctuation, which would otherwise take the colon. Names
    // may be quoted with backticks or double quotes.
    SqlDialectSpec sqlite = dialect("*+-%<>!=&|/~", "@:?$", "`\"");
    sqlite.keywords = joined({kStandardKeywords, kSqliteKeywords});
    sqlite.types = joined({kStandardTypes, kSqliteTypes});
    sqlite.builtins = QLatin1String(kSqliteBuiltins);
    out.emplace_back(QStringLiteral("SQLite"), sqlite);

    SqlDialectSpec cql = dialect("*+-%<>!=&|~^/", "?", "\"");
    // // starts a comment although / is also an operator character: comments are tried first, so a
    // single / still gives an Operator.
    cql.slashLineComments = true;
    // Set without joined and without the standard list, so kCqlKeywords has to be complete by
    // itself.
    cql.keywords = QLatin1String(kCqlKeywords);
    cql.types = joined({kStandardTypes, kCqlTypes});
    out.emplace_back(QStringLiteral("CQL"), cql);

    SqlDialectSpec plsql = dialect("*/+-%<>!=~", "?", "\"");
    plsql.doubleQuoteStrings = true;
    plsql.charsetLiterals = true;
    // Turns on the q'[...]' form, in which single quotes may stand inside the text. Without the
    // flag, q would be read as a word and the quote after it would start an ordinary string.
    plsql.plsqlQuotedLiterals = true;
    plsql.keywords = joined({kStandardKeywords, kPlsqlKeywords});
    plsql.types = joined({kStandardTypes, kPlsqlTypes});
    plsql.builtins = QLatin1String(kPlsqlBuiltins);
    out.emplace_back(QStringLiteral("PLSQL"), plsql);
    return out;
}

} // namespace

// The table is built on the first call and never changes afterwards. References to it, and the
// pointers findDialect hands out, therefore stay valid while the program runs.
const std::vector<std::pair<QString, SqlDialectSpec>> &sqlDialects() {
    static const auto table = makeDialects();
    return table;
}

// Finds a dialect by its exact name, case included: MySQL is found, mysql gives a null pointer.
// Callers have to test the result, as sqlParser does before it throws.
const SqlDialectSpec *findDialect(QStringView name) {
    // The loop binds by reference, so the address returned is that of the record in the static
    // table. With a copy per step, the pointer would dangle as soon as the function returned.
    for (const auto &[key, dialect] : sqlDialects())
        if (key == name) return &dialect;
    return nullptr;
}

// The order of the store calls sets the priority, because a later insert replaces the term of a
// word already present. Built-ins win over types, types over keywords, and keywords over the null
// words.
QHash<QString, int> _words(const SqlDialectSpec &dialect) {
    QHash<QString, int> words;
    auto store = [&](const QString &list, int term) {
        // Words are stored as written, and readToken lowers the text before the lookup, so an
        // entry has to be in lower case to match. Empty parts are skipped, so an empty list adds
        // nothing and a doubled blank does no harm.
        for (const QString &word : list.split(u' ', Qt::SkipEmptyParts)) words.insert(word, term);
    };
    store(QStringLiteral("false true"), Term::Bool);
    store(dialect.nulls, Term::Null);
    // Stored after the null words, so null in the MS SQL keyword list is sure to end up as
    // Keyword.
    store(dialect.keywords, Term::Keyword);
    store(dialect.types, Term::Type);
    store(dialect.builtins, Term::Builtin);
    return words;
}

} // namespace stelvane::notes::code::grammars::sql
