/* The interface between KtOffline and its plug-in libraries (*.ktp).
 *
 * Shared by the program and every plug-in; nothing else of the program is
 * visible to a plug-in. Plain C types only; no C++ exception crosses it
 * (every export catches everything). Strings are NUL-terminated UTF-8;
 * each side copies what it keeps.
 *
 * A plug-in is a shared library "<Name>.ktp" exporting exactly the
 * functions declared at the end (the spelling "Initalize" is part of the
 * interface), everything else hidden. The host looks for "*.ktp" in the
 * program folder's "Plug-ins/", the program folder, then the absolute
 * folders of PATH; it loads a file with dlopen (RTLD_NOW | RTLD_LOCAL).
 *
 * Life of a library, as the host sees it:
 *   scan:  load, GetInfo (the host copies slots 0-6 at once), unload;
 *   run:   load, Initalize (data block), Run when Initalize said ready;
 *          MyIdle on every host idle while it stays loaded;
 *   close: the plug-in posts "plug-in closed" (code 1) to the application
 *          window as the last step of its work; the host unloads it, but
 *          never while its Initalize or Run is still on the stack.
 * Libraries still loaded when the program ends stay loaded; no export is
 * called at the end. Everything runs on the program's user-interface
 * thread. A plug-in talks back only by messages (WM_USER with a code in
 * lParam) through the host-services table in slot 10 of the data block.
 */
#ifndef KT_PLUGIN_H
#define KT_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KT_PLUGIN_ABI_VERSION 1
#define KT_EXPORT __attribute__((visibility("default")))

/* The only message number of the protocol. */
#define KT_WM_USER 0x0400u

/* Message codes, carried in lParam. */
enum kt_msg_code {
    KT_CODE_PLUGIN_CLOSED = 1,   /* posted to the application window; wParam = the plug-in's module id */
    KT_CODE_REFRESH_LISTS = 7,   /* application window; wParam ignored: reload every section list     */
    KT_CODE_RESTORE_VERSION = 8, /* sent to the main window; wParam = id of a history row             */
    KT_CODE_HISTORY_ERROR = 9,   /* sent to the main window; wParam = 0                               */
    KT_CODE_STATUS_CHANGED = 10, /* sent to the main window; wParam = the plug-in's module id         */
    KT_CODE_SHOW_MAIN = 11,      /* main window; wParam = 0: restore and bring to the front           */
    KT_CODE_MINIMIZE = 12        /* main window; wParam = 0: minimise the program                     */
};

/* A window or module id; 0 = none. */
typedef uintptr_t kt_handle;

/* The window ids the host hands out. */
enum { KT_WINDOW_APP = 1, KT_WINDOW_MAIN = 2 };

/* Information block: 1008 pointer-sized slots of strings (NULL or text).
 * GetInfo returns the library's own block, which stays readable until the
 * library is unloaded; the library fills slots 0-6, the host reads no
 * other. The host's copy handed to a run holds slots 0-8 as below, every
 * other slot NULL; its strings are the host's and are never freed while
 * the program runs. A plug-in copies sizeof(kt_info_block) bytes. */
#define KT_INFO_SLOTS 1008
typedef struct kt_info_block {
    const char* slot[KT_INFO_SLOTS];
} kt_info_block;

enum kt_info_slot {
    KT_INFO_PLUG_NAME = 0,
    KT_INFO_PLUG_GROUP = 1,
    KT_INFO_PLUG_VERSION = 2,     /* "a.b.c.d", four unsigned decimal numbers */
    KT_INFO_PLUG_KIND = 3,        /* "Exec", "Info", "Struct" or another (menu) kind, case ignored */
    KT_INFO_PLUG_IDENT = 4,       /* as returned by GetInfo */
    KT_INFO_SKIN_FILE = 4,        /* in the host's copy for a run: full path of the skin file */
    KT_INFO_PLUG_SPARE1 = 5,
    KT_INFO_PLUG_SPARE2 = 6,
    KT_INFO_CURRENT_USER_ID = 7,  /* host's copy: users.id of the logged-in user, "" before login */
    KT_INFO_PROGRAM_FOLDER = 8    /* host's copy: program folder with a trailing "/" */
};

/* The kinds (PlugKind, compared without regard to case). A library whose
 * kind or group is "Exec" is run by name; "Struct" is listed and never run;
 * "Info" is listed; any other kind is offered in the "Extensions" menu
 * under a sub-menu named after its group. */
#define KT_KIND_EXEC "Exec"
#define KT_KIND_STRUCT "Struct"
#define KT_KIND_INFO "Info"

