#pragma once

#include <string>

// A line for standard error: the message behind the same time stamp as the CSV rows, so that
// an error can be matched to the readings around it.
std::string stampedLine(const std::string &message);

// Writes the line and its newline to standard error in one piece, so that lines from two
// threads never run into each other.
void writeDiagnostic(const std::string &line);

// Both at once, for messages that go nowhere else.
inline void diagnose(const std::string &message) { writeDiagnostic(stampedLine(message)); }
