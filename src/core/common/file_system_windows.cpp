// The file layer on Windows: HANDLEs and the wide-character calls. The engine's UTF-8 paths meet
// the system in one place, NativePath, which gives every call the same absolute "\\?\" form, so
// that names outside the ANSI code page and paths past 260 characters work alike everywhere.
#include "common/file_system.h"

#include "common/errors.h"
#include "common/file_time_windows.h"
#include "common/paths.h"
#include "common/rgb_image.h"
#include "common/utf16_windows.h"
#include "common/write_check.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <windows.h>

// <windows.h> renames DeleteFile to DeleteFileW; the engine's own function keeps its name.
#undef DeleteFile

namespace lumora {

namespace {

constexpr DWORD kMaxChunk = 1u << 30; // ReadFile and WriteFile take 32-bit counts
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void ThrowLastError(const std::string &what) {
  const std::string reason = LastErrorText();
  throw LumoraError(what + ": " + reason, reason);
}

bool StartsWith(const std::wstring &text, const wchar_t *prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Whether a part of the path is longer than the 255 UTF-16 units a name may have on the file
// systems Windows writes (NTFS, FAT, exFAT). The system reports such a name as invalid or, on
// some, as not found; this names the actual reason, as Linux does.
bool HasOverlongName(const std::wstring &path) {
  constexpr std::size_t kMaxName = 255;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) {
      end = path.size();
    }
    if (end - start > kMaxName) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The one conversion of an engine path for the system: UTF-8 to UTF-16, "/" as "\", made
// absolute against the current folder with "." and ".." resolved (GetFullPathNameW, which has
// no length limit), then the "\\?\" form ("\\?\UNC\server\share\..." for a network path). That
// form lifts the 260-character limit but also switches off the system's own normalisation,
// hence the resolution first. A path already in a "\\?\" or "\\.\" form is taken as it stands.
// nullopt with the last error set when the path cannot name a file.
std::optional<std::wstring> NativePath(const std::string &path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    return std::nullopt;
  }
  std::optional<std::wstring> wide = Utf16(path);
  if (!wide) {
    return std::nullopt;
  }
  for (wchar_t &c : *wide) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  if (StartsWith(*wide, L"\\\\?\\") || StartsWith(*wide, L"\\\\.\\")) {
    return wide;
  }
  const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return std::nullopt;
  }
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) {
    return std::nullopt;
  }
  full.resize(got);
  if (StartsWith(full, L"\\\\.\\")) {
    return full; // a device name (NUL, COM1)
  }
  if (HasOverlongName(full)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::nullopt;
  }
  // A trailing "\" is kept only where it is the drive's root ("C:\").
  while (full.size() > 3 && full.back() == L'\\') {
    full.pop_back();
  }
  if (StartsWith(full, L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

// The length of the root of a NativePath: "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t NativeRootLength(const std::wstring &native) {
  if (StartsWith(native, L"\\\\?\\UNC\\")) {
    std::size_t at = native.find(L'\\', 8); // after the server
    if (at != std::wstring::npos) {
      at = native.find(L'\\', at + 1); // after the share
    }
    return at == std::wstring::npos ? native.size() : at + 1;
  }
  return native.size() >= 7 && native[5] == L':' ? 7 : 4;
}

// A name the engine uses for its own temporaries (HiddenTemporaryName): ".<name>...".
bool IsDotName(const std::wstring &native) {
  const std::size_t slash = native.find_last_of(L'\\');
  const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  return start < native.size() && native[start] == L'.';
}

HANDLE Handle(UniqueFile::NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

UniqueFile Own(HANDLE handle) {
  return UniqueFile(reinterpret_cast<UniqueFile::NativeHandle>(handle));
}

std::int64_t ToNs(const FILETIME &time) {
  // Nanoseconds since 1970 hold the years 1678 to 2262; times beyond stay at the end of that.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 100;
  const std::int64_t since1970 = TicksSince1970(time);
  if (since1970 > kLimit || since1970 < -kLimit) {
    return since1970 > 0 ? kLimit * 100 : -kLimit * 100;
  }
  return since1970 * 100;
}

// 100 ns ticks, rounded toward the earlier tick as the POSIX side rounds toward the earlier
// second, so that a time read back is never later than the one set.
FILETIME ToFileTime(std::int64_t ns) {
  std::int64_t ticks = ns / 100;
  if (ns % 100 < 0) {
    --ticks;
  }
  return FileTimeAt(ticks);
}

// The POSIX form of the type and permission bits, as the ZIP entries record them.
std::uint32_t ModeOf(DWORD attributes) {
  const std::uint32_t type = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0040000 : 0100000;
  const std::uint32_t permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
  return type | permissions;
}

DWORD AttributesOf(const std::string &path) {
  const std::optional<std::wstring> native = NativePath(path);
  return native ? GetFileAttributesW(native->c_str()) : INVALID_FILE_ATTRIBUTES;
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> AttributeDataOf(const std::string &path) {
  const std::optional<std::wstring> native = NativePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!native || !GetFileAttributesExW(native->c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  return data;
}

bool IsFolderAttribute(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFileAttribute(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// After a refused delete or replace: a read-only file says so, rather than "access denied".
void ExplainAccessDenied(const std::wstring &native) {
  if (GetLastError() != ERROR_ACCESS_DENIED) {
    return;
  }
  const DWORD attributes = GetFileAttributesW(native.c_str());
  SetLastError(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0
                   ? ERROR_FILE_READ_ONLY
                   : ERROR_ACCESS_DENIED);
}

// A temporary file (a dot-name with the hidden attribute) renamed to its real name becomes
// visible: the attribute goes before the rename, so the file never shows up hidden.
void RevealTemporary(const std::wstring &from, const std::wstring &to) {
  if (!IsDotName(from) || IsDotName(to)) {
    return;
  }
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
    const DWORD visible = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(from.c_str(), visible != 0 ? visible : FILE_ATTRIBUTE_NORMAL);
  }
}

// Moves a file with MoveFileExW; `flags` says whether an existing target is replaced. The
// last error is set on failure.
bool Move(const std::string &from, const std::string &to, DWORD flags) {
  const std::optional<std::wstring> source = NativePath(from);
  const std::optional<std::wstring> target = NativePath(to);
  if (!source || !target) {
    return false;
  }
  // Windows refuses to replace a read-only file, though not every implementation of its calls
  // does (Wine replaces it): the attribute is checked first, so that it binds everywhere.
  const DWORD existing = GetFileAttributesW(target->c_str());
  if ((flags & MOVEFILE_REPLACE_EXISTING) != 0 && existing != INVALID_FILE_ATTRIBUTES &&
      (existing & FILE_ATTRIBUTE_READONLY) != 0) {
    SetLastError(ERROR_FILE_READ_ONLY);
    return false;
  }
  RevealTemporary(*source, *target);
  if (MoveFileExW(source->c_str(), target->c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  ExplainAccessDenied(*target);
  return false;
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

DWORD Chunk(std::size_t size) {
  return size > kMaxChunk ? kMaxChunk : static_cast<DWORD>(size);
}

// A read or write at an offset moves the file position of a synchronous handle on Windows,
// unlike pread and pwrite; this keeps the position where it was, as the interface promises.
class KeepPosition {
public:
  explicit KeepPosition(HANDLE handle) : handle_(handle) {
    const LARGE_INTEGER zero{};
    kept_ = SetFilePointerEx(handle_, zero, &position_, FILE_CURRENT) != 0;
  }
  ~KeepPosition() {
    if (kept_) {
      const DWORD error = GetLastError();
      SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN);
      SetLastError(error);
    }
  }
  KeepPosition(const KeepPosition &) = delete;
  KeepPosition &operator=(const KeepPosition &) = delete;

private:
  HANDLE handle_;
  LARGE_INTEGER position_{};
  bool kept_ = false;
};

// The failures where the volume itself is gone or broken: the only ones SyncFolder reports.
bool VolumeFailure(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_NOT_READY || error == ERROR_DEV_NOT_EXIST || error == ERROR_IO_DEVICE ||
         error == ERROR_DIRECTORY;
}

} // namespace

std::string LastErrorText() {
  const DWORD code = GetLastError();
  // The codes the engine meets most, in words that say what the user can do about them.
  switch (code) {
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return "No space left on the disk";
  case ERROR_ACCESS_DENIED:
    return "Access denied";
  case ERROR_FILE_READ_ONLY:
    return "The file is read-only";
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return "The file is in use by another program";
  case ERROR_NO_UNICODE_TRANSLATION:
    return "The name is not valid UTF-8";
  case ERROR_FILENAME_EXCED_RANGE:
    return "File name too long";
  case ERROR_WRITE_PROTECT:
    return "The disk is write-protected";
  default:
    break;
  }
  wchar_t text[512] = {};
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 512, nullptr);
  while (length > 0 && (text[length - 1] == L'.' || text[length - 1] <= L' ')) {
    --length;
  }
  if (length == 0) {
    return "System error " + std::to_string(code);
  }
  return Utf8(text, length);
}

bool UniqueFile::Close() {
  if (handle_ == kNone) {
    return true;
  }
  return CloseHandle(Handle(Release())) != 0;
}

std::optional<std::size_t> UniqueFile::ReadFully(void *data, std::size_t size) {
  auto *bytes = static_cast<unsigned char *>(data);
  std::size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    if (!ReadFile(Handle(handle_), bytes + done, Chunk(size - done), &got, nullptr)) {
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    done += got;
  }
  return done;
}

std::optional<std::size_t> UniqueFile::ReadAt(std::uint64_t offset, void *data, std::size_t size) {
  const KeepPosition keep(Handle(handle_));
  OVERLAPPED overlapped = At(offset);
  DWORD got = 0;
  if (!ReadFile(Handle(handle_), data, Chunk(size), &got, &overlapped)) {
    if (GetLastError() == ERROR_HANDLE_EOF) {
      return 0;
    }
    return std::nullopt;
  }
  return got;
}

bool UniqueFile::WriteAll(const void *data, std::size_t size) {
  const auto *bytes = static_cast<const unsigned char *>(data);
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(Handle(handle_), bytes, Chunk(size), &put, nullptr)) {
      return false;
    }
    if (put == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes += put;
    size -= put;
  }
  return true;
}

bool UniqueFile::WriteAllAt(std::uint64_t offset, const void *data, std::size_t size) {
  const KeepPosition keep(Handle(handle_));
  const auto *bytes = static_cast<const unsigned char *>(data);
  while (size > 0) {
    OVERLAPPED overlapped = At(offset);
    DWORD put = 0;
    if (!WriteFile(Handle(handle_), bytes, Chunk(size), &put, &overlapped)) {
      return false;
    }
    if (put == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes += put;
    offset += put;
    size -= put;
  }
  return true;
}

bool UniqueFile::Truncate(std::uint64_t size) {
  // As ftruncate: the end moves, the file position stays.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(Handle(handle_), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool UniqueFile::Rewind() {
  LARGE_INTEGER start{};
  return SetFilePointerEx(Handle(handle_), start, nullptr, FILE_BEGIN) != 0;
}

std::optional<FileStatus> UniqueFile::Status() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(Handle(handle_), &info)) {
    return std::nullopt;
  }
  FileStatus status;
  status.isRegular = GetFileType(Handle(handle_)) == FILE_TYPE_DISK &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.modifiedNs = ToNs(info.ftLastWriteTime);
  status.mode = ModeOf(info.dwFileAttributes);
  status.volume = info.dwVolumeSerialNumber;
  status.fileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return status;
}

bool UniqueFile::Sync() {
  if (FlushFileBuffers(Handle(handle_))) {
    return true;
  }
  // FlushFileBuffers wants write access, which fsync does not: a file open for reading is
  // flushed through a second handle with write access to the same file.
  if (GetLastError() != ERROR_ACCESS_DENIED) {
    return false;
  }
  HANDLE writable = ReOpenFile(Handle(handle_), GENERIC_WRITE, kShareAll, 0);
  if (writable == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool flushed = FlushFileBuffers(writable) != 0;
  const DWORD error = GetLastError();
  CloseHandle(writable);
  SetLastError(error);
  return flushed;
}

bool UniqueFile::SetModificationTimeNs(std::int64_t ns) {
  const FILETIME time = ToFileTime(ns);
  return SetFileTime(Handle(handle_), nullptr, nullptr, &time) != 0;
}

void UniqueFile::DropCachedPages() {
  // Windows offers no way to drop one file's cached pages; a read-back may come from the cache.
}

UniqueFile OpenForReading(const std::string &path) {
  const std::optional<std::wstring> native = NativePath(path);
  if (!native) {
    return UniqueFile();
  }
  // Backup semantics let a folder open too, as open() does on POSIX; callers that want a plain
  // file check Status(). The sharing modes leave others free to read, write, rename or delete.
  return Own(CreateFileW(native->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

UniqueFile CreateNewFile(const std::string &path, bool *nameTaken) {
  if (nameTaken != nullptr) {
    *nameTaken = false;
  }
  const std::optional<std::wstring> native = NativePath(path);
  if (!native) {
    return UniqueFile();
  }
  // The engine's temporaries have dot-names; the hidden attribute hides them in Explorer too.
  const DWORD attributes = IsDotName(*native) ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
  UniqueFile file = Own(CreateFileW(native->c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    attributes, nullptr));
  if (nameTaken != nullptr) {
    const DWORD error = GetLastError();
    *nameTaken = !file.Valid() && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
  }
  return file;
}

void GrowBuffer(std::vector<std::uint8_t> &buffer, std::size_t size) {
  buffer.resize(size);
}

std::vector<DirEntry> ListFolder(const std::string &folder) {
  const std::optional<std::wstring> native = NativePath(folder.empty() ? "." : folder);
  if (!native) {
    ThrowLastError("Cannot list folder " + folder);
  }
  const std::wstring pattern = *native + (native->back() == L'\\' ? L"*" : L"\\*");
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    ThrowLastError("Cannot list folder " + folder);
  }
  std::vector<DirEntry> entries;
  do {
    const std::string name = Utf8(found.cFileName, wcslen(found.cFileName));
    if (name == "." || name == "..") {
      continue;
    }
    DirEntry entry;
    entry.name = name;
    entry.isSymlink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.isFolder = IsFolderAttribute(found.dwFileAttributes);
    entry.isFile = IsFileAttribute(found.dwFileAttributes);
    entry.isHidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 || IsHiddenName(name);
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    SetLastError(error);
    ThrowLastError("Cannot list folder " + folder);
  }
  return entries;
}

std::string PathComparisonKey(const std::string &normalPath) {
  // NTFS and FAT ignore case with the system's own upper-case table, which the invariant
  // locale's upper case follows.
  std::optional<std::wstring> wide = Utf16(normalPath);
  if (!wide || wide->empty()) {
    return normalPath;
  }
  const int size = static_cast<int>(wide->size());
  std::wstring upper(wide->size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide->c_str(), size, upper.data(), size,
                    nullptr, nullptr, 0) != size) {
    return normalPath;
  }
  return Utf8(upper.data(), upper.size());
}

std::string CurrentFolder() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring buffer(length, L'\0');
  const DWORD got = GetCurrentDirectoryW(length, buffer.data());
  if (length == 0 || got == 0 || got >= length) {
    return {};
  }
  return Utf8(buffer.data(), got);
}

bool PathExists(const std::string &path) {
  return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool FolderExists(const std::string &path) {
  return IsFolderAttribute(AttributesOf(path));
}

bool FileExists(const std::string &path) {
  return IsFileAttribute(AttributesOf(path));
}

bool CreateFolders(const std::string &path) {
  const std::optional<std::wstring> native = NativePath(path);
  if (!native) {
    return false;
  }
  // Each folder below the root in turn; one that exists already is passed by.
  for (std::size_t at = NativeRootLength(*native); at <= native->size(); ++at) {
    if (at < native->size() && (*native)[at] != L'\\') {
      continue;
    }
    const std::wstring part = native->substr(0, at);
    if (!IsFolderAttribute(GetFileAttributesW(part.c_str())) &&
        !CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return IsFolderAttribute(GetFileAttributesW(native->c_str()));
}

FolderCreation CreateFolder(const std::string &path) {
  const std::optional<std::wstring> native = NativePath(path);
  if (native && CreateDirectoryW(native->c_str(), nullptr)) {
    return FolderCreation::Created;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? FolderCreation::NameTaken
                                                                     : FolderCreation::Failed;
}

bool DeleteFile(const std::string &path) {
  const std::optional<std::wstring> native = NativePath(path);
  if (!native) {
    return false;
  }
  if (DeleteFileW(native->c_str())) {
    return true;
  }
  ExplainAccessDenied(*native);
  return false;
}

bool RemoveEmptyFolder(const std::string &path) {
  const std::optional<std::wstring> native = NativePath(path);
  return native && RemoveDirectoryW(native->c_str()) != 0;
}

void RenameFile(const std::string &from, const std::string &to) {
  if (!Move(from, to, MOVEFILE_REPLACE_EXISTING)) {
    ThrowLastError("Cannot rename " + from + " to " + to);
  }
}

bool RenameNoReplace(const std::string &from, const std::string &to) {
  if (Move(from, to, 0)) {
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    return false;
  }
  ThrowLastError("Cannot rename " + from + " to " + to);
}

std::optional<std::uint64_t> FileSize(const std::string &path) {
  const auto data = AttributeDataOf(path);
  if (!data || !IsFileAttribute(data->dwFileAttributes)) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
}

std::optional<std::int64_t> ModificationTimeNs(const std::string &path) {
  const auto data = AttributeDataOf(path);
  if (!data) {
    return std::nullopt;
  }
  return ToNs(data->ftLastWriteTime);
}

bool SetModificationTimeNs(const std::string &path, std::int64_t ns) {
  const std::optional<std::wstring> native = NativePath(path);
  if (!native) {
    return false;
  }
  UniqueFile file = Own(CreateFileW(native->c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.Valid() && file.SetModificationTimeNs(ns);
}

bool SyncFolder(const std::string &folder) {
  const std::optional<std::wstring> native = NativePath(folder.empty() ? "." : folder);
  if (!native) {
    return false;
  }
  if (!IsFolderAttribute(GetFileAttributesW(native->c_str()))) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  // NTFS flushes a folder through a handle opened for writing with backup semantics. FAT
  // volumes, network shares and users without write access to the folder refuse that (access
  // denied, invalid function); there nothing more is done and no failure is reported: the
  // renames into the folder were made with MOVEFILE_WRITE_THROUGH, which returns only once the
  // system has the new entry on the disk, so the user has nothing to act on. Only a volume that
  // is gone or broken counts as a failure.
  HANDLE handle = CreateFileW(native->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return !VolumeFailure(GetLastError());
  }
  const bool flushed = FlushFileBuffers(handle) != 0;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
  return flushed || !VolumeFailure(error);
}

std::string TemporaryPathFor(const std::string &path) {
  static std::atomic<unsigned> counter{0};
  return FolderPart(path) +
         HiddenTemporaryName(FileNamePart(path), TemporarySuffix(GetCurrentProcessId(), counter++));
}

std::optional<VolumeSpace> SpaceOf(const std::string &path) {
  std::optional<std::wstring> native = NativePath(path);
  if (!native) {
    return std::nullopt;
  }
  // GetDiskFreeSpaceExW takes a folder, with a trailing "\": a file's own folder stands for it.
  const DWORD attributes = GetFileAttributesW(native->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !IsFolderAttribute(attributes)) {
    const std::size_t slash = native->find_last_of(L'\\');
    native->resize(std::max(slash + 1, NativeRootLength(*native)));
  }
  if (native->back() != L'\\') {
    *native += L'\\';
  }
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  if (!GetDiskFreeSpaceExW(native->c_str(), &available, &total, nullptr)) {
    return std::nullopt;
  }
  return VolumeSpace{total.QuadPart, available.QuadPart};
}

} // namespace lumora

namespace lumora {

bool LastErrorIsDiskFull() {
  const DWORD code = GetLastError();
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

} // namespace lumora
