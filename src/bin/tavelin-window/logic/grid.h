// The grid every window lays its controls out on: the client area less a
// margin is cut into equal columns and rows with a spacing between them, and
// each control fills the cells it spans.
#pragma once

#include <span>
#include <vector>

namespace tavelin::grid {

struct Place {
    int column = 0;
    int row = 0;
    int columns = 1;
    int rows = 1;
};

struct Shape {
    int margin = 12;
    int spacing = 6;
    int rows = 0;  // at least this many rows, whatever the places reach
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One rectangle per place, in the same order, for a client area of the given
// size; margin and spacing are in the same pixels. Never negative sizes.
std::vector<Rect> lay_out(const Shape& shape, int width, int height, std::span<const Place> places);

}  // namespace tavelin::grid
