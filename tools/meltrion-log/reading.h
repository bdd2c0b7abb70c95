#pragma once

#include <string>

// One point as the logger hands it on: the CSV row and the MQTT message carry the same
// time, X and Y.
struct Reading {
    std::string time;
    std::string series;  // "voltage" or "current"
    int x;
    float y;
};

// The reading is a float widened for the chart; its shortest form reads back as that float.
std::string readingText(float value);
