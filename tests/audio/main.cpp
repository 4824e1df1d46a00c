#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A driver that died must show up as a failed call, not end the whole run.
    std::signal(SIGPIPE, SIG_IGN);
    return RUN_ALL_TESTS();
}
