// Stand-in for the Win32 user-mode API the plug-in uses: basic types, Win32 error codes, the
// registry (an in-memory HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT), module file names and string
// resources, and Sleep. Functions have C linkage as on the platform, so they never meet the
// driver's C++ functions of the same name in one process. Test controls: win32_sim.h.
#pragma once

#include <cstddef>
#include <cstdint>

// Same underlying types as the kernel stand-in, so both headers may meet in one source.
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef uint8_t BYTE;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef int32_t BOOL;
typedef char CHAR;
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* LPCTSTR;
typedef void* HANDLE;
typedef uintptr_t ULONG_PTR;
typedef uint32_t ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// ---------------------------------------------------------------- Win32 error codes
// Constants, not macros: the card SDK keeps same-named substitutes in its own namespace.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

// ---------------------------------------------------------------- modules
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// A module's string resource.
struct Win32StringResource {
  UINT id;
  LPCWSTR text;
};

extern "C" {

// Full path of the module `module` (any address inside a loaded shared object), null-terminated
// and truncated to `size` characters; returns the characters copied without the null, 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// Copies string resource `id` of `instance` into `buffer` (`max` characters with the null);
// returns its length, 0 when the module has no such string.
INT LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, INT max);
// Makes `strings` (static, `count` entries) the string resources of `instance`; null removes them.
void Win32RegisterStringResources(HINSTANCE instance, const Win32StringResource* strings, size_t count);

// 8-bit text of the ANSI code page (UTF-8 in the stand-in) to 16-bit text. `length` -1: up to the
// null, which is converted too. Returns the characters written (needed, when `size` is 0); 0 when
// they do not fit.
inline constexpr UINT CP_ACP = 0;
int MultiByteToWideChar(UINT codePage, DWORD flags, const CHAR* text, int length, LPWSTR out, int size);

// Pauses the calling thread on the kernel stand-in's clock (virtual in tests).
void Sleep(DWORD milliseconds);

}  // extern "C"

// ---------------------------------------------------------------- registry
struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

struct SECURITY_ATTRIBUTES;
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* PFILETIME;

extern "C" {

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// A null or empty name is the key's default value.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// Subkey names in case-insensitive order; `nameSize` in characters, the null excluded on return.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved, LPWSTR keyClass,
                   LPDWORD classSize, PFILETIME lastWrite);
// Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes a subkey with everything below it.
LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);
LONG RegCloseKey(HKEY key);

}  // extern "C"

// ---------------------------------------------------------------- windows and dialogs
// Headless: a dialog is its template's controls with their state, no drawing. Messages reach the
// dialog procedure synchronously on the calling thread.
struct HWND__;
typedef HWND__* HWND;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

#define MAKEINTRESOURCEW(i) ((LPCWSTR)(ULONG_PTR)(WORD)(i))
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)(((WORD)(low)) | (((DWORD)(WORD)(high)) << 16)))
#define LOWORD(l) ((WORD)((ULONG_PTR)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((ULONG_PTR)(l) >> 16) & 0xFFFF))

#define WM_DESTROY 0x0002u
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_NOTIFY 0x004Eu
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_TIMER 0x0113u

#define WM_USER 0x0400u
#define WM_APP 0x8000u

#define EN_CHANGE 0x0300u
#define BN_CLICKED 0u
#define CBN_SELCHANGE 1u

#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BST_UNCHECKED 0
#define BST_CHECKED 1

#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143u
#define CB_DELETESTRING 0x0144u
#define CB_GETCOUNT 0x0146u
#define CB_GETCURSEL 0x0147u
#define CB_GETLBTEXT 0x0148u
#define CB_GETLBTEXTLEN 0x0149u
#define CB_INSERTSTRING 0x014Au
#define CB_RESETCONTENT 0x014Bu
#define CB_SETCURSEL 0x014Eu
#define CB_GETITEMDATA 0x0150u
#define CB_SETITEMDATA 0x0151u

// Up-down, track-bar and progress-bar messages.
#define UDM_SETBUDDY 0x0469u
#define UDM_GETBUDDY 0x046Au
#define UDM_SETRANGE32 0x046Fu
#define UDM_GETRANGE32 0x0470u
#define UDM_SETPOS32 0x0471u
#define UDM_GETPOS32 0x0472u
#define TBM_GETPOS 0x0400u
#define TBM_GETRANGEMIN 0x0401u
#define TBM_GETRANGEMAX 0x0402u
#define TBM_SETPOS 0x0405u
#define TBM_SETRANGE 0x0406u
#define TBM_SETRANGEMIN 0x0407u
#define TBM_SETRANGEMAX 0x0408u
#define PBM_SETRANGE 0x0401u
#define PBM_SETPOS 0x0402u
#define PBM_SETRANGE32 0x0406u
#define PBM_GETRANGE 0x0407u
#define PBM_GETPOS 0x0408u
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)(((WORD)(low)) | (((DWORD)(WORD)(high)) << 16)))

