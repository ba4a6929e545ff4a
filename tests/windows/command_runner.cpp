// Runs the module once for each command line of a corpus, one after another, inside one Wine
// session: starting Wine is slow, starting a process in it is not. A console program, used by
// test_command_lines_wine.py.
//
//   command-runner MODULE CORPUS
//
// CORPUS holds UTF-16LE text: the command-line tails, each ended by a NUL code unit. Each is
// passed verbatim after the quoted module name, so lone surrogates and odd blanks arrive as
// written. For each it prints one line:
//
//   INDEX exit STATUS windows N     N: visible windows of the process seen while it ran
//   INDEX hung windows N            still running after 10 s; it was ended
//   INDEX refused ERROR             the system would not start it (CreateProcessW failed)
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ProcessWindows {
    DWORD processId;
    int visible;
};

BOOL CALLBACK countVisible(HWND window, LPARAM context) {
    auto& windows = *reinterpret_cast<ProcessWindows*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == windows.processId && IsWindowVisible(window)) ++windows.visible;
    return TRUE;
}

std::vector<std::wstring> readCorpus(const char* path) {
    std::ifstream in{path, std::ios::binary};
    const std::string bytes{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
    std::vector<std::wstring> entries(1);
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const auto unit = static_cast<wchar_t>(static_cast<unsigned char>(bytes[at]) |
                                               static_cast<unsigned char>(bytes[at + 1]) << 8U);
        if (unit == L'\0') {
            entries.emplace_back();
        } else {
            entries.back() += unit;
        }
    }
    entries.pop_back();  // after the last NUL
    return entries;
}

std::wstring widen(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.pop_back();
    return wide;
}

void runOne(std::size_t index, const std::wstring& module, const std::wstring& tail) {
    std::wstring commandLine = L"\"" + module + L"\" " + tail;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(module.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("%zu refused %lu\n", index, GetLastError());
        return;
    }
    ProcessWindows windows{process.dwProcessId, 0};
    DWORD waited = 0;
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT && waited < 10000) {
        waited += 10;
        ProcessWindows now{process.dwProcessId, 0};
        EnumWindows(countVisible, reinterpret_cast<LPARAM>(&now));
        if (now.visible > windows.visible) windows.visible = now.visible;
    }
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
        std::printf("%zu hung windows %d\n", index, windows.visible);
    } else {
        GetExitCodeProcess(process.hProcess, &status);
        std::printf("%zu exit %lu windows %d\n", index, status, windows.visible);
    }
    std::fflush(stdout);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: command-runner MODULE CORPUS\n");
        return 2;
    }
    const std::wstring module = widen(argv[1]);
    const auto corpus = readCorpus(argv[2]);
    for (std::size_t index = 0; index < corpus.size(); ++index) runOne(index, module, corpus[index]);
    return 0;
}
