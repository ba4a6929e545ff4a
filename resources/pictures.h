// The pictures carried inside the program as picture records of the window designs; nothing
// is read from disk at run time.
#pragma once

#include "platform/design.h"

namespace resources {

// The frame of holder picform(k), k from 0 to 5.
platform::PictureData framePictureRecord(int k);
// The 32 x 32 program icon.
platform::PictureData iconPictureRecord();

}  // namespace resources
