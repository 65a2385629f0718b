#pragma once
// The three functions the program takes from the desktop shell, in their 8-bit
// character forms and with their 32-bit argument lists. On Windows they are the
// shell32 entry points bound by name at the first call; elsewhere a back end of
// ours gives them the same meaning. Results are returned but the program never
// looks at them.
#include <cstdint>
#include <functional>

// Some constants below carry the system's own names, which <windows.h> and <shellapi.h> define as macros of the same
// values: those macros are set aside while this header declares the constants and are back after it,
// so the header compiles whatever was included before it.
#pragma push_macro("NIM_ADD")
#undef NIM_ADD
#pragma push_macro("NIM_DELETE")
#undef NIM_DELETE
#pragma push_macro("NIF_MESSAGE")
#undef NIF_MESSAGE
#pragma push_macro("NIF_ICON")
#undef NIF_ICON
#pragma push_macro("NIF_TIP")
#undef NIF_TIP
#pragma push_macro("WM_MOUSEMOVE")
#undef WM_MOUSEMOVE
#pragma push_macro("WM_LBUTTONDOWN")
#undef WM_LBUTTONDOWN
#pragma push_macro("WM_LBUTTONUP")
#undef WM_LBUTTONUP
#pragma push_macro("WM_LBUTTONDBLCLK")
#undef WM_LBUTTONDBLCLK
#pragma push_macro("WM_RBUTTONDOWN")
#undef WM_RBUTTONDOWN
#pragma push_macro("WM_RBUTTONUP")
#undef WM_RBUTTONUP
#pragma push_macro("WM_MBUTTONDOWN")
#undef WM_MBUTTONDOWN
#pragma push_macro("WM_MBUTTONUP")
#undef WM_MBUTTONUP
#pragma push_macro("SHERB_NOCONFIRMATION")
#undef SHERB_NOCONFIRMATION
#pragma push_macro("SHERB_NOPROGRESSUI")
#undef SHERB_NOPROGRESSUI
#pragma push_macro("SHERB_NOSOUND")
#undef SHERB_NOSOUND
#pragma push_macro("SW_SHOWNORMAL")
#undef SW_SHOWNORMAL

namespace shell {

// The icon record exactly as a 32-bit program hands it to the shell: 88 bytes.
struct NotifyIconDataA {
    std::uint32_t cbSize;            // 88
    std::uint32_t hWnd;              // owner window; receives the callback message
    std::uint32_t uID;               // icon identifier, unique per owner
    std::uint32_t uFlags;            // which of the next three fields are valid
    std::uint32_t uCallbackMessage;  // message sent to hWnd on mouse actions
    std::uint32_t hIcon;             // icon image
    char szTip[64];                  // tip text, NUL-terminated within the field
};
static_assert(sizeof(NotifyIconDataA) == 88, "the shell expects the 88-byte record");

inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_DELETE = 2;
inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;

// The callback message the program asks for (the owner's own mouse-move message), and the mouse
// messages the shell hands over in its lParam.
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;

inline constexpr std::uint32_t SHERB_NOCONFIRMATION = 1;
inline constexpr std::uint32_t SHERB_NOPROGRESSUI = 2;
inline constexpr std::uint32_t SHERB_NOSOUND = 4;

inline constexpr std::int32_t SW_SHOWNORMAL = 1;

// Adds (NIM_ADD) or deletes (NIM_DELETE) the notification-area icon that the record
// names by owner and id; returns non-zero when the shell accepted it, 0 when it refused
// (no taskbar yet, unknown icon). Mouse actions on an added icon reach the owner window
// as uCallbackMessage with wParam = uID and lParam = the mouse message.
std::int32_t Shell_NotifyIconA(std::uint32_t dwMessage, const NotifyIconDataA* lpData);

// Empties the recycle bins of every drive (pszRootPath null) or of the drive holding
// pszRootPath, asking, showing progress and playing a sound unless dwFlags say not to;
// returns when finished: 0 on success, a failure code (HRESULT) otherwise.
std::int32_t SHEmptyRecycleBinA(std::uint32_t hwnd, const char* pszRootPath, std::uint32_t dwFlags);

// Opens lpFile (a document or web address) with its registered handler using the verb
// lpOperation (null: the default verb); returns a value above 32 on success, an error
// code of 32 or less otherwise.
std::uint32_t ShellExecuteA(std::uint32_t hwnd, const char* lpOperation, const char* lpFile, const char* lpParameters,
                            const char* lpDirectory, std::int32_t nShowCmd);

// Registers the handler run on the user-interface thread whenever a taskbar appears or is
// re-created, after which icons added before are gone and must be added again; replaces
// any earlier handler; an empty function removes it.
void SetTaskbarCreatedHandler(std::function<void()> handler);

}  // namespace shell

#pragma pop_macro("NIM_ADD")
#pragma pop_macro("NIM_DELETE")
#pragma pop_macro("NIF_MESSAGE")
#pragma pop_macro("NIF_ICON")
#pragma pop_macro("NIF_TIP")
#pragma pop_macro("WM_MOUSEMOVE")
#pragma pop_macro("WM_LBUTTONDOWN")
#pragma pop_macro("WM_LBUTTONUP")
#pragma pop_macro("WM_LBUTTONDBLCLK")
#pragma pop_macro("WM_RBUTTONDOWN")
#pragma pop_macro("WM_RBUTTONUP")
#pragma pop_macro("WM_MBUTTONDOWN")
#pragma pop_macro("WM_MBUTTONUP")
#pragma pop_macro("SHERB_NOCONFIRMATION")
#pragma pop_macro("SHERB_NOPROGRESSUI")
#pragma pop_macro("SHERB_NOSOUND")
#pragma pop_macro("SW_SHOWNORMAL")
