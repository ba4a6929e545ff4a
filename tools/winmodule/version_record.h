// The version record (resource type 16) of the module, laid out from
// resources/windows/version_info.h.
#pragma once

#include "tools/winmodule/bytes.h"

namespace winmodule {

// The standard version-information structure: the fixed file information, then "VarFileInfo"
// with the translation, then "StringFileInfo" with one string table. Keys and values are
// UTF-16LE, every block starts on a 4-byte boundary, and a string's value length counts its
// bytes with the terminating zero.
Bytes versionRecord();

}  // namespace winmodule
