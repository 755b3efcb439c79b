// Open files and whole-file operations of the operating system: handles, reading and writing at
// the handle's position, locks, file times, copy, move and delete. Every call reports failure
// through its result and an error code (platform/Error.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// An open file (a descriptor or a Windows handle); kInvalidHandle when none.
using FileHandle = intptr_t;
inline constexpr FileHandle kInvalidHandle = -1;

enum class FileAccess : uint8_t { Read, Write, ReadWrite };

struct FileOpenOptions {
  FileAccess Access = FileAccess::Read;
  // True: the file must not exist yet and is created; false: an existing file is opened.
  bool CreateNew = false;
  // An exclusive lock that a second writer (this process or another) cannot take.
  bool ExclusiveLock = false;
  // The caller reads from start to end; the system may read ahead.
  bool SequentialScan = false;
};

// File times in 100-nanosecond units since 1601-01-01 UTC; 0 where the system keeps none.
struct FileTimes {
  int64_t Creation = 0;
  int64_t LastAccess = 0;
  int64_t LastWrite = 0;
};

bool OpenFile(const std::string& path, const FileOpenOptions& options, FileHandle& handle,
              uint32_t& error);
bool CloseFile(FileHandle handle, uint32_t& error);
// Reads or writes up to count bytes at the handle's position; done is the number moved.
bool ReadFile(FileHandle handle, void* buffer, int64_t count, int64_t& done, uint32_t& error);
bool WriteFile(FileHandle handle, const void* buffer, int64_t count, int64_t& done,
               uint32_t& error);
bool SeekFile(FileHandle handle, int64_t position, uint32_t& error);
// Ends the file at the handle's position.
bool TruncateFile(FileHandle handle, uint32_t& error);
// The system's buffers of the file to disk.
bool SyncFile(FileHandle handle, uint32_t& error);
bool FileSizeOfHandle(FileHandle handle, int64_t& size, uint32_t& error);
bool GetHandleTimes(FileHandle handle, FileTimes& times, uint32_t& error);
// Sets the times; a time of 0 is left as it is. POSIX has no settable creation time.
bool SetHandleTimes(FileHandle handle, const FileTimes& times, uint32_t& error);

// Times of a file or folder by name.
bool GetPathTimes(const std::string& path, FileTimes& times, uint32_t& error);
bool FileSizeOfPath(const std::string& path, int64_t& size, uint32_t& error);
// Both at one look, for folders of thousands of files.
bool FileSizeAndTimeOfPath(const std::string& path, int64_t& size, int64_t& lastWrite,
                           uint32_t& error);
// The current time on the file-time scale.
int64_t FileTimeNow();
// 1970-01-01 on the file-time scale.
inline constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;
// A file time as a Unix time in seconds (with fraction), and back.
double FileTimeToUnix(int64_t fileTime);
int64_t UnixToFileTime(double unixSeconds);

// guard, when given, runs the making of a copy's file (the function it is passed) and may
// refuse it by not calling it: a thread that removes that file under the same lock then finds
// it or knows it will never be made (POSIX; on Windows the guard is asked before the copy
// starts). A refused copy fails with the error kCopyRefused.
using CreationGuard = std::function<void(const std::function<void()>& create)>;
inline constexpr uint32_t kCopyRefused = 0xC0FFEEu;

// Contents and last-write time; failIfExists: an existing target makes it fail. The copy is
// written under CopyTemporaryName(dest) and replaces dest when complete; the guard makes that
// name.
bool CopyFileWithTime(const std::string& source, const std::string& dest, bool failIfExists,
                      uint32_t& error, const CreationGuard& guard = {});
// The name CopyFileWithTime writes its copy under; empty where the system copies in place.
std::string CopyTemporaryName(const std::string& dest);
// Contents and last-write time into a new file dest, written in place and flushed to disk (dest
// is itself a temporary name of the caller's): fails when dest exists, and never writes through
// a link standing at dest. A failed copy removes what it wrote. The guard makes dest.
bool CopyFileToNew(const std::string& source, const std::string& dest, uint32_t& error,
                   const CreationGuard& guard = {});
// Renames within one file system, replacing an existing target.
bool MoveFileReplacing(const std::string& source, const std::string& dest, uint32_t& error);
bool RemoveFile(const std::string& path, uint32_t& error);
// Lets an existing file be replaced: the owner gets write permission (POSIX); the attributes
// are reset to the archive attribute alone, so a read-only or hidden file goes too (Windows).
void MakeOwnerWritable(const std::string& path);

bool FileExists(const std::string& path);    // a file, not a folder
// A regular file (or a link to one): no folder, pipe, device or socket, whose reading could wait
// for good.
bool RegularFileExists(const std::string& path);
bool FolderExists(const std::string& path);  // a folder
bool PathExists(const std::string& path);    // either

}  // namespace platform
