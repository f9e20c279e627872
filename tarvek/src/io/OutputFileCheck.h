#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvek {

class FileFormatRegistry;

// Checks of a file that a setting names for a later write (a solution file,
// a model dump), made when it is set or before the work that comes before
// the write, so that a run does not end with its work lost. Nothing is
// created or opened.

// Why a file could not be created or rewritten at `path`, or "" when it can:
// an existing file must be writable itself, and a regular file (new or not)
// needs its folder's permission too, as it is saved beside itself and then
// renamed.
std::string unwritableReason(const std::string& path);

// "a name ending in .a, .b or .c, optionally followed by .gz".
std::string namesEndingIn(const std::vector<std::string>& extensions);

// Refuses (FILE) a path that no format of the registry writes: "The output
// file format is not recognized for [<path>] (<setting> takes a name ending
// in ...)".
void checkWrittenFormat(const FileFormatRegistry& registry, const std::string& path, std::string_view setting);

// Refuses (FILE) a path that cannot be created or rewritten: "Cannot open
// file [<path>] for writing: <reason> (<setting>)".
void checkWritable(const std::string& path, std::string_view setting);

}  // namespace tarvek