// WM_NOTIFY records.
typedef uintptr_t UINT_PTR;
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
#define NM_CUSTOMDRAW ((UINT)-12)
#define UDN_DELTAPOS ((UINT)-722)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define DWLP_USER 16
#define IDC_STATIC (-1)

// Control styles the stand-in keeps (read-only edits, initially disabled or hidden controls).
#define WS_DISABLED 0x08000000u
#define WS_VISIBLE 0x10000000u
#define ES_READONLY 0x0800u

enum class Win32ControlKind { kStatic, kGroup, kEdit, kComboBox, kCheckBox, kButton, kUpDown, kTrackBar, kProgress };

// One control of a dialog template: id, kind, caption, style and place in dialog units.
struct Win32DialogControl {
  int id;
  Win32ControlKind kind;
  LPCWSTR caption;
  DWORD style;
  short x, y, cx, cy;
};

// A dialog template resource.
struct Win32DialogTemplate {
  int id;
  short cx, cy;
  LPCWSTR font;
  WORD pointSize;
  const Win32DialogControl* controls;
  size_t count;
};

extern "C" {

// Makes `templates` (static, `count` entries) the dialog resources of `instance`; null removes them.
void Win32RegisterDialogResources(HINSTANCE instance, const Win32DialogTemplate* templates, size_t count);
// Size of template `id` of `instance` in dialog units; FALSE when there is none.
BOOL Win32DialogSize(HINSTANCE instance, int id, LONG* cx, LONG* cy);

// Builds the dialog of template `name` (MAKEINTRESOURCEW) and sends it WM_INITDIALOG with `param`;
// null when the module has no such template.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
// Sends WM_DESTROY to a dialog, then frees it and its controls.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
HWND GetParent(HWND hwnd);
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// 8-bit text in the ANSI code page (UTF-8 in the stand-in).
BOOL SetDlgItemTextA(HWND dialog, int id, const CHAR* text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
intptr_t SetWindowLongPtrW(HWND hwnd, int index, intptr_t value);
intptr_t GetWindowLongPtrW(HWND hwnd, int index);
// 8-bit text (UTF-8 in the stand-in), truncated to `max` bytes with the null.
UINT GetDlgItemTextA(HWND dialog, int id, CHAR* text, int max);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Queues a message for the window's thread; it is dispatched while that thread pumps and dropped
// when the window is gone by then. Any thread may post.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // extern "C"

// ---------------------------------------------------------------- timers
typedef void (*TIMERPROC)(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

extern "C" {

// Without a window, a thread timer of the calling thread: returns a new id (the id passed is not
// used). Timers fire through the thread's message loop (win32sim::pump_for), one WM_TIMER per due
// period however late the loop comes.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// Milliseconds of the kernel stand-in's clock.
DWORD GetTickCount();

}  // extern "C"

// ---------------------------------------------------------------- message boxes, file dialogs
#define MB_OK 0x00000000u
#define IDOK 1

#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
};

extern "C" {

// Recorded (win32sim::message_boxes); answers IDOK.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// Answers the next scripted choice (win32sim::script_open_file): TRUE with the path copied into
// lpstrFile when it fits nMaxFile; FALSE when the user cancels or nothing is scripted.
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
// Recorded (win32sim::debug_strings).
void OutputDebugStringW(LPCWSTR text);

}  // extern "C"

// ---------------------------------------------------------------- files and threads
// Files live in memory (win32sim::add_file) and are opened for reading only.
// Constants, not macros: the card SDK keeps same-named substitutes in its own namespace.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001u;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

extern "C" {

// INVALID_HANDLE_VALUE for a missing file, a path of 260 characters or more, or any access but
// GENERIC_READ.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, void* overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD high);
// Files and threads.
BOOL CloseHandle(HANDLE handle);

// A thread known to the kernel stand-in's clock: the virtual clock does not jump while it runs,
// and its Sleep waits on that clock.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, size_t stack, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD id);
// Waits on the kernel clock for a thread to end.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

}  // extern "C"
