#pragma once
// Every section and key of KtOffline.ini with the default the program uses
// when the key is missing. Nobody types a key string twice: read and write
// through these constants. A default of "-1" means "the key's own name"
// for the shared reader (Settings::ReadIniValue).

namespace kt {

struct SettingKey {
    const char* section;
    const char* key;
    const char* defaultValue;
};

namespace sk {

// [COMMON]
inline constexpr SettingKey AloneInTheDark{"COMMON", "ALONE_IN_THE_DARK", "1"};
inline constexpr SettingKey DbPath{"COMMON", "DB_PATH", ""};
inline constexpr SettingKey DispatherPath{"COMMON", "DISPATHER_PATH", "1"};
inline constexpr SettingKey NoticePath{"COMMON", "NOTICE_PATH", ""};   // default built from the site's host (SiteAddress.h)
inline constexpr SettingKey NewsPath{"COMMON", "NEWS_PATH", "1"};
inline constexpr SettingKey UseOnlyOnePhoto{"COMMON", "USE_ONLY_ONE_PHOTO", "1"};
inline constexpr SettingKey LastDir{"COMMON", "LAST_DIR", "-1"};
inline constexpr SettingKey ClName{"COMMON", "CL_NAME", ""};
inline constexpr SettingKey ClMainName{"COMMON", "CL_MAINNAME", ""};
inline constexpr SettingKey ClEmail{"COMMON", "CL_EMAIL", ""};
inline constexpr SettingKey ClRem{"COMMON", "CL_REM", ""};
inline constexpr SettingKey LastTown{"COMMON", "LAST_TOWN", "Vladivostok"};          // the editors' default
inline constexpr SettingKey LastTownMain{"COMMON", "LAST_TOWN", "-1"};               // main window, LoadDictionaries, wheels editor

// [Path]
inline constexpr SettingKey Skin{"Path", "Skin", "Skins\\first\\skin.ini"};

// [CONNECT]
inline constexpr SettingKey ProxyServer{"CONNECT", "ProxyServer", ""};
inline constexpr SettingKey ProxyPort{"CONNECT", "ProxyPort", ""};
inline constexpr SettingKey ProxyUsername{"CONNECT", "ProxyUsername", ""};
inline constexpr SettingKey ProxyPassword{"CONNECT", "ProxyPassword", ""};
inline constexpr SettingKey ShowParamProxy{"CONNECT", "ShowParamProxy", "-1"};
inline constexpr SettingKey Timeout{"CONNECT", "Timeout", "0"};

// [HANDBOOK]; "<table>_download" keys are built by the directories update.
inline constexpr SettingKey UpdatePath{"HANDBOOK", "UPDATE_PATH", ""};   // default built from the site's host
inline constexpr const char* HandbookSection = "HANDBOOK";
inline constexpr const char* DownloadSuffix = "_download";

// [FULLSYNC]
inline constexpr SettingKey SyncType{"FULLSYNC", "SYNCTYPE", "ALL"};
inline constexpr SettingKey SyncKind{"FULLSYNC", "SYNCKIND", "DET"};
inline constexpr SettingKey CustomConst{"FULLSYNC", "CUSTOMCONST", "LAST2MONTH"};
inline constexpr SettingKey FromDate{"FULLSYNC", "FROMDATE", "0"};
inline constexpr SettingKey ToDate{"FULLSYNC", "TODATE", "0"};

// [TRACE]
inline constexpr SettingKey WriteLog{"TRACE", "WRITE_LOG", "no"};
inline constexpr SettingKey DaGet{"TRACE", "DA_GET", "none"};
inline constexpr SettingKey DaPut{"TRACE", "DA_PUT", "none"};

// [Plus]
inline constexpr SettingKey OtherSite{"Plus", "OtherSite", "KtOffline.ini"};

// [Grid]: keys "1", "2", ... over all list columns.
inline constexpr const char* GridSection = "Grid";

// [DEFAULT_DATA]: the editors' last choices.
inline constexpr const char* DefaultDataSection = "DEFAULT_DATA";
inline constexpr SettingKey HavePts{"DEFAULT_DATA", "HAVE_PTS", "1"};
inline constexpr SettingKey EngType{"DEFAULT_DATA", "ENG_TYPE", "0"};
inline constexpr SettingKey ACurr{"DEFAULT_DATA", "A_CURR", "0"};
inline constexpr SettingKey TypeA{"DEFAULT_DATA", "TYPE_A", "3"};
inline constexpr SettingKey APrivod{"DEFAULT_DATA", "A_PRIVOD", "0"};
inline constexpr SettingKey OptionsSet{"DEFAULT_DATA", "OPTIONS_SET", "0"};
inline constexpr SettingKey TypeS{"DEFAULT_DATA", "TYPE_S", "0"};
inline constexpr SettingKey SCurr{"DEFAULT_DATA", "S_CURR", "0"};
inline constexpr SettingKey TypeM{"DEFAULT_DATA", "TYPE_M", "0"};
inline constexpr SettingKey MCurr{"DEFAULT_DATA", "M_CURR", "0"};
inline constexpr SettingKey TypeW{"DEFAULT_DATA", "TYPE_W", "0"};
inline constexpr SettingKey TypeWl{"DEFAULT_DATA", "TYPE_WL", "0"};
inline constexpr SettingKey WCurr{"DEFAULT_DATA", "W_CURR", "0"};          // boats and wheels share it
inline constexpr SettingKey CatTu{"DEFAULT_DATA", "CAT_Tu", ""};            // default: the list's current choice
inline constexpr SettingKey TypeTu{"DEFAULT_DATA", "TYPE_Tu", ""};          // default: the list's current choice
inline constexpr SettingKey TuCurr{"DEFAULT_DATA", "Tu_CURR", "0"};
inline constexpr SettingKey PresTu{"DEFAULT_DATA", "PRES_Tu", "1"};
inline constexpr SettingKey SeasT{"DEFAULT_DATA", "SEAS_T", "0"};
inline constexpr SettingKey TyCurr{"DEFAULT_DATA", "Ty_CURR", "0"};
inline constexpr SettingKey ComplT{"DEFAULT_DATA", "COMPL_T", "0"};
inline constexpr SettingKey CatT{"DEFAULT_DATA", "CAT_T", "0"};
inline constexpr SettingKey SeasTw{"DEFAULT_DATA", "SEAS_TW", "0"};
inline constexpr SettingKey TwCurr{"DEFAULT_DATA", "TW_CURR", "0"};
inline constexpr SettingKey CondTw{"DEFAULT_DATA", "COND_TW", " "};
inline constexpr SettingKey ComplTw{"DEFAULT_DATA", "COMPL_TW", "0"};
inline constexpr SettingKey CatTw{"DEFAULT_DATA", "CAT_TW", "0"};
inline constexpr SettingKey PcdTw{"DEFAULT_DATA", "PCD_TW", "0"};
inline constexpr SettingKey ComplW{"DEFAULT_DATA", "COMPL_W", "0"};
inline constexpr SettingKey PcdW{"DEFAULT_DATA", "PCD_W", "0"};
inline constexpr SettingKey SndCurr{"DEFAULT_DATA", "Snd_CURR", "0"};
inline constexpr SettingKey SndTyp{"DEFAULT_DATA", "Snd_Typ", "0"};
inline constexpr SettingKey SndCond{"DEFAULT_DATA", "Snd_COND", " "};
inline constexpr SettingKey SndTown{"DEFAULT_DATA", "snd_town", ""};
inline constexpr SettingKey PwpPartName{"DEFAULT_DATA", "PwP_PartName", ""};
inline constexpr SettingKey PwpCurr{"DEFAULT_DATA", "PwP_CURR", "0"};
inline constexpr SettingKey MtpCurr{"DEFAULT_DATA", "MtP_CURR", "0"};
inline constexpr SettingKey MtpType{"DEFAULT_DATA", "MtP_TYPE", "0"};

} // namespace sk
} // namespace kt
