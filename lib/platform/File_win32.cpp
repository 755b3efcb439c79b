/*
 * Implements platform/File.h on Windows, with HANDLE values carried in the integer FileHandle and
 * GetLastError codes as errors. Reads and writes loop in pieces of at most kMaxTransfer bytes
 * because the Win32 counts are 32-bit, and times pass as the 64-bit FILETIME value, already on the
 * file-time scale of File.h. Sharing modes stand in for locks: a writer or an exclusive opener
 * lets others only read. CopyFileW does each copy in one call, so a guard can only allow or refuse
 * before it starts, and CopyTemporaryName is empty because the copy is written in place.
 */
#include <algorithm>

#include "platform/File.h"
#include "platform/Windows_win32.h"

namespace platform {
namespace {

HANDLE H(FileHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

int64_t FromFileTime(const FILETIME& t) {
  // The high and low halves join into one 64-bit count of 100-nanosecond units since 1601, the
  // same scale as FileTimes.
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

FILETIME ToFileTime(int64_t value) {
  const auto v = static_cast<uint64_t>(value);
  // Example: 0x100000002 splits into a low half of 2 and a high half of 1.
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// At most this much per system call: their counts are 32-bit.
constexpr int64_t kMaxTransfer = 1 << 30;

DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str());
}

}  // namespace

bool OpenFile(const std::string& path, const FileOpenOptions& options, FileHandle& handle,
              uint32_t& error) {
  // A reader lets others read and write; a writer lets others only read, so a second writer
  // fails with a sharing violation.
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (options.Access != FileAccess::Read) {
    access = options.Access == FileAccess::Write ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
    share = FILE_SHARE_READ;
  }
  // ExclusiveLock narrows sharing even for a reader: with only FILE_SHARE_READ, no other handle
  // may write, and a handle already open for writing makes this open fail.
  if (options.ExclusiveLock) share = FILE_SHARE_READ;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (options.SequentialScan) flags |= FILE_FLAG_SEQUENTIAL_SCAN;
  // CREATE_NEW fails when the name exists and OPEN_EXISTING when it does not, matching the two
  // meanings of CreateNew.
  const HANDLE h = CreateFileW(Wide(path).c_str(), access, share, nullptr,
                               options.CreateNew ? CREATE_NEW : OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWith(error);
  handle = reinterpret_cast<FileHandle>(h);
  return true;
}

bool CloseFile(FileHandle handle, uint32_t& error) {
  return CloseHandle(H(handle)) != FALSE || FailWith(error);
}

bool ReadFile(FileHandle handle, void* buffer, int64_t count, int64_t& done, uint32_t& error) {
  done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    DWORD n = 0;
    // Each call moves at most kMaxTransfer bytes; example: a 3 GiB request is served as three
    // calls of 1 GiB.
    const auto want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    if (!::ReadFile(H(handle), p + done, want, &n, nullptr)) {
      // A closed pipe or end of file ends the loop as success, with done holding what was read.
      if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) break;
      return FailWith(error);
    }
    if (n == 0) break;
    done += n;
  }
  return true;
}

bool WriteFile(FileHandle handle, const void* buffer, int64_t count, int64_t& done,
               uint32_t& error) {
  done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    DWORD n = 0;
    const auto want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    if (!::WriteFile(H(handle), p + done, want, &n, nullptr)) return FailWith(error);
    if (n == 0) break;
    done += n;
  }
  return true;
}

bool SeekFile(FileHandle handle, int64_t position, uint32_t& error) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  // The position is always absolute from the start, and the new position is not returned.
  return SetFilePointerEx(H(handle), to, nullptr, FILE_BEGIN) != FALSE || FailWith(error);
}

bool TruncateFile(FileHandle handle, uint32_t& error) {
  // SetEndOfFile cuts the file at the handle's current position, as the last seek, read or write
  // left it.
  return SetEndOfFile(H(handle)) != FALSE || FailWith(error);
}

bool SyncFile(FileHandle handle, uint32_t& error) {
  return FlushFileBuffers(H(handle)) != FALSE || FailWith(error);
}

bool FileSizeOfHandle(FileHandle handle, int64_t& size, uint32_t& error) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(H(handle), &value)) return FailWith(error);
  size = value.QuadPart;
  return true;
}

bool GetHandleTimes(FileHandle handle, FileTimes& times, uint32_t& error) {
  FILETIME creation, access, write;
  if (!GetFileTime(H(handle), &creation, &access, &write)) return FailWith(error);
  times = FileTimes{FromFileTime(creation), FromFileTime(access), FromFileTime(write)};
  return true;
}

