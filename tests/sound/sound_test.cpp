#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/base.h"
#include "../scratch_support.h"
#include "mp3_fixture.h"
#include "sound/sound.h"

namespace qb {
namespace {

constexpr int64_t kMs = 1000000;

// ---------------------------------------------------------------------------
// Music clock arithmetic
// ---------------------------------------------------------------------------

TEST(MusicClock, TickTruncatesAndFineTimeDoesNot) {
  MusicClock c{};
  c.TicksPerStep = 100.0 / 400;
  struct Case {
    uint32_t Position;
    int32_t Tick;
    double FineTime;
  };
  const Case cases[] = {
      {0, 0, 0.0}, {441, 0, 4.0}, {1763, 0, 1763 / 441.0 * 4}, {1764, 1, 16.0}, {176400, 100, 1600.0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ClockTickAt(c, k.Position), k.Tick) << k.Position;
    EXPECT_DOUBLE_EQ(ClockFineTimeAt(c, k.Position), k.FineTime) << k.Position;
  }
}

TEST(MusicClock, RestartCountsFromTheWholeStepsAtThatMoment) {
  AudioSelectOutput(AudioOutput::Schedule);
  SoundReset();
  AudioSetScheduledPosition(1000);  // 2.27 steps: the clock starts at step 2
  ClockInit(Music, 100.0);
  EXPECT_EQ(Music.StartSteps, 2);
  AudioSetScheduledPosition(1000 + 1764);
  UpdateTick(Music);
  UpdateFineTime(Music);
  EXPECT_EQ(Music.Tick, 1);  // (2764 / 441 - 2) * 0.25 = 1.07
  EXPECT_NEAR(Music.FineTime, (2764 / 441.0 - 2) * 4, 1e-12);
}

// A seek goes to the position at which the clock reads the tick, wherever
// the clock started; the tick and the music agree on a position in both ways.
TEST(MusicClock, ATicksPositionReadsThatTickBackAndShowsAsMinutes) {
  struct Case {
    int32_t StartSteps;
    int32_t Tick;
    const char* Clock;
  };
  const Case cases[] = {
      {0, 0, "0:00.00"}, {0, 1, "0:00.01"}, {2, 6000, "1:00.00"}, {7, 26791, "4:27.91"}, {400, 599999, "99:59.99"},
  };
  for (const Case& k : cases) {
    MusicClock c{};
    c.TicksPerStep = double(kTicksPerSecond) / kStepsPerSecond;
    c.StartSteps = k.StartSteps;
    const uint64_t at = ClockTickPosition(c, k.Tick);
    EXPECT_EQ(ClockTickAt(c, uint32_t(at)), k.Tick) << k.Tick;
    if (k.Tick > 0) {
      EXPECT_EQ(ClockTickAt(c, uint32_t(at - 4)), k.Tick - 1) << k.Tick << ": the sample before";
    }
    if (k.StartSteps == 0) {
      EXPECT_EQ(PositionTick(at), k.Tick);
    }
    EXPECT_STREQ(TickClockText(k.Tick).Text, k.Clock);
  }
  EXPECT_STREQ(TickClockText(-5).Text, "0:00.00");
}

// ---------------------------------------------------------------------------
// Heard-position estimate
// ---------------------------------------------------------------------------

constexpr uint64_t kBuffer = 512 * 4;  // one callback
constexpr int64_t kBufferNs = int64_t(512 * 1e9 / 44100);

TEST(PlaybackClock, SubtractsTheQueueAndInterpolatesBetweenCallbacks) {
  PlaybackClock c;
  int64_t now = 1000 * kMs;
  PlaybackClockReset(c, 2 * kBuffer, 2 * kBuffer, kAudioStallNs, now);
  EXPECT_EQ(PlaybackClockPosition(c, now), 0u);  // nothing handed over yet
  for (int i = 0; i < 10; ++i, now += kBufferNs) PlaybackClockOnCallback(c, kBuffer, now);
  now -= kBufferNs;  // the time of the last callback
  EXPECT_EQ(PlaybackClockPosition(c, now), 8 * kBuffer);
  // Half a buffer later, half a buffer more (to the 4-byte frame).
  const uint64_t half = PlaybackClockPosition(c, now + kBufferNs / 2);
  EXPECT_NEAR(double(half), double(8 * kBuffer + kBuffer / 2), 8);
  EXPECT_EQ(half % 4, 0u);
}

TEST(PlaybackClock, StaysAtZeroWhileTheQueueFills) {
  PlaybackClock c;
  PlaybackClockReset(c, 2 * kBuffer, 2 * kBuffer, kAudioStallNs, 0);
  PlaybackClockOnCallback(c, kBuffer, 0);
  EXPECT_EQ(PlaybackClockPosition(c, kBufferNs / 2), 0u);
  // The first sample is heard one buffer after the first callback.
  EXPECT_NEAR(double(PlaybackClockPosition(c, kBufferNs + kBufferNs / 2)), double(kBuffer / 2), 8);
}

TEST(PlaybackClock, NeverStepsBackOnJitteryCallbacksAndWaitsForALateOne) {
  PlaybackClock c;
  PlaybackClockReset(c, 2 * kBuffer, 2 * kBuffer, kAudioStallNs, 0);
  // Callbacks arrive early and late by up to 3 ms around their nominal time;
  // the position is read at 60 Hz in between.
  const int64_t jitter[] = {0, 3 * kMs, -2 * kMs, 2 * kMs, -3 * kMs, 1 * kMs};
  uint64_t last = 0;
  int64_t nextCallback = 0;
  int n = 0;
  for (int64_t t = 0; t < 2000 * kMs; t += kMs / 4) {
    if (t >= nextCallback) {
      PlaybackClockOnCallback(c, kBuffer, t);
      ++n;
      nextCallback = n * kBufferNs + jitter[n % 6];
    }
    const uint64_t p = PlaybackClockPosition(c, t);
    ASSERT_GE(p, last) << t;
    last = p;
    if (t > 100 * kMs) {
      // The first sample is heard one buffer after the first callback; from
      // then on the position follows real time within the callback jitter.
      const double expected = double(t - kBufferNs) * 176400 / 1e9;
      ASSERT_NEAR(double(p), expected, 176400 * 0.006) << t;
    }
  }
  // A late callback: the position waits two buffers past what was heard at
  // the last one, which is everything handed over, and runs no further.
  EXPECT_EQ(PlaybackClockPosition(c, c.AnchorNs + 100 * kMs), c.AnchorBytes);
  EXPECT_EQ(PlaybackClockPosition(c, c.AnchorNs + kAudioStallNs), c.AnchorBytes);
  EXPECT_FALSE(c.FreeRunning);
}

// Bytes of music in a span of real time.
uint64_t BytesIn(int64_t ns) { return uint64_t(double(ns) * 176400 / 1e9); }

// A device that stops calling back, read every quarter millisecond as the
// show reads it, and one that goes away (removed): the position waits for a
// late callback, runs on in real time from what was last heard once the
// device has been silent for 250 ms (or from the moment it is gone), never
// steps back, and where the device takes data again it plays from the
// clock's position, the picture held until the sound has caught up.
TEST(PlaybackClock, AStalledOrLostDeviceIsFollowedInRealTimeAndPlaysOnFromTheClocksPosition) {
  struct Case {
    const char* Name;
    int64_t FaultAt;  // no callback from here (the start: none at all) until two seconds later
    bool Lost;        // removed then, rather than stalled
  };
  for (const Case& k : {Case{"stalled", 1000 * kMs, false}, Case{"removed", 1000 * kMs, true},
                        Case{"never called back", 0, false}}) {
    PlaybackClock c;
    PlaybackClockReset(c, 2 * kBuffer, 2 * kBuffer, kAudioStallNs, 0);
    const int64_t backAt = k.FaultAt + 2000 * kMs, end = backAt + 1000 * kMs;
    int64_t nextCallback = 0, freeFrom = 0;
    uint64_t last = 0, heardAtFault = 0, resumedAt = 0;
    for (int64_t t = 0; t < end; t += kMs / 4) {
      if (t == k.FaultAt) {
        // What the listener last heard, and when the position runs free: at
        // once for a removed device, else 250 ms after the last callback.
        heardAtFault = k.Lost ? PlaybackClockPosition(c, t) : c.AnchorBytes;
        freeFrom = k.Lost ? t : std::max<int64_t>(0, c.AnchorNs) + kAudioStallNs;
        if (k.Lost) PlaybackClockLose(c, t);
      }
      const bool silent = t >= k.FaultAt && t < backAt;
      if (t >= nextCallback && !silent) {
        if (c.FreeRunning) {
          resumedAt = PlaybackClockResume(c, t);
          EXPECT_GE(resumedAt, last) << k.Name;
          EXPECT_LE(resumedAt, last + BytesIn(kMs / 4) + 4) << k.Name << ": the clock's position at that moment";
        }
        PlaybackClockOnCallback(c, kBuffer, t);
        nextCallback = t + kBufferNs;
      }
      const uint64_t p = PlaybackClockPosition(c, t);
      ASSERT_GE(p, last) << k.Name << " at " << t / kMs << " ms";
      last = p;
      if (silent && t > freeFrom) {
        ASSERT_TRUE(c.FreeRunning) << k.Name << " at " << t / kMs << " ms";
        ASSERT_NEAR(double(p), double(heardAtFault + BytesIn(t - freeFrom)), 8) << k.Name << " at " << t / kMs << " ms";
      }
    }
    EXPECT_FALSE(c.FreeRunning) << k.Name;
    EXPECT_GT(resumedAt, heardAtFault + BytesIn(1700 * kMs)) << k.Name;
    // A second after the device came back, the callbacks drive the position
    // again: the bytes handed over from the resumed position, less the queue.
    EXPECT_NEAR(double(last), double(c.AnchorBytes - 2 * kBuffer + BytesIn(end - kMs / 4 - c.AnchorNs)), 8) << k.Name;
    EXPECT_GT(c.AnchorBytes, resumedAt + BytesIn(900 * kMs)) << k.Name;
  }
}

// A seek restarts the count at the new position: it reads that position
// until more than the queue has been handed over from there.
TEST(PlaybackClock, ARestartCountsFromItsPosition) {
  PlaybackClock c;
  PlaybackClockReset(c, 2 * kBuffer, 2 * kBuffer, kAudioStallNs, 0);
  int64_t now = 0;
  for (int i = 0; i < 20; ++i, now += kBufferNs) PlaybackClockOnCallback(c, kBuffer, now);
  const uint64_t before = PlaybackClockPosition(c, now);
  ASSERT_GT(before, 10 * kBuffer);

  const uint64_t target = 1000003;  // not on a sample: rounded down to one
  PlaybackClockRestartAt(c, target, now);
  EXPECT_EQ(PlaybackClockPosition(c, now), target & ~3ull);
  struct Step {
    int Callbacks;        // more buffers handed over from the target
    int64_t AfterLastNs;  // read this long after the last of them
    uint64_t Expected;    // bytes past the target
  };
  const Step steps[] = {
      {1, 0, 0},                     // one buffer handed: the old queue still plays, held at the target
      {1, 0, 0},                     // two: the first of them is about to be heard
      {1, 0, kBuffer},               // three: one buffer of the new music heard
      {0, kBufferNs / 2, kBuffer + kBuffer / 2},
      {0, 10 * kBufferNs, 3 * kBuffer},  // a late callback: it waits at all that was handed over
  };
  int64_t last = now;
  for (const Step& s : steps) {
    for (int i = 0; i < s.Callbacks; ++i, now += kBufferNs) {
      PlaybackClockOnCallback(c, kBuffer, now);
      last = now;
    }
    EXPECT_NEAR(double(PlaybackClockPosition(c, last + s.AfterLastNs)), double((target & ~3ull) + s.Expected), 8)
        << s.Callbacks << " callbacks, " << s.AfterLastNs << " ns after";
  }
}

// Paused, the position runs out what was handed over and stands there for as
// long as the pause lasts (no stall is taken for it); going on, it counts
// from there once the device takes the music again. A seek while paused
// stands at its position. Running free (no device), a pause stands at once.
TEST(PlaybackClock, APauseStandsWhereTheMusicHandedOverEndsAndGoesOnFromThere) {
  for (const bool free : {false, true}) {
    SCOPED_TRACE(free ? "running free" : "on the device");
    PlaybackClock c;
    PlaybackClockReset(c, 2 * kBuffer, 2 * kBuffer, kAudioStallNs, 0);
    int64_t now = 0;
    for (int i = 0; i < 20; ++i, now += kBufferNs) PlaybackClockOnCallback(c, kBuffer, now);
    const int64_t lastCallback = now - kBufferNs;
    if (free) PlaybackClockLose(c, lastCallback);
    const uint64_t atPause = PlaybackClockPosition(c, lastCallback);
    PlaybackClockHold(c, lastCallback);
    const uint64_t handed = c.BytesQueued;
    const uint64_t stands = free ? atPause : handed;
    EXPECT_EQ(PlaybackClockPosition(c, lastCallback + 100 * kMs), stands);
    EXPECT_EQ(PlaybackClockPosition(c, lastCallback + 10 * kAudioStallNs), stands) << "no stall while paused";
    EXPECT_FALSE(c.FreeRunning && !free);

    const int64_t goOn = lastCallback + 20 * kAudioStallNs;
    PlaybackClockGoOn(c, goOn);
    EXPECT_EQ(PlaybackClockPosition(c, goOn), stands);
    if (!free) {
      // The first buffer after the pause: the position holds until it is heard.
      PlaybackClockOnCallback(c, kBuffer, goOn + kMs);
      EXPECT_EQ(PlaybackClockPosition(c, goOn + kMs), stands);
      PlaybackClockOnCallback(c, kBuffer, goOn + kMs + kBufferNs);
      PlaybackClockOnCallback(c, kBuffer, goOn + kMs + 2 * kBufferNs);
      EXPECT_EQ(PlaybackClockPosition(c, goOn + kMs + 2 * kBufferNs), stands + kBuffer);
    } else {
      EXPECT_NEAR(double(PlaybackClockPosition(c, goOn + 1000 * kMs)), double(stands + 176400), 8);
    }
    PlaybackClockHold(c, goOn + 2000 * kMs);
    PlaybackClockRestartAt(c, 4 * 176400, goOn + 2000 * kMs);
    EXPECT_EQ(PlaybackClockPosition(c, goOn + 5000 * kMs), 4u * 176400) << "a seek while paused stands";
  }
}

TEST(RealTimeClock, RunsFromItsPositionAndStopsWhilePaused) {
  RealTimeClock c{};
  RealTimeClockStart(c, 4000, 1000 * kMs);
  EXPECT_EQ(RealTimeClockPosition(c, 1000 * kMs), 4000u);
  EXPECT_EQ(RealTimeClockPosition(c, 2000 * kMs), 4000u + 176400);
  RealTimeClockPause(c, 1500 * kMs);
  EXPECT_EQ(RealTimeClockPosition(c, 9000 * kMs), 4000u + 88200);
  RealTimeClockPause(c, 9000 * kMs);  // pausing again changes nothing
  EXPECT_EQ(RealTimeClockPosition(c, 9500 * kMs), 4000u + 88200);
  RealTimeClockStart(c, RealTimeClockPosition(c, 9500 * kMs), 9500 * kMs);
  EXPECT_EQ(RealTimeClockPosition(c, 10500 * kMs), 4000u + 88200 + 176400);
}

// ---------------------------------------------------------------------------
// The audio layer and the soundtrack rows
// ---------------------------------------------------------------------------

class SoundLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
    log_ = std::tmpfile();
    ConsoleInit(log_, false);
    SoundReset();
  }
  void TearDown() override {
    AudioFree();
    std::fclose(log_);
    AudioSelectOutput(AudioOutput::Device);
  }
  std::string Log() {
    ConsoleFlush();
    std::string s(size_t(std::ftell(log_)), '\0');
    std::rewind(log_);
    s.resize(std::fread(s.data(), 1, s.size(), log_));
    return s;
  }
  std::string Temp(const char* name) {
    return test::ScratchPath(name);
  }
  std::FILE* log_ = nullptr;
};

