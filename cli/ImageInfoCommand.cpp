#include "ImageInfoCommand.h"

#include "CliSession.h"
#include "ImageAccess.h"
#include "ImageCrc.h"
#include "ImageFile.h"
#include "UpdateCommand.h"

#include <utility>

ImageInfoCommand::ImageInfoCommand(std::string imagePath) : imagePath_(std::move(imagePath)) {}

int ImageInfoCommand::Run(CliSession& session, std::FILE* out) {
    TFlashWrRXCont& c = session.Cont();
    int status = c.ImageLoaded ? ExitOk : ExitImageRefused;
    // A file that cannot be read leaves the built-in image in the buffer, but
    // the image that was asked for is not loaded: that counts as a failure.
    if (!imagePath_.empty()) {
        bool readError = false;
        if (!(DropImageFile(session.Window(), imagePath_, &readError) && c.ImageLoaded))
            status = readError ? ExitImageUnreadable : ExitImageRefused;
    }

    // Whoever checks the image before an update must see that the built-in
    // one is no firmware for a real reader/writer.
    if (c.ImageLoaded && c.ImageIsDemo)
        std::fprintf(out, "Image: the built-in demo image (not firmware for a real reader/writer)\n");
    std::fprintf(out, "Start address: %08X\n", unsigned(c.ImageStart));
    std::fprintf(out, "End address: %08X\n", unsigned(c.ImageEnd));
    std::fprintf(out, "CRC: %04X\n", unsigned(ImageCrc(c) & 0xFFFFu));
    // An update would refuse this image with the settings given.
    if (status == ExitOk && c.ImageLoaded) {
        if (const std::string outside = ImageOutsideRangeLine(c); !outside.empty()) {
            std::fprintf(out, "%s\n", outside.c_str());
            status = ExitImageRefused;
        }
    }
    std::fflush(out);
    return status;
}
