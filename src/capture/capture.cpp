// The capture session: the output's checks and its .part file, the ffmpeg
// process with its two pipes, the soundtrack writer thread, the progress
// line, and the end (rename, or delete and say so).
//
// Two pipes into one process can stall each other when one thread feeds
// both. Here the frames go from the show's own thread and the samples from a
// thread of their own, each blocking only on its own pipe. The samples run
// half a second ahead of the frames written, so ffmpeg finds the audio it
// interleaves whenever it looks, but never past the end of the video: the
// show's frames are followed by the closing picture's second, and once that
// begins the video's length is known.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "capture/capture_local.h"
#include "sound/sound.h"

extern char** environ;

namespace qb {

namespace {

constexpr size_t kAudioChunkBytes = 64 * 1024;     // the writer's one buffer
constexpr int32_t kAudioLeadDivisor = 2;           // samples lead the frames by fps / 2 frames
constexpr int kPipeBytes = 1 << 20;                // a frame or two in flight (Linux; best effort)
constexpr int kFirstSafeFd = 10;                   // above the child's 0..5
constexpr int64_t kProgressPeriodNs = 250000000;   // bar redrawn four times a second
constexpr long kLogTailBytes = 1500;               // of ffmpeg's messages, shown on failure
constexpr int kPollSliceMs = 100;                  // a blocked write looks at Ctrl+C and a stop this often
constexpr int kReapNapNs = 5000000;                // between looks at whether ffmpeg has ended
// Once it has every frame, ffmpeg finishes the file: the encoder's delayed
// frames, then (for .mp4 and .mov) the index moved to the front, which
// rewrites the whole file. Allowed on top of the encoder timeout: the file
// rewritten at this many bytes per second.
constexpr int64_t kFinishBytesPerSecond = 5 * 1024 * 1024;
constexpr int64_t kNsPerMs = 1000000;

// ---------------------------------------------------------------------------
// Soundtrack writer
// ---------------------------------------------------------------------------

struct AudioFeed {
  std::mutex Lock;
  std::condition_variable Wake;
  uint64_t Allowed = 0;  // bytes under the frames written so far
  bool Final = false;    // Allowed is the whole span: write it and close
  std::atomic<bool> Stop{false};  // give up at once, also in the middle of a write
  // The writer thread's own, read by the others only after joining it.
  PcmReader* Reader = nullptr;
  int Fd = -1;
  uint64_t Written = 0;
  int Error = 0;  // errno of a failed write
  uint8_t Chunk[kAudioChunkBytes];
  std::thread Thread;
};
AudioFeed Feed;

volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) { Interrupted = 1; }

// Writes all of p into a pipe to ffmpeg (non-blocking). Fails with errno
// EPIPE when ffmpeg has closed it, ETIMEDOUT when ffmpeg has taken nothing
// for timeoutMs, EINTR on Ctrl+C and ECANCELED once `stop` is set: a stalled
// ffmpeg never holds the program.
bool WriteAll(int fd, const uint8_t* p, size_t n, int32_t timeoutMs, const std::atomic<bool>* stop) {
  int64_t progressNs = MonotonicNs();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= size_t(w);
      progressNs = MonotonicNs();
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (Interrupted) return errno = EINTR, false;
    if (stop && stop->load()) return errno = ECANCELED, false;
    const int64_t waitedMs = (MonotonicNs() - progressNs) / kNsPerMs;
    if (waitedMs >= timeoutMs) return errno = ETIMEDOUT, false;
    pollfd out{fd, POLLOUT, 0};
    ::poll(&out, 1, int(std::min<int64_t>(timeoutMs - waitedMs, kPollSliceMs)));
  }
  return true;
}