TEST_F(SoundLayer, DecodesAnyRateAndLayoutToTheShowsFormat) {
  AudioSelectOutput(AudioOutput::Schedule);
  ASSERT_TRUE(AudioInit());
  for (auto [rate, channels] : {std::pair{44100, 2}, std::pair{48000, 1}, std::pair{22050, 2}}) {
    const std::string path = test::WriteToneMp3(Temp("tone.mp3"), rate, channels, 0.5);
    EXPECT_NE(AudioStreamCreateFile(path), 0u) << rate << " Hz, " << channels << " channels";
    EXPECT_EQ(AudioErrorGetCode(), kAudioOk);
  }
}

TEST_F(SoundLayer, ErrorCodesOfTheLayer) {
  AudioSelectOutput(AudioOutput::Schedule);
  EXPECT_FALSE(AudioStart());
  EXPECT_EQ(AudioErrorGetCode(), kAudioErrorInit);
  ASSERT_TRUE(AudioInit());
  EXPECT_FALSE(AudioInit());
  EXPECT_EQ(AudioErrorGetCode(), kAudioErrorAlready);

  // A soundtrack that cannot be had: the library's error, never the program's end.
  std::FILE* f = std::fopen(Temp("noise.mp3").c_str(), "wb");
  for (int i = 0; i < 20000; ++i) std::fputc(i * 7 % 251 == 0xFF ? 0 : i * 7 % 251, f);
  std::fclose(f);
  std::fclose(std::fopen(Temp("empty.mp3").c_str(), "wb"));
  std::filesystem::create_directories(Temp("folder.mp3"));
  const std::pair<const char*, int32_t> files[] = {
      {"absent.mp3", kAudioErrorFileOpen},
      {"folder.mp3", kAudioErrorFileOpen},
      {"empty.mp3", kAudioErrorFileFormat},
      {"noise.mp3", kAudioErrorFileFormat},
  };
  for (const auto& [name, code] : files) {
    EXPECT_EQ(AudioStreamCreateFile(Temp(name)), 0u) << name;
    EXPECT_EQ(AudioErrorGetCode(), code) << name;
  }
  std::filesystem::remove(Temp("folder.mp3"));

  EXPECT_FALSE(AudioStreamPlay(0, true));
  EXPECT_EQ(AudioErrorGetCode(), kAudioErrorHandle);
  EXPECT_EQ(AudioChannelGetPosition(12345), UINT64_MAX);
  EXPECT_EQ(AudioErrorGetCode(), kAudioErrorHandle);
}

