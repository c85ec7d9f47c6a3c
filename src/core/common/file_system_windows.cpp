// The file layer on Windows: HANDLEs and the wide-character calls, the UTF-8 paths of the
// interface converted at the edge. What Windows lacks or the engine does not yet need there
// throws a LumoraError that says so, rather than seeming to work.
#include "common/file_system.h"

#include "common/errors.h"
#include "common/paths.h"
#include "common/rgb_image.h"

#include <atomic>
#include <windows.h>

// <windows.h> renames DeleteFile to DeleteFileW; the engine's own function keeps its name.
#undef DeleteFile

namespace lumora {

namespace {

constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL; // 1601-01-01 to 1970-01-01
constexpr DWORD kMaxChunk = 1u << 30; // ReadFile and WriteFile take 32-bit counts
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void ThrowLastError(const std::string &what) {
  const std::string reason = LastErrorText();
  throw LumoraError(what + ": " + reason, reason);
}

[[noreturn]] void NotYet(const std::string &what) {
  throw LumoraError(what + " is not available on Windows yet");
}

std::wstring Wide(const std::string &text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t *text, std::size_t size) {
  if (size == 0) {
    return {};
  }
  const int wideSize = static_cast<int>(size);
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, wideSize, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, wideSize, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

HANDLE Handle(UniqueFile::NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

UniqueFile Own(HANDLE handle) {
  return UniqueFile(reinterpret_cast<UniqueFile::NativeHandle>(handle));
}

std::int64_t ToNs(const FILETIME &time) {
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - kUnixEpochIn100ns) * 100;
}

FILETIME ToFileTime(std::int64_t ns) {
  std::int64_t ticks = ns / 100;
  if (ns % 100 < 0) {
    --ticks; // toward the earlier tick, as the POSIX side rounds toward the earlier second
  }
  const auto value = static_cast<std::uint64_t>(ticks + kUnixEpochIn100ns);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

// The POSIX form of the type and permission bits, as the ZIP entries record them.
std::uint32_t ModeOf(DWORD attributes) {
  const std::uint32_t type = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0040000 : 0100000;
  const std::uint32_t permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
  return type | permissions;
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> AttributesOf(const std::string &path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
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

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

DWORD Chunk(std::size_t size) {
  return size > kMaxChunk ? kMaxChunk : static_cast<DWORD>(size);
}

} // namespace

std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, 512, nullptr);
  while (length > 0 && (text[length - 1] == L'.' || text[length - 1] <= L' ')) {
    --length;
  }
  if (length == 0) {
    return "System error " + std::to_string(code);
  }
  return Narrow(text, length);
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
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(Handle(handle_), position, nullptr, FILE_BEGIN) &&
         SetEndOfFile(Handle(handle_));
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
  return FlushFileBuffers(Handle(handle_)) != 0;
}

bool UniqueFile::SetModificationTimeNs(std::int64_t ns) {
  const FILETIME time = ToFileTime(ns);
  return SetFileTime(Handle(handle_), nullptr, nullptr, &time) != 0;
}

void UniqueFile::DropCachedPages() {
  // Windows offers no way to drop one file's cached pages; a read-back may come from the cache.
}

UniqueFile OpenForReading(const std::string &path) {
  return Own(CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
}

UniqueFile CreateNewFile(const std::string &path, bool *nameTaken) {
  UniqueFile file = Own(CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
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
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = Wide(AppendSeparator(folder.empty() ? "." : folder) + "*");
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    ThrowLastError("Cannot list folder " + folder);
  }
  std::vector<DirEntry> entries;
  do {
    const std::string name = Narrow(found.cFileName, wcslen(found.cFileName));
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

std::string CurrentFolder() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring buffer(length, L'\0');
  const DWORD got = GetCurrentDirectoryW(length, buffer.data());
  if (length == 0 || got == 0 || got >= length) {
    return {};
  }
  return Narrow(buffer.data(), got);
}

bool PathExists(const std::string &path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FolderExists(const std::string &path) {
  return IsFolderAttribute(GetFileAttributesW(Wide(path).c_str()));
}

bool FileExists(const std::string &path) {
  return IsFileAttribute(GetFileAttributesW(Wide(path).c_str()));
}

bool CreateFolders(const std::string &path) {
  if (path.empty()) {
    return false;
  }
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at < path.size() && !IsPathSeparator(path[at])) {
      continue;
    }
    const std::string part = path.substr(0, at);
    if (!part.empty() && !IsDriveRoot(part) && !FolderExists(part) &&
        CreateFolder(part) == FolderCreation::Failed) {
      return false;
    }
  }
  return FolderExists(path);
}

FolderCreation CreateFolder(const std::string &path) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr)) {
    return FolderCreation::Created;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? FolderCreation::NameTaken
                                                                     : FolderCreation::Failed;
}

bool DeleteFile(const std::string &path) {
  return DeleteFileW(Wide(path).c_str()) != 0;
}

bool RemoveEmptyFolder(const std::string &path) {
  return RemoveDirectoryW(Wide(path).c_str()) != 0;
}

void RenameFile(const std::string &from, const std::string &to) {
  if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ThrowLastError("Cannot rename " + from + " to " + to);
  }
}

bool RenameNoReplace(const std::string &from, const std::string &to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0)) {
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    return false;
  }
  ThrowLastError("Cannot rename " + from + " to " + to);
}

std::optional<std::uint64_t> FileSize(const std::string &path) {
  const auto data = AttributesOf(path);
  if (!data || !IsFileAttribute(data->dwFileAttributes)) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
}

std::optional<std::int64_t> ModificationTimeNs(const std::string &path) {
  const auto data = AttributesOf(path);
  if (!data) {
    return std::nullopt;
  }
  return ToNs(data->ftLastWriteTime);
}

bool SetModificationTimeNs(const std::string &path, std::int64_t ns) {
  UniqueFile file = Own(CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.Valid() && file.SetModificationTimeNs(ns);
}

bool SyncFolder(const std::string &folder) {
  NotYet("Flushing the folder " + folder);
}

std::string TemporaryPathFor(const std::string &path) {
  static std::atomic<unsigned> counter{0};
  return FolderPart(path) + HiddenTemporaryName(FileNamePart(path),
                                                ".lumora-" + std::to_string(GetCurrentProcessId()) +
                                                    "-" + std::to_string(counter++) + ".tmp");
}

std::optional<VolumeSpace> SpaceOf(const std::string &path) {
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  if (!GetDiskFreeSpaceExW(Wide(path).c_str(), &available, &total, nullptr)) {
    return std::nullopt;
  }
  return VolumeSpace{total.QuadPart, available.QuadPart};
}

} // namespace lumora
