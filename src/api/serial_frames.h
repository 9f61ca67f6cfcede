#pragma once

// The class of the serials' DataFrames.

namespace lumora2 {

// Makes the class once, importing pandas and numpy, when the module is
// imported: inside a serial call a Ctrl+C could stop those imports halfway,
// and numpy cannot be imported again in that process. pandas or numpy not
// installed is left for the first serial to raise; any other failure, Ctrl+C
// included, is raised.
void PrepareSerialFrames();

}  // namespace lumora2
