#pragma once

#include <pybind11/pybind11.h>

#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/filtering_stream.hpp>

namespace lumora2 {

// The debug log file and the stream that the logger writes to; the stream
// holds the file while one is attached.
extern boost::iostreams::file_descriptor_sink GlobalLogFile;
extern boost::iostreams::filtering_ostream GlobalLogStream;

// Sets the logger up for one API object (`owner`) from its `debug` argument:
// False attaches no file; True a new file "lumora2/logs/<timestamp> -<pid>.log"
// under the working directory; any other value names the file (relative to
// that logs folder). An existing file is emptied when it is a regular file of
// this user's; a link, a pipe or another user's file there is refused, and so
// are "lumora2" and "logs" folders of another user's or that others may write
// (one of ours is made private instead).
// Only one API object at a time may hold a log file: a second one is refused
// with a clear error, leaving the first one's log untouched. A file that
// cannot be opened is an error too, not a silently lost log.
void SetupLogFile(pybind11::handle debug, const void* owner);

// Detaches the logger output and closes the file, unless another live API
// object holds the log file (closing one API object must not end another's log).
void DetachLogFile(const void* owner);

}  // namespace lumora2
