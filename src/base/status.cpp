// The status builders several modules share.
#include <stdio_ext.h>

#include <cerrno>
#include <cstring>

#include "base/base.h"

namespace qb {

Status OutOfMemory(std::string_view what) {
  return Status{kErrOutOfMemory, "out of memory: " + std::string(what) + " could not be allocated"};
}

// __fpending is taken before fclose, while the buffer still exists. EBADF with nothing pending
// means stdout was closed from the start. errno is cleared first, so a cause of 0 adds no reason
// to the message.
Status CloseStandardOutput() {
  const bool pending = __fpending(stdout) != 0;
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  const bool closeFailed = std::fclose(stdout) != 0;
  const int cause = errno;
  if (!failedBefore && !(closeFailed && (pending || cause != EBADF))) return Status{};
  std::string message = "standard output could not be written";
  if (cause != 0) message += std::string(": ") + std::strerror(cause);
  return Status{kExitOutput, message};
}

}  // namespace qb
