// NSIS installer scripts: commands, compiler directives (the names !define
// and !macro make marked as definitions), plug-in calls, variables and
// constants, strings with their $\ escapes, labels, numbers, and ; # and
// /* */ comments.
import { simpleMode } from "./simple-mode.js";

var commands = [
  "Abort AddBrandingImage AddSize AllowRootDirInstall AllowSkipFiles AutoCloseWindow BGFont BGGradient",
  "BrandingText BringToFront Call CallInstDLL Caption ChangeUI CheckBitmap ClearErrors CompletedText",
  "ComponentText CopyFiles CRCCheck CreateDirectory CreateFont CreateShortcut Delete DeleteINISec DeleteINIStr",
  "DeleteRegKey DeleteRegValue DetailPrint DetailsButtonText DirText DirVar DirVerify EnableWindow",
  "EnumRegKey EnumRegValue Exch Exec ExecShell ExecShellWait ExecWait ExpandEnvStrings File FileBufSize",
  "FileClose FileErrorText FileOpen FileRead FileReadByte FileReadUTF16LE FileReadWord FileSeek FileWrite",
  "FileWriteByte FileWriteUTF16LE FileWriteWord FindClose FindFirst FindNext FindWindow FlushINI",
  "Function FunctionEnd GetCurInstType GetCurrentAddress GetDlgItem GetDLLVersion GetDLLVersionLocal",
  "GetErrorLevel GetFileTime GetFileTimeLocal GetFullPathName GetFunctionAddress GetInstDirError",
  "GetKnownFolderPath GetLabelAddress GetTempFileName GetWinVer Goto HideWindow Icon IfAbort IfErrors",
  "IfFileExists IfRebootFlag IfRtlLanguage IfShellVarContextAll IfSilent InitPluginsDir InstallButtonText",
  "InstallColors InstallDir InstallDirRegKey InstProgressFlags InstType InstTypeGetText InstTypeSetText",
  "Int64Cmp Int64CmpU Int64Fmt IntCmp IntCmpU IntFmt IntOp IntPtrCmp IntPtrCmpU IntPtrOp IsWindow",
  "LangString LicenseBkColor LicenseData LicenseForceSelection LicenseLangString LicenseText LoadAndSetImage",
  "LoadLanguageFile LockWindow LogSet LogText ManifestDPIAware ManifestSupportedOS MessageBox MiscButtonText",
  "Name Nop OutFile Page PageCallbacks PageEx PageExEnd PEAddResource PERemoveResource Pop Push Quit",
  "ReadEnvStr ReadINIStr ReadRegDWORD ReadRegStr Reboot RegDLL Rename RequestExecutionLevel ReserveFile",
  "Return RMDir SearchPath Section SectionEnd SectionGetFlags SectionGetInstTypes SectionGetSize",
  "SectionGetText SectionGroup SectionGroupEnd SectionIn SectionInstType SectionSetFlags SectionSetInstTypes",
  "SectionSetSize SectionSetText SendMessage SetAutoClose SetBrandingImage SetCompress SetCompressor",
  "SetCompressorDictSize SetCtlColors SetCurInstType SetDatablockOptimize SetDateSave SetDetailsPrint",
  "SetDetailsView SetErrorLevel SetErrors SetFileAttributes SetFont SetOutPath SetOverwrite SetRebootFlag",
  "SetRegView SetShellVarContext SetSilent ShowInstDetails ShowUninstDetails ShowWindow SilentInstall",
  "SilentUnInstall Sleep SpaceTexts StrCmp StrCmpS StrCpy StrLen SubCaption Target Unicode UninstallButtonText",
  "UninstallCaption UninstallIcon UninstallSubCaption UninstallText UninstPage UnRegDLL Var VIAddVersionKey",
  "VIFileVersion VIProductVersion WindowIcon WriteINIStr WriteRegBin WriteRegDWORD WriteRegExpandStr",
  "WriteRegMultiStr WriteRegNone WriteRegStr WriteUninstaller XPStyle"
].join(" ").split(" ").join("|");

var directives = "addincludedir|addplugindir|appendfile|assert|cd|define|delfile|echo|else|endif|error|execute|" +
  "finalize|getdllversion|gettlbversion|if|ifdef|ifmacrodef|ifmacrondef|ifndef|include|insertmacro|macro|" +
  "macroend|macroundef|makensis|packhdr|pragma|searchparse|searchreplace|system|tempfile|undef|uninstfinalize|" +
  "verbose|warning";

