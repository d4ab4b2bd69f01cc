// test-labels: platform
#include "platform/utility/utility.h"

#include <gtest/gtest.h>

namespace {

TEST(Utility, LanguageSettingAndFailureMode) {
  int32_t v = -1;
  EXPECT_EQ(sceUtilityGetSystemParamInt(UTILITY_PARAM_LANGUAGE, &v), 0);
  EXPECT_EQ(v, 1);
  plat::UtilitySetLanguage(5);
  EXPECT_EQ(sceUtilityGetSystemParamInt(UTILITY_PARAM_LANGUAGE, &v), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(sceUtilityGetSystemParamInt(9, &v), UTILITY_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(sceUtilityGetSystemParamInt(UTILITY_PARAM_LANGUAGE, nullptr), UTILITY_ERROR_NOT_SUPPORTED);
  // A value no query returns here, so the check below shows that a failing query leaves the output
  // untouched.
  v = -1;
  plat::UtilitySetFailure(int32_t(0x80110001u));
  EXPECT_EQ(sceUtilityGetSystemParamInt(UTILITY_PARAM_LANGUAGE, &v), int32_t(0x80110001u));
  EXPECT_EQ(v, -1);
  // Both settings outlive the test, so they go back to their defaults for whatever runs next in
  // this process.
  plat::UtilitySetFailure(0);
  plat::UtilitySetLanguage(1);
  EXPECT_EQ(sceUtilityGetSystemParamInt(UTILITY_PARAM_LANGUAGE, &v), 0);
  EXPECT_EQ(v, 1);
}

}  // namespace
