#pragma once

#include <cstdint>

namespace mipsolver {

// The return codes that every error of the LP/MIP solver carries. Values 5 and
// 6 are not assigned.
enum VnlRet : int32_t {
    VnlRetOk = 0,
    VnlRetNoSol = 1,
    VnlRetSpace = 2,
    VnlRetSpaceLeak = 3,
    VnlRetNumerical = 4,
    VnlRetNoFile = 7,
    VnlRetExtFile = 8,
    VnlRetOpenFile = 9,
    VnlRetReadLpFile = 10,
    VnlRetReadMpsFile = 11,
    VnlRetReadNetFile = 12,
    VnlRetReadSolFile = 13,
    VnlRetWriteLpFile = 14,
    VnlRetWriteMpsFile = 15,
    VnlRetWriteNetFile = 16,
    VnlRetWriteSolFile = 17,
    VnlRetGzip = 18,
    VnlRetArrayLength = 19,
    VnlRetIndexLarge = 20,
    VnlRetIndexSmall = 21,
    VnlRetIndexDup = 22,
    VnlRetNameDup = 23,
    VnlRetFromToWrong = 24,
    VnlRetBeginWrong = 25,
    VnlRetNullPtr = 26,
    VnlRetNan = 27,
    VnlRetBasisSingular = 28,
    VnlRetNotNet = 29,
    VnlRetTimeLimit = 30,
    VnlRetObjLimit = 31,
    VnlRetUserTerm = 32,
    VnlRetPosBug = 33,
    VnlRetUtf8Conversion = 34,
    VnlRetSimIterLimit = 35,
    VnlRetBasisSolvesNotInitialized = 36,
    VnlRetWrongBasisHead = 37,
    VnlRetMaxNodes = 38,
    VnlRetUnSupport = 39,
    VnlRetUnkError = 40,
    VnlRetMipGap = 41,
    VnlRetMipMaxNumSol = 42,
    VnlRetBoundError = 43,
    VnlRetHTTP400 = 44,
    VnlRetHTTP401 = 45,
    VnlRetHTTP403 = 46,
    VnlRetHTTP404 = 47,
    VnlRetHTTPUnkown = 48,
    VnlRetHTTPTimeout = 49,
    VnlRetCloudNoAgents = 50,
    VnlRetInterrupted = 51,
    VnlRetUserError = 52,
    VnlRetUserMisplacedCallback = 53,
};

// The name of a return code ("VnlRetSpace"), or null for a value that is no code.
const char* VnlRetName(int32_t code);

// The description of a return code that the error report prints, or null for a
// value that is no code.
const char* VnlRetDescription(int32_t code);

}  // namespace mipsolver