var constants = "HKCR|HKEY_CLASSES_ROOT|HKLM|HKEY_LOCAL_MACHINE|HKCU|HKEY_CURRENT_USER|HKU|HKEY_USERS|HKCC|" +
  "HKEY_CURRENT_CONFIG|HKDD|HKEY_DYN_DATA|HKPD|HKEY_PERFORMANCE_DATA|SHCTX|SHELL_CONTEXT|" +
  "MB_OK|MB_OKCANCEL|MB_ABORTRETRYIGNORE|MB_RETRYCANCEL|MB_YESNO|MB_YESNOCANCEL|MB_ICONEXCLAMATION|" +
  "MB_ICONINFORMATION|MB_ICONQUESTION|MB_ICONSTOP|MB_USERICON|MB_TOPMOST|MB_SETFOREGROUND|MB_RIGHT|" +
  "MB_RTLREADING|MB_DEFBUTTON1|MB_DEFBUTTON2|MB_DEFBUTTON3|MB_DEFBUTTON4|IDABORT|IDCANCEL|IDIGNORE|IDNO|" +
  "IDOK|IDRETRY|IDYES|true|false|on|off|force|show|hide|nevershow|normal|silent|silentlog|auto|admin|user|" +
  "highest|none|zlib|bzip2|lzma|all|current|try|ifnewer|ifdiff|lastused|listonly|textonly|both|top|left|" +
  "bottom|right|custom|license|components|directory|instfiles|uninstConfirm";

var variables = /\$(?:\{[^}\s]*\}?|\([^)\s]*\)?|[0-9]|R[0-9]|INSTDIR|OUTDIR|CMDLINE|LANGUAGE|PROGRAMFILES(?:32|64)?|COMMONFILES(?:32|64)?|DESKTOP|EXEDIR|EXEFILE|EXEPATH|WINDIR|SYSDIR|TEMP|STARTMENU|SMPROGRAMS|SMSTARTUP|QUICKLAUNCH|DOCUMENTS|SENDTO|RECENT|FAVORITES|MUSIC|PICTURES|VIDEOS|NETHOOD|FONTS|TEMPLATES|APPDATA|LOCALAPPDATA|PRINTHOOD|INTERNET_CACHE|COOKIES|HISTORY|PROFILE|ADMINTOOLS|RESOURCES|RESOURCES_LOCALIZED|CDBURN_AREA|HWNDPARENT|PLUGINSDIR|[A-Za-z_][\w.]*)/;

function stringRules(quote) {
  return [
    { regex: /\$\\./, token: "string-2" },
    { regex: /\$\$/, token: "string-2" },
    { regex: variables, token: "variable-2" },
    { regex: quote, token: "string", pop: true },
    { regex: new RegExp("[^$" + quote.source + "]+"), token: "string" },
    { regex: /\$/, token: "string" }
  ];
}

export var nsis = simpleMode({
  start: [
    { regex: /\/\*/, token: "comment", push: "comment" },
    { regex: /[;#].*/, token: "comment" },
    { regex: /\\$/, token: "operator" },
    { regex: /"/, token: "string", push: "dq" },
    { regex: /'/, token: "string", push: "sq" },
    { regex: /`/, token: "string", push: "bq" },
    { regex: /(!(?:define|macro))(\s+)((?:\/\w+)?)(\s*)([A-Za-z_][\w.]*)/i, token: ["meta", null, "atom", null, "def"] },
    { regex: new RegExp("!(?:" + directives + ")\\b", "i"), token: "meta" },
    { regex: /[A-Za-z_]\w*::[A-Za-z_]\w*/, token: "builtin" },
    { regex: /(\s*)([A-Za-z_.][\w.]*:)(?=\s|$)/, token: [null, "tag"], sol: true },
    { regex: /(Function|Var)(\s+)((?:\/\w+)?)(\s*)([A-Za-z_.][\w.]*)/i, token: ["keyword", null, "atom", null, "def"] },
    { regex: new RegExp("(?:" + commands + ")(?![\\w.])", "i"), token: "keyword" },
    { regex: new RegExp("(?:un\\.)?(?:" + constants + ")(?![\\w.])"), token: "atom" },
    { regex: variables, token: "variable-2" },
    { regex: /\/[A-Za-z_]\w*(?:=\S*)?/, token: "atom" },
    { regex: /0x[0-9a-fA-F]+|\d+(?:\.\d+)?/, token: "number" },
    { regex: /[-+*\/%|&^~!<>=]+/, token: "operator" },
    { regex: /[A-Za-z_][\w.]*/, token: null }
  ],
  comment: [
    { regex: /[^*]*\*\//, token: "comment", pop: true },
    { regex: /.*/, token: "comment" }
  ],
  dq: stringRules(/"/),
  sq: stringRules(/'/),
  bq: stringRules(/`/)
}, {
  name: "nsis",
  languageData: { commentTokens: { line: ";", block: { open: "/*", close: "*/" } } }
});
