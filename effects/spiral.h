// Points plotted along a spiral, clipped strictly inside swidth x sheight.
#pragma once
#include <cstdint>

// Plots count points of value 255; radius and angle advance by their steps
// after each point. Sets swidth and sheight to width and height first.
void spiral(uint8_t *buffer, int count, double angle, double angle_step, double radius, double radius_step,
            int width, int height, int centre_x, int centre_y);

// Plots one point of the low eight bits of colour at (x, y) + offset,
// clipped against the last spiral's swidth and sheight.
void plot_point(double x, double y, int colour, uint8_t *buffer, int offset_x, int offset_y);
