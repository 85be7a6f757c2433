// The programs a capture runs (ffmpeg, ffprobe): started from an argument
// vector without a shell, each in a process group of its own, given exactly
// the descriptors named and waited for within a bound; and the in-memory
// files their messages go to.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "capture/capture_local.h"

extern char** environ;

namespace qb {

namespace {

constexpr int kReapNapNs = 5000000;  // between looks at whether a program has ended
constexpr int64_t kNsPerMs = 1000000;

}  // namespace

int SpawnProgram(const std::string& program, const std::vector<std::string>& args, const std::vector<ChildFd>& fds,
                 const sigset_t& defaults, pid_t* child) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Each descriptor is handed over from a copy above every number the child
  // is given, so that putting one in place can never overwrite another.
  std::vector<UniqueFd> high;
  int highest = STDERR_FILENO;
  for (const ChildFd& f : fds) {
    high.emplace_back(::fcntl(f.Fd, F_DUPFD_CLOEXEC, kFirstFreeFd));
    if (!high.back().Valid()) return errno;
    highest = std::max(highest, f.As);
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  auto given = [&](int n) { return std::any_of(fds.begin(), fds.end(), [n](const ChildFd& f) { return f.As == n; }); };
  if (!given(STDIN_FILENO)) posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!given(STDOUT_FILENO)) posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  for (size_t i = 0; i < fds.size(); ++i) posix_spawn_file_actions_adddup2(&files, high[i].Get(), fds[i].As);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  // Nothing else this process inherited (another program's pipe end) is held open by the child.
  posix_spawn_file_actions_addclosefrom_np(&files, highest + 1);
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Its own process group: Ctrl+C reaches only us, and we end the program.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const int spawned = posix_spawn(child, program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) *child = -1;
  return spawned;
}

void KillProgram(pid_t child) {
  // The whole group: what the program started goes too, and one blocked in
  // a read or stalled would not act on a polite signal.
  if (child > 0) ::kill(-child, SIGKILL);
}

int WaitProgram(pid_t child, int64_t timeoutMs, const volatile sig_atomic_t& interrupted, bool* killed) {
  const int64_t deadline = MonotonicNs() + timeoutMs * kNsPerMs;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(child, &status, *killed ? 0 : WNOHANG);
    if (r == child) return status;
    if (r < 0 && errno != EINTR) return -1;
    if (r == 0 && (interrupted || MonotonicNs() >= deadline)) {
      KillProgram(child);
      *killed = true;
    } else if (r == 0) {
      const timespec nap{0, kReapNapNs};
      ::nanosleep(&nap, nullptr);
    }
  }
}

std::string ProgramEnd(const char* program, int status) {
  if (status >= 0 && WIFEXITED(status)) return std::string(program) + " ended with code " + std::to_string(WEXITSTATUS(status));
  if (status >= 0 && WIFSIGNALED(status))
    return std::string(program) + " was ended by signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status));
  return std::string(program) + " could not be waited for";
}

UniqueFd OpenMessageFile(const char* name) {
  // In memory: nothing is written to a temporary folder, so one that is
  // read-only, full or elsewhere (TMPDIR) cannot fail a capture.
  return UniqueFd(::memfd_create(name, MFD_CLOEXEC));
}

std::string ReadMessageFile(int fd, size_t limit) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::string();
  std::string text(std::min(size_t(st.st_size), limit), '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? size_t(got) : 0);
  return text;
}

std::string MessageTail(int fd, size_t bytes) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::string();
  const size_t size = size_t(st.st_size);
  const size_t from = size > bytes ? size - bytes : 0;
  std::string text(size - from, '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), off_t(from));
  text.resize(got > 0 ? size_t(got) : 0);
  std::string tail;
  size_t start = 0;
  if (from > 0) start = std::min(text.size(), text.find('\n') + 1);  // a cut first line says nothing
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    size_t first = start, last = end;
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    const std::string line = text.substr(first, last - first);
    if (!line.empty() && line.rfind("Last message repeated", 0) != 0) tail += (tail.empty() ? "" : " / ") + line;
    start = end + 1;
  }
  return Shown(tail);
}

}  // namespace qb
