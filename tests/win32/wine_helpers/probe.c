/* What the end-to-end tests do to the program from outside, as Windows or another program would:
     probe send CLASS MESSAGE WPARAM LPARAM   sends a message to the top-level window of that class and
                                              prints the answer (or "none" when the program gave none)
     probe hold-instance-name                 creates the program's per-user instance mutex first, granting
                                              others only the right to wait on it, prints "held", then waits */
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

static int hold_instance_name(void) {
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
    HANDLE mutex = CreateMutexA(&attributes, FALSE, name);
    if (!mutex) return 1;
    printf("held\n");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 6 && strcmp(argv[1], "send") == 0) return send_message(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 2 && strcmp(argv[1], "hold-instance-name") == 0) return hold_instance_name();
    fprintf(stderr, "usage: probe send CLASS MESSAGE WPARAM LPARAM | probe hold-instance-name\n");
    return 2;
}
