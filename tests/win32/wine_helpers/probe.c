/* What the end-to-end tests do to the program from outside, as Windows or another program would:
     probe send CLASS MESSAGE WPARAM LPARAM   sends a message to the top-level window of that class and
                                              prints the answer (or "none" when the program gave none)
     probe send-child PARENT CHILD MESSAGE WPARAM LPARAM
                                              sends the message to every child window of class CHILD (or
                                              CLASS:TEXT) of the top-level windows of class PARENT, and to
                                              every message-only window of class CHILD, and prints
                                              each answer (or "none")
     probe post-child PARENT CHILD MESSAGE WPARAM LPARAM   the same, posted: prints "posted" for each
     probe hold-instance-name                 creates the program's per-user instance mutex first, granting
                                              others only the right to wait on it, prints "held", then waits
     probe hold-instance-name-as-event        the same name taken by an event instead of a mutex
     probe send-registered CLASS NAME         sends the registered window message NAME, as probe send does
     probe set-event NAME                     sets the named event (made when missing)
     probe volatile-preferences-parent        creates HKCU\Software\Purgo as a volatile key, under which the
                                              preferences' own (stable) key cannot be created */
#include <windows.h>
#include <sddl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int send_message(const char* windowClass, const char* message, const char* wParam, const char* lParam) {
    HWND window = FindWindowA(windowClass, NULL);
    if (!window) {
        fprintf(stderr, "probe: no window of class %s\n", windowClass);
        return 1;
    }
    DWORD_PTR answer = 0;
    const LRESULT delivered =
        SendMessageTimeoutA(window, (UINT)strtoul(message, NULL, 0), (WPARAM)strtoul(wParam, NULL, 0),
                            (LPARAM)strtoul(lParam, NULL, 0), SMTO_NORMAL, 30000, &answer);
    if (delivered)
        printf("%lu\n", (unsigned long)answer);
    else
        printf("none\n");
    fflush(stdout);
    return 0;
}

struct ChildSend {
    const char* parentClass;
    const char* childClass;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int post; /* posted instead of sent: nothing waits for the handler */
    int sent;
};

static BOOL CALLBACK send_to_child(HWND child, LPARAM data) {
    struct ChildSend* send = (struct ChildSend*)data;
    /* CHILD is a class name, or CLASS:TEXT for the one child of that class with that text. */
    char name[64] = "", text[256] = "";
    GetClassNameA(child, name, sizeof name);
    const char* colon = strchr(send->childClass, ':');
    const size_t classLength = colon ? (size_t)(colon - send->childClass) : strlen(send->childClass);
    if (strlen(name) != classLength || _strnicmp(name, send->childClass, classLength) != 0) return TRUE;
    GetWindowTextA(child, text, sizeof text);
    if (colon && strcmp(text, colon + 1) != 0) return TRUE;
    DWORD_PTR answer = 0;
    if (send->post)
        printf("%s\n", PostMessageA(child, send->message, send->wParam, send->lParam) ? "posted" : "none");
    else if (SendMessageTimeoutA(child, send->message, send->wParam, send->lParam, SMTO_NORMAL, 30000, &answer))
        printf("%lu\n", (unsigned long)answer);
    else
        printf("none\n");
    fflush(stdout);
    ++send->sent;
    return TRUE;
}

static BOOL CALLBACK send_to_children_of(HWND window, LPARAM data) {
    struct ChildSend* send = (struct ChildSend*)data;
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, send->parentClass) == 0) EnumChildWindows(window, send_to_child, data);
    return TRUE;
}

static int send_to_children(const char* parentClass, const char* childClass, const char* message, const char* wParam,
                            const char* lParam, int post) {
    struct ChildSend send = {parentClass,
                             childClass,
                             (UINT)strtoul(message, NULL, 0),
                             (WPARAM)strtoul(wParam, NULL, 0),
                             (LPARAM)strtoul(lParam, NULL, 0),
                             post,
                             0};
    EnumWindows(send_to_children_of, (LPARAM)&send);
    /* A control whose window has not been shown yet lives alone, as a message-only window. */
    for (HWND alone = FindWindowExA(HWND_MESSAGE, NULL, NULL, NULL); alone;
         alone = FindWindowExA(HWND_MESSAGE, alone, NULL, NULL))
        send_to_child(alone, (LPARAM)&send);
    if (send.sent == 0) {
        fprintf(stderr, "probe: no window of class %s in one of class %s\n", childClass, parentClass);
        return 1;
    }
    return 0;
}

static int volatile_preferences_parent(void) {
    /* A volatile key cannot hold a stable one: creating the preferences' own key under it fails
       (ERROR_CHILD_MUST_BE_VOLATILE), as a write to a store that refuses it would. Gone when Wine's server ends. */
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Purgo", 0, NULL, REG_OPTION_VOLATILE, KEY_READ, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return 1;
    RegCloseKey(key);
    return 0;
}

static int send_registered(const char* windowClass, const char* name) {
    char number[16];
    snprintf(number, sizeof number, "%u", RegisterWindowMessageA(name));
    return send_message(windowClass, number, "0", "0");
}

static int set_event(const char* name) {
    HANDLE event = CreateEventA(NULL, TRUE, FALSE, name);
    if (!event || !SetEvent(event)) return 1;
    /* Kept a moment so a waiter that opens the event only now still finds it set. */
    Sleep(1000);
    CloseHandle(event);
    return 0;
}

static int hold_instance_name(int asEvent) {
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 1;
    BYTE buffer[256];
    DWORD size = sizeof buffer;
    char* sid = NULL;
    if (!GetTokenInformation(token, TokenUser, buffer, size, &size) ||
        !ConvertSidToStringSidA(((TOKEN_USER*)buffer)->User.Sid, &sid))
        return 1;
    char name[300];
    snprintf(name, sizeof name, "Local\\Purgo.Instance.%s", sid);
    /* Everyone may wait on it, nobody may do more: what an elevated instance's mutex grants a normal one. */
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, NULL, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;0x00100000;;;WD)", SDDL_REVISION_1,
                                                              &attributes.lpSecurityDescriptor, NULL))
        return 1;
    HANDLE held = asEvent ? CreateEventA(NULL, TRUE, FALSE, name) : CreateMutexA(&attributes, FALSE, name);
    if (!held) return 1;
    printf("held\n");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 6 && strcmp(argv[1], "send") == 0) return send_message(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 7 && strcmp(argv[1], "send-child") == 0)
        return send_to_children(argv[2], argv[3], argv[4], argv[5], argv[6], 0);
    if (argc == 7 && strcmp(argv[1], "post-child") == 0)
        return send_to_children(argv[2], argv[3], argv[4], argv[5], argv[6], 1);
    if (argc == 2 && strcmp(argv[1], "hold-instance-name") == 0) return hold_instance_name(0);
    if (argc == 2 && strcmp(argv[1], "hold-instance-name-as-event") == 0) return hold_instance_name(1);
    if (argc == 4 && strcmp(argv[1], "send-registered") == 0) return send_registered(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "set-event") == 0) return set_event(argv[2]);
    if (argc == 2 && strcmp(argv[1], "volatile-preferences-parent") == 0) return volatile_preferences_parent();
    fprintf(stderr,
            "usage: probe send CLASS MESSAGE WPARAM LPARAM | probe send-child PARENT CHILD MESSAGE WPARAM LPARAM |"
            " probe hold-instance-name[-as-event] | probe set-event NAME |"
            " probe volatile-preferences-parent\n");
    return 2;
}
