/* A plug-in for the host's tests, written in plain C against the interface
 * header alone. What it is (name, group, version, kind) is fixed when it is
 * built; what it does in a run is read from the table plug_script of the
 * program's database (one action per row), and everything it is handed and
 * does is written into the table plug_report (key, value), both through the
 * connection the host shares with it.
 *
 * Actions: "refuse" (Initalize answers 0), "restore" (sends code 8 with
 * wParam 42 to the main window), "refresh" (posts code 7), "close" (posts
 * "plug-in closed" at the end of Run), "close_nested" (posts "plug-in
 * closed", then sends code 100 to the main window, whose handler runs the
 * event loop, then reports "after_nested"), "bad_message" (posts a message
 * that is not WM_USER). Without "close" the library stays loaded. */
#include "plugin_api/kt_plugin.h"

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#ifndef TESTPLUG_NAME
#define TESTPLUG_NAME "TestPlug"
#endif
#ifndef TESTPLUG_GROUP
#define TESTPLUG_GROUP "Executable"
#endif
#ifndef TESTPLUG_VERSION
#define TESTPLUG_VERSION "3.0.0.0"
#endif
#ifndef TESTPLUG_KIND
#define TESTPLUG_KIND "Exec"
#endif

static sqlite3* g_db;
static kt_handle g_id;
static kt_handle g_app;
static const kt_handle* g_main;
static const kt_host_api* g_host;

static void report(const char* key, const char* value)
{
    sqlite3_stmt* st = NULL;
    if (!g_db || sqlite3_prepare_v2(g_db, "insert into plug_report (key, value) values (?, ?)", -1, &st, NULL) != SQLITE_OK)
        return;
    sqlite3_bind_text(st, 1, key, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, value ? value : "<null>", -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
}

static void report_number(const char* key, long long value)
{
    char text[32];
    snprintf(text, sizeof text, "%lld", value);
    report(key, text);
}

static void report_address(const char* key, const void* p)
{
    char text[32];
    snprintf(text, sizeof text, "%llu", (unsigned long long)(uintptr_t)p);
    report(key, text);
}

static int asked(const char* action)
{
    sqlite3_stmt* st = NULL;
    int found = 0;
    if (!g_db || sqlite3_prepare_v2(g_db, "select 1 from plug_script where action = ?", -1, &st, NULL) != SQLITE_OK)
        return 0;
    sqlite3_bind_text(st, 1, action, -1, SQLITE_TRANSIENT);
    found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

#ifndef TESTPLUG_NO_GETINFO
static kt_info_block g_info;

KT_EXPORT const kt_info_block* GetInfo(void)
{
    memset(&g_info, 0, sizeof g_info);
    g_info.slot[KT_INFO_PLUG_NAME] = TESTPLUG_NAME;
    g_info.slot[KT_INFO_PLUG_GROUP] = TESTPLUG_GROUP;
    g_info.slot[KT_INFO_PLUG_VERSION] = TESTPLUG_VERSION;
    g_info.slot[KT_INFO_PLUG_KIND] = TESTPLUG_KIND;
    g_info.slot[KT_INFO_PLUG_IDENT] = "lb01";
    g_info.slot[KT_INFO_PLUG_SPARE1] = "None";
    g_info.slot[KT_INFO_PLUG_SPARE2] = "None";
    /* Never read by the host. */
    g_info.slot[9] = "not for the host";
    return &g_info;
}
#endif

KT_EXPORT int32_t Initalize(void*** data_block_var)
{
    void** s = *data_block_var;
    const kt_info_block* info = (const kt_info_block*)s[KT_SLOT_INFO_BLOCK];
    const char* const* idents = (const char* const*)s[KT_SLOT_USER_IDENTS];
    const kt_skin_data* skin = (const kt_skin_data*)s[KT_SLOT_HOST_SKIN_DATA];
    char key[16];
    int i;

    g_db = *(struct sqlite3* const*)s[KT_SLOT_HOST_DATABASE];
    g_id = *(const kt_handle*)s[KT_SLOT_MODULE_HANDLE];
    g_app = *(const kt_handle*)s[KT_SLOT_HOST_APP_HANDLE];
    g_main = (const kt_handle*)s[KT_SLOT_HOST_MAIN_WINDOW];
    g_host = (const kt_host_api*)s[KT_SLOT_HOST_API];

    report("init", "1");
    report_number("app", (long long)g_app);
    report_address("module", (const void*)g_id);
    report_address("db", g_db);
    for (i = 0; i <= 9; ++i) {
        snprintf(key, sizeof key, "info%d", i);
        report(key, info->slot[i]);
    }
    report("info1007", info->slot[KT_INFO_SLOTS - 1]);
    report("slot4", s[KT_SLOT_RESERVED4] ? "set" : "null");
    report("slot9", s[KT_SLOT_RESERVED9] ? "set" : "null");
    report_address("slot8", s[KT_SLOT_SECTION_HISTORY_GRID]);
    report("ident0", idents[0]);
    report("ident1", idents[1]);
    report("ident2", idents[2]);
    report_number("row", *(const int32_t*)s[KT_SLOT_CURRENT_ROW_ID]);
    report_number("volume", *(const int32_t*)s[KT_SLOT_CURRENT_VOLUME_ID]);
    report_number("main", (long long)*g_main);
    report_number("api_size", g_host->size == sizeof(kt_host_api));
    report_number("api_version", g_host->abi_version);
    report_number("skin_size", skin->size == sizeof(kt_skin_data));
    report("skin_file", skin->skin_file);

    if (asked("refuse")) {
        report("refused", "1");
        return 0;
    }
    return 1;
}

KT_EXPORT void Run(void)
{
    report("run", "1");
    if (asked("bad_message"))
        report_number("bad_message", g_host->post_message(g_app, KT_WM_USER + 1, g_id, KT_CODE_PLUGIN_CLOSED));
    if (asked("restore"))
        report_number("restore_result", (long long)g_host->send_message(*g_main, KT_WM_USER, 42, KT_CODE_RESTORE_VERSION));
    if (asked("refresh"))
        report_number("refresh", g_host->post_message(g_app, KT_WM_USER, 0, KT_CODE_REFRESH_LISTS));
    if (asked("close_nested")) {
        g_host->post_message(g_app, KT_WM_USER, g_id, KT_CODE_PLUGIN_CLOSED);
        g_host->send_message(*g_main, KT_WM_USER, g_id, 100);
        report("after_nested", "1");
    }
    if (asked("close"))
        g_host->post_message(g_app, KT_WM_USER, g_id, KT_CODE_PLUGIN_CLOSED);
}

KT_EXPORT void MyIdle(void)
{
    report("idle", "1");
}

KT_EXPORT int32_t GetData(intptr_t value)
{
    (void)value;
    return 1;
}

KT_EXPORT int32_t PutData(intptr_t value)
{
    (void)value;
    return 1;
}

KT_EXPORT void Release(void) {}
