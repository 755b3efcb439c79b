/*
 * Implements platform/File.h on POSIX, with file descriptors as handles and errno as the error
 * code. Reads and writes loop until the count is moved, retrying on EINTR, and times convert
 * between timespec and the 100-nanosecond file-time scale. Both copy functions share one path:
 * OpenCopySource opens and checks the source, CreateThroughGuard creates the target under the
 * caller's guard, CopyContents moves the bytes, and mode and times are set on the new descriptor
 * before it is closed. CopyFileWithTime writes beside dest and then links or renames into place,
 * while CopyFileToNew writes dest itself and flushes it.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/File.h"

namespace platform {
namespace {

int64_t TimespecToFileTime(const struct timespec& t) {
  // Example: tv_sec 1 and tv_nsec 250 give kUnixEpochFileTime + 10000000 + 2; anything below 100
  // nanoseconds is dropped.
  return kUnixEpochFileTime + static_cast<int64_t>(t.tv_sec) * 10000000LL + t.tv_nsec / 100;
}

struct timespec FileTimeToTimespec(int64_t fileTime) {
  const int64_t units = fileTime - kUnixEpochFileTime;
  int64_t seconds = units / 10000000LL;
  int64_t rest = units % 10000000LL;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder; example:
  // units -3 gives seconds 0 and rest -3, corrected to seconds -1 and rest 9999997, so tv_nsec is
  // 999999700.
  if (rest < 0) {
    rest += 10000000LL;
    --seconds;
  }
  struct timespec t;
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>(rest * 100);
  return t;
}

FileTimes TimesOfStat(const struct stat& st) {
  // Creation stays 0 because stat carries no creation time here.
  FileTimes times;
  times.LastAccess = TimespecToFileTime(st.st_atim);
  times.LastWrite = TimespecToFileTime(st.st_mtim);
  return times;
}

// Always returns false, so a caller can write return Fail(error).
bool Fail(uint32_t& error) {
  error = static_cast<uint32_t>(errno);
  return false;
}

// Closes without overwriting errno, for clean-up after a failure.
void CloseQuietly(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

bool CopyContents(int in, int out) {
  // One megabyte per read; a short write is finished by the inner loop before the next read.
  static constexpr size_t kChunk = 1 << 20;
  std::string buffer(kChunk, '\0');
  for (;;) {
    const ssize_t n = read(in, buffer.data(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A read of zero bytes is end of file and the only successful way out of the loop.
    if (n == 0) return true;
    ssize_t written = 0;
    while (written < n) {
      const ssize_t w = write(out, buffer.data() + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      written += w;
    }
  }
}

// Opens the new file through the guard, when one is given; -1 with errno, or with errno 0
// when the guard refused.
int CreateThroughGuard(const std::function<int()>& open, const CreationGuard& guard) {
  int fd = -1;
  int openError = 0;
  // The lambda records errno at once, because the guard may make other calls that change it before
  // returning.
  const std::function<void()> create = [&] {
    fd = open();
    openError = fd < 0 ? errno : 0;
  };
  // A guard that never calls create leaves fd at -1 and openError at 0, which callers read as a
  // refusal.
  if (guard) {
    guard(create);
  } else {
    create();
  }
  // errno is set after the guard returns, so the caller sees the open's own result.
  errno = openError;
  return fd;
}

// Opens the copy's temporary file without waiting: a named pipe standing at its name would
// hold the open, and the guard's lock with it, which the end of a run needs (S5). Only a
// regular file is written into.
int OpenCopyTemporary(const std::string& temp) {
  // O_TRUNC empties a temporary left under the same process id; mode 0600 holds until fchmod sets
  // the final mode.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // For a regular file, blocking mode is restored before the copy; a pipe, device or any other
  // type is closed and reported as EINVAL.
  if (regular && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) return fd;
  const int reason = regular ? errno : EINVAL;
  CloseQuietly(fd);
  errno = reason;
  return -1;
}

}  // namespace

// A name beside dest for the copy in progress, so that dest is replaced in one step.
std::string CopyTemporaryName(const std::string& dest) {
  // Example: dest "a.7z" in process 1234 gives "a.7z.~copy1234", so two processes copying to the
  // same dest write different names.
  return dest + ".~copy" + std::to_string(static_cast<long>(getpid()));
}

bool OpenFile(const std::string& path, const FileOpenOptions& options, FileHandle& handle,
              uint32_t& error) {
  int flags = O_CLOEXEC;
  switch (options.Access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  // O_EXCL with O_CREAT makes the open fail with EEXIST when the name already exists.
  if (options.CreateNew) flags |= O_CREAT | O_EXCL;
  int fd;
  do {
    // Mode 0666 is further narrowed by the process umask.
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(error);
  struct stat st;
  // Opening a folder read-only succeeds on POSIX, so the descriptor is checked and a folder
  // refused with EISDIR.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (errno == 0 || S_ISDIR(st.st_mode)) errno = EISDIR;
    CloseQuietly(fd);
    return Fail(error);
  }
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; the lock is advisory and
  // ends when the descriptor is closed.
  if (options.ExclusiveLock && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    CloseQuietly(fd);
    return Fail(error);
  }
  // The advice is only a hint, and its result is not checked.
  if (options.SequentialScan) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  handle = fd;
  return true;
}

bool CloseFile(FileHandle handle, uint32_t& error) {
  // The descriptor is released even when close reports an error; it must not be closed twice.
  if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return Fail(error);
  return true;
}

bool ReadFile(FileHandle handle, void* buffer, int64_t count, int64_t& done, uint32_t& error) {
  done = 0;
  auto* p = static_cast<char*>(buffer);
  // Reading continues until count bytes or end of file, so a done below count on success means the
  // file ended.
  while (done < count) {
    const ssize_t n = read(handle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(error);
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
    const ssize_t n = write(handle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(error);
    if (n == 0) break;
    done += n;
  }
  return true;
}

bool SeekFile(FileHandle handle, int64_t position, uint32_t& error) {
  if (lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) return Fail(error);
  return true;
}

bool TruncateFile(FileHandle handle, uint32_t& error) {
  // lseek with offset 0 and SEEK_CUR gives the current position, so the file ends where the last
  // read, write or seek left it.
  const off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0 || ftruncate(handle, position) != 0) return Fail(error);
  return true;
}

bool SyncFile(FileHandle handle, uint32_t& error) {
  // EINVAL is accepted because fsync returns it for descriptors, such as pipes, that cannot be
  // synchronized.
  if (fsync(handle) != 0 && errno != EINVAL) return Fail(error);
  return true;
}

bool FileSizeOfHandle(FileHandle handle, int64_t& size, uint32_t& error) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail(error);
  // A pipe or any other non-regular file reports size 0.
  size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  return true;
}

bool GetHandleTimes(FileHandle handle, FileTimes& times, uint32_t& error) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail(error);
  times = TimesOfStat(st);
  return true;
}

bool SetHandleTimes(FileHandle handle, const FileTimes& times, uint32_t& error) {
  // futimens takes the access time first and the modification time second; there is no slot for a
  // creation time.
  struct timespec t[2] = {FileTimeToTimespec(times.LastAccess),
                          FileTimeToTimespec(times.LastWrite)};
  if (futimens(handle, t) != 0) return Fail(error);
  return true;
}

bool GetPathTimes(const std::string& path, FileTimes& times, uint32_t& error) {
  struct stat st;
  // stat follows links, so these are the times of the link's target.
  if (stat(path.c_str(), &st) != 0) return Fail(error);
  times = TimesOfStat(st);
  return true;
}

bool FileSizeOfPath(const std::string& path, int64_t& size, uint32_t& error) {
  int64_t lastWrite = 0;
  return FileSizeAndTimeOfPath(path, size, lastWrite, error);
}

bool FileSizeAndTimeOfPath(const std::string& path, int64_t& size, int64_t& lastWrite,
                           uint32_t& error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Fail(error);
  // Unlike FileSizeOfHandle, the size is reported for any type, folders included.
  size = static_cast<int64_t>(st.st_size);
  lastWrite = TimespecToFileTime(st.st_mtim);
  return true;
}

int64_t FileTimeNow() {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return TimespecToFileTime(t);
}

// The source of a copy, opened for reading with its status; -1 (errno set) for a folder or a
// failure.
static int OpenCopySource(const std::string& source, struct stat& st) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  // The source's status stays in st for the mode and times the copy takes over.
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) errno = EISDIR;
    CloseQuietly(in);
    return -1;
  }
  return in;
}

bool CopyFileWithTime(const std::string& source, const std::string& dest, bool failIfExists,
                      uint32_t& error, const CreationGuard& guard) {
  struct stat st;
  const int in = OpenCopySource(source, st);
  if (in < 0) return Fail(error);
  struct stat existing;
  // Only the permission bits (07777) are carried over; when dest exists, its own mode is kept with
  // owner write added, so the replacement keeps dest's permissions.
  mode_t mode = st.st_mode & 07777;
  if (stat(dest.c_str(), &existing) == 0) {
    if (failIfExists) {
      CloseQuietly(in);
      errno = EEXIST;
      return Fail(error);
    }
    mode = (existing.st_mode & 07777) | S_IWUSR;
  }
  // The copy goes to a name beside dest and replaces it only when complete: a full disk or an
  // interruption never leaves dest half written.
  const std::string temp = CopyTemporaryName(dest);
  const int out = CreateThroughGuard([&temp] { return OpenCopyTemporary(temp); }, guard);
  if (out < 0) {
    // errno 0 after a failed open means the guard refused, reported as kCopyRefused rather than a
    // system code.
    const bool refused = errno == 0;
    CloseQuietly(in);
    if (!refused) return Fail(error);
    error = kCopyRefused;
    return false;
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Each step runs only if the one before succeeded, and mode and times are set through the open
  // descriptor of the temporary.
  bool ok = CopyContents(in, out) && fchmod(out, mode) == 0 && futimens(out, times) == 0;
  // close is checked because a deferred write error can show up there.
  if (ok)
    ok = close(out) == 0;
  else
    CloseQuietly(out);
  CloseQuietly(in);
  if (ok) {
    // link() fails when dest appeared meanwhile, which keeps failIfExists exact.
    ok = failIfExists ? link(temp.c_str(), dest.c_str()) == 0
                      : rename(temp.c_str(), dest.c_str()) == 0;
  }
  if (!ok) error = static_cast<uint32_t>(errno);
  // On success with failIfExists, link left dest as a second name for the same file, so the
  // temporary name is dropped; on any failure the partial temporary goes.
  if (!ok || failIfExists) {
    const int saved = errno;
    unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

bool CopyFileToNew(const std::string& source, const std::string& dest, uint32_t& error,
                   const CreationGuard& guard) {
  struct stat st;
  const int in = OpenCopySource(source, st);
  if (in < 0) return Fail(error);
  // O_EXCL: a name that exists, a link among them, is never opened.
  int out = CreateThroughGuard(
      [&dest] {
        return open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      },
      guard);
  if (out < 0) {
    const int openError = errno;
    CloseQuietly(in);
    // An errno of 0 means the guard never called the open, which gives kCopyRefused.
    error = openError != 0 ? static_cast<uint32_t>(openError) : kCopyRefused;
    return false;
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  bool ok = CopyContents(in, out) && fchmod(out, st.st_mode & 07777) == 0 &&
            futimens(out, times) == 0 && fsync(out) == 0;
  if (ok)
    ok = close(out) == 0;
  else
    CloseQuietly(out);
  CloseQuietly(in);
  if (!ok) {
    error = static_cast<uint32_t>(errno);
    // The open used O_EXCL, so the name unlinked here is the one this call created.
    unlink(dest.c_str());
  }
  return ok;
}

bool MoveFileReplacing(const std::string& source, const std::string& dest, uint32_t& error) {
  // rename replaces an existing dest in one step, and fails with EXDEV across file systems.
  if (rename(source.c_str(), dest.c_str()) != 0) return Fail(error);
  return true;
}

bool RemoveFile(const std::string& path, uint32_t& error) {
  if (unlink(path.c_str()) != 0) return Fail(error);
  return true;
}

void MakeOwnerWritable(const std::string& path) {
  struct stat st;
  // lstat leaves a link alone; owner write is added only to a regular file that lacks it, with its
  // other bits kept.
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }
}

bool FileExists(const std::string& path) {
  struct stat st;
  // Anything that is not a folder counts, pipes and devices included; stat follows links, so a
  // link whose target is missing counts as absent.
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RegularFileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace platform