void FeedAudio(int32_t timeoutMs) {
  // Interruptions go to the show's thread, whose blocked write they end.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  for (;;) {
    uint64_t target = 0;
    bool final = false;
    {
      std::unique_lock<std::mutex> lock(Feed.Lock);
      Feed.Wake.wait(lock, [] { return Feed.Stop || Feed.Final || Feed.Allowed > Feed.Written; });
      if (Feed.Stop) break;
      target = Feed.Allowed;
      final = Feed.Final;
    }
    while (Feed.Written < target) {
      const size_t n = size_t(std::min<uint64_t>(kAudioChunkBytes, target - Feed.Written));
      PcmReaderRead(Feed.Reader, Feed.Chunk, n);
      if (!WriteAll(Feed.Fd, Feed.Chunk, n, timeoutMs, &Feed.Stop)) {
        Feed.Error = errno == ECANCELED ? 0 : errno;
        break;
      }
      Feed.Written += n;
    }
    if (Feed.Error || final || Feed.Stop) break;
  }
  ::close(Feed.Fd);
  Feed.Fd = -1;
}

void AllowAudio(uint64_t bytes, bool final, bool stop) {
  {
    std::lock_guard<std::mutex> lock(Feed.Lock);
    Feed.Allowed = bytes;
    Feed.Final = final;
    Feed.Stop = stop;
  }
  Feed.Wake.notify_one();
}

// ---------------------------------------------------------------------------
// Session state
// ---------------------------------------------------------------------------

struct CaptureState {
  CaptureSettings Settings;
  const char* Muxer = nullptr;
  std::string Ffmpeg;    // where the program is
  std::string PartPath;  // FILE.part, ours from CaptureBegin on
  bool Reserved = false;
  int32_t Width = 0, Height = 0;
  YuvMatrix Matrix = YuvMatrix::Bt601;
  std::vector<uint8_t> Frame;  // one 4:2:0 frame, reused for every frame
  PcmReader* Soundtrack = nullptr;  // ours until ffmpeg starts, then the writer thread's

  bool Started = false;  // ffmpeg runs
  bool Audio = false;
  pid_t Child = -1;
  int VideoFd = -1;
  std::FILE* Log = nullptr;  // ffmpeg's stderr
  uint64_t Frames = 0;
  uint64_t LastFrame = UINT64_MAX;  // the video's length in frames once the closing picture begins
  bool ClosingWritten = false;
  bool Failed = false;
  bool Killed = false;    // we ended ffmpeg ourselves
  std::string Error;      // the first failure
  std::string FfmpegEnd;  // how ffmpeg ended, when not well

  bool Terminal = false;
  int64_t BeganNs = 0, FirstFrameNs = 0, LastProgressNs = 0;
  char Line[160];

  bool HandlersInstalled = false;
  struct sigaction OldInt, OldTerm, OldHup, OldPipe;
};
CaptureState Session;

void Fail(std::string message) {
  if (Session.Failed) return;
  Session.Failed = true;
  Session.Error = std::move(message);
}

void InstallHandlers() {
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &interrupt, &Session.OldInt);
  sigaction(SIGTERM, &interrupt, &Session.OldTerm);
  sigaction(SIGHUP, &interrupt, &Session.OldHup);
  // A write to a pipe ffmpeg has closed then fails with EPIPE instead of
  // ending this process with the .part file left behind.
  sigaction(SIGPIPE, &ignore, &Session.OldPipe);
  Session.HandlersInstalled = true;
}

void RestoreHandlers() {
  if (!Session.HandlersInstalled) return;
  sigaction(SIGINT, &Session.OldInt, nullptr);
  sigaction(SIGTERM, &Session.OldTerm, nullptr);
  sigaction(SIGHUP, &Session.OldHup, nullptr);
  sigaction(SIGPIPE, &Session.OldPipe, nullptr);
  Session.HandlersInstalled = false;
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// A descriptor moved above the ones the child is given, so that putting one
// pipe on 3 can never overwrite the other.
int MoveHigh(int fd) {
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstSafeFd);
  ::close(fd);
  return high;
}

// The last lines ffmpeg wrote, on one line: "line / line / line", without
// its "Last message repeated" notes.
std::string LogTail() {
  if (!Session.Log) return std::string();
  std::fflush(Session.Log);
  const long size = (std::fseek(Session.Log, 0, SEEK_END) == 0) ? std::ftell(Session.Log) : 0;
  const long from = std::max(0L, size - kLogTailBytes);
  std::fseek(Session.Log, from, SEEK_SET);
  std::string text(size_t(size - from), '\0');
  text.resize(std::fread(text.data(), 1, text.size(), Session.Log));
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
  return tail;
}

