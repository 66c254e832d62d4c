#pragma once
// DOS-style paths (drive, colon, backslashes) are what the program speaks; these map them to the
// native file system. Off Windows the native root "/" is drive C: and each backslash a slash:
// C:\home\ann\A.CHD <-> /home/ann/A.CHD. Letter case is kept as given.

#include <string>

namespace zorven::platform {

std::string to_native(const std::string& dos);
std::string from_native(const std::string& native);

}  // namespace zorven::platform