bool SetHandleTimes(FileHandle handle, const FileTimes& times, uint32_t& error) {
  const FILETIME creation = ToFileTime(times.Creation);
  const FILETIME access = ToFileTime(times.LastAccess);
  const FILETIME write = ToFileTime(times.LastWrite);
  // A null pointer leaves that time unchanged, which is how a field of 0 is kept as it is.
  return SetFileTime(H(handle), times.Creation != 0 ? &creation : nullptr,
                     times.LastAccess != 0 ? &access : nullptr,
                     times.LastWrite != 0 ? &write : nullptr) != FALSE ||
         FailWith(error);
}

bool GetPathTimes(const std::string& path, FileTimes& times, uint32_t& error) {
  // Only the attributes are read, others may do anything meanwhile, and folders open too.
  const HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWith(error);
  const bool ok = GetHandleTimes(reinterpret_cast<FileHandle>(h), times, error);
  uint32_t closeError = 0;
  // A close failure is reported only when reading the times succeeded, so the first error is the
  // one kept.
  if (!CloseFile(reinterpret_cast<FileHandle>(h), closeError) && ok) {
    error = closeError;
    return false;
  }
  return ok;
}

bool FileSizeOfPath(const std::string& path, int64_t& size, uint32_t& error) {
  int64_t lastWrite = 0;
  return FileSizeAndTimeOfPath(path, size, lastWrite, error);
}

bool FileSizeAndTimeOfPath(const std::string& path, int64_t& size, int64_t& lastWrite,
                           uint32_t& error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // One attribute query gives both values without opening the file, unlike GetPathTimes.
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    return FailWith(error);
  }
  size =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  lastWrite = FromFileTime(data.ftLastWriteTime);
  return true;
}

int64_t FileTimeNow() {
  FILETIME now;
  // The current time in UTC, on the same 100-nanosecond scale.
  GetSystemTimePreciseAsFileTime(&now);
  return FromFileTime(now);
}

namespace {

// CopyFileW makes its file and writes it in one call: the guard can only be asked before.
bool GuardAllows(const CreationGuard& guard) {
  // Without a guard the copy is allowed; with one, it is allowed only if the guard calls the
  // function it is given.
  bool allowed = !guard;
  if (guard) guard([&allowed] { allowed = true; });
  return allowed;
}

}  // namespace

std::string CopyTemporaryName(const std::string&) {
  return {};
}

bool CopyFileWithTime(const std::string& source, const std::string& dest, bool failIfExists,
                      uint32_t& error, const CreationGuard& guard) {
  if (!GuardAllows(guard)) {
    error = kCopyRefused;
    return false;
  }
  // With failIfExists, CopyFileW refuses an existing dest; otherwise it overwrites it.
  return CopyFileW(Wide(source).c_str(), Wide(dest).c_str(), failIfExists ? TRUE : FALSE) !=
             FALSE ||
         FailWith(error);
}

bool CopyFileToNew(const std::string& source, const std::string& dest, uint32_t& error,
                   const CreationGuard& guard) {
  if (!GuardAllows(guard)) {
    error = kCopyRefused;
    return false;
  }
  // CopyFileW writes dest in place; with fail-if-exists an existing name is never replaced.
  if (CopyFileW(Wide(source).c_str(), Wide(dest).c_str(), TRUE) == FALSE) return FailWith(error);
  // The copy is reopened for writing so its buffers can be flushed to disk; share 0 makes the open
  // fail if another handle is open on it.
  const HANDLE file = CreateFileW(Wide(dest).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file) != FALSE;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (flushed) return true;
  // FailWith records the code of the failed open or flush before DeleteFileW can change the last
  // error.
  FailWith(error);
  DeleteFileW(Wide(dest).c_str());
  return false;
}

bool MoveFileReplacing(const std::string& source, const std::string& dest, uint32_t& error) {
  // MOVEFILE_REPLACE_EXISTING replaces dest; without MOVEFILE_COPY_ALLOWED, a move to another
  // volume fails.
  return MoveFileExW(Wide(source).c_str(), Wide(dest).c_str(), MOVEFILE_REPLACE_EXISTING) !=
             FALSE ||
         FailWith(error);
}

bool RemoveFile(const std::string& path, uint32_t& error) {
  return DeleteFileW(Wide(path).c_str()) != FALSE || FailWith(error);
}

void MakeOwnerWritable(const std::string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // Setting FILE_ATTRIBUTE_ARCHIVE alone clears read-only, hidden and system together; folders
    // are left alone.
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_ARCHIVE);
  }
}

bool FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool RegularFileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  // Folders and devices are excluded by their attributes.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform
