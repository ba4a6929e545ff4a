#include "platform/fltk/x11/screen_density.h"

#include <X11/Xresource.h>

#include <memory>
#include <optional>
#include <string_view>

namespace platform::fltk {
namespace {

struct DatabaseDeleter {
    void operator()(_XrmHashBucketRec* database) const { XrmDestroyDatabase(database); }
};
using UniqueDatabase = std::unique_ptr<_XrmHashBucketRec, DatabaseDeleter>;

}  // namespace

// The server's resources as the connection read them when it opened (the RESOURCE_MANAGER
// property of the first screen's root).
Density screenDensity(Display* display) {
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) return {};
    XrmInitialize();
    const UniqueDatabase database{XrmGetStringDatabase(resources)};
    if (!database) return {};
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) == False || value.addr == nullptr) {
        return {};
    }
    std::string_view text{value.addr, value.size};  // a string's size counts its closing null
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    return Density::fromSetting(text);
}

}  // namespace platform::fltk
