#pragma once

#include <map>
#include <string>

// Prints how the merged listing compares with its reference, when both ran.
void PrintListingRatio(const std::map<std::string, double>& times);