TEST_F(SoundLayer, InitSoundRowsWithAndWithoutTheSoundtrack) {
  AudioSelectOutput(AudioOutput::Schedule);
  InitSound(test::WriteToneMp3(Temp("ok.mp3"), 44100, 2, 0.3));
  const std::string pad(70 - 29, ' ');
  EXPECT_EQ(Log(), "\nFinding Console Window Handle" + pad + "[ DONE ]\n" +
                       "Bass Init" + std::string(61, ' ') + "[ DONE ]\n" +
                       "Loading Music" + std::string(57, ' ') + "[ DONE ]\n");
  EXPECT_NE(Sound.SoundStream, 0u);
}

TEST_F(SoundLayer, AMissingSoundtrackIsReportedAndTheClockStillRuns) {
  // The device output with no stream: the show runs on a silent real-time clock.
  InitSound(Temp("missing.mp3"));
  const std::string log = Log();
  EXPECT_NE(log.find("Loading Music" + std::string(57, ' ') + "[ ERROR ]\n"
                     "bass error: 2" + std::string(57, ' ') + "[ DONE ]\n"),
            std::string::npos)
      << log;
  StartMusic();
  EXPECT_TRUE(Sound.SilentClock);
  ClockInit(Music, 100.0);
  const uint32_t first = MusicPosition();
  const int64_t until = MonotonicNs() + 30 * kMs;
  while (MonotonicNs() < until) {
  }
  EXPECT_GT(MusicPosition(), first + 176400 * 25 / 1000);
}

