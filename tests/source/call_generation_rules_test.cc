// The service class rule of call generation, for this library's threshold
// (4.0) and the dual-mode one (3.0): strictly greater than the threshold.
#include <gtest/gtest.h>

#include "source/call_generation.h"

namespace {

TEST(CallGeneration, ServiceClass) {
    const struct {
        double u, threshold;
        int service;
    } cases[] = {
        {0.0, 4.0, 0},  {3.5, 4.0, 0}, {4.0, 4.0, 0}, {4.000001, 4.0, 1},
        {9.99, 4.0, 1}, {3.0, 3.0, 0}, {3.5, 3.0, 1}, {4.0, 3.0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(call_service_class(c.u, c.threshold), c.service) << c.u << " " << c.threshold;
}

}  // namespace
