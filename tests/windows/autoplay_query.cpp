// Does what the Windows shell does before it starts AutoPlay for newly inserted media: sends the
// registered message "QueryCancelAutoPlay" to the foreground window. Prints the window's title
// and its answer ("<main window title>: 1"); exits 0 when the answer is 1 (AutoPlay cancelled),
// 1 when it is anything else, 2 when there is no foreground window or it does not answer.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t *text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  result.resize(result.size() - 1);
  return result;
}

} // namespace

int main() {
  HWND window = GetForegroundWindow();
  if (window == nullptr) {
    std::fprintf(stderr, "autoplay_query: no foreground window\n");
    return 2;
  }
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  const UINT message = RegisterWindowMessageW(L"QueryCancelAutoPlay");
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer) == 0) {
    std::fprintf(stderr, "autoplay_query: \"%s\" did not answer\n", Utf8(title).c_str());
    return 2;
  }
  std::printf("%s: %lu\n", Utf8(title).c_str(), static_cast<unsigned long>(answer));
  return answer == 1 ? 0 : 1;
}
