// Prints the USER and GDI object counts of a running process, found by its module name, as
// GetGuiResources reports them. A console program, used by the soak test under Wine.
//
//   gui-resources NAME      e.g. gui-resources lumitrox.scr
//
// Prints "user N gdi M windows W table T", or "absent" when no process of that name runs.
// N and M are GetGuiResources' counts, "unknown" where the system does not keep them (Wine
// does not). Two counts that any system gives stand beside them: W, the windows the process
// owns (top-level and child), and T, the live entries of its GDI handle table, read from its
// memory (the table that the process environment block points to).
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

DWORD findProcess(const char* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && found == 0; more = Process32Next(snapshot, &entry)) {
        if (_stricmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

std::string count(HANDLE process, DWORD kind) {
    SetLastError(ERROR_SUCCESS);
    const DWORD objects = GetGuiResources(process, kind);
    if (objects == 0 && GetLastError() != ERROR_SUCCESS) return "unknown";
    return std::to_string(objects);
}

struct OwnedWindows {
    DWORD processId;
    int count;
};

BOOL CALLBACK countChild(HWND, LPARAM context) {
    ++reinterpret_cast<OwnedWindows*>(context)->count;
    return TRUE;
}

BOOL CALLBACK countOwned(HWND window, LPARAM context) {
    auto& owned = *reinterpret_cast<OwnedWindows*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == owned.processId) {
        ++owned.count;
        EnumChildWindows(window, countChild, context);
    }
    return TRUE;
}

int windowsOf(DWORD id) {
    OwnedWindows owned{id, 0};
    EnumWindows(countOwned, reinterpret_cast<LPARAM>(&owned));
    return owned.count;
}

// The GDI handle table: 65,536 entries of 24 bytes (object address, owner, uniqueness, type,
// flags, user data); a live entry has a type. Its address is at offset 0xF8 of the 64-bit
// process environment block.
std::string gdiTableEntries(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic{};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return "unknown";
    ULONG_PTR table = 0;
    const auto* at = reinterpret_cast<const unsigned char*>(basic.PebBaseAddress) + 0xF8;
    if (!ReadProcessMemory(process, at, &table, sizeof table, nullptr) || table == 0) return "unknown";
    constexpr std::size_t entrySize = 24;
    std::vector<unsigned char> entries(0x10000 * entrySize);
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(), entries.size(), nullptr))
        return "unknown";
    int live = 0;
    for (std::size_t entry = 0; entry < entries.size(); entry += entrySize) live += entries[entry + 14] != 0 ? 1 : 0;
    return std::to_string(live);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui-resources NAME\n");
        return 2;
    }
    const DWORD id = findProcess(argv[1]);
    const HANDLE process = id == 0 ? nullptr : OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (process == nullptr) {
        std::printf("absent\n");
        return 0;
    }
    std::printf("user %s gdi %s windows %d table %s\n", count(process, GR_USEROBJECTS).c_str(),
                count(process, GR_GDIOBJECTS).c_str(), windowsOf(id), gdiTableEntries(process).c_str());
    CloseHandle(process);
    return 0;
}
