// The heard-position estimate. The device's callback is the only thing that
// knows how far the device has got, and it arrives in bursts (every 512
// frames, with jitter); pictures need a position that moves smoothly at 60 Hz
// and trails the bytes handed over by what is still queued in front of the
// listener.
#include <algorithm>

#include "sound/sound.h"

namespace qb {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr uint64_t kFrameMask = ~uint64_t(kMusicBytesPerFrame - 1);

int64_t BytesAfter(uint64_t bytesPerSecond, int64_t ns) {
  return int64_t((__int128)ns * int64_t(bytesPerSecond) / kNsPerSecond);
}

}  // namespace

uint64_t RealTimePosition(int64_t startNs) {
  const int64_t elapsed = std::max<int64_t>(0, MonotonicNs() - startNs);
  return uint64_t(BytesAfter(kMusicBytesPerSecond, elapsed)) & kFrameMask;
}

void RealTimeClockStart(RealTimeClock& c, uint64_t bytes, int64_t nowNs) {
  c.StartNs = nowNs;
  c.StartBytes = bytes & kFrameMask;
  c.Paused = false;
}

void RealTimeClockPause(RealTimeClock& c, int64_t nowNs) {
  if (c.Paused) return;
  c.StartBytes = RealTimeClockPosition(c, nowNs);
  c.Paused = true;
}

uint64_t RealTimeClockPosition(const RealTimeClock& c, int64_t nowNs) {
  if (c.Paused) return c.StartBytes;
  const int64_t elapsed = std::max<int64_t>(0, nowNs - c.StartNs);
  return c.StartBytes + (uint64_t(BytesAfter(kMusicBytesPerSecond, elapsed)) & kFrameMask);
}

void PlaybackClockReset(PlaybackClock& c, uint64_t latencyBytes, uint64_t maxLeadBytes) {
  c = PlaybackClock{};
  c.BytesPerSecond = kMusicBytesPerSecond;
  c.LatencyBytes = latencyBytes;
  c.MaxLeadBytes = maxLeadBytes;
  c.AnchorNs = -1;
}

void PlaybackClockRestartAt(PlaybackClock& c, uint64_t bytes) {
  c.StartBytes = bytes & kFrameMask;
  c.BytesQueued = 0;
  c.AnchorNs = -1;
  c.AnchorBytes = 0;
  c.LastReported = c.StartBytes;
}

void PlaybackClockOnCallback(PlaybackClock& c, uint64_t bytes, int64_t nowNs) {
  c.BytesQueued += bytes;
  c.AnchorNs = nowNs;
  c.AnchorBytes = c.BytesQueued;
}

uint64_t PlaybackClockPosition(PlaybackClock& c, int64_t nowNs) {
  if (c.AnchorNs < 0) return c.LastReported;
  // Heard at the anchor: what was handed over minus what is still queued; it
  // goes negative while the first buffers fill the device's queue.
  const int64_t heardAtAnchor = int64_t(c.AnchorBytes) - int64_t(c.LatencyBytes);
  const int64_t elapsed = std::max<int64_t>(0, nowNs - c.AnchorNs);
  // A late callback means the device has stopped taking data: the estimate
  // waits for it rather than running ahead of the sound.
  const int64_t lead = std::min<int64_t>(BytesAfter(c.BytesPerSecond, elapsed), int64_t(c.MaxLeadBytes));
  const int64_t heard = std::max<int64_t>(0, heardAtAnchor + lead);
  c.LastReported = std::max(c.LastReported, (c.StartBytes + uint64_t(heard)) & kFrameMask);
  return c.LastReported;
}

}  // namespace qb
