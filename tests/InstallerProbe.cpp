// A stand-in for an installer where the program starts programs only (Windows): started, it
// writes "started" into the file "marker" beside itself, as the tests' installer scripts do
// elsewhere. Wide paths throughout, so that any folder name works.
#include <cstdio>
#include <string>

#include <windows.h>

int main()
{
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0 || length >= path.size())
        return 1;
    path.resize(length);
    const std::wstring marker = path.substr(0, path.find_last_of(L"\\/") + 1) + L"marker";
    FILE* file = ::_wfopen(marker.c_str(), L"wb");
    if (file == nullptr)
        return 1;
    const bool written = std::fputs("started\n", file) >= 0;
    return std::fclose(file) == 0 && written ? 0 : 1;
}
