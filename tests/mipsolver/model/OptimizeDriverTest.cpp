#include "model/OptimizeDriver.h"

#include <gtest/gtest.h>

#include "model/Env.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

int32_t noCallback(int32_t, void*, void*) { return 0; }

TEST(OptimizeDriverTest, StoresWhatItIsGivenAndStartsAtZero) {
    Env env(nullptr);
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    int user = 0;
    OptimizeDriver d(&env, 3, 4, &intPrm, &dblPrm, nullptr, nullptr, 2.5, nullptr, nullptr, 0, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &noCallback, &user);
    EXPECT_EQ(d.GetReturnCode(), VnlRetOk);
    EXPECT_EQ(d.subMipLevel, 0);
    EXPECT_EQ(d.env, &env);
    EXPECT_EQ(d.numRows, 3);
    EXPECT_EQ(d.numColumns, 4);
    EXPECT_EQ(d.intParams, &intPrm);
    EXPECT_EQ(d.dblParams, &dblPrm);
    EXPECT_EQ(d.objConstant, 2.5);
    EXPECT_EQ(d.debugSolution, nullptr);
    EXPECT_EQ(d.callback, &noCallback);
    EXPECT_EQ(d.callbackUserData, &user);
    d.SetSubMipLevel(2);
    EXPECT_EQ(d.subMipLevel, 2);
    // Without the simplex both drivers report that they are not supported.
    d.OptimizeLp();
    EXPECT_EQ(d.GetReturnCode(), VnlRetUnSupport);
    d.returnCode = 0;
    d.OptimizeMip();
    EXPECT_EQ(d.GetReturnCode(), VnlRetUnSupport);
}

}  // namespace
}  // namespace mipsolver::test
