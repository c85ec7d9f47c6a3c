// The run lock on Windows: named mutexes that stand for the folder, named after its volume and
// file number. A folder handle would keep the folder from being removed (a move removes the
// emptied source), and a lock file would show up in it; a named object lives exactly as long as
// a handle to it, and the system closes the handles of a process that ends. The mutexes are only
// ever there or not there: an exclusive holder makes "-x" alone, shared holders share "-s"; each
// run makes its own object first and then looks for the other kind, so that of two runs that
// start together at most one goes on.
#include "common/run_lock.h"

#include <cstdint>
#include <windows.h>

namespace lumora {

namespace {

std::wstring Hex(std::uint64_t value) {
  std::wstring digits;
  do {
    digits.insert(digits.begin(), L"0123456789abcdef"[value % 16]);
    value /= 16;
  } while (value != 0);
  return digits;
}

std::wstring ObjectName(const FileStatus &status, wchar_t kind) {
  return L"Global\\Lumora-folder-" + Hex(status.volume) + L"-" + Hex(status.fileId) + L"-" + kind;
}

// True when another process holds the object (or one of another user that we may not open).
bool Exists(const std::wstring &name) {
  HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (handle != nullptr) {
    CloseHandle(handle);
    return true;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;
}

} // namespace

LockResult LockFolder(UniqueFile &, const FileStatus &status, LockUse use, UniqueFile &token) {
  const bool exclusive = use == LockUse::Exclusive;
  const std::wstring own = ObjectName(status, exclusive ? L'x' : L's');
  const std::wstring other = ObjectName(status, exclusive ? L's' : L'x');
  HANDLE handle = CreateMutexW(nullptr, FALSE, own.c_str());
  const DWORD error = GetLastError();
  if (handle == nullptr) {
    // An exclusive object of another user: that run is going.
    return exclusive && error == ERROR_ACCESS_DENIED ? LockResult::InUse : LockResult::NotLockable;
  }
  UniqueFile held(reinterpret_cast<UniqueFile::NativeHandle>(handle));
  if ((exclusive && error == ERROR_ALREADY_EXISTS) || Exists(other)) {
    return LockResult::InUse;
  }
  token = std::move(held);
  return LockResult::Locked;
}

} // namespace lumora
