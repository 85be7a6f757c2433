// The capture session: the output's checks and its locked .part file, the
// ffmpeg process with its pipes, the soundtrack writer thread, the progress
// line, a GIF's two passes, and the end (the file checked and renamed, or
// deleted and said so).
//
// Two pipes into one process can stall each other when one thread feeds
// both. Here the frames go from the show's own thread and the samples from a
// thread of their own, each blocking only on its own pipe. The samples run
// half a second ahead of the frames written, so ffmpeg finds the audio it
// interleaves whenever it looks, but never past the end of the video: the
// show's frames are followed by the closing picture's second, and once that
// begins the video's length is known. The samples then run to that end and
// their pipe is closed: ffmpeg reads the sound in packets, and one cut short
// by a pipe still open would keep it waiting for the rest of its last packet,
// and taking no more frames, for ever.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "capture/capture_local.h"
#include "sound/sound.h"

namespace qb {

namespace {

constexpr size_t kAudioChunkBytes = 64 * 1024;     // the writer's one buffer
constexpr int32_t kAudioLeadDivisor = 2;           // samples lead the frames by fps / 2 frames
constexpr int kPipeBytes = 1 << 20;                // a frame or two in flight (Linux; best effort)
constexpr int64_t kProgressPeriodNs = 250000000;   // bar redrawn four times a second
constexpr size_t kLogTailBytes = 1500;             // of ffmpeg's messages, shown on failure
constexpr int kPollSliceMs = 100;                  // a blocked write looks at Ctrl+C and a stop this often
constexpr int kPartAttempts = 8;                   // to lock FILE.part while another capture lets it go
// Once it has every frame, ffmpeg finishes the file: the encoder's delayed
// frames, then (for .mp4 and .mov) the index moved to the front, which
// rewrites the whole file. Allowed on top of the encoder timeout: the file
// rewritten at this many bytes per second.
constexpr int64_t kFinishBytesPerSecond = 5 * 1024 * 1024;
constexpr int64_t kNsPerMs = 1000000;

struct ReaderCloser {
  void operator()(PcmReader* reader) const { PcmReaderClose(reader); }
};
using ReaderHandle = std::unique_ptr<PcmReader, ReaderCloser>;

// ---------------------------------------------------------------------------
// Soundtrack writer
// ---------------------------------------------------------------------------

struct AudioFeed {
  std::mutex Lock;
  std::condition_variable Wake;
  uint64_t Allowed = 0;  // bytes under the frames written so far
  bool Final = false;    // Allowed is the whole span: write it and close
  std::atomic<bool> Stop{false};  // give up at once, also in the middle of a write
  std::atomic<bool> Idle{false};  // all that is allowed is written: waiting for frames
  // The writer thread's own, read by the others only after joining it.
  ReaderHandle Reader;
  UniqueFd Fd;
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
      Feed.Idle = true;
      Feed.Wake.wait(lock, [] { return Feed.Stop || Feed.Final || Feed.Allowed > Feed.Written; });
      Feed.Idle = false;
      if (Feed.Stop) break;
      target = Feed.Allowed;
      final = Feed.Final;
    }
    while (Feed.Written < target) {
      const size_t n = size_t(std::min<uint64_t>(kAudioChunkBytes, target - Feed.Written));
      PcmReaderRead(Feed.Reader.get(), Feed.Chunk, n);
      if (!WriteAll(Feed.Fd.Get(), Feed.Chunk, n, timeoutMs, &Feed.Stop)) {
        Feed.Error = errno == ECANCELED ? 0 : errno;
        break;
      }
      Feed.Written += n;
    }
    if (Feed.Error || final || Feed.Stop) break;
  }
  // The end of the sound, for ffmpeg.
  Feed.Fd.Reset();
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
  const VideoFormat* Format = nullptr;
  std::string Ffmpeg;    // where the program is
  std::string PartPath;  // FILE.part
  UniqueFd Part;         // FILE.part, locked from CaptureBegin until it is renamed or deleted
  int32_t Width = 0, Height = 0;
  int32_t Crf = 0;       // the settings', or the format's own
  YuvMatrix Matrix = YuvMatrix::Bt601;
  std::vector<uint8_t> Frame;  // one 4:2:0 frame (a GIF's: RGB), reused for every frame
  ReaderHandle Soundtrack;     // ours until ffmpeg starts, then the writer thread's

