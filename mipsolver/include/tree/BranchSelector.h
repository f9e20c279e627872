#pragma once

// The tree worker reaches its branching selector through this header.
#include "branchselect/BranchSelector.h"
