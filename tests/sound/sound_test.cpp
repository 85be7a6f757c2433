#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/base.h"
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

// ---------------------------------------------------------------------------
// Heard-position estimate
// ---------------------------------------------------------------------------

constexpr uint64_t kBuffer = 512 * 4;  // one callback
constexpr int64_t kBufferNs = int64_t(512 * 1e9 / 44100);

TEST(PlaybackClock, SubtractsTheQueueAndInterpolatesBetweenCallbacks) {
  PlaybackClock c;
  PlaybackClockReset(c, 2 * kBuffer, 2 * kBuffer);
  EXPECT_EQ(PlaybackClockPosition(c, 0), 0u);  // nothing handed over yet
  int64_t now = 1000 * kMs;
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
  PlaybackClockReset(c, 2 * kBuffer, 2 * kBuffer);
  PlaybackClockOnCallback(c, kBuffer, 0);
  EXPECT_EQ(PlaybackClockPosition(c, kBufferNs / 2), 0u);
  // The first sample is heard one buffer after the first callback.
  EXPECT_NEAR(double(PlaybackClockPosition(c, kBufferNs + kBufferNs / 2)), double(kBuffer / 2), 8);
}

TEST(PlaybackClock, NeverStepsBackOnJitteryCallbacksAndWaitsForAStalledDevice) {
  PlaybackClock c;
  PlaybackClockReset(c, 2 * kBuffer, 2 * kBuffer);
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
  // No callback for a second: the position stops two buffers past what was
  // heard at the last callback, which is everything handed over.
  EXPECT_EQ(PlaybackClockPosition(c, 3000 * kMs), c.AnchorBytes);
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
    return std::string(::testing::TempDir()) + std::to_string(getpid()) + "-" + name;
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

  EXPECT_EQ(AudioStreamCreateFile(Temp("absent.mp3")), 0u);
  EXPECT_EQ(AudioErrorGetCode(), kAudioErrorFileOpen);

  std::FILE* f = std::fopen(Temp("noise.mp3").c_str(), "wb");
  for (int i = 0; i < 20000; ++i) std::fputc(i * 7 % 251 == 0xFF ? 0 : i * 7 % 251, f);
  std::fclose(f);
  EXPECT_EQ(AudioStreamCreateFile(Temp("noise.mp3")), 0u);
  EXPECT_EQ(AudioErrorGetCode(), kAudioErrorFileFormat);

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

}  // namespace
}  // namespace qb