// Ends ffmpeg and whatever it started (its own process group): its file is
// deleted anyway, and blocked in a read or stalled it would not act on a
// polite signal.
void KillFfmpeg() {
  if (Session.Child < 0 || Session.Killed) return;
  ::kill(-Session.Child, SIGKILL);
  Session.Killed = true;
}

// Why a pipe to ffmpeg failed, in words.
std::string PipeFailure(const char* what, int error) {
  if (error == EPIPE) return std::string("ffmpeg stopped reading the ") + what;
  if (error == ETIMEDOUT) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", Session.Settings.EncoderTimeoutMs / 1000.0);
    return std::string("ffmpeg took no ") + what + " for " + seconds + " s and was stopped";
  }
  return std::string("writing the ") + what + " to ffmpeg: " + std::strerror(error);
}

uint64_t AudioLeadFrames() { return uint64_t(std::max(1, Session.Settings.Fps / kAudioLeadDivisor)); }

bool StartFfmpeg() {
  Session.Started = true;  // tried once, whatever happens
  PcmReader* reader = Session.Soundtrack;
  Session.Soundtrack = nullptr;
  Session.Audio = reader != nullptr;
  if (!Session.Audio)
    std::fprintf(stderr, "quellbrand: the soundtrack could not be read (see \"Loading Music\" in the log); "
                         "the video will be silent\n");

  const FfmpegJob job{Session.Width,  Session.Height, Session.Settings.Fps, Session.Settings.Crf,
                      Session.Audio,  Session.Muxer,  Session.Matrix,       Session.PartPath,
                      !Session.Settings.Chapters.empty()};
  const std::vector<std::string> args = FfmpegArguments(job);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int video[2] = {-1, -1}, audio[2] = {-1, -1};
  Session.Log = std::tmpfile();
  if (!Session.Log || ::pipe2(video, O_CLOEXEC) != 0 || (Session.Audio && ::pipe2(audio, O_CLOEXEC) != 0)) {
    Fail(std::string("cannot set up the pipes to ffmpeg: ") + std::strerror(errno));
    PcmReaderClose(reader);
    return false;
  }
  video[0] = MoveHigh(video[0]);
  if (Session.Audio) audio[0] = MoveHigh(audio[0]);
  // The chapters are a few hundred bytes: written whole into the pipe before
  // ffmpeg starts, so that it reads them and the end at once.
  int chapters[2] = {-1, -1};
  if (job.Chapters) {
    const std::string text = ChapterMetadata(Session.Settings.Chapters);
    const bool written = ::pipe2(chapters, O_CLOEXEC) == 0 &&
                         ::write(chapters[1], text.data(), text.size()) == ssize_t(text.size());
    if (chapters[1] >= 0) ::close(chapters[1]);
    if (!written) {
      Fail(std::string("cannot hand the chapters to ffmpeg: ") + std::strerror(errno));
      if (chapters[0] >= 0) ::close(chapters[0]);
      ::close(video[0]);
      ::close(video[1]);
      if (Session.Audio) ::close(audio[0]), ::close(audio[1]);
      PcmReaderClose(reader);
      return false;
    }
    chapters[0] = MoveHigh(chapters[0]);
  }

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, fileno(Session.Log), 2);
  posix_spawn_file_actions_adddup2(&files, video[0], kVideoPipeFd);
  if (Session.Audio) posix_spawn_file_actions_adddup2(&files, audio[0], kAudioPipeFd);
  if (job.Chapters) posix_spawn_file_actions_adddup2(&files, chapters[0], kChaptersPipeFd);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  // Nothing else we inherited (another program's pipe end) is held open by ffmpeg.
  posix_spawn_file_actions_addclosefrom_np(&files, kChaptersPipeFd + 1);
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Its own process group: Ctrl+C reaches only us, and we end ffmpeg.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const int spawned = posix_spawn(&Session.Child, Session.Ffmpeg.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  ::close(video[0]);
  if (Session.Audio) ::close(audio[0]);
  if (job.Chapters) ::close(chapters[0]);
  if (spawned != 0) {
    Session.Child = -1;
    ::close(video[1]);
    if (Session.Audio) ::close(audio[1]);
    PcmReaderClose(reader);
    Fail("cannot start " + Session.Ffmpeg + ": " + std::strerror(spawned));
    return false;
  }
  Session.VideoFd = video[1];
#ifdef F_SETPIPE_SZ
  ::fcntl(Session.VideoFd, F_SETPIPE_SZ, kPipeBytes);
#endif
  // Non-blocking, so that every wait for ffmpeg has a bound (WriteAll).
  ::fcntl(Session.VideoFd, F_SETFL, ::fcntl(Session.VideoFd, F_GETFL) | O_NONBLOCK);
  if (Session.Audio) ::fcntl(audio[1], F_SETFL, ::fcntl(audio[1], F_GETFL) | O_NONBLOCK);
  if (Session.Audio) {
    Feed.Reader = reader;
    Feed.Fd = audio[1];
    Feed.Written = 0;
    Feed.Error = 0;
    Feed.Allowed = AudioBytesForFrames(AudioLeadFrames(), Session.Settings.Fps);
    Feed.Final = Feed.Stop = false;
    Feed.Thread = std::thread(FeedAudio, Session.Settings.EncoderTimeoutMs);
  }
  return true;
}

