#include "engine/fonts.hpp"

#include <fontconfig/fontconfig.h>

namespace engine {

std::optional<std::string> find_font_file(const std::string& family) {
    // A configuration of its own, released after the lookup: the library's
    // default one would stay allocated for the rest of the process.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::optional<std::string> file;
    if (match) {
        FcChar8* matched_family = nullptr;
        FcChar8* path = nullptr;
        // fontconfig always offers some font; only the family asked for will do.
        if (FcPatternGetString(match, FC_FAMILY, 0, &matched_family) == FcResultMatch &&
            FcStrCmpIgnoreCase(matched_family, reinterpret_cast<const FcChar8*>(family.c_str())) == 0 &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return file;
}

std::optional<std::string> missing_font_family() {
    for (const char* family : {kProportionalFamily, kMonospaceFamily})
        if (!find_font_file(family)) return std::string(family);
    return std::nullopt;
}

}  // namespace engine
