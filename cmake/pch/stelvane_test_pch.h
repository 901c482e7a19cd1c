// The shared precompiled header of test programs: the library one plus the
// test framework.
#pragma once

#include "cmake/pch/stelvane_pch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
