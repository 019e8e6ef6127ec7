#pragma once
// The font of every text: DejaVu Sans from Debian's fonts-dejavu-core,
// opened once per pixel size.
#include <map>
#include <string>

typedef struct _TTF_Font TTF_Font;

namespace tablaro {

class Fonts {
public:
    // Looks for the font files in `directory`, else in the folder named by
    // TABLARO_FONT_DIR, else in Debian's font folder.
    explicit Fonts(std::string directory = "");
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The font at that pixel size (clamped to 4..400), or null when the font
    // file cannot be opened (the error is kept in lastError()).
    TTF_Font* get(int pixelSize, bool bold = false);
    bool available();
    const std::string& lastError() const { return error_; }
    const std::string& directory() const { return directory_; }

private:
    std::string directory_;
    std::string error_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
};

}  // namespace tablaro