void ShowProgress(double progress, bool force) {
  if (!Session.Terminal) return;
  const int64_t now = MonotonicNs();
  if (!force && now - Session.LastProgressNs < kProgressPeriodNs) return;
  Session.LastProgressNs = now;
  const double seconds = double(now - Session.FirstFrameNs) / 1e9;
  const double fps = seconds > 0 ? double(Session.Frames) / seconds : 0;
  const double left = progress > 0.001 && seconds > 0.5 ? seconds * (1 - progress) / progress : -1;
  FormatProgress(Session.Line, sizeof Session.Line, progress, fps, left);
  std::fprintf(stderr, "\rcapturing %s\033[K", Session.Line);
}

bool WriteFrames(const Pixel* picture, uint64_t count, double progress) {
  if (Interrupted || Session.Failed) return false;
  if (!Session.Started) {
    Session.FirstFrameNs = MonotonicNs();
    if (!StartFfmpeg()) return false;
  }
  PictureToYuv420(picture, Session.Settings.Scale, Session.Matrix, Session.Frame.data(), Session.Settings.PictureWidth);
  for (uint64_t i = 0; i < count; ++i) {
    if (!WriteAll(Session.VideoFd, Session.Frame.data(), Session.Frame.size(), Session.Settings.EncoderTimeoutMs, nullptr)) {
      if (errno == ETIMEDOUT) KillFfmpeg();
      if (errno != EINTR) Fail(PipeFailure("frames", errno));
      return false;
    }
    ++Session.Frames;
    if (Session.Audio) {
      const uint64_t ahead = std::min(Session.Frames + AudioLeadFrames(), Session.LastFrame);
      AllowAudio(AudioBytesForFrames(ahead, Session.Settings.Fps), false, false);
    }
  }
  ShowProgress(progress, false);
  return !Interrupted;
}

// Waits for ffmpeg to end, at most timeoutMs (and not at all after Ctrl+C),
// then ends it. Returns its wait status, -1 when it cannot be waited for.
int WaitForFfmpeg(int64_t timeoutMs) {
  const int64_t deadline = MonotonicNs() + timeoutMs * kNsPerMs;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(Session.Child, &status, Session.Killed ? 0 : WNOHANG);
    if (r == Session.Child) break;
    if (r < 0 && errno != EINTR) return -1;
    if (r == 0 && (Interrupted || MonotonicNs() >= deadline)) {
      KillFfmpeg();
    } else if (r == 0) {
      const timespec nap{0, kReapNapNs};
      ::nanosleep(&nap, nullptr);
    }
  }
  Session.Child = -1;
  return status;
}

// Ends the pipes and waits for ffmpeg, within a bound. Interrupted or
// already failed, ffmpeg is ended at once unless it is ending by itself;
// otherwise the end of its inputs lets it finish the file.
void StopFfmpeg() {
  if (!Session.Started || Session.Child < 0) return;
  if (Interrupted) KillFfmpeg();
  if (Session.VideoFd >= 0) ::close(Session.VideoFd);
  Session.VideoFd = -1;
  const uint64_t audioBytes = AudioBytesForFrames(Session.Frames, Session.Settings.Fps);
  if (Session.Audio) {
    AllowAudio(audioBytes, true, Session.Failed || Interrupted);
    Feed.Thread.join();
    PcmReaderClose(Feed.Reader);
    Feed.Reader = nullptr;
    if (Feed.Error) Fail(PipeFailure("sound", Feed.Error));
  }
  // A failed capture's ffmpeg has either ended already (it closed its
  // pipes) or gets the bound once more; a finishing one has its bound and
  // the time to rewrite its file.
  struct stat st {};
  const int64_t partBytes = ::stat(Session.PartPath.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
  const int64_t boundMs = Session.Settings.EncoderTimeoutMs + (Session.Failed ? 0 : partBytes * 1000 / kFinishBytesPerSecond);
  const int status = WaitForFfmpeg(boundMs);
  if (Interrupted) return;
  if (Session.Killed && !Session.Failed) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", double(boundMs) / 1000.0);
    Fail(std::string("ffmpeg did not finish the file within ") + seconds + " s of the last frame and was stopped");
  } else if (!Session.Killed && (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    if (status >= 0 && WIFEXITED(status)) {
      Session.FfmpegEnd = "ffmpeg ended with code " + std::to_string(WEXITSTATUS(status));
    } else if (status >= 0 && WIFSIGNALED(status)) {
      Session.FfmpegEnd = "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status));
    } else {
      Session.FfmpegEnd = "ffmpeg could not be waited for";
    }
    Fail(Session.FfmpegEnd);
  }
  // The samples stop exactly where the video does, or the file is not the
  // capture it claims to be.
  if (Session.Audio && Feed.Written != audioBytes)
    Fail("wrote " + std::to_string(Feed.Written) + " bytes of soundtrack for " + std::to_string(audioBytes) +
         " bytes of video");
}

void DeletePart() {
  if (Session.Reserved) ::unlink(Session.PartPath.c_str());
  Session.Reserved = false;
}

void EndSession() {
  if (Session.Log) std::fclose(Session.Log);
  Session.Log = nullptr;
  PcmReaderClose(Session.Soundtrack);
  Session.Soundtrack = nullptr;
  RestoreHandlers();
  Session.Frame = std::vector<uint8_t>();
}

}  // namespace

uint64_t AudioBytesForFrames(uint64_t frames, int32_t fps) {
  return frames * kMusicRate / uint64_t(fps) * kMusicBytesPerFrame;
}

void FormatProgress(char* out, size_t size, double fraction, double framesPerSecond, double secondsLeft) {
  constexpr int kBarWidth = 30;
  fraction = std::clamp(fraction, 0.0, 1.0);
  char bar[kBarWidth + 1];
  const int filled = int(fraction * kBarWidth);
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = 0;
  char left[32];
  if (secondsLeft < 0) {
    std::snprintf(left, sizeof left, "--:--");
  } else {
    const long s = long(secondsLeft + 0.5);
    std::snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
  }
  std::snprintf(out, size, "[%s] %3d%%  %4.0f fps  %s left", bar, int(fraction * 100), framesPerSecond, left);
}

Status CaptureBegin(const CaptureSettings& settings) {
  Session = CaptureState{};
  Interrupted = 0;
  Session.Settings = settings;
  const std::string& file = settings.File;
  auto failed = [](std::string message) { return Status{kExitOutput, std::move(message)}; };
  Session.Muxer = CaptureMuxerFor(file);
  if (!Session.Muxer) return failed(file + ": a capture is written as .mp4, .mkv or .mov");
  Session.Ffmpeg = FindProgram("ffmpeg", std::getenv("PATH"));
  if (Session.Ffmpeg.empty()) {
    return failed("ffmpeg is not installed (not found on PATH); the capture needs it (Debian: apt-get install ffmpeg)");
  }
  const std::string folder = FolderOf(file);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return failed(file + ": the folder " + folder + " does not exist");
  }
  if (::stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return failed(file + " is a folder");
    if (!settings.Force) return failed(file + " exists (--force replaces it)");
  }
  Session.PartPath = file + ".part";
  // Ctrl+C is ours before the .part file exists, so that it is deleted
  // whenever the user interrupts.
  InstallHandlers();
  const int fd = ::open(Session.PartPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (settings.Force ? O_TRUNC : O_EXCL), 0644);
  if (fd < 0) {
    const int error = errno;
    RestoreHandlers();
    return failed(error == EEXIST ? Session.PartPath + " exists: another capture is writing it, or an interrupted one "
                                                 "left it behind (--force replaces it)"
                                  : "cannot write " + Session.PartPath + ": " + std::strerror(error));
  }
  ::close(fd);
  Session.Reserved = true;
  Session.Width = settings.PictureWidth * settings.Scale;
  Session.Height = kScreenHeight * settings.Scale;
  Session.Matrix = MatrixForHeight(Session.Height);
  Session.Frame.resize(Yuv420Bytes(settings.Scale, settings.PictureWidth));
  Session.Terminal = ::isatty(STDERR_FILENO) == 1;
  Session.BeganNs = MonotonicNs();
  return Status{};
}

void CaptureUseSoundtrack(PcmReader* reader) {
  PcmReaderClose(Session.Soundtrack);
  Session.Soundtrack = reader;
}

bool CaptureShowFrame(const Pixel* picture, double progress) { return WriteFrames(picture, 1, progress); }

bool CaptureClosingPicture(const Pixel* picture) {
  const uint64_t held = uint64_t(Session.Settings.Fps) * kClosingSeconds;
  Session.LastFrame = Session.Frames + held;
  if (!WriteFrames(picture, held, 1.0)) return false;
  Session.ClosingWritten = true;
  ShowProgress(1.0, true);
  return true;
}

Status CaptureFinish() {
  if (!Session.Reserved) return Status{};
  if (!Session.Failed && !Interrupted && !Session.ClosingWritten) Fail("the show ended before its closing picture");
  StopFfmpeg();
  if (Session.Terminal) std::fputs("\r\033[K", stderr);
  const std::string& file = Session.Settings.File;
  if (Interrupted) {
    DeletePart();
    EndSession();
    return Status{kExitInterrupted, "interrupted; no video written (the partial " + Session.PartPath + " was deleted)"};
  }
  if (Session.Failed) {
    const std::string tail = LogTail();
    DeletePart();
    std::string why = Session.Error;
    if (!Session.FfmpegEnd.empty() && Session.FfmpegEnd != Session.Error) why += " (" + Session.FfmpegEnd + ")";
    if (!tail.empty()) why += ": " + tail;
    EndSession();
    return Status{kExitOutput, file + ": " + why + "; no video written (the partial " + Session.PartPath + " was deleted)"};
  }
  struct stat st {};
  if (!Session.Settings.Force && ::stat(file.c_str(), &st) == 0) {
    EndSession();
    return Status{kExitOutput, file + " appeared during the capture and is left alone; the video is " + Session.PartPath};
  }
  if (::rename(Session.PartPath.c_str(), file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    EndSession();
    return Status{kExitOutput,
                  "cannot rename " + Session.PartPath + " to " + file + ": " + why + "; the video is " + Session.PartPath};
  }
  Session.Reserved = false;
  const double seconds = double(MonotonicNs() - Session.BeganNs) / 1e9;
  const double length = double(Session.Frames) / Session.Settings.Fps;
  const double megabytes = ::stat(file.c_str(), &st) == 0 ? double(st.st_size) / kBytesPerMiB : 0;
  std::fprintf(stderr,
               "quellbrand: wrote %s: %llu frames of %dx%d at %d fps, %.2f s, %s; %.1f MiB in %.1f s "
               "(%.1fx real time)\n",
               file.c_str(), static_cast<unsigned long long>(Session.Frames), Session.Width, Session.Height, Session.Settings.Fps, length,
               Session.Audio ? "with sound" : "silent", megabytes, seconds, seconds > 0 ? length / seconds : 0.0);
  EndSession();
  return Status{};
}

}  // namespace qb
