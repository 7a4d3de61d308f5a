// Loads a tune built in memory the way the player does, through a file,
// and starts the run from a blank access map.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "marks_fixture.h"
#include "spc/spc.h"
#include "spc_fixture.h"

// Saves the tune as DIR/t.spc and loads it.
inline void load_spc_file(const std::string &dir, const fixture::Spc &spc)
{
    const std::string path = dir + "/t.spc";
    ASSERT_TRUE(spc.save(path));
    ASSERT_EQ(SPC_load(path.c_str()), 1);
    clear_marks();
    last_pc = 0xFFFFFFFF;
}
