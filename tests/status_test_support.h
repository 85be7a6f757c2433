// A Status in a gtest assertion: EXPECT_TRUE(Ok(WriteModels(dir))) fails with
// the status's message.
#pragma once

#include <gtest/gtest.h>

#include "base/base.h"

namespace qb::test {

inline ::testing::AssertionResult Ok(const Status& s) {
  if (s.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed with " << s.Code << ": " << s.Message;
}

}  // namespace qb::test