/* Data block: 13 pointer-sized slots, each NULL or the address of a value
 * the host holds. Initalize receives the address of a host variable that
 * holds the address of slot 0. The block and everything it points to
 * belong to the host; a plug-in never writes or frees them. The values
 * stay valid while the program runs but are overwritten when the host
 * prepares the next run: a plug-in copies what it needs during Initalize
 * (slot 11 is read through its address whenever a message is sent). */
#define KT_DATA_SLOTS 13
enum kt_data_slot {
    KT_SLOT_HOST_APP_HANDLE = 0,      /* const kt_handle*: KT_WINDOW_APP                        */
    KT_SLOT_MODULE_HANDLE = 1,        /* const kt_handle*: this run's module id                 */
    KT_SLOT_INFO_BLOCK = 2,           /* const kt_info_block*: the host's copy for this run      */
    KT_SLOT_HOST_DATABASE = 3,        /* struct sqlite3* const*: the program's open connection   */
    KT_SLOT_RESERVED4 = 4,            /* NULL                                                    */
    KT_SLOT_USER_IDENTS = 5,          /* const char* const[3]: user_ident, disk_ident, id ("" before login) */
    KT_SLOT_HOST_SKIN_DATA = 6,       /* const kt_skin_data*                                     */
    KT_SLOT_CURRENT_ROW_ID = 7,       /* const int32_t*: id of the current ad, or -1             */
    KT_SLOT_SECTION_HISTORY_GRID = 8, /* const kt::TGridExt* (treegrid/HistoryGrid.h): the current section's history grid configuration when the plug-in name upper-cased is "HISTORY", else NULL; never freed while the program runs */
    KT_SLOT_RESERVED9 = 9,            /* NULL                                                    */
    KT_SLOT_HOST_API = 10,            /* const kt_host_api*: the host's services                 */
    KT_SLOT_HOST_MAIN_WINDOW = 11,    /* const kt_handle*: KT_WINDOW_MAIN                        */
    KT_SLOT_CURRENT_VOLUME_ID = 12    /* const int32_t*: s_debris.id of the current sub-section, or -1 */
};

/* The skin, as a plug-in needs it to look like the program. */
typedef struct kt_skin_data {
    uint32_t size;             /* sizeof(kt_skin_data) */
    const char* skin_file;     /* full path of the skin file */
    const char* style_sheet;   /* the Qt style sheet the skin produced */
} kt_skin_data;

/* What a plug-in may ask of the host, in place of window-system calls.
 * Windows are named by the numbers of slots 0 and 11; the only message is
 * KT_WM_USER (any other is refused). Posting may be done from any thread;
 * sending from another thread blocks until the host has handled it. */
typedef struct kt_host_api {
    uint32_t size;          /* sizeof(kt_host_api) */
    uint32_t abi_version;   /* KT_PLUGIN_ABI_VERSION */
    /* Queued; returns at once: 1 = queued, 0 = unknown window. */
    int (*post_message)(kt_handle window, uint32_t msg, uintptr_t wparam, intptr_t lparam);
    /* Handled before it returns; the handler's result. */
    intptr_t (*send_message)(kt_handle window, uint32_t msg, uintptr_t wparam, intptr_t lparam);
    /* The host window's QWidget*, to parent a plug-in's dialogs (NULL when unknown). */
    void* (*window_widget)(kt_handle window);
} kt_host_api;

/* Exports. A plug-in defines exactly these (get_restruct_status only the
 * structure upgrade plug-in); the host binds them by name. */
KT_EXPORT const kt_info_block* GetInfo(void);
/* data_block_var: address of a variable holding the address of slot 0. Nonzero = ready. */
KT_EXPORT int32_t Initalize(void*** data_block_var);
KT_EXPORT void Run(void);
KT_EXPORT void MyIdle(void);
KT_EXPORT int32_t GetData(intptr_t value);   /* never called; returns 1 */
KT_EXPORT int32_t PutData(intptr_t value);   /* never called */
KT_EXPORT void Release(void);                /* never called */
/* Structure upgrade plug-in only: the current status text, owned by the plug-in. */
KT_EXPORT const char* get_restruct_status(void);

/* Function pointer types, for the host's dlsym. */
typedef const kt_info_block* (*kt_GetInfo_fn)(void);
typedef int32_t (*kt_Initalize_fn)(void***);
typedef void (*kt_Run_fn)(void);
typedef void (*kt_MyIdle_fn)(void);
typedef int32_t (*kt_GetData_fn)(intptr_t);
typedef int32_t (*kt_PutData_fn)(intptr_t);
typedef void (*kt_Release_fn)(void);
typedef const char* (*kt_get_restruct_status_fn)(void);

#ifdef __cplusplus
}
#endif

#endif /* KT_PLUGIN_H */
