// zk4update-cli --image-info [--image FILE]: the image the tool would write.
#pragma once

#include <cstdio>
#include <string>

class CliSession;

class ImageInfoCommand {
  public:
    // imagePath: empty for the built-in image, else a full UTF-8 path loaded
    // as a file dropped on the main window would be.
    explicit ImageInfoCommand(std::string imagePath);

    // Prints the image's start address, end address and CRC to `out`, after
    // a line that names the built-in demo image when that is the image.
    // Returns the exit status: 0 when the image is loaded and an update would
    // take it, 66 when its file cannot be read, 65 when its content is refused
    // (also for data outside the ROM size's range, which an update refuses).
    int Run(CliSession& session, std::FILE* out = stdout);

  private:
    std::string imagePath_;
};