// A frame step lands on the schedule's neighbouring frames: at 60 frames per
// second the frames' ticks are 0, 1, 3, 5, 6, 8, 10, ...; from a moment
// between two frames, one step goes to either neighbour.
TEST(MusicClock, FrameStepsLandOnTheSchedulesNeighbours) {
  const struct {
    int32_t Tick, Steps, Fps, Want;
  } cases[] = {
      {3, 1, 60, 5},   {3, -1, 60, 1},   {4, 1, 60, 5},   {4, -1, 60, 3},  {0, -1, 60, 0},
      {1, -5, 60, 0},  {5, 3, 60, 10},   {10, -3, 60, 5}, {26791, 1, 60, 26793},
      {7, 1, 25, 8},   {7, -1, 25, 4},   {8, -1, 25, 4},  {200, 1, 100, 201}, {200, -2, 100, 198},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScheduleStepTick(c.Tick, c.Steps, c.Fps), c.Want) << c.Tick << " by " << c.Steps << " at " << c.Fps;
}

// ---------------------------------------------------------------------------
// Volume
// ---------------------------------------------------------------------------

// The gain is the square of the volume's fraction, rounded; a sample times
// the gain rounds to nearest, halves up, and full volume leaves it as it is.
TEST(Volume, GainsAndScaledSamples) {
  const struct {
    int32_t Percent;
    bool Muted;
    uint32_t Gain;
  } gains[] = {{100, false, 32768}, {50, false, 8192}, {10, false, 328}, {0, false, 0},
               {100, true, 0},      {130, false, 32768}, {-5, false, 0}};
  for (const auto& g : gains) EXPECT_EQ(VolumeGain(g.Percent, g.Muted), g.Gain) << g.Percent << (g.Muted ? " muted" : "");

  const int16_t in[] = {0, 1, -1, 3, -3, 1000, -1000, 32767, -32768};
  const struct {
    uint32_t Gain;
    int16_t Out[std::size(in)];
  } cases[] = {
      {kUnityGain, {0, 1, -1, 3, -3, 1000, -1000, 32767, -32768}},
      {kUnityGain + 1000, {0, 1, -1, 3, -3, 1000, -1000, 32767, -32768}},  // never louder
      {kUnityGain / 2, {0, 1, 0, 2, -1, 500, -500, 16384, -16384}},        // 0.5, -0.5, 1.5 and -1.5 go up
      {8192, {0, 0, 0, 1, -1, 250, -250, 8192, -8192}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    int16_t samples[std::size(in)];
    std::copy(std::begin(in), std::end(in), samples);
    ScaleSamples(samples, std::size(samples), c.Gain);
    for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(samples[i], c.Out[i]) << "gain " << c.Gain << ", sample " << in[i];
  }
}

// ---------------------------------------------------------------------------
// Pause and seek on a device: SDL's disk driver writes what the device plays
// to a file at the device's pace, so the file is what the listener hears.
// ---------------------------------------------------------------------------

class DiskDevice : public SoundLayer {
 protected:
  void SetUp() override {
    SoundLayer::SetUp();
    sink_ = Temp("disk-audio.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", sink_.c_str(), 1);
    AudioSelectOutput(AudioOutput::Device);
    if (!AudioInit()) GTEST_SKIP() << "no SDL disk audio: " << AudioSilenceReason();
    ASSERT_TRUE(AudioStart());
    stream_ = AudioStreamCreateFile(test::WriteNoiseMp3(Temp("noise.mp3"), 4.0));
    ASSERT_NE(stream_, 0u);
    // The music as the stream decodes it, byte for byte.
    PcmReader* reader = AudioStreamOpenReader(stream_);
    ASSERT_NE(reader, nullptr);
    music_.resize(4 * 176400);
    music_.resize(PcmReaderRead(reader, music_.data(), music_.size()));
    PcmReaderClose(reader);
  }
  void TearDown() override {
    SoundLayer::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::remove(sink_.c_str());
  }

  long PlayedBytes() {
    std::FILE* f = std::fopen(sink_.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
  }
  // Until the device has played `ms` more (bounded: a stalled device fails).
  void Listen(int ms) {
    const long until = PlayedBytes() + long(176400) * ms / 1000;
    const int64_t deadline = MonotonicNs() + 20000 * kMs;
    while (PlayedBytes() < until) {
      ASSERT_LT(MonotonicNs(), deadline) << "the device stopped playing";
      SDL_Delay(2);
    }
  }
  std::vector<uint8_t> Heard() {
    AudioFree();
    const size_t played = size_t(PlayedBytes());
    std::vector<uint8_t> bytes(played);
    std::FILE* f = std::fopen(sink_.c_str(), "rb");
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
  }
  // Where the music from byte `from` on starts in the heard bytes, at or
  // after `at`; matched on the first 4096 bytes after any silence it opens with.
  size_t Find(const std::vector<uint8_t>& heard, size_t from, size_t at) {
    constexpr size_t kProbe = 4096;
    size_t lead = 0;
    while (from + lead < music_.size() && music_[from + lead] == 0) ++lead;
    lead -= lead % 4;
    if (from + lead + kProbe > music_.size()) return std::string::npos;
    for (size_t i = at + lead; i + kProbe <= heard.size(); i += 4)
      if (std::memcmp(&heard[i], &music_[from + lead], kProbe) == 0) return i - lead;
    return std::string::npos;
  }
  bool Same(const std::vector<uint8_t>& heard, size_t at, size_t from, size_t bytes) {

    return at + bytes <= heard.size() && from + bytes <= music_.size() &&
           std::memcmp(&heard[at], &music_[from], bytes) == 0;
  }

  std::string sink_;
  uint32_t stream_ = 0;
  std::vector<uint8_t> music_;
};

// The sound stops where the position stops, and goes on from that very
// sample: the listener hears the music up to it, silence, then the rest.
TEST_F(DiskDevice, APausedStreamGoesOnFromTheSampleItStoppedAt) {
  ASSERT_TRUE(AudioStreamPlay(stream_, true));
  Listen(400);
  ASSERT_TRUE(AudioChannelPause(stream_));
  Listen(150);  // what was handed over plays out
  const uint64_t stopped = AudioChannelGetPosition(stream_);
  Listen(100);
  EXPECT_EQ(AudioChannelGetPosition(stream_), stopped) << "the position moved while paused";
  ASSERT_TRUE(AudioStreamPlay(stream_, false));
  Listen(400);
  EXPECT_GT(AudioChannelGetPosition(stream_), stopped);
  const std::vector<uint8_t> heard = Heard();

  const size_t start = Find(heard, 0, 0);
  ASSERT_NE(start, std::string::npos);
  ASSERT_TRUE(Same(heard, start, 0, stopped)) << "the music before the pause, up to " << stopped;
  const size_t resumed = Find(heard, stopped, start + stopped);
  ASSERT_NE(resumed, std::string::npos) << "the music after " << stopped << " never came";
  for (size_t i = start + stopped; i < resumed; ++i) ASSERT_EQ(heard[i], 0) << "not silent during the pause at " << i;
  EXPECT_TRUE(Same(heard, resumed, stopped, 176400 / 4)) << "the music after the pause";
}

// A seek plays on from the sample asked for, whether playing or paused, and
// the position reads that sample as soon as the seek returns.
TEST_F(DiskDevice, ASeekPlaysOnFromItsSample) {
  struct Case {
    bool Paused;
    uint64_t To;
  };
  for (const Case c : {Case{false, 264601}, Case{true, 88200}}) {
    ASSERT_TRUE(AudioStreamPlay(stream_, true));
    Listen(300);
    if (c.Paused) {
      ASSERT_TRUE(AudioChannelPause(stream_));
      Listen(100);
    }
    ASSERT_TRUE(AudioChannelSetPosition(stream_, c.To));
    const uint64_t to = c.To & ~3ull;
    EXPECT_EQ(AudioChannelGetPosition(stream_), to);
    if (c.Paused) {
      Listen(50);
      EXPECT_EQ(AudioChannelGetPosition(stream_), to) << "paused after the seek";
      ASSERT_TRUE(AudioStreamPlay(stream_, false));
    }
    const long playedAtResume = PlayedBytes();
    Listen(400);
    // From the sample asked for on, and never ahead of what the device has
    // taken since (give or take the buffer it is filling).
    const uint64_t after = AudioChannelGetPosition(stream_);
    EXPECT_GT(after, to);
    EXPECT_LE(after, to + uint64_t(PlayedBytes() - playedAtResume) + 2 * 2048);
    const std::vector<uint8_t> heard = Heard();

    const size_t start = Find(heard, 0, 0);
    ASSERT_NE(start, std::string::npos);
    const size_t landed = Find(heard, to, start);
    ASSERT_NE(landed, std::string::npos) << "the music from " << to << " never came";
    if (!c.Paused) {
      EXPECT_TRUE(Same(heard, start, 0, landed - start)) << "the music before the seek";
    }
    EXPECT_TRUE(Same(heard, landed, to, 176400 / 4)) << "the music after the seek";

    // Next case on a fresh device.
    ASSERT_TRUE(AudioInit());
    ASSERT_TRUE(AudioStart());
    stream_ = AudioStreamCreateFile(Temp("noise.mp3"));
    ASSERT_NE(stream_, 0u);
  }
}

// The volume scales what the listener hears, sample for sample, and leaves
// the position alone: it counts the music's bytes at full speed, muted too.
TEST_F(DiskDevice, TheVolumeScalesWhatIsHeardAndNotThePosition) {
  for (const auto& [percent, muted] : {std::pair{50, false}, std::pair{100, true}}) {
    const uint32_t gain = VolumeGain(percent, muted);
    AudioSetGain(gain);
    ASSERT_TRUE(AudioStreamPlay(stream_, true));
    Listen(300);
    const uint64_t position = AudioChannelGetPosition(stream_);
    const std::vector<uint8_t> heard = Heard();
    AudioSetGain(kUnityGain);
    EXPECT_GT(position, 176400u / 5) << percent << "%" << (muted ? " muted" : "");

    std::vector<int16_t> scaled(music_.size() / 2);
    std::memcpy(scaled.data(), music_.data(), scaled.size() * 2);
    ScaleSamples(scaled.data(), scaled.size(), gain);
    std::vector<int16_t> got(heard.size() / 2);
    std::memcpy(got.data(), heard.data(), got.size() * 2);
    if (muted) {
      EXPECT_EQ(std::count(got.begin(), got.end(), 0), std::ptrdiff_t(got.size())) << "silent while muted";
    } else {
      // The scaled music, wherever the device's opening silence ends.
      const auto start = std::search(got.begin(), got.end(), scaled.begin() + 8192, scaled.begin() + 10240);
      ASSERT_NE(start, got.end()) << "the music at " << percent << "% never came";
      const size_t at = size_t(start - got.begin()) - 8192;
      const size_t n = std::min(got.size() - at, size_t(176400 / 2 / 5));
      EXPECT_TRUE(std::equal(got.begin() + at, got.begin() + at + n, scaled.begin())) << percent << "%";
    }

    ASSERT_TRUE(AudioInit());  // next case on a fresh device
    ASSERT_TRUE(AudioStart());
    stream_ = AudioStreamCreateFile(Temp("noise.mp3"));
    ASSERT_NE(stream_, 0u);
  }
}

// The device output on SDL's dummy driver (a device that takes data at its
// own pace), stalled and then unplugged through the layer's fault seam, the
// show's per-frame watch running as it runs in the show: the music clock
// never steps back and keeps going in the silence, the log says what
// happened, and the sound comes back at the clock's position. Every wait is
// a poll with a bound.
TEST_F(SoundLayer, AStalledOrUnpluggedDeviceLeavesTheClockRunningAndPlaysOnFromIt) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioSelectOutput(AudioOutput::Device);
  InitSound(test::WriteToneMp3(Temp("long.mp3"), 44100, 2, 20.0));
  if (!AudioSilenceReason().empty()) GTEST_SKIP() << "no SDL dummy audio: " << AudioSilenceReason();
  ASSERT_NE(Sound.SoundStream, 0u);
  StartMusic();
  ClockInit(Music, 100.0);

  uint32_t last = 0;
  int32_t lastTick = 0;
  // Reads the clock as a frame does until done() or the bound; false on the bound.
  auto frames = [&](const std::function<bool()>& done) {
    const int64_t bound = MonotonicNs() + 10000 * kMs;
    while (MonotonicNs() < bound) {
      WatchSoundDevice();
      const uint32_t p = MusicPosition();
      UpdateTick(Music);
      if (p < last) ADD_FAILURE() << "stepped back from " << last << " to " << p;
      if (Music.Tick < lastTick) ADD_FAILURE() << "the tick stepped back from " << lastTick << " to " << Music.Tick;
      last = std::max(last, p);
      lastTick = std::max(lastTick, Music.Tick);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  auto logged = [&](const std::string& row) { return [&, row] { return Log().find(row) != std::string::npos; }; };
  const uint32_t quarterSecond = kMusicBytesPerSecond / 4;
  ASSERT_TRUE(frames([&] { return last > quarterSecond; })) << "the music never started";

  struct Case {
    AudioFault Fault;
    const char* Row;
  };
  for (const Case& c : {Case{AudioFault::Stall, "sound device stalled: the show goes on silently"},
                        Case{AudioFault::Unplug, "sound device removed: the show goes on silently"}}) {
    AudioSimulateFault(c.Fault);
    ASSERT_TRUE(frames(logged(c.Row))) << c.Row << "\n" << Log();
    const uint32_t silentFrom = last;
    EXPECT_TRUE(frames([&] { return last > silentFrom + quarterSecond; })) << c.Row << ": the clock stopped";
    const uint32_t beforeBack = last;
    AudioSimulateFault(AudioFault::None);
    const size_t rows = Log().size();
    ASSERT_TRUE(frames([&] { return Log().find("sound device back: the music goes on at ", rows) != std::string::npos; }))
        << c.Row << "\n" << Log();
    const uint32_t afterBack = last;
    // Where the sound took up again: the clock's position at that moment.
    const std::string log = Log();
    unsigned minutes = 0, seconds = 0, hundredths = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("the music goes on at ", rows), "the music goes on at %u:%u.%u",
                          &minutes, &seconds, &hundredths),
              3)
        << log;
    const double resumed = minutes * 60 + seconds + hundredths / 100.0;
    EXPECT_GE(resumed, double(beforeBack) / kMusicBytesPerSecond - 0.01) << c.Row;
    EXPECT_LE(resumed, double(afterBack) / kMusicBytesPerSecond) << c.Row;
    // And the device drives the clock again.
    EXPECT_TRUE(frames([&] { return last > afterBack + quarterSecond; })) << c.Row;
    EXPECT_GT(lastTick, int32_t(afterBack / 1764)) << c.Row << ": ticks went on";
  }
}

}  // namespace
}  // namespace qb