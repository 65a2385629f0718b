/* The font each control of a window of the program is given and the face the system draws it with.
     control_fonts CAPTION   for the shown top-level window titled CAPTION and each of its controls, prints
                             "class<TAB>text<TAB>weight<TAB>face<TAB>drawn weight<TAB>drawn face": the font's
                             LOGFONT as WM_GETFONT gives it (GetObject) and the text metrics and face of that
                             font selected into the control's device context
   A font handle means nothing outside the process that made it, so the reading is done inside the program:
   built with -DCONTROL_FONTS_HOOK this file is a library whose message hook, set on the window's thread,
   runs there at the next message and writes the lines into a file beside the library. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#ifdef CONTROL_FONTS_HOOK

static HINSTANCE g_library;
static volatile LONG g_done = 0;

static void report_control(FILE* out, HWND control) {
    char className[64] = "", text[256] = "", face[LF_FACESIZE] = "";
    GetClassNameA(control, className, sizeof className);
    GetWindowTextA(control, text, sizeof text);
    HFONT font = (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
    LOGFONTA given;
    memset(&given, 0, sizeof given);
    if (!font || GetObjectA(font, sizeof given, &given) == 0) {
        fprintf(out, "%s\t%s\tnone\tnone\tnone\tnone\n", className, text);
        return;
    }
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics;
    memset(&metrics, 0, sizeof metrics);
    GetTextMetricsA(dc, &metrics);
    GetTextFaceA(dc, sizeof face, face);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    fprintf(out, "%s\t%s\t%ld\t%s\t%ld\t%s\n", className, text, given.lfWeight, given.lfFaceName, metrics.tmWeight,
            face);
}

static BOOL CALLBACK report_child(HWND child, LPARAM out) {
    report_control((FILE*)out, child);
    return TRUE;
}

static void report(HWND window) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(g_library, path, MAX_PATH - 8);
    if (length == 0 || length >= MAX_PATH - 8) return;
    strcpy(path + length, ".txt");
    char partial[MAX_PATH + 4];
    snprintf(partial, sizeof partial, "%s.new", path);
    FILE* out = fopen(partial, "w");
    if (!out) return;
    EnumChildWindows(window, report_child, (LPARAM)out);
    fclose(out);
    MoveFileExA(partial, path, MOVEFILE_REPLACE_EXISTING); /* whole or not at all for the reader */
}

__declspec(dllexport) LRESULT CALLBACK control_fonts_hook(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* message = (const MSG*)lParam;
    if (code == HC_ACTION && message && message->message == WM_NULL && message->lParam == 0x464f4e54 &&
        InterlockedExchange(&g_done, 1) == 0)
        report(message->hwnd);
    return CallNextHookEx(NULL, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) g_library = instance;
    return TRUE;
}

#else

struct Search {
    const char* caption;
    HWND found;
};

static BOOL CALLBACK find_shown(HWND window, LPARAM data) {
    struct Search* search = (struct Search*)data;
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    if (!IsWindowVisible(window) || strcmp(text, search->caption) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: control_fonts CAPTION\n");
        return 2;
    }
    struct Search search = {argv[1], NULL};
    EnumWindows(find_shown, (LPARAM)&search);
    if (!search.found) {
        fprintf(stderr, "control_fonts: no shown window titled %s\n", argv[1]);
        return 1;
    }
    char library[MAX_PATH], result[MAX_PATH + 4];
    const DWORD length = GetModuleFileNameA(NULL, library, MAX_PATH - 16);
    char* slash = length ? strrchr(library, '\\') : NULL;
    if (!slash) return 1;
    strcpy(slash + 1, "control_fonts_hook.dll");
    snprintf(result, sizeof result, "%s.txt", library);
    DeleteFileA(result);
    HMODULE hook = LoadLibraryA(library);
    FARPROC procedure = hook ? GetProcAddress(hook, "control_fonts_hook") : NULL;
    if (!procedure) {
        fprintf(stderr, "control_fonts: %s not loaded\n", library);
        return 1;
    }
    const DWORD thread = GetWindowThreadProcessId(search.found, NULL);
    HHOOK hooked = SetWindowsHookExA(WH_GETMESSAGE, (HOOKPROC)procedure, hook, thread);
    if (!hooked) {
        fprintf(stderr, "control_fonts: no hook on thread %lu (error %lu)\n", thread, GetLastError());
        return 1;
    }
    /* The hook runs in the window's thread when that thread takes this message from its queue. */
    FILE* in = NULL;
    for (int tries = 0; tries < 600 && !in; ++tries) {
        PostMessageA(search.found, WM_NULL, 0, 0x464f4e54);
        Sleep(100);
        in = fopen(result, "r");
    }
    UnhookWindowsHookEx(hooked);
    if (!in) {
        fprintf(stderr, "control_fonts: the hook never reported\n");
        return 1;
    }
    char line[1024];
    while (fgets(line, sizeof line, in)) fputs(line, stdout);
    fclose(in);
    return 0;
}

#endif
