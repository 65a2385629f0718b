/* What a screen reader hears as the name of each control of the program's windows.
     accessible_names CAPTION   for every top-level window titled CAPTION (shown or hidden) and each of its
                                controls, prints "class<TAB>text<TAB>accessible name<TAB>left top width height"
                                (its place in pixels in the client area of its window); fails (status 1) when a
                                control's name is not its text without the '&' that marks its access key */
#define COBJMACROS
#include <windows.h>
#include <oleacc.h>
#include <stdio.h>
#include <string.h>

// Spelled out: linked from liboleacc, IID_IAccessible resolves to an import thunk, not to the identifier.
static const IID kIAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

static int g_mismatches = 0;
static int g_controls = 0;

static void without_access_key_mark(const WCHAR* text, WCHAR* spoken, size_t size) {
    size_t n = 0;
    for (const WCHAR* c = text; *c && n + 1 < size; ++c) {
        if (*c == L'&' && *++c == 0) break;
        spoken[n++] = *c;
    }
    spoken[n] = 0;
}

static BOOL CALLBACK report_control(HWND control, LPARAM unused) {
    (void)unused;
    WCHAR className[128] = L"", text[512] = L"", expected[512] = L"";
    GetClassNameW(control, className, 128);
    GetWindowTextW(control, text, 512);
    without_access_key_mark(text, expected, 512);
    IAccessible* accessible = NULL;
    BSTR name = NULL;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    HRESULT named = E_FAIL;
    const HRESULT found = AccessibleObjectFromWindow(control, (DWORD)OBJID_CLIENT, &kIAccessible, (void**)&accessible);
    if (SUCCEEDED(found)) {
        named = IAccessible_get_accName(accessible, self, &name);
        IAccessible_Release(accessible);
    }
    const WCHAR* heard = name ? name : L"";
    const int ok = wcscmp(heard, expected) == 0;
    RECT place;
    GetWindowRect(control, &place);
    MapWindowPoints(HWND_DESKTOP, GetAncestor(control, GA_ROOT), (POINT*)&place, 2);
    printf("%ls\t%ls\t%ls\t%ld %ld %ld %ld", className, text, heard, place.left, place.top, place.right - place.left,
           place.bottom - place.top);
    if (!ok) printf("\t<- not its caption (object 0x%08lx, name 0x%08lx)", (unsigned long)found, (unsigned long)named);
    printf("\n");
    if (!ok) ++g_mismatches;
    ++g_controls;
    SysFreeString(name);
    return TRUE;
}

static const char* g_caption;

static BOOL CALLBACK report_window(HWND window, LPARAM unused) {
    (void)unused;
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    if (strcmp(text, g_caption) != 0) return TRUE;
    EnumChildWindows(window, report_control, 0);
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: accessible_names CAPTION\n");
        return 2;
    }
    g_caption = argv[1];
    CoInitialize(NULL);
    EnumWindows(report_window, 0);
    CoUninitialize();
    fflush(stdout);
    if (g_controls == 0) fprintf(stderr, "accessible_names: no control in a window titled %s\n", g_caption);
    return g_mismatches == 0 && g_controls > 0 ? 0 : 1;
}
