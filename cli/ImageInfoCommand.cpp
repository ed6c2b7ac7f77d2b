#include "ImageInfoCommand.h"

#include "CliSession.h"
#include "ImageCrc.h"
#include "ImageFile.h"

#include <utility>

ImageInfoCommand::ImageInfoCommand(std::string imagePath) : imagePath_(std::move(imagePath)) {}

int ImageInfoCommand::Run(CliSession& session, std::FILE* out) {
    TFlashWrRXCont& c = session.Cont();
    bool loaded = c.ImageLoaded;
    // A file that cannot be read leaves the built-in image in the buffer, but
    // the image that was asked for is not loaded: that counts as a failure.
    if (!imagePath_.empty()) loaded = DropImageFile(session.Window(), imagePath_) && c.ImageLoaded;

    // Whoever checks the image before an update must see that the built-in
    // one is no firmware for a real reader/writer.
    if (c.ImageLoaded && c.ImageIsDemo)
        std::fprintf(out, "Image: the built-in demo image (not firmware for a real reader/writer)\n");
    std::fprintf(out, "Start address: %08X\n", unsigned(c.ImageStart));
    std::fprintf(out, "End address: %08X\n", unsigned(c.ImageEnd));
    std::fprintf(out, "CRC: %04X\n", unsigned(ImageCrc(c) & 0xFFFFu));
    std::fflush(out);
    return loaded ? 0 : 1;
}