  // A GIF's clip goes to ffmpeg twice: first for its palette, which ffmpeg
  // writes to PaletteOut, then for its pictures with that palette.
  int Pass = 1, Passes = 1;
  UniqueFd PaletteOut;
  std::string Palette;

  bool Started = false;  // ffmpeg runs (in this pass)
  bool Audio = false;
  pid_t Child = -1;
  UniqueFd Video;      // the frames' pipe
  UniqueFd Messages;   // ffmpeg's stderr
  uint64_t Frames = 0;              // written in this pass
  uint64_t LastFrame = UINT64_MAX;  // the video's length in frames, once known: a clip's from the start,
                                    // the whole show's once the closing picture begins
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
  sigset_t ChildDefaults;  // the signals ffmpeg is started with at their default action
};
CaptureState Session;

void Fail(std::string message) {
  if (Session.Failed) return;
  Session.Failed = true;
  Session.Error = std::move(message);
}

Status OutputFailure(std::string message) { return Status{kExitOutput, std::move(message)}; }

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------

// Ctrl+C, a termination and a hang-up end the capture and delete its file,
// except one that was ignored when the program started (nohup, a job started
// in the background): that stays ignored, here and in ffmpeg.
void InstallHandlers() {
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const std::pair<int, struct sigaction*> caught[] = {
      {SIGINT, &Session.OldInt}, {SIGTERM, &Session.OldTerm}, {SIGHUP, &Session.OldHup}};
  for (const auto& [signal, old] : caught) {
    sigaction(signal, nullptr, old);
    if (old->sa_handler != SIG_IGN) sigaction(signal, &interrupt, nullptr);
  }
  // A write to a pipe ffmpeg has closed then fails with EPIPE instead of
  // ending this process with the .part file left behind.
  sigaction(SIGPIPE, &ignore, &Session.OldPipe);
  // ffmpeg starts with the caught ones at their default action (as any
  // program does), and SIGPIPE as we had it.
  sigemptyset(&Session.ChildDefaults);
  if (Session.OldPipe.sa_handler != SIG_IGN) sigaddset(&Session.ChildDefaults, SIGPIPE);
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

// ---------------------------------------------------------------------------
// FILE.part: created, or taken over from a capture that died, and locked
// (flock) for as long as this capture runs. The lock goes with the process,
// so a .part whose lock can be taken was left by a capture that is over.
// ---------------------------------------------------------------------------

std::string HeldMessage(const std::string& part) {
  return Shown(part) + " is being written by another capture that is still running; wait for it to end, or "
                       "capture to another file";
}

bool HeldByALiveCapture(const std::string& part) {
  const UniqueFd fd(::open(part.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  return fd.Valid() && ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

Status TakePart() {
  const std::string& part = Session.PartPath;
  for (int attempt = 0; attempt < kPartAttempts; ++attempt) {
    UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat held {}, named {};
    if (!fd.Valid() || ::fstat(fd.Get(), &held) != 0)
      return OutputFailure("cannot write " + Shown(part) + ": " + std::strerror(errno));
    if (!S_ISREG(held.st_mode)) return OutputFailure("cannot write " + Shown(part) + ": it is not a plain file");
    // A file system without locks leaves the file unguarded, as it was before locks.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return OutputFailure(HeldMessage(part));
    // The capture that held it may have deleted or renamed it between the
    // open and the lock: then it is not the file under the name.
    if (::stat(part.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) continue;
    if (::ftruncate(fd.Get(), 0) != 0) return OutputFailure("cannot write " + Shown(part) + ": " + std::strerror(errno));
    Session.Part = std::move(fd);
    return Status{};
  }
  return OutputFailure(HeldMessage(part));
}

void DeletePart() {
  if (Session.Part.Valid()) ::unlink(Session.PartPath.c_str());
  Session.Part.Reset();
}

// ---------------------------------------------------------------------------
// ffmpeg, started in steps: the soundtrack taken over, a file for its
// messages, its input pipes, the process, then the writer of the samples
// ---------------------------------------------------------------------------

void KillFfmpeg() {
  if (Session.Child < 0 || Session.Killed) return;
  KillProgram(Session.Child);
  Session.Killed = true;
}

uint64_t AudioLeadFrames() { return uint64_t(std::max(1, Session.Settings.Fps / kAudioLeadDivisor)); }

// Why a pipe to ffmpeg failed, in words.
std::string PipeFailure(const char* what, int error) {
  if (error == EPIPE) return std::string("ffmpeg stopped reading the ") + what;
  if (error == ETIMEDOUT) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", Session.Settings.EncoderTimeoutMs / 1000.0);
    std::string failure = std::string("ffmpeg took no ") + what + " for " + seconds + " s and was stopped";
    // Frames refused while the sound is all written that may be: the two
    // pipes held each other, which is the capture's doing, not ffmpeg's.
    if (Session.Audio && std::strcmp(what, "frames") == 0 && Feed.Idle) {
      char lead[32];
      std::snprintf(lead, sizeof lead, "%g", double(AudioLeadFrames()) / Session.Settings.Fps);
      failure = std::string("the capture stalled: ffmpeg took no frames for ") + seconds +
                " s though it had all the sound up to " + lead + " s past them, and was stopped";
    }
    return failure;
  }
  return std::string("writing the ") + what + " to ffmpeg: " + std::strerror(error);
}

bool IsGif() { return Session.Format->Codec == VideoCodec::Gif; }

ReaderHandle TakeSoundtrack() {
  ReaderHandle reader = std::move(Session.Soundtrack);
  if (!Session.Format->AudioEncoder) return ReaderHandle();  // a format without sound: nothing to say
  Session.Audio = reader != nullptr;
  if (!Session.Audio)
    std::fprintf(stderr, "quellbrand: the soundtrack could not be read (see \"Loading Music\" in the log); "
                         "the video will be silent\n");
  return reader;
}

bool OpenPipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  readEnd.Reset(ends[0]);
  writeEnd.Reset(ends[1]);
  return true;
}

// ffmpeg's ends of its inputs, and ours.
struct FfmpegInputs {
  UniqueFd Video, Audio, Chapters, Palette;  // ffmpeg's
  UniqueFd VideoWrite, AudioWrite;           // ours
};

FfmpegPass CurrentPass() {
  if (!IsGif()) return FfmpegPass::Whole;
  return Session.Pass == 1 ? FfmpegPass::Palette : FfmpegPass::Pictures;
}

bool Chapters() { return Session.Format->Chapters && !Session.Settings.Chapters.empty(); }

// A pipe holding all of `text` (a few hundred bytes, well within a pipe's
// buffer), its writing end closed: written before ffmpeg starts, so that it
// reads the text and the end at once.
bool PipeOf(const std::string& text, UniqueFd& readEnd) {
  UniqueFd write;
  return OpenPipe(readEnd, write) && ::write(write.Get(), text.data(), text.size()) == ssize_t(text.size());
}

bool OpenInputs(FfmpegInputs& in) {
  if (!OpenPipe(in.Video, in.VideoWrite) || (Session.Audio && !OpenPipe(in.Audio, in.AudioWrite))) {
    Fail(std::string("cannot set up the pipes to ffmpeg: ") + std::strerror(errno));
    return false;
  }
  if (Chapters() && !PipeOf(ChapterMetadata(Session.Settings.Chapters), in.Chapters)) {
    Fail(std::string("cannot hand the chapters to ffmpeg: ") + std::strerror(errno));
    return false;
  }
  if (CurrentPass() == FfmpegPass::Pictures && !PipeOf(Session.Palette, in.Palette)) {
    Fail(std::string("cannot hand the palette to ffmpeg: ") + std::strerror(errno));
    return false;
  }
  if (CurrentPass() == FfmpegPass::Palette) {
    Session.PaletteOut = OpenMessageFile("quellbrand-palette");
    if (!Session.PaletteOut.Valid()) {
      Fail(std::string("cannot keep the palette: ") + std::strerror(errno));
      return false;
    }
  }
  return true;
}

bool SpawnFfmpeg(const FfmpegInputs& in) {
  const FfmpegJob job{Session.Width,   Session.Height, Session.Settings.Fps, Session.Crf,
                      Session.Audio,   Session.Format, Session.Matrix,       Session.PartPath,
                      Chapters(),      Session.Settings.Stereo, CurrentPass()};
  std::vector<ChildFd> fds = {{Session.Messages.Get(), STDERR_FILENO}, {in.Video.Get(), kVideoPipeFd}};
  if (in.Audio.Valid()) fds.push_back({in.Audio.Get(), kAudioPipeFd});
  if (in.Chapters.Valid()) fds.push_back({in.Chapters.Get(), kChaptersPipeFd});
  if (in.Palette.Valid()) fds.push_back({in.Palette.Get(), kPalettePipeFd});
  if (Session.PaletteOut.Valid()) fds.push_back({Session.PaletteOut.Get(), STDOUT_FILENO});
  if (const int error = SpawnProgram(Session.Ffmpeg, FfmpegArguments(job), fds, Session.ChildDefaults, &Session.Child)) {
    Fail("cannot start " + Shown(Session.Ffmpeg) + ": " + std::strerror(error));
    return false;
  }
  return true;
}

void StartFeeding(ReaderHandle reader, UniqueFd audio) {
  // Non-blocking, so that every wait for ffmpeg has a bound (WriteAll).
  ::fcntl(audio.Get(), F_SETFL, ::fcntl(audio.Get(), F_GETFL) | O_NONBLOCK);
  Feed.Reader = std::move(reader);
  Feed.Fd = std::move(audio);
  Feed.Written = 0;
  Feed.Error = 0;
  // A clip shorter than the lead has all its sound at once.
  const uint64_t ahead = std::min(AudioLeadFrames(), Session.LastFrame);
  Feed.Allowed = AudioBytesForFrames(ahead, Session.Settings.Fps);
  Feed.Final = ahead == Session.LastFrame;
  Feed.Stop = false;
  Feed.Thread = std::thread(FeedAudio, Session.Settings.EncoderTimeoutMs);
}

bool StartFfmpeg() {
  Session.Started = true;  // tried once, whatever happens
  ReaderHandle reader = TakeSoundtrack();
  Session.Messages = OpenMessageFile("quellbrand-ffmpeg");
  if (!Session.Messages.Valid()) {
    Fail(std::string("cannot keep ffmpeg's messages: ") + std::strerror(errno));
    return false;
  }
  FfmpegInputs in;
  if (!OpenInputs(in) || !SpawnFfmpeg(in)) return false;
  // ffmpeg's ends close here, as `in` goes: only ffmpeg holds them now.
  Session.Video = std::move(in.VideoWrite);
#ifdef F_SETPIPE_SZ
  ::fcntl(Session.Video.Get(), F_SETPIPE_SZ, kPipeBytes);
#endif
  ::fcntl(Session.Video.Get(), F_SETFL, ::fcntl(Session.Video.Get(), F_GETFL) | O_NONBLOCK);
  if (Session.Audio) StartFeeding(std::move(reader), std::move(in.AudioWrite));
  return true;
}

// ---------------------------------------------------------------------------
// Frames and progress
// ---------------------------------------------------------------------------

// The bar counts the frames of this pass against all the video will hold.
void ShowProgress(bool force) {
  if (!Session.Terminal) return;
  const int64_t now = MonotonicNs();
  if (!force && now - Session.LastProgressNs < kProgressPeriodNs) return;
  Session.LastProgressNs = now;
  const uint64_t total = Session.Settings.Frames;
  const double seconds = double(now - Session.FirstFrameNs) / 1e9;
  const double fps = seconds > 0 ? double(Session.Frames) / seconds : 0;
  const double done = total > 0 ? std::min(1.0, double(Session.Frames) / double(total)) : 0;
  const double left = done > 0.001 && seconds > 0.5 ? seconds * (1 - done) / done : -1;
  FormatProgress(Session.Line, sizeof Session.Line, Session.Frames, total, fps, left);
  const char* what = CurrentPass() == FfmpegPass::Palette ? "making the palette" : "capturing";
  std::fprintf(stderr, "\r%s %s\033[K", what, Session.Line);
}

bool WriteFrames(const Pixel* picture, uint64_t count) {
  if (Interrupted || Session.Failed) return false;
  if (!Session.Started) {
    Session.FirstFrameNs = MonotonicNs();
    if (!StartFfmpeg()) return false;
  }
  if (IsGif()) PictureToRgb24(picture, Session.Settings.Scale, Session.Frame.data(), Session.Settings.PictureWidth);
  else PictureToYuv420(picture, Session.Settings.Scale, Session.Matrix, Session.Frame.data(), Session.Settings.PictureWidth);
  for (uint64_t i = 0; i < count; ++i) {
    if (!WriteAll(Session.Video.Get(), Session.Frame.data(), Session.Frame.size(), Session.Settings.EncoderTimeoutMs, nullptr)) {
      if (errno == ETIMEDOUT) KillFfmpeg();
      if (errno != EINTR) Fail(PipeFailure("frames", errno));
      return false;
    }
    ++Session.Frames;
    if (Session.Audio) {
      // Once the sound reaches the video's known end, that is all of it.
      const uint64_t ahead = std::min(Session.Frames + AudioLeadFrames(), Session.LastFrame);
      AllowAudio(AudioBytesForFrames(ahead, Session.Settings.Fps), ahead == Session.LastFrame, false);
    }
  }
  ShowProgress(false);
  return !Interrupted;
}

// Whether the show handed this pass every frame the video holds.
bool PassComplete() {
  if (Session.Settings.Clip) {
    if (Session.Frames == Session.Settings.Frames) return true;
    Fail("the clip ended after " + std::to_string(Session.Frames) + " of its " +
         std::to_string(Session.Settings.Frames) + " frames");
    return false;
  }
  if (Session.ClosingWritten) return true;
  Fail("the show ended before its closing picture");
  return false;
}

// ---------------------------------------------------------------------------
// The end
// ---------------------------------------------------------------------------

// Ends the pipes and waits for ffmpeg, within a bound. Interrupted or
// already failed, ffmpeg is ended at once unless it is ending by itself;
// otherwise the end of its inputs lets it finish the file.
void StopFfmpeg() {
  if (!Session.Started || Session.Child < 0) return;
  if (Interrupted) KillFfmpeg();
  Session.Video.Reset();
  const uint64_t audioBytes = AudioBytesForFrames(Session.Frames, Session.Settings.Fps);
  if (Session.Audio) {
    AllowAudio(audioBytes, true, Session.Failed || Interrupted);
    Feed.Thread.join();
    Feed.Reader.reset();
    if (Feed.Error) Fail(PipeFailure("sound", Feed.Error));
  }
  // A failed capture's ffmpeg has either ended already (it closed its
  // pipes) or gets the bound once more; a finishing one has its bound and
  // the time to rewrite its file.
  struct stat st {};
  const int64_t partBytes = ::fstat(Session.Part.Get(), &st) == 0 ? int64_t(st.st_size) : 0;
  const int64_t boundMs = Session.Settings.EncoderTimeoutMs + (Session.Failed ? 0 : partBytes * 1000 / kFinishBytesPerSecond);
  const bool killedBefore = Session.Killed;
  const int status = WaitProgram(Session.Child, boundMs, Interrupted, &Session.Killed);
  Session.Child = -1;
  if (Interrupted) return;
  if (Session.Killed && !killedBefore && !Session.Failed) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", double(boundMs) / 1000.0);
    Fail(std::string("ffmpeg did not finish the file within ") + seconds + " s of the last frame and was stopped");
  } else if (!Session.Killed && (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    Session.FfmpegEnd = ProgramEnd("ffmpeg", status);
    Fail(Session.FfmpegEnd);
  }
  // The samples stop exactly where the video does, or the file is not the
  // capture it claims to be.
  if (Session.Audio && Feed.Written != audioBytes)
    Fail("wrote " + std::to_string(Feed.Written) + " bytes of soundtrack for " + std::to_string(audioBytes) +
         " bytes of video");
}

void EndSession() {
  Session.Messages.Reset();
  Session.Part.Reset();
  Session.Soundtrack.reset();
  RestoreHandlers();
  Session.Frame = std::vector<uint8_t>();
}

// The end of a GIF's first pass: ffmpeg's palette, kept for the second.
bool TakePalette() {
  Session.Palette = ReadMessageFile(Session.PaletteOut.Get(), kPaletteBytes + 1);
  Session.PaletteOut.Reset();
  if (Session.Palette.size() == kPaletteBytes) return true;
  Fail("ffmpeg made no palette (" + std::to_string(Session.Palette.size()) + " bytes where " +
       std::to_string(kPaletteBytes) + " were due)");
  return false;
}

// A failure's status: the reason, ffmpeg's own last words, and that nothing
// is left behind.
Status Failure() {
  const std::string& file = Session.Settings.File;
  const std::string tail = MessageTail(Session.Messages.Get(), kLogTailBytes);
  DeletePart();
  std::string why = Session.Error;
  if (!Session.FfmpegEnd.empty() && Session.FfmpegEnd != Session.Error) why += " (" + Session.FfmpegEnd + ")";
  if (!tail.empty()) why += ": " + tail;
  EndSession();
  return OutputFailure(Shown(file) + ": " + why + "; no video written (the partial " + Shown(Session.PartPath) +
                       " was deleted)");
}

}  // namespace

uint64_t AudioBytesForFrames(uint64_t frames, int32_t fps) {
  return frames * kMusicRate / uint64_t(fps) * kMusicBytesPerFrame;
}

void FormatProgress(char* out, size_t size, uint64_t frames, uint64_t total, double framesPerSecond,
                    double secondsLeft) {
  constexpr int kBarWidth = 30;
  const double fraction = total > 0 ? std::min(1.0, double(frames) / double(total)) : 0.0;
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
  char count[48] = "";
  if (total > 0)
    std::snprintf(count, sizeof count, "  %llu/%llu", static_cast<unsigned long long>(frames),
                  static_cast<unsigned long long>(total));
  std::snprintf(out, size, "[%s] %3d%%%s  %4.0f fps  %s left", bar, int(fraction * 100), count, framesPerSecond,
                left);
}

Status CaptureBegin(const CaptureSettings& settings) {
  Session = CaptureState{};
  Interrupted = 0;
  Session.Settings = settings;
  const std::string& file = settings.File;
  Session.Format = CaptureFormatFor(file);
  if (!Session.Format) return OutputFailure(Shown(file) + ": a capture is written as " + CaptureExtensionList());
  Session.Ffmpeg = FindProgram("ffmpeg", std::getenv("PATH"));
  if (Session.Ffmpeg.empty()) {
    return OutputFailure("ffmpeg is not installed (not found on PATH); the capture needs it (Debian: apt-get install ffmpeg)");
  }
  if (Status s = CheckOutputFolder(file); !s.ok()) return s;
  Session.PartPath = file + ".part";
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return OutputFailure(Shown(file) + " is a folder");
    // --force would not help while another capture writes the same file.
    if (HeldByALiveCapture(Session.PartPath)) return OutputFailure(HeldMessage(Session.PartPath));
    if (!settings.Force) return OutputFailure(Shown(file) + " exists (--force replaces it)");
  }
  // An ffmpeg built without the format's codecs would fail only once it is
  // handed the first frame: asked now, before the show is loaded.
  if (const std::string missing = MissingFromFfmpeg(Session.Ffmpeg, *Session.Format, settings.EncoderTimeoutMs);
      !missing.empty())
    return OutputFailure(Shown(file) + ": ffmpeg (" + Shown(Session.Ffmpeg) + ") cannot write " +
                         Session.Format->Name + ": " + missing);
  // Ctrl+C is ours before the .part file exists, so that it is deleted
  // whenever the user interrupts.
  InstallHandlers();
  if (Status s = TakePart(); !s.ok()) {
    RestoreHandlers();
    return s;
  }
  Session.Crf = settings.Crf == kFormatCrf ? Session.Format->Traits.DefaultCrf : settings.Crf;
  if (IsGif()) {
    Session.Passes = 2;
    Session.Width = GifWidth(settings.Scale, settings.PictureWidth);
    Session.Height = GifHeight(settings.Scale);
    Session.Frame.resize(size_t(Session.Width) * size_t(Session.Height) * 3);
  } else {
    Session.Width = settings.PictureWidth * settings.Scale;
    Session.Height = kScreenHeight * settings.Scale;
    Session.Frame.resize(Yuv420Bytes(settings.Scale, settings.PictureWidth));
  }
  Session.Matrix = MatrixForHeight(Session.Height);
  if (settings.Clip) Session.LastFrame = settings.Frames;
  Session.Terminal = ::isatty(STDERR_FILENO) == 1;
  Session.BeganNs = MonotonicNs();
  return Status{};
}

void CaptureUseSoundtrack(PcmReader* reader) { Session.Soundtrack.reset(reader); }

bool CaptureShowFrame(const Pixel* picture) { return WriteFrames(picture, 1); }

bool CaptureClosingPicture(const Pixel* picture) {
  const uint64_t held = uint64_t(Session.Settings.Fps) * kClosingSeconds;
  Session.LastFrame = Session.Frames + held;
  if (!WriteFrames(picture, held)) return false;
  Session.ClosingWritten = true;
  ShowProgress(true);
  return true;
}

bool CaptureAnotherPass() {
  if (!Session.Part.Valid() || Session.Pass >= Session.Passes || Session.Failed || Interrupted) return false;
  if (!PassComplete()) return false;
  StopFfmpeg();
  if (Session.Failed || Interrupted || !TakePalette()) return false;
  Session.Pass += 1;
  Session.Started = false;
  Session.Frames = 0;
  Session.LastFrame = Session.Settings.Clip ? Session.Settings.Frames : UINT64_MAX;
  Session.ClosingWritten = false;
  Session.Killed = false;
  Session.LastProgressNs = 0;
  return true;
}

Status CaptureFinish() {
  if (!Session.Part.Valid()) return Status{};
  if (!Session.Failed && !Interrupted && PassComplete() && Session.Pass < Session.Passes)
    Fail("the show was rendered once where the " + std::string(Session.Format->Name) + " takes it twice");
  StopFfmpeg();
  if (Session.Terminal) std::fputs("\r\033[K", stderr);
  // Only a whole video is reported written: ffmpeg's word that it ended
  // well is checked against what it wrote.
  if (!Session.Failed && !Interrupted) {
    const std::string problem =
        CheckVideo(Session.PartPath, *Session.Format, Session.Audio, Session.Settings.EncoderTimeoutMs, Interrupted);
    if (!problem.empty()) Fail("ffmpeg ended well but " + problem);
  }
  const std::string& file = Session.Settings.File;
  if (Interrupted) {
    DeletePart();
    EndSession();
    return Status{kExitInterrupted,
                  "interrupted; no video written (the partial " + Shown(Session.PartPath) + " was deleted)"};
  }
  if (Session.Failed) return Failure();
  struct stat st {};
  if (!Session.Settings.Force && ::stat(file.c_str(), &st) == 0) {
    EndSession();
    return OutputFailure(Shown(file) + " appeared during the capture and is left alone; the video is " +
                         Shown(Session.PartPath));
  }
  if (::rename(Session.PartPath.c_str(), file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    EndSession();
    return OutputFailure("cannot rename " + Shown(Session.PartPath) + " to " + Shown(file) + ": " + why +
                         "; the video is " + Shown(Session.PartPath));
  }
  const double seconds = double(MonotonicNs() - Session.BeganNs) / 1e9;
  const double length = double(Session.Frames) / Session.Settings.Fps;
  const double megabytes = ::fstat(Session.Part.Get(), &st) == 0 ? double(st.st_size) / kBytesPerMiB : 0;
  std::fprintf(stderr,
               "quellbrand: wrote %s: %llu frames of %dx%d at %d fps, %.2f s, %s; %.1f MiB in %.1f s "
               "(%.1fx real time)\n",
               Shown(file).c_str(), static_cast<unsigned long long>(Session.Frames), Session.Width, Session.Height,
               Session.Settings.Fps, length, Session.Audio ? "with sound" : "silent", megabytes, seconds,
               seconds > 0 ? length / seconds : 0.0);
  EndSession();
  return Status{};
}

void CaptureAbandon() {
  if (!Session.Part.Valid()) return;
  Fail("the show stopped before its end");
  KillFfmpeg();
  StopFfmpeg();
  DeletePart();
  EndSession();
}

}  // namespace qb
