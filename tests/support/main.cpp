// The driver's state belongs to a program, so each test needs a process of its own. CTest gives it one; this
// does the same when a test executable is run by hand.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

bool PassesAlone(const testing::TestInfo& test)
{
    if (fork() == 0) {
        GTEST_FLAG_SET(filter, std::string(test.test_suite_name()) + "." + test.name());
        std::exit(RUN_ALL_TESTS());
    }
    int status = 0;
    return wait(&status) > 0 && status == 0;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests) || GTEST_FLAG_GET(filter) != "*") {
        return RUN_ALL_TESTS();
    }
    const testing::UnitTest& all = *testing::UnitTest::GetInstance();
    int failed = 0;
    for (int suite = 0; suite < all.total_test_suite_count(); ++suite) {
        for (int test = 0; test < all.GetTestSuite(suite)->total_test_count(); ++test) {
            failed += PassesAlone(*all.GetTestSuite(suite)->GetTestInfo(test)) ? 0 : 1;
        }
    }
    std::printf("%d passed, %d failed\n", all.total_test_count() - failed, failed);
    return failed == 0 ? 0 : 1;
}
