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

void PlaybackClockReset(PlaybackClock& c, uint64_t latencyBytes, uint64_t maxLeadBytes, int64_t stallNs,
                        int64_t nowNs) {
  c = PlaybackClock{};
  c.BytesPerSecond = kMusicBytesPerSecond;
  c.LatencyBytes = latencyBytes;
  c.MaxLeadBytes = maxLeadBytes;
  c.StallNs = stallNs;
  c.StartNs = nowNs;
  c.AnchorNs = -1;
}

void PlaybackClockOnCallback(PlaybackClock& c, uint64_t bytes, int64_t nowNs) {
  c.BytesQueued += bytes;
  c.AnchorNs = nowNs;
  c.AnchorBytes = c.BytesQueued;
}

namespace {

// What the callbacks say has been heard at nowNs (before the queue has
// filled, less than the position the counting started from).
int64_t DeviceEstimate(const PlaybackClock& c, int64_t nowNs) {
  if (c.AnchorNs < 0) return int64_t(c.BytesQueued) - int64_t(c.LatencyBytes);
  // Heard at the anchor: what was handed over minus what is still queued.
  const int64_t heardAtAnchor = int64_t(c.AnchorBytes) - int64_t(c.LatencyBytes);
  const int64_t elapsed = std::max<int64_t>(0, nowNs - c.AnchorNs);
  // A late callback means the device has stopped taking data: the estimate
  // waits for it rather than running ahead of the sound.
  return heardAtAnchor + std::min<int64_t>(BytesAfter(c.BytesPerSecond, elapsed), int64_t(c.MaxLeadBytes));
}

void RunFree(PlaybackClock& c, int64_t fromNs) {
  c.FreeRunning = true;
  c.FreeNs = fromNs;
  c.FreeBytes = std::max<uint64_t>(c.LastReported, uint64_t(std::max<int64_t>(0, DeviceEstimate(c, fromNs))));
}

}  // namespace

uint64_t PlaybackClockPosition(PlaybackClock& c, int64_t nowNs) {
  if (c.Held) {
    // No callback is awaited: what was handed over plays out, running free it stands.
    if (!c.FreeRunning)
      c.LastReported = std::max(c.LastReported, uint64_t(std::max<int64_t>(0, DeviceEstimate(c, nowNs))) & kFrameMask);
    return c.LastReported;
  }
  const int64_t lastNs = c.AnchorNs >= 0 ? c.AnchorNs : c.StartNs;
  // The stall begins StallNs after the last callback, whenever it is read.
  if (!c.FreeRunning && nowNs - lastNs > c.StallNs) RunFree(c, lastNs + c.StallNs);
  const int64_t heard = c.FreeRunning ? int64_t(c.FreeBytes) + BytesAfter(c.BytesPerSecond, std::max<int64_t>(0, nowNs - c.FreeNs))
                                      : std::max<int64_t>(0, DeviceEstimate(c, nowNs));
  c.LastReported = std::max(c.LastReported, uint64_t(heard) & kFrameMask);
  return c.LastReported;
}

void PlaybackClockLose(PlaybackClock& c, int64_t nowNs) {
  PlaybackClockPosition(c, nowNs);
  if (!c.FreeRunning) RunFree(c, nowNs);
}

uint64_t PlaybackClockResume(PlaybackClock& c, int64_t nowNs) {
  const uint64_t at = PlaybackClockPosition(c, nowNs);
  c.FreeRunning = false;
  c.BytesQueued = at;
  c.StartNs = nowNs;
  c.AnchorNs = -1;
  c.AnchorBytes = at;
  return at;
}

}  // namespace qb

namespace qb {

void PlaybackClockHold(PlaybackClock& c, int64_t nowNs) {
  PlaybackClockPosition(c, nowNs);
  c.Held = true;
}

void PlaybackClockGoOn(PlaybackClock& c, int64_t nowNs) {
  if (!c.Held) return;
  c.Held = false;
  if (c.FreeRunning) {
    c.FreeNs = nowNs;
    c.FreeBytes = c.LastReported;
    return;
  }
  // The music goes on from what was handed over; the first callback is
  // awaited from now.
  c.StartNs = nowNs;
  c.AnchorNs = -1;
  c.AnchorBytes = c.BytesQueued;
}

void PlaybackClockRestartAt(PlaybackClock& c, uint64_t bytes, int64_t nowNs) {
  bytes &= kFrameMask;
  c.BytesQueued = bytes;
  c.AnchorBytes = bytes;
  c.AnchorNs = -1;
  c.StartNs = nowNs;
  c.LastReported = bytes;
  c.FreeNs = nowNs;
  c.FreeBytes = bytes;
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

}  // namespace qb
