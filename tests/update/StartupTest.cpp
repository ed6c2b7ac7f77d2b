#include "UpdateRig.h"

#include <gtest/gtest.h>
