// The test fixture for tests that work with files: each test gets a fresh
// folder, dir, named after its test suite and gone with everything in it
// when the test is done.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"

// Fixtures that set up more call TempDirTestOf::SetUp() first; those with
// parameters derive from TempDirTestOf<::testing::TestWithParam<P>>.
template <class Base = ::testing::Test>
class TempDirTestOf : public Base {
protected:
    std::string dir;
    void SetUp() override
    {
        std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        for (char &c : tag)
            if (c == '/')
                c = '-';
        dir = make_temp_dir(tag.c_str());
        ASSERT_FALSE(dir.empty()) << "cannot make a temporary folder";
    }
    void TearDown() override { remove_temp_dir(dir); }
    // A name inside the folder.
    std::string path(const std::string &name) const { return dir + "/" + name; }
};

using TempDirTest = TempDirTestOf<>;
