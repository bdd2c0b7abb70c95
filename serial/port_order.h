#pragma once

#include <string>
#include <vector>

// The order of the port listing on every platform: as text without regard to case, so that
// COM10 comes before COM2; names equal but for case keep one fixed order.
void sortPortNames(std::vector<std::string> &names);
