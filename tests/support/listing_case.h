// A formula and the listing it compiles to: the rows of the compiler's
// listing tables. A suite of them is `using NAME = ListingTest;`, a TEST_P
// that calls ExpectListing(), and its rows.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "tests/compiler/compile_helper.h"

namespace qurve::testing {

struct ListingCase {
  const char* text;
  const char* listing;
};

// A failing row is named by its formula.
inline void PrintTo(const ListingCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ListingTest : public CompilerTest, public ::testing::WithParamInterface<ListingCase> {
 protected:
  // The row's formula compiles without error to the row's listing.
  void ExpectListing() {
    Compiled c(GetParam().text);
    ASSERT_EQ(c.error(), kOk) << ErrorMessage(c.error()) << " at " << c.errorPos();
    EXPECT_EQ(c.Listing(), GetParam().listing);
  }
};

}  // namespace qurve::testing
