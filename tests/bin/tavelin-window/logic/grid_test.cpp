/*
 * Tests lay_out, which splits a window into grid cells. Each Place (column, row, column span, row
 * span) becomes one Rect (x, y, width, height). The Rect sits inside the Shape's margin, with the
 * Shape's spacing between cells.
 */
#include "bin/tavelin-window/logic/grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavelin::grid {
namespace {

TEST(Grid, EqualCellsWithMarginAndSpacing) {
    // Three columns and two rows in 312 x 112: cells of 96 x 44.
    std::vector<Place> places = {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 3, 1}};
    // Inside margins of 12, 348 - 24 - 12 leaves 312 wide, so each column is 104. 118 - 24 - 6
    // leaves 88 high, so each row is 44.
    std::vector<Rect> rects = lay_out(Shape{12, 6, 0}, 312 + 24 + 12, 94 + 24, places);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (Rect{12, 12, 104, 44}));
    EXPECT_EQ(rects[1], (Rect{122, 12, 214, 44}));
    EXPECT_EQ(rects[2], (Rect{12, 62, 324, 44}));
}

TEST(Grid, FixedRowCountAndTinyWindows) {
    std::vector<Place> places = {{0, 0, 1, 1}};
    std::vector<Rect> rects = lay_out(Shape{5, 4, 20}, 110, 5 * 2 + 20 * 10 + 19 * 4, places);
    EXPECT_EQ(rects[0], (Rect{5, 5, 100, 10}));

    rects = lay_out(Shape{12, 8, 0}, 10, 10, places);
    EXPECT_GE(rects[0].width, 0);
    EXPECT_GE(rects[0].height, 0);
}

TEST(Grid, CellsTouchTheFarEdgeWithoutDrift) {
    // Seven columns of a width that does not divide evenly.
    std::vector<Place> places;
    for (int column = 0; column < 7; ++column) places.push_back({column, 0, 1, 1});
    // After margins and gaps, 444 is left for cells, which 7 does not divide evenly, yet the last
    // cell must still end at 490.
    std::vector<Rect> rects = lay_out(Shape{10, 6, 0}, 500, 100, places);
    EXPECT_EQ(rects.back().x + rects.back().width, 490);
    for (size_t i = 1; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].x - (rects[i - 1].x + rects[i - 1].width), 6) << i;
    }
}

}  // namespace
}  // namespace tavelin::grid
