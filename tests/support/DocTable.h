// Compares a module's documentation table with the rows it must hold, field
// by field, and checks that the table ends right after them.
#pragma once

#include "engine/cfgParser.h"

#include <gtest/gtest.h>

#include <cstddef>

inline void expectDocTable(const config_doc_row* rows, const config_doc_row* expected, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(expected[i].name);
        ASSERT_NE(rows[i].name, nullptr) << "the table ends early";
        EXPECT_STREQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].type, expected[i].type);
        EXPECT_STREQ(rows[i].dflt, expected[i].dflt);
        EXPECT_STREQ(rows[i].desc, expected[i].desc);
        EXPECT_STREQ(rows[i].unit, expected[i].unit);
        EXPECT_EQ(rows[i].min, expected[i].min);
        EXPECT_EQ(rows[i].max, expected[i].max);
        EXPECT_EQ(rows[i].step, expected[i].step);
    }
    EXPECT_EQ(rows[n].name, nullptr) << "the table holds more rows";
}
