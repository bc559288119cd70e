/*
 * Turns grid places into pixel rectangles. A first pass finds how many columns and rows the places
 * reach, and each place's edges then come from shared fractional cell sizes, so neighbouring
 * controls meet at the same rounded edge.
 */
#include "bin/tavelin-window/logic/grid.h"

#include <algorithm>

namespace tavelin::grid {

std::vector<Rect> lay_out(const Shape& shape, int width, int height,
                          std::span<const Place> places) {
    // A span below one counts as one; the column count grows to the furthest column any place
    // reaches, and the row count likewise, never below shape.rows.
    int columns = 1;
    int rows = std::max(shape.rows, 1);
    for (const Place& place : places) {
        columns = std::max(columns, place.column + std::max(place.columns, 1));
        rows = std::max(rows, place.row + std::max(place.rows, 1));
    }
    // Cell sizes in floating point, so that the rounding error does not pile
    // up at the right and bottom edges.
    double inner_width = std::max(0, width - 2 * shape.margin - (columns - 1) * shape.spacing);
    double inner_height = std::max(0, height - 2 * shape.margin - (rows - 1) * shape.spacing);
    double cell_width = inner_width / columns;
    double cell_height = inner_height / rows;
    auto edge = [&](int index, double cell) {
        return shape.margin + static_cast<int>(index * (cell + shape.spacing) + 0.5);
    };

    std::vector<Rect> result;
    result.reserve(places.size());
    for (const Place& place : places) {
        int last_column = place.column + std::max(place.columns, 1);
        int last_row = place.row + std::max(place.rows, 1);
        Rect rect;
        rect.x = edge(place.column, cell_width);
        rect.y = edge(place.row, cell_height);
        // A cell's width runs to the next edge less one spacing. Example: width 100, margin 12,
        // spacing 6, two columns gives inner 70, cell 35 and edges 12, 53 and 94, so the columns
        // sit at x 12 and 53, both 35 wide.
        rect.width = std::max(0, edge(last_column, cell_width) - shape.spacing - rect.x);
        rect.height = std::max(0, edge(last_row, cell_height) - shape.spacing - rect.y);
        result.push_back(rect);
    }
    return result;
}

}  // namespace tavelin::grid
